#!/usr/bin/env bash
# The project's folders include one way, so that a newcomer can read each
# part from the bottom up and no module reaches back up past its layer.
#
# src/ (the plug-in): each folder may include its own and those before it in
# platform, core, render, sim, host; and the public headers of include/.
#
# tools/: core/ is below desktop/, which is below the front ends.
#   tools/core/     its own headers and the public ones (include/)
#   tools/desktop/  core/'s too
#   tools/preview/, tools/win32/  their own, desktop/'s and core/'s; never
#                   another front end's
#   tools/web/, tools/tables/, tools/assets/  their own and core/'s (the
#                   page builds no desktop code)
# Nothing in tools/ includes a header of src/: the plug-in is reached through
# include/flakefall.h and include/flakefall_layers.h only.
#
#   scripts/check-layers.sh          checks this checkout, prints each wrong arrow
#   scripts/check-layers.sh ROOT     checks the src/, tools/ and include/ under ROOT
set -eu
root=${1:-"$(dirname "$0")/.."}
cd "$root"
layers=(platform core render sim host)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

# "LINE:NAME" for each quoted include of a file.
includes() {
  grep -n '^#include "' "$1" | sed 's/^\([0-9]*\):#include "\([^"]*\)".*/\1:\2/' || true
}

sources() {
  [ -d "$1" ] || return 0
  find "$1" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | LC_ALL=C sort
}

status=0
for file in $(sources src); do
  own=$(rank "$(echo "$file" | cut -d/ -f2)")
  [ "$own" -ge 0 ] || { echo "$file: in no known layer (add its folder to scripts/check-layers.sh)"; status=1; continue; }
  while IFS=: read -r line included; do
    [ -n "$included" ] || continue
    folder=${included%%/*}
    [ "$folder" != "$included" ] || continue  # the public header, or a system one
    theirs=$(rank "$folder")
    if [ "$theirs" -lt 0 ] || [ "$theirs" -gt "$own" ]; then
      echo "$file:$line: includes $included, and $folder/ is above ${layers[$own]}/ (the order is ${layers[*]}); move what it needs down"
      status=1
    fi
  done < <(includes "$file")
done

# The folders a tools/ folder may read, its own first.
readable() {
  case "$1" in
    core) echo "core" ;;
    desktop) echo "desktop core" ;;
    preview | win32) echo "$1 desktop core" ;;
    *) echo "$1 core" ;;
  esac
}

for file in $(sources tools); do
  own=$(echo "$file" | cut -d/ -f2)
  [ "$own" != "$(basename "$file")" ] || { echo "$file: outside every folder of tools/ (put it in core/, desktop/ or a front end's)"; status=1; continue; }
  allowed=$(readable "$own")
  while IFS=: read -r line included; do
    [ -n "$included" ] || continue
    if [ "${included%%/*}" != "$included" ]; then
      echo "$file:$line: includes $included, a header of the plug-in's own; tools/ reaches the plug-in through include/flakefall.h and include/flakefall_layers.h only"
      status=1
      continue
    fi
    [ ! -e "include/$included" ] || continue  # a public header
    found=""
    for folder in $allowed; do
      if [ -e "tools/$folder/$included" ]; then found=$folder; break; fi
    done
    [ -z "$found" ] || continue
    elsewhere=$(cd tools && find . -mindepth 2 -maxdepth 2 -name "$included" | sed 's|^\./||' | head -1)
    if [ -n "$elsewhere" ]; then
      echo "$file:$line: includes $included from tools/$(dirname "$elsewhere")/, which tools/$own/ may not read (it reads $(echo "$allowed" | sed 's/\([a-z0-9]*\)/\1\//g; s/ /, /g')); move what it needs down to core/ or desktop/"
    else
      echo "$file:$line: includes $included, which is in no folder tools/$own/ reads"
    fi
    status=1
  done < <(includes "$file")
done
exit $status
