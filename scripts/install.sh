#!/usr/bin/env bash
# `make install` and `make uninstall`: puts a native build's files under a
# prefix, and later takes away exactly what it put there, the folders it
# had to make included, and nothing else.
#   scripts/install.sh install BUILD PREFIX
#   scripts/install.sh uninstall BUILD PREFIX
# The record of one install per prefix is kept in BUILD/installed/; an
# uninstall removes the files it lists (folders only when empty) and the
# record.
set -euo pipefail

usage="usage: install.sh install|uninstall BUILD PREFIX"
action=${1:?$usage}
build=${2:?$usage}
prefix=$(realpath -m "${3:?$usage}")
[ -f "$build/cmake_install.cmake" ] || { echo "install: $build is not a configured build (run make native)" >&2; exit 1; }
records=$build/installed
record=$records/$(printf '%s' "$prefix" | sha256sum | cut -c1-16).txt

case $action in
  install)
    # Which folders the install will make: those of a trial install into a
    # scratch folder that the prefix does not hold yet.
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
    new_dirs=()
    [ -d "$prefix" ] || new_dirs+=("$prefix")
    while IFS= read -r -d '' folder; do
      [ -d "$prefix/$folder" ] || new_dirs+=("$prefix/$folder")
    done < <(cd "$stage$prefix" && find . -mindepth 1 -type d -printf '%P\0')
    cmake --install "$build" --prefix "$prefix"
    mkdir -p "$records"
    {
      echo "prefix $prefix"
      # What an earlier install into this prefix made stays on record.
      [ -f "$record" ] && grep -E '^(dir|file) ' "$record" || true
      for folder in ${new_dirs[@]+"${new_dirs[@]}"}; do echo "dir $folder"; done
      sed 's/^/file /' "$build/install_manifest.txt"
    } | awk '!seen[$0]++' >"$record.part"
    mv "$record.part" "$record"
    # %q: a prefix with spaces comes out as the shell takes it back.
    printf 'install: installed into %s; make uninstall PREFIX=%q removes it again\n' "$prefix" "$prefix"
    ;;
  uninstall)
    if [ ! -f "$record" ]; then
      echo "install: nothing of this build is recorded as installed in $prefix" >&2
      mapfile -t others < <(cat "$records"/*.txt 2>/dev/null | sed -n 's/^prefix //p')
      if [ ${#others[@]} -gt 0 ]; then
        echo "install: installs on record; pass one as PREFIX:" >&2
        printf '  PREFIX=%q\n' "${others[@]}" >&2
      fi
      exit 1
    fi
    files=0
    folders=0
    while IFS= read -r path; do
      if [ -e "$path" ] || [ -L "$path" ]; then
        rm -f -- "$path" && files=$((files + 1))
      fi
    done < <(sed -n 's/^file //p' "$record")
    # Deepest first, so that a folder is empty by the time it comes up.
    while IFS= read -r folder; do
      [ -d "$folder" ] && rmdir --ignore-fail-on-non-empty -- "$folder"
      [ -d "$folder" ] || folders=$((folders + 1))
    done < <(sed -n 's/^dir //p' "$record" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
    rm -f "$record"
    echo "install: removed $files files and $folders folders from $prefix"
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
