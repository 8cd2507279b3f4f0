#!/usr/bin/env bash
# Checks what Windows and the plug-in see of flakefall-preview.exe: a 32-bit
# console program that exports exactly AllocDIB, FreeDIB and VelmGetWindowSize,
# undecorated (the names the plug-in asks GetProcAddress for), and imports
# only DLLs that every Windows has, none of MinGW's runtime.
#   scripts/check-preview-exe.sh path/to/flakefall-preview.exe
set -euo pipefail

exe=${1:?usage: check-preview-exe.sh EXE}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
[ -f "$exe" ] || { echo "check-preview-exe: no such file: $exe" >&2; exit 1; }

headers=$("$objdump" -p "$exe")
failed=0
fail() { echo "check-preview-exe: FAIL: $*" >&2; failed=1; }

grep -q 'file format pei-i386' <<<"$headers" || fail "$exe is not a 32-bit (i386) PE file"
# A GUI program would leave cmd.exe at once, its exit status unseen.
grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$headers" ||
  fail "$exe is not a console program (cmd would not wait for it nor see its exit status)"

exports=$(awk '
  /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  table && /^[[:space:]]*$/ { table = 0 }
  table && match($0, /\] */) { name = substr($0, RSTART + RLENGTH); gsub(/[ \t]+$/, "", name); print name }
  ' <<<"$headers" | sort)
expected=$'AllocDIB\nFreeDIB\nVelmGetWindowSize'
[ "$exports" = "$expected" ] ||
  fail "exports are"$'\n'"${exports:-(none)}"$'\n'"expected exactly"$'\n'"$expected"

# What Windows itself ships; a MinGW runtime DLL (libstdc++-6.dll,
# libgcc_s_dw2-1.dll, libwinpthread-1.dll) would have to be shipped beside it.
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u)
while read -r name; do
  [ -n "$name" ] || continue
  case "${name,,}" in
    kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | shell32.dll | advapi32.dll) ;;
    *) fail "$exe imports $name, which Windows does not ship" ;;
  esac
done <<<"$imports"

[ "$failed" -eq 0 ] || exit 1
list() { tr '\n' ' ' <<<"$1" | sed 's/ $//'; }
echo "check-preview-exe: $(basename "$exe"): $(stat -c %s "$exe") bytes; exports $(list "$exports");" \
  "imports $(list "$imports")"
