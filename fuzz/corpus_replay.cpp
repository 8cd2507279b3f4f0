// Replays a fuzz corpus and prints one digest per input, so that the native
// library's behaviour and flakefall.dll's under Wine can be compared input by
// input. The fuzzer's work budget depends on the plug-in's state, which only
// the in-process build can read: the native run writes its budget decisions
// to a plan file, and the Windows run follows that plan.
//
//   flakefall_corpus_replay [--seed N] [--plan-out FILE] CORPUS_DIR   native
//   flakefall_corpus_replay.exe --plan-in FILE CORPUS_DIR             Windows
//
// Output: "seed N" (the generator seed the run used), then "NAME DIGEST" per
// input in name order. Block-obtain failures and withheld services are left
// out on both targets: a program always exports its services, and the DLL's
// blocks come from the real page allocator.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "frame_digest.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include "exported_services.h"
#include "plugin_library.h"
#else
#include "in_process.h"
#endif

namespace {

[[noreturn]] void Usage(const char *program) {
  std::fprintf(stderr, "usage: %s [--seed N] [--plan-out FILE] [--plan-in FILE] CORPUS_DIR\n", program);
  std::exit(2);
}

// A plan: the budget decisions of one input as runs of equal ones,
// "1:12,3,40" meaning 12 yes, 3 no, 40 yes.
std::string EncodePlan(const std::vector<bool> &decisions) {
  if (decisions.empty()) return "-";
  std::string text = decisions[0] ? "1:" : "0:";
  size_t run = 0;
  for (size_t i = 0; i < decisions.size(); ++i) {
    ++run;
    if (i + 1 == decisions.size() || decisions[i + 1] != decisions[i]) {
      text += std::to_string(run) + (i + 1 == decisions.size() ? "" : ",");
      run = 0;
    }
  }
  return text;
}

std::vector<bool> DecodePlan(const std::string &text) {
  std::vector<bool> decisions;
  if (text == "-" || text.size() < 2) return decisions;
  bool value = text[0] == '1';
  std::istringstream runs(text.substr(2));
  std::string count;
  while (std::getline(runs, count, ',')) {
    decisions.insert(decisions.end(), std::stoul(count), value);
    value = !value;
  }
  return decisions;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);  // plain "\n" line ends, as on the native side
#endif
  bool haveSeed = false;
  uint32_t seed = 0;
  std::string planOut;
  std::string planIn;
  std::string corpus;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      haveSeed = true;
    } else if (arg == "--plan-out" && i + 1 < argc) {
      planOut = argv[++i];
    } else if (arg == "--plan-in" && i + 1 < argc) {
      planIn = argv[++i];
    } else if (corpus.empty() && arg.rfind("--", 0) != 0) {
      corpus = arg;
    } else {
      Usage(argv[0]);
    }
  }
  if (corpus.empty()) Usage(argv[0]);

  std::vector<std::filesystem::path> inputs;
  for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no inputs in %s\n", argv[0], corpus.c_str());
    return 1;
  }

  std::map<std::string, std::vector<bool>> plans;
  if (!planIn.empty()) {
    std::ifstream in(planIn);
    std::string name;
    std::string plan;
    while (in >> name >> plan) plans[name] = DecodePlan(plan);
    if (plans.empty()) {
      std::fprintf(stderr, "%s: no plans in %s\n", argv[0], planIn.c_str());
      return 1;
    }
  }

  fuzzing::Target target;
#if defined(_WIN32)
  static hostside::PluginLibrary library;
  target.reset = [] {
    std::string error = library.Unload();
    if (error.empty()) error = library.Load("flakefall.dll");
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    return library.Api();
  };
  target.freeDIBSeed =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hostside::ProgramServices().freeDIB));
  if (haveSeed) {
    std::fprintf(stderr, "%s: --seed is for the native replay; the DLL seeds itself\n", argv[0]);
    return 2;
  }
  seed = target.freeDIBSeed;
#else
  fuzzing::InProcessOptions options;
  options.controlBlocks = false;
  options.replaceSeed = haveSeed;
  options.seed = seed;
  target = fuzzing::InProcessTarget(options);
  if (!haveSeed) seed = target.freeDIBSeed;
  // All three services, always, as a program exporting them offers them.
  const auto reset = target.reset;
  const auto offer = target.offerServices;
  target.reset = [reset, offer] {
    const hostside::PluginApi api = reset();
    offer(true, true, true);
    return api;
  };
  target.offerServices = nullptr;
#endif

  std::vector<bool> decisions;
  size_t next = 0;
  bool planRanOut = false;
  const auto budget = target.allow;
  if (!planIn.empty()) {
    target.allow = [&](const fuzzing::Work &) {
      if (next >= decisions.size()) {
        planRanOut = true;
        return false;
      }
      return static_cast<bool>(decisions[next++]);
    };
  } else if (budget) {
    target.allow = [&](const fuzzing::Work &work) {
      const bool yes = budget(work);
      decisions.push_back(yes);
      return yes;
    };
  }

  std::ofstream plansOut;
  if (!planOut.empty()) plansOut.open(planOut);
  std::printf("seed %u\n", static_cast<unsigned>(seed));
  int status = 0;
  for (const auto &path : inputs) {
    const std::string name = path.filename().string();
    if (!planIn.empty()) {
      const auto found = plans.find(name);
      if (found == plans.end()) {
        std::fprintf(stderr, "%s: no plan for %s\n", argv[0], name.c_str());
        return 1;
      }
      decisions = found->second;
    } else {
      decisions.clear();
    }
    next = 0;
    planRanOut = false;
    const std::vector<uint8_t> data = ReadFile(path);
    const uint64_t digest = fuzzing::RunInput(data.data(), data.size(), target, true);
    std::printf("%s %s\n", name.c_str(), hostside::Hex64(digest).c_str());
    if (plansOut.is_open()) plansOut << name << ' ' << EncodePlan(decisions) << '\n';
    if (planRanOut || (!planIn.empty() && next != decisions.size())) {
      std::fprintf(stderr, "%s: %s asked the budget %zu times, its plan has %zu answers\n", argv[0],
                   name.c_str(), next + (planRanOut ? 1 : 0), decisions.size());
      status = 1;
    }
  }
  std::fflush(stdout);
  return status;
}
