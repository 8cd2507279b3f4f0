#!/usr/bin/env bash
# The plug-in's folders include one way: each may include its own folder and
# those before it in this list, never one after it. A newcomer can then read
# src/ from the bottom up, and no module reaches back up past its layer.
#   scripts/check-layers.sh            checks src/, prints each arrow back up
set -eu
cd "$(dirname "$0")/.."
layers=(platform core render sim host)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

status=0
for file in $(git ls-files 'src/*/*'); do
  own=$(rank "$(echo "$file" | cut -d/ -f2)")
  [ "$own" -ge 0 ] || { echo "$file: in no known layer (add its folder to scripts/check-layers.sh)"; status=1; continue; }
  while IFS=: read -r line included; do
    folder=${included%%/*}
    [ "$folder" != "$included" ] || continue  # the public header, or a system one
    theirs=$(rank "$folder")
    if [ "$theirs" -lt 0 ] || [ "$theirs" -gt "$own" ]; then
      echo "$file:$line: includes $included, and $folder/ is above ${layers[$own]}/ (the order is ${layers[*]}); move what it needs down"
      status=1
    fi
  done < <(grep -n '^#include "' "$file" | sed 's/^\([0-9]*\):#include "\([^"]*\)".*/\1:\2/')
done
exit $status
