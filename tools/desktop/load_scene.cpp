#include "load_scene.h"

#include <algorithm>

#include "builtin.h"
#include "encoding.h"
#include "failure.h"
#include "file_names.h"
#include "frontend.h"
#include "picture.h"
#include "platform_words.h"
#include "presets.h"
#include "read_whole_file.h"
#include "shown_text.h"
#include "values.h"

namespace tools::desktop {
namespace {

// A scene file's text as UTF-8: as it is, or read in the platform's older
// encoding with a warning, or refused naming the first line that is not.
std::string AsUtf8(std::string text, const std::string &name) {
  const int line = FirstNonUtf8Line(text);
  if (line == 0) return text;
  const std::string where = name + ":" + std::to_string(line);
  std::string encoding;
  if (std::optional<std::string> converted = FromLegacyEncoding(text, encoding)) {
    Warn(where, "not UTF-8; read in " + encoding + " (save the file as UTF-8 to be sure of its names)");
    return *converted;
  }
  throw Failure{where, "not UTF-8 text; save the file as UTF-8 (in a text editor: Save As, encoding UTF-8)"};
}

// Bad lines reported one by one; beyond these, only how many more there are.
constexpr size_t kShownSceneErrors = 5;

// The text of a scene file; a file that is plainly no scene is refused
// whole rather than line by line.
std::string ReadSceneFile(const std::string &path, const std::string &name) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(PathFromUtf8(path), bytes, why, {kMaxSceneBytes, "scene files"})) {
    throw Failure{name, why};
  }
  if (const std::string format = NamedPictureFormat(bytes); !format.empty()) {
    // Said whole, for a picture dropped on the exe, whose box is all its user sees.
    const PlatformWords &words = Words();
    const std::string prompt = *words.shell != '\0' ? std::string(words.shell) + ", " : std::string();
    throw Failure{name, "is a " + format + " picture, not a scene. " + words.sceneWanted +
                            ": a text file of lines like s,4,4,1,3,5 (" + words.program +
                            " --write-default " + NativePath("DIR/") +
                            " writes one to start from). For this picture as a flake, name it in the "
                            "scene's i line (i,near.png,mid.png,far.png); then " +
                            prompt + words.program +
                            " --save-flakes DIR SCENE writes the .bmp files the game's script takes"};
  }
  MarkedText marked =
      FromByteOrderMark(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
  if (marked.badLine != 0) {
    throw Failure{name + ":" + std::to_string(marked.badLine),
                  std::string("not ") + marked.encoding + " text, though the file starts with the mark of " +
                      marked.encoding +
                      "; save the file as UTF-8 (in a text editor: Save As, encoding UTF-8)"};
  }
  // A stray NUL byte is a bad line, said as such; many of them at the start
  // make a binary file.
  const std::string &text = marked.text;
  const auto head = static_cast<std::ptrdiff_t>(std::min<size_t>(text.size(), 4096));
  if (std::count(text.begin(), text.begin() + head, '\0') > 16) {
    throw Failure{name,
                  "is not a text file, so not a scene: a scene is a text file of lines like "
                  "s,4,4,1,3,5 (" +
                      std::string(Words().program) + " --help tells what it holds)"};
  }
  return std::move(marked.text);
}

}  // namespace

// Reads and parses the scene file, the preset, or the built-in scene without
// either. The first bad lines are reported; then a Failure is thrown.
LoadedScene LoadScene(const std::string &path, const std::string &presetName) {
  const bool builtIn = path.empty();
  LoadedScene loaded{builtIn ? std::string("built-in ") + kBuiltInSceneName : path,
                     builtIn ? FileSource::BuiltIn() : FileSource::Folder(PathFromUtf8(path).parent_path()),
                     {}};
  std::string text = builtIn ? BuiltInSceneText() : std::string();
  if (!presetName.empty()) {
    const Preset *preset = FindPreset(presetName);
    if (preset == nullptr) {
      throw UsageError("--preset", "no preset " + Quote(presetName) + "; the presets are " + PresetNames() +
                                       " (--preset list shows what each looks like)");
    }
    loaded.name = "preset " + preset->name;
    text = preset->text;
  } else if (!builtIn) {
    loaded.name = ShownName(path);
    text = AsUtf8(ReadSceneFile(path, loaded.name), loaded.name);
  }
  ParsedScene parsed = ParseScene(text);
  const std::vector<SceneError> &errors = parsed.errors;
  for (size_t k = 0; k < errors.size() && k < kShownSceneErrors; ++k) {
    const std::string where = loaded.name + ":" + std::to_string(errors[k].line);
    if (k + 1 == errors.size()) throw Failure{where, errors[k].message};
    Report(where, errors[k].message);
  }
  if (!errors.empty()) {
    throw Failure{loaded.name, "and " + std::to_string(errors.size() - kShownSceneErrors) +
                                   " more bad lines not shown (is it a scene file?)"};
  }
  loaded.scene = std::move(parsed.scene);
  // Lines that are right one by one, but a scene that shows no snow.
  const auto sends = [&](char letter) {
    return std::any_of(loaded.scene.steps.begin(), loaded.scene.steps.end(), [&](const Step &step) {
      return step.kind == StepKind::kCommand && step.text[0] == letter;
    });
  };
  if (!sends('i')) {
    Warn(loaded.name, "the scene never sends i, so the plug-in has no pictures and draws nothing");
  }
  if (!sends('s')) {
    Warn(loaded.name,
         "the scene never sends s, so the plug-in makes no flakes (add a line like s,4,4,1,3,5)");
  }
  return loaded;
}

std::string PlaceOf(const LoadedScene &loaded, int line) {
  return line > 0 ? loaded.name + ":" + std::to_string(line) : loaded.name;
}

}  // namespace tools::desktop
