// Every control bound to its field of the record: set up once when the
// layout wakes, loaded from the record per tab, written back by the actions.
// Geometry actions ask for a new pattern; material actions only re-render.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dialog/DialogFunctions.h"
#include "dialog/DialogGlobals.h"
#include "dialog/EnableRules.h"
#include "dialog/MyBlickGVP.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyColorButtonGVP.h"
#include "dialog/MyImgButtonGVP.h"
#include "dialog/MyListGVP.h"
#include "dialog/MyPreviewGVP.h"
#include "dialog/MyRotorGVP.h"
#include "dialog/MySliderGVP.h"
#include "dialog/dialogmainGVP.h"
#include "engine/Emitters.h"
#include "engine/WorkPath.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"

using ui::Object;

namespace {

// The blick pickers and the dial sit on the dialog's grey panel.
constexpr int kPanelGrey = 213;

// Clamps a record value into the menu's items: with 4 items, 7 gives 3 and -2 gives 0. An empty
// menu gives -1, as there is no item to select.
int ItemFor(int value, const ui::PopUpButton* p) {
  const int n = p->numberOfItems();
  return n <= 0 ? -1 : std::max(0, std::min(value, n - 1));
}

// The record counts these choices from 1 and the menu from 0, so item 2 is stored as 3. No
// selection (-1) counts as the first item and is stored as 1. The loader undoes this by passing
// the field minus 1 to ItemFor.
uint8_t FieldFromItem(const ui::PopUpButton* p) {
  return static_cast<uint8_t>(std::max(0, p->indexOfSelectedItem()) + 1);
}

}  // namespace

void dialogmainGVP::RegisterOutlets() {
  RegisterOutlet("dialogMainWindow", &dialogMainWindow_);
  RegisterOutlet("iCancelBtn", &iCancelBtn_);
  RegisterOutlet("iOKBtn", &iOKBtn_);
  RegisterOutlet("iPreview", &iPreview_);
  RegisterOutlet("iPreview1", &iPreview1_);
  RegisterOutlet("iProgress", &iProgress_);
  RegisterOutlet("iPlusBtn", &iPlusBtn_);
  RegisterOutlet("iMinusBtn", &iMinusBtn_);
  RegisterOutlet("fitBtn", &fitBtn_);
  RegisterOutlet("noZoomBtn", &noZoomBtn_);
  RegisterOutlet("iScaleLabel", &iScaleLabel_);
  RegisterOutlet("iTabView", &iTabView_);
  RegisterOutlet("iMyListUser", &iMyListUser_);
  RegisterOutlet("iMyListBasic", &iMyListBasic_);
  RegisterOutlet("iDeleteUserBtn", &iDeleteUserBtn_);
  RegisterOutlet("iSaveUserBtn", &iSaveUserBtn_);
  RegisterOutlet("iHisBasic", &iHisBasic_);
  RegisterOutlet("iHisUser", &iHisUser_);
  RegisterOutlet("iAboutBtn", &iAboutBtn_);
  RegisterOutlet("iHelpBtn", &iHelpBtn_);
  RegisterOutlet("iD2Btn", &iD2Btn_);
  RegisterOutlet("iPath", &iPath_);
  RegisterOutlet("iSelection", &iSelection_);
  RegisterOutlet("iEmitter", &iEmitter_);
  // sliders_[i] belongs to kSliderBindings[i]. The lookup, the set-up and the load and store loops
  // all rely on this shared index.
  for (size_t i = 0; i < kSliderCount; ++i) RegisterOutlet(kSliderBindings[i].outlet, &sliders_[i]);
  RegisterOutlet("iCenter", &iCenter_);
  RegisterOutlet("iRotate", &iRotate_);
  RegisterOutlet("iAlphaCut", &iAlphaCut_);
  RegisterOutlet("iEffectKind", &iEffectKind_);
  RegisterOutlet("iPatternKind", &iPatternKind_);
  RegisterOutlet("iGrowDirect", &iGrowDirect_);
  RegisterOutlet("iRenderMode", &iRenderMode_);
  RegisterOutlet("iBkColor", &iBkColor_);
  RegisterOutlet("iLightPos", &iLightPos_);
  RegisterOutlet("iUseGlass", &iUseGlass_);
  RegisterOutlet("iDiffuseColor", &iDiffuseColor_);
  RegisterOutlet("iSpecularColor", &iSpecularColor_);
  RegisterOutlet("iLightColor", &iLightColor_);
}

