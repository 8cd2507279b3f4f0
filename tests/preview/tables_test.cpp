// The JSON the web page reads: written by the built generator, parsed back,
// compared with the tables the native tools use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "keys.h"
#include "parameters.h"
#include "preview_support.h"

namespace {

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

  ASSERT_EQ(tables.at("parameters").size(), preview::kParameterCount);
  for (size_t k = 0; k < preview::kParameterCount; ++k) {
    const nlohmann::json &p = tables["parameters"][k];
    const preview::ParameterInfo &info = preview::kParameters[k];
    EXPECT_EQ(p.at("name"), info.name);
    EXPECT_EQ(p.at("low"), info.low);
    EXPECT_EQ(p.at("high"), info.high);
    EXPECT_EQ(p.at("start"), preview::kStartParameters[k]);
    EXPECT_FALSE(p.at("explanation").get<std::string>().empty());
  }
  EXPECT_EQ(tables["parameters"][2].at("low"), -319);

  std::string letters;
  for (const nlohmann::json &c : tables.at("commands")) letters += c.at("letter").get<std::string>();
  EXPECT_EQ(letters, "sifheprnx");
  EXPECT_EQ(tables["commands"][0].at("usage"), "s,I,S,W,A,T");

  // Every key the window knows does in the JSON what it does natively.
  ASSERT_EQ(tables.at("keys").size(), preview::kKeyBindings.size());
  for (const nlohmann::json &binding : tables["keys"]) {
    for (const nlohmann::json &key : binding.at("keys")) {
      SCOPED_TRACE(key.get<std::string>());
      const preview::KeyEffect effect = preview::EffectOfKey(key.get<std::string>());
      EXPECT_NE(effect.action, preview::KeyAction::kNone);
      if (effect.action == preview::KeyAction::kAdjust) {
        EXPECT_EQ(binding.at("action"), "adjust");
        EXPECT_EQ(binding.at("parameter"), effect.field);
        EXPECT_EQ(binding.at("steps"), effect.steps);
      }
      if (effect.action == preview::KeyAction::kSend) {
        EXPECT_EQ(binding.at("command"), effect.command);
      }
    }
  }
  EXPECT_EQ(tables.at("keyLines").size(), preview::KeyLines(preview::KeyStyle::kPlain).size());
}

}  // namespace
