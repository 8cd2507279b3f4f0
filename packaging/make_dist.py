#!/usr/bin/env python3
"""Builds the two download bundles from finished builds, byte for byte the
same on every run of the same sources:

  flakefall-VERSION-win32.zip          for game makers: the DLL, the Windows
                                       preview, the header, README.txt,
                                       sample pictures and preset scenes
  flakefall-VERSION-linux-x86_64.tar.gz  for host authors: libflakefall.so,
                                       the header, the host-author README,
                                       the same samples

  packaging/make_dist.py --source . --native build/native --win32 build/win32 \
      --out build/dist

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
import subprocess
import sys
import tarfile
import time
import zipfile
from pathlib import Path

PRESETS = "assets/presets"
SAMPLE_PICTURES = ["near.png", "mid.png", "far.png", "near.bmp", "mid.bmp", "far.bmp", "night.png"]
# The README.md sections a host author needs, from the first to the end one
# (exclusive); everything between them comes along.
HOST_SECTIONS_FROM = "## Commands"
HOST_SECTIONS_TO = "## Layout"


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


def crlf(text):
    return text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def host_readme(readme, version):
    """The host-author part of README.md: its opening paragraph and the
    sections from Commands to before Layout."""
    text = readme.decode("utf-8")
    start = text.find("\n" + HOST_SECTIONS_FROM + "\n")
    end = text.find("\n" + HOST_SECTIONS_TO + "\n")
    if start < 0 or end < start:
        fail(f"README.md: the host-author part runs from '{HOST_SECTIONS_FROM}' to "
             f"'{HOST_SECTIONS_TO}'; one of those headings is missing or out of order "
             "(update HOST_SECTIONS_* in packaging/make_dist.py)")
    first_section = text.find("\n## ")
    intro = [line for line in text[:first_section].splitlines()
             if not line.startswith("![") and not line.startswith("# ")]
    head = (f"# flakefall {version} for host authors\n\n" + "\n".join(intro).strip() + "\n\n"
            "This bundle holds `libflakefall.so` (Linux x86-64), the header `include/flakefall.h`, "
            "sample pictures and preset scenes (`samples/`). The Windows DLL and a preview for game "
            "makers are in the win32 zip of the same release.\n")
    return (head + text[start:end].rstrip() + "\n").encode("utf-8")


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


def strip_so(path):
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
    parser.add_argument("--win32", required=True, help="the Win32 build folder")
    parser.add_argument("--out", required=True, help="where the bundles go")
    args = parser.parse_args()
    source, native, win32, out = (Path(p).resolve() for p in (args.source, args.native, args.win32, args.out))

    version = read(source / "VERSION").decode().strip()
    if not re.fullmatch(r"[0-9]+(\.[0-9]+)*([-+][0-9A-Za-z.]+)?", version):
        fail(f"{source / 'VERSION'}: {version!r} is not a version like 1.2.3")
    epoch = source_date_epoch(source)
    build_paths = sorted({str(source), str(native), str(win32)})

    samples = {}
    presets = sorted((source / PRESETS).glob("*.scene"))
    if not presets:
        fail(f"{source / PRESETS}: no preset scenes")
    for scene in presets:
        samples[f"samples/{scene.name}"] = (read(scene), 0o644)
    for picture in SAMPLE_PICTURES:
        samples[f"samples/{picture}"] = (read(native / "tools" / "assets" / picture), 0o644)
    header = {"include/flakefall.h": (read(source / "include" / "flakefall.h"), 0o644)}
    licence = read(source / "LICENSE")

    # The game maker's zip.
    dll = read(win32 / "flakefall.dll")
    game = dict(samples, **header)
    game["flakefall.dll"] = (dll, 0o755)
    readme = read(source / "packaging" / "README.txt").replace(b"@VERSION@", version.encode())
    game["README.txt"] = (crlf(readme), 0o644)
    game["LICENSE"] = (crlf(licence), 0o644)
    exe = find_preview_exe(win32)
    if exe is not None:
        game["flakefall-preview.exe"] = (read(exe), 0o755)
    for name in ("flakefall.dll", "flakefall-preview.exe"):
        if name in game:
            check_no_build_paths(name, game[name][0], build_paths)
    game["SHA256SUMS"] = (sums(game), 0o644)

    # The host author's tarball.
    so = strip_so(native / "libflakefall.so")
    check_no_build_paths("libflakefall.so", so, build_paths)
    host = dict(samples, **header)
    host["libflakefall.so"] = (so, 0o755)
    host["README.md"] = (host_readme(read(source / "README.md"), version), 0o644)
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
