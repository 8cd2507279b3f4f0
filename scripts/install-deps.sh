#!/usr/bin/env bash
# Installs the Debian packages that one or more make targets need, skipping
# everything already present; says which and why before running apt-get.
# Runs as root directly, else through sudo.
#   scripts/install-deps.sh TARGET...        install what TARGETs need
#   scripts/install-deps.sh --list TARGET... print those packages, one a line
# TARGETs are the make targets: all (plain `make`), native, preview, win32,
# win64, asan, bench, fuzz, lint, web, dist, test (everything).
set -eu

# What each target needs, and what it is, for the message.
packages_for() {
  case $1 in
    native) echo cmake ninja-build g++ ;;
    preview) packages_for native; echo pkg-config libsdl2-dev libwebp-dev libstb-dev libcli11-dev nlohmann-json3-dev ;;
    # The Windows preview takes the header-only CLI11 and stb, and g++ builds
    # the generator of its built-in pictures.
    win32) echo cmake ninja-build g++-mingw-w64-i686 g++ libstb-dev libcli11-dev ;;
    # The 64-bit DLL, for 64-bit hosts.
    win64) echo cmake ninja-build g++-mingw-w64-x86-64 ;;
    all) packages_for native; packages_for win32; packages_for win64 ;;
    asan) packages_for preview; echo libgtest-dev zlib1g-dev ;;
    bench) packages_for native; echo libbenchmark-dev libsdl2-dev ;;
    # The preview's inputs build on Debian's stb, and valgrind replays them;
    # they are fuzzed a second time as i386, where size_t has the 32 bits of
    # the Windows exe and the page, and the picture readers' tests run there
    # (GoogleTest from its sources, zlib for i386).
    fuzz) echo cmake ninja-build clang libclang-rt-14-dev pkg-config libstb-dev valgrind gcc-multilib \
      lib32stdc++-12-dev googletest lib32z1-dev ;;
    lint) packages_for native; echo clang-format clang-tidy ;;
    # The browser playground: clang and wasm-ld for the modules (llvm-objdump
    # to check the frame module's code), Debian's WASI
    # sysroot (C library, libc++, compiler runtime) for the page's core, Node.js
    # (Debian's unless one is installed: another build of it may bundle npm and
    # conflict with Debian's npm) and the browser its tests drive.
    web)
      packages_for preview; echo clang lld llvm wasi-libc libc++-dev-wasm32 libclang-rt-14-dev-wasm32 chromium
      command -v node >/dev/null || echo nodejs
      command -v npm >/dev/null || echo npm
      ;;
    # The bundles take the sample pictures from the preview's build.
    dist) packages_for preview; packages_for win32; packages_for win64; echo python3 ;;
    # The test suites run the DLLs' test hosts and the Windows preview under
    # 32-bit and 64-bit Wine (the windows of both previews in Xvfb, driven by
    # xdotool, seen by ImageMagick, their clipboard read by xclip and xsel),
    # and check the bundles unpacked and an install; LuaJIT runs the Lua
    # example from the unpacked tarball, pygame and LOVE their windows.
    test)
      for t in asan bench fuzz lint web dist; do packages_for $t; done
      echo wine wine32:i386 unzip imagemagick xvfb xauth xdotool time xclip xsel luajit python3-pygame love
      echo wine64
      ;;
    *) echo "install-deps: unknown target '$1' (all, native, preview, win32, win64, asan, bench, fuzz, lint, web, dist, test)" >&2
       return 1 ;;
  esac
}
describe() {
  case $1 in
    all) echo "the native library and the Windows DLL" ;;
    native) echo "the native library" ;;
    preview) echo "the preview host" ;;
    win32) echo "the Windows DLL and preview" ;;
    win64) echo "the 64-bit Windows DLL" ;;
    asan) echo "the sanitizer build" ;;
    bench) echo "the benchmarks" ;;
    fuzz) echo "the fuzzer" ;;
    lint) echo "the lint step" ;;
    web) echo "the browser playground" ;;
    dist) echo "the download bundles" ;;
    test) echo "every build and test suite" ;;
  esac
}

list=0
if [ "${1:-}" = --list ]; then list=1; shift; fi
[ $# -gt 0 ] || set -- all

wanted=()
for target in "$@"; do
  names=$(packages_for "$target") || exit 2
  read -r -a more <<<"$(echo $names)"
  wanted+=("${more[@]}")
done
# Each package once, in first-seen order.
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++')

if [ $list -eq 1 ]; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

purposes=()
for target in "$@"; do purposes+=("$(describe "$target")"); done
if [ "$(id -u)" -eq 0 ]; then sudo=(); how="apt-get"; else sudo=(sudo); how="apt-get through sudo"; fi
{
  echo "install-deps: $(IFS=';'; echo "${purposes[*]}" | sed 's/;/, /g') need ${#missing[@]} Debian package(s) not yet installed:"
  echo "  ${missing[*]}"
  echo "install-deps: installing them now with $how"
} >&2
run() { echo "+ $*" >&2; "$@"; }

# wine32 is an i386 package: the architecture must be known before apt looks it up.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  run "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
run "${sudo[@]}" apt-get update -q
run "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
