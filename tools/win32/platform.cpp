// The Windows part of the host: flakefall.dll loaded with LoadLibraryExW and
// its exports found by the header's loader, the DLL found beside the
// executable, and the three services exported from the executable
// (undecorated cdecl, see the .def file) for the plug-in to find with
// GetProcAddress. For --seed, PlaceFreeDIB points the exe's own export entry
// for FreeDIB at a jump to it placed at the seed's address.
#include <windows.h>
// windows.h first: io.h adds the C runtime's view of the same handles.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "frontend.h"
#include "host.h"
#include "seed.h"
#include "text.h"
// The header's loader, compiled here.
#define FLAKEFALL_LOADER_IMPLEMENTATION
#include "flakefall.h"

extern "C" __declspec(dllexport) void __cdecl FreeDIB(DIBInfo *info);

namespace tools::desktop {

Plugin::Plugin(const std::filesystem::path &path) {
  // The altered search path lets a plug-in named by --plugin find what sits
  // beside it rather than beside this program. Opened here (the header's
  // FlakefallLoad takes no wide path); the header's loader finds the exports.
  const std::string name = path.u8string();
  HMODULE module =
      LoadLibraryExW(path.c_str(), nullptr, path.is_absolute() ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  if (module == nullptr) {
    throw std::runtime_error("cannot load plug-in " + name + ": " + win32::LastErrorText(name) +
                             " (--plugin takes the flakefall.dll of a bundle)");
  }
  if (!FlakefallFindExports(&plugin_, module, name.c_str())) {
    FreeLibrary(module);
    throw std::runtime_error(plugin_.error);
  }
}

std::filesystem::path DefaultPluginPath() {
  // Long paths: grow the buffer until the whole name fits.
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return std::filesystem::path(L"flakefall.dll");
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return std::filesystem::path(self).parent_path() / L"flakefall.dll";
}

bool StderrIsTerminal() {
  // A console has a mode; a file or pipe has none.
  const auto error = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  DWORD mode = 0;
  return error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode) != 0;
}

std::optional<std::string> FromLegacyEncoding(const std::string &text, std::string &encoding) {
  // What Notepad saved as "ANSI" before it saved UTF-8.
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8 || text.empty()) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  encoding = "the ANSI code page " + std::to_string(codePage);
  return win32::Narrow(wide);
}

void CatchStopSignals(void (*handler)(int)) {
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, handler);
}

namespace {

// Byte ranges locked with LockFileEx: Wine takes them as fcntl locks too,
// which the Linux preview sees.
bool LockByte(HANDLE file, int byte, DWORD flags) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(byte);
  return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

bool SameFile(HANDLE one, HANDLE other) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return GetFileInformationByHandle(one, &a) != 0 && GetFileInformationByHandle(other, &b) != 0 &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Open for reading without following a link, shared with every other
// opener, deleting included (a run removes its lock file while it holds it).
HANDLE OpenShared(const std::filesystem::path &path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

LockHandle CreateLockFile(const std::filesystem::path &path, std::string &error, bool &clash) {
  // Hidden, as the unfinished files are.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    clash = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    error = win32::LastErrorText(path.filename().u8string());
    return kNoLock;
  }
  clash = false;
  for (const int byte : {0, 1}) LockByte(file, byte, LOCKFILE_EXCLUSIVE_LOCK);
  return reinterpret_cast<LockHandle>(file);
}

void UnlockByte(LockHandle file, int byte) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(byte);
  UnlockFileEx(reinterpret_cast<HANDLE>(file), 0, 1, 0, &at);
}

void CloseLockFile(LockHandle file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

bool LockFileIsAt(LockHandle file, const std::filesystem::path &path) {
  const HANDLE named = OpenShared(path);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = SameFile(reinterpret_cast<HANDLE>(file), named);
  CloseHandle(named);
  return same;
}

LockProbe ProbeLock(const std::filesystem::path &path, int byte, LockHandle *holding) {
  const HANDLE file = OpenShared(path);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? LockProbe::kMissing
                                                                        : LockProbe::kHeld;
  }
  if (!LockByte(file, byte, LOCKFILE_FAIL_IMMEDIATELY)) {
    CloseHandle(file);
    return LockProbe::kHeld;
  }
  if (holding != nullptr) {
    *holding = reinterpret_cast<LockHandle>(file);
  } else {
    CloseHandle(file);
  }
  return LockProbe::kFree;
}

// C:\, C: and \\server\share: folders no program can make.
bool IsFolderRoot(const std::filesystem::path &folder) {
  const std::wstring &name = folder.native();
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (name.size() < 2 || !separator(name[0]) || !separator(name[1])) return !folder.has_relative_path();
  // \\server\share\...: the server and the share are the root.
  size_t parts = 0;
  for (size_t at = 2; at < name.size(); ++at) {
    if (!separator(name[at]) && separator(name[at - 1])) ++parts;
  }
  return parts <= 2;
}

