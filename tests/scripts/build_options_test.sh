#!/usr/bin/env bash
# What a configure builds: with no options only the library and the host
# checker, natively and for Windows alike (the README's promise for plain
# `make`); each option adds its own part and no other.
#   tests/scripts/build_options_test.sh REPOSITORY
set -euo pipefail
root=${1:?usage: build_options_test.sh REPOSITORY}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# toolchain | options | targets it must define | targets it must not
cases=(
  "|-DFLAKEFALL_PREVIEW=OFF|flakefall flakefall-check-host|flakefall-preview flakefall_host_bench flakefall_unit_tests"
  "cmake/mingw-i686.cmake||flakefall flakefall-check-host|flakefall-preview flakefall_host_bench flakefall_win32_host"
  "cmake/mingw-i686.cmake|-DFLAKEFALL_BENCH=ON|flakefall_host_bench|flakefall-preview flakefall_win32_host"
)
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r toolchain options must mustnot <<<"$row"
  n=$((n + 1))
  dir=$work/$n
  args=(-S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release)
  [ -z "$toolchain" ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$root/$toolchain")
  # shellcheck disable=SC2206
  [ -z "$options" ] || args+=($options)
  what="${toolchain:-native}${options:+ $options}"
  if ! cmake "${args[@]}" >"$work/configure.log" 2>&1; then
    fail "$what: configure failed: $(tail -5 "$work/configure.log")"
    continue
  fi
  targets=$(ninja -C "$dir" -t targets all | sed 's/:.*//' | sed 's/\.exe$//' | sort -u)
  for t in $must; do grep -qx -- "$t\|lib$t.so\|$t.dll" <<<"$targets" || fail "$what: no target $t"; done
  for t in $mustnot; do grep -qx -- "$t" <<<"$targets" && fail "$what: builds $t, which it was not asked for"; done
done
[ $failed -eq 0 ] && echo "build options: each configure builds what it was asked for"
exit $failed
