/*
 * Handles the host's filter calls and owns the locking of the two blocks they work on. The
 * parameter handle sits in the filter record and the data handle in the slot behind gDataHandle;
 * LockHandles turns them into gParams and gData, which the start and finish handlers need first.
 * Errors travel through *gResult, not return values. Start loads the stored settings, then the
 * script's, and goes on to StartWithAdvanceState unless the dialog is refused or cancelled; finish
 * writes the settings back. The handlers return with the handles still locked.
 */
#include "host/Selectors.h"

#include <algorithm>
#include <cstring>

#include "host/DialogGlue.h"
#include "host/Alerts.h"
#include "engine/Emitters.h"
#include "engine/EngineRun.h"
#include "engine/WorkPath.h"
#include "host/FilterRun.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/MeshCache.h"
#include "host/Paths.h"
#include "host/Registry.h"
#include "platform/mac/Bundle.h"
#include "platform/pluginapi/PIUtilities.h"

namespace {

constexpr int32_t kParamsSize = static_cast<int32_t>(sizeof(TFilterParams));
constexpr int32_t kDataSize = static_cast<int32_t>(sizeof(TFilterData));

Handle DataHandle() { return gDataHandle ? reinterpret_cast<Handle>(*gDataHandle) : nullptr; }

bool gLocked = false;  // both handles locked in the current call

bool IsSupportedDialogMode(int16_t mode) {
  return mode == plugInModeRGBColor || mode == plugInModeCMYKColor || mode == plugInModeRGB48 ||
         mode == plugInModeCMYK64;
}

// Creates whichever handle is missing; a new block is zeroed whole so that no
// byte of it is left as the host's fresh memory. True when something was made.
bool CreateMissingHandles() {
  bool created = false;
  if (!gFilterRecord->parameters) {
    CreateParametersHandle();
    created = true;
  }
  // Tried only while *gResult is clean, so a failed parameter block does not lead to a second
  // allocation.
  if (*gResult == noErr && !DataHandle()) {
    CreateDataHandle();
    created = true;
  }
  // This is also true after a failed creation, which is why DoPrepare tests *gResult as well.
  return created;
}

// Gives an unlocked, zeroed handle or null; a block that cannot be locked is disposed here, so the
// caller has nothing to release.
Handle NewZeroedHandle(int32_t size) {
  Handle h = HostNewHandle(size);
  if (!h) return nullptr;
  if (Ptr p = HostLockHandle(h, false)) {
    std::memset(p, 0, static_cast<size_t>(size));
    HostUnlockHandle(h);
    return h;
  }
  HostDisposeHandle(h);
  return nullptr;
}

}  // namespace

void CreateParametersHandle() {
  gFilterRecord->parameters = NewZeroedHandle(kParamsSize);
  if (!gFilterRecord->parameters) *gResult = memFullErr;
}

void CreateDataHandle() {
  Handle h = NewZeroedHandle(kDataSize);
  if (!h) {
    *gResult = memFullErr;
    return;
  }
  *gDataHandle = reinterpret_cast<intptr_t>(h);
}

bool LockHandles() {
  // A repeated call takes no second lock, so one UnlockHandles balances any number of calls.
  if (gLocked) return true;
  if (!gFilterRecord || !gFilterRecord->parameters || !gDataHandle || !DataHandle()) {
    *gResult = filterBadParameters;
    return false;
  }
  // A handle smaller than its block would be read past its end.
  if (HostGetHandleSize(gFilterRecord->parameters) < kParamsSize || HostGetHandleSize(DataHandle()) < kDataSize) {
    *gResult = filterBadParameters;
    return false;
  }
  gParams = reinterpret_cast<TFilterParams*>(HostLockHandle(gFilterRecord->parameters, true));
  gData = reinterpret_cast<TFilterData*>(HostLockHandle(DataHandle(), true));
  // Set before the null test because UnlockHandles calls the host only while this is true;
  // otherwise the failure path would leave both handles locked.
  gLocked = true;
  if (!gParams || !gData) {
    *gResult = memFullErr;
    UnlockHandles();
    return false;
  }
  return true;
}

void UnlockHandles() {
  if (gLocked && gFilterRecord) {
    if (Handle d = DataHandle()) HostUnlockHandle(d);
    if (gFilterRecord->parameters) HostUnlockHandle(gFilterRecord->parameters);
  }
  gLocked = false;
  gParams = nullptr;
  gData = nullptr;
}

uint8_t DetectPhotoshop() {
  if (!sSPBasic || !sSPBasic->AcquireSuite || !sSPBasic->ReleaseSuite) return 0;
  const void* suite = nullptr;
  if (sSPBasic->AcquireSuite(kPSActionDescriptorSuite, 3, &suite) || !suite) return 0;
  sSPBasic->ReleaseSuite(kPSActionDescriptorSuite, 3);
  // Cleared so that the pointer from the first suite cannot pass the null test after the second
  // acquire.
  suite = nullptr;
  if (sSPBasic->AcquireSuite(kPSActionReferenceSuite, 3, &suite) || !suite) return 0;
  auto* refs = static_cast<const PSActionReferenceProcs*>(suite);
  PIActionReference ref = nullptr;
  // Acquiring the suite is not enough: the host must also make and free a reference before the
  // answer is 1.
  bool ok = refs->Make && refs->Make(&ref) == kSPNoError;
  if (ok && refs->Free) ok = refs->Free(ref) == kSPNoError;
  sSPBasic->ReleaseSuite(kPSActionReferenceSuite, 3);
  return ok ? 1 : 0;
}