void dialogmainGVP::RegisterActions() {
  // Each action copies nothing it needs after the call: an action may end
  // the dialog, and the controller is gone once its run returns.
  const std::pair<const char*, void (dialogmainGVP::*)(Object*)> actions[] = {
      {"okPressed:", &dialogmainGVP::okPressed},
      {"cancelPressed:", &dialogmainGVP::cancelPressed},
      {"GeometryPressed:", &dialogmainGVP::GeometryPressed},
      {"MaterialPressed:", &dialogmainGVP::MaterialPressed},
      {"EffectKindPressed:", &dialogmainGVP::EffectKindPressed},
      {"PatternKindPressed:", &dialogmainGVP::PatternKindPressed},
      {"GrowDirectPressed:", &dialogmainGVP::GrowDirectPressed},
      {"RenderModePressed:", &dialogmainGVP::RenderModePressed},
      {"EmitterRadioPressed:", &dialogmainGVP::EmitterRadioPressed},
      {"ListBoxBasicChanged:", &dialogmainGVP::ListBoxBasicChanged},
      {"ListBoxUserChanged:", &dialogmainGVP::ListBoxUserChanged},
      {"SaveUserPressed:", &dialogmainGVP::SaveUserPressed},
      {"PlusPressed:", &dialogmainGVP::PlusPressed},
      {"MinusPressed:", &dialogmainGVP::MinusPressed},
      {"NoZoomPressed:", &dialogmainGVP::NoZoomPressed},
      {"FitPressed:", &dialogmainGVP::FitPressed},
      {"D2Pressed:", &dialogmainGVP::D2Pressed},
      {"HelpPressed:", &dialogmainGVP::HelpPressed},
      {"AboutPressed:", &dialogmainGVP::AboutPressed},
  };
  // The table is a local array, gone by the time an action runs, so each lambda holds its own copy
  // of the member pointer.
  for (const auto& a : actions) {
    auto method = a.second;
    RegisterAction(a.first, [this, method](Object* sender) { (this->*method)(sender); });
  }
  // DeletePreset takes a list instead of a sender, so it cannot stand in the table above and gets
  // a lambda that fixes the user list.
  RegisterAction("DeleteUserPressed:", [this](Object*) { DeletePreset(kPresetListUser); });
}

// Finds a slider by its outlet name. Null means either that the name is not in kSliderBindings or
// that the slider was not connected, so callers have to test the result.
MySliderGVP* dialogmainGVP::slider(const char* outlet) const {
  for (size_t i = 0; i < kSliderCount; ++i)
    if (std::strcmp(kSliderBindings[i].outlet, outlet) == 0) return sliders_[i];
  return nullptr;
}

