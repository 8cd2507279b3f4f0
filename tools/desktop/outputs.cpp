/*
 * Decides from a target's name what kind of output it is, and builds the sink that encodes the
 * frames and writes them. KindOfOutput makes that decision for the rest of the code here, and
 * FormatFrameName serves it both as the test for a frame pattern and as the maker of frame names.
 * The still and sequence sinks write through PendingFile, so their files stay under temporary
 * names until Commit. Add, Finish and Commit must come in that order, with Summary last, since it
 * reports what the earlier calls recorded.
 */
#include "outputs.h"

#include <stb_image_write.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "file_names.h"
#include "pending_file.h"
#include "platform_words.h"
#include "shown_text.h"
#include "webp.h"

namespace tools::desktop {
namespace {

namespace fs = std::filesystem;

// Expects tightly packed rows of width * 3 bytes, top row first. The library hands its output to
// the callback, which appends it to png through the context pointer; the lambda captures nothing,
// as only then does it convert to a plain function pointer.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t> &rgb, Size screen) {
  std::vector<uint8_t> png;
  const auto append = [](void *context, void *data, int size) {
    auto *bytes = static_cast<std::vector<uint8_t> *>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
  };
  if (stbi_write_png_to_func(append, &png, screen.width, screen.height, 3, rgb.data(), screen.width * 3) ==
      0) {
    throw std::runtime_error("cannot encode a PNG");
  }
  return png;
}

// Only text is lowered, so end must be given in lower case: "SNOW.PNG" ends with ".png", but
// nothing ends with ".PNG".
bool EndsWithNoCase(const std::string &text, const std::string &end) {
  if (text.size() < end.size()) return false;
  for (size_t k = 0; k < end.size(); ++k) {
    // The cast matters for bytes above 127, as in UTF-8 names: tolower is undefined for negative
    // values other than EOF.
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + k])) != end[k]) return false;
  }
  return true;
}

// Holds one frame in memory and encodes it in Finish. Without a wanted frame each Add overwrites
// the one before, so the last one stays.
class StillSink : public FrameSink {
 public:
  StillSink(std::string path, Size screen, std::optional<int64_t> frame)
      : path_(std::move(path)), file_(path_), screen_(screen), wanted_(frame) {}

  void Add(const std::vector<uint8_t> &rgb, int64_t index) override {
    if (!wanted_ || *wanted_ == index) {
      kept_ = rgb;
      keptIndex_ = index;
    }
  }

  void Finish(int64_t frameCount) override {
    if (frameCount == 0) throw std::runtime_error(path_ + ": the scene draws no frames");
    // Frames were drawn, so only a wanted frame that never came leaves keptIndex_ at -1, and
    // *wanted_ has a value to report: frame 12 of a 10-frame scene, for example.
    if (keptIndex_ < 0) {
      throw std::runtime_error(path_ + ": frame " + std::to_string(*wanted_) +
                               " asked for, but the scene draws " + std::to_string(frameCount) +
                               " frames (0 to " + std::to_string(frameCount - 1) + ")");
    }
    const std::vector<uint8_t> png = EncodePng(kept_, screen_);
    file_.WriteAndClose(png.data(), png.size());
  }

  void Commit() override { file_.Commit(); }

  std::string Summary() const override {
    return "wrote " + path_ + ": frame " + std::to_string(keptIndex_) + ", " + Megabytes(file_.Size());
  }

 private:
  // Must stay declared before file_: members are initialised in this order, and file_ is built
  // from path_.
  std::string path_;
  PendingFile file_;
  Size screen_;
  std::optional<int64_t> wanted_;
  std::vector<uint8_t> kept_;
  int64_t keptIndex_ = -1;
};

// Writes each frame as it arrives, so memory holds one PendingFile per frame but no pictures.
// Indices must run 0, 1, 2 and on without gaps, because Commit takes the number of files as the
// first index past the end.
class SequenceSink : public FrameSink {
 public:
  // The first frame's file is opened at once, so that a folder that cannot
  // be written fails before the rendering.
  SequenceSink(std::string pattern, Size screen) : pattern_(std::move(pattern)), screen_(screen) {
    frames_.push_back(std::make_unique<PendingFile>(*FormatFrameName(pattern_, 0)));
  }
  // A vector's own destructor promises no order for its elements, hence the loop.
  ~SequenceSink() override {
    // Last first: the first frame's file removes the folders it made.
    while (!frames_.empty()) frames_.pop_back();
  }

