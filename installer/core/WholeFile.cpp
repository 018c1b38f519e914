#include "installer/core/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool statted = fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    const int err = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = err;
    return false;
  }
  // Read straight into the string: a chunk on the stack would not fit a
  // stack limited to a few pages (ulimit -s).
  constexpr size_t kChunk = 65536;
  std::string text;
  for (;;) {
    const size_t at = text.size();
    text.resize(at + kChunk);
    const ssize_t n = read(fd, text.data() + at, kChunk);
    const int err = errno;
    text.resize(at + static_cast<size_t>(n > 0 ? n : 0));
    if (n < 0 && err == EINTR) continue;
    if (n < 0) {
      close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
  }
  close(fd);
  *bytes = std::move(text);
  return true;
}
