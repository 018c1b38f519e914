// tesserlace: loads a filter bundle and runs it over image files the way a host does.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "hostapp/Program.h"
#include "platform/mac/Stack.h"

namespace {

// Started with a standard stream closed, the first file the program opens
// would take its number, and progress or messages would be written into it.
bool OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);  // the lowest free number: fd itself
    if (null != fd) return false;
  }
  return true;
}

void Ignore(int) {}

// A reader of standard error or output that goes away and a file-size limit
// become failed writes (progress then stops and the run goes on; an output
// is reported as too large), not deaths by SIGPIPE or SIGXFSZ. A handler,
// unlike SIG_IGN, is not handed on to programs this one starts.
void TurnWriteSignalsIntoErrors() {
  struct sigaction sa {};
  sa.sa_handler = Ignore;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &sa, nullptr);
  sigaction(SIGXFSZ, &sa, nullptr);
}

// Under a limit on the address space (ulimit -v), few allocator heaps: the C
// library reserves 64 MB of addresses for each thread's own heap, and with
// the program's twenty-odd threads those reservations alone passed a 1.3 GB
// limit, so a run needing a tenth of it failed. The program's threads
// allocate little of their own, so sharing two heaps costs them nothing.
void FewHeapsUnderAnAddressLimit() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  FewHeapsUnderAnAddressLimit();
  if (!OpenClosedStandardStreams()) return hostapp::kExitHostFailed;
  TurnWriteSignalsIntoErrors();
  hostapp::ProgramOptions options;
  bool help = false;
  std::string error;
  if (hostapp::ParseCommandLine(argc, argv, &options, &help, &error) != hostapp::kExitOk) {
    std::fprintf(stderr, "tesserlace: %s\n%s", error.c_str(), hostapp::Usage());
    return hostapp::kExitBadInput;
  }
  if (help) {
    std::fputs(hostapp::Usage(), stdout);
    return hostapp::kExitOk;
  }
  return RunOnEnoughStack([&options]() -> int {
    // Running out of memory anywhere ends the run with a message, not an abort.
    try {
      return hostapp::RunProgram(options, stdout, stderr);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "tesserlace: out of memory; nothing written\n");
      return hostapp::kExitHostFailed;
    }
  });
}
