#!/usr/bin/env bash
# Tests `make install` and `make uninstall` (scripts/install.sh) as a host
# author meets them, in a scratch prefix with a space in its path that
# already holds files of its own:
#   - the installed files are there, and the installed preview plays a preset
#     through the installed library;
#   - examples/check_host.c builds as C and as C++ through
#     `pkg-config --cflags flakefall` (eval'd, as README.md says), and through
#     find_package(flakefall) in a small CMake project
#     (packaging/installed_host), and every such host works with the library
#     that --variable=plugin or $<TARGET_FILE:flakefall::flakefall> names;
#   - a host linked with `pkg-config --libs` starts without LD_LIBRARY_PATH;
#   - uninstalling leaves the prefix exactly as it was.
#   packaging/check_install.sh NATIVE_BUILD
set -euo pipefail

native=$(realpath "${1:?usage: check_install.sh NATIVE_BUILD}")
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "check_install: FAIL: $*" >&2; failed=1; }

# A prefix as one in use looks: files and folders of other software; and a
# space in its path, which every step must keep.
prefix="$work/my games/prefix"
mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/share/empty"
echo other >"$prefix/bin/other-tool"
echo other >"$prefix/lib/pkgconfig/other.pc"
snapshot() { (cd "$prefix" && find . -printf '%y %p %s\n' | sort); }
before=$(snapshot)

# Through make, as a host author runs it: its recipe must keep the space.
make -C "$source_dir" --no-print-directory install NATIVE="$native" PREFIX="$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "make install failed"; exit 1; }
[ -e "$work/my" ] && fail "make install PREFIX=\"$prefix\" also wrote into $work/my"
for file in lib/libflakefall.so lib/libflakefall-host.so include/flakefall.h include/flakefall_layers.h lib/pkgconfig/flakefall.pc \
  lib/cmake/flakefall/flakefallConfig.cmake lib/cmake/flakefall/flakefallConfigVersion.cmake bin/flakefall-preview; do
  [ -f "$prefix/$file" ] || fail "the install has no $file"
done
"$prefix/bin/flakefall-preview" -q --preset steady-snow -o "$work/installed.png" ||
  fail "the installed preview cannot play a preset through the installed library"

# A host works when check_host says so, loading the library it was pointed at.
works() {
  local name=$1 host=$2 plugin=$3
  if ! "$host" "$plugin" >"$work/$name.log" 2>&1 || ! grep -q "works with this host" "$work/$name.log"; then
    fail "$name with $plugin: $(cat "$work/$name.log")"
  fi
}

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# pkg-config writes a space in a path as "\ ", for the shell: README.md's eval.
eval "plugin=$(pkg-config --variable=plugin flakefall)"
[ "$(realpath "$plugin")" = "$(realpath "$prefix/lib/libflakefall.so")" ] ||
  fail "pkg-config --variable=plugin, eval'd, says $plugin"
eval "hostlib=$(pkg-config --variable=hostlib flakefall)"
[ "$(realpath "$hostlib")" = "$(realpath "$prefix/lib/libflakefall-host.so")" ] ||
  fail "pkg-config --variable=hostlib, eval'd, says $hostlib"
eval "cflags=($(pkg-config --cflags flakefall))"
warnings=(-Wall -Wextra -Wpedantic -Werror)
for compiler in gcc clang; do
  "$compiler" -std=c99 "${warnings[@]}" "${cflags[@]}" "$source_dir/examples/check_host.c" -rdynamic -ldl \
    -o "$work/c-$compiler" || fail "$compiler cannot build check_host.c with pkg-config's flags"
  [ -x "$work/c-$compiler" ] && works "C host ($compiler, pkg-config)" "$work/c-$compiler" "$plugin"
done
for compiler in g++ clang++; do
  "$compiler" "${warnings[@]}" "${cflags[@]}" -x c++ "$source_dir/examples/check_host.c" -x none -rdynamic -ldl \
    -o "$work/cxx-$compiler" || fail "$compiler cannot build check_host.c as C++ with pkg-config's flags"
  [ -x "$work/cxx-$compiler" ] && works "C++ host ($compiler, pkg-config)" "$work/cxx-$compiler" "$plugin"
done
# Linked against the library itself, through --libs, whose run path lets it
# start without LD_LIBRARY_PATH.
eval "libs=($(pkg-config --libs flakefall))"
gcc -std=c99 "${warnings[@]}" "${cflags[@]}" "$source_dir/examples/check_host.c" "${libs[@]}" -ldl \
  -o "$work/c-linked" || fail "gcc cannot link check_host.c with pkg-config --libs"
[ -x "$work/c-linked" ] && (unset LD_LIBRARY_PATH; works "C host (pkg-config --libs)" "$work/c-linked" "$plugin")
# check_host calls nothing of the library directly, so a linker may drop it:
# this host calls an export by name and so needs the library at start. It
# reads the layers' numbers too, from the installed flakefall_layers.h.
printf '#include "flakefall.h"\n#include "flakefall_layers.h"\nint main(void) { return Timer() == 1 && %s ? 0 : 1; }\n' \
  'FlakefallDeriveLayers(4, 4, 1, 3, 5).fallSpeed[2] == 2' >"$work/direct.c"
if gcc -std=c99 "${warnings[@]}" "${cflags[@]}" "$work/direct.c" "${libs[@]}" -o "$work/direct" 2>"$work/direct.log"; then
  (unset LD_LIBRARY_PATH; "$work/direct") >>"$work/direct.log" 2>&1 ||
    fail "a host calling the library it was linked with through pkg-config --libs does not start:"$'\n'"$(cat "$work/direct.log")"
else
  fail "gcc cannot link a host calling Timer with pkg-config --libs: $(cat "$work/direct.log")"
fi

if cmake -S "$here/installed_host" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCHECK_HOST="$source_dir/examples/check_host.c" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
  library=$(cat "$work/cmake/plugin-path.txt")
  [ "$(realpath "$library")" = "$(realpath "$prefix/lib/libflakefall.so")" ] ||
    fail "flakefall::flakefall's file is $library"
  [ "$(realpath "$(cat "$work/cmake/host-path.txt")")" = "$(realpath "$prefix/lib/libflakefall-host.so")" ] ||
    fail "flakefall::host's file is $(cat "$work/cmake/host-path.txt")"
  works "C host (find_package, flakefall::headers)" "$work/cmake/c_host" "$library"
  works "C++ host (find_package, flakefall::flakefall)" "$work/cmake/cxx_host" "$library"
else
  fail "the find_package project does not build: $(tail -20 "$work/cmake.log")"
fi

make -C "$source_dir" --no-print-directory uninstall NATIVE="$native" PREFIX="$prefix" >"$work/uninstall.log" 2>&1 ||
  fail "make uninstall failed: $(cat "$work/uninstall.log")"
after=$(snapshot)
[ "$before" = "$after" ] ||
  fail "the prefix differs after uninstalling:"$'\n'"$(diff <(echo "$before") <(echo "$after") || true)"

[ "$failed" -eq 0 ] || exit 1
echo "check_install: installed under a path with a space, built C and C++ hosts through pkg-config and find_package, uninstalled" \
  "($(tail -n1 "$work/uninstall.log" | sed 's/^install: //'))"
