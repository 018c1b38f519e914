// One host session around a loaded filter: the filter record with every proc
// and suite, the document the filter works on, and the selector calls.
#ifndef TESSERLACE_HOSTAPP_HOSTSESSION_H
#define TESSERLACE_HOSTAPP_HOSTSESSION_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hostapp/ActionControlSuite.h"
#include "hostapp/ActionDescriptor.h"
#include "hostapp/BasicSuite.h"
#include "hostapp/BufferSuite.h"
#include "hostapp/ChannelPorts.h"
#include "hostapp/ColorServices.h"
#include "hostapp/ColorSpaceSuite.h"
#include "hostapp/DescriptorSuite.h"
#include "hostapp/Document.h"
#include "hostapp/DocumentInfo.h"
#include "hostapp/HandleSuite.h"
#include "hostapp/PluginModule.h"
#include "hostapp/PropertySuite.h"
#include "hostapp/ReferenceSuite.h"
#include "hostapp/RegistrySuite.h"
#include "hostapp/ScriptingProcs.h"
#include "platform/pluginapi/PluginAPI.h"

namespace hostapp {

const char* SelectorName(int16_t selector);

class HostSession {
 public:
  // `entry` is another entry of the module's library, or null for its manifest's.
  explicit HostSession(const PluginModule& module, PluginEntryProc entry = nullptr);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // The document and everything that describes it to the filter. Call again
  // after changing the document's layers, selection or paths.
  void SetDocument(Document doc);
  Document& document() { return doc_; }
  // The target layer's samples as they were before the last run replaced
  // them whole (empty otherwise), for the caller to free when it suits.
  SampleBuffer TakeReplacedSamples() { return std::move(replaced_); }
  FilterRecord& record() { return record_; }
  HandleSuite& handles() { return handles_; }
  BufferSuite& buffers() { return buffers_; }
  BasicSuite& basic() { return basic_; }
  DescriptorSuite& descriptors() { return descriptors_; }
  ReferenceSuite& references() { return references_; }
  RegistrySuite& registry() { return registry_; }
  ScriptingProcs& scripting() { return scripting_; }
  ColorServices& colorServices() { return colorServices_; }
  ChannelPorts& channelPorts() { return ports_; }
  intptr_t& dataCell() { return dataCell_; }

  // Calls the entry with one selector; the result code the plug-in left.
  int16_t Call(int16_t selector);
  // The usual road: Parameters (first time only), Prepare, Start (with
  // Continue while the filter leaves rectangles to deliver), Finish.
  int16_t Run(bool firstRun = true);

  // The descriptor a recorded action plays (null for none) and its play information.
  void PlayDescriptor(const ActionDescriptor* d, int16_t playInfo);
  // The descriptor the filter wrote at Finish, taken over from the record;
  // false when it wrote none (or it does not parse, with *error).
  bool TakeRecordedDescriptor(ActionDescriptor* d, std::string* error);

  void SetProgressSink(std::function<void(int32_t, int32_t)> sink) { progressSink_ = std::move(sink); }
  const std::vector<std::pair<int32_t, int32_t>>& progress() const { return progress_; }
  size_t progressCalls() const { return progressCalls_; }
  std::pair<int32_t, int32_t> lastProgress() const { return lastProgress_; }
  int advanceStateCalls() const { return advanceCalls_; }
  const std::vector<std::pair<int16_t, int16_t>>& road() const { return road_; }
  // What the filter's abort proc answers.
  void SetAbort(bool abort) { abort_ = abort; }

  // The host's checks: every buffer, handle and delivery fresh and poisoned
  // (0xA5) where the filter was not given data, so that a filter reading
  // memory it was not given sees it. On by default; the plain run of the
  // program turns them off (it then hands over the layer's own rows).
  void SetChecks(bool on);
  bool checks() const { return checks_; }

  // For the procs. Host side of advance state: what the record's
  // advanceState proc does (the last out buffer back into the document, then
  // the rectangles the record asks for delivered).
  OSErr WriteBackAndDeliver();
  void OnProgress(int32_t done, int32_t total);
  bool abortRequested() const { return abort_; }

 private:
  struct Delivery {
    VRect rect{0, 0, 0, 0};
    int16_t lo = 0, hi = -1;
    Fixed rate = 0x10000;
    int16_t padding = 0;
    bool valid = false;
    bool operator==(const Delivery& o) const;
  };
  void Activate();
  void BeginFiltering();
  void EndFiltering(bool keep);
  void CommitOutput();
  bool MakeDestRows(int32_t first, int32_t end);
  void ReleaseBuffers();
  bool Deliver(const Delivery& d, const SampleBuffer& src, std::vector<uint8_t>* buf, int32_t* rowBytes,
               OSErr* err) const;
  bool WholeLayer(const Delivery& d, int planes) const;
  bool DeliverMask(const Delivery& d, std::vector<uint8_t>* buf, int32_t* rowBytes, OSErr* err) const;

  const PluginModule* module_ = nullptr;
  PluginEntryProc entry_ = nullptr;
  HandleSuite handles_;
  BufferSuite buffers_;
  BasicSuite basic_;
  DescriptorSuite descriptors_;
  ReferenceSuite references_;
  ActionControlSuite control_{&descriptors_, &references_};
  RegistrySuite registry_{&descriptors_};
  ScriptingProcs scripting_{&handles_};
  ColorSpaceSuite colorSpace_;
  ColorServices colorServices_;
  ChannelPorts ports_;
  DocumentInfo info_;
  PropertySuite properties_{&handles_};

  FilterRecord record_{};
  BigDocumentStruct big_{};
  AboutRecord about_{};
  PIDescriptorParameters descriptorParams_{};
  Handle playedHandle_ = nullptr;
  intptr_t dataCell_ = 0;
  Document doc_;

  bool filtering_ = false;
  bool checks_ = true;
  // The target layer as the filter has written it so far: for a run whose
  // first delivery shows every row, a copy-on-write view of the layer;
  // otherwise rows copied from the layer when a delivery or a write-back
  // first needs them (a run writing only a window, the dialog's preview,
  // copies only that).
  SampleBuffer dest_;
  SampleBuffer replaced_;  // what dest_ replaced: its unmapping waits (it holds no memory of its own)
  std::vector<uint8_t> destMade_;  // per row: copied into dest_
  int32_t destRowsMade_ = 0;
  std::vector<uint8_t> inBuf_, outBuf_, maskBuf_;
  Delivery inGiven_, outGiven_;
  bool outPending_ = false;
  bool inDirect_ = false, outDirect_ = false;  // the layer's own rows were handed over

  std::function<void(int32_t, int32_t)> progressSink_;
  std::vector<std::pair<int32_t, int32_t>> progress_;
  size_t progressCalls_ = 0;
  std::pair<int32_t, int32_t> lastProgress_{0, 0};
  int advanceCalls_ = 0;
  std::vector<std::pair<int16_t, int16_t>> road_;
  bool abort_ = false;
};

}  // namespace hostapp

#endif
