#!/usr/bin/env bash
# The scripting hosts' windows, from an unpacked Linux tarball, under the
# Xvfb display that check_bundle.sh starts: `python3 examples/python/snow.py
# --window` (pygame) and `love examples/lua` (LOVE) each open a 640x480
# window that shows snow over the plain background after 2 s, and close
# with exit status 0 on the q key.
#   xvfb-run -a -s "-screen 0 800x600x24" packaging/check_script_windows.sh TOP SCRATCH
set -uo pipefail

top=${1:?usage: check_script_windows.sh TOP SCRATCH}
scratch=${2:?usage: check_script_windows.sh TOP SCRATCH}
here=$(cd "$(dirname "$0")" && pwd)
failed=0
fail() { echo "check_script_windows: FAIL: $*" >&2; failed=1; }

# The id of the window of that title within 20 s (xwininfo: xdotool's search
# misses windows whose name is set after they are mapped).
find_window() {
  local id
  for _ in $(seq 200); do
    id=$(xwininfo -name "$1" 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

for game in "flakefall from Python|python3 examples/python/snow.py --window" "flakefall from Lua|love examples/lua"; do
  title=${game%%|*} run=${game#*|}
  log="$scratch/${title##* }-window.log" shot="$scratch/${title##* }-window.ppm"
  # Debian's python3, with its python3-pygame.
  (cd "$top" && PATH=/usr/bin:/bin exec $run) >"$log" 2>&1 &
  pid=$!
  if ! id=$(find_window "$title"); then
    fail "$run: no window '$title' within 20 s: $(cat "$log")"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    continue
  fi
  sleep 2
  size=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$size" = 640x480 ] || fail "$run: the window is $size, not 640x480"
  if import -window "$id" -depth 8 "ppm:$shot" 2>>"$log"; then
    /usr/bin/python3 "$here/check_frame.py" "$shot" 203050 "$top"/samples/{near,mid,far}.bmp >>"$log" 2>&1 ||
      fail "$run: the window shows no snow: $(cat "$log")"
  else
    fail "$run: cannot take a picture of its window: $(cat "$log")"
  fi
  xdotool key --window "$id" q
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$run: still open 10 s after the q key"
    kill "$pid"
  fi
  wait "$pid" || fail "$run: exit status $? on the q key: $(cat "$log")"
done
[ "$failed" -eq 0 ] && echo "check_script_windows: the Python (pygame) and Lua (LOVE) windows show snow and close on q"
exit "$failed"
