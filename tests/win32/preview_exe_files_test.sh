#!/usr/bin/env bash
# flakefall-preview.exe under Wine against file and path mistakes: outputs
# named like the run's inputs (also in another case, which on Windows is the
# same file), a sequence of the wrong kind, names past the limit, huge or
# odd inputs, a drive that is not there, a run killed outright and runs
# writing into one folder at once (with the Linux preview too, when its
# build is given). Each case checks the message, the exit status, the
# inputs unchanged, nothing left behind and the peak memory of the Wine
# process.
#
#   tests/win32/preview_exe_files_test.sh WIN32_BUILD [NATIVE_BUILD]
#
# Runs in its own Wine prefix (WIN32_BUILD/wine-files, made once); no
# display is needed, nothing opens a window.
set -euo pipefail

win32_build=${1:?usage: preview_exe_files_test.sh WIN32_BUILD [NATIVE_BUILD]}
exe=$(cd "$win32_build" && pwd)/flakefall-preview.exe
linux_tool=${2:+$(cd "$2" && pwd)/tools/flakefall-preview}
for f in "$exe" "$win32_build/flakefall.dll"; do
  [ -f "$f" ] || { echo "preview-files: missing $f (make win32 first)" >&2; exit 1; }
done
for tool in wine wineserver /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "preview-files: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

export WINEPREFIX=$(cd "$win32_build" && pwd)/wine-files
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/.flakefall-ready" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
  wineserver -w
  touch "$WINEPREFIX/.flakefall-ready"
fi

passed=0
failed=0
pass() { echo "preview-files: ok: $*"; passed=$((passed + 1)); }
fail() { echo "preview-files: FAIL: $*" >&2; failed=$((failed + 1)); }

# Wine's own start-up takes memory too; a file read whole before its checks
# (the 400 MB picture below) would take far more.
most_kb=$((250 * 1024))

scenes="$work/scenes"
wine "$exe" --write-default "$scenes" >"$work/write.out" 2>&1 || { tr -d '\r' <"$work/write.out" >&2; exit 1; }
cat >"$scenes/short.scene" <<'EOF'
screen 160x120
background night.png
s,3,6,2,4,6
i,near.png,mid.png,far.png
f
run 4
EOF
printf 'screen 320x240\ns,3,6,2,4,6\ni,near.png,mid.png,far.png\nf\nrun 8000\n' >"$scenes/long.scene"

# What the folder holds, names and checksums, to compare before and after.
snapshot() { (cd "$scenes" && find . -type f ! -name '*.tmp' -print0 | sort -z | xargs -0 md5sum); }

