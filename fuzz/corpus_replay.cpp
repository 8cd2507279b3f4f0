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
#include "seed_argument.h"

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

[[noreturn]] void Fail(const char *program, const std::string &message, int status = 1) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  std::exit(status);
}

struct Options {
  bool haveSeed = false;
  uint32_t seed = 0;
  std::string planOut;
  std::string planIn;
  std::string corpus;
};

Options ParseArguments(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seed" && i + 1 < argc) {
      if (!hostside::ParseSeed(argv[++i], options.seed)) {
        Fail(argv[0], std::string("bad seed: ") + argv[i] + " (0 to 4294967295, decimal or 0x hexadecimal)",
             2);
      }
      options.haveSeed = true;
    } else if (arg == "--plan-out" && i + 1 < argc) {
      options.planOut = argv[++i];
    } else if (arg == "--plan-in" && i + 1 < argc) {
      options.planIn = argv[++i];
    } else if (options.corpus.empty() && arg.rfind("--", 0) != 0) {
      options.corpus = arg;
    } else {
      Usage(argv[0]);
    }
  }
  if (options.corpus.empty()) Usage(argv[0]);
  return options;
}

// The corpus's files in name order.
std::vector<std::filesystem::path> ListInputs(const char *program, const std::string &corpus) {
  std::vector<std::filesystem::path> inputs;
  for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) Fail(program, "no inputs in " + corpus);
  return inputs;
}

// "NAME PLAN" lines, as --plan-out wrote them.
std::map<std::string, std::vector<bool>> ReadPlans(const char *program, const std::string &path) {
  std::map<std::string, std::vector<bool>> plans;
  std::ifstream in(path);
  std::string name;
  std::string plan;
  while (in >> name >> plan) plans[name] = DecodePlan(plan);
  if (plans.empty()) Fail(program, "no plans in " + path);
  return plans;
}

#if defined(_WIN32)
// flakefall.dll, loaded afresh for every input; it seeds itself from this
// program's FreeDIB.
fuzzing::Target PluginTarget(const char *program, Options &options) {
  if (options.haveSeed) Fail(program, "--seed is for the native replay; the DLL seeds itself", 2);
  static hostside::PluginLibrary library;
  fuzzing::Target target;
  target.reset = [] {
    std::string error = library.Unload();
    if (error.empty()) error = library.Load("flakefall.dll");
    if (!error.empty()) Fail("flakefall_corpus_replay", error);
    return library.Api();
  };
  target.freeDIBSeed =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hostside::ProgramServices().freeDIB));
  options.seed = target.freeDIBSeed;
  return target;
}
#else
// The plug-in linked in, on the seed asked for; all three services, always,
// as a program exporting them offers them.
fuzzing::Target PluginTarget(const char * /*program*/, Options &options) {
  fuzzing::InProcessOptions inProcess;
  inProcess.controlBlocks = false;
  inProcess.replaceSeed = options.haveSeed;
  inProcess.seed = options.seed;
  fuzzing::Target target = fuzzing::InProcessTarget(inProcess);
  if (!options.haveSeed) options.seed = target.freeDIBSeed;
  const auto reset = target.reset;
  const auto offer = target.offerServices;
  target.reset = [reset, offer] {
    const hostside::PluginApi api = reset();
    offer(true, true, true);
    return api;
  };
  target.offerServices = nullptr;
  return target;
}
#endif

// The budget's answers for one input: recorded from the in-process budget
// (--plan-out), or played back from a plan (--plan-in).
struct BudgetPlan {
  std::vector<bool> decisions;
  size_t next = 0;
  bool ranOut = false;
};

void RouteBudget(fuzzing::Target &target, BudgetPlan &plan, bool followPlan) {
  const auto budget = target.allow;
  if (followPlan) {
    target.allow = [&plan](const fuzzing::Work &) {
      if (plan.next >= plan.decisions.size()) {
        plan.ranOut = true;
        return false;
      }
      return static_cast<bool>(plan.decisions[plan.next++]);
    };
  } else if (budget) {
    target.allow = [&plan, budget](const fuzzing::Work &work) {
      const bool yes = budget(work);
      plan.decisions.push_back(yes);
      return yes;
    };
  }
}

}  // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);  // plain "\n" line ends, as on the native side
#endif
  Options options = ParseArguments(argc, argv);
  const std::vector<std::filesystem::path> inputs = ListInputs(argv[0], options.corpus);
  const bool followPlan = !options.planIn.empty();
  std::map<std::string, std::vector<bool>> plans;
  if (followPlan) plans = ReadPlans(argv[0], options.planIn);

  fuzzing::Target target = PluginTarget(argv[0], options);
  BudgetPlan plan;
  RouteBudget(target, plan, followPlan);

  std::ofstream plansOut;
  if (!options.planOut.empty()) plansOut.open(options.planOut);
  std::printf("seed %u\n", static_cast<unsigned>(options.seed));
  int status = 0;
  for (const auto &path : inputs) {
    const std::string name = path.filename().string();
    plan = BudgetPlan{};
    if (followPlan) {
      const auto found = plans.find(name);
      if (found == plans.end()) Fail(argv[0], "no plan for " + name);
      plan.decisions = found->second;
    }
    const std::vector<uint8_t> data = ReadFile(path);
    const uint64_t digest = fuzzing::RunInput(data.data(), data.size(), target, true);
    std::printf("%s %s\n", name.c_str(), hostside::Hex64(digest).c_str());
    if (plansOut.is_open()) plansOut << name << ' ' << EncodePlan(plan.decisions) << '\n';
    if (plan.ranOut || (followPlan && plan.next != plan.decisions.size())) {
      std::fprintf(stderr, "%s: %s asked the budget %zu times, its plan has %zu answers\n", argv[0],
                   name.c_str(), plan.next + (plan.ranOut ? 1 : 0), plan.decisions.size());
      status = 1;
    }
  }
  std::fflush(stdout);
  return status;
}
