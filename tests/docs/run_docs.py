#!/usr/bin/env python3
"""Runs what the docs tell a reader to type, and compares what they show.

    tests/docs/run_docs.py BUILD [FILE...]

BUILD is the build folder after `make dist` (native/, win32/, dist/). The
files default to README.md, docs/*.md, packaging/hosts.md and
packaging/README.txt.

In the markdown files every fenced block but a `text` one has a mark on the
line before its fence (an HTML comment, which a reader of the rendered page
never sees):

  <!-- run -->                  its lines are typed into a shell (bash, or
                                each line under Wine for a `bat` block)
  <!-- run; exits N -->         the block's last line exits with N
  <!-- run; varies: A B -->     a transcript: the `$ ` lines are run, the
                                rest is what they print, where the words
                                A, B (a number or 0x hex) stand for any
                                number of their kind
  <!-- output; varies: A B -->  what the last line that printed anything
                                printed, compared as above
  <!-- file NAME -->            written as NAME before anything is run
  <!-- main -->                 C statements: compiled as the body of
                                main(argc, argv), path = argv[1], and run
                                on the plug-in
  <!-- not run: WHY -->         said why, for the reader and for this file

README.md and docs/ run in a scratch folder holding `build` (the build
folder) and the sample pictures, as if at the top of a checkout;
packaging/hosts.md's Linux lines in a copy of the unpacked tarball, its
Windows lines in a copy of the unpacked zip (its own Wine prefix under
BUILD/docs). packaging/README.txt is plain text for Windows readers, so its
lines carry no marks: every indented line that starts with a program's name
is run in the zip, the words after two spaces being its description.

A line that opens a window passes when its program is still running after
WINDOW_SECONDS (it has found its inputs and plays); any other line must exit
with 0. A failure names the file and line and shows what the line printed.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

WINDOW_SECONDS = 4
LINE_SECONDS = 120
TOP = Path(__file__).resolve().parent.parent.parent
# README.txt's lines that are not run, and why.
TXT_NOT_RUN = {"certutil": "Wine's certutil is a stub that prints nothing; packaging/check_bundle.sh checks "
                           "SHA256SUMS itself"}
MARK = re.compile(r"<!-- (run|output|file|main|not run)(?:[:;]?\s*(.*?))? -->$")

failures = []


def fail(where, message, output=""):
    failures.append(f"{where}: {message}" + ("\n    " + "\n    ".join(output.rstrip().splitlines()[-15:])
                                               if output.strip() else ""))


def varies_pattern(expected, varies):
    """The expected text as a regex: each word of `varies` stands for any
    number of its kind, @PLUGIN@ for any path."""
    pattern = re.escape(expected.strip())
    pattern = pattern.replace(re.escape("@PLUGIN@"), r"\S+")
    for word in varies:
        kind = r"0x[0-9a-f]+" if word.startswith("0x") else r"[0-9]+"
        pattern = re.sub(r"(?<![0-9A-Za-z])" + re.escape(re.escape(word)) + r"(?![0-9A-Za-z])", kind, pattern)
    return re.compile(pattern + r"\s*\Z")


def varies_of(argument):
    found = re.search(r"varies:\s*(.*)", argument or "")
    return found.group(1).split() if found else []


def is_window_line(line):
    words = line.split()
    if not words:
        return False
    program = os.path.basename(words[0])
    if program.startswith("flakefall-preview"):
        return not any(w in ("-o", "--help", "list", "--write-default", "--save-flakes") for w in words)
    return program == "love" or "--window" in words


class Runner:
    def __init__(self, build):
        self.build = build
        self.work = build / "docs"
        self.wineprefix = self.work / "wineprefix"
        self.env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8",
                        WINEPREFIX=str(self.wineprefix),
                        PATH="/usr/bin:/bin:" + os.environ.get("PATH", ""))  # Debian's python3, as the docs say
        self.env.pop("PKG_CONFIG_PATH", None)
        self.last_output = {}
        dist = build / "dist"
        self.zip = next(dist.glob("flakefall-*-win32.zip"), None)
        self.tarball = next(dist.glob("flakefall-*-linux-x86_64.tar.gz"), None)
        if self.zip is None or self.tarball is None:
            sys.exit(f"test-docs: no bundles in {dist}: run make dist first")

    def wine_ready(self):
        if not (self.wineprefix / ".flakefall-ready").exists():
            self.wineprefix.mkdir(parents=True, exist_ok=True)
            subprocess.run(["wineboot", "--init"], env=self.env, capture_output=True)
            subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N",
                            "/f"], env=self.env, capture_output=True)
            subprocess.run(["wineserver", "-w"], env=self.env)
            (self.wineprefix / ".flakefall-ready").touch()

    def folder(self, kind):
        """A fresh scratch folder of that kind."""
        self.work.mkdir(parents=True, exist_ok=True)
        where = Path(tempfile.mkdtemp(prefix=f"{kind}-", dir=self.work))
        if kind == "checkout":
            (where / "build").symlink_to(self.build.resolve())
            for picture in ("near.png", "mid.png", "far.png", "night.png"):
                shutil.copy(self.build / "native" / "tools" / "assets" / picture, where)
            win = where / "windows"
            win.mkdir()
            for name in ("flakefall-preview.exe", "flakefall.dll"):
                shutil.copy(self.build / "win32" / name, win)
            for picture in ("near.png", "mid.png", "far.png", "night.png"):
                shutil.copy(self.build / "native" / "tools" / "assets" / picture, win)
            return where
        if kind == "tarball":
            with tarfile.open(self.tarball) as archive:
                archive.extractall(where, filter="tar")
        else:
            with zipfile.ZipFile(self.zip) as archive:
                archive.extractall(where)
        return next(p for p in where.iterdir() if p.is_dir())

    def run_line(self, where, cwd, line, wine=False, script=None, status=0):
        """Runs one typed line (or a bash script of several); returns its
        stdout, or None after recording a failure."""
        command = ["bash", "-c", script if script is not None else line]
        if wine:
            words = line.split()
            command = ["wine"] + words
        # A script times its window lines itself.
        window = script is None and is_window_line(line)
        try:
            process = subprocess.Popen(command, cwd=cwd, env=self.env, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True, errors="replace",
                                       start_new_session=True)
            out, _ = process.communicate(timeout=WINDOW_SECONDS if window else LINE_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            out, _ = process.communicate()
            if window:
                return out
            fail(where, f"`{line}` still ran after {LINE_SECONDS} s", out)
            return None
        if process.returncode != status:
            fail(where, f"`{line}` exited with {process.returncode}, not {status}" +
                 (f" within {WINDOW_SECONDS} s (a window line plays until closed)" if window else ""), out)
            return None
        return out


def blocks(text):
    """(mark, argument, info, first line number, lines, system) for each
    fenced block; system is the hosts.md marker in force."""
    lines = text.splitlines()
    system, k = "both", 0
    while k < len(lines):
        marker = re.fullmatch(r"<!-- (linux|windows|both) -->", lines[k].strip())
        if marker:
            system = marker.group(1)
        fence = re.match(r"^```(\S*)\s*$", lines[k])
        if fence:
            end = k + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            mark = MARK.match(lines[k - 1].strip()) if k else None
            yield (mark.group(1) if mark else None, mark.group(2) if mark else None, fence.group(1), k + 2,
                   lines[k + 1:end], system)
            k = end
        k += 1


def command_lines(block_lines, first):
    """The lines a reader types, with their numbers: comments after a `# `
    that follows two spaces dropped, blank lines skipped."""
    for n, line in enumerate(block_lines):
        typed = re.sub(r"\s{2,}# .*$", "", line).rstrip()
        if typed and not typed.startswith("#"):
            yield first + n, typed


def run_markdown(runner, path, name):
    text = path.read_text(encoding="utf-8")
    found = list(blocks(text))
    guide = name == "packaging/hosts.md"
    folders = {}

    def folder_for(system):
        kind = "checkout" if not guide else ("zip" if system == "windows" else "tarball")
        if kind not in folders:
            folders[kind] = runner.folder(kind)
        return folders[kind]

    for mark, argument, info, first, body, system in found:
        if mark == "file":
            for kind_system in (["linux", "windows"] if system == "both" else [system]):
                where = folder_for(kind_system)
                for folder in [where] + ([where / "windows"] if (where / "windows").is_dir() else []):
                    (folder / argument.strip()).write_text("\n".join(body) + "\n")
    for mark, argument, info, first, body, system in found:
        where = f"{name}:{first - 1}"
        if mark is None:
            if info != "text":
                fail(where, "a block with no mark: put <!-- run -->, <!-- not run: WHY --> (or another, see "
                            "tests/docs/run_docs.py) on the line before its fence")
            continue
        if mark in ("not run", "file"):
            if mark == "not run" and not (argument or "").strip():
                fail(where, "<!-- not run --> says no reason")
            continue
        systems = ["linux", "windows"] if (guide and system == "both") else [system]
        for one in systems:
            cwd = folder_for(one)
            if mark == "output":
                shown = "\n".join(body)
                got = runner.last_output.get(one if guide else "checkout")
                if got is None or not varies_pattern(shown, varies_of(argument)).match(got.strip()):
                    fail(where, "the shown output is not what the last line printed", got or "(nothing ran)")
                continue
            if mark == "main":
                run_main(runner, where, cwd, body, one)
                continue
            transcript = any(l.startswith("$ ") for l in body)
            typed = [(n, l[2:]) for n, l in enumerate(body, first) if l.startswith("$ ")] if transcript \
                else list(command_lines(body, first))
            exits = re.search(r"exits (\d+)", argument or "")
            status = int(exits.group(1)) if exits else 0
            for n, line in typed:
                wine = info == "bat"
                if wine and line.split()[0] == "cl":
                    fail(f"{name}:{n}", "cl cannot run here: mark its block <!-- not run: ... -->")
                    continue
                if not guide and wine:
                    cwd_line = cwd / "windows"
                else:
                    cwd_line = cwd
                if wine:
                    runner.wine_ready()
                last = (n, line) == typed[-1]
                out = runner.run_line(f"{name}:{n}", cwd_line, line, wine=wine,
                                      script=None if wine else shell_script(typed, status),
                                      status=status if wine and last else 0)
                if out is not None and not wine:
                    failed = re.search(r"test-docs: line (\d+) failed", out)
                    if failed:
                        k = int(failed.group(1)) - 3
                        fail(f"{name}:{typed[k][0]}", f"`{typed[k][1]}` failed", out)
                        out = None
                if out is not None and out.strip():
                    runner.last_output[one if guide else "checkout"] = out
                if out is None:
                    break
                if not wine:
                    break  # the block ran whole as one script
            if transcript and out is not None:
                shown = "\n".join(l for l in body if not l.startswith("$ "))
                if not varies_pattern(shown, varies_of(argument)).match(out.strip()):
                    fail(where, "the transcript's output is not what its line printed", out)


def shell_script(typed, status):
    """The whole block as one script (its lines share variables), each
    window line given its seconds; a failing line names itself (script
    line 3 is the first typed line) and the script exits with 0."""
    out = ["set -o pipefail", 'trap \'echo "test-docs: line $LINENO failed"; exit 0\' ERR']
    for k, (_, one) in enumerate(typed):
        if k == len(typed) - 1 and status:
            out.append(f"{{ {one}; s=$?; }} || s=$?; [ $s = {status} ] || {{ echo \"exit $s, not {status}\"; false; }}")
        elif is_window_line(one):
            out.append(f"{{ timeout -s KILL {WINDOW_SECONDS} {one}; status=$?; }} || status=$?; "
                       f"[ $status = 137 ] || {{ echo \"test-docs: '{one}' ended ($status) before "
                       f"{WINDOW_SECONDS} s\"; false; }}")
        else:
            out.append(one)
    return "\n".join(out)


def run_main(runner, where, cwd, body, system):
    """C statements as main's body, the loader's lines at file scope, built
    as C and C++ by the bundle's compilers and run on its plug-in (which,
    with no services here, stays inert)."""
    top = [l for l in body if l.startswith("#")]
    rest = [l for l in body if not l.startswith("#")]
    source = "\n".join(["#include <stdio.h>"] + top + ["int main(int argc, char **argv) {",
                                                        "  const char *path = argc > 1 ? argv[1] : \"\";"] +
                       ["  " + l for l in rest] + ["  return 0;", "}"]) + "\n"
    (cwd / "docs_main.c").write_text(source)
    windows = system == "windows"
    prefix = "i686-w64-mingw32-" if windows else ""
    for compiler in ([prefix + "gcc", "-std=c99"], [prefix + "g++", "-x", "c++"]):
        out = runner.run_line(where, cwd, " ".join(compiler + [
            "-O2", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-Iinclude", "docs_main.c", "-x", "none"] +
            (["-static", "-o", "docs_main.exe"] if windows else ["-ldl", "-o", "docs_main"])))
        if out is None:
            fail(where, "the example, compiled as main's body, does not build", source)
            return
        if windows:
            runner.wine_ready()
            runner.run_line(where, cwd, "docs_main.exe flakefall.dll", wine=True)
        else:
            runner.run_line(where, cwd, "./docs_main lib/libflakefall.so")


def run_readme_txt(runner, path, name):
    lines = path.read_text(encoding="utf-8").splitlines()
    for n, line in enumerate(lines, 1):
        found = re.match(r"^\s+((?:flakefall-preview\.exe|certutil)\b.*)$", line)
        if not found:
            continue
        typed = re.split(r"\s{2,}", found.group(1).strip())[0]
        if typed.split()[0] in TXT_NOT_RUN:
            continue
        # A fresh bundle for each line, as each writes into it, with MAKING
        # FLAKE PICTURES's scene and the pictures it names.
        cwd = runner.folder("zip")
        runner.wine_ready()
        scene = readme_txt_scene(lines)
        if scene:
            folder, content = scene
            (cwd / folder).parent.mkdir(parents=True, exist_ok=True)
            (cwd / folder).write_text(content)
            for picture in re.findall(r"[\w-]+\.png", content):
                shutil.copy(cwd / "samples" / "near.png", (cwd / folder).parent / picture)
        runner.run_line(f"{name}:{n}", cwd, typed, wine=True)


def readme_txt_scene(lines):
    """The scene README.txt asks the reader to write: the indented lines
    after the one that names it ("such as FOLDER\\NAME.scene holding")."""
    for k, line in enumerate(lines):
        named = re.search(r"such as (\S+\.scene) holding", line)
        if named:
            body = []
            for follow in lines[k + 1:]:
                if not follow.startswith("    "):
                    break
                body.append(follow.strip())
            return named.group(1).replace("\\", "/"), "\n".join(body) + "\n"
    return None


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    # Wine and the window lines want a display; one X server for the run.
    if not os.environ.get("FLAKEFALL_DOCS_XVFB"):
        os.environ["FLAKEFALL_DOCS_XVFB"] = "1"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)
    build = Path(sys.argv[1]).resolve()
    names = sys.argv[2:] or (["README.md"] + sorted(str(p.relative_to(TOP)) for p in (TOP / "docs").glob("*.md")) +
                             ["packaging/hosts.md", "packaging/README.txt"])
    runner = Runner(build)
    try:
        for name in names:
            path = TOP / name
            before = len(failures)
            (run_readme_txt if name.endswith(".txt") else run_markdown)(runner, path, name)
            print(f"test-docs: {name}: {'ok' if len(failures) == before else 'FAILED'}")
    finally:
        subprocess.run(["wineserver", "-k"], env=runner.env, capture_output=True)
        for scratch in runner.work.glob("*-*"):
            if scratch.is_dir() and scratch.name != "wineprefix":
                shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print(f"test-docs: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
