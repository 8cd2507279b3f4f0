/*
 * Drives the plug-in's exported functions through an in-memory host and reports what goes wrong as
 * lines of text. RunExportCheck resets the host, loads the library, hands a CheckRun to one check,
 * then finalizes, asks the host for misuse of its services and unloads. The checks send command
 * texts, tick and draw, and compare live counts, painted bytes and the host's log with values
 * worked out beforehand. Screen size, pictures, log and service hook belong to the host and are
 * shared, so a check that changes them relies on the reset before the next one, and a hook must be
 * cleared before the variables it refers to go away.
 */
#include "export_checks.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace hostside {
namespace {

constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
constexpr uint32_t kKey = 0x203040;
// With one-pixel pictures and interval and speed 1, this height gives (65535 + 1) / 1 + 2 = 65538
// slots a layer, the count FillOnTheTallestScreenIsQuick expects.
constexpr int32_t kMaxScreenSide = 65535;

const char kParameters[] = "s,4,4,1,3,5";
const char kPictures[] = "i,near.bmp,middle.bmp,far.bmp";

// Capacities for kParameters on a 640x480 screen, worked out by hand. Layers
// get interval/speed 4/4, 3/3 and 2/2; with pictures up to 16 high the field
// is 496 high: round(496 / 16) + 2 = 33, round(55.1) + 2 = 57, 124 + 2 = 126.
constexpr int32_t kFullCount = 33 + 57 + 126;
// The slowest layer falls 2 a tick: a flake at the top passes 496 on the
// 249th tick.
constexpr int kTicksToLeaveTheField = 249;

void AddPictures() {
  AddPicture("near.bmp", RoundFlake(16, 16, kKey, 0xFFFFFF, 0xC0D0E0));
  AddPicture("middle.bmp", RoundFlake(12, 12, kKey, 0xE0E0F0, 0xA0B0C0));
  // The same flake under a name with a leading space. ISplitsItsNamesInPlace sends that name and
  // still expects kFullCount, so this entry must keep the size of the one above.
  AddPicture(" middle.bmp", RoundFlake(12, 12, kKey, 0xE0E0F0, 0xA0B0C0));
  AddPicture("far.bmp", RoundFlake(8, 8, kKey, 0xB0B0B0, 0x808890));
  // Twice the sizes of the first set, so that the field grows from 496 to 512 rows and the
  // capacities change with it.
  AddPicture("near32.bmp", RoundFlake(32, 32, kKey, 0xFFFFFF, 0xC0D0E0));
  AddPicture("middle24.bmp", RoundFlake(24, 24, kKey, 0xE0E0F0, 0xA0B0C0));
  AddPicture("far16.bmp", RoundFlake(16, 16, kKey, 0xB0B0B0, 0x808890));
  AddPicture("dot.bmp", RoundFlake(1, 1, kKey, 0xFFFFFF, 0xFFFFFF));
}

// The expected seed is the low 32 bits of FreeDIB's address. On a 64-bit target the cast drops the
// upper half: 0x7F1234567890 gives 0x34567890.
uint32_t SeedRule(FreeDIBFn freeDIB) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(freeDIB)); }

// Checks the seed on each use, so a check that initializes several times tests the result each
// time. The screen size has to be set before this call, because Initialize asks the host for it.
void Start(CheckRun &run) {
  const uint32_t seed = run.Api().initialize();
  run.ExpectEqual(seed, SeedRule(run.Setup().services.freeDIB), "Initialize's result (the FreeDIB seed)");
}

// Parameters and pictures go before "f", since the capacities that "f" fills come from both. On
// the 640x480 screen the live count is then kFullCount.
void StartFull(CheckRun &run) {
  Start(run);
  run.Send(kParameters);
  run.Send(kPictures);
  run.Send("f");
}

// A frame buffer with guard bytes on both sides (more rows than a sprite is
// tall) and a byte pattern that no sprite colour repeats for long.
struct GuardedFrame {
  // 40 rows of 640 pixels, 76800 bytes on either side. A sprite that runs over the top or bottom
  // edge lands here, where the comparison sees it, and not in foreign memory.
  static constexpr size_t kGuard = 40 * size_t{kScreenWidth} * 3;
  std::vector<uint8_t> bytes;

