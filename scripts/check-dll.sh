#!/usr/bin/env bash
# Checks what a host sees of flakefall.dll: a PE of the given machine (i386,
# the default, or x86-64) with an entry point, whose export table is exactly
# Draw 1, Finalize 2, Initialize 3, Message 4, Timer 5, and whose imports name
# no DLL but KERNEL32.dll (msvcrt.dll draws a warning: it is a system DLL, but
# the build is meant to need none), and which stays under 20 KiB.
#   scripts/check-dll.sh path/to/flakefall.dll [i386|x86-64]
set -euo pipefail

dll=${1:?usage: check-dll.sh DLL [i386|x86-64]}
machine=${2:-i386}
case $machine in
  i386) objdump=${OBJDUMP:-i686-w64-mingw32-objdump} ;;
  x86-64) objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump} ;;
  *) echo "check-dll: machine '$machine': expected i386 or x86-64" >&2; exit 2 ;;
esac
[ -f "$dll" ] || { echo "check-dll: no such file: $dll" >&2; exit 1; }

if ! headers=$("$objdump" -p "$dll" 2>&1); then
  echo "check-dll: FAIL: $objdump cannot read $dll: is it a $machine PE file?" >&2
  exit 1
fi
failed=0
fail() { echo "check-dll: FAIL: $*" >&2; failed=1; }

grep -q "file format pei-$machine\$" <<<"$headers" || fail "$dll is not a $machine PE file"
# The loader calls the entry point on attach; without one the linker left
# it unset.
entry=$(sed -n 's/^AddressOfEntryPoint[[:space:]]*\([0-9a-fA-F]*\)$/\1/p' <<<"$headers")
[ -n "$entry" ] && [ $((16#$entry)) -ne 0 ] || fail "$dll has no entry point"

# Names with their ordinals. objdump prints each name's index into the
# export address table, which is the ordinal minus the ordinal base.
base=$(sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\).*/\1/p' <<<"$headers")
[ -n "$base" ] || fail "no export table"
exports=$(awk -v base="${base:-0}" '
  /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  table && /^[[:space:]]*$/ { table = 0 }
  table && match($0, /\[ *[0-9]+\]/) {
    index_text = substr($0, RSTART + 1, RLENGTH - 2); gsub(/ /, "", index_text)
    name = substr($0, RSTART + RLENGTH); gsub(/^[ \t]+|[ \t]+$/, "", name)
    print name, index_text + base
  }' <<<"$headers" | sort)
expected_exports=$'Draw 1\nFinalize 2\nInitialize 3\nMessage 4\nTimer 5'
if [ "$exports" != "$expected_exports" ]; then
  fail "exports are"$'\n'"$exports"$'\n'"expected exactly"$'\n'"$expected_exports"
fi
# No export by ordinal alone: the address table holds just the five.
addresses=$(grep -c '+base\[' <<<"$headers" || true)
[ "$addresses" -eq 5 ] || fail "export address table has $addresses entries, expected 5"

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u)
grep -qix 'KERNEL32.dll' <<<"$imports" || fail "KERNEL32.dll is not imported (is this the plug-in?)"
while read -r name; do
  [ -n "$name" ] || continue
  case "${name,,}" in
    kernel32.dll) ;;
    msvcrt.dll) echo "check-dll: warning: $dll imports msvcrt.dll" >&2 ;;
    *) fail "$dll imports $name" ;;
  esac
done <<<"$imports"

# Tiny is part of the promise: a game maker ships this file.
size=$(stat -c %s "$dll")
limit=${DLL_SIZE_LIMIT:-20480}
[ "$size" -lt "$limit" ] || fail "$dll is $size bytes, not under $limit"

[ "$failed" -eq 0 ] || exit 1
echo "check-dll: $dll: $machine, $size bytes, entry point 0x$entry; exports $(tr '\n' ' ' <<<"$exports" | sed 's/ $//'); imports $(tr '\n' ' ' <<<"$imports" | sed 's/ $//')"
