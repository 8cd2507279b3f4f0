# Window checks shared by the Linux and the Windows preview tests, sourced by
# both. They find the window by its title under the test's Xvfb display and
# report through the sourcing script's own pass and fail. Each waits for
# what the window shows, up to a deadline generous enough for a loaded
# machine (where a window can take many seconds to open), never for a fixed
# time: a check that holds returns as soon as it does.
#
#   . tests/support/window_checks.sh
#   in_own_x_server window-test "$0" "$@"   # first of all: may start the script again
#   id=$(wait_window "$pid") || fail "no window"
#   wait_until 20 panel_shown || fail "no panel"   # runs panel_shown every 0.1 s
#   check_pacing wine flakefall-preview.exe   # 450 frames at --fps 30 take 15 s

# Runs the sourcing script again, given as its path and arguments, in an X
# server of its own, unless it runs in one already. The server is told not
# to reset when its last client goes (-noreset): between two programs of a
# test none may be connected, and a program that connects while the server
# resets is refused, finds no display and exits at once (3 starts in 150
# beside busy loops on every core).
in_own_x_server() {
  [ -z "${FLAKEFALL_TEST_XVFB:-}" ] || return 0
  command -v xvfb-run >/dev/null || { echo "$1: xvfb-run is missing (scripts/install-deps.sh)" >&2; exit 1; }
  shift
  FLAKEFALL_TEST_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
}

# Runs the command (in this shell, so what it sets stays set) every 0.1 s
# until it succeeds, for at most the given seconds; fails if it never does.
wait_until() {
  local seconds=$1
  shift
  local end=$(($(date +%s%N) + seconds * 1000000000))
  while ! "$@"; do
    [ "$(date +%s%N)" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# Prints the id of the first preview window shown on the screen, larger than
# a first placeholder, within 60 s; fails then, or as soon as the process
# given (the tool that opens it) has ended without one.
wait_window() {
  local pid=${1:-} id="" WIDTH=0 HEIGHT=0
  window_or_end() {
    id=$(xdotool search --onlyvisible --name '^flakefall-preview' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" && [ "${WIDTH:-0}" -gt 32 ] &&
      [ "${HEIGHT:-0}" -gt 32 ] && return 0
    id=""
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null
  }
  wait_until 60 window_or_end && [ -n "$id" ] && echo "$id"
}

# Frames at the asked rate: 450 at --fps 30 are 15 s (within 1%), from the
# window's first appearance to its going, both watched every few
# milliseconds so that the watching costs little of the 150 ms allowed; the
# end is the last sight of it before the tool exits (a search can miss the
# window while its title changes). The arguments start the tool.
check_pacing() {
  local ms pacing_log
  # What the tool says, kept for when no window comes.
  pacing_log=$(mktemp)
  ms=$(pacing_ms "$@")
  if [[ "$ms" != none* ]] && { [ "$ms" -lt 14850 ] || [ "$ms" -gt 15150 ]; }; then
    # One run on a loaded machine can lose its time slices; a wrong rate
    # is wrong twice.
    local first=$ms
    ms=$(pacing_ms "$@")
    [[ "$ms" == none* ]] || ms="$ms (measured again: the first run took $first ms)"
  fi
  if [[ "$ms" == none* ]]; then
    fail "no window for the pacing run (${ms#none: }; its messages:)"
    cat "$pacing_log" >&2
  elif [ "${ms%% *}" -ge 14850 ] && [ "${ms%% *}" -le 15150 ]; then
    pass "450 frames at --fps 30 in $ms ms"
  else
    fail "450 frames at --fps 30 took $ms ms (want 15000 +- 1%)"
  fi
  rm -f "$pacing_log"
}

# One pacing run: prints its milliseconds, or "none: " and how the tool
# ended when no window came; the tool's messages go to $pacing_log.
pacing_ms() {
  # The window of a check before may still be closing.
  for _ in $(seq 500); do
    xdotool search --name '^flakefall-preview' >/dev/null 2>&1 || break
    sleep 0.01
  done
  local started
  started=$(date +%s%N)
  "$@" --fps 30 --exit-after 450 >"$pacing_log" 2>&1 &
  local pid=$! t0="" end
  # A minute for the window to open, watched every 5 ms.
  end=$(($(date +%s%N) + 60000000000))
  while [ "$(date +%s%N)" -lt "$end" ] && kill -0 "$pid" 2>/dev/null; do
    xdotool search --name '^flakefall-preview' >/dev/null 2>&1 && { t0=$(date +%s%N); break; }
    sleep 0.005
  done
  if [ -z "$t0" ]; then
    kill "$pid" 2>/dev/null || true
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    echo "none: the tool's exit status $status after $((($(date +%s%N) - started) / 1000000)) ms"
    return
  fi
  # The last sight of it while the tool runs.
  local seen=$t0
  while kill -0 "$pid" 2>/dev/null && [ $(($(date +%s%N) - t0)) -lt 60000000000 ]; do
    if xdotool search --name '^flakefall-preview' >/dev/null 2>&1; then seen=$(date +%s%N); fi
    sleep 0.005
  done
  wait "$pid" || true
  echo $(((seen - t0) / 1000000))
}
