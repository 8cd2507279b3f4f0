#!/usr/bin/env python3
"""snow.py - flakefall in a Python game, with nothing but Debian's python3.

    python3 examples/python/snow.py FRAME.ppm   60 frames over a plain
                                                background; the last one
                                                into FRAME.ppm (binary PPM)
    python3 examples/python/snow.py --window    the same snow in a pygame
                                                window (python3-pygame)

Run it from the unpacked Linux bundle: it finds lib/ and samples/ from
where it lies. Copy its shape into a game:

1. Load lib/libflakefall-host.so with RTLD_GLOBAL. The plug-in looks its
   three services up by name among the process's global symbols; Python
   callbacks have no names, so this small library defines the names and
   forwards each call to the callback it is handed.
2. Hand it the three callbacks (FlakefallHostSetServices), then load
   lib/libflakefall.so and call Initialize: the seed it returns is not 0
   when it found the services.
3. Send the script's commands as writable buffers ("i" writes into its
   text), then every tick: Timer, repaint the frame, Draw.
4. Finalize, and only after it let go of the host library, the callbacks
   and the plug-in: the plug-in keeps their addresses until Finalize.
   Each picture's pixels stay alive from AllocDIB until FreeDIB gets the
   same record; the plug-in copies them in between.
"""

import argparse
import ctypes
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BUNDLE = os.path.dirname(os.path.dirname(HERE))
HOST_LIBRARY = os.path.join(BUNDLE, "lib", "libflakefall-host.so")
PLUGIN = os.path.join(BUNDLE, "lib", "libflakefall.so")
SAMPLES = os.path.join(BUNDLE, "samples")

WIDTH, HEIGHT = 640, 480
BACKGROUND = (0x20, 0x30, 0x50)  # red, green, blue: a plain night sky
FRAMES = 60
TICKS_PER_SECOND = 30
SCRIPT = ["s,4,4,1,3,5", "i,near.bmp,mid.bmp,far.bmp", "f"]


class DIBInfo(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32), ("hostWord", ctypes.c_uint32),
                ("bits", ctypes.POINTER(ctypes.c_uint8))]


class DrawRect(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32), ("right", ctypes.c_int32),
                ("bottom", ctypes.c_int32)]


GetWindowSizeFn = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_int32))
AllocDIBFn = ctypes.CFUNCTYPE(None, ctypes.POINTER(DIBInfo), ctypes.c_char_p)
FreeDIBFn = ctypes.CFUNCTYPE(None, ctypes.POINTER(DIBInfo))


def read_bmp(path):
    """A 24-bit uncompressed bottom-up BMP as (width, height, pixel rows):
    its rows are already what the plug-in takes (3 bytes a pixel, padded to
    4). Raises ValueError naming what is wrong."""
    with open(path, "rb") as file:
        data = file.read()
    if len(data) < 54 or data[:2] != b"BM":
        raise ValueError("not a BMP file")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits != 24 or compression != 0:
        raise ValueError(f"{bits}-bit, compression {compression}; save it as a 24-bit BMP")
    if width <= 0 or height <= 0:
        raise ValueError(f"size {width}x{height}; a bottom-up BMP has both above 0")
    size = ((3 * width + 3) & ~3) * height
    if offset + size > len(data):
        raise ValueError("cut short")
    return width, height, data[offset:offset + size]


