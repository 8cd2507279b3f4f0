#!/usr/bin/env python3
"""Builds the two download bundles from finished builds, byte for byte the
same on every run of the same sources:

  flakefall-VERSION-win32.zip          for game makers: the DLL, the Windows
                                       preview, README.txt, sample pictures
                                       and preset scenes; for host authors
                                       the header, the checker's source and
                                       HOSTS.txt
  flakefall-VERSION-linux-x86_64.tar.gz  for host authors: what `make install`
                                       puts in a prefix (the library, the
                                       services library for scripting hosts,
                                       the header, the preview, the
                                       pkg-config and CMake files), the
                                       checker's source, the Python and Lua
                                       hosts, the host-author README.md, the
                                       same samples

  packaging/make_dist.py --source . --native build/native --win32 build/win32 \
      --win64 build/win64 --out build/dist

Every entry gets the time SOURCE_DATE_EPOCH (else the last commit's time),
owner 0, a fixed mode, and the entries are sorted. SHA256SUMS inside each
bundle covers every other file. `make dist` runs this after building both
targets; packaging/check_bundle.sh tests the result as a user would.
"""

import argparse
import gzip
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
import zipfile
from pathlib import Path

PRESETS = "assets/presets"
SAMPLE_PICTURES = ["near.png", "mid.png", "far.png", "near.bmp", "mid.bmp", "far.bmp", "night.png"]
# The host author's guide (packaging/hosts.md) is followed by these sections:
# the docs pages', by heading, in both bundles' guides; README.txt's, by
# title, in the tarball's only (the zip holds README.txt itself).
COMMANDS = ("docs/game-makers.md", "## Commands")
README_MD_SECTIONS = {"linux": [COMMANDS, ("docs/host-authors.md", "## Notes for host authors")],
                      "windows": [("docs/host-authors.md", "## Notes for host authors")]}
README_TXT_SECTIONS = ["TICK RATE: HOW FAST IS A TICK?", "DENSITY: HOW MANY FLAKES?", "MAKING FLAKE PICTURES"]
# The scripting hosts, run from the unpacked tarball.
SCRIPT_EXAMPLES = {"examples/python/snow.py": 0o755, "examples/lua/snow.lua": 0o644, "examples/lua/main.lua": 0o644,
                   "examples/lua/conf.lua": 0o644}
# README.txt's Windows words as the Linux bundle's README says them.
LINUX_WORDS = [("flakefall-preview.exe", "bin/flakefall-preview"), ("a command prompt", "a shell"), ("\\", "/")]
# The marks that tell tests/docs/run_docs.py what to run.
DOCS_MARK = re.compile(r"<!-- (run|output|file|main|not run)\b.*-->")
# How each bundle names the plug-in in the guide's sample output.
PLUGIN_SHOWN = {"linux": "lib/libflakefall.so", "windows": "flakefall.dll"}


class DistError(Exception):
    pass


def fail(message):
    raise DistError(message)


def read(path):
    try:
        return Path(path).read_bytes()
    except OSError as error:
        fail(f"{path}: {error.strerror}")


def source_date_epoch(source):
    value = os.environ.get("SOURCE_DATE_EPOCH", "").strip()
    if value:
        if not value.isdigit():
            fail(f"SOURCE_DATE_EPOCH={value!r}: expected whole seconds since 1970")
        return int(value)
    try:
        out = subprocess.run(["git", "-C", str(source), "log", "-1", "--format=%ct"],
                             capture_output=True, text=True, check=True).stdout.strip()
        return int(out)
    except (OSError, subprocess.CalledProcessError, ValueError):
        print("make_dist: not a git checkout and no SOURCE_DATE_EPOCH: stamping 1980-01-01",
              file=sys.stderr)
        return 315532800


# The zip's texts are plain ASCII, for any editor on Windows.
ASCII_FOR = {"\u00d6": "O", "\u00d7": "x", "\u2212": "-", "\u2264": "<=", "\u00b2": "^2", "\u2013": "-", "\u2014": "-"}


