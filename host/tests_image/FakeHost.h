// Small fakes of the host's procs and suites for the image-access tests: a
// filter record with interleaved in and out buffers, buffer procs that count
// what they hand out, a colour-space suite and colour services whose
// RGB <-> CMYK is exact both ways, and the basic suite that serves them.
#ifndef TESSERLACE_HOST_TESTS_IMAGE_FAKEHOST_H
#define TESSERLACE_HOST_TESTS_IMAGE_FAKEHOST_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "platform/pluginapi/PluginAPI.h"

namespace fake {

// ---- buffer procs ------------------------------------------------------------
struct Buffers {
  static Buffers& Get() {
    static Buffers b;
    return b;
  }
  std::map<BufferID, std::vector<uint8_t>> live;
  int allocations = 0, frees = 0, locked = 0;
  int32_t space = INT32_MAX;
  int failAfter = -1;  // this many allocations succeed, then -108
  OSErr failCode = memFullErr;
  BufferProcs procs{2, 5, &Allocate, &Lock, &Unlock, &Free, &Space};

  void Reset() {
    live.clear();
    allocations = frees = locked = 0;
    space = INT32_MAX;
    failAfter = -1;
    failCode = memFullErr;
  }
  static OSErr Allocate(int32_t size, BufferID* id) {
    Buffers& b = Get();
    if (b.failAfter == 0) return b.failCode;
    if (b.failAfter > 0) --b.failAfter;
    static uintptr_t next = 0x1000;
    *id = reinterpret_cast<BufferID>(next += 16);
    b.live[*id].assign(static_cast<size_t>(size), 0xCD);  // not zero: the pixmap must clear it
    ++b.allocations;
    return noErr;
  }
  static Ptr Lock(BufferID id, Boolean) {
    Buffers& b = Get();
    auto it = b.live.find(id);
    if (it == b.live.end()) return nullptr;
    ++b.locked;
    return reinterpret_cast<Ptr>(it->second.data());
  }
  static void Unlock(BufferID) { --Get().locked; }
  static void Free(BufferID id) {
    Buffers& b = Get();
    if (b.live.erase(id)) ++b.frees;
  }
  static int32_t Space() { return Get().space; }
};

// ---- colour: host CMYK planes are inverted (255 = no ink) -------------------
// RGB -> CMYK puts the colour in C, M, Y and no black; CMYK -> RGB multiplies
// by the black plane, so RGB -> CMYK -> RGB is exact. 16-bit values use the
// same rule on 0..32768.
template <typename C, int kMax>
void ConvertColours(int16_t from, int16_t to, C* colours, int16_t count) {
  for (int i = 0; i < count; ++i) {
    auto& c = colours[i];
    if (from == plugIncolorServicesCMYKSpace && to == plugIncolorServicesRGBSpace) {
      const int k = c[3];
      const int r = c[0] * k / kMax, g = c[1] * k / kMax, b = c[2] * k / kMax;
      c[0] = kMax, c[1] = r, c[2] = g, c[3] = b;
    } else if (from == plugIncolorServicesRGBSpace && to == plugIncolorServicesCMYKSpace) {
      const int r = c[1], g = c[2], b = c[3];
      c[0] = r, c[1] = g, c[2] = b, c[3] = kMax;
    }
  }
}

struct ColourSpace {
  static ColourSpace& Get() {
    static ColourSpace s;
    return s;
  }
  int calls = 0, largestCount = 0;
  long converted = 0;
  bool fail = false;
  PSColorSpaceSuite1 suite{&Convert8, &Convert16};

  void Reset() {
    calls = largestCount = 0;
    converted = 0;
    fail = false;
  }
  void Note(int16_t count) {
    ++calls;
    largestCount = std::max<int>(largestCount, count);
    converted += count;
  }
  static SPErr Convert8(int16_t from, int16_t to, Color8* colours, int16_t count) {
    Get().Note(count);
    if (Get().fail) return -1;
    ConvertColours<Color8, 255>(from, to, colours, count);
    return kSPNoError;
  }
  static SPErr Convert16(int16_t from, int16_t to, Color16* colours, int16_t count) {
    Get().Note(count);
    if (Get().fail) return -1;
    ConvertColours<Color16, 32768>(from, to, colours, count);
    return kSPNoError;
  }
};

// ---- the basic suite: serves registered suites and counts acquisitions -------
struct Basic {
  static Basic& Get() {
    static Basic b;
    return b;
  }
  std::map<std::string, const void*> suites;
  int acquired = 0, released = 0;
  SPBasicSuite basic{&Acquire, &Release, nullptr, nullptr, nullptr, nullptr, nullptr};

