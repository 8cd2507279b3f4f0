/*
 * Builds test pictures in memory or on disk, hosts the plug-in inside the test process, and runs
 * the built tool as a child process. The picture helpers meet in one pixel form, 0xRRGGBB with the
 * top row first, so what EncodePicture writes losslessly ReadPicture gives back. StartTool sends
 * the child's output to two files in the given folder, and FinishTool reads them there once the
 * child has ended, so both need the same folder. Failures to set something up are mostly thrown as
 * runtime_error, which gtest reports as a failed test.
 */
#include "preview_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace previewtest {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "flakefall-preview-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so the pattern must be a writable string and is the
  // folder's real name only after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The overload with an error code does not throw for a failed removal, which matters in a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string &name, const std::string &text) const {
  std::ofstream(path_ / name, std::ios::binary) << text;
}

std::vector<uint8_t> EncodePicture(const TestPicture &picture, FileFormat format) {
  std::vector<uint8_t> rgb;
  for (uint32_t p : picture.pixels) {
    // Red goes first, as stb expects: 0x203040 becomes the bytes 0x20, 0x30, 0x40.
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  std::vector<uint8_t> file;
  // stb may hand over a file in several pieces, so each is added at the end. The lambda captures
  // nothing, as it has to convert to a plain function pointer; the vector comes in through
  // context.
  auto append = [](void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
  };
  switch (format) {
    case FileFormat::kPng:
      // The last argument is the bytes per row; rows are packed without padding, so a width of 5
      // gives 15.
      stbi_write_png_to_func(append, &file, picture.width, picture.height, 3, rgb.data(), picture.width * 3);
      break;
    case FileFormat::kBmp:
      stbi_write_bmp_to_func(append, &file, picture.width, picture.height, 3, rgb.data());
      break;
    case FileFormat::kTga:
      stbi_write_tga_to_func(append, &file, picture.width, picture.height, 3, rgb.data());
      break;
  }
  return file;
}

void WritePicture(const std::filesystem::path &path, const TestPicture &picture) {
  const std::vector<uint8_t> file = EncodePicture(picture, FileFormat::kPng);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
}

std::vector<uint8_t> PngWithData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour,
                                 uint8_t interlace, std::vector<uint8_t> deflated) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // PNG numbers have their highest byte first: 258 is written as 0, 0, 1, 2.
  const auto big32 = [&png](uint32_t value) {
    for (int shift : {24, 16, 8, 0}) png.push_back(static_cast<uint8_t>(value >> shift));
  };
  const auto chunk = [&](const char *type, const std::vector<uint8_t> &data) {
    big32(static_cast<uint32_t>(data.size()));
    // Taken after the length, because a chunk's checksum covers its type and data but not its
    // length.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    big32(static_cast<uint32_t>(crc32(0, &png[start], static_cast<uInt>(png.size() - start))));
  };
  std::vector<uint8_t> header;
  for (uint32_t value : {width, height}) {
    for (int shift : {24, 16, 8, 0}) header.push_back(static_cast<uint8_t>(value >> shift));
  }
  // The two zeros are the compression and filter methods, the only ones PNG defines. With the two
  // sizes this makes the 13 bytes of an IHDR.
  header.insert(header.end(), {depth, colour, 0, 0, interlace});
  chunk("IHDR", header);
  chunk("IDAT", deflated);
  chunk("IEND", {});
  return png;
}