  GuardedFrame() : bytes(2 * kGuard + size_t{kScreenWidth} * kScreenHeight * 3) {
    // 131 is odd, so the values repeat only after 256 bytes: 7, 138, 13, 144 and so on. The
    // pattern depends on nothing but the index, which is why two new frames are equal and one can
    // serve as the untouched copy of another.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  }
  // The address the plug-in gets as its frame, just past the first guard.
  uint8_t *Frame() { return bytes.data() + kGuard; }
  // Rows are stored bottom up. Screen row 479, column 0 is the first pixel after the guard; row 0,
  // column 0 lies 479 * 640 * 3 = 919680 bytes further on.
  size_t Offset(int32_t column, int32_t row) const {
    return kGuard +
           (static_cast<size_t>(kScreenHeight - 1 - row) * kScreenWidth + static_cast<size_t>(column)) * 3;
  }
};

void Draw(CheckRun &run, GuardedFrame &frame, DrawRect rect) { run.Api().draw(frame.Frame(), &rect); }

// Compares totals since the host was reset, so Start has to be the first thing here that calls the
// plug-in.
void InitializeReturnsTheSeedOfFreeDIB(CheckRun &run) {
  Start(run);
  run.ExpectEqual(Log().windowSizeCalls, 1, "VelmGetWindowSize calls during Initialize");
  run.ExpectEqual(static_cast<int64_t>(Log().allocNames.size()), 0, "AllocDIB calls during Initialize");
}

// Also runs on the host without AllocDIB, so it asserts nothing about live counts. The comparison
// with 1 is made inside CheckRun::Tick.
void TimerReturnsOneInEveryState(CheckRun &run) {
  Start(run);
  // Each step's commands, then three ticks that must all return 1.
  const std::vector<std::vector<std::string>> steps = {
      {},                         // no parameters, no pictures
      {"p"},                      // paused, no storage
      {"r", kParameters},         // parameters only
      {kPictures},                // storage
      {"f"},                      // full
      {"p"},                      // paused with storage
      {"h"},                      // stopping while paused
      {"r"},                      // stopping
      {"e"},                      // emptied
      {"x"},                      // released
      {"p", "x", "s,0,0,0,0,0"},  // storage without pictures, paused
  };
  // The plug-in's state carries over from step to step, so the order of the table matters: "h" is
  // sent while the "p" before it still holds, and the next "r" lifts the pause but not the stop.
  for (const auto &step : steps) {
    for (const std::string &text : step) run.Send(text);
    for (int i = 0; i < 3; ++i) run.Tick();
  }
}

void OnlyNWritesTheResultCell(CheckRun &run) {
  Start(run);
  run.ExpectEqual(run.Count(), 0, "\"n\" before any command");
  // The last three entries load and fill again after "x" and the malformed texts, because the
  // counts checked after the loop need a full field.
  const char *const texts[] = {
      kParameters, kPictures, "f",         "h",       "p",     "r", "e", "x",  // every command but "n"
      "",          "N",       "S",         "q",       "x,1",    // other letters, or extra bytes
      "i",         "s",       "i,",        "s,",      "i,a,b",  // arguments missing
      "f",         "r",       kParameters, kPictures, "f",      // back to full
  };
  for (const char *text : texts) {
    run.ExpectEqual(run.Send(text), CheckRun::kUntouched, std::string("result cell after \"") + text + "\"");
  }
  // The cell goes in as -7, which can be no live count, so a cell that was left alone cannot pass
  // for an answer.
  run.ExpectEqual(run.Send("n", -7), kFullCount, "\"n\" after filling");
  run.ExpectEqual(run.Send("n?", -7), kFullCount, "\"n?\" (only byte 0 counts)");
}

// Covers Finalize before Initialize, twice in a row, and with flakes live. The live count is read
// only after the release, where 0 holds with or without AllocDIB, so both lists can use this
// check.
void FinalizeIsSafeAtAnyTime(CheckRun &run) {
  run.Api().finalize();  // before Initialize
  Start(run);
  run.Api().finalize();
  run.Api().finalize();
  run.Send(kParameters);
  run.Send(kPictures);
  run.Send("f");
  run.Tick();
  run.Api().finalize();
  run.Api().finalize();
  run.ExpectEqual(run.Count(), 0, "live count after Finalize");
  run.Tick();
  GuardedFrame frame;
  const std::vector<uint8_t> before = frame.bytes;
  Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
  run.Expect(frame.bytes == before, "Draw after Finalize paints nothing");
}

// Capacities from the pictures' sizes: a table of two sets of pictures.
void FillReachesTheSumOfCapacities(CheckRun &run, const std::string &pictures, int32_t expected) {
  Start(run);
  run.Send(kParameters);
  run.Send(pictures);
  run.ExpectEqual(run.Count(), 0, "live count before \"f\"");
  // Worked for the larger set: 480 + 32 = 512 rows; 512 / 16 = 32, 512 / 9 = 56.9 rounded to 57,
  // 512 / 4 = 128, each plus 2, make 34 + 59 + 130 = 223.
  run.Send("f");
  run.ExpectEqual(run.Count(), expected, "live count after \"" + pictures + "\" and \"f\"");
  run.Tick();
  run.ExpectEqual(run.Count(), expected, "live count one tick after filling");
  // Three names from the one "i": neither the fill nor the tick may ask the host for a picture
  // again.
  run.ExpectEqual(static_cast<int64_t>(Log().allocNames.size()), 3, "AllocDIB calls");
}

void ISplitsItsNamesInPlace(CheckRun &run) {
  Start(run);
  run.Send(kParameters);
  std::string text;
  // Calls the host's Send directly, because CheckRun::Send does not hand back the text as the
  // plug-in left it.
  Send(run.Api().message, "i,near.bmp, middle.bmp,far.bmp", CheckRun::kUntouched, &text);
  // The array holds zero bytes inside the text, so the string is built with an explicit length;
  // from the pointer alone it would stop after "near.bmp". sizeof counts 31 bytes, and less the
  // closing zero that is 30, the length of the text sent.
  const char split[] = "i,near.bmp\0 middle.bmp\0far.bmp";
  run.Expect(text == std::string(split, sizeof split - 1), "the text is split at its commas in place");
  const std::vector<std::string> expected = {"near.bmp", " middle.bmp", "far.bmp"};
  run.Expect(Log().allocNames == expected, "AllocDIB gets the names exactly as split, spaces kept");
  // Runs to the end of the shorter log, so a missing FreeDIB call does not index past it. The
  // count after the loop reports that case.
  for (size_t i = 0; i < Log().allocRecords.size() && i < Log().freeRecords.size(); ++i) {
    run.Expect(Log().allocRecords[i] == Log().freeRecords[i],
               "FreeDIB " + std::to_string(i) + " gets the record AllocDIB " + std::to_string(i) + " filled");
  }
  // The records go back during "i" itself: no "f", tick or Finalize has come yet.
  run.ExpectEqual(static_cast<int64_t>(Log().freeRecords.size()), 3, "FreeDIB calls right after \"i\"");
  run.Send("f");
  run.ExpectEqual(run.Count(), kFullCount, "live count after \"f\"");
}

void PicturesTheHostCannotLoad(CheckRun &run) {
  Start(run);
  run.Send(kParameters);
  // A middle picture that fails leaves its record as the plug-in passed it;
  // the near one still decides storage.
  run.Send("i,near.bmp,missing.bmp,far.bmp");
  run.Send("f");
  // The field's height comes from the tallest picture. The near one, 16 high, is still there, so
  // the field stays at 496 rows and the capacities do not change.
  run.ExpectEqual(run.Count(), kFullCount, "live count with the middle picture missing");
  GuardedFrame frame;
  // What this draw paints is not compared; it has to come back with one layer's picture missing.
  Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
  // Without a near picture there is no storage at all.
  run.Send("i,missing.bmp,missing.bmp,missing.bmp");
  run.Send("f");
  run.ExpectEqual(run.Count(), 0, "live count with no picture loaded");
  const GuardedFrame blank;
  // Puts the pattern back after the first draw, so that the comparison below sees the second draw
  // alone.
  frame = blank;
  Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
  run.Expect(frame.bytes == blank.bytes, "nothing is drawn without pictures");
  // Two "i" commands of three names each. Names the host cannot load are logged as well.
  run.ExpectEqual(static_cast<int64_t>(Log().allocNames.size()), 6, "AllocDIB calls");
}

#if UINTPTR_MAX == 0xFFFFFFFFu
// With two 8 x 8 pictures, a 21833 x 21857 one makes the sprite block (its
// pixels and blit data) 2^32 + 4 bytes: on a 32-bit target that size must
// not wrap to 4 bytes (which the conversion would overrun) but count as a
// block that cannot be had.
void PicturesLargerThanTheAddressSpace(CheckRun &run) {
  Start(run);
  Picture huge;
  huge.width = 21833;
  huge.height = 21857;
  huge.block = PixelBlock::kOnePixel;
  AddPicture("huge.bmp", huge);
  run.Send(kParameters);
  run.Send("i,huge.bmp,far.bmp,far.bmp");
  // Even when the block cannot be had, the three records must go back to the host.
  run.ExpectEqual(static_cast<int64_t>(Log().freeRecords.size()), 3, "FreeDIB calls");
  for (int i = 0; i < 3; ++i) run.Tick();
  const GuardedFrame blank;
  GuardedFrame frame;
  Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
  run.Expect(frame.bytes == blank.bytes, "nothing is drawn without a picture block");
}
#endif

// Starting from a full field gives the longest run-out, since the slowest layer then has flakes at
// the top.
void StoppingRunsOutWithACountThatNeverRises(CheckRun &run) {
  StartFull(run);
  run.Send("h");
  int32_t previous = run.Count();
  run.ExpectEqual(previous, kFullCount, "live count right after \"h\"");
  int ticks = 0;
  // The limit, 4 * 249 = 996 ticks, ends the loop when the count never reaches 0, so that the
  // check fails instead of hanging. The expected end is 249: at 2 rows a tick a flake from row 0
  // is at 496 after 248 ticks and past it one tick later.
  while (previous > 0 && ticks < 4 * kTicksToLeaveTheField) {
    run.Tick();
    ++ticks;
    const int32_t now = run.Count();
    // Recorded only on a rise, so the message can name the two counts and the tick.
    if (now > previous) {
      run.Expect(false, "live count rose from " + std::to_string(previous) + " to " + std::to_string(now) +
                            " on tick " + std::to_string(ticks));
    }
    previous = now;
  }
  run.ExpectEqual(previous, 0, "live count after stopping");
  run.Expect(ticks <= kTicksToLeaveTheField, "the last flake retires within " +
                                                 std::to_string(kTicksToLeaveTheField) + " ticks (took " +
                                                 std::to_string(ticks) + ")");
  for (int i = 0; i < 20; ++i) run.Tick();
  run.ExpectEqual(run.Count(), 0, "live count 20 ticks later: nothing restarts");
  GuardedFrame frame;
  const std::vector<uint8_t> before = frame.bytes;
  Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
  run.Expect(frame.bytes == before, "retired flakes are not drawn");
  // No "r" comes before it: "f" alone must bring back a field that was stopped.
  run.Send("f");
  run.ExpectEqual(run.Count(), kFullCount, "\"f\" after stopping fills again");
}

void ClearingThenOneTickStartsOneFlakePerLayer(CheckRun &run) {
  StartFull(run);
  // With ticks counted from 0 the next one would be number 5, a multiple of none of the intervals
  // 4, 3 and 2. Three flakes on the tick after "e" therefore show that the count started over.
  for (int i = 0; i < 5; ++i) run.Tick();
  run.Send("e");
  run.ExpectEqual(run.Count(), 0, "live count after \"e\"");
  run.Tick();
  run.ExpectEqual(run.Count(), 3, "live count one tick after \"e\"");
  run.Send("p");
  run.Send("e");
  run.Tick();
  run.ExpectEqual(run.Count(), 0, "a paused tick after \"e\" starts nothing");
  // The paused tick must not use up tick 0 either, or the three flakes would be missing from the
  // first tick after "r".
  run.Send("r");
  run.Tick();
  run.ExpectEqual(run.Count(), 3, "the first tick after \"r\"");
}

void DrawPaintsOnlyInsideItsRectangle(CheckRun &run) {
  StartFull(run);
  struct Case {
    DrawRect rect;
    // False means that painting is not required, not that it is forbidden: a single corner pixel
    // may or may not be covered by a flake.
    bool expectPaint;  // enough flakes lie in it to paint something
  };
  const Case cases[] = {
      {{0, 0, kScreenWidth, kScreenHeight}, true},
      {{100, 50, 420, 290}, true},
      {{0, 0, 1, 1}, false},
      {{kScreenWidth - 1, kScreenHeight - 1, kScreenWidth, kScreenHeight}, false},
      {{0, 0, kScreenWidth, 0}, false},
      {{kScreenWidth - 5, 0, kScreenWidth, kScreenHeight}, false},
  };
  // Several ticks, because the flakes move between them and meet the rectangles' edges at
  // different places.
  for (int tick = 0; tick < 8; ++tick) {
    run.Tick();
    for (const Case &c : cases) {
      // A new frame for each rectangle, so that paint from an earlier case cannot count as this
      // one's.
      GuardedFrame frame;
      const std::vector<uint8_t> before = frame.bytes;
      Draw(run, frame, c.rect);
      const std::string where = "rectangle " + std::to_string(c.rect.left) + "," +
                                std::to_string(c.rect.top) + "," + std::to_string(c.rect.right) + "," +
                                std::to_string(c.rect.bottom);
      bool outsideKept = true;
      bool insideChanged = false;
      for (int32_t row = 0; row < kScreenHeight; ++row) {
        for (int32_t column = 0; column < kScreenWidth; ++column) {
          // Offset turns the screen position into the bottom-up position in the buffer, so the
          // rectangle can be tested in screen coordinates.
          const size_t at = frame.Offset(column, row);
          const bool changed = std::memcmp(&frame.bytes[at], &before[at], 3) != 0;
          const bool inside =
              column >= c.rect.left && column < c.rect.right && row >= c.rect.top && row < c.rect.bottom;
          if (inside) insideChanged = insideChanged || changed;
          if (!inside && changed) outsideKept = false;
        }
      }
      // Where the second guard begins: 76800 + 640 * 480 * 3 = 998400. The pixel loop covers the
      // frame alone, so the guards are compared separately.
      const size_t end = frame.bytes.size() - GuardedFrame::kGuard;
      const bool guardsKept =
          std::equal(before.begin(), before.begin() + GuardedFrame::kGuard, frame.bytes.begin()) &&
          std::equal(before.begin() + static_cast<std::ptrdiff_t>(end), before.end(),
                     frame.bytes.begin() + static_cast<std::ptrdiff_t>(end));
      run.Expect(outsideKept, where + ": nothing outside it changes");
      run.Expect(guardsKept, where + ": nothing outside the frame buffer changes");
      if (c.expectPaint) run.Expect(insideChanged, where + ": flakes are painted");
    }
  }
}

// Flakes move in Timer and not in Draw. Other checks build on this when they draw twice within one
// tick and compare the results.
void PausedFramesRepeat(CheckRun &run) {
  StartFull(run);
  const DrawRect full{0, 0, kScreenWidth, kScreenHeight};
  GuardedFrame first;
  GuardedFrame second;
  run.Tick();
  Draw(run, first, full);
  Draw(run, second, full);
  run.Expect(first.bytes == second.bytes, "two draws between ticks paint the same bytes");
  run.Send("p");
  run.Tick();
  GuardedFrame paused;
  Draw(run, paused, full);
  run.Expect(paused.bytes == first.bytes, "a paused tick changes no pixel");
  run.Send("r");
  run.Tick();
  GuardedFrame resumed;
  Draw(run, resumed, full);
  run.Expect(resumed.bytes != first.bytes, "the first tick after \"r\" moves the flakes");
}

// Large frames are painted in bands; each row must still get what a Draw of
// that row alone paints, which is what one pass over the whole rectangle
// gives: on large screens, with pictures taller than a band, after ticks.
void LargeDrawsPaintWhatTheirRowsPaint(CheckRun &run) {
  struct Case {
    int32_t width;
    int32_t height;
    const char *parameters;
    const char *pictures;
    int ticks;
    DrawRect rect;
  };
  // The cases differ in screen, drift, number of ticks and picture height, from 16 to 170 rows.
  // The last rectangle starts and ends inside the screen, so its edges are tested away from those
  // of the frame.
  const Case cases[] = {
      {1920, 1080, "s,1,1,2,8,5", "i,near32.bmp,middle24.bmp,far16.bmp", 3, {0, 0, 1920, 1080}},
      {1600, 900, "s,1,3,-4,20,7", "i,tall.bmp,wide.bmp,middle24.bmp", 17, {0, 0, 1600, 900}},
      {1700, 1000, "s,2,5,3,30,11", "i,wide.bmp,tall.bmp,near32.bmp", 40, {13, 101, 1650, 977}},
  };
  AddPicture("tall.bmp", RoundFlake(21, 170, kKey, 0xF0F0F0, 0x9090A0));
  AddPicture("wide.bmp", RoundFlake(90, 40, kKey, 0xD0E0F0, 0x607080));
  for (const Case &c : cases) {
    const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.pictures;
    // Before Start, because Initialize is where the plug-in asks for the screen size.
    SetScreenSize(c.width, c.height);
    Start(run);
    run.Send(c.parameters);
    run.Send(c.pictures);
    run.Send("f");
    for (int tick = 0; tick < c.ticks; ++tick) run.Tick();
    std::vector<uint8_t> whole(static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 3);
    for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i * 131 + 7);
    // Both buffers start from the same pattern, so rows and columns outside the rectangle must
    // stay equal too and the whole buffers can be compared.
    std::vector<uint8_t> rows = whole;
    const std::vector<uint8_t> background = whole;
    run.Api().draw(whole.data(), &c.rect);
    // One draw per row into the same buffer, without a tick in between, so both buffers show the
    // same flakes.
    for (int32_t row = c.rect.top; row < c.rect.bottom; ++row) {
      const DrawRect one{c.rect.left, row, c.rect.right, row + 1};
      run.Api().draw(rows.data(), &one);
    }
    // Without this, two draws that both painted nothing would agree and pass.
    run.Expect(whole != background, where + ": flakes are painted");
    const auto mismatch = std::mismatch(whole.begin(), whole.end(), rows.begin());
    // Index of the first differing byte. The buffer is bottom up, so this is the lowest differing
    // row on the screen. With no difference it is the buffer's size and the message would give row
    // -1, but then the message is not kept.
    const auto at = static_cast<size_t>(mismatch.first - whole.begin());
    run.Expect(mismatch.first == whole.end(),
               where + ": the whole rectangle and its rows one by one differ at screen row " +
                   std::to_string(c.height - 1 -
                                  static_cast<int32_t>(at / (size_t{3} * static_cast<size_t>(c.width)))) +
                   ", column " + std::to_string(at % (size_t{3} * static_cast<size_t>(c.width)) / 3));
    // Releases this case's pictures before the screen changes size for the next one.
    run.Api().finalize();
  }
}

