#include "dialog/RangeEditor.h"

#include <memory>
#include <string>

#include "host/Alerts.h"
#include "dialog/DialogClasses.h"
#include "dialog/DialogGlobals.h"
#include "dialog/RangeEditControllerGVP.h"
#include "platform/ui/Layout.h"

namespace {

// The dialog's own layout may carry the editor; when it does not, the editor
// comes from its own layout file rather than being refused.
std::unique_ptr<ui::Layout> gRangeLayout;

RangeEditControllerGVP* LoadRangeEditor() {
  gRangeLayout = LoadWindowLayout("RangeEditor", "The range editor cannot be shown: ");
  return gRangeLayout ? rangeEditController : nullptr;
}

}  // namespace

int32_t ShowRangeDlg(int isInteger, float& value, float& min, float& max, float allowedMin, float allowedMax) {
  RangeEditControllerGVP* c = rangeEditController ? rangeEditController : LoadRangeEditor();
  if (!c) return 0;
  c->setIsInteger(isInteger ? 1 : 0);
  c->setCurValue(value);
  c->setCurMin(min);
  c->setCurMax(max);
  c->setAllowedMin(allowedMin);
  c->setAllowedMax(allowedMax);
  // Only OK counts: an aborted or starved loop has a code of its own.
  if (c->showWindow() != 1) return 0;
  value = c->CurValue();
  min = c->CurMin();
  max = c->CurMax();
  return 1;
}

void ReleaseRangeEditor() { gRangeLayout.reset(); }
