// The two exported entries: the only symbols the host sees, and the one place
// where no exception may pass.
#include <new>
#include <optional>

#include "host/Globals.h"
#include "host/Registry.h"
#include "host/Selectors.h"
#include "platform/mac/Gestalt.h"

#define TESSERLACE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kSysv = PLUGIN_FOURCC('s', 'y', 's', 'v');

// The host's result is touched only on an exception here; otherwise it holds whatever the
// selector's own code left in it.
void SetResult(int16_t code) {
  if (gResult) *gResult = code;
}

// Runs body and turns what it throws into a host code: memFullErr for a failed allocation,
// paramErr for anything else. The bad_alloc handler must stay first, since the catch-all would
// take it too.
template <typename Body>
void Guarded(Body body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    SetResult(memFullErr);
  } catch (...) {
    SetResult(paramErr);
  }
}

void Enter(int16_t selector, void* block, intptr_t* data, int16_t* result) {
  gFilterRecord = static_cast<FilterRecord*>(block);
  gDataHandle = data;
  gResult = result;
}

// Everything but About: the record's basic suite, 32-bit coordinates on.
void EnterFilterSelector() {
  sSPBasic = gFilterRecord ? gFilterRecord->sSPBasic : nullptr;
  if (gFilterRecord && gFilterRecord->bigDocumentData) gFilterRecord->bigDocumentData->PluginUsing32BitCoordinates = 1;
  DetectPPC();
}

void Dispatch(int16_t selector) {
  switch (selector) {
    case filterSelectorParameters: DoParameters(); break;
    case filterSelectorPrepare: DoPrepare(); break;
    case filterSelectorStart:
      // OSXVersion is filled in before DoStart runs.
      Gestalt(kSysv, &OSXVersion);
      DoStart();
      break;
    case filterSelectorContinue: DoContinue(); break;
    case filterSelectorFinish: DoFinish(); break;
    default: break;  // unknown selectors only unlock
  }
}

void About(void* block) {
  AboutRecord* about = static_cast<AboutRecord*>(block);
  sSPBasic = about ? about->sSPBasic : nullptr;
  DetectPPC();
  Gestalt(kSysv, &OSXVersion);
  DoAbout();
}

}  // namespace

TESSERLACE_EXPORT void PluginMain(int16_t selector, void* pluginParamBlock, intptr_t* data, int16_t* result) {
  Enter(selector, pluginParamBlock, data, result);
  // About has its own record type and returns early, without the handle unlocking that ends the
  // other selectors.
  if (selector == filterSelectorAbout) {
    Guarded([&] { About(pluginParamBlock); });
    return;
  }
  Guarded([&] {
    EnterFilterSelector();
    Dispatch(selector);
  });
  // A second guard of its own, so the handles are unlocked even when the selector threw; an
  // exception here replaces the earlier result.
  Guarded([] { UnlockHandles(); });
}

TESSERLACE_EXPORT void PluginMainCocoa(int16_t selector, void* pluginParamBlock, intptr_t* data, int16_t* result) {
  Enter(selector, pluginParamBlock, data, result);
  if (selector == filterSelectorAbout) {
    Guarded([&] {
      NSAutoreleasePool pool;  // scope of the About box's objects
      (void)pool;
      NSApplicationLoad();
      About(pluginParamBlock);
    });
    return;
  }
  Guarded([&] {
    EnterFilterSelector();
    if (selector != filterSelectorStart) {
      Dispatch(selector);
      return;
    }
    _PhotoshopDetected = DetectPhotoshop();
    // Start is dropped when locking fails, but the unlock after this block still runs.
    if (!LockHandles()) return;
    // Declared outside the if so that a pool, once made, lives through Dispatch; it is drained
    // when the body ends, by return or by exception, before UnlockHandles.
    std::optional<NSAutoreleasePool> pool;
    if (ScriptDialogDecision()) {  // learnt without consuming what DoStart reads
      pool.emplace();
      NSApplicationLoad();
    }
    Dispatch(selector);
  });
  Guarded([] { UnlockHandles(); });
}
