// In-memory host services for unit tests: pictures made by the test, the
// calls the plug-in made, and a fresh plug-in state per test.
#ifndef FLAKEFALL_TEST_HOST_H
#define FLAKEFALL_TEST_HOST_H

#include <cstdint>
#include <string>
#include <vector>

#include "flakefall.h"

namespace testhost {

// A 24-bit picture as the test describes it: width * height pixels, lowest
// row first, each 0xRRGGBB-style value whose low three bytes are the pixel's
// bytes in order.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  bool withoutBits = false;  // the record gets a null pixel block
};

// A picture with every pixel `key` except those listed as (column, row, value).
Picture MakePicture(int32_t width, int32_t height, uint32_t key,
                    const std::vector<std::vector<uint32_t>> &others = {});

// Picture named `name` for AllocDIB; names not added leave the record as the
// plug-in passed it.
void AddPicture(const std::string &name, const Picture &picture);

struct Calls {
  std::vector<std::string> allocNames;
  int allocs = 0;
  int frees = 0;
  std::vector<const DIBInfo *> freedRecords;
};
const Calls &HostCalls();

// Empties the plug-in state (releasing blocks), resets the fake platform,
// registers the three services (unless told otherwise) and runs Initialize.
// Returns Initialize's result.
struct Options {
  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  bool withWindowSize = true;
  bool withAllocDIB = true;
  bool withFreeDIB = true;
};
uint32_t StartPlugin(const Options &options = Options{});

// Message with a writable copy of text; returns the result cell, which starts
// at `cell`.
int32_t Send(const std::string &text, int32_t cell = -12345);

// A frame buffer of the started screen size, filled with `fill`.
std::vector<uint8_t> MakeFrame(uint8_t fill = 0);

}  // namespace testhost

#endif
