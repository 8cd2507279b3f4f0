#!/usr/bin/env bash
# The tables of one `make bench` as markdown: the summaries it printed, with
# the machine and how the run was pinned, written to FOLDER/tables.md; given
# README, also put in place of what README holds between its two bench
# markers, so that the figures there are those of a real run.
#   scripts/bench-tables.sh FOLDER [README]
# FOLDER holds what `make bench` saved: native.txt (flakefall_bench's output),
# dll32.txt and dll64.txt (scripts/bench-dll.sh's), and run.txt (its settings).
set -euo pipefail

folder=${1:?usage: bench-tables.sh FOLDER [README]}
readme=${2:-}
# shellcheck disable=SC2016  # the backquotes are the marker's own
begin='<!-- tables from `make bench-readme`: begin -->'
# shellcheck disable=SC2016
end='<!-- tables from `make bench-readme`: end -->'
for f in native.txt dll32.txt dll64.txt run.txt; do
  [ -s "$folder/$f" ] || { echo "bench-tables: missing $folder/$f (run make bench first)" >&2; exit 1; }
done

# From a program's output, its summary: from the line that starts it to the end.
summary() { sed -n "/$2/,\$p" "$1"; }

tables=$folder/tables.md
{
  machine=$(sed -n 's/^machine: //p' "$folder/native.txt" | head -n 1)
  echo "Measured by \`make bench\` on ${machine:-an unnamed machine}; $(cat "$folder/run.txt")."
  echo
  echo '```text'
  summary "$folder/native.txt" '^machine: ' | sed '/^machine: /d'
  echo '```'
  for dll in dll32 dll64; do
    echo
    echo '```text'
    summary "$folder/$dll.txt" 'under Wine against' | sed '/^machine: /d'
    echo '```'
  done
} >"$tables.part"
mv "$tables.part" "$tables"
echo "bench tables: $tables"

[ -n "$readme" ] || exit 0
if ! grep -qxF "$begin" "$readme" || ! grep -qxF "$end" "$readme"; then
  echo "bench-tables: $readme lacks the lines '$begin' and '$end'" >&2
  exit 1
fi
awk -v begin="$begin" -v end="$end" -v tables="$tables" '
  $0 == begin { print; while ((getline line < tables) > 0) print line; skip = 1; next }
  $0 == end { skip = 0 }
  !skip' "$readme" >"$readme.part"
mv "$readme.part" "$readme"
echo "bench tables put into $readme"
