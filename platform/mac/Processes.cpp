/*
 * Lists running processes by rereading /proc on each step, and names one from its executable link,
 * or from comm when the link yields nothing. No list is kept between calls, so the walk is steered
 * only by the pid in the caller's number.
 */
#include "platform/mac/Processes.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>

namespace {

std::set<uint32_t> Pids() {
  std::set<uint32_t> pids;
  DIR* d = opendir("/proc");
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = strtoul(e->d_name, &end, 10);
    // strtoul accepts a leading number, so the end test rejects names such as 12ab, and errno
    // catches a value too large for it.
    if (errno == 0 && end != e->d_name && *end == '\0' && v > 0 && v <= UINT32_MAX) pids.insert(uint32_t(v));
  }
  closedir(d);
  return pids;
}

}  // namespace

OSErr GetNextProcess(ProcessSerialNumber* psn) {
  if (!psn) return procNotFound;
  const std::set<uint32_t> pids = Pids();
  // Strictly greater: with pids 1, 7 and 30, a 7 gives 30 even if 7 has since exited.
  auto it = pids.upper_bound(psn->lowLongOfPSN);
  if (it == pids.end()) return procNotFound;
  psn->highLongOfPSN = 0;
  psn->lowLongOfPSN = *it;
  return 0;
}

bool CopyProcessBundleName(const ProcessSerialNumber& psn, std::string* name) {
  if (!name || psn.lowLongOfPSN == 0) return false;
  const std::string dir = "/proc/" + std::to_string(psn.lowLongOfPSN);
  char buf[PATH_MAX];
  const ssize_t n = readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) {
    std::string path(buf, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    const size_t slash = path.rfind('/');
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name->empty();
  }
  std::ifstream comm(dir + "/comm");
  if (!comm || !std::getline(comm, *name)) return false;
  return !name->empty();
}
