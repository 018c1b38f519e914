// A tiny filter for testing the host. Left alone it inverts the colour planes
// by its level (1 = full inversion), counts its runs in the host registry and
// records its count and level. A test can instead take over every selector
// through ProbeSetHook and drive the host's procs from inside a real call.
#include <cstdlib>
#include <cstring>

#include "platform/pluginapi/PluginAPI.h"

extern "C" {
// The hook gets the arguments of ProbeMain plus the context given to ProbeSetHook. It must set the
// result itself, as nothing is done after it returns.
typedef void (*ProbeHook)(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result, void* context);
// C linkage and default visibility keep both names plain and exported, so they can be looked up in
// the loaded library.
__attribute__((visibility("default"))) void ProbeSetHook(ProbeHook hook, void* context);
__attribute__((visibility("default"))) void ProbeMain(int16_t selector, void* block, intptr_t* data, int16_t* result);
}

namespace {

// Null means the built-in filter runs. The hook stays in force for every later call until
// ProbeSetHook changes it.
ProbeHook gHook = nullptr;
void* gContext = nullptr;

constexpr const char* kDefaultRegistryKey = "tesserlace-probe";
// TESSERLACE_PROBE_KEY stands in for another filter's entry.
const char* RegistryKey() {
  const char* key = std::getenv("TESSERLACE_PROBE_KEY");
  // A variable set to an empty string counts as unset.
  return key && *key ? key : kDefaultRegistryKey;
}
// The same two keys serve the host's descriptor and the registry entry, so both hold the values
// under the same names.
constexpr DescriptorKeyID kCount = PLUGIN_FOURCC('C', 'n', 't', 'r');
constexpr DescriptorKeyID kLevel = PLUGIN_FOURCC('L', 'e', 'v', 'l');

// Lives in the handle at r->parameters, which carries the count and level from the Start call to
// the Finish call.
struct Params {
  int32_t count;
  float level;
};

// Null when there is no handle or the lock fails. After a non-null return the caller must call
// unlockProc on every path.
Params* Lock(FilterRecord* r) {
  return r->parameters ? reinterpret_cast<Params*>(r->handleProcs->lockProc(r->parameters, 0)) : nullptr;
}

// The parameters selector resets an existing block, while prepare passes reset as false and keeps
// its values. The result is written only when allocation fails.
void MakeParams(FilterRecord* r, int16_t* result, bool reset) {
  if (!r->parameters) {
    r->parameters = r->handleProcs->newProc(sizeof(Params));
    if (!r->parameters) {
      *result = memFullErr;
      return;
    }
    // A new block has no values yet, so it is filled in even when the caller asked for no reset.
    reset = true;
  }
  if (Params* p = reset ? Lock(r) : nullptr) {
    p->count = 0;
    p->level = 1;
    r->handleProcs->unlockProc(r->parameters);
  }
}

// Nothing ties T to the suite name, so the caller must pair them correctly. Each non-null return
// needs a ReleaseSuite with the same name and version.
template <typename T>
const T* Acquire(FilterRecord* r, const char* name, int32_t version) {
  const void* s = nullptr;
  return r->sSPBasic->AcquireSuite(name, version, &s) == kSPNoError ? static_cast<const T*>(s) : nullptr;
}

// The registry is read first and the played descriptor second, so played values win: with 7 stored
// and 41 played, the count becomes 41. A key found in neither place keeps what the block held.
void ReadValues(FilterRecord* r, Params* p) {
  auto* reg = Acquire<PSDescriptorRegistryProcs>(r, kPSDescriptorRegistrySuite, 1);
  auto* desc = Acquire<PSActionDescriptorProcs>(r, kPSActionDescriptorSuite, 3);
  PIActionDescriptor stored = nullptr;
  // Get can succeed and still hand back no descriptor, so the pointer is tested as well as the
  // error.
  if (reg && desc && reg->Get(RegistryKey(), &stored) == kSPNoError && stored) {
    int32_t n = 0;
    double level = 0;
    if (desc->GetInteger(stored, kCount, &n) == kSPNoError) p->count = n;
    if (desc->GetFloat(stored, kLevel, &level) == kSPNoError) p->level = static_cast<float>(level);
    desc->Free(stored);
  }
  // Each suite is released on its own, since one may have been acquired without the other.
  if (reg) r->sSPBasic->ReleaseSuite(kPSDescriptorRegistrySuite, 1);
  if (desc) r->sSPBasic->ReleaseSuite(kPSActionDescriptorSuite, 3);

  PIDescriptorParameters* dp = r->descriptorParameters;
  if (!dp || !dp->readDescriptorProcs || !dp->descriptor) return;
  // The key list ends with a zero.
  DescriptorKeyID keys[] = {kCount, kLevel, 0};
  PIReadDescriptor rd = dp->readDescriptorProcs->openReadDescriptorProc(dp->descriptor, keys);
  DescriptorKeyID key = 0;
  DescriptorTypeID type = 0;
  int32_t flags = 0;
  while (rd && dp->readDescriptorProcs->getKeyProc(rd, &key, &type, &flags)) {
    int32_t n = 0;
    double level = 0;
    if (key == kCount && dp->readDescriptorProcs->getIntegerProc(rd, &n) == noErr) p->count = n;
    if (key == kLevel && dp->readDescriptorProcs->getFloatProc(rd, &level) == noErr) p->level = static_cast<float>(level);
  }
  if (rd) dp->readDescriptorProcs->closeReadDescriptorProc(rd);
  // The filter disposes of the descriptor it was given and clears the pointer, so WriteValues
  // doesn't dispose of the same handle again.
  r->handleProcs->disposeProc(dp->descriptor);
  dp->descriptor = nullptr;
}

// Stores the values twice: in the host's descriptor, for the record of this run, and in the
// registry, where the next ReadValues finds them.
void WriteValues(FilterRecord* r, const Params* p) {
  PIDescriptorParameters* dp = r->descriptorParameters;
  if (dp && dp->writeDescriptorProcs) {
    PIWriteDescriptor w = dp->writeDescriptorProcs->openWriteDescriptorProc();
    // putFloatProc takes the address of a double, so the float is widened into a local first.
    const double level = p->level;
    dp->writeDescriptorProcs->putIntegerProc(w, kCount, p->count);
    dp->writeDescriptorProcs->putFloatProc(w, kLevel, &level);
    // A descriptor still in place would leak once the close call below stores the new handle over
    // it.
    if (dp->descriptor) r->handleProcs->disposeProc(dp->descriptor);
    dp->descriptor = nullptr;
    dp->writeDescriptorProcs->closeWriteDescriptorProc(w, &dp->descriptor);
  }
  auto* reg = Acquire<PSDescriptorRegistryProcs>(r, kPSDescriptorRegistrySuite, 1);
  auto* desc = Acquire<PSActionDescriptorProcs>(r, kPSActionDescriptorSuite, 3);
  PIActionDescriptor d = nullptr;
  if (reg && desc && desc->Make(&d) == kSPNoError) {
    desc->PutInteger(d, kCount, p->count);
    desc->PutFloat(d, kLevel, p->level);
    reg->Register(RegistryKey(), d, 1);
    desc->Free(d);
  }
  if (reg) r->sSPBasic->ReleaseSuite(kPSDescriptorRegistrySuite, 1);
  if (desc) r->sSPBasic->ReleaseSuite(kPSActionDescriptorSuite, 3);
}

// Asks for all planes of the whole filter rectangle in one step and changes only the colour
// planes. On failure the host's error is left in the result.
void Invert(FilterRecord* r, const Params* p, int16_t* result) {
  r->inRect = r->outRect = r->filterRect;
  r->inLoPlane = r->outLoPlane = 0;
  r->inHiPlane = r->outHiPlane = static_cast<int16_t>(r->planes - 1);
  if ((*result = r->advanceState()) != noErr) return;
  // Four colour planes for CMYK, one for grey, three otherwise. Planes beyond these, such as the
  // fourth of an RGB image with transparency, are not written.
  const int colour = r->imageMode == plugInModeCMYKColor || r->imageMode == plugInModeCMYK64 ? 4
                     : r->imageMode == plugInModeGrayScale || r->imageMode == plugInModeGray16 ? 1 : 3;
  const bool deep = r->depth == 16;
  // Sixteen-bit samples run from 0 to 32768, not 65535.
  const int32_t maxV = deep ? 32768 : 255;
  const int h = r->filterRect.bottom - r->filterRect.top, w = r->filterRect.right - r->filterRect.left;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < colour && c < r->planes; ++c) {
        // Input and output rows may differ in length, so each has its own offset. With 4 planes at
        // 16 bits, x = 2 and c = 1 lie (2 * 4 + 1) * 2 = 18 bytes into the row.
        const size_t in = static_cast<size_t>(y) * static_cast<size_t>(r->inRowBytes) + (static_cast<size_t>(x) * r->planes + c) * (deep ? 2 : 1);
        const size_t out = static_cast<size_t>(y) * static_cast<size_t>(r->outRowBytes) + (static_cast<size_t>(x) * r->planes + c) * (deep ? 2 : 1);
        int32_t v;
        if (deep) {
          uint16_t s;
          // Copied bytewise because the buffer is only known as bytes and need not be aligned for
          // a uint16_t.
          std::memcpy(&s, static_cast<uint8_t*>(r->inData) + in, 2);
          v = s;
        } else {
          v = static_cast<uint8_t*>(r->inData)[in];
        }
        // Level 0 keeps the sample and level 1 mirrors it: 200 becomes 200 + (255 - 400) + 0.5,
        // cut to 55. At level 0.5 every 8-bit sample ends at 128.
        v = static_cast<int32_t>(v + (maxV - 2 * v) * p->level + 0.5f);
        // The level comes from stored or played values and isn't limited to 0..1: level 2 takes
        // 255 to -254, which is held at 0.
        v = v < 0 ? 0 : v > maxV ? maxV : v;
        if (deep) {
          const uint16_t s = static_cast<uint16_t>(v);
          std::memcpy(static_cast<uint8_t*>(r->outData) + out, &s, 2);
        } else {
          static_cast<uint8_t*>(r->outData)[out] = static_cast<uint8_t>(v);
        }
      }
    }
    r->progressProc(y + 1, h);
  }
  r->progressProc(0, 100);
  // Empty rectangles tell the host that no more pixels are wanted. ProbeMain does nothing on a
  // continue call, so all the work has to be over here.
  r->inRect = r->outRect = r->maskRect = Rect{0, 0, 0, 0};
}

}  // namespace

