// A colour swatch that opens the host's colour picker.
#ifndef TESSERLACE_DIALOG_MYCOLORBUTTONGVP_H
#define TESSERLACE_DIALOG_MYCOLORBUTTONGVP_H

#include <cstdint>
#include <memory>
#include <string>

#include "dialog/ActionSender.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class MyColorButtonGVP : public ui::View, public ActionSender {
 public:
  explicit MyColorButtonGVP(ui::Rect frame);
  void awakeFromNib() override;

  void setEnabled(unsigned char enabled);
  bool isEnabled_() const { return isEnabled != 0; }
  bool isInputEnabled() const override { return isEnabled != 0; }
  // Components 0..1; anything else (NaN included) is kept to that range.
  void SetColor8(float r, float g, float b);
  // 0x00BBGGRR, red in the low byte.
  void SetColor(int32_t color);
  int32_t getIntColor() const;
  float Red() const { return iRed; }
  float Green() const { return iGreen; }
  float Blue() const { return iBlue; }
  void setLockDraw(signed char v) { iLockDraw = v; }
  void AllowToolTip(unsigned char allow) { AllowToolTipOf(allow); }

  using ActionSender::sendAction;

  bool acceptsFirstMouse(const ui::Event&) override { return true; }
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  void mouseDown(const ui::Event& e) override;
  // Opens the picker on the current colour; a chosen colour is taken and the
  // action sent; a cancelled picker changes nothing.
  void mouseUp(const ui::Event& e) override;
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;

  // The swatch rectangle for the current state.
  ui::Rect SwatchRect() const { return isEnabled ? ColorRect : DisableColorRect; }
  bool isActive_() const { return isActive != 0; }
  bool pickerOpen() const { return iAlreadyLaunched != 0; }
  ui::TextField* caption() const { return iCaption; }

 private:
  signed char isActive = 0;
  signed char iLockDraw = 0;
  signed char iAlreadyLaunched = 0;
  unsigned char isEnabled = 0;
  float iRed = 0, iGreen = 0, iBlue = 0;
  int iWidth, iHeight;
  ui::Rect ColorRect, DisableColorRect;
  std::unique_ptr<ui::Button> iButton;  // never shown: draws the bezel
  ui::Rect iButtonRect;                  // kept, not read
  ui::TextField* iCaption = nullptr;     // optional outlet
};

#endif
