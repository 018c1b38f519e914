// A framed box, with or without a title; also a separator line.
#ifndef TESSERLACE_PLATFORM_UI_BOX_H
#define TESSERLACE_PLATFORM_UI_BOX_H

#include <string>

#include "platform/ui/View.h"

namespace ui {

// Holds the settings of a framed box or separator line and the choices they are made from. Each
// setter stores its value and asks for a redraw, and drawRect reads the stored values afresh, so
// setters may be called in any order. A new box is a primary one with a bezel border and no title
// text.
enum class BoxType { Primary = 0, Secondary = 1, Separator = 2, OldStyle = 3, Custom = 4 };
enum class BorderType { None = 0, Line = 1, Bezel = 2, Groove = 3 };
enum class TitlePosition { NoTitle = 0, AboveTop = 1, AtTop = 2, BelowTop = 3 };

class Box : public View {
 public:
  explicit Box(Rect frame) : View(frame) {}

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; setNeedsDisplay(); }
  TitlePosition titlePosition() const { return titlePosition_; }
  void setTitlePosition(TitlePosition p) { titlePosition_ = p; setNeedsDisplay(); }
  BoxType boxType() const { return boxType_; }
  void setBoxType(BoxType t) { boxType_ = t; setNeedsDisplay(); }
  BorderType borderType() const { return borderType_; }
  void setBorderType(BorderType t) { borderType_ = t; setNeedsDisplay(); }
  // Custom boxes only.
  void setCornerRadius(double r) { cornerRadius_ = r; setNeedsDisplay(); }
  // Kept as given and limited to 0 to 50 only when drawn, so borderWidth() can return 80 while the
  // border is drawn 50 wide.
  void setBorderWidth(double w) { borderWidth_ = w; setNeedsDisplay(); }
  void setBorderColor(const Color& c) { borderColor_ = c; setNeedsDisplay(); }
  void setFillColor(const Color& c) { fillColor_ = c; setNeedsDisplay(); }
  const Color& borderColor() const { return borderColor_; }
  double borderWidth() const { return borderWidth_; }

  // Draws the box over its bounds (callers may draw a box that is no subview).
  void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;

 private:
  std::string title_;
  TitlePosition titlePosition_ = TitlePosition::AtTop;
  BoxType boxType_ = BoxType::Primary;
  BorderType borderType_ = BorderType::Bezel;
  double cornerRadius_ = 0, borderWidth_ = 1;
  Color borderColor_ = Color::Gray(0.6);
  // Fully transparent, and drawing skips a fill whose alpha is 0, so a custom box shows what lies
  // behind it until a fill colour is set.
  Color fillColor_ = Color::Clear();
};

}  // namespace ui

#endif
