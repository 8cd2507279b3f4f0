/*
 * Gathers the CPU model, the logical processor count and the data cache sizes into one line of
 * text. MachineLine reads them afresh on each call and keeps no state, and a cache whose files
 * cannot be read drops out of the list.
 */
#include "machine.h"

#include <fstream>
#include <string>
#include <thread>

namespace bench {

namespace {

std::string FirstLine(const std::string &path) {
  std::ifstream file(path);
  std::string line;
  // A file that cannot be opened leaves line empty, which DataCaches takes as "no such cache".
  std::getline(file, line);
  return line;
}

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      // The + 2 steps over the colon and the blank after it.
      return line.substr(line.find(':') + 2);
    }
  }
  return "unknown CPU";
}

// "L1d 32 KiB, L2 512 KiB, L3 32 MiB": the caches that hold data, as the
// first core sees them (sizes in /sys read "32K" or "32768K").
std::string DataCaches() {
  std::string caches;
  for (int index = 0; index < 8; ++index) {
    const std::string folder = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
    const std::string level = FirstLine(folder + "level");
    const std::string type = FirstLine(folder + "type");
    const std::string size = FirstLine(folder + "size");
    if (level.empty() || size.empty() || type == "Instruction") continue;
    std::string shown = size;
    if (size.size() > 1 && size.back() == 'K') {
      const unsigned long kib = std::stoul(size.substr(0, size.size() - 1));
      // Only whole mebibytes are shown as MiB: 32768K becomes "32 MiB", while 1280K stays "1280
      // KiB".
      shown = kib % 1024 == 0 ? std::to_string(kib / 1024) + " MiB" : std::to_string(kib) + " KiB";
    }
    caches += (caches.empty() ? "" : ", ") + std::string("L") + level + (type == "Data" ? "d " : " ") + shown;
  }
  return caches;
}

}  // namespace

std::string MachineLine() {
  std::string line =
      CpuModel() + ", " + std::to_string(std::thread::hardware_concurrency()) + " logical CPUs";
  if (const std::string caches = DataCaches(); !caches.empty()) line += ", " + caches;
  return line;
}

}  // namespace bench