// The part of a rectangle on the screen; empty ones as {0, 0, 0, 0}.
DrawRect OnScreen(DrawRect rect) {
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  rect.right = std::min(rect.right, kScreenWidth);
  rect.bottom = std::min(rect.bottom, kScreenHeight);
  // A rectangle wholly to the right, such as 700 to 740, is cut to 700 to 640. Left is then past
  // right, and it counts as empty.
  if (rect.left >= rect.right || rect.top >= rect.bottom) return {0, 0, 0, 0};
  return rect;
}

// A host off by one (or more) in its rectangle: Draw paints what the part on
// the screen gets, and nothing outside the frame.
void DrawCutsRectanglesToTheScreen(CheckRun &run) {
  StartFull(run);
  // Besides overhangs of a few pixels there are rectangles wholly outside, one with its sides
  // swapped, and one from INT_MIN to INT_MAX, whose width does not fit in 32 bits.
  const DrawRect rects[] = {
      {0, 0, kScreenWidth + 1, kScreenHeight},
      {0, -1, kScreenWidth, kScreenHeight},
      {0, 0, kScreenWidth, kScreenHeight + 1},
      {-1, 0, kScreenWidth, kScreenHeight},
      {-20, -20, kScreenWidth + 20, kScreenHeight + 20},
      {100, -30, 300, 10},
      {kScreenWidth - 10, kScreenHeight - 10, kScreenWidth + 30, kScreenHeight + 30},
      {kScreenWidth + 60, 0, kScreenWidth + 100, kScreenHeight},  // wholly off the screen
      {0, -40, kScreenWidth, -1},
      {0, kScreenHeight + 10, kScreenWidth, kScreenHeight + 100},
      {-50, 100, -1, 200},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
      {600, 400, 10, 10},  // right of left, bottom above top
  };
  for (int tick = 0; tick < 8; ++tick) {
    run.Tick();
    for (const DrawRect &rect : rects) {
      GuardedFrame asGiven;
      Draw(run, asGiven, rect);
      GuardedFrame cut;
      Draw(run, cut, OnScreen(rect));
      // Compares frame and guards together. A pixel painted one column past the right edge would
      // land at the start of another row, inside the frame, so looking at the guards alone would
      // miss it.
      run.Expect(asGiven.bytes == cut.bytes,
                 "rectangle " + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                     std::to_string(rect.right) + "," + std::to_string(rect.bottom) +
                     " paints what its part on the screen does, tick " + std::to_string(tick));
    }
  }
}

