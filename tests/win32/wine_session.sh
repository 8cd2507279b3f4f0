#!/bin/sh
# Starts and stops the Wine session the Windows tests run in (WINEPREFIX,
# WINEDEBUG and WINEDLLOVERRIDES come from the test's environment).
#   wine_session.sh start   make or update the prefix, keep the server up
#   wine_session.sh stop    stop the server and everything it runs
# The server and the prefix's services are kept away from the test's output:
# CTest waits for every process holding it, and they outlive the test.
set -u
log=$WINEPREFIX.log
case ${1:-} in
  start)
    # Up for at most 60 s after the last program ends, so a run that never
    # reaches "stop" leaves nothing behind for long.
    mkdir -p "$WINEPREFIX"
    # A server left from an earlier run would not take the -p setting.
    wineserver -k 2>/dev/null || true
    wineserver -p60 </dev/null >"$log" 2>&1
    if ! wineboot --init </dev/null >>"$log" 2>&1; then
      cat "$log" >&2
      exit 1
    fi
    ;;
  stop)
    # Fails only when the server has gone already, which is as good.
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
