#include "hostapp/HostSession.h"

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "hostapp/Current.h"

namespace hostapp {

namespace {

constexpr size_t kMaxProgressKept = 100000;

HostSession* Session() { return Current<HostSession>::Get(); }

OSErr AdvanceProc() {
  return Session() ? Session()->WriteBackAndDeliver() : static_cast<OSErr>(errPlugInHostInsufficient);
}
void ProgressProc(int32_t done, int32_t total) {
  if (Session()) Session()->OnProgress(done, total);
}
// Ctrl-C while a filter runs is the host's Cancel: the first one is kept for
// the abort proc (and puts the earlier handler back, so a second one ends the
// program as usual).
volatile std::sig_atomic_t gInterrupted = 0;
void (*gEarlierHandler)(int) = SIG_DFL;
extern "C" void OnInterrupt(int) {
  gInterrupted = 1;
  std::signal(SIGINT, gEarlierHandler);
}

// Catches Ctrl-C for the length of a filter run, unless it came in ignored
// (a script's background job: the Ctrl-C meant for the script is not its own).
class InterruptScope {
 public:
  InterruptScope() {
    gInterrupted = 0;
    struct sigaction earlier {};
    ignored_ = sigaction(SIGINT, nullptr, &earlier) == 0 && earlier.sa_handler == SIG_IGN;
    if (ignored_) return;
    gEarlierHandler = std::signal(SIGINT, OnInterrupt);
    if (gEarlierHandler == SIG_ERR) gEarlierHandler = SIG_DFL;
  }
  ~InterruptScope() {
    if (!ignored_) std::signal(SIGINT, gEarlierHandler);
    gInterrupted = 0;
  }

 private:
  bool ignored_ = false;
};

Boolean AbortProc() { return Session() && (Session()->abortRequested() || gInterrupted != 0); }

bool Empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }
Rect To16(const VRect& r) {
  auto c = [](int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); };
  return Rect{c(r.top), c(r.left), c(r.bottom), c(r.right)};
}

}  // namespace

const char* SelectorName(int16_t selector) {
  static const char* const kNames[] = {"About", "Parameters", "Prepare", "Start", "Continue", "Finish"};
  return selector >= 0 && selector <= 5 ? kNames[selector] : "Unknown";
}

HostSession::HostSession(const PluginModule& module, PluginEntryProc entry)
    : module_(&module), entry_(entry ? entry : module.Entry()) {
  basic_.Offer(kPSActionDescriptorSuite, 2, descriptors_.Procs());
  basic_.Offer(kPSActionDescriptorSuite, 3, descriptors_.Procs());
  basic_.Offer(kPSActionReferenceSuite, 2, references_.Procs());
  basic_.Offer(kPSActionReferenceSuite, 3, references_.Procs());
  basic_.Offer(kPSBasicActionControlSuite, 1, control_.Procs());
  basic_.Offer(kPSDescriptorRegistrySuite, 1, registry_.Procs());
  basic_.Offer(kPSColorSpaceSuite, 1, colorSpace_.Procs());
  basic_.Offer(kPSChannelPortsSuite, 2, ports_.Suite());
  about_.sSPBasic = basic_.Procs();

  descriptorParams_.descriptorParametersVersion = 1;
  descriptorParams_.playInfo = plugInDialogDisplay;
  descriptorParams_.recordInfo = plugInDialogOptional;
  descriptorParams_.readDescriptorProcs = scripting_.ReadProcs();
  descriptorParams_.writeDescriptorProcs = scripting_.WriteProcs();

  record_.abortProc = AbortProc;
  record_.progressProc = ProgressProc;
  record_.advanceState = AdvanceProc;
  record_.handleProcs = handles_.Procs();
  record_.bufferProcs = buffers_.Procs();
  record_.colorServices = colorServices_.Proc();
  record_.propertyProcs = properties_.Procs();
  record_.channelPortProcs = ports_.Procs();
  record_.documentInfo = info_.Desc();
  record_.sSPBasic = basic_.Procs();
  record_.descriptorParameters = &descriptorParams_;
  record_.bigDocumentData = &big_;
  record_.maxSpace = 256 << 20;
  record_.inputRate = record_.maskRate = 0x10000;
  // Outside the document: poison unless the filter asks for a pad value.
  record_.inputPadding = record_.outputPadding = record_.maskPadding = -2;
  record_.autoMask = 1;
  SetDocument(Document::Filled(1, 1, 3, plugInModeRGBColor, 0));
}

