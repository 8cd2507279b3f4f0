#!/usr/bin/env bash
# Runs the exports fuzzer (or, with "preview", the fuzzer of the preview's
# scene parser and picture loading) for about SECONDS seconds, starting from
# the committed seeds in fuzz/corpus/ (fuzz/preview_corpus/). New corpus
# entries go to FUZZ_BUILD_DIR/corpus (preview_corpus) and crash files to
# FUZZ_BUILD_DIR/artifacts; the repository is only read. Exits non-zero on
# any crash, leak, timeout or sanitizer report.
#   usage: scripts/run-fuzz.sh FUZZ_BUILD_DIR SECONDS [exports|preview]
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ] || ! [[ $2 =~ ^[0-9]+$ ]] || [ "$2" -lt 1 ] ||
  ! [[ ${3:-exports} =~ ^(exports|preview)$ ]]; then
  echo "usage: $0 FUZZ_BUILD_DIR SECONDS [exports|preview]" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
fuzzer=$build_dir/flakefall_fuzzer
seeds=$root/fuzz/corpus
corpus=$build_dir/corpus
log=$build_dir/fuzz.log
# A picture past the limits is refused before it is decoded: 512 MB is far
# more than one input may take.
limits=()
if [ "${3:-exports}" = preview ]; then
  fuzzer=$build_dir/preview_fuzzer
  seeds=$root/fuzz/preview_corpus
  corpus=$build_dir/preview_corpus
  log=$build_dir/preview_fuzz.log
  limits=(-malloc_limit_mb=512)
fi
if [ ! -x "$fuzzer" ]; then
  echo "run-fuzz: $fuzzer is not built (make fuzz-build)" >&2
  exit 2
fi

artifacts=$build_dir/artifacts
started=$build_dir/.fuzz-started
mkdir -p "$corpus" "$artifacts"
touch "$started"

# -timeout: one input may take 10 s at most (they take milliseconds), so a
# hang fails the run instead of stalling it. The outer timeout is a last
# resort should the fuzzer itself not stop.
status=0
timeout --kill-after=10 $((seconds + 120)) \
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${limits[@]}" -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?

stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
runs=$(stat number_of_executed_units)
rate=$(stat average_exec_per_sec)
entries=$(find "$corpus" -type f | wc -l)

if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "run-fuzz: FAILED (exit status $status) after ${runs:-?} executions; full log: $log" >&2
  find "$artifacts" -type f -newer "$started" | sed 's/^/run-fuzz: kept /' >&2
  echo "run-fuzz: replay with $fuzzer FILE" >&2
  exit 1
fi
echo "run-fuzz: $(basename "$fuzzer"): ${runs:-0} executions in ${seconds} s (${rate:-0} exec/s), corpus $entries entries, no crash"
