#!/usr/bin/env bash
# The shipped DLL against the native library: runs flakefall_host_bench.exe
# (flakefall.dll under Wine) and the native flakefall_host_bench in turn,
# ROUNDS times each, and prints the medians side by side with DLL / native.
# The native runs take the seed the DLL printed, and every frame digest must
# agree between the two, so both columns time the same work.
#   scripts/bench-dll.sh NATIVE_BUILD WIN32_BUILD [ROUNDS]
# WINEPREFIX defaults to WIN32_BUILD/wineprefix-bench; its server is stopped
# at the end.
set -euo pipefail

native_build=${1:?usage: bench-dll.sh NATIVE_BUILD WIN32_BUILD [ROUNDS]}
win32_build=${2:?usage: bench-dll.sh NATIVE_BUILD WIN32_BUILD [ROUNDS]}
rounds=${3:-5}
native=$native_build/bench/flakefall_host_bench
host=flakefall_host_bench.exe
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
wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
(cd "$win32_build" && wine "$host") >/dev/null 2>&1 || true
sleep 2

seed=
for ((round = 1; round <= rounds; ++round)); do
  echo "bench-dll: round $round of $rounds" >&2
  (cd "$win32_build" && ${BENCH_PIN:-} wine "$host") | tr -d '\r' >"$work/dll.$round" ||
    { echo "bench-dll: the Wine run failed" >&2; exit 1; }
  this_seed=$(sed -n '1s/^seed \([0-9][0-9]*\)$/\1/p' "$work/dll.$round")
  [ -n "$this_seed" ] || { echo "bench-dll: the Wine run printed no seed" >&2; exit 1; }
  [ -z "$seed" ] || [ "$seed" = "$this_seed" ] ||
    { echo "bench-dll: the DLL's seed changed between runs ($seed, $this_seed)" >&2; exit 1; }
  seed=$this_seed
  ${BENCH_PIN:-} "$native" --seed "$seed" >"$work/native.$round" || { echo "bench-dll: the native run failed" >&2; exit 1; }
done

# Lines: draw SCENE RECT NS DIGEST / timer SCENE NS FLAKES DIGEST.
awk -v rounds="$rounds" '
  function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  FNR == 1 { side = FILENAME ~ /\/dll\.[0-9]+$/ ? "dll" : "native" }
  $1 == "draw" || $1 == "timer" {
    key = $1 == "draw" ? $2 " " $3 : $2 " Timer"
    if (!(key in seen)) { seen[key] = 1; order[++count] = key }
    times[side, key] = times[side, key] " " ($1 == "draw" ? $4 : $3)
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
    printf "\nflakefall.dll under Wine against libflakefall.so, medians of %d alternating runs\n", rounds
    printf "%-8s %-8s %14s %14s %10s\n", "scene", "rect", "native ns", "DLL ns", "DLL/native"
    for (i = 1; i <= count; ++i) {
      key = order[i]; split(key, part, " ")
      n = median(times["native", key]); d = median(times["dll", key])
      printf "%-8s %-8s %14.1f %14.1f %10.3f", part[1], part[2], n, d, d / n
      if (part[2] == "Timer") printf "   %.2f / %.2f ns a flake (%d flakes)", n / flakes[key], d / flakes[key], flakes[key]
      printf "\n"
    }
    printf "(Draw: ns a frame; Timer: ns a tick)\n"
  }' "$work"/dll.* "$work"/native.*