def ascii_text(text, name):
    out = "".join(ASCII_FOR.get(c, c) for c in text.decode("utf-8"))
    unknown = sorted({c for c in out if ord(c) > 127})
    if unknown:
        fail(f"{name}: no plain-ASCII spelling for {' '.join(unknown)} (add one to ASCII_FOR in "
             "packaging/make_dist.py)")
    return out.encode("ascii")


def crlf(text):
    return text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def for_system(guide, system):
    """The guide's lines for one system: those after a "<!-- linux -->" or
    "<!-- windows -->" marker belong to that system until the next marker,
    those after "<!-- both -->" to both; the leading comment is dropped."""
    text = guide.decode("utf-8")
    if text.startswith("<!--"):
        text = text[text.index("-->") + 3:].lstrip("\n")
    kept, current = [], "both"
    for line in text.splitlines():
        marker = re.fullmatch(r"<!-- (linux|windows|both) -->", line.strip())
        if marker:
            current = marker.group(1)
        elif DOCS_MARK.fullmatch(line.strip()):
            continue  # for tests/docs/run_docs.py, not for the bundle's reader
        elif current in ("both", system):
            kept.append(line)
    # A block left out leaves no gap wider than one blank line.
    return re.sub(r"\n{3,}", "\n\n", "\n".join(kept)).rstrip() + "\n"


def md_section(source, page):
    """One "## " section of a docs page, up to the next one."""
    name, heading = page
    text = read(source / name).decode("utf-8")
    start = text.find("\n" + heading + "\n")
    if start < 0:
        fail(f"{name}: no section '{heading}' for the host-author guide (update README_MD_SECTIONS "
             "in packaging/make_dist.py)")
    end = text.find("\n## ", start + 1)
    return text[start + 1:end if end >= 0 else len(text)].rstrip() + "\n"


def txt_section(readme_txt, title):
    """One section of README.txt: its title, the dashes under it, and the
    text up to the next such title. It must not name Windows-only files."""
    lines = readme_txt.decode("utf-8").splitlines()
    for k in range(len(lines) - 1):
        if lines[k] == title and re.fullmatch(r"-+", lines[k + 1]):
            end = k + 2
            while end < len(lines) - 1 and not (lines[end] and re.fullmatch(r"-+", lines[end + 1])):
                end += 1
            body = "\n".join(lines[k:end]).rstrip() + "\n"
            # In the Linux bundle's words: its preview, its paths, its shell.
            for windows, linux in LINUX_WORDS:
                body = body.replace(windows, linux)
            if ".exe" in body or "\\" in body:
                fail(f"packaging/README.txt: section '{title}' names Windows files that LINUX_WORDS in "
                     "packaging/make_dist.py does not turn into the Linux bundle's")
            return body
    fail(f"packaging/README.txt: no section '{title}' (update README_TXT_SECTIONS in packaging/make_dist.py)")


def host_guide(guide, source, readme_txt, version, system):
    """The host-author README of one bundle."""
    parts = [for_system(guide, system).replace("@VERSION@", version).replace("@PLUGIN@", PLUGIN_SHOWN[system])]
    if system == "linux":
        parts.append(for_system(md_section(source, COMMANDS).encode(), system))
        parts.append("## Tick rate, density and flake pictures\n\nAs the game makers' README has them:\n\n"
                     "```text\n" + "\n\n".join(txt_section(readme_txt, t) for t in README_TXT_SECTIONS) +
                     "```\n")
    else:
        parts.append("## Commands, tick rate, density and flake pictures\n\nSee README.txt.\n")
    parts += [for_system(md_section(source, page).encode(), system) for page in README_MD_SECTIONS[system]
              if page != COMMANDS]
    return "\n".join(parts).encode("utf-8")


