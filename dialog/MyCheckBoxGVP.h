// A check box or push button of the dialog that draws its own caption and
// flips its own state on a click.
#ifndef TESSERLACE_DIALOG_MYCHECKBOXGVP_H
#define TESSERLACE_DIALOG_MYCHECKBOXGVP_H

#include <string>

#include "platform/ui/Button.h"

class MyCheckBoxGVP : public ui::Button {
 public:
  explicit MyCheckBoxGVP(ui::Rect frame) : ui::Button(frame) {}

  void setMyCaption(const std::string& caption);
  const std::string& myCaption() const { return MyCaption; }
  void setAligmentCorrect(float v) { AligmentCorrect = v; }
  std::string title() const override { return MyCaption.empty() ? ui::Button::title() : MyCaption; }

  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;
  // No tracking loop: the press highlights, the release flips the state and
  // sends the action. A disabled button ignores both.
  void mouseDown(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;

  // Where the caption goes and how it looks, for drawing and tests.
  ui::Rect CaptionRect() const;
  ui::TextStyle CaptionStyle() const;

 private:
  std::string MyCaption;
  ui::TextStyle zDictAttributes;
  float AligmentCorrect = 0;
};

#endif