  void Add(const std::vector<uint8_t> &rgb, int64_t index) override {
    // Frame 0 uses the file the constructor opened; opening it again here would leave that one
    // empty and still be committed.
    if (index > 0) frames_.push_back(std::make_unique<PendingFile>(*FormatFrameName(pattern_, index)));
    const std::vector<uint8_t> png = EncodePng(rgb, screen_);
    frames_.back()->WriteAndClose(png.data(), png.size());
  }

  void Finish(int64_t frameCount) override {
    // The constructor's file exists even now, but without Commit it is removed with the sink.
    if (frameCount == 0) throw std::runtime_error(pattern_ + ": the scene draws no frames");
  }

  void Commit() override {
    for (const auto &frame : frames_) frame->Commit();
    // What is left of an older, longer sequence of the same names goes, so
    // that the folder holds this rendering alone.
    const auto count = static_cast<int64_t>(frames_.size());
    // Ends at the first name that is not there or cannot be removed. After 3 new frames over an
    // older 0 to 5, it removes 3, 4 and 5 and stops at 6.
    for (int64_t index = count;; ++index) {
      std::error_code error;
      if (!fs::remove(PathFromUtf8(*FormatFrameName(pattern_, index)), error) || error) break;
      ++removed_;
    }
  }

  std::string Summary() const override {
    std::string summary = "wrote " + std::to_string(frames_.size()) + " frames to " + pattern_;
    if (removed_ > 0) {
      // With 3 frames written and 3 removed this reads "3 to 5".
      summary += " (replacing an older sequence: removed its frames " + std::to_string(frames_.size()) +
                 " to " + std::to_string(frames_.size() + removed_ - 1) + ")";
    }
    return summary;
  }

 private:
  std::string pattern_;
  Size screen_;
  std::vector<std::unique_ptr<PendingFile>> frames_;
  int64_t removed_ = 0;
};

}  // namespace