  void Reset() {
    suites.clear();
    acquired = released = 0;
  }
  static SPErr Acquire(const char* name, int32_t, const void** suite) {
    auto it = Get().suites.find(name);
    if (it == Get().suites.end()) return kSPSuiteNotFoundError;
    *suite = it->second;
    ++Get().acquired;
    return kSPNoError;
  }
  static SPErr Release(const char*, int32_t) {
    ++Get().released;
    return kSPNoError;
  }
};

// ---- the filter record -------------------------------------------------------
struct Host {
  FilterRecord record{};
  BigDocumentStruct big{};
  std::vector<uint8_t> in, out;
  int16_t result = 0;
  std::vector<std::pair<int32_t, int32_t>> progress;

  static Host*& Current() {
    static Host* h = nullptr;
    return h;
  }

  // A document of w x h pixels, one pass over all of it.
  Host(int32_t w, int32_t h, int16_t planes, int16_t mode, int16_t depth = 8) {
    Current() = this;
    Buffers::Get().Reset();
    ColourSpace::Get().Reset();
    Basic::Get().Reset();
    record.planes = planes;
    record.imageMode = mode;
    record.depth = depth;
    record.bufferProcs = &Buffers::Get().procs;
    record.sSPBasic = &Basic::Get().basic;
    record.progressProc = &Progress;
    record.bigDocumentData = &big;
    big.PluginUsing32BitCoordinates = 1;
    SetWhole(VRect{0, 0, h, w});
    const size_t rowBytes = static_cast<size_t>(w) * planes * (depth == 16 ? 2 : 1);
    in.assign(rowBytes * static_cast<size_t>(h), 0);
    out.assign(rowBytes * static_cast<size_t>(h), 0);
    record.inData = in.data();
    record.outData = out.data();
    record.inRowBytes = record.outRowBytes = static_cast<int32_t>(rowBytes);
    gFilterRecord = &record;
    gResult = &result;
    sSPBasic = record.sSPBasic;
    DialogActive = 0;
    Starti = Startj = 0;
    ScaleF = 1;
  }
  ~Host() {
    gFilterRecord = nullptr;
    sSPBasic = nullptr;
    gResult = nullptr;
    Current() = nullptr;
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  void SetWhole(const VRect& r) {
    big.filterRect32 = big.inRect32 = big.outRect32 = big.maskRect32 = r;
    record.filterRect = record.inRect = record.outRect = record.maskRect =
        Rect{static_cast<int16_t>(r.top), static_cast<int16_t>(r.left), static_cast<int16_t>(r.bottom),
             static_cast<int16_t>(r.right)};
  }
  void WithColourSpaceSuite() { Basic::Get().suites[kPSColorSpaceSuite] = &ColourSpace::Get().suite; }

  size_t Index(int32_t row, int32_t col, int plane) const {
    const size_t bytes = record.depth == 16 ? 2 : 1;
    return static_cast<size_t>(row) * static_cast<size_t>(record.inRowBytes) +
           (static_cast<size_t>(col) * record.planes + plane) * bytes;
  }
  void SetIn(int32_t row, int32_t col, std::vector<uint16_t> samples) {
    // Samples beyond the document's planes are ignored, so one list serves several plane counts.
    const size_t n = std::min(samples.size(), static_cast<size_t>(record.planes));
    for (size_t k = 0; k < n; ++k) Put(in, Index(row, col, static_cast<int>(k)), samples[k]);
  }
  uint16_t Out(int32_t row, int32_t col, int plane) const { return Take(out, Index(row, col, plane)); }
  uint16_t In(int32_t row, int32_t col, int plane) const { return Take(in, Index(row, col, plane)); }

  void Put(std::vector<uint8_t>& buf, size_t at, uint16_t v) const {
    if (record.depth == 16) std::memcpy(&buf[at], &v, 2);
    else buf[at] = static_cast<uint8_t>(v);
  }
  uint16_t Take(const std::vector<uint8_t>& buf, size_t at) const {
    if (record.depth != 16) return buf[at];
    uint16_t v;
    std::memcpy(&v, &buf[at], 2);
    return v;
  }

  static void Progress(int32_t done, int32_t total) { Current()->progress.emplace_back(done, total); }
};

}  // namespace fake

#endif
