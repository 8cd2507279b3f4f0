# Window checks shared by the Linux and the Windows preview tests, sourced by
# both. They find the window by its title under the test's Xvfb display and
# report through the sourcing script's own pass and fail.
#
#   . tests/support/window_checks.sh
#   id=$(wait_window) || fail "no window"
#   check_pacing wine flakefall-preview.exe   # 450 frames at --fps 30 take 15 s

# Prints the id of the first preview window within 20 s, or fails.
wait_window() {
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --name '^flakefall-preview' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Frames at the asked rate: 450 at --fps 30 are 15 s (within 1%), from the
# window's first appearance to its going, both watched every few
# milliseconds so that the watching costs little of the 150 ms allowed; the
# end is the last sight of it before the tool exits (a search can miss the
# window while its title changes). The arguments start the tool.
check_pacing() {
  # The window of a check before may still be closing.
  for _ in $(seq 500); do
    xdotool search --name '^flakefall-preview' >/dev/null 2>&1 || break
    sleep 0.01
  done
  "$@" --fps 30 --exit-after 450 >/dev/null 2>&1 &
  local pid=$! t0="" ms
  for _ in $(seq 4000); do
    xdotool search --name '^flakefall-preview' >/dev/null 2>&1 && { t0=$(date +%s%N); break; }
    sleep 0.005
  done
  if [ -n "$t0" ]; then
    # The last sight of it while the tool runs.
    local seen=$t0
    while kill -0 "$pid" 2>/dev/null && [ $(($(date +%s%N) - t0)) -lt 60000000000 ]; do
      if xdotool search --name '^flakefall-preview' >/dev/null 2>&1; then seen=$(date +%s%N); fi
      sleep 0.005
    done
    ms=$(((seen - t0) / 1000000))
    wait "$pid" || true
    if [ "$ms" -ge 14850 ] && [ "$ms" -le 15150 ]; then
      pass "450 frames at --fps 30 in $ms ms"
    else
      fail "450 frames at --fps 30 took $ms ms (want 15000 +- 1%)"
    fi
  else
    fail "no window for the pacing run"
    kill "$pid" 2>/dev/null || true
  fi
}