def installed_tree(native, stage):
    """What `make install` puts in a prefix, installed into stage, as bundle
    entries; programs and libraries stripped."""
    if stage.exists():
        shutil.rmtree(stage)
    subprocess.run(["cmake", "--install", str(native), "--prefix", str(stage)], check=True,
                   stdout=subprocess.DEVNULL)
    files = {}
    for path in sorted(p for p in stage.rglob("*") if p.is_file()):
        name = path.relative_to(stage).as_posix()
        data = path.read_bytes()
        if data.startswith(b"\x7fELF"):
            files[name] = (strip_elf(path), 0o755)
        else:
            files[name] = (data, 0o644)
    shutil.rmtree(stage)
    return files


def find_preview_exe(win32):
    """The Windows preview, built beside the DLL, if the win32 build makes
    one: None if it does not, an error if it does but has not built it. A
    file left there by an older build that no longer makes it is not taken."""
    exe = Path(win32) / "flakefall-preview.exe"
    ninja = Path(win32) / "build.ninja"
    defined = b"flakefall-preview.exe" in ninja.read_bytes() if ninja.exists() else exe.exists()
    if defined and exe.exists():
        return exe
    if defined:
        fail(f"{win32}: the build defines flakefall-preview.exe but it is not built; run make win32")
    if exe.exists():
        print(f"make_dist: ignoring {exe}: this build does not make it", file=sys.stderr)
    return None


def check_no_build_paths(name, data, paths):
    for path in paths:
        if path.encode() in data:
            fail(f"{name} contains the build path {path}: the bundle would differ between folders")


def strip_elf(path):
    stripped = Path(str(path) + ".stripped")
    subprocess.run(["strip", "--strip-unneeded", "-o", str(stripped), str(path)], check=True)
    data = stripped.read_bytes()
    stripped.unlink()
    return data


def sums(files):
    lines = [f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, (data, _) in sorted(files.items())]
    return "".join(lines).encode()


def dirs_of(names):
    out = set()
    for name in names:
        parts = name.split("/")[:-1]
        for k in range(1, len(parts) + 1):
            out.add("/".join(parts[:k]))
    return sorted(out)


def write_atomically(path, data):
    part = Path(str(path) + ".part")
    part.write_bytes(data)
    os.replace(part, path)


def make_zip(top, files, epoch):
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for directory in dirs_of(files):
            info = zipfile.ZipInfo(f"{top}/{directory}/", stamp)
            info.create_system = 3
            info.external_attr = (0o40755 << 16) | 0x10
            archive.writestr(info, b"")
        for name, (data, mode) in sorted(files.items()):
            info = zipfile.ZipInfo(f"{top}/{name}", stamp)
            info.create_system = 3
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)
    return buffer.getvalue()