// Resolves the names used by the enable rules, sliders first. The table is built on each call and
// so sees the current pointers. A registered outlet is not found here unless it is a slider or
// listed below (iPreview is not), so a control that gets an enable rule needs an entry too.
ui::Object* dialogmainGVP::outlet(const std::string& name) const {
  if (MySliderGVP* s = slider(name.c_str())) return s;
  const std::pair<const char*, ui::Object*> named[] = {
      {"iPatternKind", iPatternKind_}, {"iGrowDirect", iGrowDirect_}, {"iBkColor", iBkColor_},
      {"iPath", iPath_},               {"iSelection", iSelection_},   {"iEmitter", iEmitter_},
      {"iCenter", iCenter_},           {"iRotate", iRotate_},         {"iEffectKind", iEffectKind_},
      {"iRenderMode", iRenderMode_},   {"iAlphaCut", iAlphaCut_},     {"iUseGlass", iUseGlass_},
      {"iLightPos", iLightPos_},       {"iDiffuseColor", iDiffuseColor_},
      {"iSpecularColor", iSpecularColor_}, {"iLightColor", iLightColor_},
      {"iSaveUserBtn", iSaveUserBtn_}, {"iDeleteUserBtn", iDeleteUserBtn_},
      {"iOKBtn", iOKBtn_},             {"iCancelBtn", iCancelBtn_},
      {"iAboutBtn", iAboutBtn_},       {"iHelpBtn", iHelpBtn_},       {"iD2Btn", iD2Btn_},
      {"fitBtn", fitBtn_},             {"noZoomBtn", noZoomBtn_},
  };
  for (const auto& n : named)
    if (name == n.first) return n.second;
  return nullptr;
}

// ---- one-time set-up ----------------------------------------------------------

void dialogmainGVP::InitSliders() {
  for (size_t i = 0; i < kSliderCount; ++i) {
    MySliderGVP* s = sliders_[i];
    if (!s) continue;
    const SliderBinding& b = kSliderBindings[i];
    const ParamKey& k = SliderKey(b);
    // The ranges have to be in place before the record is loaded, because SetValue fits the value
    // to them. A slider with an allowed range can be widened up to it; the others stay within
    // rangeMin..rangeMax.
    s->SetRange(k.rangeMin, k.rangeMax);
    if (HasAllowedRange(k)) s->SetAllowedRange(k.allowedMin, k.allowedMax);
    s->setTarget(this);
    // The tab in the table picks the action here, and the same field picks the sliders that
    // GeometryPressed and MaterialPressed store. The two uses have to agree, or a moved slider
    // would not reach the record.
    s->setAction(b.tab == DialogTab::Geometry ? "GeometryPressed:" : "MaterialPressed:");
    if (b.integer) s->setIsInteger(1);
    s->setIDefValue(static_cast<float>(k.dialogDefault));
  }
}

