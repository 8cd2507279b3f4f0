#!/usr/bin/env bash
# The installer on a machine that has nothing: each make target asks for its
# own packages only, names them before apt-get runs, and only the test
# suites (32-bit Wine) add the i386 architecture. apt-get, dpkg and sudo are
# stand-ins that record their calls.
#   tests/scripts/install_deps_test.sh REPOSITORY
set -euo pipefail
root=${1:?usage: install_deps_test.sh REPOSITORY}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in apt-get dpkg sudo; do
  cat >"$work/bin/$tool" <<STUB
#!/usr/bin/env bash
echo "$tool \$*" >>"$work/calls"
[ "$tool" = sudo ] && exec "\$@"
[ "$tool" = dpkg ] && [ "\$1" = --print-foreign-architectures ] && exit 0
exit 0
STUB
done
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"   # nothing is installed
chmod +x "$work/bin/"*

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# target | packages it must install | packages it must not
cases=(
  "all|cmake g++ g++-mingw-w64-i686 g++-mingw-w64-x86-64|wine wine32:i386 wine64 libsdl2-dev libgtest-dev"
  "native|cmake ninja-build g++|g++-mingw-w64-i686 wine libsdl2-dev libgtest-dev clang"
  "preview|g++ libsdl2-dev libwebp-dev libstb-dev libcli11-dev nlohmann-json3-dev|g++-mingw-w64-i686 wine wine32:i386 libgtest-dev"
  "win32|g++-mingw-w64-i686|wine wine32:i386 libsdl2-dev"
  "win64|g++-mingw-w64-x86-64|g++-mingw-w64-i686 wine wine64 libsdl2-dev"
  "web|clang lld chromium libsdl2-dev nlohmann-json3-dev|g++-mingw-w64-i686 wine wine32:i386 libgtest-dev"
  "fuzz|clang libclang-rt-14-dev pkg-config libstb-dev valgrind|g++-mingw-w64-i686 wine wine32:i386 libsdl2-dev libgtest-dev"
  "dist|libsdl2-dev libstb-dev g++-mingw-w64-i686 python3|wine wine32:i386 libgtest-dev imagemagick"
  "test|g++ libsdl2-dev libgtest-dev libbenchmark-dev clang-tidy libclang-rt-14-dev valgrind g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 python3 unzip imagemagick lld chromium|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r target must mustnot <<<"$row"
  rm -f "$work/calls"
  out=$(PATH="$work/bin:$PATH" bash "$root/scripts/install-deps.sh" "$target" 2>&1) || fail "$target: installer failed: $out"
  install=$(grep '^apt-get install' "$work/calls" || true)
  for p in $must; do grep -qw -- "$p" <<<"$install" || fail "$target: does not install $p"; done
  for p in $mustnot; do
    if grep -q -- " $p\( \|$\)" <<<"$install"; then fail "$target: installs $p, which it does not need"; fi
  done
  # The packages are named before apt-get runs.
  first_line=$(head -n 1 <<<"$out")
  [[ $first_line == install-deps:*need* ]] || fail "$target: first line is not what it will install: $first_line"
  if [ "$target" = test ]; then
    grep -q 'dpkg --add-architecture i386' "$work/calls" || fail "test: i386 architecture not added"
  elif grep -q 'add-architecture' "$work/calls"; then
    fail "$target: adds the i386 architecture"
  fi
done

# Each make goal hands the installer its own target; plain make is `all`.
for row in ":all" "native:native" "preview:preview" "install:preview" "win32:win32" "win64:win64" "test:test" "deps:test" "fuzz:fuzz" \
  "dist:dist" "test-dist:test" "web:web" "test-web:web asan"; do
  goal=${row%%:*} want=${row#*:}
  line=$(make -n -C "$root" BUILD="$work/build" $goal 2>/dev/null | grep -m1 'install-deps.sh' || true)
  [[ $line == *"install-deps.sh $want" ]] || fail "make ${goal:-(plain)} runs '$line', not the installer for $want"
done

# Nothing to do: silent.
printf '#!/bin/sh\necho "install ok installed"\n' >"$work/bin/dpkg-query"
rm -f "$work/calls"
out=$(PATH="$work/bin:$PATH" bash "$root/scripts/install-deps.sh" test 2>&1)
[ -z "$out" ] && [ ! -e "$work/calls" ] || fail "with everything installed it still says or runs: $out"

[ $failed -eq 0 ] && echo "install-deps: all cases passed"
exit $failed
