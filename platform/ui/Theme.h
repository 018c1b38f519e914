// The looks the standard controls share: bezels, boxes, fields, arrows.
#ifndef TESSERLACE_PLATFORM_UI_THEME_H
#define TESSERLACE_PLATFORM_UI_THEME_H

#include "platform/ui/Graphics.h"

namespace ui {

enum BezelStyle : int {
  kRoundedBezelStyle = 1,
  kRegularSquareBezelStyle = 2,
  kThickSquareBezelStyle = 3,
  kThickerSquareBezelStyle = 4,
  kDisclosureBezelStyle = 5,
  kShadowlessSquareBezelStyle = 6,
  kCircularBezelStyle = 7,
  kTexturedSquareBezelStyle = 8,
  kHelpButtonBezelStyle = 9,
  kSmallSquareBezelStyle = 10,
  kTexturedRoundedBezelStyle = 11,
  kRoundRectBezelStyle = 12,
  kRecessedBezelStyle = 13,
  kRoundedDisclosureBezelStyle = 14,
};

// A button face in `r` (the current context). The default button of a window
// (the one Return presses) has a face of its own colour.
void DrawBezel(const Rect& r, int bezelStyle, bool highlighted, bool enabled, bool isDefault = false);
void DrawCheckBox(const Rect& box, int state, bool highlighted, bool enabled);
void DrawRadio(const Rect& circle, bool on, bool highlighted, bool enabled);
// A sunken text-field frame, filled with `fill`.
void DrawFieldBezel(const Rect& r, const Color& fill, bool drawFill);
// A small triangle pointing up (or down) centred in `r`.
void DrawArrow(const Rect& r, bool up, bool enabled);

}  // namespace ui

#endif