// Does the set-up that needs no record: captions, images, targets, actions, ranges and
// double-click defaults. The values follow in SetUpControllers. Without iPlusBtn_ nothing is set
// up; the controls below are tested one by one, so an absent one does not stop the rest.
void dialogmainGVP::InitControllers() {
  if (!iPlusBtn_) return;
  MyBlickGVP::InitPicture(pluginBundle);
  if (iDeleteUserBtn_) iDeleteUserBtn_->setMyCaption("Delete");
  if (iSaveUserBtn_) iSaveUserBtn_->setMyCaption("Save");
  if (iHisBasic_) iHisBasic_->setStringValue("");
  if (iHisUser_) iHisUser_->setStringValue("");
  ShowScale();
  HideShowNewVersionDlg();
  // Both gaps run from the right edge of one button to the left edge of the next, as the layout
  // places them: OK ending at 300 and fit starting at 312 give 12.
  if (iOKBtn_ && fitBtn_) fitGap_ = fitBtn_->frame().minX() - iOKBtn_->frame().maxX();
  if (fitBtn_ && noZoomBtn_) noZoomGap_ = noZoomBtn_->frame().minX() - fitBtn_->frame().maxX();
  const struct {
    MyImgButtonGVP* button;
    const char *pas, *act, *down;
    const char* action;
  } images[] = {
      {iAboutBtn_, "TesserlacePas", "TesserlaceAct", "TesserlacePas", "AboutPressed:"},
      {iHelpBtn_, "help_passive", "help_active", "help_passive", "HelpPressed:"},
      {iD2Btn_, nullptr, nullptr, nullptr, "D2Pressed:"},  // images by the version notice
  };
  for (const auto& b : images) {
    if (!b.button) continue;
    b.button->setType(2);
    if (b.pas) b.button->SetImages(pluginBundle, b.pas, b.act, b.down, nullptr);
    b.button->setEnabled(1);
    b.button->setTarget(this);
    b.button->setAction(b.action);
  }
  if (iHelpBtn_ && iAboutBtn_)
    iAboutBtn_->setFrameOrigin(ui::Point{106, iHelpBtn_->frame().minY() - 1});
  // Only the x position and the width come from the button's own frame. With the help button at y
  // 20, this one goes to y 13 with a height of 30, and the about button above went to y 19.
  if (iHelpBtn_ && iD2Btn_) {
    const ui::Rect d = iD2Btn_->frame();
    iD2Btn_->setFrame(ui::MakeRect(d.minX(), iHelpBtn_->frame().minY() - 7, d.width(), 30));
  }
  if (iCenter_) {
    iCenter_->SetCrossHair(1);
    // The picker's Y runs opposite to the record's, so this stands for a centre of (25, 25). It
    // holds until SetUpfCenterEdits puts in the record's centre.
    iCenter_->SetCrossHairValues(25, -25);
    iCenter_->SetBlickSize(25);
    iCenter_->setTarget(this);
    iCenter_->setAction("GeometryPressed:");
    iCenter_->SetDrawBorder(0);
    iCenter_->SetBackgroundColor(kPanelGrey, kPanelGrey, kPanelGrey);
    iCenter_->setIDefAlpha(0);
    iCenter_->setIDefBeta(0);
    for (MyBlickTextFieldGVP* f : {iCenter_->iAlphaBlickE(), iCenter_->iBetaBlickE()})
      if (f) f->setOwner(iCenter_);
  }
  if (iRotate_) {
    iRotate_->SetDrawBorder(0);
    iRotate_->SetBackgroundColor(kPanelGrey, kPanelGrey, kPanelGrey);
    iRotate_->setTarget(this);
    iRotate_->setAction("GeometryPressed:");
    iRotate_->setIDefValue(0);
  }
  InitSliders();
  for (MyColorButtonGVP* c : {iBkColor_, iDiffuseColor_, iSpecularColor_, iLightColor_}) {
    if (!c) continue;
    c->setEnabled(1);
    c->setTarget(this);
    c->setAction("MaterialPressed:");
  }
  if (iLightPos_) {
    iLightPos_->SetBlickSize(25);
    iLightPos_->setTarget(this);
    iLightPos_->setAction("MaterialPressed:");
    iLightPos_->SetDrawBorder(0);
    iLightPos_->SetBackgroundColor(kPanelGrey, kPanelGrey, kPanelGrey);
    iLightPos_->setIDefAlpha(0);
    iLightPos_->setIDefBeta(45);
  }
  if (iPreview_) {
    iPreview_->SetDrawCrossHair(0);
    // Cross hair 0 marks the centre. The loader, GeometryPressed and EnableGeometry test
    // NCrossHairs() before they use it, as the preview may have none yet.
    iPreview_->allocCrossHairs(1);
    iPreview_->CrossHairs()[0].Type = 0;
    iPreview_->CrossHairs()[0].Visible = 1;
  }
}

// ---- loading from the record ------------------------------------------------

void dialogmainGVP::SetUpControllers() {
  SetSlidersGeometry();
  SetSlidersFire();
}