HostSession::~HostSession() { Current<HostSession>::Clear(this); }

void HostSession::SetDocument(Document doc) {
  if (filtering_) EndFiltering(false);  // a run of the old document cannot go on in the new one
  doc_ = std::move(doc);
  if (doc_.layers.empty()) doc_.AddLayer("Background", false, 0, nullptr);
  doc_.target = std::min(doc_.target, doc_.layers.size() - 1);
  ports_.SetDocument(&doc_);
  info_.Build(doc_, ports_);
  control_.SetDocument(&doc_);
  properties_.SetDocument(&doc_);
  colorServices_.SetDocument(&doc_);

  const VRect filter = doc_.FilterRect();
  record_.imageMode = doc_.mode;
  record_.depth = static_cast<int16_t>(doc_.depth());
  record_.planes = static_cast<int16_t>(doc_.planes(doc_.targetLayer()));
  record_.imageSize = Point{To16(VRect{0, 0, doc_.height, 0}).bottom, To16(VRect{0, 0, 0, doc_.width}).right};
  record_.filterRect = To16(filter);
  record_.wholeSize = record_.imageSize;
  record_.floatCoord = Point{0, 0};
  record_.imageHRes = doc_.hRes;
  record_.imageVRes = doc_.vRes;
  record_.haveMask = !doc_.selection.empty();
  record_.isFloating = 0;
  big_.imageSize32 = VPoint{doc_.height, doc_.width};
  big_.filterRect32 = filter;
  big_.wholeSize32 = big_.imageSize32;
  big_.floatCoord32 = VPoint{0, 0};
}

void HostSession::Activate() {
  Current<HostSession>::Set(this);
  Current<HandleSuite>::Set(&handles_);
  Current<BufferSuite>::Set(&buffers_);
  Current<BasicSuite>::Set(&basic_);
  Current<DescriptorSuite>::Set(&descriptors_);
  Current<ReferenceSuite>::Set(&references_);
  Current<ActionControlSuite>::Set(&control_);
  Current<RegistrySuite>::Set(&registry_);
  Current<ScriptingProcs>::Set(&scripting_);
  Current<ColorServices>::Set(&colorServices_);
  Current<ChannelPorts>::Set(&ports_);
  Current<PropertySuite>::Set(&properties_);
}

int16_t HostSession::Call(int16_t selector) {
  Activate();
  if (filtering_ && selector != filterSelectorContinue) EndFiltering(true);
  if (selector == filterSelectorStart) BeginFiltering();
  int16_t result = noErr;
  void* block = selector == filterSelectorAbout ? static_cast<void*>(&about_) : static_cast<void*>(&record_);
  entry_(selector, block, &dataCell_, &result);
  road_.emplace_back(selector, result);
  if (filtering_ && (selector == filterSelectorStart || selector == filterSelectorContinue)) {
    if (result != noErr) {
      EndFiltering(false);
    } else {
      CommitOutput();
      // Rectangles left set ask for one more delivery and a Continue call.
      const bool more = !Empty(record_.inRect) || !Empty(record_.outRect) || !Empty(record_.maskRect);
      if (!more) EndFiltering(true);
    }
  }
  return result;
}

int16_t HostSession::Run(bool firstRun) {
  const InterruptScope interrupts;
  if (firstRun && !record_.parameters) {
    if (int16_t r = Call(filterSelectorParameters)) return r;
  }
  if (int16_t r = Call(filterSelectorPrepare)) return r;
  int16_t r = Call(filterSelectorStart);
  // The classic tile loop, bounded so that a filter that never empties its rectangles ends.
  for (int i = 0; r == noErr && filtering_ && i < 1000000; ++i) {
    if ((r = WriteBackAndDeliver()) != noErr) {
      EndFiltering(false);
      break;
    }
    r = Call(filterSelectorContinue);
  }
  if (filtering_) EndFiltering(r == noErr);
  if (r != noErr) return r;
  return Call(filterSelectorFinish);
}

void HostSession::BeginFiltering() {
  filtering_ = true;
  const SampleBuffer& layer = doc_.targetLayer().samples;
  dest_.Shape(layer.width(), layer.height(), layer.planes(), layer.depth());
  destMade_.assign(static_cast<size_t>(layer.height()), 0);
  destRowsMade_ = 0;
  inGiven_ = outGiven_ = Delivery{};
  outPending_ = false;
}

