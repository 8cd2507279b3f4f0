// The Linux part of the host: the plug-in loaded with the header's loader
// (dlopen) and found beside the executable through /proc/self/exe, and the
// three services exported from the executable (linked with -rdynamic) for
// the plug-in to find by name. FreeDIB is an indirect function: the lookup
// (dlsym) asks ResolveFreeDIB where it is, which is a jump placed at the
// seed's address once --seed asked for one (PlaceFreeDIB), else the service.
#include <signal.h>
#include <sys/mman.h>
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

namespace preview {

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

int64_t ThisProcessId() { return getpid(); }

bool ProcessIsAlive(int64_t id) {
  // EPERM: it runs, as another user.
  return id > 0 && id <= INT32_MAX && (kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

}  // namespace preview

namespace {

using FreeDIBService = void (*)(DIBInfo *);

void ServeFreeDIB(DIBInfo *info) { preview::HostFreeDIB(info); }

// Where FreeDIB leads; null until a seed was placed.
FreeDIBService g_placedFreeDIB = nullptr;

}  // namespace

std::string preview::PlaceFreeDIB(uint32_t seed) {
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
  preview::HostWindowSize(width, height);
}
__attribute__((visibility("default"))) void AllocDIB(DIBInfo *info, const char *name) {
  preview::HostAllocDIB(info, name);
}
__attribute__((visibility("default"), ifunc("ResolveFreeDIB"))) void FreeDIB(DIBInfo *info);
}
