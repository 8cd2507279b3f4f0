#!/usr/bin/env bash
# scripts/bench-tables.sh on saved outputs of a bench run: the tables it
# gathers carry the machine and the run's settings, go between README's two
# markers and nowhere else, replace what was there (a second run changes
# nothing), and a README without the markers or a missing output is refused
# with the file named, the README left as it was.
#   tests/scripts/bench_tables_test.sh REPOSITORY
set -euo pipefail
root=${1:?usage: bench_tables_test.sh REPOSITORY}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
script=$root/scripts/bench-tables.sh
# shellcheck disable=SC2016  # the backquotes are the marker's own
begin='<!-- tables from `make bench-readme`: begin -->'
# shellcheck disable=SC2016
end='<!-- tables from `make bench-readme`: end -->'

out=$work/bench
mkdir -p "$out"
printf '%s\n' '[ RUN ] noise before the summary' 'machine: Test CPU, 2 logical CPUs, L1d 32 KiB' \
  'Draw against its peers' 'heavy    full     unchanged   1.0' >"$out/native.txt"
printf '%s\n' 'bench-dll noise' '' 'flakefall.dll under Wine against libflakefall.so, medians of 3 alternating runs' \
  'machine: Test CPU, 2 logical CPUs, L1d 32 KiB' 'heavy full Draw, unchanged 1 1 1.000' >"$out/dll32.txt"
printf '%s\n' '' 'x64/flakefall.dll under Wine against libflakefall.so, medians of 3 alternating runs' \
  'heavy full Draw, unchanged 2 2 1.000' >"$out/dll64.txt"
echo "not pinned to a core, load average 1.00 at the start, 3 rounds of the DLLs" >"$out/run.txt"
printf '%s\n' '# Title' 'before' "$begin" 'old figures' "$end" 'after' >"$work/README.md"

bash "$script" "$out" "$work/README.md" >/dev/null || fail "the run failed"
tables=$(cat "$out/tables.md")
grep -qF 'on Test CPU, 2 logical CPUs, L1d 32 KiB; not pinned to a core, load average 1.00' <<<"$tables" ||
  fail "tables.md lacks the machine and the run: $tables"
grep -qF 'noise' <<<"$tables" && fail "tables.md holds what came before the summaries: $tables"
[ "$(grep -c '^```text$' <<<"$tables")" = 3 ] || fail "tables.md does not hold three tables: $tables"
want=$(printf '%s\n' '# Title' 'before' "$begin" "$tables" "$end" 'after')
[ "$(cat "$work/README.md")" = "$want" ] || fail "README is not the tables between the markers: $(cat "$work/README.md")"
cp "$work/README.md" "$work/once.md"
bash "$script" "$out" "$work/README.md" >/dev/null || fail "the second run failed"
cmp -s "$work/README.md" "$work/once.md" || fail "a second run changed README"

printf '%s\n' '# Title' "$begin" 'no end marker' >"$work/bad.md"
cp "$work/bad.md" "$work/bad-before.md"
if bash "$script" "$out" "$work/bad.md" >/dev/null 2>"$work/err"; then fail "a README without both markers was accepted"; fi
grep -qF "$work/bad.md" "$work/err" || fail "the refusal does not name the README: $(cat "$work/err")"
cmp -s "$work/bad.md" "$work/bad-before.md" || fail "a refused README was changed"

rm "$out/dll64.txt"
if bash "$script" "$out" 2>"$work/err"; then fail "a missing output was accepted"; fi
grep -qF dll64.txt "$work/err" || fail "the refusal does not name the missing output: $(cat "$work/err")"

[ "$failed" = 0 ] && echo "bench tables: all cases passed"
exit "$failed"
