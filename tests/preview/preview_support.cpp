/*
 * Backs the preview tests with temporary folders, a plug-in hosted in the test's own process, and
 * runs of the built tool as a child process. A tool run goes through Spawn, which sends the
 * child's output to two files in the given folder, and FinishTool, which waits and then reads them
 * back. RunTool joins both halves and measures memory; StartTool leaves the waiting to a later
 * FinishTool call with the same folder.
 */
#include "preview_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace previewtest {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "flakefall-preview-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards pattern holds the name of the folder it made.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string &name, const std::string &text) const {
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  std::ofstream(path_ / name, std::ios::binary) << text;
}

// The comma expression sets the screen and picture source before plugin_ is constructed. Only the
// address of files is passed on, so files must outlive this object.
HostedPlugin::HostedPlugin(tools::Size screen, const tools::desktop::FileSource &files)
    : screen_(screen),
      plugin_((tools::desktop::SetHostScreen(screen), tools::desktop::SetPictureSource(&files),
               std::filesystem::path(FLAKEFALL_PLUGIN_LIBRARY))) {
  plugin_.Initialize();
}

HostedPlugin::~HostedPlugin() {
  plugin_.Finalize();
  tools::desktop::SetPictureSource(nullptr);
  // Counted after Finalize, the plug-in's last chance to give pictures back.
  EXPECT_EQ(tools::desktop::OpenPictureCount(), 0) << "pictures the plug-in did not give back";
}

tools::desktop::RunnerOptions HostedPlugin::Options() const {
  tools::desktop::RunnerOptions options;
  options.screen = screen_;
  return options;
}

std::string Slurp(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // An empty or unopened file inserts nothing, which leaves "".
  text << in.rdbuf();
  return text.str();
}

namespace {

// Starts the program words[0] with its arguments in folder, its output in
// tool.stdout and tool.stderr there; returns its process id.
int Spawn(std::vector<std::string> words, const std::filesystem::path &folder,
          const std::vector<std::string> &environment) {
  const std::string outPath = (folder / "tool.stdout").string(), errPath = (folder / "tool.stderr").string();
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables(environment);
  for (char **e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
  std::vector<char *> envp;
  envp.reserve(variables.size() + 1);
  // Pointers are taken only once variables is full, since growth could move the strings. The
  // caller's entries stand before the inherited ones, so a first-match lookup finds them.
  for (std::string &variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in order: the output files open before the directory changes, so a relative folder
  // still resolves from the parent's directory.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + words[0]);
  return pid;
}

std::vector<std::string> ToolWords(const std::vector<std::string> &arguments) {
  std::vector<std::string> words{FLAKEFALL_PREVIEW_TOOL};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

}  // namespace

// The id is the tool's own, with no wrapper between, so a signal sent to it reaches the tool.
int StartTool(const std::vector<std::string> &arguments, const std::filesystem::path &folder,
              const std::vector<std::string> &environment) {
  return Spawn(ToolWords(arguments), folder, environment);
}

ToolRun FinishTool(int pid, const std::filesystem::path &folder) {
  int status = 0;
  // Output is read only after the child has ended, when both files are complete.
  waitpid(pid, &status, 0);
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(folder / "tool.stdout");
  run.err = Slurp(folder / "tool.stderr");
  return run;
}

ToolRun RunTool(const std::vector<std::string> &arguments, const std::filesystem::path &folder,
                const std::vector<std::string> &environment) {
  // A process started from this one would count this one's peak as its own
  // (the kernel keeps a process's largest memory across exec), so GNU time,
  // a small process, starts the tool and writes its peak: the last line of
  // a file beside the folder, which holds the tool's files alone.
  const std::string peakPath = folder.string() + ".peak";
  std::vector<std::string> words{"/usr/bin/time", "-f", "%M", "-o", peakPath};
  for (std::string &word : ToolWords(arguments)) words.push_back(std::move(word));
  ToolRun run = FinishTool(Spawn(std::move(words), folder, environment), folder);
  std::istringstream peak(Slurp(peakPath));
  // Each line overwrites the last. After a failing run, a message line gives 0 and then "5120"
  // gives 5120; an empty file leaves 0.
  for (std::string line; std::getline(peak, line);) run.peakKilobytes = std::atol(line.c_str());
  std::filesystem::remove(peakPath);
  return run;
}

}  // namespace previewtest
