#!/usr/bin/env bash
# flakefall-preview.exe under Wine, used the way a game maker uses it:
#   - its export table and imports (scripts/check-preview-exe.sh);
#   - a scene rendered to PNG gives the same pixels as the Linux preview's
#     at the same --seed, and a scene's seed line is obeyed as on Linux;
#   - the live window under Xvfb: keys change what the title says, the
#     screenshot equals the frame the program writes on closing, q closes it
#     at once with exit status 0, a frame larger than the desktop is scaled
#     down to fit;
#   - bad input: a message naming the file and what to do, a non-zero exit
#     status, no output file.
#
#   tests/win32/preview_exe_test.sh NATIVE_BUILD WIN32_BUILD
#
# Runs in its own X server and Wine prefix (WIN32_BUILD/wine-preview, made
# once; Wine's X11 driver is told not to let a window manager handle its
# windows, since there is none and closing would then wait ~2 s for one).
set -euo pipefail

native_build=${1:?usage: preview_exe_test.sh NATIVE_BUILD WIN32_BUILD}
win32_build=${2:?usage: preview_exe_test.sh NATIVE_BUILD WIN32_BUILD}
here=$(cd "$(dirname "$0")" && pwd)

# One X server for every Wine program in the run: a Wine session started
# without a display cannot open windows later.
. "$here/../support/window_checks.sh"
in_own_x_server preview-exe "$0" "$@"

exe=$(cd "$win32_build" && pwd)/flakefall-preview.exe
linux_preview=$native_build/tools/flakefall-preview
for f in "$exe" "$win32_build/flakefall.dll" "$linux_preview"; do
  [ -f "$f" ] || { echo "preview-exe: missing $f (build both targets first)" >&2; exit 1; }