def make_tar_gz(top, files, epoch):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        entries = [(top, None, 0o755)] + [(f"{top}/{d}", None, 0o755) for d in dirs_of(files)]
        entries += [(f"{top}/{n}", data, mode) for n, (data, mode) in sorted(files.items())]
        for name, data, mode in sorted(entries, key=lambda e: e[0]):
            info = tarfile.TarInfo(name)
            info.mtime, info.mode, info.uid, info.gid, info.uname, info.gname = epoch, mode, 0, 0, "", ""
            if data is None:
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            else:
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
    packed = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=packed, mtime=epoch, compresslevel=9) as out:
        out.write(raw.getvalue())
    return packed.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--native", required=True, help="the native build folder")
    parser.add_argument("--win32", required=True, help="the 32-bit Windows build folder")
    parser.add_argument("--win64", required=True, help="the 64-bit Windows build folder (x64/flakefall.dll)")
    parser.add_argument("--out", required=True, help="where the bundles go")
    args = parser.parse_args()
    source, native, win32, win64, out = (Path(p).resolve()
                                         for p in (args.source, args.native, args.win32, args.win64, args.out))

    version = read(source / "VERSION").decode().strip()
    if not re.fullmatch(r"[0-9]+(\.[0-9]+)*([-+][0-9A-Za-z.]+)?", version):
        fail(f"{source / 'VERSION'}: {version!r} is not a version like 1.2.3")
    epoch = source_date_epoch(source)
    build_paths = sorted({str(source), str(native), str(win32), str(win64)})

    samples = {}
    presets = sorted((source / PRESETS).glob("*.scene"))
    if not presets:
        fail(f"{source / PRESETS}: no preset scenes")
    for scene in presets:
        samples[f"samples/{scene.name}"] = (read(scene), 0o644)
    for picture in SAMPLE_PICTURES:
        samples[f"samples/{picture}"] = (read(native / "tools" / "assets" / picture), 0o644)
    header = {"include/flakefall.h": (read(source / "include" / "flakefall.h"), 0o644),
              "include/flakefall_layers.h": (read(source / "include" / "flakefall_layers.h"), 0o644),
              "examples/check_host.c": (read(source / "examples" / "check_host.c"), 0o644)}
    licence = read(source / "LICENSE")
    guide = read(source / "packaging" / "hosts.md")
    readme_txt = read(source / "packaging" / "README.txt").replace(b"@VERSION@", version.encode())

    # The game maker's zip.
    dll = read(win32 / "flakefall.dll")
    game = dict(samples, **header)
    game["flakefall.dll"] = (dll, 0o755)
    # For 64-bit hosts; the engine and every 32-bit host take the one above.
    game["x64/flakefall.dll"] = (read(win64 / "flakefall.dll"), 0o755)
    game["README.txt"] = (crlf(readme_txt), 0o644)
    game["HOSTS.txt"] = (crlf(ascii_text(host_guide(guide, source, readme_txt, version, "windows"), "HOSTS.txt")),
                         0o644)
    game["LICENSE"] = (crlf(licence), 0o644)
    exe = find_preview_exe(win32)
    if exe is not None:
        game["flakefall-preview.exe"] = (read(exe), 0o755)
    for name in ("flakefall.dll", "x64/flakefall.dll", "flakefall-preview.exe"):
        if name in game:
            check_no_build_paths(name, game[name][0], build_paths)
    game["SHA256SUMS"] = (sums(game), 0o644)

    # The host author's tarball: an installed prefix and the rest, with the
    # scripting hosts that use lib/libflakefall-host.so (Linux only).
    host = dict(samples, **header)
    for name, mode in SCRIPT_EXAMPLES.items():
        host[name] = (read(source / name), mode)
    host.update(installed_tree(native, out / "stage"))
    for name, (data, _) in host.items():
        check_no_build_paths(name, data, build_paths + [str(out)])
    host["README.md"] = (host_guide(guide, source, readme_txt, version, "linux"), 0o644)
    host["LICENSE"] = (licence, 0o644)
    host["SHA256SUMS"] = (sums(host), 0o644)

    out.mkdir(parents=True, exist_ok=True)
    zip_name = f"flakefall-{version}-win32"
    tar_name = f"flakefall-{version}-linux-x86_64"
    write_atomically(out / f"{zip_name}.zip", make_zip(zip_name, game, epoch))
    write_atomically(out / f"{tar_name}.tar.gz", make_tar_gz(tar_name, host, epoch))
    for name in (f"{zip_name}.zip", f"{tar_name}.tar.gz"):
        print(f"make_dist: {out / name}: {(out / name).stat().st_size} bytes")
    if exe is None:
        print("make_dist: INCOMPLETE: the zip has no flakefall-preview.exe, because this build does not\n"
              "make the Windows preview yet. Game makers need it to try scenes; do not publish this zip.",
              file=sys.stderr)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except DistError as error:
        print(f"make_dist: {error}", file=sys.stderr)
        sys.exit(1)
    except subprocess.CalledProcessError as error:
        print(f"make_dist: {' '.join(error.cmd)} failed ({error.returncode})", file=sys.stderr)
        sys.exit(1)
