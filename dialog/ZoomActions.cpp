// Plus, Minus, 100 % and Fit: a new zoom step, the window asked for again at
// that scale, and both previews rebuilt.
#include "dialog/DialogFunctions.h"
#include "dialog/DialogGlobals.h"
#include "dialog/MyPreviewGVP.h"
#include "dialog/dialogmainGVP.h"
#include "host/FilterRun.h"
#include "host/ImageGlobals.h"
#include "host/Staging.h"
#include "platform/pluginapi/PIUtilities.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

void dialogmainGVP::ShowScale() {
  if (!iScaleLabel_ || !(ScaleF > 0)) return;
  char text[16];
  ScaleLabelText(ScaleF, text, sizeof text);
  iScaleLabel_->setStringValue(text);
}

void dialogmainGVP::RefreshZoomControls() {
  if (iMinusBtn_) iMinusBtn_->setEnabled(scaleFactor > 1 && AddScale > 0);
  if (iPlusBtn_) iPlusBtn_->setEnabled(ScaleF != 1);
  ShowScale();
}

void dialogmainGVP::RebuildAfterZoom() {
  if (iPreview_) {
    DoFilter();
    iPreview_->RasterBuffer();
    iPreview_->display();
  }
  if (iPreview1_) {
    iPreview1_->SetupFilterRecordForProxyAll();
    iPreview1_->RasterBuffer();
    iPreview1_->display();
  }
  ShowScale();
  ui::Application::shared().setCursor(ui::CursorKind::Arrow);
}

namespace {

// Each zoom starts from the preview's full size.
void FullSize(MyPreviewGVP* p) {
  p->setPreviewHeight(p->iHeight());
  p->setPreviewWidth(p->iWidth());
}

}  // namespace

// The button of the other direction follows the new step; the pressed one
// goes off once it can go no further (and is left as it was otherwise).
void dialogmainGVP::StepZoom(bool in) {
  if (!iPreview_) return;
  FullSize(iPreview_);
  ZoomState zoom{ScaleF, AddScale, scaleFactor};
  const ZoomButtons b = in ? ZoomIn(zoom) : ZoomOut(zoom);
  AddScale = zoom.AddScale;
  ui::Button* const pressed = in ? iPlusBtn_ : iMinusBtn_;
  ui::Button* const other = in ? iMinusBtn_ : iPlusBtn_;
  if (other) other->setEnabled(in ? b.minusEnabled : b.plusEnabled);
  if (pressed && !(in ? b.plusEnabled : b.minusEnabled)) pressed->setEnabled(false);
  iPreview_->SetupFilterRecordForProxy();
  AdvancedState();
  RebuildAfterZoom();
}

void dialogmainGVP::PlusPressed(ui::Object*) { StepZoom(true); }

void dialogmainGVP::MinusPressed(ui::Object*) { StepZoom(false); }

void dialogmainGVP::NoZoomPressed(ui::Object*) {
  if (!iPreview_) return;
  FullSize(iPreview_);
  ScaleF = 1;
  AddScale = -1;
  iPreview_->SetupFilterRecordForProxy();
  AdvancedState();
  if (iPlusBtn_) iPlusBtn_->setEnabled(false);
  if (iMinusBtn_) iMinusBtn_->setEnabled(scaleFactor != 1);
  RebuildAfterZoom();
}

void dialogmainGVP::FitPressed(ui::Object*) {
  if (!iPreview_) return;
  FullSize(iPreview_);
  scaleFactor = FitScaleFactor(GetFilterRect(), iPreview_->iWidth(), iPreview_->iHeight());
  AddScale = 0;
  iPreview_->SetupFilterRecordForProxy();
  iPreview_->setStarti(0);
  iPreview_->setStartj(0);
  Starti = Startj = 0;
  AdvancedState();
  if (iMinusBtn_) iMinusBtn_->setEnabled(false);
  if (iPlusBtn_) iPlusBtn_->setEnabled(ScaleF != 1);
  RebuildAfterZoom();
}
