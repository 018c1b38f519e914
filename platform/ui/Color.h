// An RGBA colour, components 0..1.
#ifndef TESSERLACE_PLATFORM_UI_COLOR_H
#define TESSERLACE_PLATFORM_UI_COLOR_H

namespace ui {

// A plain value type for colours, with named makers for the shades that controls and windows are
// drawn in. Components are stored as given, without clamping.
struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;

  static Color RGB(double r, double g, double b, double a = 1) { return Color{r, g, b, a}; }
  static Color Gray(double w, double a = 1) { return Color{w, w, w, a}; }
  // Maps 0..255 to 0..1, always opaque: 255 becomes 1 and 51 becomes 0.2. Dividing by 255.0 avoids
  // integer division.
  static Color Bytes(int r, int g, int b) { return Color{r / 255.0, g / 255.0, b / 255.0, 1}; }
  static Color Black() { return Gray(0); }
  static Color White() { return Gray(1); }
  static Color Clear() { return Gray(0, 0); }
  static Color Blue() { return RGB(0, 0, 1); }
  static Color Red() { return RGB(1, 0, 0); }
  static Color DisabledText() { return Gray(0.5); }
  static Color WindowBackground() { return Gray(0.93); }
  static Color ControlFace() { return Gray(0.97); }
  static Color ControlEdge() { return Gray(0.55); }
  static Color Selection() { return RGB(0.22, 0.46, 0.84); }
};

// Compares exactly, with no tolerance, so colours that differ by a rounding error are unequal.
inline bool operator==(const Color& a, const Color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

}  // namespace ui

#endif
