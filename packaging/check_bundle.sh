#!/usr/bin/env bash
# Tests the download bundles as their users meet them. Each is unpacked into
# an empty temporary folder and used from there, with nothing else present:
#   win32 zip: every file matches SHA256SUMS and SHA256SUMS lists every file;
#     README.txt and HOSTS.txt are CRLF text; the BMP samples are 24-bit; the
#     DLL and the preview import only system DLLs; the unpacked
#     flakefall-preview.exe plays every preset under Wine to a PNG with snow
#     in it; x64/flakefall.dll is a 64-bit DLL of the same exports; the
#     checker built with HOSTS.txt's MinGW lines (32-bit and 64-bit) works
#     under Wine with the DLL of its width.
#   Linux tarball, unpacked under a path with a space: the same sums;
#     lib/libflakefall.so exports the five entry points, and
#     lib/libflakefall-host.so the three services and its setter; neither
#     needs glibc newer than 2.17, and README.md says so and says the
#     preview's own floor right; examples/python/snow.py and
#     examples/lua/snow.lua, run with nothing but python3 and luajit on PATH,
#     each write a frame of snow, and show it in a window (pygame, LOVE:
#     packaging/check_script_windows.sh); the unpacked bin/flakefall-preview plays a
#     preset through the library, moved to another folder; the checker built
#     with README.md's own lines (gcc, clang, and g++ as C++) works with it.
#   packaging/check_bundle.sh build/dist build/native
set -euo pipefail

dist=${1:?usage: check_bundle.sh DIST_DIR NATIVE_BUILD}
native=$(realpath "${2:?usage: check_bundle.sh DIST_DIR NATIVE_BUILD}")
here=$(cd "$(dirname "$0")" && pwd)
version=$(cat "$here/../VERSION")
zip=$(realpath "$dist/flakefall-$version-win32.zip")
tarball=$(realpath "$dist/flakefall-$version-linux-x86_64.tar.gz")
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
# Wine keeps its own prefix in the build folder; it is the system, not the bundle.
WINEPREFIX=$(realpath "$dist")/wineprefix
export WINEPREFIX WINEDEBUG=-all
unset WINEPATH WINEDLLPATH

work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "check_bundle: FAIL: $*" >&2; failed=1; }

# Every file but SHA256SUMS is listed, and every listed file matches.
check_sums() {
  local folder=$1 listed present
  (cd "$folder" && sha256sum --quiet -c SHA256SUMS) || fail "$2: SHA256SUMS does not match"
  listed=$(sed 's/^[0-9a-f]*  //' "$folder/SHA256SUMS" | sort)
  present=$(cd "$folder" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort)
  [ "$listed" = "$present" ] || fail "$2: SHA256SUMS lists"$'\n'"$listed"$'\n'"but the bundle holds"$'\n'"$present"
}

# The snow in a still: pixels that differ from the scene's background.
snow_in() {
  local picture=$1 scene=$2 background size reference count
  background=$(sed -n 's/^background //p' "$scene" | tr -d '\r' | tail -n1)
  size=$(identify -format '%wx%h' "$picture")
  case "$background" in
    '#'*) reference=(-size "$size" "xc:$background") ;;
    *) reference=("$(dirname "$scene")/$background") ;;
  esac
  count=$(compare -metric AE "$picture" "${reference[@]}" null: 2>&1 || true)
  if ! [[ $count =~ ^[0-9]+$ ]] || [ "$count" -lt 300 ]; then
    fail "$picture: '$count' pixels of snow over $background"
  fi
}

# ---------------------------------------------------------------- the zip
game=$work/game
mkdir "$game"
(cd "$game" && unzip -q "$zip")
top=$game/flakefall-$version-win32
[ -d "$top" ] || fail "$zip: no top folder flakefall-$version-win32"
for file in flakefall.dll x64/flakefall.dll include/flakefall.h include/flakefall_layers.h examples/check_host.c README.txt HOSTS.txt LICENSE SHA256SUMS \
  samples/near.bmp samples/mid.bmp samples/far.bmp samples/near.png samples/mid.png samples/far.png \
  samples/night.png; do
  [ -f "$top/$file" ] || fail "$zip: no $file"
