// The presets and the release number as a user meets them: --preset list,
// --preset NAME, --version, each against the files they come from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "preview_support.h"

namespace {

using previewtest::RunTool;
using previewtest::ScratchFolder;
using previewtest::TestPicture;

// Reads up to the first newline and drops it, so a caller comparing whole output adds "\n" itself.
// An unreadable or empty file gives "".
std::string FirstLine(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Name -> "s" line of every assets/presets/*.scene.
std::map<std::string, std::string> PresetFiles() {
  // Ordered by name, so comparing with another map does not depend on the order in which the
  // directory is walked.
  std::map<std::string, std::string> presets;
  for (const auto &entry : std::filesystem::directory_iterator(FLAKEFALL_PRESETS_DIR)) {
    if (entry.path().extension() != ".scene") continue;
    std::ifstream in(entry.path());
    std::string line, parameters;
    while (std::getline(in, line)) {
      // rfind with position 0 matches only at the start of the line. With several such lines the
      // last one wins; with none the preset maps to "".
      if (line.rfind("s,", 0) == 0) parameters = line;
    }
    presets[entry.path().stem().string()] = parameters;
  }
  return presets;
}

TEST(Presets, ListShowsEveryPresetFileWithItsSLine) {
  ScratchFolder folder;
  const previewtest::ToolRun run = RunTool({"--preset", "list"}, folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> listed;
  std::istringstream lines(run.out);
  // Splits each row at white space: the name, the s line as one word, then anything after it,
  // which is dropped. An s line with spaces in it would therefore be cut short and fail the
  // comparison.
  for (std::string name, parameters, rest; lines >> name >> parameters && std::getline(lines, rest);) {
    listed[name] = parameters;
  }
  const std::map<std::string, std::string> files = PresetFiles();
  // Keeps two empty maps, from a wrong folder and an empty list, from passing as a match.
  EXPECT_GE(files.size(), 5u);
  EXPECT_EQ(listed, files) << run.out;
}

TEST(Presets, EachPlaysByNameToSnowOverItsBackground) {
  ScratchFolder folder;
  ASSERT_EQ(RunTool({"--write-default", "copy"}, folder.Path()).status, 0);
  // The bare background, against which each preset's still is compared.
  const TestPicture night = previewtest::ReadPicture(folder / "copy/night.png");
  for (const auto &[name, parameters] : PresetFiles()) {
    // The copy written out holds the preset too, to start a scene from.
    EXPECT_TRUE(std::filesystem::exists(folder / ("copy/" + name + ".scene"))) << name;
    // The output name is relative and lands in the scratch folder because the tool is started
    // there.
    const previewtest::ToolRun run = RunTool({"--preset", name, "-q", "-o", name + ".png"}, folder.Path());
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    const TestPicture still = previewtest::ReadPicture(folder / (name + ".png"));
    // Must stop the test on a mismatch, since the loop below indexes both pictures with one k.
    ASSERT_EQ(still.pixels.size(), night.pixels.size()) << name;
    size_t snow = 0;
    for (size_t k = 0; k < still.pixels.size(); ++k) snow += still.pixels[k] != night.pixels[k] ? 1 : 0;
    EXPECT_GT(snow, 300u) << name << " (" << parameters << ") shows almost no snow";
  }
}

TEST(Presets, WrongUseSaysWhatTheChoicesAre) {
  ScratchFolder folder;
  folder.Write("my.scene", "run 1\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The first message holds two neighbouring names, so it matches only a list in that order with
  // that separator.
  const Case cases[] = {
      {{"--preset", "snowstorm"}, "blizzard, diagonal-storm"},
      {{"--preset", "blizzard", "my.scene"}, "excludes"},
  };
  for (const Case &c : cases) {
    const previewtest::ToolRun run = RunTool(c.arguments, folder.Path());
    EXPECT_NE(run.status, 0) << c.arguments[1];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(Version, IsTheOneInTheVersionFile) {
  ScratchFolder folder;
  const previewtest::ToolRun run = RunTool({"--version"}, folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "flakefall-preview " + FirstLine(FLAKEFALL_VERSION_FILE) + "\n");
}

}  // namespace
