/*
 * Draws the two list icons in code and keeps them in shared globals, so no image resource is
 * needed.
 */
#include "dialog/ListIcons.h"

using namespace ui;

std::shared_ptr<Image> _FolderIconImg;
std::shared_ptr<Image> _BackIconImg;

namespace {

constexpr double kSide = 16;

// The paths' fill and stroke take no context, so the focus has to be held while `paint` runs.
std::shared_ptr<Image> Draw(void (*paint)(GraphicsContext&)) {
  auto img = std::make_shared<Image>(Size{kSide, kSide});
  ImageFocus focus(*img);
  paint(focus.context());
  return img;
}

// A blue folder: its tab at the top left, the front flap a shade lighter.
void PaintFolder(GraphicsContext& g) {
  BezierPath back;
  back.moveTo({1.5, 2.5});
  back.lineTo({1.5, 13.5});
  back.lineTo({6.5, 13.5});
  back.lineTo({8, 12});
  back.lineTo({14.5, 12});
  back.lineTo({14.5, 2.5});
  back.closePath();
  g.setFillColor(Color::RGB(0.36, 0.6, 0.88));
  back.fill();
  g.setStrokeColor(Color::RGB(0.16, 0.35, 0.62));
  back.stroke();
  // The flap reaches from y 2.5 to 10.5 and is painted last, leaving the back visible above it up
  // to 13.5 at the tab.
  BezierPath front = BezierPath::roundedRect(MakeRect(1.5, 2.5, 13, 8), 1, 1);
  g.setFillColor(Color::RGB(0.55, 0.76, 0.97));
  front.fill();
  front.stroke();
}

// A left-pointing arrow: a head and a shaft, dark blue-grey.
void PaintBackArrow(GraphicsContext& g) {
  BezierPath arrow;
  // The tip's y of 8 is the middle of both the head (2 to 14) and the shaft (5.5 to 10.5).
  arrow.moveTo({1.5, 8});
  arrow.lineTo({7.5, 14});
  arrow.lineTo({7.5, 10.5});
  arrow.lineTo({14.5, 10.5});
  arrow.lineTo({14.5, 5.5});
  arrow.lineTo({7.5, 5.5});
  arrow.lineTo({7.5, 2});
  arrow.closePath();
  g.setFillColor(Color::RGB(0.42, 0.5, 0.62));
  arrow.fill();
  g.setStrokeColor(Color::RGB(0.2, 0.25, 0.35));
  arrow.stroke();
}

}  // namespace

// Each icon is drawn once; later calls keep the existing image.
void MakeListIcons() {
  if (!_FolderIconImg) _FolderIconImg = Draw(PaintFolder);
  if (!_BackIconImg) _BackIconImg = Draw(PaintBackArrow);
}
