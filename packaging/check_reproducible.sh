#!/usr/bin/env bash
# Builds the bundles a second time, from a copy of the sources in another
# folder (a longer path, so a leaked path would move everything after it),
# and checks they are byte for byte the ones in DIST_DIR. The copy's build
# folder is kept, so that a rerun compiles only what changed.
#   packaging/check_reproducible.sh build/dist build/repro
set -euo pipefail

dist=$(realpath "${1:?usage: check_reproducible.sh DIST_DIR WORK_DIR}")
work=${2:?usage: check_reproducible.sh DIST_DIR WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/.." && pwd)
version=$(cat "$source/VERSION")
: "${SOURCE_DATE_EPOCH:?must be the one the first build used}"

mkdir -p "$work"
work=$(realpath "$work")
copy=$work/a-second-checkout-somewhere-else/flakefall
rm -rf "$copy"
mkdir -p "$copy"
# The files git would check out, as they are in the working tree now, with
# their times, so the kept build folder recompiles only what changed.
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xpf - -C "$copy"

echo "check_reproducible: building the bundles again in $copy"
make -C "$copy" --no-print-directory dist BUILD="$work/build" SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" \
  >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; exit 1; }

failed=0
for name in "flakefall-$version-win32.zip" "flakefall-$version-linux-x86_64.tar.gz"; do
  if cmp -s "$dist/$name" "$work/build/dist/$name"; then
    echo "check_reproducible: $name: the same $(stat -c %s "$dist/$name") bytes"
    continue
  fi
  failed=1
  echo "check_reproducible: FAIL: $name differs between $dist and $work/build/dist" >&2
  for side in one two; do mkdir -p "$work/diff/$side"; done
  case $name in
    *.zip)
      unzip -qo "$dist/$name" -d "$work/diff/one"
      unzip -qo "$work/build/dist/$name" -d "$work/diff/two"
      ;;
    *)
      tar -xzf "$dist/$name" -C "$work/diff/one"
      tar -xzf "$work/build/dist/$name" -C "$work/diff/two"
      ;;
  esac
  diff -rq "$work/diff/one" "$work/diff/two" >&2 || true
  rm -rf "$work/diff"
done
exit "$failed"
