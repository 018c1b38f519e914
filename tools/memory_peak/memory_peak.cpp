// memory_peak [--every MS] PIXELS PROGRAM [ARGS...]: runs PROGRAM and tells where its peak
// resident size comes from, per pixel of a picture of PIXELS pixels:
//   - the peak itself (the kernel's count at the end, as /usr/bin/time gives it);
//   - the mappings alive at the highest resident total seen (smaps read every
//     few milliseconds, so a peak shorter than that shows a little lower),
//     each over a megabyte with its resident and mapped bytes per pixel and
//     its name (anonymous ones by their address; a whole-picture buffer is
//     told by its mapped size, e.g. 4.0 B/px for an RGBA working buffer);
//   - the resident total over time, every 50 ms (or MS).
// Example (the whole 12 MP run):
//   memory_peak 12000000 build/hostapp/tesserlace plasma12.png -q -o /tmp/x.png
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Mapping {
  std::string range, name;
  double mapped = 0, resident = 0;  // bytes
};

// The mappings of a process and their resident total; false once it is gone.
bool ReadMaps(pid_t pid, std::vector<Mapping>* maps, double* total) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps");
  if (!f) return false;
  maps->clear();
  *total = 0;
  std::string line;
  while (std::getline(f, line)) {
    const size_t dash = line.find('-');
    if (dash != std::string::npos && dash < 17 && line.find(' ') > dash &&
        std::all_of(line.begin(), line.begin() + long(dash), [](char c) { return std::isxdigit(c); })) {
      std::istringstream in(line);
      Mapping m;
      std::string perms, offset, dev, inode;
      in >> m.range >> perms >> offset >> dev >> inode;
      std::getline(in, m.name);
      m.name.erase(0, m.name.find_first_not_of(' '));
      const unsigned long long a = std::strtoull(m.range.c_str(), nullptr, 16);
      const unsigned long long b = std::strtoull(m.range.c_str() + dash + 1, nullptr, 16);
      m.mapped = double(b - a);
      maps->push_back(m);
    } else if (line.rfind("Rss:", 0) == 0 && !maps->empty()) {
      maps->back().resident = 1024.0 * std::strtod(line.c_str() + 4, nullptr);
      *total += maps->back().resident;
    }
  }
  return !maps->empty();
}

// Resident bytes from statm: cheap enough to read every 0.2 ms.
double ReadResident(int statm) {
  char buf[128];
  const ssize_t n = pread(statm, buf, sizeof buf - 1, 0);
  if (n <= 0) return -1;
  buf[n] = 0;
  unsigned long long size = 0, resident = 0;
  if (std::sscanf(buf, "%llu %llu", &size, &resident) != 2) return -1;
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

}  // namespace

int main(int argc, char** argv) {
  double every = 0.05;
  if (argc > 2 && std::strcmp(argv[1], "--every") == 0) {
    every = std::strtod(argv[2], nullptr) / 1000;
    argv += 2, argc -= 2;
  }
  if (argc < 3 || !(every > 0)) {
    std::fprintf(stderr, "usage: memory_peak [--every MS] PIXELS PROGRAM [ARGS...]\n");
    return 2;
  }
  const double pixels = std::strtod(argv[1], nullptr);
  if (!(pixels > 0)) {
    std::fprintf(stderr, "memory_peak: PIXELS must be a positive number\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), dup2(null, 2);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  const int statm = open(("/proc/" + std::to_string(pid) + "/statm").c_str(), O_RDONLY);
  std::vector<Mapping> maps, best;
  double bestTotal = 0, bestAt = 0, total = 0, nextMaps = 0, nextLine = 0, last = 0;
  std::string curve;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    const double t = seconds(), resident = statm >= 0 ? ReadResident(statm) : -1;
    // The mappings read whenever the total is near its highest so far, else every 5 ms.
    if (resident > 0 && (resident > 0.98 * bestTotal || t >= nextMaps) && ReadMaps(pid, &maps, &total)) {
      nextMaps = t + 0.005;
      if (total > bestTotal) best = maps, bestTotal = total, bestAt = t;
    }
    if (resident > 0) last = resident;
    if (t >= nextLine) {
      char s[48];
      std::snprintf(s, sizeof s, " %.2f:%.1f", t, last / pixels);
      curve += s;
      nextLine = t + every;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (statm >= 0) close(statm);
  const double peak = double(usage.ru_maxrss) * 1024;
  std::printf("peak resident %.1f MB = %.2f B/px (the kernel's count); exit status %d\n", peak / 1e6, peak / pixels,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("highest total seen %.1f MB = %.2f B/px at %.3f s; its mappings over 1 MB:\n", bestTotal / 1e6,
              bestTotal / pixels, bestAt);
  std::sort(best.begin(), best.end(), [](const Mapping& a, const Mapping& b) { return a.resident > b.resident; });
  double shown = 0;
  for (const Mapping& m : best) {
    if (m.resident < 1e6) continue;
    shown += m.resident;
    std::printf("  %6.2f B/px resident of %6.2f mapped  %s %s\n", m.resident / pixels, m.mapped / pixels,
                m.range.c_str(), m.name.empty() ? "(anonymous)" : m.name.c_str());
  }
  std::printf("  %6.2f B/px in smaller mappings\n", (bestTotal - shown) / pixels);
  std::printf("resident B/px over time (s:B/px):%s\n", curve.c_str());
  return 0;
}
