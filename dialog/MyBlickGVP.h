// The light-direction picker: a shaded sphere the user clicks or drags on to
// pick an azimuth and an elevation (light mode), or a point of the square
// -100..100 marked with a cross (cross-hair mode); with optional number
// fields, steppers and captions. It sends its action only for a finished
// change: 0.4 s after a release, at once for a double click, after a stepper
// release and for an applied field.
#ifndef TESSERLACE_DIALOG_MYBLICKGVP_H
#define TESSERLACE_DIALOG_MYBLICKGVP_H

#include <memory>
#include <string>

#include "dialog/ActionSender.h"
#include "dialog/MyBlickEditGVP.h"
#include "platform/ui/Box.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Timer.h"

struct PluginBundle;

class MyBlickGVP : public ui::View, public ActionSender {
 public:
  static constexpr double kClickWindow = 0.4;
  static constexpr int kInset = 7;  // the picture sits 7 points inside the frame

  explicit MyBlickGVP(ui::Rect frame);
  ~MyBlickGVP() override;
  void awakeFromNib() override;

  // Loads the shared sphere picture from the bundle (absent when unreadable).
  static void InitPicture(const PluginBundle* bundle);

  void SetCrossHair(unsigned char on);
  bool isCrossHair() const { return isCrossHair_ != 0; }
  // Stores the angles and shows them; sends nothing.
  void SetValues(float alpha, float beta);
  void SetCrossHairValues(float x, float y);
  void GetCrossHairValues(float* x, float* y) const;
  float AlphaValue() const { return _Alpha; }
  float iBetaValue() const { return _Beta; }
  void SetAlphaValue(float v) { _Alpha = v; }
  void SetBetaValue(float v) { _Beta = v; }
  void setIDefAlpha(float v) { iDefAlpha_ = v; }
  void setIDefBeta(float v) { iDefBeta_ = v; }
  float iDefAlpha() const { return iDefAlpha_; }
  float iDefBeta() const { return iDefBeta_; }
  static std::string StringValue(float v);

  void SetEnable(unsigned char enabled);
  void setEnabled(unsigned char enabled) { SetEnable(enabled); }
  bool isEnabled() const { return iEnabled != 0; }
  bool isInputEnabled() const override { return iEnabled != 0; }
  void SetBackgroundColor(int r, int g, int b);
  void SetDrawBorder(unsigned char on) { iDrawBorder = on; }
  void SetBlickSize(float size);
  float blickSize() const { return iBlickSize; }

  using ActionSender::sendAction;
  void SteppersChanged(ui::Object* sender);
  // Applies a pointer position in view points; sends nothing.
  void MoveBlick(float x, float y);
  void CheckDoubleClick();

  MyBlickTextFieldGVP* iAlphaBlickE() const { return iAlphaBlickE_; }
  MyBlickTextFieldGVP* iBetaBlickE() const { return iBetaBlickE_; }
  MyBlickStepperGVP* iAlphaBlickS() const { return iAlphaBlickS_; }
  MyBlickStepperGVP* iBetaBlickS() const { return iBetaBlickS_; }
  unsigned char isScrolled() const { return isScrolled_; }
  void setIsScrolled(unsigned char v) { isScrolled_ = v; }
  void AllowToolTip(unsigned char allow);

  bool acceptsFirstMouse(const ui::Event&) override { return true; }
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  void mouseMoved(const ui::Event&) override {}
  void mouseDown(const ui::Event& e) override;
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;

  // State the tests look at.
  bool isActive() const { return iActive != 0; }
  float turns() const { return Digree; }
  bool clickTimerPending() const { return myTimer && myTimer->isValid(); }
  const ui::BitmapImageRep& bitmap() const { return *iBitmap; }
  // The sphere as drawRect paints it now.
  void shade();

 private:
  // The two values shown: the angles, or the cross-hair point.
  void ShownPair(float* first, float* second) const;
  void ShowInFieldsAndSteppers();

  ui::Control* Alpha = nullptr;  // optional mirrors of the values
  ui::Control* Beta = nullptr;
  unsigned char iActive = 0;
  unsigned char isScrolled_ = 0;
  float iBlickSize = 1;
  std::unique_ptr<ui::Box> iMainBorder;
  std::unique_ptr<ui::BitmapImageRep> iBitmap;
  ui::Rect iBitmapRect;  // (0, 0, iWidth, iHeight)
  int iWidth, iHeight;
  unsigned char iEnabled = 1;
  unsigned char isCrossHair_ = 0;
  unsigned char iDrawBorder = 0;
  float _Alpha = 0, _Beta = 0;
  float Digree = 0;
  float AlphaW = 0;
  int BackBrushColorRed = 225, BackBrushColorGreen = 225, BackBrushColorBlue = 225;
  MyBlickTextFieldGVP* iAlphaBlickE_ = nullptr;
  MyBlickTextFieldGVP* iBetaBlickE_ = nullptr;
  MyBlickStepperGVP* iAlphaBlickS_ = nullptr;
  MyBlickStepperGVP* iBetaBlickS_ = nullptr;
  ui::TextField* hAlphaEditL = nullptr;
  ui::TextField* hBetaEditL = nullptr;
  std::shared_ptr<ui::Timer> myTimer;
  int timesIsBroken = 0;
  float iDefAlpha_ = 0, iDefBeta_ = 0;
};

#endif