// Loads the geometry controls, and also AlphaCut and the background colour, which MaterialPressed
// writes back. Both loaders therefore have to run before a material action, or that action would
// store what these two controls happened to show.
void dialogmainGVP::SetSlidersGeometry() {
  if (!gParams) return;
  const TFilterParams& p = *gParams;
  // Types 0, 1 and 2 each switch on one radio button. Any other type, such as the 3 that
  // EmitterRadioPressed stores for an unknown tag, leaves all three off.
  if (iPath_) iPath_->setState(p.EmitterType == 0);
  if (iSelection_) iSelection_->setState(p.EmitterType == 1);
  if (iEmitter_) iEmitter_->setState(p.EmitterType == 2);
  _fCenterX = p.CenterX;
  _fCenterY = p.CenterY;
  SetUpfCenterEdits(p.CenterX, p.CenterY);
  if (iPreview_ && iPreview_->NCrossHairs() > 0) {
    iPreview_->CrossHairs()[0].X = p.CenterX;
    iPreview_->CrossHairs()[0].Y = p.CenterY;
  }
  if (iRotate_) iRotate_->SetValue(p.RotateX);
  // SetValue sends no action, so a half-loaded tab is not written back to the record. In range
  // mode, a stored value outside the current range widens it up to the allowed one.
  for (size_t i = 0; i < kSliderCount; ++i)
    if (sliders_[i] && kSliderBindings[i].tab == DialogTab::Geometry)
      sliders_[i]->SetValue(static_cast<float>(GetParamValue(p, SliderKey(kSliderBindings[i]))));
  if (iAlphaCut_) iAlphaCut_->setState(p.AlphaCut ? 1 : 0);
  if (iBkColor_) iBkColor_->SetColor(static_cast<int32_t>(p.BackgroundColor));
  // EffectNumber is used as an item index directly, while the three fields below count from 1: a
  // MaskKind of 3 selects item 2. ItemFor moves a value beyond the menu to the nearest item.
  if (iEffectKind_) iEffectKind_->selectItemAtIndex(ItemFor(EffectNumber(p), iEffectKind_));
  if (iPatternKind_) iPatternKind_->selectItemAtIndex(ItemFor(p.MaskKind - 1, iPatternKind_));
  if (iGrowDirect_) iGrowDirect_->selectItemAtIndex(ItemFor(p.GrowDirect - 1, iGrowDirect_));
  if (iRenderMode_) iRenderMode_->selectItemAtIndex(ItemFor(p.RenderMode - 1, iRenderMode_));
  // Comes last because it also redraws the preview, which shows the cross hair position set above.
  EnableGeometry();
}

void dialogmainGVP::SetSlidersFire() {
  if (!gParams) return;
  const TFilterParams& p = *gParams;
  if (iUseGlass_) iUseGlass_->setState(p.UseGlass ? 1 : 0);
  if (iDiffuseColor_) iDiffuseColor_->SetColor(static_cast<int32_t>(p.Diffuse));
  if (iSpecularColor_) iSpecularColor_->SetColor(static_cast<int32_t>(p.Specular));
  if (iLightColor_) iLightColor_->SetColor(static_cast<int32_t>(p.LightColor));
  for (size_t i = 0; i < kSliderCount; ++i)
    if (sliders_[i] && kSliderBindings[i].tab == DialogTab::Material)
      sliders_[i]->SetValue(static_cast<float>(GetParamValue(p, SliderKey(kSliderBindings[i]))));
  if (iLightPos_) iLightPos_->SetValues(p.LightAlpha, p.LightBeta);
  EnableFire();
}

// Shows the record's centre and remembers the picker's answer for GeometryPressed to compare with.
// If the picker gives back 29.98 for an x of 30, a later 29.98 counts as unchanged and the record
// keeps 30. When the dialog is inactive or the picker is absent, the remembered pair stays as it
// was.
void dialogmainGVP::SetUpfCenterEdits(float x, float y) {
  if (!DialogActive || !iCenter_) return;
  iCenter_->SetCrossHairValues(x, -y);  // the picker shows Y upwards
  // The picker keeps angles: what it gives back for this centre, so that an
  // edit elsewhere does not move the centre by the conversion's rounding.
  iCenter_->GetCrossHairValues(&centerShownX_, &centerShownY_);
  centerShown_ = true;
}

// ---- enable rules -------------------------------------------------------------

