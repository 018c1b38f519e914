/*
 * Gives plug-in code one view of the current filter record, whether its coordinates are 16 or 32
 * bits wide, and forwards handle, advance and property calls to the host's procs. Getters choose
 * the form through Uses32Bit, while setters fill both when the 32-bit block is there. The state
 * lives in the record behind gFilterRecord; while that is null, the getters give zeros and the
 * setters do nothing. A usual cycle sets the rectangles, calls HostAdvanceState and then reads the
 * record.
 */
#include "platform/pluginapi/PIUtilities.h"

namespace {

// Having bigDocumentData is not enough: its flag must be nonzero too, or the 16-bit fields are the
// ones read.
bool Uses32Bit() {
  return gFilterRecord && gFilterRecord->bigDocumentData &&
         gFilterRecord->bigDocumentData->PluginUsing32BitCoordinates;
}

VRect FromRect(const Rect& r) { return VRect{r.top, r.left, r.bottom, r.right}; }

// Clamps rather than wraps: 40000 becomes 32767, where a plain cast would give -25536.
int16_t To16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

Rect ToRect(const VRect& r) { return Rect{To16(r.top), To16(r.left), To16(r.bottom), To16(r.right)}; }

}  // namespace

VRect GetFilterRect() {
  if (!gFilterRecord) return VRect{0, 0, 0, 0};
  return Uses32Bit() ? gFilterRecord->bigDocumentData->filterRect32 : FromRect(gFilterRecord->filterRect);
}

VRect GetInRect() {
  if (!gFilterRecord) return VRect{0, 0, 0, 0};
  return Uses32Bit() ? gFilterRecord->bigDocumentData->inRect32 : FromRect(gFilterRecord->inRect);
}

VRect GetOutRect() {
  if (!gFilterRecord) return VRect{0, 0, 0, 0};
  return Uses32Bit() ? gFilterRecord->bigDocumentData->outRect32 : FromRect(gFilterRecord->outRect);
}

VRect GetMaskRect() {
  if (!gFilterRecord) return VRect{0, 0, 0, 0};
  return Uses32Bit() ? gFilterRecord->bigDocumentData->maskRect32 : FromRect(gFilterRecord->maskRect);
}

// Both forms are written, so a host that reads either one sees the request.
void SetInRect(const VRect& r) {
  if (!gFilterRecord) return;
  gFilterRecord->inRect = ToRect(r);
  if (gFilterRecord->bigDocumentData) gFilterRecord->bigDocumentData->inRect32 = r;
}

void SetOutRect(const VRect& r) {
  if (!gFilterRecord) return;
  gFilterRecord->outRect = ToRect(r);
  if (gFilterRecord->bigDocumentData) gFilterRecord->bigDocumentData->outRect32 = r;
}

void SetMaskRect(const VRect& r) {
  if (!gFilterRecord) return;
  gFilterRecord->maskRect = ToRect(r);
  if (gFilterRecord->bigDocumentData) gFilterRecord->bigDocumentData->maskRect32 = r;
}

VPoint GetImageSize() {
  if (!gFilterRecord) return VPoint{0, 0};
  if (Uses32Bit()) return gFilterRecord->bigDocumentData->imageSize32;
  return VPoint{gFilterRecord->imageSize.v, gFilterRecord->imageSize.h};
}

VPoint GetFloatCoord() {
  if (!gFilterRecord) return VPoint{0, 0};
  if (Uses32Bit()) return gFilterRecord->bigDocumentData->floatCoord32;
  return VPoint{gFilterRecord->floatCoord.v, gFilterRecord->floatCoord.h};
}

// An inverted rectangle, say left 9 and right 5, has width 0 instead of -4.
int32_t RectWidth(const VRect& r) { return r.right > r.left ? r.right - r.left : 0; }
int32_t RectHeight(const VRect& r) { return r.bottom > r.top ? r.bottom - r.top : 0; }

static HandleProcs* Procs() { return gFilterRecord ? gFilterRecord->handleProcs : nullptr; }

// Null can mean no record, no table or no proc, as well as a null from the host itself.
Handle HostNewHandle(int32_t size) {
  HandleProcs* p = Procs();
  return p && p->newProc ? p->newProc(size) : nullptr;
}

void HostDisposeHandle(Handle h) {
  HandleProcs* p = Procs();
  if (h && p && p->disposeProc) p->disposeProc(h);
}

// 0 stands for a missing handle or proc too, so it does not prove that a handle is empty.
int32_t HostGetHandleSize(Handle h) {
  HandleProcs* p = Procs();
  return h && p && p->getSizeProc ? p->getSizeProc(h) : 0;
}

Ptr HostLockHandle(Handle h, Boolean moveHigh) {
  HandleProcs* p = Procs();
  return h && p && p->lockProc ? p->lockProc(h, moveHigh) : nullptr;
}

void HostUnlockHandle(Handle h) {
  HandleProcs* p = Procs();
  if (h && p && p->unlockProc) p->unlockProc(h);
}

OSErr HostAdvanceState() {
  if (!gFilterRecord || !gFilterRecord->advanceState) return errPlugInHostInsufficient;
  return gFilterRecord->advanceState();
}

bool PIGetWorkPathIndex(int32_t* index) {
  if (!gFilterRecord || !gFilterRecord->propertyProcs || !gFilterRecord->propertyProcs->getPropertyProc) return false;
  intptr_t v = 0;
  // Only the simple value is wanted, so the complex one is passed as null; index stays untouched
  // on failure.
  OSErr err = gFilterRecord->propertyProcs->getPropertyProc(PLUGIN_FOURCC('8', 'B', 'I', 'M'),
                                                            PLUGIN_FOURCC('w', 'k', 'p', 'a'), 0, &v, nullptr);
  if (err != noErr) return false;
  *index = static_cast<int32_t>(v);
  return true;
}
