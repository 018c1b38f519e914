// The filter's progress on standard error: a bar redrawn in place on a
// terminal, else a plain line whenever the whole percentage changes, and the
// same line again when a second has passed since the last one (a long pass
// that moves less than a percent in a while is not taken for a hung run). A
// write that fails (a reader gone, a full disk) ends the progress; the run
// goes on.
#ifndef TESSERLACE_HOSTAPP_PROGRESSBAR_H
#define TESSERLACE_HOSTAPP_PROGRESSBAR_H

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace hostapp {

class ProgressBar {
 public:
  // `terminal` draws the bar; otherwise plain lines.
  ProgressBar(FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
  ~ProgressBar() { Finish(); }

  void Report(int32_t done, int32_t total);
  // Ends the bar's line; called at the end of the run.
  void Finish();

 private:
  FILE* out_;
  bool terminal_;
  int last_ = -1;
  bool drawn_ = false;
  bool failed_ = false;
  std::chrono::steady_clock::time_point lineAt_{};
};

}  // namespace hostapp

#endif
