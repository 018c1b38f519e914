// Draws the installer's pictures and images into a resources folder at build
// time: the banner, the introduction picture, the question icon, the volume
// icons and the status signs (on the keyed background the cells mask out).
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/carbon/CarbonDrawing.h"

namespace {

// Each output is one Make call in main, which hands over a size, a format and a lambda that paints
// on the cairo context Make sets up. The helpers share nothing but that context: colour and line
// width stay as the last call left them, so Frost strokes with whatever its caller set. Later
// shapes cover earlier ones, so backgrounds come first. A failed write is reported and the
// remaining outputs are still tried.
constexpr double kPi = 3.14159265358979;

bool Make(const std::string& dir, const std::string& name, int w, int h, bool picture,
          const std::function<void(cairo_t*)>& paint) {
  ui::Image img(ui::Size{double(w), double(h)});
  cairo_t* cr = cairo_create(img.surface());
  paint(cr);
  cairo_destroy(cr);
  // The pixels are read directly by the writers below, so drawing still pending in cairo must
  // reach the surface first.
  cairo_surface_flush(img.surface());
  const std::string path = dir + "/" + name;
  const bool ok = picture ? WritePictureFile(path, img) : img.writePNG(path);
  if (!ok) fprintf(stderr, "installer_art: cannot write %s\n", path.c_str());
  return ok;
}

// Crystal branches: the ornament the plug-in grows, as a motif.
void Frost(cairo_t* cr, double x, double y, double len, double angle, int depth) {
  if (depth == 0 || len < 2) return;
  const double x2 = x + len * std::cos(angle), y2 = y + len * std::sin(angle);
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
  Frost(cr, x2, y2, len * 0.62, angle - 0.7, depth - 1);
  Frost(cr, x2, y2, len * 0.62, angle + 0.7, depth - 1);
  Frost(cr, x2, y2, len * 0.7, angle, depth - 1);
}

void Gradient(cairo_t* cr, int w, int h, double r0, double g0, double b0, double r1, double g1, double b1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(p, 0, r0, g0, b0);
  cairo_pattern_add_color_stop_rgb(p, 1, r1, g1, b1);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  // The context holds its own reference to the pattern; this drops only ours.
  cairo_pattern_destroy(p);
}

// r is the length of the first segment, not the flake's radius: r = 48 reaches about 122 pixels,
// and what passes the image's edge is clipped.
void Snowflake(cairo_t* cr, double cx, double cy, double r, double alpha) {
  cairo_set_source_rgba(cr, 1, 1, 1, alpha);
  cairo_set_line_width(cr, 1.2);
  for (int k = 0; k < 6; ++k) Frost(cr, cx, cy, r, k * kPi / 3, 4);
}

// The keyed background (inside the masked ranges 200-240, 200-240, 180-220).
void Key(cairo_t* cr, int w, int h) {
  cairo_set_source_rgb(cr, 220 / 255.0, 220 / 255.0, 200 / 255.0);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: installer_art <resources folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  // &= does not short-circuit, so Make runs even after an earlier failure.
  ok &= Make(dir, "MacInstallerLeft.pct", 166, 410, true, [](cairo_t* cr) {
    Gradient(cr, 166, 410, 0.16, 0.30, 0.52, 0.55, 0.72, 0.88);
    Snowflake(cr, 120, 350, 26, 0.35);
    Snowflake(cr, 40, 300, 14, 0.25);
    cairo_set_source_rgba(cr, 0.96, 0.97, 0.99, 0.85);  // under the step labels: their greys must read
    // The panel ends at y = 240, clear of both flakes: the upper one reaches about 35 pixels up
    // from y = 300.
    cairo_rectangle(cr, 8, 40, 150, 200);
    cairo_fill(cr);
  });
  ok &= Make(dir, "MacInstallerRight.pct", 252, 300, true, [](cairo_t* cr) {
    Gradient(cr, 252, 300, 0.92, 0.92, 0.92, 0.80, 0.87, 0.94);
    Snowflake(cr, 150, 190, 48, 0.9);
    // Set after Snowflake, which leaves white and a width of 1.2 behind.
    cairo_set_source_rgba(cr, 0.3, 0.45, 0.7, 0.5);
    cairo_set_line_width(cr, 1);
    // Turned by 30 degrees, these arms fall midway between the white ones.
    for (int k = 0; k < 6; ++k) Frost(cr, 150, 190, 48, k * kPi / 3 + kPi / 6, 3);
  });
  ok &= Make(dir, "NimbrelMacIcon64.pct", 64, 64, true, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.25, 0.42, 0.68);
    cairo_arc(cr, 32, 32, 30, 0, 2 * kPi);
    cairo_fill(cr);
    Snowflake(cr, 32, 32, 14, 1);
  });
  ok &= Make(dir, "greenarr.png", 25, 24, false, [](cairo_t* cr) {
    Key(cr, 25, 24);
    cairo_set_source_rgb(cr, 0.1, 0.6, 0.15);
    cairo_move_to(cr, 2, 8); cairo_line_to(cr, 13, 8); cairo_line_to(cr, 13, 2); cairo_line_to(cr, 23, 12);
    cairo_line_to(cr, 13, 22); cairo_line_to(cr, 13, 16); cairo_line_to(cr, 2, 16);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  ok &= Make(dir, "StopSign.png", 25, 24, false, [](cairo_t* cr) {
    Key(cr, 25, 24);
    cairo_set_source_rgb(cr, 0.8, 0.05, 0.05);
    for (int k = 0; k < 8; ++k) {
      // Starting at 22.5 degrees gives the octagon flat sides: the first and last corners share x
      // = 22.7, at y = 16.2 and 7.8.
      const double a = kPi / 8 + k * kPi / 4;
      if (k == 0) cairo_move_to(cr, 12.5 + 11 * std::cos(a), 12 + 11 * std::sin(a));
      else cairo_line_to(cr, 12.5 + 11 * std::cos(a), 12 + 11 * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 6, 10, 13, 4);
    cairo_fill(cr);
  });
  for (bool network : {false, true}) {
    ok &= Make(dir, network ? "VolumeNetwork.png" : "VolumeDisk.png", 48, 48, false, [network](cairo_t* cr) {
      cairo_set_source_rgb(cr, 0.55, 0.57, 0.6);
      cairo_rectangle(cr, 4, 14, 40, 22);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.78, 0.8, 0.83);
      cairo_rectangle(cr, 6, 16, 36, 12);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.2, 0.85, 0.3);
      cairo_arc(cr, 38, 32, 1.8, 0, 2 * kPi);
      cairo_fill(cr);
      // The globe spans y = 2 to 18 and overlaps the case, which starts at 14, so it is painted
      // after it.
      if (network) {
        cairo_set_source_rgb(cr, 0.2, 0.35, 0.7);
        cairo_arc(cr, 24, 10, 8, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, 16, 10); cairo_line_to(cr, 32, 10);
        cairo_move_to(cr, 24, 2); cairo_line_to(cr, 24, 18);
        cairo_stroke(cr);
      }
    });
  }
  // 1 means at least one file was not written; 2 is kept for wrong usage.
  return ok ? 0 : 1;
}
