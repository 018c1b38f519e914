// An input of the host program, opened without ever waiting in open(): a
// regular file is read as usual; a pipe, FIFO or device once from its start
// as a stream, so that a FIFO that nothing writes to, or a writer that stops,
// is an error after a bounded wait, never a hang.
#ifndef TESSERLACE_HOSTAPP_INPUTFILE_H
#define TESSERLACE_HOSTAPP_INPUTFILE_H

#include <cstddef>
#include <string>

namespace hostapp {

class InputFile {
 public:
  // How long a stream's reader waits for a writer to appear, and then for
  // each piece of data.
  static constexpr int kWriterWaitMs = 3000;
  static constexpr int kIdleWaitMs = 30000;

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False with *error for a folder, for anything but a regular file when
  // regularOnly, and for every open failure; *missing (when given) tells the
  // one failure that means "there is none yet".
  bool Open(const std::string& path, bool regularOnly, std::string* error, bool* missing = nullptr);
  // Up to n bytes, fewer only at the end: *got of them. False with *error
  // (naming the file) on a read failure or a stream that waited too long.
  bool Read(void* into, size_t n, size_t* got, std::string* error);
  void Close();
  // A regular file's size when it was opened; 0 for anything else.
  size_t regularSize() const { return regularSize_; }

 private:
  int fd_ = -1;
  size_t regularSize_ = 0;
  std::string path_;
  // Before any writer has opened a FIFO, a read reports its end at once;
  // once one is seen (data, or "no data yet"), the end is the real end.
  bool writerSeen_ = true;
};

// A whole file of at most `limit` bytes, read through an InputFile; *missing
// tells the one failure that means "there is none yet".
bool ReadWholeFile(const std::string& path, size_t limit, std::string* text, bool* missing, std::string* error,
                   bool regularOnly = false);

}  // namespace hostapp

#endif
