#!/usr/bin/env bash
# The shipped DLL against the native library: runs flakefall_host_bench.exe
# (flakefall.dll under Wine) and the native flakefall_host_bench in turn,
# ROUNDS times each, and prints the medians side by side with DLL / native.
# The native runs take the seed the DLL printed, and every frame digest must
# agree between the two, so both columns time the same work.
#   scripts/bench-dll.sh NATIVE_BUILD WIN32_BUILD [ROUNDS]
# WIN32_BUILD is the folder holding flakefall_host_bench.exe and the DLL it
# loads. WINEPREFIX defaults to WIN32_BUILD/wineprefix-bench; its server is
# stopped at the end. BENCH_WINE names the wine program (wine), BENCH_LABEL
# the DLL in the table's title (flakefall.dll), BENCH_PIN a prefix for both
# sides' commands (taskset -c 3), BENCH_DLL_TARGET the highest DLL / native
# ratio that counts as met (1.10).
set -euo pipefail

native_build=${1:?usage: bench-dll.sh NATIVE_BUILD WIN32_BUILD [ROUNDS]}
win32_build=${2:?usage: bench-dll.sh NATIVE_BUILD WIN32_BUILD [ROUNDS]}
rounds=${3:-5}
native=$native_build/bench/flakefall_host_bench
host=flakefall_host_bench.exe
wine=${BENCH_WINE:-wine}
label=${BENCH_LABEL:-flakefall.dll}
target=${BENCH_DLL_TARGET:-1.10}
for f in "$native" "$win32_build/$host" "$win32_build/flakefall.dll"; do
  [ -f "$f" ] || { echo "bench-dll: missing $f (run make native win32 first)" >&2; exit 1; }
done
native=$(cd "$(dirname "$native")" && pwd)/$(basename "$native")

export WINEPREFIX=${WINEPREFIX:-$(cd "$win32_build" && pwd)/wineprefix-bench}
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT

# One session for all rounds, started and settled before anything is timed:
# making the prefix and starting Wine's own services takes seconds of full
# load, which would otherwise fall on the first DLL runs.
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p </dev/null >"$work/wineserver.log" 2>&1
"$wine" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
(cd "$win32_build" && "$wine" "$host") >/dev/null 2>&1 || true
sleep 2

seed=
for ((round = 1; round <= rounds; ++round)); do
  echo "bench-dll: round $round of $rounds" >&2
  (cd "$win32_build" && ${BENCH_PIN:-} "$wine" "$host") | tr -d '\r' >"$work/dll.$round" ||
    { echo "bench-dll: the Wine run failed" >&2; exit 1; }
  this_seed=$(sed -n '1s/^seed \([0-9][0-9]*\)$/\1/p' "$work/dll.$round")
  [ -n "$this_seed" ] || { echo "bench-dll: the Wine run printed no seed" >&2; exit 1; }
  [ -z "$seed" ] || [ "$seed" = "$this_seed" ] ||
    { echo "bench-dll: the DLL's seed changed between runs ($seed, $this_seed)" >&2; exit 1; }
  seed=$this_seed
  ${BENCH_PIN:-} "$native" --seed "$seed" >"$work/native.$round" || { echo "bench-dll: the native run failed" >&2; exit 1; }
done

# Lines: draw|fresh|frame SCENE RECT NS DIGEST / timer SCENE NS FLAKES DIGEST,
# and the native side's machine line.
awk -v rounds="$rounds" -v label="$label" -v target="$target" '
  function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  BEGIN {
    what["draw"] = "Draw, unchanged"; what["fresh"] = "Draw after Timer"; what["frame"] = "copy+Timer+Draw"
    measures[1] = "draw"; measures[2] = "fresh"; measures[3] = "frame"
  }
  FNR == 1 { side = FILENAME ~ /\/dll\.[0-9]+$/ ? "dll" : "native" }
  $1 == "machine" { machine = substr($0, 9) }
  $1 == "draw" || $1 == "fresh" || $1 == "frame" || $1 == "timer" {
    key = $1 == "timer" ? $2 " Timer timer" : $2 " " $3 " " $1
    if (!($2 in sceneSeen)) { sceneSeen[$2] = 1; scenes[++sceneCount] = $2 }
    if ($1 != "timer" && !(($2, $3) in rectSeen)) { rectSeen[$2, $3] = 1; rects[$2] = rects[$2] " " $3 }
    times[side, key] = times[side, key] " " ($1 == "timer" ? $3 : $4)
    digest = $NF
    if ((key in digests) && digests[key] != digest) {
      printf "bench-dll: %s: the frames differ between the DLL and the native library\n", key > "/dev/stderr"
      bad = 1
    }
    digests[key] = digest
    if ($1 == "timer") flakes[key] = $4
  }
  END {
    if (bad) exit 1
    printf "\n%s under Wine against libflakefall.so, medians of %d alternating runs\n", label, rounds
    if (machine != "") printf "machine: %s\n", machine
    printf "%-8s %-8s %-17s %12s %12s %10s\n", "scene", "rect", "measure", "native ns", "DLL ns", "DLL/native"
    # Per scene and rectangle its measures side by side, then Timer on that scene.
    for (s = 1; s <= sceneCount; ++s) {
      r = split(rects[scenes[s]], names, " ")
      for (j = 1; j <= r; ++j) for (m = 1; m <= 3; ++m) order[++count] = scenes[s] " " names[j] " " measures[m]
      order[++count] = scenes[s] " Timer timer"
    }
    missed = 0
    for (i = 1; i <= count; ++i) {
      key = order[i]; split(key, part, " ")
      if (!(key in digests)) continue
      n = median(times["native", key]); d = median(times["dll", key])
      ratio = d / n
      printf "%-8s %-8s %-17s %12.1f %12.1f %10.3f", part[1], part[2], part[3] == "timer" ? "Timer, a tick" : what[part[3]], n, d, ratio
      if (part[3] == "timer") printf "  %.2f / %.2f ns a flake (%d flakes)", n / flakes[key], d / flakes[key], flakes[key]
      if (ratio > target + 0) { printf "  MISSED by %.1f%%", 100 * (ratio / target - 1); ++missed }
      printf "\n"
    }
    printf "target: DLL / native <= %.2f on every row: %s\n", target, missed ? missed " rows missed" : "met"
  }' "$work"/dll.* "$work"/native.*