// A failed or cancelled run leaves the document as it was.
void HostSession::EndFiltering(bool keep) {
  SampleBuffer& layer = doc_.targetLayer().samples;
  if (keep) {
    CommitOutput();
    if (destRowsMade_ == layer.height()) {
      // The copy-on-write view keeps the old samples' pages either way:
      // unmapped later, their mapping costs nothing but the time it takes,
      // which is not spent here, before the result is written.
      replaced_ = std::move(layer);
      layer = std::move(dest_);
    } else {
      layer.SetReadOnly(false);
      // Only the rows copied out can have been written.
      const size_t n = layer.samplesPerRow() * layer.sampleBytes();
      for (int32_t y = 0; y < layer.height(); ++y)
        if (destMade_[static_cast<size_t>(y)]) std::memcpy(layer.Row(y), dest_.Row(y), n);
    }
  } else {
    layer.SetReadOnly(false);
  }
  dest_.Clear();
  destMade_.clear();
  destMade_.shrink_to_fit();
  destRowsMade_ = 0;
  filtering_ = false;
  ReleaseBuffers();
}

bool HostSession::MakeDestRows(int32_t first, int32_t end) {
  const SampleBuffer& layer = doc_.targetLayer().samples;
  // A first request for every row (a whole run) gets a view of the layer
  // whose pages are copied as the filter writes them: until then the
  // filtered layer costs no memory. A window (the dialog's preview) gets its
  // rows copied instead: a page copied on its first write costs several
  // times a plain copy on huge pages, and a window is small.
  if (destRowsMade_ == 0 && first <= 0 && end >= layer.height() && !destMade_.empty() &&
      dest_.CopyOnWriteOf(layer)) {
    std::fill(destMade_.begin(), destMade_.end(), uint8_t{1});
    destRowsMade_ = layer.height();
    return true;
  }
  first = std::max(first, 0);
  end = std::min(end, static_cast<int32_t>(destMade_.size()));
  for (int32_t y = first; y < end;) {
    if (destMade_[static_cast<size_t>(y)]) {
      ++y;
      continue;
    }
    int32_t z = y;
    while (z < end && !destMade_[static_cast<size_t>(z)]) ++z;
    if (!dest_.CopyRows(layer, y, z)) return false;
    std::fill(destMade_.begin() + y, destMade_.begin() + z, uint8_t{1});
    destRowsMade_ += z - y;
    y = z;
  }
  return true;
}

void HostSession::SetChecks(bool on) {
  checks_ = on;
  buffers_.SetPoison(on);
}

void HostSession::ReleaseBuffers() {
  doc_.targetLayer().samples.SetReadOnly(false);
  inDirect_ = outDirect_ = false;
  for (std::vector<uint8_t>* b : {&inBuf_, &outBuf_, &maskBuf_}) {
    b->clear();
    b->shrink_to_fit();
  }
  record_.inData = record_.outData = record_.maskData = nullptr;
  record_.inRowBytes = record_.outRowBytes = record_.maskRowBytes = 0;
  inGiven_ = outGiven_ = Delivery{};
  outPending_ = false;
}

void HostSession::OnProgress(int32_t done, int32_t total) {
  ++progressCalls_;
  lastProgress_ = {done, total};
  if (progress_.size() < kMaxProgressKept) progress_.emplace_back(done, total);
  if (progressSink_) progressSink_(done, total);
}

void HostSession::PlayDescriptor(const ActionDescriptor* d, int16_t playInfo) {
  // Whatever handle the record still holds is the host's: the one played
  // before, or one the filter recorded into it. A consumed one is null there.
  Handle current = descriptorParams_.descriptor;
  if (current && handles_.IsLive(current)) handles_.Dispose(current);
  playedHandle_ = d ? scripting_.MakeHandle(*d) : nullptr;
  descriptorParams_.descriptor = playedHandle_;
  descriptorParams_.playInfo = playInfo;
}

bool HostSession::TakeRecordedDescriptor(ActionDescriptor* d, std::string* error) {
  Handle h = descriptorParams_.descriptor;
  if (!h || !handles_.IsLive(h)) return false;
  const bool ok = scripting_.ReadHandle(h, d, error);
  handles_.Dispose(h);
  descriptorParams_.descriptor = nullptr;
  if (h == playedHandle_) playedHandle_ = nullptr;
  return ok;
}

}  // namespace hostapp
