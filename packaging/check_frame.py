#!/usr/bin/env python3
"""Says whether a frame that a scripting host wrote holds snow: a binary
PPM of one plain background colour with flakes painted over it.

  packaging/check_frame.py FRAME.ppm BACKGROUND PICTURE.bmp...

BACKGROUND is the colour as RRGGBB; the pictures are the flakes' 24-bit
BMPs. The frame holds snow when every pixel is either the background or
a colour of a flake picture (other than its key colour), the flakes cover
between 0.2 % and 5 % of it, and every quarter of its rows has some: a
filled screen, not a smear, a stripe or a frame in the wrong channel
order. Prints what it counted; exit status 1 when it is not snow.
"""

import re
import struct
import sys


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    # Four fields, each after whitespace, then exactly one whitespace byte:
    # the pixels may start with bytes that look like whitespace.
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not match:
        raise ValueError(f"{path}: not a binary PPM with 8-bit channels")
    width, height = int(match.group(1)), int(match.group(2))
    pixels = data[match.end():]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: {len(pixels)} bytes of pixels for {width}x{height}")
    return width, height, pixels


def flake_colours(path):
    """The colours of a 24-bit BMP as (red, green, blue), less its key."""
    with open(path, "rb") as file:
        data = file.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (3 * width + 3) & ~3
    colours = set()
    for y in range(height):
        for x in range(width):
            at = offset + y * stride + 3 * x
            colours.add((data[at + 2], data[at + 1], data[at]))
    key = (data[offset + 2], data[offset + 1], data[offset])
    colours.discard(key)
    return colours


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    frame, background, pictures = sys.argv[1], bytes.fromhex(sys.argv[2]), sys.argv[3:]
    try:
        width, height, pixels = read_ppm(frame)
    except (OSError, ValueError) as error:
        sys.exit(f"check_frame: {error}")
    allowed = set().union(*(flake_colours(p) for p in pictures))
    snow, strangers, quarters = 0, {}, [0, 0, 0, 0]
    for k in range(0, len(pixels), 3):
        pixel = pixels[k:k + 3]
        if pixel == background:
            continue
        colour = tuple(pixel)
        if colour in allowed:
            snow += 1
            quarters[4 * (k // (3 * width)) // height] += 1
        else:
            strangers[colour] = strangers.get(colour, 0) + 1
    share = snow / (width * height)
    print(f"check_frame: {frame}: {width}x{height}, {snow} pixels of snow ({100 * share:.2f} %), "
          f"by quarter from the top {quarters}, {sum(strangers.values())} of other colours")
    problems = []
    if strangers:
        common = sorted(strangers.items(), key=lambda item: -item[1])[:3]
        problems.append("colours neither background nor flake: " +
                        ", ".join(f"#{r:02x}{g:02x}{b:02x} x{n}" for (r, g, b), n in common))
    if not 0.002 <= share <= 0.05:
        problems.append(f"snow covers {100 * share:.2f} % of the frame, not 0.2 % to 5 %")
    if min(quarters) == 0:
        problems.append("a quarter of the rows has no snow")
    for problem in problems:
        print(f"check_frame: FAIL: {frame}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