done
for tool in wine xdotool import convert compare xsel; do
  command -v "$tool" >/dev/null || { echo "preview-exe: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

export WINEPREFIX=$(cd "$win32_build" && pwd)/wine-preview
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
# Wine reads the command line's bytes in the locale's encoding.
export LC_ALL=C.UTF-8

work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
pass() { echo "preview-exe: ok: $*"; passed=$((passed + 1)); }
fail() { echo "preview-exe: FAIL: $*" >&2; failed=$((failed + 1)); }

started=$(date +%s)
# A server left by a run without this display would open no windows.
wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/.flakefall-ready" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.flakefall-ready"
fi
# A crash ends the program with its status and a backtrace on stderr, rather
# than in a dialog waiting for a click that never comes.
if ! grep -q '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" 2>/dev/null; then
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
fi

# --- the exe itself ---------------------------------------------------------
if bash "$here/../../scripts/check-preview-exe.sh" "$exe"; then pass "export table and imports"; else
  fail "export table and imports"; fi

# --- same pixels as on Linux ------------------------------------------------
# The built-in pictures, copied out by the exe itself into a folder whose
# name is not ASCII; a width of 641 makes every frame row end off the 4-byte
# boundary that GDI and picture blocks want.
scenes="$work/snö"
wine "$exe" --write-default "$scenes" >"$work/write.out" 2>&1 || { cat "$work/write.out" >&2; fail "--write-default"; }
cat >"$scenes/scène.scene" <<'EOF'
screen 641x361
background night.png
s,2,5,-3,6,7
i,near.png,mid.png,far.png
f
run 30
h
drain 20
EOF
seed=0x0002d2c5
if wine "$exe" -v --seed "$seed" "$scenes/scène.scene" -o "$work/win/f-%03d.png" >"$work/win.out" 2>&1; then
  if ! tr -d '\r' <"$work/win.out" | grep -q "seed $seed (--seed)"; then
    fail "the Windows preview's -v did not say seed $seed (--seed): $(tr -d '\r' <"$work/win.out")"
  elif ! "$linux_preview" --seed "$seed" "$scenes/scène.scene" -o "$work/lin/f-%03d.png" >"$work/lin.out" 2>&1; then
    cat "$work/lin.out" >&2
    fail "the Linux render at seed $seed"
  else
    frames=$(ls "$work/win" | wc -l)
    if [ "$frames" -gt 0 ] && diff -q <(ls "$work/win") <(ls "$work/lin") >/dev/null &&
      (cd "$work/win" && for f in *.png; do cmp -s "$f" "../lin/$f" || exit 1; done); then
      pass "$frames frames of a 641x361 scene over a picture: the same pixels as on Linux (seed $seed)"
    else
      fail "frames differ between the Windows and the Linux preview (seed $seed, $frames frames)"
    fi
  fi
else
  tr -d '\r' <"$work/win.out" >&2
  fail "rendering a scene to PNG with the Windows preview"
fi

# Both ends of the seed range, and seeds whose jump to FreeDIB runs over a
# 4 KiB page end or a 64 KiB region end (the memory reserved for the jump
# must hold all of its bytes): each plays, with the frames of Linux; one
# past either end is refused.
printf 's,3,6,2,4,6\ni,near.png,mid.png,far.png\nf\nrun 3\n' >"$scenes/edge.scene"
edges_ok=1
for seed in 0x00010000 0x0003ffff 0x00010ffc 0x0002fffc 0x0000ffff 0x00040000; do
  rm -f "$work/edge-win.png" "$work/edge-lin.png"
  status=0
  wine "$exe" -v --seed "$seed" "$scenes/edge.scene" -o "$work/edge-win.png" >"$work/edge.out" 2>&1 || status=$?
  said=$(tr -d '\r' <"$work/edge.out")
  if [ "$seed" = 0x0000ffff ] || [ "$seed" = 0x00040000 ]; then
    [ "$status" -eq 2 ] && [ ! -e "$work/edge-win.png" ] &&
      grep -qF -- "--seed: expected a seed from 65536 to 262143" <<<"$said" ||
      { edges_ok=0; fail "seed $seed, past an end of the range: exit status $status, '$said'"; }
  elif [ "$status" -ne 0 ] || ! grep -qF "seed $seed (--seed)" <<<"$said" ||
    ! "$linux_preview" --seed "$seed" "$scenes/edge.scene" -o "$work/edge-lin.png" >/dev/null 2>&1 ||
    ! cmp -s "$work/edge-win.png" "$work/edge-lin.png"; then
    edges_ok=0
    fail "seed $seed on the Windows preview: exit status $status, the frame $(cmp -s "$work/edge-win.png" \
      "$work/edge-lin.png" && echo "as on Linux" || echo "not as on Linux"), '$said'"
  fi
done
[ "$edges_ok" = 1 ] &&
  pass "seeds 0x10000 and 0x3ffff, and jumps over a page end and a region end, play as on Linux; 0xffff and 0x40000 are refused"

# --- pictures as Windows tools write them -----------------------------------
# The same BMP and PNG reading as on Linux: a run-length flake over a
# top-down background with a palette block gives the same frames, and a PNG
# with a damaged checksum is refused naming its chunk.
bytes() { printf "$(printf '\\x%02x' "$@")"; }
le32() { bytes $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
bmp_headers() { # width height bits compression pixel-bytes palette-entries
  local offset=$((54 + 4 * $6))
  bytes 66 77; le32 $((offset + $5)); le32 0; le32 "$offset"
  le32 40; le32 "$1"; le32 "$2"; bytes 1 0 "$3" 0; le32 "$4"; le32 "$5"; le32 2835; le32 2835; le32 "$6"; le32 0
}
pictures="$work/pictures"
mkdir -p "$pictures"
{ # 3x3, a white plus on the magenta key: rows from the lowest, 8-bit runs
  bmp_headers 3 3 8 1 20 2; bytes 255 0 255 0 255 255 255 0
  bytes 1 0 1 1 1 0 0 0 3 1 0 0 1 0 1 1 1 0 0 1
} >"$pictures/plus.bmp"
{ # 2x2 top-down: red, green over blue, white; a palette block before them
  bmp_headers 2 -2 24 0 16 1; bytes 9 9 9 0
  bytes 0 0 255 0 255 0 0 0 255 0 0 255 255 255 0 0
} >"$pictures/four.bmp"
printf 'screen 64x48\nbackground four.bmp\ns,2,3,1,3,5\ni,plus.bmp,plus.bmp,plus.bmp\nrun 12\n' \
  >"$pictures/bmp.scene"
# The seed from the scene's own line, on both.
seed=0x0003f010
sed -i "1i seed $seed" "$pictures/bmp.scene"
if wine "$exe" -v "$pictures/bmp.scene" -o "$work/bmp-win-%02d.png" >"$work/bmp.out" 2>&1 &&
  tr -d '\r' <"$work/bmp.out" | grep -q "seed $seed (the scene's seed line)" &&
  "$linux_preview" "$pictures/bmp.scene" -o "$work/bmp-lin-%02d.png" >/dev/null 2>&1 &&
  [ -e "$work/bmp-win-11.png" ] &&
  (for f in "$work"/bmp-win-*.png; do cmp -s "$f" "${f/-win-/-lin-}" || exit 1; done); then
  pass "a run-length BMP flake over a top-down BMP background: the same frames as on Linux (seed $seed)"
else
  fail "BMP pictures on the Windows preview: $(tr -d '\r' <"$work/bmp.out")"
fi
# The same scene saved as Notepad's "Unicode" (UTF-16 LE with its mark),
# as UTF-16 BE and as UTF-8 with a mark, naming a picture with an accent:
# the same frames as its UTF-8 twin.
cp "$pictures/plus.bmp" "$pictures/plüs.bmp"
sed 's/^i,plus.bmp,/i,plüs.bmp,/; s/$/\r/' "$pictures/bmp.scene" >"$pictures/utf8.scene"
{ printf '\xef\xbb\xbf'; cat "$pictures/utf8.scene"; } >"$pictures/marked.scene"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$pictures/utf8.scene"; } >"$pictures/little.scene"
{ printf '\xfe\xff'; iconv -f UTF-8 -t UTF-16BE "$pictures/utf8.scene"; } >"$pictures/big.scene"
twins=""
for name in utf8 marked little big; do
  wine "$exe" "$pictures/$name.scene" -o "$work/$name-%02d.png" >"$work/$name.out" 2>&1 || twins="$twins $name:failed"
  for f in "$work"/bmp-win-*.png; do cmp -s "$f" "${f/bmp-win-/$name-}" || { twins="$twins $name"; break; }; done
done
if [ -z "$twins" ] && [ -e "$work/big-11.png" ]; then
  pass "a scene in UTF-16 LE and BE with its mark and in UTF-8 with one: the frames of its UTF-8 twin"
else
  fail "scenes with a byte order mark:$twins; said: $(tr -d '\r' <"$work/little.out" | head -3)"
fi
# The header chunk's checksum (bytes 29 to 32) with its last byte flipped.
cp "$scenes/near.png" "$pictures/damaged.png"
last=$(od -An -tu1 -j32 -N1 "$pictures/damaged.png")
bytes $((255 - last)) | dd of="$pictures/damaged.png" bs=1 seek=32 conv=notrunc 2>/dev/null
printf 's,2,3,1,3,5\ni,damaged.png,mid.png,far.png\nrun 5\n' >"$pictures/damaged.scene"
cp "$scenes/mid.png" "$scenes/far.png" "$pictures/"
status=0
wine "$exe" "$pictures/damaged.scene" -o "$work/damaged.png" >"$work/damaged.out" 2>&1 || status=$?
said=$(tr -d '\r' <"$work/damaged.out")
if [ "$status" -ne 0 ] && grep -qF "checksum of its IHDR chunk is wrong" <<<"$said" && [ ! -e "$work/damaged.png" ]
then
  pass "a PNG with a damaged checksum: exit status $status, '$said'"
else
  fail "a PNG with a damaged checksum: exit status $status, said: $said"
fi

# --- the flakes as the engine loads them -----------------------------------
# --save-flakes on both previews: the same BMP bytes from PNG with soft
# edges, JPEG and GIF sources, through the one shared picture pipeline.
flake_pictures="$work/flake-pictures"
"$native_build/tests/web/flakefall_picture_cases" "$flake_pictures"
printf 's,3,6,2,4,6\ni,soft.png,photo.jpg,flake.gif\n' >"$flake_pictures/flakes.scene"
if wine "$exe" --save-flakes "$work/win-flakes" "$flake_pictures/flakes.scene" >"$work/win-flakes.out" 2>&1 &&
  "$native_build/tools/flakefall-preview" --save-flakes "$work/lin-flakes" "$flake_pictures/flakes.scene" \
    >"$work/lin-flakes.out" 2>&1; then
  same=1
  for f in near.bmp mid.bmp far.bmp; do cmp -s "$work/win-flakes/$f" "$work/lin-flakes/$f" || same=0; done
  if [ "$same" = 1 ] && grep -q "picture 'photo.jpg' is a JPEG" "$work/win-flakes.out"; then
    pass "--save-flakes: the same near.bmp, mid.bmp and far.bmp as on Linux, and the JPEG warning"
  else
    fail "--save-flakes differs between the Windows and the Linux preview"
  fi
else
  tr -d '\r' <"$work/win-flakes.out" >&2
  fail "--save-flakes on the Windows preview"
fi

# --- the live window --------------------------------------------------------
# The title that the window with this id shows now, or empty.
title_of() { xdotool getwindowname "$1" 2>/dev/null || true; }
# Waits up to 30 s for a title matching the pattern; prints the title.
wait_title() {
  local id=$1 pattern=$2 title=""
  title_matches() {
    title=$(title_of "$id")
    grep -Eq -- "$pattern" <<<"$title"
  }
  local status=0
  wait_until 30 title_matches || status=1
  echo "$title"
  return "$status"
}
press() {
  xdotool mousemove --window "$1" 20 20 key "$2"
}

cat >"$scenes/window.scene" <<'EOF'
screen 641x361
background night.png
s,2,5,-3,6,7
i,near.png,mid.png,far.png
f
run 100000
EOF
wine "$exe" "$scenes/window.scene" --last-frame "$work/last.png" >"$work/window.out" 2>"$work/window.err" &
pid=$!
if ! id=$(wait_window "$pid"); then
  fail "no window appeared within 60 s"
  kill "$pid" 2>/dev/null || true
  tr -d '\r' <"$work/window.err" >&2
else
  opened=$(date +%s%N)
  steps_ok=1
  title=$(wait_title "$id" '^flakefall-preview \| [0-9]+ flakes \| s,2,5,-3,6,7$') ||
    { steps_ok=0; fail "the title names the count and the s line (it is '$title')"; }
  press "$id" space
  title=$(wait_title "$id" '\| paused$') || { steps_ok=0; fail "space pauses (title '$title')"; }
  press "$id" Right
  title=$(wait_title "$id" '\| s,2,5,-2,6,7 \| paused$') ||
    { steps_ok=0; fail "Right steps the wind up (title '$title')"; }
  # The title says stopping once flakes leave, which takes time to pass.
  press "$id" h
  press "$id" space
  title=$(wait_title "$id" 'stopping$') || { steps_ok=0; fail "h shows stopping in the title (title '$title')"; }
  press "$id" space
  title=$(wait_title "$id" '\| stopping \| paused$') || { steps_ok=0; fail "space pauses again (title '$title')"; }
  [ "$steps_ok" -eq 1 ] && pass "keys: space pauses, Right steps the wind, h stops; the title follows"

  # Paused, the frame holds still: the screenshot must show it exactly,
  # once the numbers panel has gone by itself (5 s after the start).
  sleep 0.3
  while [ $(($(date +%s%N) - opened)) -lt 5600000000 ]; do sleep 0.1; done
  import -window "$id" "$work/shot.png"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  t0=$(date +%s%N)
  press "$id" q
  status=0
  wait "$pid" || status=$?
  took=$((($(date +%s%N) - t0) / 1000000))
  if [ "$status" -eq 0 ] && [ "$took" -le 1000 ]; then
    pass "q closes the window in $took ms with exit status 0"
  else
    fail "q: exit status $status after $took ms (want 0 within 1000 ms)"; cat "$work/window.err" >&2
  fi
  if [ "$(tr -d '\r' <"$work/window.out")" = $'s,2,5,-2,6,7\ni,near.bmp,mid.bmp,far.bmp' ]; then
    pass "the s and i lines are printed on quit"
  else
    fail "the lines printed on quit: '$(tr -d '\r' <"$work/window.out")'"
  fi

  # Wine draws the window's frame itself: equal borders left, right and
  # below, the caption above.
  border=$(((WIDTH - 641) / 2))
  convert "$work/shot.png" -crop "641x361+$border+$((HEIGHT - 361 - border))" +repage "$work/client.png"
  if [ -f "$work/last.png" ] &&
    differing=$(compare -metric AE "$work/client.png" "$work/last.png" null: 2>&1) && [ "$differing" = 0 ]; then
    pass "the window shows the frame exactly (641x361, rows copied to 4-byte boundaries)"
  else
    fail "the window's picture differs from the frame it wrote (${differing:-no frame written} pixels)"
  fi
  cp "$work/shot.png" "$win32_build/preview-window.png"
fi

# A frame larger than the desktop: the window is scaled down to fit.
wine "$exe" --size 2000x1500 --exit-after 45 >"$work/big.out" 2>&1 &
pid=$!
if id=$(wait_window "$pid"); then
  eval "$(xdotool getwindowgeometry --shell "$id")"
  title=$(wait_title "$id" 'shown at [0-9]+% to fit the desktop$') || fail "the scale is not in the title ('$title')"
  status=0
  wait "$pid" || status=$?
  if [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 1024 ] &&
    [ "$status" -eq 0 ]; then
    pass "a 2000x1500 frame opens a ${WIDTH}x${HEIGHT} window at $X,$Y on a 1280x1024 desktop"
  else
    fail "2000x1500 frame: window ${WIDTH}x${HEIGHT} at $X,$Y on a 1280x1024 desktop, exit status $status"
  fi
else
  fail "no window for the 2000x1500 frame"
  kill "$pid" 2>/dev/null || true
fi

# --- the numbers panel and the clipboard -----------------------------------
# Nothing ticks in a hold, so no flake appears: the frame is the background
# colour alone, and whatever else the window shows is the panel.
printf 'screen 641x361\nbackground #203050\ns,2,5,-3,6,7\ni,near.png,mid.png,far.png\nhold 100000\n' \
  >"$scenes/panel.scene"
# Pixels of the window's top-left 320x120 that are not the background.
panel_pixels() {
  local id=$1 shot=$2
  import -window "$id" "$shot"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  local border=$(((WIDTH - 641) / 2))
  convert "$shot" -crop "320x120+$border+$((HEIGHT - 361 - border))" +repage "$work/corner.png"
  [ -f "$work/sky.png" ] || convert -size 320x120 xc:'#203050' "$work/sky.png"
  compare -metric AE "$work/corner.png" "$work/sky.png" null: 2>&1 || true
}
# Each state is waited for as it shows; the counts are those of the last look.
panel_shown() { shown=$(panel_pixels "$id" "$work/panel.png"); [ "${shown:-0}" -gt 500 ]; }
panel_hidden() { hidden=$(panel_pixels "$id" "$work/nopanel.png"); [ "$hidden" = 0 ]; }
panel_again() { again=$(panel_pixels "$id" "$work/panel-again.png"); [ "${again:-0}" -gt 500 ]; }
copied_lines() {
  copied=$(timeout 5 xsel --clipboard --output 2>/dev/null | tr -d '\r' || true)
  [ "$copied" = $'s,2,5,-3,6,7\ni,near.bmp,mid.bmp,far.bmp' ]
}
# Plays the scene in a window, runs the check while it is up, closes it with q.
in_window() {
  local scene=$1 check=$2
  wine "$exe" "$scene" >"$work/in-window.out" 2>&1 &
  pid=$!
  if id=$(wait_window "$pid"); then
    "$check"
    press "$id" q
    wait "$pid" || true
  else
    fail "no window for $(basename "$scene")"
    kill "$pid" 2>/dev/null || true
  fi
}
panel_keys() {
  shown="" hidden="" again=""
  wait_until 30 panel_shown || true
  cp "$work/panel.png" "$win32_build/preview-panel.png"
  press "$id" Tab
  wait_until 30 panel_hidden || true
  press "$id" Tab
  wait_until 30 panel_again || true
  if [ "${shown:-0}" -gt 500 ] && [ "$hidden" = 0 ] && [ "${again:-0}" -gt 500 ]; then
    pass "the numbers panel shows at start ($shown pixels), Tab hides it (the frame alone) and shows it again"
  else
    fail "numbers panel: $shown pixels at start, $hidden after Tab, $again after Tab again (want >500, 0, >500)"
  fi
  xsel --clipboard --clear
  press "$id" c
  if wait_until 30 copied_lines; then
    pass "c puts the s and i lines on the clipboard"
  else
    fail "c: the clipboard holds '$copied'"
  fi
}
in_window "$scenes/panel.scene" panel_keys

# In a 320x240 window the panel fits: its pixels keep off the window's last
# column and row, where a panel cut by the window's edge would reach.
printf 'screen 320x240\nbackground #203050\ns,2,5,-3,6,7\ni,near.png,mid.png,far.png\nhold 100000\n' \
  >"$scenes/small.scene"
small_panel() {
  import -window "$id" "$work/small.png"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  local border=$(((WIDTH - 320) / 2))
  convert "$work/small.png" -crop "320x240+$border+$((HEIGHT - 240 - border))" +repage "$work/small-client.png"
  convert -size 320x240 xc:'#203050' "$work/small-sky.png"
  panel=$(compare -metric AE "$work/small-client.png" "$work/small-sky.png" null: 2>&1 || true)
  [ "${panel:-0}" -gt 500 ]
}
edge_pixels() { # the differing pixels of the client's last column and last row
  convert "$work/small-client.png" -fill '#203050' -draw 'rectangle 0,0 318,238' "$work/small-edges.png"
  compare -metric AE "$work/small-edges.png" "$work/small-sky.png" null: 2>&1 || true
}
panel_fits() {
  panel=""
  wait_until 30 small_panel || true
  edges=$(edge_pixels)
  cp "$work/small-client.png" "$win32_build/preview-panel-320x240.png"
  if [ "${panel:-0}" -gt 500 ] && [ "$edges" = 0 ]; then
    pass "the numbers panel fits a 320x240 window ($panel pixels, none on its last column or row)"
  else
    fail "the panel in a 320x240 window: $panel pixels, $edges on its last column or row"
  fi
}
in_window "$scenes/small.scene" panel_fits

check_pacing wine "$exe"

# --- a console program in both worlds ---------------------------------------
# From cmd: it waits for the tool, and %errorlevel% is its status.
printf 's,2,5,-3,6,7\nrun five\n' >"$work/cmdline.scene"
printf '"%s" cmdline.scene -o cmd.png\r\necho status=%%errorlevel%%\r\nexit\r\n' "$(winepath -w "$exe")" \
  >"$work/session.cmd"
(cd "$work" && wine cmd <session.cmd >cmd.out 2>&1) || true
said=$(tr -d '\r' <"$work/cmd.out")
if grep -q 'cmdline.scene:2' <<<"$said" && grep -q 'status=1' <<<"$said" &&
  [ "$(grep -n 'cmdline.scene:2' <<<"$said" | cut -d: -f1)" -lt "$(grep -n 'status=' <<<"$said" | cut -d: -f1)" ]; then
  pass "in cmd, a failing run's message comes before the prompt returns, and %errorlevel% is 1"
else
  fail "in cmd: $said"
fi

# Started by itself (as a double-click does), with a broken scene: its
# console hidden at once, the message in a box, the status kept.
box_for() {
  local what=$1 shot=$2
  shift 2
  local status_file=$work/start.status
  rm -f "$status_file"
  (
    status=0
    wine start /wait /unix "${BOX_EXE:-$exe}" "$@" </dev/null >/dev/null 2>&1 || status=$?
    echo "$status" >"$status_file"
  ) &
  local box=""
  for _ in $(seq 200); do
    # The box, not the preview's window, which bears the same name for a
    # moment when it opens (at first a pixel large): the box keeps its name
    # and size.
    box=$(xdotool search --onlyvisible --name '^flakefall-preview$' 2>/dev/null | head -1 || true)
    if [ -n "$box" ] && eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null)" && [ "$WIDTH" -gt 100 ] &&
      [ "$WIDTH" -lt 600 ]; then
      sleep 0.5
      [ "$(xdotool getwindowname "$box" 2>/dev/null)" = flakefall-preview ] && break
    fi
    box=""
    sleep 0.1
  done
  if [ -z "$box" ]; then
    fail "$what: no message box (exit status $(cat "$status_file" 2>/dev/null || echo none))"
    return 1
  fi
  sleep 0.5
  timeout 10 import -window "$box" "$shot" || fail "$what: no screenshot of the box"
  # The console Windows made for the program is there, but not shown.
  local consoles
  consoles=$(xdotool search --onlyvisible --name 'flakefall-preview\.exe' 2>/dev/null | wc -l)
  [ "$consoles" -eq 0 ] || fail "$what: a console window shows beside the box"
  timeout 5 xsel --clipboard --output 2>/dev/null | tr -d '\r' >"$work/box-clipboard.txt" || true
  # OK clicked with the mouse: a key sent to the box would lose its release
  # with the box, and Wine would then press OK in the next box by itself.
  eval "$(xdotool getwindowgeometry --shell "$box")"
  xdotool mousemove --window "$box" $((WIDTH / 2)) $((HEIGHT - 20)) click 1
  for _ in $(seq 100); do [ -f "$status_file" ] && break; sleep 0.1; done
  echo "${what}: exit status $(cat "$status_file" 2>/dev/null || echo none)" >>"$work/boxes.log"
}
# (start passes on only the ASCII of a name: this scene sits in an ASCII folder.)
printf 's,2,5,-3,6,7\nrun five\n' >"$work/badline.scene"
if box_for "a broken scene started by itself" "$win32_build/preview-message-box.png" "$work/badline.scene"; then
  status=$(sed -n 's/^a broken scene started by itself: exit status //p' "$work/boxes.log")
  [ "$status" = 1 ] && pass "started by itself with a broken scene: a message box, no console, exit status 1" ||
    fail "started by itself with a broken scene: exit status $status (want 1)"
fi
# Closing the window with no console: the lines are left on the clipboard
# and shown in the closing box.
xsel --clipboard --clear
if box_for "a window closed with no console" "$win32_build/preview-closing-box.png" "$scenes/panel.scene" \
  --exit-after 40; then
  :
fi
copied=$(cat "$work/box-clipboard.txt" 2>/dev/null || true)
if [ "$copied" = $'s,2,5,-3,6,7\ni,near.bmp,mid.bmp,far.bmp' ]; then
  pass "closed with no console: the s and i lines are on the clipboard while the closing box shows them"
else
  fail "closed with no console: the clipboard holds '$copied'"
fi

# --- Windows words ------------------------------------------------------------
wine "$exe" --help >"$work/help.out" 2>&1 || true
wine "$exe" '/?' >"$work/help2.out" 2>&1 || true
help=$(tr -d '\r' <"$work/help.out")
if grep -q 'flakefall-preview.exe --preset list' <<<"$help" && grep -q -- '--background=#000000' <<<"$help" &&
  grep -qF 'snow-%%04d.png' <<<"$help" && grep -qF 'myscene\default.scene' <<<"$help" &&
  ! grep -qiE 'setarch|\.webp|--quality' <<<"$help" && cmp -s "$work/help.out" "$work/help2.out"; then
  pass "--help (and /?) speaks Windows: flakefall-preview.exe, backslashes, %% in a .bat, no setarch or WebP"
else
  fail "--help on Windows:"$'\n'"$help"
fi

# -o with a folder ending in a backslash, named in the platform's separators.
if (cd "$work" && wine "$exe" "$scenes/scène.scene" -o 'out\frames\' >"$work/backslash.out" 2>&1) &&
  [ -f "$work/out/frames/frame-0000.png" ] && grep -qF 'out\frames\frame-%04d.png' "$work/backslash.out"; then
  pass "-o out\\frames\\ writes the sequence ($(ls "$work/out/frames" | wc -l) frames)"
else
  fail "-o out\\frames\\: $(tr -d '\r' <"$work/backslash.out")"
fi

# A scene saved in the ANSI code page (é as the one byte 0xe9): read with a
# warning that names the file and the line.
cp "$scenes/mid.png" "$scenes/flocon-é.png"
printf 's,2,5,-3,6,7\ni,near.png,flocon-\xe9.png,far.png\nrun 5\n' >"$scenes/ansi.scene"
rm -f "$work/ansi.png"
if wine "$exe" "$scenes/ansi.scene" -o "$work/ansi.png" >"$work/ansi.out" 2>&1 && [ -s "$work/ansi.png" ] &&
  grep -q 'ansi.scene:2: warning: not UTF-8.*ANSI code page.*UTF-8' <(tr -d '\r' <"$work/ansi.out"); then
  pass "an ANSI scene: $(tr -d '\r' <"$work/ansi.out" | grep -o 'ansi.scene:2.*' | head -1)"
else
  fail "an ANSI scene: $(tr -d '\r' <"$work/ansi.out")"
fi

# --- bad input --------------------------------------------------------------
# Each case: a scene (or none), what the message must name, and the hint.
printf 'not a picture' >"$scenes/broken.png"
printf 's,2,5,-3,6,7\ni,near.png,gone.png,far.png\nrun 5\n' >"$scenes/missing.scene"
printf 's,2,5,-3,6,7\ni,near.png,broken.png,far.png\nrun 5\n' >"$scenes/broken.scene"
printf 's,2,5,-3,6,7\nrun five\n' >"$scenes/badline.scene"
lonely="$work/lonely"
mkdir -p "$lonely"
cp "$exe" "$lonely/"
bad_case() {
  local what=$1 program=$2 named=$3 hint=$4
  shift 4
  rm -f "$work/bad.png"
  local status=0
  wine "$program" "$@" -o "$work/bad.png" >"$work/bad.out" 2>&1 || status=$?
  local said
  said=$(tr -d '\r' <"$work/bad.out")
  if [ "$status" -ne 0 ] && grep -qF -- "$named" <<<"$said" && grep -qiE -- "$hint" <<<"$said" &&
    [ ! -e "$work/bad.png" ]; then
    pass "$what: exit status $status, '$(head -1 <<<"$said")'"
  else
    fail "$what: exit status $status, output exists: $([ -e "$work/bad.png" ] && echo yes || echo no), said: $said"
  fi
}
bad_case "a missing picture" "$exe" "gone.png" "cannot load" "$scenes/missing.scene"
bad_case "a broken picture" "$exe" "broken.png" "cannot load" "$scenes/broken.scene"
bad_case "a bad scene line" "$exe" "badline.scene:2" "run" "$scenes/badline.scene"
bad_case "no flakefall.dll beside the exe" "$lonely/flakefall-preview.exe" "flakefall.dll" "--plugin"
bad_case "an animated WebP" "$exe" "x.webp" "writes no animated WebP.*PNG sequence" -o "$work/x.webp"
bad_case "a scene that is not there" "$exe" "nowhere.scene" "no such file" "$scenes/nowhere.scene"

# A file that is no DLL: Windows' own words, with the file named where they
# leave a place for it.
printf 'not a plug-in\r\n' >"$work/notes.txt"
bad_case "--plugin naming a text file" "$exe" "notes.txt" "--plugin takes the flakefall.dll" --plugin "$work/notes.txt"
grep -qF '%1' "$work/bad.out" && fail "--plugin naming a text file: a bare %1 in '$(tr -d '\r' <"$work/bad.out")'"
# A DLL that is no plug-in: the header's loader names the first missing export.
bad_case "--plugin naming a system DLL" "$exe" "kernel32.dll" "has no export Initialize: it is not a flakefall plug-in" \
  --plugin 'C:\windows\system32\kernel32.dll'

# The exe alone, started by itself: the same message, in a box.
if BOX_EXE="$lonely/flakefall-preview.exe" box_for "the exe alone started by itself" "$win32_build/preview-lonely-box.png"; then
  status=$(sed -n 's/^the exe alone started by itself: exit status //p' "$work/boxes.log")
  [ "$status" = 1 ] && pass "the exe alone, started by itself: a message box, exit status 1" ||
    fail "the exe alone, started by itself: exit status $status (want 1)"
fi

# The exe alone finds the DLL where --plugin says.
if wine "$lonely/flakefall-preview.exe" --plugin "$win32_build/flakefall.dll" -o "$work/plugin.png" \
  >"$work/plugin.out" 2>&1 && [ -s "$work/plugin.png" ]; then
  pass "--plugin loads flakefall.dll from another folder"
else
  fail "--plugin: $(tr -d '\r' <"$work/plugin.out")"
fi

echo "preview-exe: $passed passed, $failed failed ($(($(date +%s) - started)) s)"
[ "$failed" -eq 0 ]
