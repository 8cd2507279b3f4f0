// The unit tests' way to start the plug-in: the shared in-memory host
// (hostside/memory_host.h) behind the fake platform's service lookup, a fresh
// plug-in state per test, and short forms of Send and frames.
#ifndef FLAKEFALL_TEST_HOST_H
#define FLAKEFALL_TEST_HOST_H

#include <cstdint>
#include <string>
#include <vector>

#include "flakefall.h"
#include "memory_host.h"

namespace testhost {

using hostside::AddPicture;
using hostside::Log;
using hostside::MakePicture;
using hostside::Picture;
using hostside::PixelBlock;

// Empties the plug-in state (releasing blocks), resets the fake platform and
// the host, registers the three services (unless told otherwise) and runs
// Initialize. Returns Initialize's result.
struct Options {
  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  bool withWindowSize = true;
  bool withAllocDIB = true;
  bool withFreeDIB = true;
};
uint32_t StartPlugin(const Options &options = Options{});

// Message on an exactly sized writable copy of text; returns the result
// cell, which starts at `cell`, and the text as the plug-in left it in
// `after` when given.
int32_t Send(const std::string &text, int32_t cell = -12345, std::string *after = nullptr);

// A frame buffer of the started screen size, filled with `fill`.
std::vector<uint8_t> MakeFrame(uint8_t fill = 0);

}  // namespace testhost

#endif
