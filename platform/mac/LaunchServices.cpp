#include "platform/mac/LaunchServices.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

bool IsOpenableURL(const char* url) {
  if (!url) return false;
  static const char* const kSchemes[] = {"http://", "https://", "file://"};
  bool known = false;
  for (const char* s : kSchemes) known = known || strncasecmp(url, s, std::strlen(s)) == 0;
  if (!known) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
    if (*p <= ' ' || *p == 0x7F) return false;
  return true;
}

bool LSOpenURL(const char* url) {
  if (!IsOpenableURL(url)) return false;
  if (const char* log = std::getenv("TESSERLACE_URL_LOG"); log && *log) {
    FILE* f = std::fopen(log, "a");
    if (!f) return false;
    bool ok = std::fprintf(f, "%s\n", url) > 0;
    return std::fclose(f) == 0 && ok;
  }
  char program[] = "xdg-open";
  std::string arg = url;
  char* argv[] = {program, arg.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  // The opener may live as long as the browser it starts: reap it off the
  // host's thread instead of waiting here.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}
