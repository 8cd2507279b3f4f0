// Feeds arbitrary bytes to the preview's inputs: the scene parser; picture
// files through the same checks, decoder and preparation the host uses for
// flake pictures and backgrounds, each at its own limit; and whole scenes
// played by the scene runner over the plug-in linked in, with their
// pictures written to a folder and read back as the tool does. The first
// byte picks which (modulo 4); the rest is the file, or for a scene its text
// and then up to three pictures, each after a line "--file--", named "a",
// "b" and "c".
// What must hold: no crash or sanitizer report, memory bounded by the
// picture limits (a picture past them is refused before it is decoded),
// results that agree with what they claim, and after a scene every picture
// given back to the host and every plug-in block released.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "builtin.h"
#include "core/state.h"
#include "fake_platform.h"
#include "file_names.h"
#include "file_source.h"
#include "flake.h"
#include "flakefall.h"
#include "host.h"
#include "picture.h"
#include "runner.h"
#include "scene.h"
// The loader's FlakefallUnload, which finds no library to close here.
#define FLAKEFALL_LOADER_IMPLEMENTATION
#include "flakefall.h"

namespace {

[[noreturn]] void Fail(const char *condition, int line) {
  std::fprintf(stderr, "preview_fuzzer:%d: broken: %s\n", line, condition);
  std::abort();
}

#define REQUIRE(condition)                        \
  do {                                            \
    if (!(condition)) Fail(#condition, __LINE__); \
  } while (false)

void ParseSceneText(std::string_view text) {
  const tools::ParsedScene parsed = tools::ParseScene(text);
  int previous = 0;
  for (const tools::SceneError &error : parsed.errors) {
    REQUIRE(error.line > previous);
    REQUIRE(!error.message.empty());
    // One printable line each, however binary the input.
    for (const char c : error.message) REQUIRE(static_cast<unsigned char>(c) >= 0x20);
    previous = error.line;
  }
  for (const tools::Step &step : parsed.scene.steps) {
    REQUIRE(step.text.find('\0') == std::string::npos);
    REQUIRE(step.kind == tools::StepKind::kCommand || step.kind == tools::StepKind::kBackground ||
            step.count >= 1);
  }
  REQUIRE(tools::PlannedFrames(parsed.scene) >= 0);
}

// A small screen that depends on the file, for the cover scaling.
tools::Size SmallScreen(size_t seed) {
  return {static_cast<int32_t>(1 + seed % 97), static_cast<int32_t>(1 + seed % 61)};
}

bool Decode(const std::vector<uint8_t> &file, tools::RgbPicture &picture, const tools::PictureLimit &limit) {
  std::string why;
  if (!tools::DecodePicture(file, picture, why, limit)) {
    REQUIRE(!why.empty());
    return false;
  }
  REQUIRE(picture.width >= 1 && picture.height >= 1);
  REQUIRE(picture.width <= limit.maxSide && picture.height <= limit.maxSide);
  const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  REQUIRE(picture.pixels.size() == pixels * 3);
  REQUIRE(picture.alpha.empty() || picture.alpha.size() == pixels);
  return true;
}

// As AllocDIB makes a flake picture: decoded, its transparency turned into
// the key colour, laid out as a picture block.
void LoadFlake(const std::vector<uint8_t> &file) {
  tools::RgbPicture picture;
  if (!Decode(file, picture, tools::kFlakePictureLimit)) return;
  const size_t bytes = picture.pixels.size();
  const tools::FlakeReport report = tools::KeyFlakePicture(picture);
  REQUIRE(picture.alpha.empty() && picture.pixels.size() == bytes);
  for (const std::string &warning : report.warnings) REQUIRE(!warning.empty());
  const tools::DibPicture dib = tools::ToDib(picture);
  REQUIRE(dib.bits.size() == FlakefallPictureStride(dib.width) * static_cast<size_t>(dib.height));
}

void LoadBackground(const std::vector<uint8_t> &file) {
  tools::RgbPicture picture;
  if (!Decode(file, picture, tools::kBackgroundLimit)) return;
  const tools::Size screen = SmallScreen(file.size());
  REQUIRE(tools::CoverFrame(screen, picture).size() ==
          static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3);
}

// ---------------------------------------------------------------------------
// Scenes, played through the plug-in.

constexpr std::string_view kFileSeparator = "\n--file--\n";
constexpr const char *kPictureNames[] = {"a", "b", "c"};
// Frames one scene may draw, and the screen area beyond which it runs on a
// small screen instead: enough for every step to matter, little enough to
// keep an input within milliseconds.
constexpr int kMaxFrames = 24;
constexpr int64_t kMaxScreenArea = 160 * 120;

// A folder of this process's own for the scene's pictures, made once and
// removed when the process ends.
struct SceneFolderOwner {
  SceneFolderOwner()
      : path(std::filesystem::temp_directory_path() /
             ("flakefall-preview-fuzz-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~SceneFolderOwner() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  SceneFolderOwner(const SceneFolderOwner &) = delete;
  SceneFolderOwner &operator=(const SceneFolderOwner &) = delete;
  std::filesystem::path path;
};

const std::filesystem::path &SceneFolder() {
  static const SceneFolderOwner folder;
  return folder.path;
}

// The scene's text, and its pictures written whole into the folder (those
// the input leaves out removed).
std::string_view WritePictures(std::string_view input) {
  const size_t end = std::min(input.find(kFileSeparator), input.size());
  const std::string_view text = input.substr(0, end);
  std::string_view rest = end < input.size() ? input.substr(end + kFileSeparator.size()) : std::string_view();
  bool more = end < input.size();
  for (const char *name : kPictureNames) {
    const std::filesystem::path path = SceneFolder() / name;
    if (!more) {
      std::filesystem::remove(path);
      continue;
    }
    const size_t next = std::min(rest.find(kFileSeparator), rest.size());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(rest.data(), static_cast<std::streamsize>(next));
    more = next < rest.size();
    rest = more ? rest.substr(next + kFileSeparator.size()) : std::string_view();
  }
  return text;
}

// Names with a folder in them could reach any file of the machine (a device
// that never ends, say): such scenes are left out.
bool NamesOnlyTheFolder(const tools::Scene &scene) {
  for (const tools::Step &step : scene.steps) {
    if (step.text.find_first_of("/\\") != std::string::npos) return false;
  }
  return true;
}

void PlayScene(std::string_view input) {
  // The files are rewritten for each input, maybe within one tick of the
  // file system's clock.
  tools::desktop::ForgetDecodedPictures();
  const std::string_view text = WritePictures(input);
  const tools::ParsedScene parsed = tools::ParseScene(text);
  if (!parsed.errors.empty() || !NamesOnlyTheFolder(parsed.scene)) return;
  const tools::desktop::FileSource files = tools::desktop::FileSource::Folder(SceneFolder());
  if (!tools::desktop::CheckScenePictures(parsed.scene, files, false).empty()) return;

  tools::Size screen = tools::desktop::ChooseScreen(std::nullopt, parsed.scene);
  if (int64_t{screen.width} * screen.height > kMaxScreenArea) screen = SmallScreen(text.size());
  tools::desktop::RunnerOptions options;
  options.screen = screen;
  int remarks = 0;
  options.warn = [&remarks](int line, const std::string &message) {
    REQUIRE(line >= 0 && !message.empty());
    ++remarks;
  };
  options.note = options.warn;

  // A fresh plug-in state on the in-memory host's services.
  ReleaseAll();
  std::memset(static_cast<void *>(&g_state), 0, sizeof g_state);
  fake::ResetPlatform();
  fake::RegisterHostFunction("VelmGetWindowSize", reinterpret_cast<void *>(&tools::desktop::HostWindowSize));
  fake::RegisterHostFunction("AllocDIB", reinterpret_cast<void *>(&tools::desktop::HostAllocDIB));
  fake::RegisterHostFunction("FreeDIB", reinterpret_cast<void *>(&tools::desktop::HostFreeDIB));
  tools::desktop::Plugin plugin("linked in");
  tools::desktop::SetHostScreen(screen);
  tools::desktop::SetPictureSource(&files);
  plugin.Initialize();
  {
    tools::desktop::SceneRunner runner(plugin, parsed.scene, files, options);
    try {
      for (int frame = 0; frame < kMaxFrames && runner.NextFrame(); ++frame) {
        REQUIRE(runner.Frame().size() ==
                static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3);
        REQUIRE(runner.LiveCount() >= 0);
      }
    } catch (const tools::desktop::SceneFailure &failure) {
      // The pictures were checked before: only a picture that loads but
      // then fails in AllocDIB could stop the scene, and every one did load.
      REQUIRE(failure.line > 0 && std::strlen(failure.what()) > 0);
    }
  }
  plugin.Finalize();
  tools::desktop::SetPictureSource(nullptr);
  tools::desktop::TakePictureError();
  tools::desktop::TakePictureRemarks();
  REQUIRE(tools::desktop::OpenPictureCount() == 0);
  REQUIRE(fake::LiveBlocks() == 0 && fake::Blocks().badReleases == 0);
}

}  // namespace

// The front end's part of the host: the plug-in is linked in, and there are
// no built-in pictures to fall back on.
namespace tools::desktop {

Plugin::Plugin(const std::filesystem::path & /*linked in*/) {
  plugin_.Initialize = &::Initialize;
  plugin_.Finalize = &::Finalize;
  plugin_.Draw = &::Draw;
  plugin_.Message = &::Message;
  plugin_.Timer = &::Timer;
}

std::filesystem::path DefaultPluginPath() { return {}; }

}  // namespace tools::desktop

namespace tools {

const std::vector<BuiltInFile> &BuiltInFiles() {
  static const std::vector<BuiltInFile> none;
  return none;
}

}  // namespace tools

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> file(data + 1, data + size);
  const std::string_view text(reinterpret_cast<const char *>(file.data()), file.size());
  switch (data[0] % 4) {
    case 0:
      ParseSceneText(text);
      break;
    case 1:
      LoadFlake(file);
      break;
    case 2:
      LoadBackground(file);
      break;
    default:
      PlayScene(text);
      break;
  }
  return 0;
}
