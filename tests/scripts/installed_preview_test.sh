#!/usr/bin/env bash
# `make install PREFIX=...` as a user runs it: the library, the header and
# the preview host land under the prefix, and the installed preview finds
# the installed library by itself, from any folder.
#   tests/scripts/installed_preview_test.sh NATIVE_BUILD
set -euo pipefail
build=${1:?usage: installed_preview_test.sh NATIVE_BUILD}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/flakefall-preview lib/libflakefall.so include/flakefall.h; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done
cd "$prefix"
err=$("$prefix/bin/flakefall-preview" -v --size 64x48 -o still.png 2>&1) || { echo "FAIL: $err" >&2; exit 1; }
grep -q "plug-in $prefix/lib/libflakefall.so" <<<"$err" || { echo "FAIL: not the installed plug-in: $err" >&2; exit 1; }
[ -s still.png ] || { echo "FAIL: no still written" >&2; exit 1; }
echo "installed preview: ok"
