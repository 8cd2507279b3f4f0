// Where rendered frames go: an animated WebP, a PNG still, a PNG sequence.
// Nothing is written half: every file goes to a temporary name beside its
// own and is renamed into place by Commit, once every output is complete;
// a sink destroyed without Commit removes what it wrote.
//
//   auto sink = MakeSink("snow.webp", screen, options);  // checks the folder
//   for each frame: sink->Add(rgb, index);
//   sink->Finish(frames);  // encoded, still under the temporary name
//   sink->Commit();        // snow.webp is there
#ifndef FLAKEFALL_TOOLS_OUTPUTS_H
#define FLAKEFALL_TOOLS_OUTPUTS_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "types.h"

namespace tools::desktop {

// The most frames a file output takes: an animation keeps every frame in
// memory until it is written. Five minutes at 30 frames a second.
constexpr int64_t kMaxFileFrames = 9000;

struct OutputOptions {
  int fps = 30;
  // Lossy WebP at this quality (0 to 100); lossless when absent.
  std::optional<float> quality;
  // The frame a still shows, counted from 0; the last one when absent.
  std::optional<int64_t> stillFrame;
};

// Frames arrive top row first, red, green, blue.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void Add(const std::vector<uint8_t> &rgb, int64_t index) = 0;
  // Called once after the last frame; throws std::runtime_error on failure.
  virtual void Finish(int64_t frameCount) = 0;
  // Puts the finished files in place; throws std::runtime_error on failure.
  virtual void Commit() = 0;
  // One line for the user: what was written where.
  virtual std::string Summary() const = 0;
};

// The kind of output follows from the target: a name ending in .webp, in
// .png (any case), a folder (ending in '/', or existing) or a name with one
// %d-style field such as frames/snow-%04d.png. Throws std::invalid_argument
// otherwise, std::runtime_error when the file cannot be written (naming the
// reason). A sequence replaces an older one of the same names whole: frames
// past its end are removed on Commit, and its summary says so.
std::unique_ptr<FrameSink> MakeSink(const std::string &target, Size screen, const OutputOptions &options);

// "snow-%04d.png" with 7 -> "snow-0007.png"; nullopt unless the pattern has
// exactly one %d field (with optional zero flag and width) and no other %.
std::optional<std::string> FormatFrameName(const std::string &pattern, int64_t index);

// A file's size as the summaries give it: "0.09 MB".
std::string Megabytes(uintmax_t bytes);

// The kind of file a target makes. A sequence is PNG only.
enum class OutputKind { kWebP, kStill, kSequence, kUnknown };
OutputKind KindOfOutput(const std::string &target);
// Why no output can be made of target (its name too long, or no kind of
// output), in the user's words; empty when one can.
std::string OutputProblem(const std::string &target);
// The file names of a sequence target: itself, or DIR/frame-%04d.png.
std::string SequencePattern(const std::string &target);
// The folder a target's files go to.
std::filesystem::path FolderOf(const std::string &target);
// Whether a name taken from a temporary file (see PendingFile) is one of
// this target's files.
bool IsLeftoverOf(const std::string &leftover, const std::string &target);

}  // namespace tools::desktop

#endif
