// Shared helpers for the preview's tests: scratch folders, tiny pictures
// written by the test itself, and running the built tool.
#ifndef FLAKEFALL_PREVIEW_TEST_SUPPORT_H
#define FLAKEFALL_PREVIEW_TEST_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "file_source.h"
#include "host.h"
#include "runner.h"
#include "test_pictures.h"

namespace previewtest {

// A fresh folder under the system's temporary folder, removed on destruction.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  const std::filesystem::path &Path() const { return path_; }
  std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
  void Write(const std::string &name, const std::string &text) const;

 private:
  std::filesystem::path path_;
};

// The plug-in as the tool has it: the host's screen set, its pictures looked
// up in files, initialised; finalised (and the pictures checked back) on
// destruction.
class HostedPlugin {
 public:
  HostedPlugin(tools::Size screen, const tools::desktop::FileSource &files);
  ~HostedPlugin();
  HostedPlugin(const HostedPlugin &) = delete;
  HostedPlugin &operator=(const HostedPlugin &) = delete;
  tools::desktop::Plugin &plugin() { return plugin_; }
  // Runner options for the same screen.
  tools::desktop::RunnerOptions Options() const;

 private:
  tools::Size screen_;
  tools::desktop::Plugin plugin_;
};

// A whole file as text ("" when it cannot be read).
std::string Slurp(const std::filesystem::path &path);

struct ToolRun {
  int status = -1;  // exit status, or -1 if the tool did not exit normally
  std::string out;
  std::string err;
  long peakKilobytes = 0;  // the most memory the tool held at once (RunTool only)
};
// Runs the built flakefall-preview with these arguments, in folder, with
// extra environment entries like "SDL_VIDEODRIVER=dummy".
ToolRun RunTool(const std::vector<std::string> &arguments, const std::filesystem::path &folder,
                const std::vector<std::string> &environment = {});
// The same in two halves, for a test that acts on the running tool (sends
// it a signal): StartTool returns its process id, FinishTool waits for it.
int StartTool(const std::vector<std::string> &arguments, const std::filesystem::path &folder,
              const std::vector<std::string> &environment = {});
ToolRun FinishTool(int pid, const std::filesystem::path &folder);

}  // namespace previewtest

#endif