// What a host's service may do to the plug-in from inside: a host bug, never
// to become a corruption.
struct CallBack {
  // Names the action in failure messages.
  const char *what;
  std::function<void(CheckRun &)> act;
};

// Each action would show afterwards if it took effect: other parameters or pictures change the
// counts, "f" and Timer start flakes, "p" stops the next tick. Initialize, Draw and "n" also check
// what they return or paint while the outer call is still running.
const std::vector<CallBack> &CallBacks() {
  static const std::vector<CallBack> callBacks = {
      {"\"x\"", [](CheckRun &run) { run.Send("x"); }},
      {"\"i\" with smaller pictures", [](CheckRun &run) { run.Send("i,far.bmp,far.bmp,far.bmp"); }},
      {"\"s\"", [](CheckRun &run) { run.Send("s,1,1,0,0,0"); }},
      {"\"f\"", [](CheckRun &run) { run.Send("f"); }},
      {"\"p\"", [](CheckRun &run) { run.Send("p"); }},
      {"Timer", [](CheckRun &run) { run.Tick(); }},
      {"Initialize",
       [](CheckRun &run) {
         run.ExpectEqual(run.Api().initialize(), SeedRule(run.Setup().services.freeDIB),
                         "Initialize's result from inside a service");
       }},
      {"Draw",
       [](CheckRun &run) {
         GuardedFrame frame;
         const std::vector<uint8_t> before = frame.bytes;
         Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
         run.Expect(frame.bytes == before, "Draw from inside a service paints nothing");
       }},
      {"\"n\"", [](CheckRun &run) { run.ExpectEqual(run.Send("n", -7), 0, "\"n\" from inside a service"); }},
  };
  return callBacks;
}

