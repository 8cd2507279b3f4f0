// The JSON the web page reads: written by the built generator, parsed back,
// compared with the tables the native tools use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "flake.h"
#include "flakefall_layers.h"
#include "keys.h"
#include "parameters.h"
#include "presets.h"
#include "preview_support.h"

namespace {

// The help shows each layer's share of the amplitude as the fraction it
// gives the other numbers; the plug-in's single-precision factor is that
// fraction.
TEST(LayerShares, TheAmplitudeFactorIsTheFraction) {
  for (int layer = 0; layer < FLAKEFALL_LAYER_COUNT; ++layer) {
    EXPECT_EQ(static_cast<float>(FlakefallLayerNumerator(layer)) /
                  static_cast<float>(FlakefallLayerDenominator(layer)),
              FlakefallLayerSwayFactor(layer))
        << FlakefallLayerName(layer);
  }
}

nlohmann::json GeneratedTables(const previewtest::ScratchFolder &folder) {
  const std::filesystem::path target = folder / "tables.json";
  const std::string command = std::string(FLAKEFALL_MAKE_TABLES) + " '" + target.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(target);
  return nlohmann::json::parse(in);  // throws, failing the test, unless it is whole JSON
}

TEST(Tables, TheGeneratedJsonHoldsTheToolsTables) {
  const previewtest::ScratchFolder folder;
  const nlohmann::json tables = GeneratedTables(folder);
  EXPECT_FALSE(std::filesystem::exists(folder / "tables.json.partial"));

  ASSERT_EQ(tables.at("parameters").size(), tools::kParameterCount);
  for (size_t k = 0; k < tools::kParameterCount; ++k) {
    const nlohmann::json &p = tables["parameters"][k];
    const tools::ParameterInfo &info = tools::kParameters[k];
    EXPECT_EQ(p.at("name"), info.name);
    EXPECT_EQ(p.at("low"), info.low);
    EXPECT_EQ(p.at("high"), info.high);
    EXPECT_EQ(p.at("start"), tools::kStartParameters[k]);
    EXPECT_FALSE(p.at("explanation").get<std::string>().empty());
  }

  ASSERT_EQ(tables.at("commands").size(), tools::kCommands.size());
  for (size_t k = 0; k < tools::kCommands.size(); ++k) {
    EXPECT_EQ(tables["commands"][k].at("usage"), tools::CommandUsage(tools::kCommands[k]));
  }

  // The page's presets are the tools': the built-in scene first, each with
  // the numbers of its "s" line.
  std::vector<tools::Preset> presets = {tools::DefaultPreset()};
  presets.insert(presets.end(), tools::Presets().begin(), tools::Presets().end());
  ASSERT_EQ(tables.at("presets").size(), presets.size());
  for (size_t k = 0; k < presets.size(); ++k) {
    const nlohmann::json &p = tables["presets"][k];
    EXPECT_EQ(p.at("name"), presets[k].name);
    std::string numbers = "s";
    for (const nlohmann::json &n : p.at("numbers")) numbers += "," + std::to_string(n.get<int>());
    EXPECT_EQ(numbers, presets[k].parameters);
  }
  EXPECT_EQ(tables.at("presets")[0].at("title"), "Default");
  ASSERT_EQ(tables.at("flakeFiles").size(), tools::kFlakeFileNames.size());

  // Every key the window knows does in the JSON what it does natively.
  ASSERT_EQ(tables.at("keys").size(), tools::kKeyBindings.size());
  for (const nlohmann::json &binding : tables["keys"]) {
    for (const nlohmann::json &key : binding.at("keys")) {
      SCOPED_TRACE(key.get<std::string>());
      const tools::KeyEffect effect = tools::EffectOfKey(key.get<std::string>());
      EXPECT_NE(effect.action, tools::KeyAction::kNone);
      if (effect.action == tools::KeyAction::kAdjust) {
        EXPECT_EQ(binding.at("action"), "adjust");
        EXPECT_EQ(binding.at("parameter"), effect.field);
        EXPECT_EQ(binding.at("steps"), effect.steps);
      }
      if (effect.action == tools::KeyAction::kSend) {
        EXPECT_EQ(binding.at("command"), effect.command);
      }
    }
  }
  EXPECT_EQ(tables.at("keyLines").size(), tools::KeyLines(tools::KeyStyle::kPlain).size());
}

}  // namespace
