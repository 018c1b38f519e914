// QuickDraw-style text for the installer's own drawing: faces (bold,
// underline, shadow, condense) and a baseline point in window coordinates
// (y down from the content's top left).
#ifndef TESSERLACE_INSTALLER_TEXTFACES_H
#define TESSERLACE_INSTALLER_TEXTFACES_H

#include <cstdint>
#include <string>

#include "platform/ui/Color.h"

class CarbonWindow;

enum : uint8_t { kFaceBold = 0x01, kFaceItalic = 0x02, kFaceUnderline = 0x04, kFaceShadow = 0x10, kFaceCondense = 0x20 };

struct TextFace {
  double size = 12;
  uint8_t face = 0;
  ui::Color color = ui::Color::Black();
};

// Draws `text` with its baseline at (h, v) of `window`'s content into the
// current context (which draws in the window's y-up coordinates); returns
// the width drawn.
double DrawFaceText(const CarbonWindow* window, double h, double v, const std::string& text, const TextFace& face);
double FaceTextWidth(const std::string& text, const TextFace& face);

#endif
