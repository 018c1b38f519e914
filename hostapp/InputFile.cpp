/*
 * Reads files, pipes and devices through one descriptor, with a bound on how long a silent pipe
 * can hold the caller. Opening never blocks and records whether end of data can be believed yet;
 * reading relies on that record to tell a finished pipe from one whose writer has not come. The
 * whole-file helper at the end runs both steps and lets the destructor close the descriptor.
 */
#include "hostapp/InputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hostapp {

InputFile::~InputFile() { Close(); }

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  regularSize_ = 0;
}

bool InputFile::Open(const std::string& path, bool regularOnly, std::string* error, bool* missing) {
  Close();
  path_ = path;
  if (missing) *missing = false;
  // Never waits in open(): a FIFO without a writer opens at once this way.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    // Only a path that does not exist counts as missing; a refused permission, say, leaves the
    // flag false.
    if (missing) *missing = errno == ENOENT;
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    *error = path + " is a folder, not a file";
  } else if (!S_ISREG(st.st_mode) && regularOnly) {
    *error = path + " is not a regular file";
  } else {
    // On a FIFO, read() returns 0 before any writer has opened it, so there a zero is not yet the
    // end; for other inputs it is from the start.
    writerSeen_ = !S_ISFIFO(st.st_mode);
    if (S_ISREG(st.st_mode)) {  // a file's reads never wait for long: plain blocking reads
      regularSize_ = static_cast<size_t>(st.st_size);
      const int flags = fcntl(fd_, F_GETFL);
      if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    return true;
  }
  Close();
  return false;
}

// Success with *got below n means the data ended; callers must compare the two.
bool InputFile::Read(void* into, size_t n, size_t* got, std::string* error) {
  char* at = static_cast<char*>(into);
  *got = 0;
  int waited = 0;
  while (*got < n) {
    const ssize_t r = ::read(fd_, at + *got, n - *got);
    if (r > 0) {
      writerSeen_ = true, waited = 0;
      *got += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = "cannot read " + path_ + ": " + std::strerror(errno);
      return false;
    }
    if (r == 0 && writerSeen_) return true;
    // EAGAIN rather than 0 means some writer holds the pipe open, so the idle limit applies from
    // here.
    if (r < 0) writerSeen_ = true;
    const int limitMs = writerSeen_ ? kIdleWaitMs : kWriterWaitMs;
    if (waited >= limitMs) {
      *error = writerSeen_ ? path_ + ": no data arrived for " + std::to_string(kIdleWaitMs / 1000) + " seconds"
                           : path_ + ": nothing writes to it (waited " + std::to_string(kWriterWaitMs / 1000) + " seconds)";
      return false;
    }
    // Short steps: a writer that opens and closes again is seen only by reading.
    struct pollfd p = {fd_, POLLIN, 0};
    const int step = 50;
    const int polled = ::poll(&p, 1, step);
    if (polled < 0 && errno != EINTR) {
      *error = "cannot read " + path_ + ": " + std::strerror(errno);
      return false;
    }
    // Only full silent steps count, and arriving data sets the count back to 0.
    if (polled == 0) waited += step;
    if (polled > 0 && (p.revents & (POLLIN | POLLHUP))) writerSeen_ = true;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, size_t limit, std::string* text, bool* missing, std::string* error,
                   bool regularOnly) {
  InputFile in;
  if (!in.Open(path, regularOnly, error, missing)) return false;
  // Read straight into the string: a chunk on the stack would not fit a
  // stack limited to a few pages (ulimit -s).
  constexpr size_t kChunk = 65536;
  std::string buf;
  // A short chunk ends the loop: 100000 bytes arrive as 65536, then 34464. Exactly 65536 bytes
  // take a second round that gets 0.
  for (size_t got = kChunk; got == kChunk;) {
    const size_t at = buf.size();
    buf.resize(at + kChunk);
    if (!in.Read(buf.data() + at, kChunk, &got, error)) return false;
    buf.resize(at + got);
    // Checked after each chunk, so an endless input is refused at most one chunk past the limit,
    // with *text untouched.
    if (buf.size() > limit) {
      *error = path + " is larger than " + std::to_string(limit) + " bytes";
      return false;
    }
  }
  *text = std::move(buf);
  return true;
}

}  // namespace hostapp
