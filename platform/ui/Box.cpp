/*
 * Draws a box over its own bounds and sets it up from text attributes. Drawing branches on the box
 * type: a separator is one line and returns early, a custom box uses the stored colours, width and
 * radius, and the other types get a fixed look. The title goes on last, over the frame.
 */
#include "platform/ui/Box.h"

#include <algorithm>

#include "platform/ui/Text.h"

namespace ui {

void Box::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  if (boxType_ == BoxType::Separator) {
    ctx.setStrokeColor(Color::Gray(0.6));
    // The line follows the longer side through the middle of the other: 200 by 10 gives a
    // horizontal line. A square box counts as horizontal.
    if (b.width() >= b.height()) ctx.strokeLine({b.minX(), b.midY()}, {b.maxX(), b.midY()}, 1);
    else ctx.strokeLine({b.midX(), b.minY()}, {b.midX(), b.maxY()}, 1);
    return;
  }
  const Font f = Font::systemFont(Font::smallSystemFontSize());
  const bool titled = titlePosition_ != TitlePosition::NoTitle && !title_.empty();
  const double titleHeight = titled ? LineHeight(f) : 0;
  // Lowering the frame by half the title's height makes its top edge run through the middle of the
  // title. With height 100 and a title 14 high, the edge lies at 93 and the title starts at 86.
  Rect frame = MakeRect(b.minX(), b.minY(), b.width(), b.height() - titleHeight / 2);
  if (boxType_ == BoxType::Custom) {
    const double w = std::clamp(borderWidth_, 0.0, 50.0);
    // A stroke straddles its path, so insetting by half the width keeps the whole border inside
    // the frame: width 4 insets by 2.
    BezierPath p = BezierPath::roundedRect(InsetRect(frame, w / 2, w / 2), cornerRadius_, cornerRadius_);
    if (fillColor_.alpha > 0) {
      ctx.setFillColor(fillColor_);
      p.fill();
    }
    if (borderType_ != BorderType::None && w > 0) {
      p.setLineWidth(w);
      ctx.setStrokeColor(borderColor_);
      p.stroke();
    }
  } else if (borderType_ != BorderType::None) {
    if (boxType_ == BoxType::Primary || boxType_ == BoxType::Secondary) {
      ctx.setFillColor(Color::Gray(0, boxType_ == BoxType::Primary ? 0.05 : 0.03));
      BezierPath::roundedRect(InsetRect(frame, 0.5, 0.5), 4, 4).fill();
    }
    ctx.setStrokeColor(Color::Gray(borderType_ == BorderType::Line ? 0.3 : 0.7));
    BezierPath::roundedRect(InsetRect(frame, 0.5, 0.5), boxType_ == BoxType::OldStyle ? 0 : 4, 4).stroke();
  }
  if (titled)
    DrawString(title_, {b.minX() + 8, b.maxY() - titleHeight}, TextStyle{f, Color::Black(), TextAlignment::Left});
}

bool Box::setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) {
  if (key == "title") setTitle(value);
  else if (key == "boxType") {
    if (value == "primary") setBoxType(BoxType::Primary);
    else if (value == "secondary") setBoxType(BoxType::Secondary);
    else if (value == "separator") setBoxType(BoxType::Separator);
    else if (value == "custom") setBoxType(BoxType::Custom);
    else {
      *error = "boxType wants primary, secondary, separator or custom";
      return false;
    }
  } else if (key == "noTitle") {
    setTitlePosition(TitlePosition::NoTitle);
  } else {
    return View::setLayoutAttribute(key, value, error);
  }
  return true;
}

}  // namespace ui
