// The Linux part of the host: the plug-in loaded with the header's loader
// (dlopen) and found beside the executable through /proc/self/exe, and the
// three services exported from the executable (linked with -rdynamic) for
// the plug-in to find by name. FreeDIB is an indirect function: the lookup
// (dlsym) asks ResolveFreeDIB where it is, which is a jump placed at the
// seed's address once --seed asked for one (PlaceFreeDIB), else the service.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "frontend.h"
#include "host.h"
#include "seed.h"
// The header's loader, compiled here.
#define FLAKEFALL_LOADER_IMPLEMENTATION
#include "flakefall.h"

namespace tools::desktop {

Plugin::Plugin(const std::filesystem::path &path) {
  if (!FlakefallLoad(&plugin_, path.c_str())) throw std::runtime_error(plugin_.error);
}

std::filesystem::path DefaultPluginPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
  for (const char *relative : {"libflakefall.so", FLAKEFALL_PLUGIN_FROM_TOOL, FLAKEFALL_PLUGIN_INSTALLED}) {
    std::filesystem::path candidate = (folder / relative).lexically_normal();
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return folder / "libflakefall.so";
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

// File names here are bytes, mostly UTF-8: no other encoding to guess at.
std::optional<std::string> FromLegacyEncoding(const std::string & /*text*/, std::string & /*encoding*/) {
  return std::nullopt;
}

void CatchStopSignals(void (*handler)(int)) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, handler);
}

namespace {

// Open file description locks: they conflict with every other open of the
// file, in this process too, and with the locks Wine takes for a Windows
// program (fcntl locks, held by its wineserver); a process's other
// descriptors of the file do not drop them when closed.
bool LockBytes(int file, short type, int byte, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(file, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

LockHandle CreateLockFile(const std::filesystem::path &path, std::string &error, bool &clash) {
  // One is held open per folder: a sequence with a folder for each frame
  // may need more than the usual 1024 files open, up to what the system
  // allows.
  static const bool raised = [] {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }();
  (void)raised;
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  clash = file < 0 && errno == EEXIST;
  if (file < 0) {
    error = std::strerror(errno);
    return kNoLock;
  }
  // A file system without locks (ENOLCK) leaves the file unlocked: others
  // then take the run for dead, as they would have before.
  for (const int byte : {0, 1}) LockBytes(file, F_WRLCK, byte, true);
  return file;
}

void UnlockByte(LockHandle file, int byte) { LockBytes(static_cast<int>(file), F_UNLCK, byte, false); }

void CloseLockFile(LockHandle file) { close(static_cast<int>(file)); }

bool LockFileIsAt(LockHandle file, const std::filesystem::path &path) {
  struct stat open {
  }, named{};
  return fstat(static_cast<int>(file), &open) == 0 && lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

LockProbe ProbeLock(const std::filesystem::path &path, int byte, LockHandle *holding) {
  const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return errno == ENOENT ? LockProbe::kMissing : LockProbe::kHeld;
  if (!LockBytes(file, F_RDLCK, byte, false)) {
    close(file);
    return LockProbe::kHeld;
  }
  if (holding != nullptr) {
    *holding = file;
  } else {
    close(file);
  }
  return LockProbe::kFree;
}

bool IsFolderRoot(const std::filesystem::path &folder) { return !folder.has_relative_path(); }

std::string MissingRootProblem(const std::filesystem::path &root) {
  return "the folder " + root.string() + " is not there";
}

int CreateNewFile(const std::filesystem::path &path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

std::ptrdiff_t WriteToFile(int file, const uint8_t *bytes, size_t size) { return write(file, bytes, size); }

int CloseFile(int file) { return close(file); }

// Names that start with a dot are hidden already.
void MarkUnfinished(const std::filesystem::path & /*path*/, bool /*unfinished*/) {}

}  // namespace tools::desktop

namespace {

using FreeDIBService = void (*)(DIBInfo *);

void ServeFreeDIB(DIBInfo *info) { tools::desktop::HostFreeDIB(info); }

// Where FreeDIB leads; null until a seed was placed.
FreeDIBService g_placedFreeDIB = nullptr;

}  // namespace

std::string tools::desktop::PlaceFreeDIB(uint32_t seed) {
#if defined(__x86_64__)
  // movabs rax, ServeFreeDIB; jmp rax
  uint8_t jump[12] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
  const auto target = reinterpret_cast<uint64_t>(&ServeFreeDIB);
  std::memcpy(jump + 2, &target, sizeof target);
#elif defined(__i386__)
  // mov eax, ServeFreeDIB; jmp eax
  uint8_t jump[7] = {0xB8, 0, 0, 0, 0, 0xFF, 0xE0};
  const auto target = reinterpret_cast<uint32_t>(&ServeFreeDIB);
  std::memcpy(jump + 1, &target, sizeof target);
#else
  return "this build of the preview cannot place FreeDIB at a chosen address (x86 only); run without a seed";
#endif
  const auto address = static_cast<uintptr_t>(seed);
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Every page the jump touches: its last bytes may lie on the next one.
  const uintptr_t first = address & ~(page - 1);
  const size_t length = ((address + sizeof jump + page - 1) & ~(page - 1)) - first;
  // Never over what is there: the address is taken only when it is free.
  void *mapped = mmap(reinterpret_cast<void *>(first), length, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (mapped == MAP_FAILED || mapped != reinterpret_cast<void *>(first)) {
    const int error = errno;
    if (mapped != MAP_FAILED) munmap(mapped, length);  // a kernel that took the address as a hint
    const std::string why = mapped == MAP_FAILED && error == EPERM
                                ? "below what this system lets a program map (vm.mmap_min_addr)"
                                : "in use in this program";
    return "the address " + SeedText(seed) + " is " + why + "; try another seed";
  }
  std::memcpy(reinterpret_cast<void *>(address), jump, sizeof jump);
  if (mprotect(mapped, length, PROT_READ | PROT_EXEC) != 0) {
    munmap(mapped, length);
    return "the system refused to run code at " + SeedText(seed) + " (" + std::strerror(errno) + ")";
  }
  g_placedFreeDIB = reinterpret_cast<FreeDIBService>(address);
  return {};
}

extern "C" {
// Runs at each lookup of the name, maybe before the program is set up: reads
// one variable, nothing more.
__attribute__((no_sanitize("address", "undefined"))) static FreeDIBService ResolveFreeDIB() {
  return g_placedFreeDIB != nullptr ? g_placedFreeDIB : &ServeFreeDIB;
}

__attribute__((visibility("default"))) void VelmGetWindowSize(int32_t *width, int32_t *height) {
  tools::desktop::HostWindowSize(width, height);
}
__attribute__((visibility("default"))) void AllocDIB(DIBInfo *info, const char *name) {
  tools::desktop::HostAllocDIB(info, name);
}
__attribute__((visibility("default"), ifunc("ResolveFreeDIB"))) void FreeDIB(DIBInfo *info);
}