// Calls `act` from inside the `call`-th call (from 0) of `service` during the
// next commands; a fresh count each time.
void CallBackFrom(const std::string &service, int call, const std::function<void()> &act) {
  // The counter is shared, so copies of the hook go on with one count. The hook holds its own
  // copies of the service name, call number and action, but the action may refer to the caller's
  // variables, which is why callers clear the hook after the command.
  auto calls = std::make_shared<int>(0);
  SetServiceHook([=](const std::string &name, DIBInfo *) {
    // Calls of other services are not counted. For call 2 the first two calls pass, the third
    // acts, and later ones find a higher count, so the action runs at most once.
    if (name == service && (*calls)++ == call) act();
  });
}

void ServicesThatCallBackChangeNothing(CheckRun &run) {
  Start(run);
  for (const char *service : {"AllocDIB", "FreeDIB"}) {
    // The first and the last of the three pictures: once with the whole load still to come, once
    // with it nearly done.
    for (int call : {0, 2}) {
      for (const CallBack &callBack : CallBacks()) {
        const std::string where =
            callBack.what + std::string(" from ") + service + " " + std::to_string(call);
        // Puts pause, parameters and tick count back to a known state, so that one combination
        // does not depend on the one before.
        run.Send("r");
        run.Send(kParameters);
        run.Send("e");  // tick 0: the next tick starts one flake per layer
        // The log grows over the whole check. Remembering its length lets the comparison look at
        // the names this "i" added.
        const size_t allocs = Log().allocNames.size();
        CallBackFrom(service, call, [&] { callBack.act(run); });
        run.Send(kPictures);
        SetServiceHook(nullptr);
        const std::vector<std::string> names(Log().allocNames.begin() + static_cast<std::ptrdiff_t>(allocs),
                                             Log().allocNames.end());
        // An inner "i" that reached the host would add far.bmp to this list.
        run.Expect(names == std::vector<std::string>{"near.bmp", "middle.bmp", "far.bmp"},
                   where + ": the pictures loaded are those of the outer \"i\"");
        run.Tick();
        // Three shows that the pause, fill or tick from inside did not carry over: a paused tick
        // would leave 0, a fill kFullCount.
        run.ExpectEqual(run.Count(), 3, where + ": live count one tick later");
        run.Send("f");
        run.ExpectEqual(run.Count(), kFullCount, where + ": live count after \"f\"");
      }
      // Finalize waits until the outer "i" is done, then releases everything.
      const std::string where = std::string("Finalize from ") + service + " " + std::to_string(call);
      CallBackFrom(service, call, [&] { run.Api().finalize(); });
      run.Send(kPictures);
      SetServiceHook(nullptr);
      run.Send("f");
      // The outer "i" has sent its three pictures, yet the Finalize put off until its end leaves
      // nothing to fill.
      run.ExpectEqual(run.Count(), 0, where + ": live count after \"f\"");
      GuardedFrame frame;
      const std::vector<uint8_t> before = frame.bytes;
      Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
      run.Expect(frame.bytes == before, where + ": nothing is left to draw");
    }
  }
  // A repeated Initialize whose VelmGetWindowSize sends commands.
  CallBackFrom("VelmGetWindowSize", 0, [&] {
    // Sent while Initialize is still waiting for the screen size; none of it may last beyond that
    // call.
    run.Send(kParameters);
    run.Send(kPictures);
    run.Send("f");
  });
  Start(run);
  SetServiceHook(nullptr);
  run.Send("f");
  run.ExpectEqual(run.Count(), 0, "commands from VelmGetWindowSize: live count after \"f\"");
}

