# Window checks shared by the Linux and the Windows preview tests, sourced by
# both. They find the window by its title under the test's Xvfb display and
# report through the sourcing script's own pass and fail.
#
#   . tests/support/window_checks.sh
#   id=$(wait_window) || fail "no window"
#   check_pacing wine flakefall-preview.exe   # 600 frames at --fps 30 take 20 s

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

# Frames at the asked rate: 600 at --fps 30 are 20 s (within 1%), from the
# window's first appearance to its going. The arguments start the tool.
check_pacing() {
  "$@" --fps 30 --exit-after 600 >/dev/null 2>&1 &
  local pid=$! t0 ms
  if wait_window >/dev/null; then
    t0=$(date +%s%N)
    while xdotool search --name '^flakefall-preview' >/dev/null 2>&1; do sleep 0.02; done
    ms=$((($(date +%s%N) - t0) / 1000000))
    wait "$pid" || true
    if [ "$ms" -ge 19800 ] && [ "$ms" -le 20200 ]; then
      pass "600 frames at --fps 30 in $ms ms"
    else
      fail "600 frames at --fps 30 took $ms ms (want 20000 +- 1%)"
    fi
  else
    fail "no window for the pacing run"
    kill "$pid" 2>/dev/null || true
  fi
}
