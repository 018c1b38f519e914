// tesserlace: loads a filter bundle and runs it over image files the way a host does.
#include <cstdio>
#include <new>
#include <string>

#include "hostapp/Program.h"

int main(int argc, char** argv) {
  hostapp::ProgramOptions options;
  bool help = false;
  std::string error;
  if (hostapp::ParseCommandLine(argc, argv, &options, &help, &error) != hostapp::kExitOk) {
    std::fprintf(stderr, "tesserlace: %s\n%s", error.c_str(), hostapp::kUsage);
    return hostapp::kExitBadInput;
  }
  if (help) {
    std::fputs(hostapp::kUsage, stdout);
    return hostapp::kExitOk;
  }
  // Running out of memory anywhere ends the run with a message, not an abort.
  try {
    return hostapp::RunProgram(options, stdout, stderr);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tesserlace: out of memory; nothing written\n");
    return hostapp::kExitHostFailed;
  }
}