// Runs what a service does from inside, one action after another: F
// (Finalize), I (Initialize), T (Timer), D (Draw) and M followed by a
// command text (Message), separated by ';'.
void RunServiceActions(CheckRun &run, const std::string &actions, const std::string &where) {
  size_t begin = 0;
  // The last action has no separator: end is then the text's size and begin goes one past it,
  // which ends the loop. "F;Mn" gives "F" with begin 2, then "Mn" with begin 5, past the size of
  // 4. An empty text or a trailing ';' gives an empty action, reported as unknown.
  while (begin <= actions.size()) {
    size_t end = actions.find(';', begin);
    if (end == std::string::npos) end = actions.size();
    const std::string action = actions.substr(begin, end - begin);
    begin = end + 1;
    if (action == "F") {
      run.Api().finalize();
    } else if (action == "I") {
      run.ExpectEqual(run.Api().initialize(), SeedRule(run.Setup().services.freeDIB),
                      where + ": Initialize's result from inside the service");
    } else if (action == "T") {
      run.Tick();
    } else if (action == "D") {
      GuardedFrame frame;
      const std::vector<uint8_t> before = frame.bytes;
      Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
      run.Expect(frame.bytes == before, where + ": Draw from inside the service paints nothing");
    } else if (action.size() > 1 && action[0] == 'M') {
      const std::string text = action.substr(1);
      // Initialize and "i" start by releasing: nothing is live while they
      // wait on the host.
      const int32_t expected = text[0] == 'n' ? 0 : CheckRun::kUntouched;
      run.ExpectEqual(run.Send(text), expected, where + ": result cell of \"" + text + "\" from inside");
    } else {
      // A misspelt entry in the action table fails the check instead of quietly doing nothing.
      run.Expect(false, where + ": unknown service action \"" + action + "\"");
    }
  }
}

}  // namespace