// A null hook brings the built-in filter back.
void ProbeSetHook(ProbeHook hook, void* context) {
  gHook = hook;
  gContext = context;
}

void ProbeMain(int16_t selector, void* block, intptr_t* data, int16_t* result) {
  if (gHook) {
    // For the about selector the block is not a FilterRecord, so the hook gets null instead of a
    // miscast pointer.
    gHook(selector, static_cast<FilterRecord*>(selector == filterSelectorAbout ? nullptr : block), data, result, gContext);
    return;
  }
  if (selector == filterSelectorAbout) return;
  auto* r = static_cast<FilterRecord*>(block);
  if (selector == filterSelectorParameters || selector == filterSelectorPrepare) {
    MakeParams(r, result, selector == filterSelectorParameters);
    return;
  }
  if (selector != filterSelectorStart && selector != filterSelectorFinish) return;
  // The block stays locked for the whole selector, so each way out below has to unlock it.
  Params* p = Lock(r);
  if (!p) {
    *result = filterBadParameters;
    return;
  }
  if (selector == filterSelectorStart) {
    // A result to fail with, for the host's error roads.
    if (const char* forced = std::getenv("TESSERLACE_PROBE_RESULT")) {
      *result = static_cast<int16_t>(std::atoi(forced));
      // Leaves before ReadValues, so a forced result neither consumes the descriptor nor raises
      // the count.
      r->handleProcs->unlockProc(r->parameters);
      return;
    }
    ReadValues(r, p);
    // Counted after reading, so a played count of 41 is recorded as 42.
    ++p->count;
    Invert(r, p, result);
  } else {
    // Values are stored only at Finish; a run the host ends before that leaves the registry entry
    // as it was.
    WriteValues(r, p);
  }
  r->handleProcs->unlockProc(r->parameters);
}
