#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the tools need,
# skipping everything already present. Runs as root directly, else through sudo.
set -eu

packages=(
  cmake ninja-build g++ pkg-config clang clang-format clang-tidy libgtest-dev libbenchmark-dev
  g++-mingw-w64-i686 wine wine32:i386
  libclang-rt-14-dev
  libsdl2-dev libwebp-dev libstb-dev libcli11-dev nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
run() { echo "+ $*" >&2; "$@"; }

# wine32 is an i386 package: the architecture must be known before apt looks it up.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  run "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
run "${sudo[@]}" apt-get update -q
run "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