// Unlike DoPrepare, this runs InitParameters even when both blocks already existed.
void DoParameters() {
  if (!gFilterRecord->parameters) CreateParametersHandle();
  if (*gResult == noErr && !DataHandle()) CreateDataHandle();
  if (*gResult != noErr || !LockHandles()) return;
  InitParameters();
}

void DoPrepare() {
  _PhotoshopDetected = DetectPhotoshop();
  if (gFilterRecord->parameters && DataHandle()) {
    LockHandles();
  } else if (CreateMissingHandles() && *gResult == noErr && LockHandles()) {
    // Reached when at least one block was missing; two existing blocks are only locked and keep
    // their values.
    InitParameters();
  }

  FilterRecord* fr = gFilterRecord;
  fr->bufferSpace = 0;
  const VRect r = GetFilterRect();
  const int64_t rows = std::min<int64_t>(RectHeight(r), 256);
  const int64_t cols = std::min<int64_t>(RectWidth(r), 256);
  const int64_t planes = fr->planes + (fr->maskData ? 1 : 0);
  // For a 1000 wide, 100 high RGB area without a mask this is 100 * 256 * 2 * 3 = 153600 bytes.
  // maxSpace is only ever lowered to it, which also keeps the cast in range.
  const int64_t estimate = rows * cols * 2 * std::max<int64_t>(planes, 0);
  if (estimate < fr->maxSpace) fr->maxSpace = static_cast<int32_t>(estimate);
}

void SetBackground() {}

int DoUI() { return ShowDialogMain(); }

// The dialog always starts from a freshly grown pattern.
static void PrepareDialogRun() {
  GetPaths();
  IsPathExist();
  SetAutoEmitter();
}

// Writes through gParams, so the handles must be locked before the call.
static void ClearGeometryCache() {
  BeginGrowthRun();
  ReleaseMeshCache();
  SetPatternImage(nullptr);
  gParams->RebuildGeometry = 1;
}

void DoStart() {
  if (!LockHandles()) return;
  ReadRegistryParameters();
  // Taken before the script is read, so a cancel also drops a script's value for this field; the
  // other DoStart takes it afterwards.
  const uint8_t kept254 = gParams->Reserved254;

  // Stays 1, and the dialog opens, unless ReadScriptParameters changes it.
  unsigned char showDialog = 1;
  ReadScriptParameters(&showDialog);

  if (!widgetBundle) widgetBundle = CFBundleGetBundleWithIdentifier(kPluginBundleIdentifier);
  if (!widgetBundle) DebugAlert("CFBundleGetBundleWithIdentifier FALSE");

  if (!showDialog) {
    StartWithAdvanceState();
    return;
  }

  if (IsSupportedDialogMode(gFilterRecord->imageMode)) {
    PrepareDialogRun();
    SetBackground();
    ClearGeometryCache();
    DialogActive = 1;
    const int ok = DoUI();
    // Must be 0 again before StartWithAdvanceState: AdvancedState resets the offset and scale to 0
    // and 1 only when no dialog runs, and would otherwise sample the dialog's pictures.
    DialogActive = 0;
    if (ok) {
      StartWithAdvanceState();
      return;
    }
  } else {
    DebugAlert("This Mode is Not Supported by the Plug-in");
  }
  gParams->Reserved254 = kept254;
  *gResult = userCanceledErr;
}

// Returns 1 when no dialog is wanted, else the dialog's answer, and 0 for an unsupported mode. It
// leaves *gResult alone, so the caller reports the cancel. It needs locked handles.
unsigned char doStartCocoa(unsigned char showDialog) {
  if (!widgetBundle) widgetBundle = CFBundleGetBundleWithIdentifier(kPluginBundleIdentifier);
  if (!widgetBundle) DebugAlert("CFBundleGetBundleWithIdentifier FALSE");
  if (!showDialog) return 1;
  unsigned char answer = 0;
  if (IsSupportedDialogMode(gFilterRecord->imageMode)) {
    PrepareDialogRun();
    ClearGeometryCache();
    DialogActive = 1;
    answer = DoUI() ? 1 : 0;
    DialogActive = 0;
  } else {
    DebugAlert("This Mode is Not Supported by the Plug-in");
  }
  return answer;
}

void DoStart(unsigned char showDialog) {
  DialogActive = 0;
  if (!LockHandles()) return;
  ReadRegistryParameters();
  // The script's own dialog choice is read and dropped, since the caller has already decided.
  unsigned char ignored = 0;
  ReadScriptParameters(&ignored);
  const uint8_t kept254 = gParams->Reserved254;
  if (doStartCocoa(showDialog)) {
    StartWithAdvanceState();
  } else {
    gParams->Reserved254 = kept254;
    *gResult = userCanceledErr;
  }
}

void DoContinue() {
  // The host keeps calling continue while a rectangle is not empty, so emptying all three ends the
  // filtering.
  const VRect empty{0, 0, 0, 0};
  SetInRect(empty);
  SetOutRect(empty);
  SetMaskRect(empty);
}

void DoFinish() {
  // Without the lock nothing is saved, and *gResult already holds the error.
  if (!LockHandles()) return;
  WriteScriptParameters();
  WriteRegistryParameters();
}

void DoAbout() { ShowAboutDlg(); }

VRect getFilterRect() { return GetFilterRect(); }
