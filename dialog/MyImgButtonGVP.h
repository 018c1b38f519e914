// A button drawn from PNG images: one for each look (passive, active under
// the mouse, pressed, disabled), a second set for a toggle that is on, and
// animation frames that play while the mouse is over it.
#ifndef TESSERLACE_DIALOG_MYIMGBUTTONGVP_H
#define TESSERLACE_DIALOG_MYIMGBUTTONGVP_H

#include <memory>
#include <vector>

#include "dialog/ActionSender.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Timer.h"

class MyImgButtonGVP : public ui::View, public ActionSender {
 public:
  static constexpr double kFrameInterval = 0.075;

  explicit MyImgButtonGVP(ui::Rect frame);
  ~MyImgButtonGVP() override;
  void awakeFromNib() override;

  // Each name given (null skips) loads that "png" of the bundle; a missing
  // resource leaves the old image.
  void SetImages(const PluginBundle* bundle, const char* pas, const char* act, const char* down, const char* dis);
  void SetImages2(const PluginBundle* bundle, const char* pas, const char* act, const char* down, const char* dis);
  // All n frames or none: any missing name leaves no frames at all.
  void SetImagesArray(const PluginBundle* bundle, int n, const char* const* names);
  void SetImagesArrayFade(const PluginBundle* bundle, int n, const char* const* names);
  void releaseFrames();
  void releaseFramesFade();

  void setType(int type) { iType = type; }
  int type() const { return iType; }
  void setState(long state);
  long state() const { return iButton->state(); }
  void setEnabled(signed char enabled);
  bool isEnabled() const { return isEnable != 0; }
  bool isInputEnabled() const override { return isEnable != 0; }
  void SetJustCheck(signed char v) { iJustCheck = v; }
  void setDontDrawBorder(signed char v) { iDontDrawBorder = v; }
  signed char getIOnlyImg() const { return iOnlyImg; }
  void setIOnlyImg(signed char v) { iOnlyImg = v; }
  signed char colorChanged() const { return iColorChanged; }
  void setColorChanged(signed char v) { iColorChanged = v; }
  int LastInd() const { return iLastInd; }
  void AllowToolTip(unsigned char allow) { AllowToolTipOf(allow); }

  using ActionSender::sendAction;

  bool acceptsFirstMouse(const ui::Event&) override { return true; }
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  void mouseMoved(const ui::Event&) override {}
  void mouseDown(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;
  void timerEvent();
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;

  // What drawRect shows now (null: nothing), for the tests' sake.
  const ui::Image* CurrentImage() const;
  int iState_() const { return iState; }
  int curFrame_() const { return curFrame; }
  int curFrameFade_() const { return curFrameFade; }
  int isFaded_() const { return isFaded; }
  int frameCount() const { return iNFrames; }
  int fadeFrameCount() const { return iNFramesFade; }
  bool timerRunning() const { return iTimer && iTimer->isValid(); }

 private:
  using ImagePtr = std::shared_ptr<ui::Image>;
  void LoadSet(const PluginBundle* bundle, const char* const names[4], ImagePtr* slots[4]);
  bool LoadFrames(const PluginBundle* bundle, int n, const char* const* names, std::vector<ImagePtr>* out);
  void stopTimer();

  int iCurPal = -1;
  int iLastInd = 0;
  int iType = 0;     // 0 push, 1 toggle, 2 hover without bezel, 3 animated
  int iState = 1;    // 1 normal, 0 under the mouse, 2 pressed
  signed char isEnable = 0;
  signed char iColorChanged = 0;
  signed char iDontSendAction = 0;
  int curFrame = 0, curFrameFade = 0;
  unsigned char isFaded = 0;  // 0 looping, 1 finishing the loop, 2 fading
  std::unique_ptr<ui::Button> iButton;  // never shown: holds the state and draws the bezel
  ImagePtr iImgPas, iImgAct, iImgDown, iImgDissable;
  ImagePtr iImgPas2, iImgAct2, iImgDown2, iImgDissable2;
  std::vector<ImagePtr> iFrames, iFramesFade;
  int iNFrames = 0, iNFramesFade = 0;
  signed char iJustCheck = 0;
  ui::TrackingArea* trackingArea = nullptr;
  signed char iDontDrawBorder = 0;
  signed char iOnlyImg = 0;
  std::shared_ptr<ui::Timer> iTimer;
};

// A button of that frame, enabled or not, of that type, added to `parent`.
MyImgButtonGVP* CreateImgControl(int x, int y, int width, int height, ui::View* parent, int type,
                                 unsigned char enabled);

#endif
