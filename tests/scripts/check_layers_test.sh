#!/usr/bin/env bash
# scripts/check-layers.sh on a copy of the sources: clean as it stands, and
# each planted wrong include refused, naming the file, the line and the rule.
#   tests/scripts/check_layers_test.sh SOURCE_ROOT
set -u
source_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

copy() {
  mkdir -p "$1"
  cp -r "$source_root/src" "$source_root/tools" "$source_root/include" "$1/"
}

copy "$work/clean"
out=$(bash "$source_root/scripts/check-layers.sh" "$work/clean" 2>&1) || fail "the sources as they are: $out"

# file to plant in | the include | words the message must hold
cases=(
  "tools/core/flake.cpp|sim/tick.h|tools/core/flake.cpp:1: includes sim/tick.h, a header of the plug-in's own"
  "tools/web/page_core.cpp|core/state.h|tools/web/page_core.cpp:1: includes core/state.h, a header of the plug-in's own"
  "tools/core/scene.cpp|file_source.h|tools/core/scene.cpp:1: includes file_source.h from tools/desktop/"
  "tools/web/page_core.cpp|runner.h|tools/web/page_core.cpp:1: includes runner.h from tools/desktop/"
  "tools/preview/window.cpp|console.h|tools/preview/window.cpp:1: includes console.h from tools/win32/"
  "tools/desktop/live.cpp|window.h|tools/desktop/live.cpp:1: includes window.h from tools/preview/"
  "src/core/state.cpp|sim/tick.h|src/core/state.cpp:1: includes sim/tick.h, and sim/ is above core/"
)
# Each case in a tree of its own, all at once.
plant() {
  local tree=$work/case$1 file=$2 include=$3 expected=$4 out
  copy "$tree"
  { echo "#include \"$include\""; cat "$tree/$file"; } >"$tree/planted" && mv "$tree/planted" "$tree/$file"
  if out=$(bash "$source_root/scripts/check-layers.sh" "$tree" 2>&1); then
    echo "$file including $include passed"
  elif [[ "$out" != *"$expected"* ]]; then
    echo "$file including $include: expected '$expected', got: $out"
  fi
}
for k in "${!cases[@]}"; do
  IFS='|' read -r file include expected <<<"${cases[$k]}"
  plant "$k" "$file" "$include" "$expected" >"$work/result$k" &
done
wait
for k in "${!cases[@]}"; do
  [ ! -s "$work/result$k" ] || fail "$(cat "$work/result$k")"
done

[ "$failures" -eq 0 ] && echo "check-layers: every planted include refused" || exit 1