void dialogmainGVP::ApplyEnables(const std::vector<ControlEnable>& enables) {
  for (const ControlEnable& e : enables) {
    Object* o = outlet(e.outlet);
    const unsigned char on = e.enabled ? 1 : 0;
    // The dialog's own classes are tried before ui::Control, so that one which is also a Control
    // still gets its own enable method. A name that outlet() does not know gives null, fails each
    // cast and is skipped.
    if (auto* s = dynamic_cast<MySliderGVP*>(o)) s->SetEnable(on);
    else if (auto* b = dynamic_cast<MyBlickGVP*>(o)) b->SetEnable(on);
    else if (auto* r = dynamic_cast<MyRotorGVP*>(o)) r->SetEnable(on);
    else if (auto* c = dynamic_cast<MyColorButtonGVP*>(o)) c->setEnabled(on);
    else if (auto* v = dynamic_cast<ui::Control*>(o)) v->setEnabled(e.enabled);
  }
}

void dialogmainGVP::EnableFire() {
  if (gParams) ApplyEnables(MaterialEnables(*gParams));
}

// Derives the enabled state from the record and the document together, so it has to run after the
// record fields its rules read have been written. It changes the controls and the cross hair's
// visibility, not the record.
void dialogmainGVP::EnableGeometry() {
  if (!gParams) return;
  DocumentFacts doc;
  // Without a filter record the document is taken to have three planes.
  doc.planes = gFilterRecord ? gFilterRecord->planes : 3;
  doc.cmyk = _SOURCECMYKMODE != 0;
  doc.hasWorkPath = _headSegment != nullptr;
  if (iPreview_ && iPreview_->NCrossHairs() > 0) {
    iPreview_->CrossHairs()[0].Visible = CenterCrossHairVisible(*gParams) ? 1 : 0;
    // Visible is a plain field, and setting it does not redraw anything by itself.
    iPreview_->setNeedsDisplay();
  }
  ApplyEnables(GeometryEnables(*gParams, doc));
}

void dialogmainGVP::SetEnableCase() { EnableGeometry(); }

// ---- writing the record -------------------------------------------------------

void dialogmainGVP::GeometryPressed(Object*) {
  // Without the picker nothing is stored, not even the rotation or the sliders.
  if (!iCenter_ || !gParams) return;
  TFilterParams& p = *gParams;
  float x = 0, y = 0;
  iCenter_->GetCrossHairValues(&x, &y);
  // Exact comparison of floats works here because both sides come from GetCrossHairValues: an
  // untouched picker returns the same pair. Only a real difference, or a centre that was not
  // remembered yet, replaces the record's centre, so moving a slider does not replace it with a
  // rounded one.
  if (!centerShown_ || x != centerShownX_ || y != centerShownY_) {
    p.CenterX = x;
    p.CenterY = -y;
    centerShownX_ = x;
    centerShownY_ = y;
    centerShown_ = true;
  }
  // These copies and the cross hair follow the record's centre, not x and y, so they stay exact
  // when the picker was not touched.
  _fCenterX = p.CenterX;
  _fCenterY = p.CenterY;
  if (iPreview_ && iPreview_->NCrossHairs() > 0) {
    iPreview_->CrossHairs()[0].X = p.CenterX;
    iPreview_->CrossHairs()[0].Y = p.CenterY;
  }
  if (iRotate_) p.RotateX = iRotate_->iValue();
  for (size_t i = 0; i < kSliderCount; ++i)
    if (sliders_[i] && kSliderBindings[i].tab == DialogTab::Geometry)
      SetParamValue(p, SliderKey(kSliderBindings[i]), sliders_[i]->Value());  // integers truncate
  // The request has to be in the record before UPDATE is called. The other actions that change the
  // pattern keep the same order.
  p.RebuildGeometry = 1;
  UPDATE();
}

