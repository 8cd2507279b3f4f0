#!/usr/bin/env bash
# Checks the preset scenes (assets/presets) and the numbers README.txt gives
# about them, with the native build:
#   - each preset starts with "# Title: description", quotes its s line in a
#     comment exactly as it sends it, and plays to a picture with snow in it;
#   - each density row of README.txt names a preset's real s line, and its
#     total is what the plug-in reports with n once the screen is full;
#   - README.txt's ranges of the five numbers are the tools' (tables.json).
#   packaging/check_presets.sh build/native
set -euo pipefail

native=${1:?usage: check_presets.sh NATIVE_BUILD}
preview=$native/tools/flakefall-preview
assets=$native/tools/assets
presets=assets/presets
readme=packaging/README.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "check_presets: FAIL: $*" >&2; failed=1; }

# The snow a picture holds: pixels that differ from its background.
snow_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

cp "$assets"/*.png "$work/"
shopt -s nullglob
scenes=("$presets"/*.scene)
[ ${#scenes[@]} -ge 5 ] || fail "$presets holds ${#scenes[@]} scenes, expected at least 5"
for scene in "${scenes[@]}"; do
  name=$(basename "$scene" .scene)
  head -n1 "$scene" | grep -qE '^# [A-Z][^:]*: .+[^ ]$' ||
    fail "$scene:1: the first line must be '# Title: one-line description'"
  mapfile -t lines < <(grep -E '^s,' "$scene")
  [ ${#lines[@]} -eq 1 ] || { fail "$scene: expected one s line, found ${#lines[@]}"; continue; }
  grep -qE "^#.*[^0-9,-]${lines[0]}\$" "$scene" ||
    fail "$scene: no comment quotes its line ${lines[0]} (at the end of the comment)"
  cp "$scene" "$work/"
  "$preview" -q "$work/$name.scene" -o "$work/$name.png" || { fail "$scene does not play"; continue; }
  background=$(sed -n 's/^background //p' "$scene" | tail -n1)
  size=$(identify -format '%wx%h' "$work/$name.png")
  case "$background" in
    '#'*) reference=(-size "$size" "xc:$background") ;;
    *) reference=("$work/$background") ;;
  esac
  snow=$(snow_pixels "$work/$name.png" "${reference[@]}")
  area=$((${size%x*} * ${size#*x}))
  if ! [[ $snow =~ ^[0-9]+$ ]] || [ "$snow" -lt 300 ] || [ "$snow" -gt $((area / 2)) ]; then
    fail "$scene: its last frame differs from the background in '$snow' pixels (no snow, or broken)"
  fi
done

# README.txt: "  preset  s,...  480  near mid far total" then "  1080  near mid far total".
rows=0
while read -r preset line height near middle far total; do
  rows=$((rows + 1))
  [ -f "$presets/$preset.scene" ] || { fail "$readme: no preset $preset"; continue; }
  grep -qx "$line" "$presets/$preset.scene" || fail "$readme: $preset's s line is not $line"
  [ $((near + middle + far)) -eq "$total" ] || fail "$readme: $preset at $height: the layers do not add up"
  printf 'screen 640x%s\n%s\ni,near.png,mid.png,far.png\nf\nn\nhold 1\n' "$height" "$line" >"$work/count.scene"
  reported=$("$preview" -v "$work/count.scene" -o "$work/count.png" 2>&1 | sed -n 's/.*n reports \([0-9]*\).*/\1/p')
  [ "$reported" = "$total" ] || fail "$readme: $line at height $height holds $reported flakes, not $total"
done < <(awk '/^  [a-z-]+ +s,[-0-9,]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ *$/ { p = $1; s = $2; print; next }
             p != "" && /^ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ *$/ { print p, s, $0; next }
             { p = "" }' "$readme" | tr -s ' ')
[ "$rows" -ge 2 ] || fail "$readme: no density table found"

# "  I  spawn interval     1 to 319   ...": the lowest a tool tunes to, and the highest.
python3 - "$native/tools/tables.json" "$readme" <<'EOF' || failed=1
import json, re, sys
tables, readme = json.load(open(sys.argv[1])), open(sys.argv[2]).read()
for p in tables["parameters"]:
    found = re.search(rf"^  {p['label']}  {p['name']} +(-?\d+) to (-?\d+) ", readme, re.M)
    if not found or (int(found[1]), int(found[2])) != (p["tuneLow"], p["high"]):
        sys.exit(f"check_presets: FAIL: {sys.argv[2]}: the {p['name']} is {p['tuneLow']} to {p['high']}")
EOF

[ "$failed" -eq 0 ] || exit 1
echo "check_presets: ${#scenes[@]} presets play with snow; $rows density rows agree with the plug-in"