// Each service, on its first, second and third call, doing each of these
// from inside: a Finalize among them is put off until the outermost export
// returns and then releases everything, once, whatever else the service
// sent; without one the outer call does what it would have done.
void ServicesThatFinalize(CheckRun &run, const ServiceRowCheck &afterOuterCall) {
  static const char *const kServices[] = {"VelmGetWindowSize", "AllocDIB", "FreeDIB"};
  // "I" is the one entry without a Finalize. It shows that an Initialize from inside a picture
  // service does not throw away what the outer "i" loads.
  static const char *const kActions[] = {"F", "I", "F;I", "F;Mn", "F;I;Mn", "Mn;F", "F;Mi,a,b,c", "F;T;D;Mn"};
  for (const char *serviceName : kServices) {
    const std::string service = serviceName;
    const bool initializes = service == "VelmGetWindowSize";
    for (const char *actionsText : kActions) {
      const std::string actions = actionsText;
      for (int call = 0; call < 3; ++call) {
        const std::string where = service + " call " + std::to_string(call) + " doing " + actions;
        const bool finalizes = actions.find('F') != std::string::npos;
        // Starts full for each combination, so there are pictures and live flakes that the outer
        // call has to release.
        StartFull(run);
        const size_t allocs = Log().allocNames.size();
        CallBackFrom(service, call, [&, where] { RunServiceActions(run, actions, where); });
        // One Initialize calls VelmGetWindowSize once; one "i" calls each
        // picture service three times.
        if (initializes) {
          // Reaching call number 2 of VelmGetWindowSize takes three Initialize calls, hence call +
          // 1 rounds.
          for (int i = 0; i <= call; ++i) Start(run);
        } else {
          run.Send(kPictures);
        }
        SetServiceHook(nullptr);

        // Repeated Initialize leaves no pictures either.
        const bool released = finalizes || initializes;
        run.Expect(!RecordsOpen(), where + ": every picture record is back with the host");
        if (!initializes) {
          const std::vector<std::string> names(Log().allocNames.begin() + static_cast<std::ptrdiff_t>(allocs),
                                               Log().allocNames.end());
          run.Expect(names == std::vector<std::string>{"near.bmp", "middle.bmp", "far.bmp"},
                     where + ": the pictures loaded are those of the outer \"i\"");
        }
        // 0 in both cases: after a release there is no storage, and after a plain "i" nothing
        // falls until a tick or "f".
        run.ExpectEqual(run.Count(), 0, where + ": live count after the outer call");
        // Called before "f", while the state is still what the outer call left. It may be empty,
        // as in FullHostChecks.
        if (afterOuterCall) afterOuterCall(where, released);
        run.Send("f");
        run.ExpectEqual(run.Count(), released ? 0 : kFullCount, where + ": live count after \"f\"");
        GuardedFrame frame;
        const GuardedFrame blank;
        Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
        const bool guardsKept =
            std::equal(blank.bytes.begin(), blank.bytes.begin() + GuardedFrame::kGuard,
                       frame.bytes.begin()) &&
            std::equal(blank.bytes.end() - static_cast<std::ptrdiff_t>(GuardedFrame::kGuard),
                       blank.bytes.end(),
                       frame.bytes.end() - static_cast<std::ptrdiff_t>(GuardedFrame::kGuard));
        run.Expect(guardsKept, where + ": nothing outside the frame buffer changes");
        // One comparison covers both outcomes: the frame must differ from the blank one exactly
        // when the pictures were kept.
        run.Expect((frame.bytes != blank.bytes) == !released,
                   where + (released ? ": nothing is left to draw" : ": the snow is drawn"));

        // The release is spent: the next pictures stay.
        run.Send(kParameters);
        run.Send(kPictures);
        run.Send("f");
        run.ExpectEqual(run.Count(), kFullCount, where + ": live count after loading again and \"f\"");
      }
    }
  }
}

namespace {

// Initialize again, on an unusable screen and then on a usable one: the first
// leaves nothing behind, the second starts without pictures.
void RepeatedInitializeReleasesTheBlocks(CheckRun &run) {
  StartFull(run);
  SetScreenSize(0, 0);
  Start(run);
  run.ExpectEqual(run.Count(), 0, "live count after Initialize on a 0x0 screen");
  SetScreenSize(kScreenWidth, kScreenHeight);
  Start(run);
  // No "i" has come since the last Initialize, so a count above 0 would mean that storage from
  // before it was still in use.
  run.Send("f");
  run.ExpectEqual(run.Count(), 0, "live count after Initialize and \"f\"");
  GuardedFrame frame;
  const std::vector<uint8_t> before = frame.bytes;
  Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
  run.Expect(frame.bytes == before, "nothing is drawn after Initialize");
  run.Send(kParameters);
  run.Send(kPictures);
  run.Send("f");
  run.ExpectEqual(run.Count(), kFullCount, "live count after \"s\", \"i\" and \"f\"");
}

// The tallest screen with one-pixel pictures: every layer has 65538 slots.
// The host waits for "f" on its only thread.
void FillOnTheTallestScreenIsQuick(CheckRun &run) {
  // Height and interval decide the number of slots; the width adds nothing, so 1 keeps the screen
  // small.
  SetScreenSize(1, kMaxScreenSide);
  Start(run);
  run.Send("s,1,1,0,0,0");
  run.Send("i,dot.bmp,dot.bmp,dot.bmp");
  // The steady clock does not jump when the system time is set, so the measured span is real
  // elapsed time.
  const auto start = std::chrono::steady_clock::now();
  run.Send("f");
  // Stopping in between makes the second "f" a fill of a field that is already full and running
  // out.
  run.Send("h");
  run.Send("f");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ExpectEqual(run.Count(), 3 * 65538, "live count after \"f\"");
  run.Expect(seconds < 2.0, "two fills took " + std::to_string(seconds) + " s");
}

void WithoutAllocDIBThePluginStaysInert(CheckRun &run) {
  Start(run);
  run.ExpectEqual(run.Count(), 0, "live count before any command");
  // The second "f" comes after "h", so filling is tried both before and after a stop. A tick
  // follows each command, since a flake could also start there.
  for (const char *text : {kParameters, kPictures, "f", "h", "f", "e", "p", "r"}) {
    run.ExpectEqual(run.Send(text), CheckRun::kUntouched, std::string("result cell after \"") + text + "\"");
    run.Tick();
    run.ExpectEqual(run.Count(), 0, std::string("live count after \"") + text + "\" and a tick");
  }
  GuardedFrame frame;
  const std::vector<uint8_t> before = frame.bytes;
  Draw(run, frame, {0, 0, kScreenWidth, kScreenHeight});
  run.Expect(frame.bytes == before, "Draw paints nothing");
  run.Send("x");
  run.Api().finalize();
  // FreeDIB counts as well: with no picture ever requested there is no record to give back, not
  // even on "x" or Finalize.
  run.ExpectEqual(static_cast<int64_t>(Log().allocNames.size() + Log().freeRecords.size()), 0,
                  "picture service calls");
}

}  // namespace