// Stores the whole material tab whichever control sent the action, so the controls must already
// show the record. The sender matters only for the enable rules at the end.
void dialogmainGVP::MaterialPressed(Object* sender) {
  if (!gParams) return;
  TFilterParams& p = *gParams;
  if (iAlphaCut_) p.AlphaCut = iAlphaCut_->state() ? 1 : 0;
  if (iUseGlass_) p.UseGlass = iUseGlass_->state() ? 1 : 0;
  if (iBkColor_) p.BackgroundColor = static_cast<uint32_t>(iBkColor_->getIntColor());
  if (iDiffuseColor_) p.Diffuse = iDiffuseColor_->getIntColor();
  if (iSpecularColor_) p.Specular = iSpecularColor_->getIntColor();
  if (iLightColor_) p.LightColor = iLightColor_->getIntColor();
  for (size_t i = 0; i < kSliderCount; ++i)
    if (sliders_[i] && kSliderBindings[i].tab == DialogTab::Material)
      SetParamValue(p, SliderKey(kSliderBindings[i]), sliders_[i]->Value());
  if (iLightPos_) {
    p.LightAlpha = iLightPos_->AlphaValue();
    p.LightBeta = iLightPos_->iBetaValue();
  }
  // UseGlass affects the material rules and AlphaCut the geometry rules, so each refreshes its own
  // set. The null test keeps an absent check box, whose pointer is null too, from matching a call
  // without a sender.
  if (sender && sender == iUseGlass_) EnableFire();
  if (sender && sender == iAlphaCut_) EnableGeometry();
  UPDATE();
}

void dialogmainGVP::RenderModePressed(Object*) {
  if (!gParams || !iRenderMode_) return;
  // Leaves RebuildGeometry as it is, unlike the pattern and grow direction menus, since the render
  // mode needs no new pattern.
  gParams->RenderMode = FieldFromItem(iRenderMode_);
  UPDATE();
}

void dialogmainGVP::GrowDirectPressed(Object*) {
  if (!gParams || !iGrowDirect_) return;
  gParams->GrowDirect = FieldFromItem(iGrowDirect_);
  gParams->RebuildGeometry = 1;
  UPDATE();
}

void dialogmainGVP::PatternKindPressed(Object*) {
  if (!gParams || !iPatternKind_) return;
  gParams->MaskKind = FieldFromItem(iPatternKind_);
  gParams->RebuildGeometry = 1;
  UPDATE();
}

void dialogmainGVP::EffectKindPressed(Object*) {
  if (!gParams || !iEffectKind_) return;
  // One menu item sets two record fields, EffectKind and PatternKind. No selection (-1) counts as
  // item 0. EnableGeometry follows because its rules read the record.
  EffectFromItem(std::max(0, iEffectKind_->indexOfSelectedItem()), &gParams->EffectKind, &gParams->PatternKind);
  EnableGeometry();
  gParams->RebuildGeometry = 1;
  UPDATE();
}

// Makes the three buttons exclusive by setting each from the sender's tag. Tag 2 switches on
// iSelection_, switches off the other two and stores type 1. A sender that is not a view counts as
// tag 0, which clears all three and stores type 3.
void dialogmainGVP::EmitterRadioPressed(Object* sender) {
  if (!gParams) return;
  auto* view = dynamic_cast<ui::View*>(sender);
  const int tag = view ? view->tag() : 0;
  if (iPath_) iPath_->setState(tag == 1);
  if (iSelection_) iSelection_->setState(tag == 2);
  if (iEmitter_) iEmitter_->setState(tag == 3);
  gParams->EmitterType = tag == 1 ? 0 : tag == 2 ? 1 : tag == 3 ? 2 : 3;
  EnableGeometry();
  gParams->RebuildGeometry = 1;
  UPDATE();
}

// Reloads both tabs from the record, whatever the argument, so the controls show the current
// values before IDSLIDER is called.
void dialogmainGVP::NeedRebuild(uint8_t) {
  SetUpControllers();
  IDSLIDER();
}