std::vector<uint8_t> DeflatedZeros(size_t size) {
  z_stream stream{};
  if (deflateInit(&stream, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
  const std::vector<uint8_t> zeros(std::min<size_t>(size, 1 << 20), 0);
  std::vector<uint8_t> out, chunk(1 << 16);
  // For 2.5 MiB the rounds take 1, 1 and 0.5 MiB, and the last, with left at 0, asks for Z_FINISH.
  // A size of 0 finishes in the first round, giving a valid empty stream.
  for (size_t left = size;;) {
    const size_t now = std::min(left, zeros.size());
    left -= now;
    stream.next_in = const_cast<uint8_t *>(zeros.data());
    stream.avail_in = static_cast<uInt>(now);
    int result = Z_OK;
    do {
      stream.next_out = chunk.data();
      stream.avail_out = static_cast<uInt>(chunk.size());
      result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    } while (stream.avail_out == 0);
    if (result == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return out;
}

TestPicture ReadPicture(const std::filesystem::path &path) {
  int w = 0, h = 0, channels = 0;
  // The final 3 makes stb convert to RGB whatever the file holds; channels only receives the
  // file's own count.
  stbi_uc *data = stbi_load(path.c_str(), &w, &h, &channels, 3);
  if (data == nullptr) throw std::runtime_error("cannot read " + path.string());
  TestPicture picture{w, h, {}};
  for (int i = 0; i < w * h; ++i) {
    picture.pixels.push_back(static_cast<uint32_t>(data[3 * i]) << 16 |
                             static_cast<uint32_t>(data[3 * i + 1]) << 8 | data[3 * i + 2]);
  }
  stbi_image_free(data);
  return picture;
}

// The comma expression sets the screen and the picture source before plugin_ is constructed from
// the library path. Only the address of files is passed on, so files should outlive this object.
HostedPlugin::HostedPlugin(preview::Size screen, const preview::FileSource &files)
    : screen_(screen),
      plugin_((preview::SetHostScreen(screen), preview::SetPictureSource(&files),
               std::filesystem::path(FLAKEFALL_PLUGIN_LIBRARY))) {
  plugin_.Initialize();
}

HostedPlugin::~HostedPlugin() {
  // Finalize comes before the count, so that pictures given back while finalising are not reported
  // as kept.
  plugin_.Finalize();
  preview::SetPictureSource(nullptr);
  EXPECT_EQ(preview::OpenPictureCount(), 0) << "pictures the plug-in did not give back";
}

preview::RunnerOptions HostedPlugin::Options() const {
  preview::RunnerOptions options;
  options.screen = screen_;
  return options;
}

std::string Slurp(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int StartTool(const std::vector<std::string> &arguments, const std::filesystem::path &folder,
              const std::vector<std::string> &environment) {
  const std::string outPath = (folder / "tool.stdout").string(), errPath = (folder / "tool.stderr").string();
  std::vector<std::string> words{FLAKEFALL_PREVIEW_TOOL};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  // argv points into the strings of words, so words must not change from here until the spawn; the
  // same holds for envp and variables.
  argv.reserve(words.size() + 1);
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The extra entries go ahead of the inherited ones, so a lookup that takes the first match, like
  // glibc's getenv, finds the test's value.
  std::vector<std::string> variables(environment);
  for (char **e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
  std::vector<char *> envp;
  envp.reserve(variables.size() + 1);
  for (std::string &variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Actions run in the order they are added. Both files are opened before the change of folder, so
  // a relative folder is still resolved from the test's own directory.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly, with 0 for success.
  if (spawned != 0) throw std::runtime_error("cannot start " + words[0]);
  return pid;
}

ToolRun FinishTool(int pid, const std::filesystem::path &folder) {
  int status = 0;
  struct rusage usage {};
  // Waits for the end and reaps the child, so a pid can be finished only once. wait4 also gives
  // this one child's resource use, with ru_maxrss in kilobytes on Linux.
  wait4(pid, &status, 0, &usage);
  ToolRun run;
  // A tool ended by a signal has no exit status and yields -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKilobytes = usage.ru_maxrss;
  run.out = Slurp(folder / "tool.stdout");
  run.err = Slurp(folder / "tool.stderr");
  return run;
}

ToolRun RunTool(const std::vector<std::string> &arguments, const std::filesystem::path &folder,
                const std::vector<std::string> &environment) {
  return FinishTool(StartTool(arguments, folder, environment), folder);
}

}  // namespace previewtest