done
check_sums "$top" "$zip"

for text in README.txt HOSTS.txt; do
  if ! grep -q $'\r$' "$top/$text" || grep -qv $'\r$' "$top/$text"; then
    fail "$text: not every line ends in CRLF"
  fi
  LC_ALL=C grep -q '[^[:print:][:space:]]' "$top/$text" && fail "$text: not plain ASCII text"
done
grep -q "flakefall $version" "$top/README.txt" || fail "README.txt does not name version $version"
for bmp in "$top"/samples/*.bmp; do
  # Bits per pixel at offset 28, compression at 30: 24 and none.
  read -r bits compression < <(od -An -tu2 -j28 -N4 "$bmp")
  if [ "$bits" != 24 ] || [ "$compression" != 0 ]; then fail "$bmp: $bits-bit, compression $compression"; fi
done

bash "$here/../scripts/check-dll.sh" "$top/flakefall.dll" >/dev/null || fail "the unpacked DLL fails check-dll"
bash "$here/../scripts/check-dll.sh" "$top/x64/flakefall.dll" x86-64 >/dev/null ||
  fail "the unpacked x64/flakefall.dll fails check-dll"

exe=$top/flakefall-preview.exe
mapfile -t presets < <(find "$top/samples" -name '*.scene' -printf '%f\n' | sed 's/\.scene$//' | sort)
if [ ! -f "$exe" ]; then
  echo "check_bundle: SKIPPED the Wine runs: the zip has no flakefall-preview.exe (this build does not make it)" >&2
else
  imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
        msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | winmm.dll | imm32.dll | version.dll | setupapi.dll | \
        comdlg32.dll | comctl32.dll | shlwapi.dll | uxtheme.dll | dwmapi.dll | ws2_32.dll | bcrypt.dll) ;;
      *) fail "flakefall-preview.exe imports $dll, which is not part of Windows" ;;
    esac
  done <<<"$imports"

  wineboot -i >/dev/null 2>&1 || true
  # Run from the unpacked folder, as a game maker would after unzipping.
  cd "$top"
  said=$(wine flakefall-preview.exe --version 2>&1 | tr -d '\r') || true
  grep -q "$version" <<<"$said" || fail "flakefall-preview.exe --version does not say $version: $said"
  listing=$(wine flakefall-preview.exe --preset list 2>&1 | tr -d '\r') ||
    fail "flakefall-preview.exe --preset list fails"
  for preset in "${presets[@]}"; do
    grep -qw -- "$preset" <<<"$listing" || fail "--preset list does not name $preset"
    if wine flakefall-preview.exe -q --preset "$preset" -o "$preset.png" >"$work/$preset.log" 2>&1; then
      snow_in "$top/$preset.png" "$top/samples/$preset.scene"
    else
      fail "flakefall-preview.exe --preset $preset: $(tr -d '\r' <"$work/$preset.log")"
    fi
  done
  # A scene file from the folder, the other way to play one.
  if wine flakefall-preview.exe -q 'samples\blizzard.scene' -o from-file.png >"$work/file.log" 2>&1; then
    snow_in "$top/from-file.png" "$top/samples/blizzard.scene"
  else
    fail "flakefall-preview.exe samples\\blizzard.scene: $(tr -d '\r' <"$work/file.log")"
  fi
  cd - >/dev/null
  echo "check_bundle: the unpacked flakefall-preview.exe played ${#presets[@]} presets under Wine"
fi

# A build line of a bundle's host guide, run from the unpacked folder: the
# first line of a code block that starts with COMMAND.
build_line() {
  local guide=$1 command=$2
  # awk reads to the end: leaving early would stop tr with SIGPIPE, which
  # pipefail turns into a failure.
  tr -d '\r' <"$guide" | awk -v command="$command" '
    /^```/ { block = !block; next }
    !found && block && index($0, command " ") == 1 { print; found = 1 }'
}
# Builds the checker with a guide's line and runs it on the bundle's plug-in.
check_host_line() {
  local top=$1 guide=$2 command=$3 run=$4 plugin=$5 line output
  line=$(build_line "$top/$guide" "$command")
  [ -n "$line" ] || { fail "$guide has no build line for $command"; return; }
  if ! (cd "$top" && eval "$line") >"$work/build.log" 2>&1; then
    fail "$guide's line does not build the checker: $line"$'\n'"$(cat "$work/build.log")"
    return
  fi
  output=$(cd "$top" && $run "$plugin" 2>&1 | tr -d '\r') || true
  grep -q "works with this host" <<<"$output" || fail "$line: the checker says"$'\n'"$output"
  rm -f "$top/check_host" "$top/check_host.exe" "$top/check_host64.exe"
}
check_host_line "$game/flakefall-$version-win32" HOSTS.txt i686-w64-mingw32-gcc "wine ./check_host.exe" flakefall.dll
check_host_line "$game/flakefall-$version-win32" HOSTS.txt x86_64-w64-mingw32-gcc "wine ./check_host64.exe" \
  x64/flakefall.dll
# A host that takes the DLL of the other width is told which one it needs.
top=$game/flakefall-$version-win32
for width in 32 64; do
  if [ $width = 32 ]; then compiler=i686-w64-mingw32-gcc other=x64/flakefall.dll hint="not x64.flakefall.dll"
  else compiler=x86_64-w64-mingw32-gcc other=flakefall.dll hint="takes x64.flakefall.dll"; fi
  (cd "$top" && eval "$(build_line "$top/HOSTS.txt" $compiler)") >"$work/build.log" 2>&1 ||
    fail "the $width-bit checker does not build: $(cat "$work/build.log")"
  exe=$(build_line "$top/HOSTS.txt" $compiler | sed 's/.* -o //')
  output=$(cd "$top" && wine "./$exe" "$other" 2>&1 | tr -d '\r') || true
  grep -q "Windows error 193.*$hint" <<<"$output" || fail "a $width-bit host loading $other is told: $output"
  rm -f "$top/$exe"
done

# ---------------------------------------------------------------- the tarball
host="$work/un packed"
mkdir "$host"
tar -xzf "$tarball" -C "$host"
top=$host/flakefall-$version-linux-x86_64
for file in lib/libflakefall.so lib/libflakefall-host.so include/flakefall.h include/flakefall_layers.h examples/check_host.c bin/flakefall-preview \
  examples/python/snow.py examples/lua/snow.lua examples/lua/main.lua \
  lib/pkgconfig/flakefall.pc lib/cmake/flakefall/flakefallConfig.cmake README.md LICENSE SHA256SUMS \
  samples/near.bmp samples/night.png; do
  [ -f "$top/$file" ] || fail "$tarball: no $file"
done
check_sums "$top" "$tarball"
exports=$(nm -D --defined-only "$top/lib/libflakefall.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "Draw Finalize Initialize Message Timer " ] || fail "libflakefall.so exports: $exports"
exports=$(nm -D --defined-only "$top/lib/libflakefall-host.so" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "AllocDIB FlakefallHostSetServices FreeDIB VelmGetWindowSize " ] ||
  fail "libflakefall-host.so exports: $exports"

# The newest glibc version a file needs (0 for none), and the floors that
# README.md states: the libraries' (2.17 at most) and the preview's own.
newest_glibc() {
  objdump -T "$1" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -n1 | grep . || echo 0
}
stated() { tr '\n' ' ' <"$top/README.md" | grep -oE "$1 needs? glibc [0-9.]+" | awk 'NR == 1 {print $NF}'; }
libraries_floor=$(stated 'libraries') preview_floor=$(stated 'preview')
[ "$libraries_floor" = 2.17 ] || fail "README.md says the libraries need glibc '$libraries_floor', not 2.17"
for library in libflakefall.so libflakefall-host.so; do
  newest=$(newest_glibc "$top/lib/$library")
  [ "$(printf '%s\n' "$newest" 2.17 | sort -V | tail -n1)" = 2.17 ] ||
    fail "lib/$library needs GLIBC_$newest, newer than 2.17: $(objdump -T "$top/lib/$library" | grep "GLIBC_$newest")"
done
newest=$(newest_glibc "$top/bin/flakefall-preview")
[ "$preview_floor" = "$newest" ] || fail "README.md says the preview needs glibc '$preview_floor'; it needs $newest"

# The scripting hosts as a game without a compiler runs them: from the
# bundle's top folder, with python3 and luajit alone on PATH.
only=$work/only-interpreters
mkdir "$only"
ln -s /usr/bin/python3 "$only/python3"
ln -s /usr/bin/luajit "$only/luajit"
for run in "python3 examples/python/snow.py" "luajit examples/lua/snow.lua"; do
  frame="${run%% *} frame.ppm"
  if (cd "$top" && env -i PATH="$only" $run "$frame") >"$work/script.log" 2>&1 && [ -f "$top/$frame" ]; then
    /usr/bin/python3 "$here/check_frame.py" "$top/$frame" 203050 "$top"/samples/{near,mid,far}.bmp >"$work/frame.log" 2>&1 ||
      fail "$run: the frame holds no snow:"$'\n'"$(cat "$work/frame.log")"
    rm -f "$top/$frame"
  else
    fail "$run '$frame' from the unpacked bundle, with only $(ls "$only" | tr '\n' ' ')on PATH:"$'\n'"$(cat "$work/script.log")"
  fi
done
# Their windows: pygame's and LOVE's.
xvfb-run -a -s "-screen 0 800x600x24" bash "$here/check_script_windows.sh" "$top" "$work" >"$work/windows.log" 2>&1 ||
  fail "the scripting hosts' windows:"$'\n'"$(cat "$work/windows.log")"
for path in "$(cd "$here/.." && pwd)" "$native"; do
  grep -qF "$path" "$top/README.md" && fail "README.md names the build path $path"
done
grep -q 'build/\|make \|ctest' "$top/README.md" && fail "README.md speaks of the build, which the bundle does not hold"
# The preview finds the library beside it from wherever the folder is.
moved="$work/moved here/some where"
mkdir -p "$(dirname "$moved")"
mv "$top" "$moved"
top=$moved
(cd "$work" && "$top/bin/flakefall-preview" -q "$top/samples/${presets[0]}.scene" -o "$work/host.png") ||
  fail "the unpacked bin/flakefall-preview cannot play ${presets[0]}"
[ -f "$work/host.png" ] && snow_in "$work/host.png" "$top/samples/${presets[0]}.scene"
check_host_line "$top" README.md gcc ./check_host lib/libflakefall.so
clang_line=$(build_line "$top/README.md" gcc | sed 's/^gcc /clang /')
(cd "$top" && eval "$clang_line") >"$work/build.log" 2>&1 || fail "$clang_line: $(cat "$work/build.log")"
output=$(cd "$top" && ./check_host lib/libflakefall.so 2>&1) || true
grep -q "works with this host" <<<"$output" || fail "$clang_line: the checker fails"$'\n'"$output"
check_host_line "$top" README.md g++ ./check_host lib/libflakefall.so
# README.md's pkg-config block, whole, in the folder with a space in its path.
block=$(tr -d '\r' <"$top/README.md" | awk '
  /^```/ { if (inside) exit; if (started) inside = 1; next }
  /^```sh$/ { next }
  { if (inside) print }
  /pkg-config writes a space/ { started = 1 }')
if [ -z "$block" ]; then
  fail "README.md has no pkg-config block after 'pkg-config writes a space'"
else
  output=$(cd "$top" && bash -euo pipefail -c "$block" 2>&1) || true
  grep -q "works with this host" <<<"$output" ||
    fail "README.md's pkg-config lines, run in '$top':"$'\n'"$block"$'\n'"say:"$'\n'"$output"
  rm -f "$top/check_host"
fi

[ "$failed" -eq 0 ] || exit 1
echo "check_bundle: $(basename "$zip") ($(stat -c %s "$zip") bytes) and $(basename "$tarball")" \
  "($(stat -c %s "$tarball") bytes) work unpacked"
