#!/usr/bin/env bash
# The Linux preview's live window under Xvfb, as tuning uses it:
#   - the numbers panel shows itself at start, Tab hides it (the frame
#     alone) and shows it again;
#   - c puts the s and i lines on the clipboard (read back with xclip);
#   - 450 frames at --fps 30 take 15 s, within 1%.
#
#   tests/preview/window_test.sh path/to/flakefall-preview
set -euo pipefail

tool=${1:?usage: window_test.sh FLAKEFALL_PREVIEW}
. "$(dirname "$0")/../support/window_checks.sh"
in_own_x_server window-test "$0" "$@"
for t in xdotool import convert compare xclip; do
  command -v "$t" >/dev/null || { echo "window-test: $t is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
pass() { echo "window-test: ok: $*"; }
fail() { echo "window-test: FAIL: $*" >&2; failed=1; }

"$tool" --write-default "$work/scene" >/dev/null 2>&1
# Nothing ticks in a hold, so no flake appears: the frame is the background
# colour alone, and whatever else the window shows is the panel.
printf 'screen 641x361\nbackground #203050\ns,2,5,-3,6,7\ni,near.png,mid.png,far.png\nhold 100000\n' \
  >"$work/scene/panel.scene"
convert -size 320x120 xc:'#203050' "$work/sky.png"
# Pixels of the window's top-left 320x120 that are not the background.
panel_pixels() {
  import -window "$1" "$work/shot.png"
  convert "$work/shot.png" -crop 320x120+0+0 +repage "$work/corner.png"
  compare -metric AE "$work/corner.png" "$work/sky.png" null: 2>&1 || true
}

"$tool" "$work/scene/panel.scene" >"$work/panel.out" 2>"$work/panel.err" &
pid=$!
# Each state is waited for as it shows (a loaded machine may take seconds
# to draw the next frame); the counts are those of the last look.
panel_shown() { shown=$(panel_pixels "$id"); [ "${shown:-0}" -gt 500 ]; }
panel_hidden() { hidden=$(panel_pixels "$id"); [ "$hidden" = 0 ]; }
panel_again() { again=$(panel_pixels "$id"); [ "${again:-0}" -gt 500 ]; }
copied_lines() {
  copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  [ "$copied" = $'s,2,5,-3,6,7\ni,near.bmp,mid.bmp,far.bmp' ]
}
if id=$(wait_window "$pid"); then
  shown="" hidden="" again=""
  wait_until 30 panel_shown || true
  cp "$work/shot.png" "${FLAKEFALL_SHOT_DIR:-$work}/preview-linux-panel.png" 2>/dev/null || true
  xdotool key --window "$id" Tab
  wait_until 30 panel_hidden || true
  xdotool key --window "$id" Tab
  wait_until 30 panel_again || true
  if [ "${shown:-0}" -gt 500 ] && [ "$hidden" = 0 ] && [ "${again:-0}" -gt 500 ]; then
    pass "the numbers panel shows at start ($shown pixels), Tab hides it (the frame alone) and shows it again"
  else
    fail "numbers panel: $shown pixels at start, $hidden after Tab, $again after Tab again (want >500, 0, >500)"
  fi
  printf '' | xclip -selection clipboard
  xdotool key --window "$id" c
  if wait_until 30 copied_lines; then
    pass "c puts the s and i lines on the clipboard"
  else
    fail "c: the clipboard holds '$copied'"
  fi
  xdotool key --window "$id" q
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { fail "q: exit status $status"; cat "$work/panel.err" >&2; }
else
  kill "$pid" 2>/dev/null || true
  status=0
  wait "$pid" 2>/dev/null || status=$?
  fail "no window appeared within 60 s (the tool's exit status $status, its messages:)"
  cat "$work/panel.err" >&2
fi

check_pacing "$tool"
exit "$failed"
