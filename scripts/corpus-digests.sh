#!/usr/bin/env bash
# The fuzz corpus on both targets: replays fuzz/corpus natively (writing its
# budget decisions to a plan), through flakefall.dll under Wine following
# that plan, and natively again with the seed the DLL used; the digests of
# every input must match line by line.
#   scripts/corpus-digests.sh NATIVE_BUILD WIN32_BUILD [CORPUS_DIR]
set -euo pipefail

native_build=$(cd "${1:?usage: corpus-digests.sh NATIVE_BUILD WIN32_BUILD [CORPUS_DIR]}" && pwd)
win32_build=$(cd "${2:?usage: corpus-digests.sh NATIVE_BUILD WIN32_BUILD [CORPUS_DIR]}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(cd "${3:-$root/fuzz/corpus}" && pwd)
replay=$native_build/tests/exports/flakefall_corpus_replay
host=$win32_build/flakefall_corpus_replay.exe
for f in "$replay" "$host" "$win32_build/flakefall.dll"; do
  [ -f "$f" ] || { echo "corpus-digests: missing $f (build both targets first)" >&2; exit 1; }
done

export WINEPREFIX=${WINEPREFIX:-$(cd "$win32_build" && pwd)/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT

"$replay" --plan-out "$work/plan.txt" "$corpus" >/dev/null ||
  { echo "corpus-digests: the native replay failed" >&2; exit 1; }
# The host runs beside the DLL; Wine reaches the files through drive Z:.
if ! (cd "$win32_build" && wine "$host" --plan-in "Z:$work/plan.txt" "Z:$corpus") >"$work/win32.raw"; then
  echo "corpus-digests: the Wine run failed" >&2
  exit 1
fi
tr -d '\r' <"$work/win32.raw" >"$work/win32.txt"
seed=$(sed -n '1s/^seed \([0-9][0-9]*\)$/\1/p' "$work/win32.txt")
[ -n "$seed" ] || { echo "corpus-digests: the Wine run printed no seed line" >&2; exit 1; }
"$replay" --seed "$seed" "$corpus" >"$work/native.txt" ||
  { echo "corpus-digests: the native replay failed" >&2; exit 1; }

inputs=$(($(wc -l <"$work/native.txt") - 1))
if ! diff -u --label win32 --label native "$work/win32.txt" "$work/native.txt" >"$work/diff.txt"; then
  echo "corpus-digests: inputs differ between the DLL under Wine and the native replay (seed $seed):" >&2
  head -40 "$work/diff.txt" >&2
  exit 1
fi
echo "corpus-digests: $inputs corpus inputs gave the same digests on both targets (seed $seed)"