class Services:
    """The three services, in Python. The callback objects and the pixel
    buffers live as long as this object; keep it until after Finalize."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pictures = {}  # address of each picture's pixels -> its buffer, until FreeDIB
        self.callbacks = (GetWindowSizeFn(self.get_window_size), AllocDIBFn(self.alloc_dib),
                          FreeDIBFn(self.free_dib))

    def get_window_size(self, width, height):
        width[0], height[0] = self.width, self.height

    def alloc_dib(self, info, name):
        # An exception cannot cross back into C: a picture that cannot be
        # read leaves the record as it came (that layer has no picture).
        path = os.path.join(SAMPLES, name.decode("utf-8", "replace"))
        try:
            width, height, rows = read_bmp(path)
        except (OSError, ValueError) as error:
            print(f"snow.py: {path}: {getattr(error, 'strerror', None) or error}", file=sys.stderr)
            return
        pixels = (ctypes.c_uint8 * len(rows)).from_buffer_copy(rows)
        self.pictures[ctypes.addressof(pixels)] = pixels
        info.contents.width, info.contents.height = width, height
        info.contents.bits = ctypes.cast(pixels, ctypes.POINTER(ctypes.c_uint8))

    def free_dib(self, info):
        if info.contents.bits:
            self.pictures.pop(ctypes.addressof(info.contents.bits.contents), None)
        info.contents.bits = None


def load_library(path, mode):
    try:
        return ctypes.CDLL(path, mode=mode)
    except OSError as error:
        sys.exit(f"snow.py: cannot load {path}: {error}\n  Run this file from the unpacked bundle "
                 "(examples/python/snow.py beside lib/).")


class Snow:
    """The plug-in with its services, a frame buffer and the script sent."""

    def __init__(self):
        self.host = load_library(HOST_LIBRARY, ctypes.RTLD_GLOBAL)  # first, and global
        self.services = Services(WIDTH, HEIGHT)
        self.host.FlakefallHostSetServices.restype = None
        self.host.FlakefallHostSetServices(*self.services.callbacks)
        self.plugin = load_library(PLUGIN, ctypes.RTLD_LOCAL)
        self.plugin.Initialize.restype = ctypes.c_uint32
        self.plugin.Message.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32)]
        self.plugin.Draw.argtypes = [ctypes.c_void_p, ctypes.POINTER(DrawRect)]
        self.seed = self.plugin.Initialize()
        if self.seed == 0:
            sys.exit(f"snow.py: the plug-in did not find the services: {HOST_LIBRARY} must be loaded "
                     "with RTLD_GLOBAL before Initialize")
        for line in SCRIPT:
            self.send(line)
        # The frame is 24-bit, lowest row first, in the pictures' channel
        # order: BMP's blue, green, red.
        self.frame = (ctypes.c_uint8 * (WIDTH * HEIGHT * 3))()
        self.background = bytes(reversed(BACKGROUND)) * (WIDTH * HEIGHT)
        self.screen = DrawRect(0, 0, WIDTH, HEIGHT)

    def send(self, line):
        """One command; returns what "n" answers (0 for the others)."""
        text = ctypes.create_string_buffer(line.encode("ascii"))  # writable: "i" splits it in place
        result = ctypes.c_int32(0)
        self.plugin.Message(text, ctypes.byref(result))
        return result.value

    def step(self):
        """One tick and one frame: the scene repainted, the snow over it."""
        self.plugin.Timer()
        ctypes.memmove(self.frame, self.background, len(self.background))
        self.plugin.Draw(self.frame, ctypes.byref(self.screen))

    def rgb_rows(self):
        """The frame as top-down red, green, blue rows (PPM's and pygame's)."""
        bgr = bytes(self.frame)
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        row = WIDTH * 3
        return b"".join(bytes(rgb[y * row:(y + 1) * row]) for y in range(HEIGHT - 1, -1, -1))

    def finalize(self):
        self.plugin.Finalize()


def write_ppm(path, snow):
    """The frame as a binary PPM, under a temporary name until complete."""
    part = path + ".part"
    with open(part, "wb") as file:
        file.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
        file.write(snow.rgb_rows())
    os.replace(part, path)


def play_window(snow):
    os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
    try:
        import pygame  # pylint: disable=import-outside-toplevel
    except ImportError:
        sys.exit("snow.py: --window needs pygame (Debian: apt-get install python3-pygame)")
    pygame.display.init()  # the window alone: no sound device needed
    window = pygame.display.set_mode((WIDTH, HEIGHT))
    pygame.display.set_caption("flakefall from Python")
    clock = pygame.time.Clock()
    running = True
    while running:
        for event in pygame.event.get():
            if event.type == pygame.QUIT or (event.type == pygame.KEYDOWN and event.key in (pygame.K_q, pygame.K_ESCAPE)):
                running = False
        snow.step()
        window.blit(pygame.image.frombuffer(snow.rgb_rows(), (WIDTH, HEIGHT), "RGB"), (0, 0))
        pygame.display.flip()
        clock.tick(TICKS_PER_SECOND)
    pygame.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("frame", nargs="?", metavar="FRAME.ppm", help="where the last of 60 frames goes")
    parser.add_argument("--window", action="store_true", help="play in a pygame window until closed (q, Esc)")
    args = parser.parse_args()
    if not args.window and not args.frame:
        parser.error("give FRAME.ppm, or --window")

    snow = Snow()
    if args.window:
        play_window(snow)
    else:
        for _ in range(FRAMES):
            snow.step()
        flakes = snow.send("n")
        try:
            write_ppm(args.frame, snow)
        except OSError as error:
            sys.exit(f"snow.py: cannot write {args.frame}: {error.strerror}")
        print(f"snow.py: seed 0x{snow.seed:08x}, {flakes} flakes; frame {FRAMES} written to {args.frame}")
    snow.finalize()
    # Only now may the host library, the callbacks and the plug-in go.
    return 0


if __name__ == "__main__":
    sys.exit(main())
