#!/usr/bin/env bash
# Fuzzes the exports for about SECONDS seconds on WORKERS processes: the
# throughput build (no sanitizers) explores, and every REPLAY_EVERY seconds
# (and at the end) the AddressSanitizer + UBSan build replays what it added
# to the corpus, so that a fault the fast build cannot see still fails the
# run. Starts with an ASan replay of the committed corpus in fuzz/corpus/.
# With "preview", the fuzzer of the preview's inputs instead (scene texts,
# pictures, scenes played through the plug-in): one sanitized build, from
# fuzz/preview_corpus/, on WORKERS processes; then valgrind replays the
# committed seeds and the smallest of the run's new entries on a build
# without sanitizers over Debian's stb, which sees reads of memory the
# decoder never set. With "preview-i386", the same fuzzer built as i386
# (make fuzz-build's FUZZ_BUILD_DIR of that name), without the valgrind
# replay: offsets read from a file that wrap where size_t has 32 bits.
# New entries go to FUZZ_BUILD_DIR/corpus (preview_corpus) and crash files to
# FUZZ_BUILD_DIR/artifacts (preview_artifacts); the repository is only read.
# The two kinds may run at once on one build folder.
#   usage: scripts/run-fuzz.sh FUZZ_BUILD_DIR SECONDS [WORKERS [exports|preview|preview-i386]]
# Exits non-zero on any crash, leak, timeout or sanitizer report.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 4 ] || ! [[ $2 =~ ^[0-9]+$ ]] || [ "$2" -lt 1 ] ||
  { [ $# -ge 3 ] && ! [[ $3 =~ ^[1-9][0-9]*$ ]]; } || ! [[ ${4:-exports} =~ ^(exports|preview|preview-i386)$ ]]; then
  echo "usage: $0 FUZZ_BUILD_DIR SECONDS [WORKERS [exports|preview|preview-i386]]" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
seconds=$2
workers=${3:-$(nproc)}
replay_every=${REPLAY_EVERY:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${4:-exports}
artifacts=$build_dir/artifacts
[ "$kind" = exports ] || artifacts=$build_dir/${kind}_artifacts
started=$build_dir/.fuzz-started-$kind
mkdir -p "$artifacts"
touch "$started"

if [[ $kind == preview* ]]; then
  i386=false
  [ "$kind" = preview-i386 ] && i386=true
  fuzzer=$build_dir/preview_fuzzer
  replay=$build_dir/preview_replay
  corpus=$build_dir/preview_corpus
  log=$build_dir/preview_fuzz.log
  valgrind_log=$build_dir/preview_valgrind.log
  for f in "$fuzzer" $($i386 || echo "$replay"); do
    if [ ! -x "$f" ]; then
      echo "run-fuzz: $f is not built (make fuzz-build)" >&2
      exit 2
    fi
  done
  $i386 || command -v valgrind >/dev/null ||
    { echo "run-fuzz: valgrind is missing (scripts/install-deps.sh fuzz)" >&2; exit 2; }
  mkdir -p "$corpus"
  # A picture past its limit is refused before it is decoded: the largest
  # background (8192 x 8192) takes some 600 MB at its peak. Inputs up to
  # 64 KiB: a scene with its three pictures, or a large picture.
  fork=()
  [ "$workers" -gt 1 ] && fork=(-fork="$workers")
  status=0
  timeout --kill-after=10 $((seconds + 120)) \
    "$fuzzer" "${fork[@]}" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=3072 \
    -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$root/fuzz/preview_corpus" >"$log" 2>&1 || status=$?
  if [ "$workers" -gt 1 ]; then
    runs=$(sed -n 's/^#\([0-9][0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
  else
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  fi
  if [ "$status" -ne 0 ] || grep -q "ERROR: libFuzzer\|deadly signal\|crash-" "$log"; then
    tail -n 60 "$log" >&2
    echo "run-fuzz: FAILED (exit status $status) after ${runs:-?} executions; full log: $log" >&2
    find "$artifacts" -type f -newer "$started" | sed 's/^/run-fuzz: kept /' >&2
    echo "run-fuzz: replay with $fuzzer FILE" >&2
    exit 1
  fi
  if $i386; then
    runs=${runs:-0}
    echo "run-fuzz: preview_fuzzer (i386): $runs executions in $seconds s on $workers workers" \
      "($((runs / seconds / workers)) exec/s per worker), corpus $(find "$corpus" -type f | wc -l) entries, no crash"
    exit 0
  fi
  # The committed seeds and at most 100 of this run's new entries, smallest
  # first: a few seconds.
  valgrind_inputs=("$root/fuzz/preview_corpus")
  mapfile -t new_entries < <(find "$corpus" -type f -newer "$started" -printf '%s %p\n' | sort -n | head -n 100 |
    cut -d' ' -f2-)
  valgrind_inputs+=("${new_entries[@]}")
  if ! valgrind -q --error-exitcode=99 "$replay" "${valgrind_inputs[@]}" >"$valgrind_log" 2>&1; then
    head -n 40 "$valgrind_log" >&2
    echo "run-fuzz: FAILED: valgrind saw the preview's inputs read memory never set; log: $valgrind_log" >&2
    echo "run-fuzz: replay with valgrind $replay FILE" >&2
    exit 1
  fi
  runs=${runs:-0}
  echo "run-fuzz: preview_fuzzer: $runs executions in $seconds s on $workers workers" \
    "($((runs / seconds / workers)) exec/s per worker), corpus $(find "$corpus" -type f | wc -l) entries, no crash;" \
    "valgrind clean on $((${#new_entries[@]})) new entries and the seeds"
  exit 0
fi

fuzzer=$build_dir/flakefall_fuzzer
asan=$build_dir/flakefall_fuzzer_asan
for f in "$fuzzer" "$asan"; do
  if [ ! -x "$f" ]; then
    echo "run-fuzz: $f is not built (make fuzz-build)" >&2
    exit 2
  fi
done

corpus=$build_dir/corpus
log=$build_dir/fuzz.log
replay_log=$build_dir/replay.log
stamp=$build_dir/.replayed
mkdir -p "$corpus"
: >"$replay_log"

# Runs the sanitizer build once over each file given on stdin (NUL-separated).
# -timeout: one input may take 10 s at most (they take milliseconds).
replay() {
  xargs -0 -r -n 200 "$asan" -timeout=10 -rss_limit_mb=2048 -runs=1 >>"$replay_log" 2>&1
}
replay_failed() {
  tail -n 40 "$replay_log" >&2
  echo "run-fuzz: FAILED: the sanitizer build broke on a corpus entry; log: $replay_log" >&2
  echo "run-fuzz: replay with $asan FILE" >&2
  exit 1
}

find "$root/fuzz/corpus" -type f -print0 | replay || replay_failed
touch "$stamp"

# The sanitizer replay of what the fuzzers add, while they run.
# Its pause ends with it, so that no sleep outlives the run holding the
# output open.
(
  nap=""
  trap '[ -z "$nap" ] || kill "$nap" 2>/dev/null; exit 143' TERM
  while :; do
    sleep "$replay_every" &
    nap=$!
    wait "$nap"
    touch "$stamp.next"
    find "$corpus" -type f -newer "$stamp" -print0 | replay || exit 1
    mv "$stamp.next" "$stamp"
  done
) &
replayer=$!
trap 'kill "$replayer" 2>/dev/null || true' EXIT

# -fork: WORKERS processes that share the corpus. The outer timeout is a last
# resort should the fuzzer itself not stop.
status=0
timeout --kill-after=10 $((seconds + 120)) \
  "$fuzzer" -fork="$workers" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" "$corpus" "$root/fuzz/corpus" >"$log" 2>&1 || status=$?

replayer_status=0
kill "$replayer" 2>/dev/null && wait "$replayer" 2>/dev/null || replayer_status=$?
# A replayer killed while waiting exits 143; anything else is its failure.
if [ "$replayer_status" -ne 0 ] && [ "$replayer_status" -ne 143 ]; then replay_failed; fi
find "$corpus" -type f -newer "$stamp" -print0 | replay || replay_failed

runs=$(sed -n 's/^#\([0-9][0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
entries=$(find "$corpus" -type f | wc -l)
if [ "$status" -ne 0 ] || grep -q "ERROR: libFuzzer\|deadly signal\|crash-" "$log"; then
  tail -n 60 "$log" >&2
  echo "run-fuzz: FAILED (exit status $status) after ${runs:-?} executions; full log: $log" >&2
  for crash in $(find "$artifacts" -type f -newer "$started"); do
    echo "run-fuzz: kept $crash; the sanitizer build says:" >&2
    "$asan" "$crash" 2>&1 | grep -E "ERROR|broken|SUMMARY|misused" | head -5 >&2 || true
  done
  echo "run-fuzz: replay with $asan FILE" >&2
  exit 1
fi
runs=${runs:-0}
echo "run-fuzz: $runs executions in $seconds s on $workers workers" \
  "($((runs / seconds / workers)) exec/s per worker), corpus $entries entries, sanitizer replay clean, no crash"