std::string MissingRootProblem(const std::filesystem::path &root) {
  const std::wstring name = root.root_name().wstring();
  const bool drive = name.size() == 2 && name[1] == L':';
  if (drive && GetDriveTypeW((name + L"\\").c_str()) == DRIVE_NO_ROOT_DIR)
    return "the drive " + root.root_name().u8string() + " is not there";
  // A mapped drive whose target is gone, a share that does not answer: the
  // system's reason.
  const std::wstring wide = drive ? name + L"\\" : root.wstring();
  const std::string shown = win32::Narrow(wide);
  if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
    return shown + " cannot be reached: " + win32::LastErrorText(shown);
  return shown + " cannot be reached";
}

int CreateNewFile(const std::filesystem::path &path) {
  // CREATE_NEW: neither a file nor a link planted at the name.
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

std::ptrdiff_t WriteToFile(int file, const uint8_t *bytes, size_t size) {
  return _write(file, bytes, static_cast<unsigned>(size));
}

int CloseFile(int file) { return _close(file); }

// Windows shows names that start with a dot: there an unfinished file is
// marked hidden as well, and unmarked just before it takes its name.
void MarkUnfinished(const std::filesystem::path &path, bool unfinished) {
  SetFileAttributesW(path.c_str(), unfinished ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
}

namespace {

// The export address table's entry of name in this exe, or null.
DWORD *OwnExportEntry(const char *name) {
  auto *const image = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(image + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.Size == 0) return nullptr;
  const auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(image + directory.VirtualAddress);
  const auto *names = reinterpret_cast<const DWORD *>(image + exports->AddressOfNames);
  const auto *ordinals = reinterpret_cast<const WORD *>(image + exports->AddressOfNameOrdinals);
  auto *functions = reinterpret_cast<DWORD *>(image + exports->AddressOfFunctions);
  for (DWORD k = 0; k < exports->NumberOfNames; ++k) {
    if (std::strcmp(reinterpret_cast<const char *>(image + names[k]), name) == 0)
      return &functions[ordinals[k]];
  }
  return nullptr;
}

}  // namespace

std::string PlaceFreeDIB(uint32_t seed) {
  const auto image = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
  // An export entry is an offset from the image, 32 bits: on 32-bit Windows
  // it wraps round to any address; a 64-bit exe's must lie above the image,
  // within 4 GiB of it.
#ifdef _WIN64
  uintptr_t address = (image & ~uintptr_t{0xFFFFFFFF}) | seed;
  if (address < image) address += uintptr_t{1} << 32;
  // mov rax, FreeDIB; jmp rax
  uint8_t jump[12] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
  const auto target = reinterpret_cast<uint64_t>(&FreeDIB);
  std::memcpy(jump + 2, &target, sizeof target);
#else
  const uintptr_t address = seed;
  // mov eax, FreeDIB; jmp eax
  uint8_t jump[7] = {0xB8, 0, 0, 0, 0, 0xFF, 0xE0};
  const auto target = reinterpret_cast<uint32_t>(&FreeDIB);
  std::memcpy(jump + 1, &target, sizeof target);
#endif
  DWORD *const entry = OwnExportEntry("FreeDIB");
  if (entry == nullptr) return "this program exports no FreeDIB to point at the seed";
  // Regions start at multiples of the allocation granularity (64 KiB); the
  // jump's last bytes may lie in the next region, and are reserved too.
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const uintptr_t first = address & ~static_cast<uintptr_t>(system.dwAllocationGranularity - 1);
  const size_t length = address + sizeof jump - first;
  void *region =
      VirtualAlloc(reinterpret_cast<void *>(first), length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (region == nullptr)
    return "the address " + SeedText(seed) + " is in use in this program; try another seed";
  std::memcpy(reinterpret_cast<void *>(address), jump, sizeof jump);
  DWORD old = 0;
  if (!VirtualProtect(region, length, PAGE_EXECUTE_READ, &old)) {
    VirtualFree(region, 0, MEM_RELEASE);
    return "Windows refused to run code at " + SeedText(seed) + " (" + win32::LastErrorText("") + ")";
  }
  FlushInstructionCache(GetCurrentProcess(), region, length);
  if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &old)) {
    return "Windows refused to change this program's FreeDIB entry (" + win32::LastErrorText("") + ")";
  }
  *entry = static_cast<DWORD>(address - image);
  VirtualProtect(entry, sizeof *entry, old, &old);
  return {};
}

}  // namespace tools::desktop

extern "C" {
__declspec(dllexport) void __cdecl VelmGetWindowSize(int32_t *width, int32_t *height) {
  tools::desktop::HostWindowSize(width, height);
}
__declspec(dllexport) void __cdecl AllocDIB(DIBInfo *info, const char *name) {
  tools::desktop::HostAllocDIB(info, name);
}
__declspec(dllexport) void __cdecl FreeDIB(DIBInfo *info) { tools::desktop::HostFreeDIB(info); }
}
