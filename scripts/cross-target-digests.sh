#!/usr/bin/env bash
# The same bytes on both targets, in two parts:
# - the frame-digest scenario through flakefall.dll under Wine, replayed
#   natively with the seed the DLL's Initialize returned;
# - the fuzz corpus (fuzz/corpus): replayed natively, which writes the budget
#   decisions only it can take (it reads the plug-in's state) to a plan,
#   through the DLL following that plan, and natively again with the DLL's
#   seed, one digest per input.
#   scripts/cross-target-digests.sh NATIVE_BUILD WIN32_BUILD   (or the win64 build)
# Fails when the outputs differ, when a run fails, or when nothing was printed.
set -euo pipefail

native_build=$(cd "${1:?usage: cross-target-digests.sh NATIVE_BUILD WIN32_BUILD}" && pwd)
win32_build=$(cd "${2:?usage: cross-target-digests.sh NATIVE_BUILD WIN32_BUILD}" && pwd)
# The Windows build in the messages: win32 or win64, by its folder.
side=$(basename "$win32_build")
corpus=$(cd "$(dirname "$0")/../fuzz/corpus" && pwd)
replay=$native_build/tests/exports/flakefall_digest_replay
host=$win32_build/flakefall_win32_host.exe
corpus_replay=$native_build/tests/exports/flakefall_corpus_replay
corpus_host=$win32_build/flakefall_corpus_replay.exe
for f in "$replay" "$host" "$corpus_replay" "$corpus_host" "$win32_build/flakefall.dll"; do
  [ -f "$f" ] || { echo "cross-target: missing $f (build both targets first)" >&2; exit 1; }
done

export WINEPREFIX=${WINEPREFIX:-$(cd "$win32_build" && pwd)/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT

if ! wine "$host" digests >"$work/win32.raw"; then
  echo "cross-target: the Wine run failed" >&2
  exit 1
fi
tr -d '\r' <"$work/win32.raw" >"$work/win32.txt"
seed=$(sed -n '1s/^seed \([0-9][0-9]*\)$/\1/p' "$work/win32.txt")
[ -n "$seed" ] || { echo "cross-target: the Wine run printed no seed line" >&2; exit 1; }

if ! "$replay" --seed "$seed" >"$work/native.txt"; then
  echo "cross-target: the native replay failed" >&2
  exit 1
fi

frames_win32=$(grep -c '^frame ' "$work/win32.txt" || true)
frames_native=$(grep -c '^frame ' "$work/native.txt" || true)
if [ "$frames_win32" -eq 0 ] || [ "$frames_native" -eq 0 ]; then
  echo "cross-target: no frames (Wine $frames_win32, native $frames_native)" >&2
  exit 1
fi
if ! diff -u --label "$side" --label native "$work/win32.txt" "$work/native.txt" >"$work/diff.txt"; then
  echo "cross-target: frames differ between $side's DLL under Wine and the native replay (seed $seed):" >&2
  head -40 "$work/diff.txt" >&2
  exit 1
fi
echo "cross-target: $frames_win32 frames matched byte for byte (seed $seed)"

# The corpus. The host runs beside the DLL; Wine reaches the files through
# drive Z:.
"$corpus_replay" --plan-out "$work/plan.txt" "$corpus" >/dev/null ||
  { echo "cross-target: the native corpus replay failed" >&2; exit 1; }
if ! (cd "$win32_build" && wine "$corpus_host" --plan-in "Z:$work/plan.txt" "Z:$corpus") >"$work/corpus-win32.raw"; then
  echo "cross-target: the Wine corpus replay failed" >&2
  exit 1
fi
tr -d '\r' <"$work/corpus-win32.raw" >"$work/corpus-win32.txt"
seed=$(sed -n '1s/^seed \([0-9][0-9]*\)$/\1/p' "$work/corpus-win32.txt")
[ -n "$seed" ] || { echo "cross-target: the Wine corpus replay printed no seed line" >&2; exit 1; }
"$corpus_replay" --seed "$seed" "$corpus" >"$work/corpus-native.txt" ||
  { echo "cross-target: the native corpus replay failed" >&2; exit 1; }
inputs=$(($(wc -l <"$work/corpus-native.txt") - 1))
if ! diff -u --label "$side" --label native "$work/corpus-win32.txt" "$work/corpus-native.txt" >"$work/diff.txt"; then
  echo "cross-target: corpus inputs differ between $side's DLL under Wine and the native replay (seed $seed):" >&2
  head -40 "$work/diff.txt" >&2
  exit 1
fi
echo "cross-target: $inputs corpus inputs gave the same digests on both targets"
