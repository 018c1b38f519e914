// The window around the controls: resizing and the layout under the
// preview, the progress bar, the tab switch, and the three image buttons.
#include <algorithm>
#include <cmath>
#include <string>

#include "dialog/AboutBox.h"
#include "dialog/DialogFunctions.h"
#include "dialog/DialogGlobals.h"
#include "dialog/MyImgButtonGVP.h"
#include "dialog/MyListGVP.h"
#include "dialog/MyPreviewGVP.h"
#include "dialog/PreviewMath.h"
#include "dialog/dialogmainGVP.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/Paths.h"
#include "host/UpdateCheck.h"
#include "host/WebSite.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kMinWidth = 1200, kMinHeight = 767;
constexpr const char kProductPage[] = "/products/products.php?menu=get_prod_id&p_menustate=&prod_id=8";

}  // namespace

ui::Size dialogmainGVP::windowWillResizeToSize(ui::Window*, ui::Size proposed) {
  return ui::Size{std::max(proposed.width, kMinWidth), std::max(proposed.height, kMinHeight)};
}

void dialogmainGVP::LayoutUnderPreviewControls() {
  if (!iPreview_) return;
  const ui::Rect p = iPreview_->frame();
  const UnderPreviewLayout l = LayoutUnderPreview(p.minX(), p.width(), iOKBtn_ ? iOKBtn_->frame().width() : 0,
                                                  iPlusBtn_ ? iPlusBtn_->frame().width() : 0);
  auto moveX = [](ui::View* v, double x) {
    if (!v) return;
    v->setFrameOrigin(ui::Point{x, v->frame().minY()});
    v->setNeedsDisplay();
  };
  moveX(iOKBtn_, l.okX);
  moveX(iCancelBtn_, l.cancelX);
  moveX(iPlusBtn_, l.plusX);
  moveX(iMinusBtn_, l.minusX);
  moveX(iScaleLabel_, l.labelX);
  if (iOKBtn_ && fitBtn_) moveX(fitBtn_, iOKBtn_->frame().maxX() + fitGap_);
  if (fitBtn_ && noZoomBtn_) moveX(noZoomBtn_, fitBtn_->frame().maxX() + noZoomGap_);
  if (iProgress_) {
    iProgress_->setFrame(ui::MakeRect(l.progressX, iProgress_->frame().minY(), std::max(l.progressWidth, 0),
                                      iProgress_->frame().height()));
    iProgress_->setNeedsDisplay();
  }
}

void dialogmainGVP::windowDidResize(ui::Window* window) {
  const bool liveResize = window && window->inLiveResize();
  if (iControlsAreInitialized && !liveResize && !iLiveResized) {
    if (iMyListUser_) iMyListUser_->Resizing();
    if (iMyListBasic_) iMyListBasic_->Resizing();
    if (iPreview_) {
      iPreview_->ReInitialize();
      if (iPreview1_) {
        iPreview1_->SetupFilterRecordForProxyAll();
        iPreview1_->RasterBuffer();
      }
      RefreshZoomControls();
    }
  }
  LayoutUnderPreviewControls();
  if (window) window->setViewsNeedDisplay(true);
}

void dialogmainGVP::windowDidEndLiveResize(ui::Window* window) {
  iLiveResized = 0;
  windowDidResize(window);  // the expensive refresh waits for the end of a live resize
}

void dialogmainGVP::SetProgress(float value, float max) {
  if (!iProgress_ || _DontDrawProgress) return;
  iProgress_->setMaxValue(max);
  iProgress_->setDoubleValue(value);
  // The bar alone is drawn now (the preview keeps what it shows until its
  // new picture is ready), and only for steps a person can see (a twentieth
  // of the bar), the start and the end: each one goes to the screen.
  const bool visible = !(std::fabs(value - lastProgressShown_) < max / 20) || value <= 0 || value >= max;
  if (!visible) return;
  lastProgressShown_ = value;
  iProgress_->display();
}

void dialogmainGVP::HideShowNewVersion() {
  if (!iD2Btn_) return;
  if (NewVersionAvailable) iD2Btn_->SetImages(pluginBundle, "f4_new_pass", "f4_new_act", "f4_pass", nullptr);
  else iD2Btn_->SetImages(pluginBundle, "f4_pass", "f4_act", "f4_pass", nullptr);
}

// The maker's site is one setting of the manifest; without it the bundled
// help stands in for the product page.
void dialogmainGVP::OpenProductPage() { ShowWebPage(kProductPage); }

void dialogmainGVP::D2Pressed(ui::Object*) { OpenProductPage(); }
void dialogmainGVP::HelpPressed(ui::Object*) { ShowHelp(0); }
void dialogmainGVP::AboutPressed(ui::Object*) { dialog::ShowAboutDlg(); }

int32_t dialogmainGVP::Get_m_Page() const {
  if (!DialogActive || !iTabView_) return 0;
  return std::max(0, iTabView_->indexOfSelectedTabViewItem());
}

int dialogmainGVP::HelpTopic() const {
  const int tab = iTabView_ ? iTabView_->indexOfSelectedTabViewItem() : -1;
  if (tab <= 0) return kHelpTopicGeometry;
  return tab == 1 ? kHelpTopicMaterial : 0;
}

void dialogmainGVP::tabViewDidSelectTabViewItem(ui::TabView* tabView, ui::TabViewItem* item) {
  const int index = tabView ? tabView->indexOfTabViewItem(item) : -1;
  if (index != lastTabIndex) {
    isClosing = 1;
    if (index == 0) SetSlidersGeometry();
    else if (index == 1) SetSlidersFire();
    lastTabIndex = static_cast<int16_t>(index);
    isClosing = 0;
  }
  if (iMyListUser_) {
    iMyListUser_->Resizing();
    iMyListUser_->setNeedsDisplay();
  }
}
