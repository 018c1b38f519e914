// One host session around a loaded filter: the filter record with its procs,
// the document the filter works on, and the selector calls.
#ifndef TESSERLACE_HOSTAPP_HOSTSESSION_H
#define TESSERLACE_HOSTAPP_HOSTSESSION_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hostapp/HandleSuite.h"
#include "hostapp/PluginModule.h"
#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

// An image as the host keeps it: interleaved samples, one byte a sample.
struct Document {
  int32_t width = 0;
  int32_t height = 0;
  int16_t planes = 3;
  int16_t mode = plugInModeRGBColor;
  std::vector<uint8_t> pixels;  // height rows of width * planes bytes

  static Document Filled(int32_t width, int32_t height, int16_t planes, int16_t mode, uint8_t value);
  size_t RowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(planes); }
};

const char* SelectorName(int16_t selector);

class HostSession {
 public:
  explicit HostSession(const PluginModule& module, PluginEntryProc entry = nullptr);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  void SetDocument(Document doc);
  Document& document() { return doc_; }
  FilterRecord& record() { return record_; }
  HandleSuite& handles() { return handles_; }
  intptr_t& dataCell() { return dataCell_; }

  // Calls the entry with one selector; the result code the plug-in left.
  int16_t Call(int16_t selector);
  // The usual road: Parameters (first time only), Prepare, Start, Finish.
  int16_t Run(bool firstRun = true);

  const std::vector<std::pair<int32_t, int32_t>>& progress() const { return progress_; }
  int advanceStateCalls() const { return advanceCalls_; }

 private:
  friend struct SessionProcs;
  OSErr AdvanceState();
  void CommitOutput();
  void ReleaseBuffers();

  const PluginModule& module_;
  PluginEntryProc entry_;
  HandleSuite handles_;
  FilterRecord record_{};
  BigDocumentStruct big_{};
  AboutRecord about_{};
  SPBasicSuite basic_{};
  intptr_t dataCell_ = 0;
  Document doc_;
  std::vector<uint8_t> inBuf_, outBuf_;
  VRect outRect_{0, 0, 0, 0};  // where outBuf_ goes back into the document
  int16_t outLo_ = 0, outHi_ = -1;
  int32_t outRowBytes_ = 0;
  bool outPending_ = false;
  std::vector<std::pair<int32_t, int32_t>> progress_;
  int advanceCalls_ = 0;
};

}  // namespace hostapp

#endif
