#include "platform/mac/LaunchServices.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
  // The opener may live as long as the browser it starts. It is started by a
  // short-lived child and so becomes init's to reap: no thread is left in
  // this library to wait for it, and the host may unload it at once. A pipe
  // closed by the exec tells whether the opener started.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    const pid_t opener = fork();
    if (opener == 0) {
      execvp(program, argv);
      const int error = errno;
      (void)!write(report[1], &error, sizeof error);
      _exit(127);
    }
    _exit(opener > 0 ? 0 : 1);
  }
  close(report[1]);
  bool started = false;
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    started = n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  close(report[0]);
  return started;
}