// Counts a megabyte as 1,000,000 bytes: 90,000 bytes give "0.09 MB". Even the largest 64-bit size
// takes 20 characters, so the buffer holds it.
std::string Megabytes(uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

std::optional<std::string> FormatFrameName(const std::string &pattern, int64_t index) {
  // One field: %, an optional 0 (pad with zeros), an optional width 1-9, d.
  const size_t percent = pattern.find('%');
  // A second % anywhere is refused, "%%" included.
  if (percent == std::string::npos || pattern.find('%', percent + 1) != std::string::npos) {
    return std::nullopt;
  }
  size_t at = percent + 1;
  const bool zeros = at < pattern.size() && pattern[at] == '0';
  if (zeros) ++at;
  size_t width = 0;
  if (at < pattern.size() && pattern[at] >= '1' && pattern[at] <= '9') {
    // One digit only: in "%12d" the 2 stands where the d must be, so the pattern is refused.
    width = static_cast<size_t>(pattern[at++] - '0');
  }
  if (at >= pattern.size() || pattern[at] != 'd') return std::nullopt;
  std::string number = std::to_string(index);
  // The width is a minimum: "%02d" turns 7 into "07" but leaves 123 whole, and "%3d" pads 7 with
  // two blanks.
  if (number.size() < width) number.insert(0, width - number.size(), zeros ? '0' : ' ');
  return pattern.substr(0, percent) + number + pattern.substr(at + 1);
}

namespace {

bool IsFolderTarget(const std::string &target) {
  std::error_code error;
  // A folder: its name ends in a separator (a backslash as well as '/' on
  // Windows), or it is there.
  const bool folderEnd = !target.empty() && (target.back() == '/' || target.back() == Words().separator);
  return folderEnd || fs::is_directory(PathFromUtf8(target), error);
}

}  // namespace

namespace {

// A pattern with its field's % written twice ("snow-%%04d.png", as a .bat
// file must write it and cmd then reads it), with it written once; else
// nullopt. As a name it would be a still called that, never what was meant.
std::optional<std::string> PercentOnce(const std::string &target) {
  // "a%%b.png" gives nullopt, since "a%b.png" has no field either; it stays an ordinary name.
  const size_t twice = target.find("%%");
  if (twice == std::string::npos) return std::nullopt;
  std::string once = target;
  once.erase(twice, 1);
  if (!FormatFrameName(once, 0)) return std::nullopt;
  return once;
}

}  // namespace

// The order of the tests decides. A doubled % comes first, or "snow-%%04d.png" would pass as a
// still by its ending; folders come before endings, so an existing folder named x.webp takes a
// sequence.
OutputKind KindOfOutput(const std::string &target) {
  if (PercentOnce(target)) return OutputKind::kUnknown;
  if (FormatFrameName(target, 0)) {
    return EndsWithNoCase(target, ".png") ? OutputKind::kSequence : OutputKind::kUnknown;
  }
  if (IsFolderTarget(target)) return OutputKind::kSequence;
  if (EndsWithNoCase(target, ".webp")) return OutputKind::kWebP;
  if (EndsWithNoCase(target, ".png")) return OutputKind::kStill;
  return OutputKind::kUnknown;
}

// Tests the name itself first, then explains an unknown kind from the most specific reason to the
// general one.
std::string OutputProblem(const std::string &target) {
  if (std::string problem = NameProblem(target); !problem.empty()) return problem;
  if (KindOfOutput(target) != OutputKind::kUnknown) return {};
  if (const std::optional<std::string> single = PercentOnce(target)) {
    return std::string(*Words().percentInScripts != '\0'
                           ? "%% is how a .bat file writes %; typed at the prompt"
                           : "a frame number field is written with one %") +
           ", write " + *single;
  }
  // A pattern that is still unknown here can only lack the .png ending.
  if (FormatFrameName(target, 0)) {
    return "a sequence is written as PNG files: end the pattern in .png (like " +
           NativePath("frames/snow-%04d.png") + ")" + (Words().webp ? "; an animation is one NAME.webp" : "");
  }
  return std::string("cannot tell what to write: use a name ending in ") +
         (Words().webp ? ".webp or .png" : ".png") + ", a folder ending in " + FolderEndings() +
         ", or a pattern such as " + NativePath("frames/snow-%04d.png");
}

// Meant for targets of the sequence kind. A folder "out/" gives out/frame-%04d.png, so frame 7
// becomes frame-0007.png.
std::string SequencePattern(const std::string &target) {
  if (FormatFrameName(target, 0)) return target;
  // In the platform's separators throughout, for the summary.
  return Utf8Name((PathFromUtf8(target) / "frame-%04d.png").make_preferred());
}

// A folder target yields the folder itself, as a frame name is added before the parent is taken. A
// bare file name yields an empty path.
std::filesystem::path FolderOf(const std::string &target) {
  const bool sequence = KindOfOutput(target) == OutputKind::kSequence;
  return PathFromUtf8(sequence ? SequencePattern(target) : target).parent_path();
}

// A leftover name ending in '~' was cut short by PendingFile, so it need only agree with the
// target as far as it goes.
bool IsLeftoverOf(const std::string &leftover, const std::string &target) {
  if (KindOfOutput(target) != OutputKind::kSequence) {
    return LeftoverNameFits(leftover, Utf8Name(PathFromUtf8(target).filename()));
  }
  // Any frame's name: the pattern's text before and after its field, digits
  // (or blanks) between.
  const std::string pattern = Utf8Name(PathFromUtf8(SequencePattern(target)).filename());
  const size_t percent = pattern.find('%');
  const std::string before = pattern.substr(0, percent);
  // Only a flag and a width can stand between % and d, so the first d ends the field:
  // "snow-%04d.png" splits into "snow-" and ".png".
  const std::string after = pattern.substr(pattern.find('d', percent) + 1);
  const bool cut = !leftover.empty() && leftover.back() == '~';
  const std::string name = cut ? leftover.substr(0, leftover.size() - 1) : leftover;
  // Too short to hold a number: "sno~" may be a cut frame name, while a whole "snow-" is not one.
  if (name.size() <= before.size()) return cut && before.compare(0, name.size(), name) == 0;
  if (name.compare(0, before.size(), before) != 0) return false;
  size_t at = before.size();
  const size_t digits = at;
  while (at < name.size() && ((name[at] >= '0' && name[at] <= '9') || name[at] == ' ')) ++at;
  if (at == digits) return cut && at == name.size();
  const std::string rest = name.substr(at);
  // "snow-0007.p~" fits because ".p" begins ".png"; an uncut name must have the whole ending. The
  // count of digits is not compared with the field's width.
  return cut ? after.compare(0, rest.size(), rest) == 0 : rest == after;
}

// The still and sequence sinks open a temporary file when built, so an unwritable folder throws
// from here, before any frame is added.
std::unique_ptr<FrameSink> MakeSink(const std::string &target, Size screen, const OutputOptions &options) {
  switch (KindOfOutput(target)) {
    case OutputKind::kSequence:
      return std::make_unique<SequenceSink>(SequencePattern(target), screen);
    case OutputKind::kWebP:
      return MakeWebPSink(target, screen, options);
    case OutputKind::kStill:
      return std::make_unique<StillSink>(target, screen, options.stillFrame);
    case OutputKind::kUnknown:
      break;
  }
  throw std::invalid_argument(ShownName(target) + ": " + OutputProblem(target));
}

}  // namespace tools::desktop
