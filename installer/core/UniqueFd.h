// An open descriptor owned by one object and closed when it goes.
#ifndef TESSERLACE_INSTALLER_CORE_UNIQUEFD_H
#define TESSERLACE_INSTALLER_CORE_UNIQUEFD_H

#include <unistd.h>

#include <utility>

// Moving hands the descriptor on and leaves -1 behind, which the destructor and move assignment
// skip, so a moved-from object closes nothing.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &o) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

#endif