# case WHAT STATUS MESSAGE MADE ARGUMENTS...: MADE is the one file the run
# must add ('-' for none).
check() {
  local what=$1 want=$2 message=$3 made=$4
  shift 4
  local before status=0 said peak
  before=$(snapshot)
  /usr/bin/time -f %M -o "$work/peak" wine "$exe" "$@" >"$work/out" 2>&1 || status=$?
  said=$(tr -d '\r' <"$work/out")
  peak=$(tail -1 "$work/peak")
  local problems=()
  [ "$status" -eq "$want" ] || problems+=("exit status $status, not $want")
  grep -qF -- "$message" <<<"$said" || problems+=("no '$message' in what it said")
  [ "$peak" -lt "$most_kb" ] || problems+=("took $peak kB")
  if [ "$made" != - ]; then
    [ -f "$scenes/$made" ] || problems+=("$made was not written")
    rm -f "$scenes/$made"
  fi
  [ "$(snapshot)" = "$before" ] || problems+=("the folder changed: $(diff <(echo "$before") <(snapshot) | head -5 || true)")
  if [ ${#problems[@]} -eq 0 ]; then
    pass "$what: exit status $status, $((peak / 1024)) MB, '$(head -1 <<<"$said" | cut -c1-150)'"
  else
    fail "$what: ${problems[*]}; said: $(head -3 <<<"$said" | cut -c1-300)"
  fi
}

cd "$scenes"
check "the background as output" 2 "would replace the background (line 2)" - short.scene -o night.png
check "the background in other letters" 2 "would replace the background (line 2)" - short.scene -o NIGHT.PNG
check "a picture as output" 2 "would replace picture 'far.png' (line 4)" - short.scene -o ./far.png
check "a sequence of WebP names" 2 "a sequence is written as PNG files" - short.scene -o 'f-%04d.webp'
long=$(printf 'a%.0s' $(seq 251)).png
check "a name of 255 characters" 0 "wrote $long" "$long" short.scene -o "$long"
check "a name of 300 characters" 2 "name too long: the file name has 300 characters" - \
  short.scene -o "$(printf 'b%.0s' $(seq 296)).png"
truncate -s 400M huge.tmp
check "a 400 MB background" 1 "(is 419 MB; backgrounds may be at most 303 MB)" - short.scene --background huge.tmp -o a.png
check "a folder as background" 1 "is a folder, not a file" - short.scene --background . -o a.png
truncate -s 20M big.tmp
check "a scene of 20 MB" 1 "is 21 MB; scene files may be at most 1 MB" - big.tmp -o a.png
check "a picture as the scene" 1 "is a PNG picture, not a scene" - night.png -o a.png
check "a scene that is not there" 1 "nowhere.scene: no such file" - nowhere.scene -o a.png
rm -f huge.tmp big.tmp

# A quoted folder written as cmd and .bat files write it, "out dir\": the
# backslash before the closing quote, at the line's end and before more.
printf '@"%s" short.scene -o "out dir\\"\r\n@if errorlevel 1 exit /b %%errorlevel%%\r\n' "$(winepath -w "$exe")" >folders.bat
printf '@"%s" short.scene -o "next dir\\" -o b.png\r\n@exit /b %%errorlevel%%\r\n' "$(winepath -w "$exe")" >>folders.bat
status=0
wine cmd /c folders.bat >"$work/bat.out" 2>&1 || status=$?
frames=$(find "out dir" "next dir" -name '*.png' 2>/dev/null | wc -l || true)
if [ "$status" -eq 0 ] && [ "$frames" -eq 8 ] && [ -f b.png ]; then
  pass "a .bat's -o \"out dir\\\" writes the frames into that folder, at the line's end and before more options"
else
  fail "a .bat with -o \"out dir\\\": exit status $status, $frames frames, b.png $([ -f b.png ] && echo written || echo missing); said: $(tr -d '\r' <"$work/bat.out" | head -3)"
fi
rm -rf folders.bat "out dir" "next dir" b.png

# Windows words in the help and the messages: no signals, no C library
# texts, folders written with \, no terminal escapes.
cp night.png texte.png
{
  wine "$exe" --help
  wine "$exe" short.scene -o 'texte.png\f.png'
  wine "$exe" short.scene -o 'texte.png\frames\'
  wine "$exe" --save-flakes 'texte.png\x' short.scene
  wine "$exe" --write-default 'texte.png\x'
  wine "$exe" 'texte.png\a.scene'
  wine "$exe" short.scene -o snow.webp
  wine "$exe" short.scene --seed 3 -o b.png
  wine "$exe" texte.png
} >"$work/words.out" 2>&1 || true
rm -f texte.png
said=$(tr -d '\r' <"$work/words.out")
posix=$(grep -oE "signal|128\+|DIR/|No such file|Not a directory|Permission denied|Is a directory|File exists|Read-only file|No space left|the page|other preview|Linux|"$'\x1b' <<<"$said" | sort -u | tr '\n' ' ' || true)
if [ -z "$posix" ] && grep -qF 'DIR\near.bmp' <<<"$said" && grep -qF 'stopped by Ctrl-C' <<<"$said" &&
  grep -qF 'snow.webp: this Windows build writes no animated WebP' <<<"$said" &&
  grep -qF 'Drop a scene file on flakefall-preview.exe instead' <<<"$said" &&
  [ "$(grep -c "a part of the path is a file, not a folder" <<<"$said")" -ge 4 ]; then
  pass "the Windows help and messages speak Windows: $(grep -m1 "texte.png" <<<"$said")"
else
  fail "the Windows help and messages: POSIX words '$posix'; said: $(grep "texte.png" <<<"$said" | head -4)"
fi

# --save-flakes into a folder that holds a person's near.bmp: kept, with
# the names and --write-default's exit status; --force replaces it.
mkdir -p art
printf 'my own art' >art/near.bmp
status=0
wine "$exe" --save-flakes art short.scene >"$work/kept.out" 2>&1 || status=$?
said=$(tr -d '\r' <"$work/kept.out")
if [ "$status" -eq 1 ] && grep -qF 'art\near.bmp exists already; add --force to replace it' <<<"$said" &&
  [ "$(cat art/near.bmp)" = 'my own art' ] && [ ! -e art/mid.bmp ] &&
  wine "$exe" --save-flakes art --force short.scene >"$work/forced.out" 2>&1 && [ "$(head -c 2 art/near.bmp)" = BM ]; then
  pass "--save-flakes keeps a near.bmp that is there (exit status 1, '$said'), --force replaces it"
else
  fail "--save-flakes over a near.bmp: exit status $status, near.bmp $(head -c 10 art/near.bmp); said: $said"
fi
rm -rf art

# In a console (cmd on a terminal, which script(1) provides), a name with
# è reads as è, not as its UTF-8 bytes in the console's code page.
printf 's,3,6,2,4,6\ni,neig\xc3\xa8.png,mid.png,far.png\nrun 2\n' >accent.tmp
printf '@"%s" accent.tmp -o a.png\r\n' "$(winepath -w "$exe")" >accent.bat
script -qec "wine cmd /c accent.bat" "$work/console.log" >/dev/null 2>&1 || true
if grep -q $'neig\xc3\xa8.png' "$work/console.log" && ! grep -q $'\xc3\x83' "$work/console.log"; then
  pass "the console shows a message's è as è"
else
  fail "the console shows: $(grep -a "cannot load" "$work/console.log" | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' | head -2)"
fi
rm -f accent.tmp accent.bat

# Hostile pictures, where size_t has 32 bits as in this exe: a run-length
# BMP whose pixels start 0xFFFFFFFE bytes in (the sum wraps round to just
# before the buffer), and a 1x1 PNG whose pixel data inflates to 256 MB.
python3 - <<'PY'
import struct, zlib
open("wrap.bmp", "wb").write(bytes.fromhex(
    "424d3a00000000000000feffffff2800000001000000010000000100080001000000000000000000000000000000010000000000000000000000"))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
pack = zlib.compressobj(9)
zeros = bytes(1 << 20)
idat = b"".join(pack.compress(zeros) for _ in range(256)) + pack.flush()
open("bomb.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
                             chunk(b"IDAT", idat) + chunk(b"IEND", b""))
PY
printf 's,3,6,2,4,6\ni,wrap.bmp,mid.png,far.png\nrun 2\n' >wrap.tmp
printf 's,3,6,2,4,6\ni,bomb.png,mid.png,far.png\nrun 2\n' >bomb.tmp
check "a BMP whose pixel offset wraps" 1 "wrap.tmp:2: cannot load picture 'wrap.bmp' (not a valid BMP (truncated))" - wrap.tmp -o a.png
check "a PNG that inflates a thousandfold" 1 \
  "bomb.tmp:2: cannot load picture 'bomb.png' (not a valid PNG (its picture data is larger than its size says))" - \
  bomb.tmp -o a.png
rm -f wrap.bmp bomb.png wrap.tmp bomb.tmp

# Ctrl-C (Wine turns a SIGINT into the console's Ctrl-C event): the run
# ends with the status the help gives, STATUS_CONTROL_C_EXIT, whose low byte
# is what Wine passes to a Unix parent; nothing is left.
wine "$exe" long.scene -o stopped.png >"$work/stopped.out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ -n "$(find . -name '.stopped.png*.part')" ] && break
  sleep 0.1
done
kill -INT "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
helped=$(wine "$exe" --help 2>&1 | tr -d '\r' | grep -B1 -m1 "stopped by Ctrl-C" | grep -oE -- '-?[0-9]+' | head -1 || true)
said=$(tr -d '\r' <"$work/stopped.out")
if [ "$helped" = -1073741510 ] && [ "$status" -eq $((helped & 255)) ] && grep -qF "interrupted" <<<"$said" &&
  [ -z "$(find . -name '*stopped.png*')" ]; then
  pass "Ctrl-C ends the run with the help's $helped (0xC000013A; Wine's Unix status $status), leaving nothing"
else
  fail "Ctrl-C: exit status $status, the help's '$helped'; said: $said; left: $(find . -name '*stopped.png*')"
fi

# A drive that is not there (Q:), a mapped drive whose folder is gone (R:)
# and a share that does not answer, for every option that writes: a
# message and exit status 1, never a crash or a hang.
ln -sfn /nonexistent-flakefall-drive "$WINEPREFIX/dosdevices/r:"
check "-o on a missing drive" 1 "cannot write Q:\\x.png: the drive Q: is not there" - short.scene -o 'Q:\x.png'
check "-o a folder on a missing drive" 1 "the drive Q: is not there" - short.scene -o 'Q:\out\'
check "--save-flakes on a missing drive" 1 "cannot write Q:\\fl\\near.bmp: the drive Q: is not there" - \
  --save-flakes 'Q:\fl' short.scene
check "--last-frame on a missing drive" 1 "cannot write Q:\\last.png: the drive Q: is not there" - \
  short.scene --last-frame 'Q:\last.png'
check "--write-default on a missing drive" 1 "Q:\\mine: the drive Q: is not there" - --write-default 'Q:\mine'
check "-o on a drive whose folder is gone" 1 "cannot write R:\\x.png: the drive R: is not there" - short.scene -o 'R:\x.png'
check "-o on a share that does not answer" 1 "\\\\nowhere\\share cannot be reached" - short.scene -o '\\nowhere\share\x.png'
rm -f "$WINEPREFIX/dosdevices/r:"

# A live run's unfinished files are never taken for a dead run's, whoever
# looks (another Wine process, whose first process id is the same small
# number each time; the Linux preview): a run writing the same output
# refuses, one writing another output beside it goes on, and the live one
# finishes.
printf 'screen 320x240\ns,3,6,2,4,6\ni,near.png,mid.png,far.png\nf\nrun 1500\n' >middle.tmp
wine "$exe" middle.tmp -o shared/ >"$work/live.out" 2>&1 &
pid=$!
for _ in $(seq 200); do
  ls -a shared 2>/dev/null | grep -q '^\.frame-0003' && break
  sleep 0.05
done
status=0
wine "$exe" short.scene -o shared/ >"$work/same.out" 2>&1 || status=$?
same=$(tr -d '\r' <"$work/same.out")
problems=()
[ "$status" -eq 1 ] && grep -qF -- '-o shared/: another run is writing it now' <<<"$same" ||
  problems+=("the same output: exit status $status, '$same'")
wine "$exe" short.scene -o shared/beside.png >"$work/beside.out" 2>&1 ||
  problems+=("another output beside it: $(tr -d '\r' <"$work/beside.out" | head -2)")
if [ -x "${linux_tool:-}" ]; then
  "$linux_tool" short.scene -o shared/linux.png >"$work/linux.out" 2>&1 ||
    problems+=("the Linux preview beside it: $(head -2 "$work/linux.out")")
  status=0
  "$linux_tool" short.scene -o shared/ >"$work/linux-same.out" 2>&1 || status=$?
  [ "$status" -eq 1 ] && grep -qF 'another run is writing it now' "$work/linux-same.out" ||
    problems+=("the Linux preview on the same output: exit status $status, $(head -2 "$work/linux-same.out")")
fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] && [ -f shared/frame-1499.png ] && [ -f shared/beside.png ] ||
  problems+=("the live run: exit status $status, $(tr -d '\r' <"$work/live.out" | head -2)")
[ -z "$(ls -A shared | grep '^\.' || true)" ] || problems+=("left in the folder: $(ls -A shared | grep '^\.' | head -3)")
if [ ${#problems[@]} -eq 0 ]; then
  pass "a live run's files stay, whoever looks$([ -x "${linux_tool:-}" ] && echo ", the Linux preview too"); the same output is refused: '$(head -1 <<<"$same" | cut -c1-120)'"
else
  fail "a live run's files: ${problems[*]}"
fi
rm -rf shared middle.tmp

# Killed outright, the exe cannot clean up; the next run writing into the
# same folders (another output there) removes what it left.
wine "$exe" long.scene -o a.png -o frames/ >"$work/killed.out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ "$(find . -name '*.part' | wc -l)" -ge 3 ] && break
  sleep 0.1
done
# Hidden, as Windows marks it (Wine keeps the mark in user.DOSATTRIB, where
# the file system takes such attributes).
hidden=$(python3 - <<'PY'
import glob, os, time
def hidden(path):
    try:
        return int(os.getxattr(path, "user.DOSATTRIB").rstrip(b"\0"), 16) & 2 != 0
    except OSError:
        return False
parts = glob.glob("**/.*.part", recursive=True)
try:
    os.setxattr(parts[0] if parts else ".", "user.flakefall-probe", b"1")
    os.removexattr(parts[0] if parts else ".", "user.flakefall-probe")
    # One made just now may be marked a moment later: looked at again.
    unmarked = [part for part in parts if not hidden(part)]
    time.sleep(0.2)
    print("all" if all(hidden(part) or not os.path.exists(part) for part in unmarked) else "not all")
except OSError:
    print("none")
PY
)
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
case $hidden in
  all) pass "the unfinished files are marked hidden" ;;
  none) echo "preview-files: the file system keeps no Windows attributes here; hidden marks not checked" ;;
  *) fail "not every unfinished file is marked hidden" ;;
esac
left=$(find . -name '*.part' | wc -l)
if [ "$left" -ge 3 ] && wine "$exe" short.scene -o other.png -o frames/ >"$work/next.out" 2>&1 &&
  grep -q "removed .* unfinished files that an interrupted run had left" <(tr -d '\r' <"$work/next.out") &&
  [ "$(find . -name '*.part' | wc -l)" -eq 0 ]; then
  rm -f other.png
  pass "a killed run left $left unfinished files; the next run into those folders removed them"
else
  fail "a killed run left $left unfinished files, $(find . -name "*.part" | wc -l) after the next run: $(tr -d "\r" <"$work/next.out" 2>/dev/null | head -3)"
fi

echo "preview-files: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
