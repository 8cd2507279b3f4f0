#!/usr/bin/env bash
# Checks that the DLL's draw path copies inline: walks the calls and jumps of
# the i686 or x86-64 disassembly of flakefall.dll from the Draw export, with
# function bounds from the link map, and fails if memcpy or memset (the
# plug-in's own byte-copying fallbacks) can be reached, or if a reached
# function jumps or calls through a pointer, which the walk cannot follow.
# It also fails if no reached function holds a prefetcht0: the draw path's
# fetch ahead is only a hint, which GCC has dropped as a call without
# effects whenever it was not inlined.
#   scripts/check-dll-draw.sh path/to/flakefall.dll path/to/flakefall.map [i386|x86-64]
# A build whose compiler lost its builtins (as under -ffreestanding) turns the
# blit's fixed-size copies into such calls, and the DLL's Draw slows down.
set -euo pipefail

dll=${1:?usage: check-dll-draw.sh DLL MAP [i386|x86-64]}
map=${2:?usage: check-dll-draw.sh DLL MAP [i386|x86-64]}
case ${3:-i386} in
  i386) objdump=${OBJDUMP:-i686-w64-mingw32-objdump} ;;
  x86-64) objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump} ;;
  *) echo "check-dll-draw: machine '$3': expected i386 or x86-64" >&2; exit 2 ;;
esac
for f in "$dll" "$map"; do
  [ -f "$f" ] || { echo "check-dll-draw: no such file: $f (build the win32 target)" >&2; exit 1; }
done

# Function starts in .text: named symbols, and each object's section start
# (which bounds the unnamed local functions). Sixteen hex digits (the map of
# a 64-bit DLL has them), sorted, so that string order is address order.
starts=$(awk '
  /^\.text[ \t]/ { text = 1; next }
  /^\.[A-Za-z]/ { text = 0 }
  !text { next }
  /^ \.text[ \t]+0x[0-9a-f]+[ \t]+0x[0-9a-f]+/ {
    a = substr($2, 3); while (length(a) < 16) a = "0" a
    print a "\t(" $NF ")"; next
  }
  /^[ \t]+0x[0-9a-f]+[ \t]+[^ \t0]/ && $0 !~ /=/ && $2 !~ /^0x/ {
    a = substr($1, 3); while (length(a) < 16) a = "0" a
    name = $0; sub(/^[ \t]+0x[0-9a-f]+[ \t]+/, "", name)
    print a "\t" name
  }' "$map" | sort -t$'\t' -k1,1 -s |
  awk -F'\t' '$1 == last { if ($2 !~ /^\(/) held = $0; next }
               { if (held != "") print held; held = $0; last = $1 } END { print held }')
[ -n "$starts" ] || { echo "check-dll-draw: no .text symbols in $map" >&2; exit 1; }

report=$("$objdump" -d --no-show-raw-insn "$dll" | awk -v starts="$starts" '
  function pad(a) { while (length(a) < 16) a = "0" a; return a }
  # Index of the function holding address a: the last start <= a.
  function owner(a,   lo, hi, mid) {
    if (a < addr[1]) return 0
    lo = 1; hi = n
    while (lo < hi) { mid = int((lo + hi + 1) / 2); if (addr[mid] <= a) lo = mid; else hi = mid - 1 }
    return lo
  }
  BEGIN {
    n = split(starts, line, "\n")
    for (i = 1; i <= n; ++i) { split(line[i], f, "\t"); addr[i] = f[1]; name[i] = f[2]; index_of[f[2]] = i }
  }
  /^[ \t]*[0-9a-f]+:[ \t]/ {
    at = $1; sub(/:$/, "", at); from = owner(pad(at))
    if (from != 0 && $2 == "prefetcht0") ++fetches[from]
    if (from == 0 || $2 !~ /^(call|jmp|j[a-z]+)$/) next
    if ($3 ~ /^\*/) { indirect[from] = indirect[from] " " at; next }
    if ($3 !~ /^0x[0-9a-f]+$/) next
    to = owner(pad(substr($3, 3)))
    if (to != 0 && to != from) edges[from] = edges[from] " " to
  }
  END {
    if (!("Draw" in index_of)) { print "FAIL no Draw symbol in the map"; exit }
    queue[1] = index_of["Draw"]; seen[queue[1]] = 1; tail = 1
    for (head = 1; head <= tail; ++head) {
      fn = queue[head]; reached = reached (head > 1 ? ", " : "") name[fn]
      if (name[fn] == "memcpy" || name[fn] == "memset") bad = bad " " name[fn]
      if (fn in indirect) bad = bad " an indirect jump or call in " name[fn] " at" indirect[fn]
      fetched += fetches[fn]
      k = split(edges[fn], next_f, " ")
      for (i = 1; i <= k; ++i) if (!(next_f[i] in seen)) { seen[next_f[i]] = 1; queue[++tail] = next_f[i] }
    }
    if (fetched == 0) bad = bad " no prefetcht0 (the fetch ahead was dropped: is it inlined?)"
    print (bad == "" ? "OK " : "FAIL reaches" bad "; ") "Draw reaches " reached "; " fetched " prefetcht0"
  }')

case $report in
  OK*) echo "check-dll-draw: $dll: ${report#OK }; no memcpy or memset" ;;
  *) echo "check-dll-draw: FAIL: $dll: ${report#FAIL }" >&2; exit 1 ;;
esac
