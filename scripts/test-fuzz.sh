#!/usr/bin/env bash
# make test-fuzz: three quarters of SECONDS for the exports (on WORKERS
# processes, replayed under the sanitizers), a quarter for the preview's
# scene and picture inputs, the two at once; the preview's half on x86-64,
# half on i386. The preview's lines are printed when both are done.
#   usage: scripts/test-fuzz.sh FUZZ_DIR FUZZ_I386_DIR SECONDS WORKERS
set -uo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 FUZZ_DIR FUZZ_I386_DIR SECONDS WORKERS" >&2
  exit 2
fi
fuzz=$1 fuzz_i386=$2 seconds=$3 workers=$4
here=$(dirname "$0")
eighth=$((seconds / 8 > 0 ? seconds / 8 : 1))
three_quarters=$((seconds * 3 / 4 > 0 ? seconds * 3 / 4 : 1))
echo "== fuzzing the exports ($workers workers, replayed under the sanitizers) and, beside them, the preview's inputs"
{ bash "$here/run-fuzz.sh" "$fuzz" "$eighth" 1 preview &&
  bash "$here/run-fuzz.sh" "$fuzz_i386" "$eighth" 1 preview-i386; } >"$fuzz/test-preview.out" 2>&1 &
preview=$!
status=0
bash "$here/run-fuzz.sh" "$fuzz" "$three_quarters" "$workers" || status=$?
wait $preview || status=$?
cat "$fuzz/test-preview.out"
exit $status
