/*
 * Picks a sink from the form of the target name and writes the frames as PNG files, or hands a
 * .webp target to the WebP sink. A sink gets each frame through Add, then Finish with the frame
 * count, then Summary. The still sink holds one frame in memory and writes it in Finish, while the
 * sequence sink writes a file in each Add. Failures to write, and scenes without frames, are
 * thrown as std::runtime_error.
 */
#include "outputs.h"

#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "files.h"
#include "webp.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

void WritePng(const std::string &path, const std::vector<uint8_t> &rgb, Size screen) {
  const fs::path parent = PathFromUtf8(path).parent_path();
  std::error_code ignored;
  // A failure to make the folders is ignored here because the write below then fails and reports
  // the path. A bare file name has an empty parent and needs no folder.
  if (!parent.empty()) fs::create_directories(parent, ignored);
  if (stbi_write_png(path.c_str(), screen.width, screen.height, 3, rgb.data(), screen.width * 3) == 0) {
    throw std::runtime_error("cannot write " + path);
  }
}

bool EndsWith(const std::string &text, const std::string &end) {
  // The size test must come first: with a text shorter than the ending, the unsigned subtraction
  // would wrap.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class StillSink : public FrameSink {
 public:
  StillSink(std::string path, Size screen, std::optional<int64_t> frame)
      : path_(std::move(path)), screen_(screen), wanted_(frame) {}

  void Add(const std::vector<uint8_t> &rgb, int64_t index) override {
    // With no frame asked for, each frame replaces the one before, so the last one is kept.
    if (!wanted_ || *wanted_ == index) {
      kept_ = rgb;
      keptIndex_ = index;
    }
  }

  void Finish(int64_t frameCount) override {
    if (frameCount == 0) throw std::runtime_error(path_ + ": the scene draws no frames");
    // Still -1 when the wanted index never came. Reading *wanted_ relies on this: without a wanted
    // frame, the first Add has already set keptIndex_.
    if (keptIndex_ < 0) {
      throw std::runtime_error(path_ + ": frame " + std::to_string(*wanted_) +
                               " asked for, but the scene draws " + std::to_string(frameCount) +
                               " frames (0 to " + std::to_string(frameCount - 1) + ")");
    }
    WritePng(path_, kept_, screen_);
  }

  // Call only after Finish: file_size throws if the file is not there yet.
  std::string Summary() const override {
    return "wrote " + path_ + ": frame " + std::to_string(keptIndex_) + ", " +
           Megabytes(fs::file_size(PathFromUtf8(path_)));
  }

 private:
  std::string path_;
  Size screen_;
  std::optional<int64_t> wanted_;
  std::vector<uint8_t> kept_;
  int64_t keptIndex_ = -1;
};

class SequenceSink : public FrameSink {
 public:
  SequenceSink(std::string pattern, Size screen) : pattern_(std::move(pattern)), screen_(screen) {}

  void Add(const std::vector<uint8_t> &rgb, int64_t index) override {
    WritePng(*FormatFrameName(pattern_, index), rgb, screen_);
    // Counts from the last index, so the total is right only while indices run from 0 without
    // gaps: a last index of 47 gives 48 frames.
    frames_ = index + 1;
  }

  void Finish(int64_t frameCount) override {
    if (frameCount == 0) throw std::runtime_error(pattern_ + ": the scene draws no frames");
  }

  std::string Summary() const override {
    return "wrote " + std::to_string(frames_) + " frames to " + pattern_;
  }

 private:
  std::string pattern_;
  Size screen_;
  int64_t frames_ = 0;
};

}  // namespace

// "snow-%04d.png" with index 7 gives "snow-0007.png", and "%4d" pads with blanks instead. The
// width is a minimum, so index 12345 keeps all five digits. A second % or a two-digit width gives
// nullopt, which MakeSink takes to mean that the name is no pattern.
std::optional<std::string> FormatFrameName(const std::string &pattern, int64_t index) {
  // One field: %, an optional 0 (pad with zeros), an optional width 1-9, d.
  const size_t percent = pattern.find('%');
  if (percent == std::string::npos || pattern.find('%', percent + 1) != std::string::npos) {
    return std::nullopt;
  }
  size_t at = percent + 1;
  const bool zeros = at < pattern.size() && pattern[at] == '0';
  if (zeros) ++at;
  size_t width = 0;
  if (at < pattern.size() && pattern[at] >= '1' && pattern[at] <= '9') {
    width = static_cast<size_t>(pattern[at++] - '0');
  }
  if (at >= pattern.size() || pattern[at] != 'd') return std::nullopt;
  std::string number = std::to_string(index);
  if (number.size() < width) number.insert(0, width - number.size(), zeros ? '0' : ' ');
  return pattern.substr(0, percent) + number + pattern.substr(at + 1);
}

std::string Megabytes(uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

std::unique_ptr<FrameSink> MakeSink(const std::string &target, Size screen, const OutputOptions &options) {
  // The pattern is tried before the endings, otherwise "snow-%04d.png" would be taken for a single
  // still. The endings are compared case by case, so ".PNG" is refused.
  if (FormatFrameName(target, 0)) return std::make_unique<SequenceSink>(target, screen);
  if (EndsWith(target, "/") || fs::is_directory(PathFromUtf8(target))) {
    return std::make_unique<SequenceSink>(Utf8Name(PathFromUtf8(target) / "frame-%04d.png"), screen);
  }
  if (EndsWith(target, ".webp")) return MakeWebPSink(target, screen, options);
  if (EndsWith(target, ".png")) return std::make_unique<StillSink>(target, screen, options.stillFrame);
  throw std::invalid_argument("cannot tell what to write to '" + target +
                              "': use a name ending in .webp or .png, a folder ending in /, or a "
                              "pattern such as frames/snow-%04d.png");
}

}  // namespace preview