// Records the failure and goes on, so one run can report several. A check that cannot continue has
// to return by itself.
void CheckRun::Expect(bool ok, const std::string &what) {
  if (!ok) failures_.push_back(what);
}

// Takes 64-bit values so that an unsigned 32-bit seed and a signed count both fit without
// changing.
void CheckRun::ExpectEqual(int64_t actual, int64_t expected, const std::string &what) {
  if (actual != expected) {
    failures_.push_back(what + ": got " + std::to_string(actual) + ", expected " + std::to_string(expected));
  }
}

int32_t CheckRun::Send(const std::string &text, int32_t cell) {
  // Qualified, because the plain name would find this member function first.
  return hostside::Send(api_.message, text, cell);
}

// Each tick made through here is also a test of Timer's result, so the checks need not look at it
// themselves.
void CheckRun::Tick() {
  const int32_t result = api_.timer();
  if (result != 1) failures_.push_back("Timer returned " + std::to_string(result));
}

// The names become test names in export_test.cpp, so they have to be unique and made of letters,
// digits and underscores.
const std::vector<ExportCheck> &FullHostChecks() {
  static const std::vector<ExportCheck> checks = {
    {"InitializeReturnsTheSeedOfFreeDIB", InitializeReturnsTheSeedOfFreeDIB},
    {"TimerReturnsOneInEveryState", TimerReturnsOneInEveryState},
    {"OnlyNWritesTheResultCell", OnlyNWritesTheResultCell},
    {"FinalizeIsSafeAtAnyTime", FinalizeIsSafeAtAnyTime},
    {"FillReachesTheSumOfCapacities_16_12_8",
     [](CheckRun &run) { FillReachesTheSumOfCapacities(run, kPictures, kFullCount); }},
    // The field is 512 high: 34 + 59 + 130.
    {"FillReachesTheSumOfCapacities_32_24_16",
     [](CheckRun &run) { FillReachesTheSumOfCapacities(run, "i,near32.bmp,middle24.bmp,far16.bmp", 223); }},
    {"ISplitsItsNamesInPlace", ISplitsItsNamesInPlace},
    {"PicturesTheHostCannotLoad", PicturesTheHostCannotLoad},
    {"StoppingRunsOutWithACountThatNeverRises", StoppingRunsOutWithACountThatNeverRises},
    {"ClearingThenOneTickStartsOneFlakePerLayer", ClearingThenOneTickStartsOneFlakePerLayer},
    {"DrawPaintsOnlyInsideItsRectangle", DrawPaintsOnlyInsideItsRectangle},
    {"PausedFramesRepeat", PausedFramesRepeat},
    {"DrawCutsRectanglesToTheScreen", DrawCutsRectanglesToTheScreen},
    {"LargeDrawsPaintWhatTheirRowsPaint", LargeDrawsPaintWhatTheirRowsPaint},
    {"ServicesThatCallBackChangeNothing", ServicesThatCallBackChangeNothing},
    {"ServicesThatFinalize", [](CheckRun &run) { ServicesThatFinalize(run, nullptr); }},
    {"RepeatedInitializeReleasesTheBlocks", RepeatedInitializeReleasesTheBlocks},
    {"FillOnTheTallestScreenIsQuick", FillOnTheTallestScreenIsQuick},
#if UINTPTR_MAX == 0xFFFFFFFFu
    {"PicturesLargerThanTheAddressSpace", PicturesLargerThanTheAddressSpace},
#endif
  };
  return checks;
}

// The two checks shared with the full list expect no live count above 0, which is why they also
// hold on a host that can load no pictures.
const std::vector<ExportCheck> &WithoutAllocDIBChecks() {
  static const std::vector<ExportCheck> checks = {
      {"WithoutAllocDIBThePluginStaysInert", WithoutAllocDIBThePluginStaysInert},
      {"TimerReturnsOneInEveryState", TimerReturnsOneInEveryState},
      {"FinalizeIsSafeAtAnyTime", FinalizeIsSafeAtAnyTime},
  };
  return checks;
}

// Also puts the screen back to 640x480 after checks that change it.
void ResetCheckHost() {
  ResetHost(kScreenWidth, kScreenHeight);
  AddPictures();
}

// An empty result means that the check passed. Loading and unloading around each check keeps the
// plug-in's state from reaching the next one.
std::vector<std::string> RunExportCheck(const ExportCheck &check, const HostSetup &setup) {
  ResetCheckHost();
  PluginLibrary library;
  const std::string loadError = library.Load(setup.libraryPath);
  // Without a library there are no functions to call, so the load error is the whole result.
  if (!loadError.empty()) return {loadError};

  CheckRun run(setup, library.Api());
  check.run(run);
  // Before Problems, so that the host judges its services after the plug-in has had its chance to
  // release what it holds. Checks that already finalized make this a repeated call, which has to
  // be harmless.
  library.Api().finalize();
  std::vector<std::string> failures = run.Failures();
  const std::string problems = Problems();
  if (!problems.empty()) failures.push_back("host services: " + problems);
  // Comes last: once the library is unloaded, the function pointers that run was given lead
  // nowhere.
  const std::string unloadError = library.Unload();
  if (!unloadError.empty()) failures.push_back(unloadError);
  return failures;
}

}  // namespace hostside
