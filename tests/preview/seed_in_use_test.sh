#!/usr/bin/env bash
# A seed whose address the program already uses is refused, saying so and
# which seeds work, with exit status 2 and no output; a free one beside it
# works.
#
#   tests/preview/seed_in_use_test.sh PREVIEW OCCUPY_LIBRARY
set -euo pipefail
preview=${1:?usage: seed_in_use_test.sh PREVIEW OCCUPY_LIBRARY}
occupy=${2:?usage: seed_in_use_test.sh PREVIEW OCCUPY_LIBRARY}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
LD_PRELOAD=$occupy "$preview" --seed 0x20010 -o "$work/taken.png" 2>"$work/err" || status=$?
message=$(cat "$work/err")
if [ "$status" -ne 2 ] || [ -e "$work/taken.png" ] ||
  [[ "$message" != "--seed: the address 0x00020010 is in use in this program; try another seed (seeds are 65536 to "* ]]; then
  echo "seed in use: exit status $status, '$message'" >&2
  exit 1
fi
LD_PRELOAD=$occupy "$preview" --seed 0x21010 -o "$work/free.png" -q
[ -s "$work/free.png" ] || { echo "seed in use: a free seed beside it wrote nothing" >&2; exit 1; }
echo "seed in use: refused with exit status 2 ('$message'); a free one works"
