#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus into fuzz/corpus/ (the input format is in
README.md). Run it again after changing the format and commit the result."""
import pathlib
import struct

RAW, PARAMETERS, IMAGES, LETTER, PICTURE, TICKS, DRAW, PLATFORM, FINALIZE = range(9)
INITIALIZE, CALL_BACK = 12, 13


def header(width, height, largest, trouble):
    # Size classes 0 to 3 as they are; 4 to 7 sit at 12 to 15 (bit 6 set).
    flags = (largest if largest < 4 else 0x40 | largest) | (0x80 | trouble << 3 if trouble is not None else 0)
    return struct.pack("<HHB", width - 1, height - 1, flags)


class Seed:
    def __init__(self, width, height, largest=3, trouble=None):
        """largest: the size class, 0..7 (sides up to 16, 64, 160, 400, 1024 x 768, a 32 x 4096 and a
        4096 x 32 strip, 64); trouble: 0..7 or None."""
        self.data = header(width, height, largest, trouble)

    def op(self, code, *values):
        self.data += bytes([code, *values])
        return self

    def text(self, text):
        raw = text.encode()
        assert len(raw) < 40
        return self.op(RAW, len(raw), *raw)

    def picture(self, slot, width, height, key, pattern, seed=1, sparse=4):
        """Small pictures (sides up to 40) with the given pixel pattern."""
        self.op(PICTURE, slot, 0, width - 1, height - 1)
        self.data += struct.pack("<IBI", key, pattern, seed)
        if pattern == 2:
            self.data += bytes([sparse])
        return self

    def medium(self, slot, width, height, key, pattern, seed=1):
        self.op(PICTURE, slot, 5)
        self.data += struct.pack("<HHIBI", width - 1, height - 1, key, pattern, seed)
        return self

    def record(self, slot, kind, *values):
        """Kinds 6 (odd sizes), 7 (no pixel block), 8 (record untouched)."""
        return self.op(PICTURE, slot, kind, *values)

    def thin(self, slot, shape, wide=True, key=4, pattern=1, seed=5):
        """Kind 9: shape 0 as wide and 1 as tall as the field allows, 2 wider than any picture,
        3 the largest picture (65535 wide or tall), which takes the field beyond 16 bits."""
        self.op(PICTURE, slot, 9, shape)
        self.data += bytes([0, 0] if shape < 2 else [0] if shape == 2 else [0 if wide else 1])
        self.data += struct.pack("<IBI", key, pattern, seed)
        return self

    def tall(self, slot, height, key=4, pattern=1, seed=5):
        """Kind 10: a picture 1 wide and 500 to 3999 high, a tall field a fill can still cross."""
        self.op(PICTURE, slot, 10, 0)
        self.data += struct.pack("<HIBI", height - 500, key, pattern, seed)
        return self

    def initialize(self, width, height, largest=3, trouble=None):
        """A second Initialize with this screen."""
        self.op(INITIALIZE)
        self.data += header(width, height, largest, trouble)
        return self

    def call_back(self, services, action, times=1, then=None):
        """The next `times` calls of the services in `services` (bits: 1 AllocDIB, 2 FreeDIB, 4
        VelmGetWindowSize) call back: action 0 to 8 sends "x", "i,p0,p1,p2", "i,p3,p3,p3", "n",
        "s,1,1,0,0,0", "e", "h", "p" or "r", 9 ticks, 10 draws, 11 calls Finalize, 12 Initialize;
        `then`, when given, is a second action after it."""
        second = 0 if then is None else then + 1
        return self.op(CALL_BACK, services - 1, action, times - 1 + 3 * second)

    def ticks(self, count):
        while count > 0:
            self.op(TICKS, min(count, 64) - 1)
            count -= 64
        return self

    def draw(self, rect=None):
        if rect is None:
            return self.op(DRAW, 0)
        self.op(DRAW, 1)
        self.data += struct.pack("<HHHH", *rect)
        return self

    def draw_off_screen(self, rect, near=True):
        """A rectangle off the screen: near, the screen's own grown by -2 to 2 on each side (left,
        top, right, bottom deltas); else these four coordinates as they are."""
        self.op(DRAW, 7)
        self.data += struct.pack("<HHHH", *[0, 0, 0, 0])
        self.data += struct.pack("<hhhh", *rect) + bytes([0 if near else 1])
        return self


def basic():
    s = Seed(64, 48, largest=1)
    s.picture(0, 16, 16, 0x102030, 2, seed=7, sparse=8)
    s.picture(1, 8, 8, 0x405060, 3, seed=9)
    s.picture(2, 5, 3, 0x708090, 1, seed=11)
    s.text("s,4,4,1,3,5").text("i,p0,p1,p2").text("f").draw().ticks(40).draw((5, 30, 40, 10))
    s.text("n").text("h").ticks(64).text("n").ticks(128).text("n").draw()
    s.text("h").ticks(20).text("f").draw().text("e").ticks(3).draw().text("p").ticks(5).draw().text("r").ticks(5).text("x").draw()
    return s


def numbers():
    s = Seed(160, 120, largest=2)
    s.picture(0, 12, 9, 1, 2, seed=3).picture(1, 7, 7, 2, 3).picture(2, 3, 3, 3, 1)
    s.text("i,p0,p1,p2")
    for text in ("s,-10,2147483647,-2147483648,99999,-10", "s,0,0,0,0,360", "s4,4,0,3,5",
                 "s,4,4,0,2.5,3", "s,1,1,-400,70000,1000", "s,-5,-5,319,-65536,-2147483648",
                 "s,320,320,-320,200,359", "s", "s,", "s,2,3"):
        s.text(text).ticks(20).draw()
    s.op(PARAMETERS, 3, 0, 5, 2, 13, 0, 2, 14, 0, 2, 15, 0, 2, 16, 0, 2, 17).ticks(10).draw()
    return s


def records():
    s = Seed(40, 30, largest=1)
    s.picture(0, 6, 4, 5, 2)
    s.record(1, 6, 0, 4, 0)  # width 0 with an empty pixel block
    s.record(2, 7, 5, 5)     # no pixel block
    s.record(3, 8)           # the host leaves the record as it came
    s.thin(4, 0).thin(5, 1).thin(6, 2)
    s.text("s,2,3,1,4,7")
    for text in ("i,p0,p1,p2", "i,p2,p0,p3", "i,p4,p0,p0", "i,p5,p0,p0", "i,p6,p6,p0", "i,p9,,p0",
                 "i", "i,", "i,p0", "i,p0,p0", "i,p0,p0,p0,p0", "i,,,,,", "i;p0,p0,p0"):
        s.text(text).ticks(30).draw().text("n")
    s.thin(7, 3).text("i,p0,p7,p0").ticks(30).draw().text("h").ticks(64).text("n")
    s.thin(7, 3, wide=False).text("i,p0,p7,p0").ticks(30).draw().text("h").ticks(64).text("n")
    return s


def failures():
    s = Seed(100, 80, largest=2)
    s.picture(0, 10, 10, 9, 1).picture(1, 4, 4, 9, 2)
    s.text("s,3,2,-2,5,11")
    s.op(PLATFORM, 0, 0).text("i,p0,p1,p0").ticks(5).draw()  # the pixel block fails
    s.op(PLATFORM, 0, 1).text("i,p0,p1,p0").ticks(5).draw()  # pixels and flakes fail
    s.op(PLATFORM, 2).text("i,p0,p1,p0").text("f").draw()
    s.op(PLATFORM, 1, 64, 0, 0, 0).text("s,1,1,0,0,0").ticks(5).draw()  # blocks over 65 bytes fail
    s.op(PLATFORM, 2).text("s,1,1,0,0,0").text("f").op(FINALIZE).draw().text("f").text("n")
    s.text("i,p0,p1,p0").text("f").draw()
    return s


def inert(trouble):
    s = Seed(50, 50, largest=1, trouble=trouble)
    s.picture(0, 4, 4, 1, 1)
    s.text("s,1,1,1,1,1").text("i,p0,p0,p0").text("f").ticks(10).draw().text("n").text("x")
    return s


def heavy():
    # The most work one input may do: tall pictures on the largest screen.
    s = Seed(400, 400, largest=3)
    s.medium(0, 6, 300, 0, 3).medium(1, 40, 40, 0, 1).medium(2, 300, 20, 0, 3)
    s.text("s,1,1,3,40,7").text("i,p0,p1,p2").text("f")
    for _ in range(20):
        s.ticks(64).draw()
    return s


def screens():
    # Beyond 400 pixels, a tall strip with a tall field, and a second Initialize.
    s = Seed(1024, 768, largest=4)
    s.picture(0, 16, 16, 0x102030, 2, seed=7, sparse=8).picture(1, 8, 8, 0x405060, 3, seed=9)
    s.text("s,4,6,2,9,5").text("i,p0,p1,p1").text("f").draw().ticks(10).draw((100, 50, 900, 700))
    s.initialize(640, 480, largest=4).ticks(5).draw().text("i,p1,p0,p1").text("f").draw()
    s.initialize(30, 30, largest=1, trouble=4).ticks(5).draw().text("n")
    return s


def tall_field():
    s = Seed(32, 4000, largest=5)
    s.tall(0, 3900).picture(1, 3, 5, 1, 1)
    s.text("s,1,40,1,3,7").text("i,p0,p1,p1").text("f").draw().ticks(64).draw().text("n")
    s.text("s,3,97,0,0,0").text("f").draw().text("h").ticks(64).text("n")
    return s


def host_faults():
    # Services that call back, rectangles off the screen, a second Initialize that leaves the
    # plug-in inert: decoded harmlessly while the driver's kHostFaultInputs is off.
    seeds = {}
    s = Seed(64, 48, largest=1)
    s.picture(0, 9, 9, 1, 2, seed=3).picture(1, 7, 7, 2, 3).picture(2, 5, 5, 3, 1).picture(3, 3, 3, 4, 1)
    s.text("s,3,2,1,3,5").text("i,p0,p1,p2").text("f")
    for services, action in ((2, 0), (2, 2), (1, 1), (1, 3), (3, 9), (3, 10), (1, 4), (2, 5)):
        s.call_back(services, action).text("i,p0,p1,p2").text("n").ticks(3).draw()
    seeds["call-back"] = s
    # Services that call Finalize (then "n"), or Initialize, also from a repeated Initialize.
    s = Seed(64, 48, largest=1)
    s.picture(0, 9, 9, 1, 2, seed=3).picture(1, 7, 7, 2, 3).picture(2, 5, 5, 3, 1)
    s.text("s,3,2,1,3,5")
    for services, action, then, times in ((1, 11, 3, 1), (2, 11, 3, 1), (2, 3, 11, 2), (3, 11, None, 3),
                                          (1, 12, 11, 1), (2, 11, 9, 3), (4, 11, 3, 1), (4, 12, 3, 1)):
        s.text("i,p0,p1,p2").text("f").call_back(services, action, times, then)
        if services == 4:
            s.initialize(64, 48, largest=1)
        else:
            s.text("i,p0,p1,p2")
        s.text("n").text("f").ticks(3).draw()
    seeds["call-back-finalize"] = s
    s = Seed(64, 48, largest=1)
    s.picture(0, 9, 9, 1, 2, seed=3).text("s,1,1,1,3,5").text("i,p0,p0,p0").text("f")
    for rect in ((0, 0, 1, 0), (0, -1, 0, 0), (0, 0, 0, 1), (-2, -2, 2, 2)):
        s.draw_off_screen(rect).ticks(2)
    for rect in ((-30000, -30000, 30000, 30000), (100, 100, 200, 200), (-50, 10, -1, 20)):
        s.draw_off_screen(rect, near=False).ticks(2)
    seeds["off-screen"] = s
    s = Seed(64, 48, largest=1)
    s.picture(0, 9, 9, 1, 2, seed=3).text("s,1,1,1,3,5").text("i,p0,p0,p0").text("f")
    s.initialize(64, 48, largest=1, trouble=4).text("n").text("x").ticks(3).draw().text("n")
    s.initialize(64, 48, largest=1).text("i,p0,p0,p0").text("f").draw()
    s.initialize(64, 48, largest=1, trouble=1).text("n").text("i,p0,p0,p0").draw()
    seeds["initialize-inert"] = s
    return seeds


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    seeds = {"basic": basic(), "numbers": numbers(), "records": records(), "failures": failures(),
             "no-alloc-dib": inert(1), "bad-screen": inert(6), "heavy": heavy(), "screens": screens(),
             "tall-field": tall_field(), **host_faults()}
    for name, seed in seeds.items():
        (corpus / name).write_bytes(seed.data)


if __name__ == "__main__":
    main()
