// Text in the DejaVu fonts: drawing, measuring and wrapping.
#ifndef TESSERLACE_PLATFORM_UI_TEXT_H
#define TESSERLACE_PLATFORM_UI_TEXT_H

#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

struct Font {
  std::string family = "DejaVu Sans";
  double size = 13;
  bool bold = false;

  static double systemFontSize() { return 13; }
  static double smallSystemFontSize() { return 11; }
  static Font systemFont(double size) { return Font{"DejaVu Sans", size, false}; }
  static Font boldSystemFont(double size) { return Font{"DejaVu Sans", size, true}; }
  static Font named(const std::string& family, double size);  // unknown families fall back to DejaVu Sans
};

enum class TextAlignment { Left, Right, Center, Justified, Natural };

struct TextStyle {
  Font font;
  Color color = Color::Black();
  TextAlignment alignment = TextAlignment::Left;
};

// Valid UTF-8 stays; any other byte is read as Latin-1, so byte strings in the
// system's default encoding still show.
std::string SanitizeUtf8(const std::string& text);

double LineHeight(const Font& font);
double StringWidth(const std::string& line, const Font& font);
// Width of the widest line and height of all lines ("\n" breaks lines).
Size MeasureString(const std::string& text, const Font& font);
// The lines `text` takes in `width`, breaking at "\n" and between words.
std::vector<std::string> WrapLines(const std::string& text, const Font& font, double width);

// Draws with the text's bounding box starting at `origin` (its lower-left
// corner in a y-up context).
void DrawString(const std::string& text, Point origin, const TextStyle& style);
// Draws wrapped lines from the top of `rect`, aligned, clipped to it.
void DrawStringInRect(const std::string& text, const Rect& rect, const TextStyle& style);

}  // namespace ui

#endif
