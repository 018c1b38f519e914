// Writes the Carbon dialogs' pictures into a folder: the About box's picture
// "tesserlace_left01.png" (a frost ornament of triangles on a night-blue
// plate) and the rounded-panel corners "corner_tl", "corner_tr", "corner_br",
// "corner_bl" as .pct pictures.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/carbon/CarbonDrawing.h"

namespace {

constexpr int kPictureWidth = 120, kPictureHeight = 190;
constexpr int kCorner = 10;

// A six-armed frost branch: each arm a row of shrinking triangles.
void DrawOrnament(ui::GraphicsContext& g) {
  ui::Gradient({{ui::Color::RGB(0.05, 0.12, 0.3), 0}, {ui::Color::RGB(0.22, 0.42, 0.7), 1}})
      .drawInRect(ui::MakeRect(0, 0, kPictureWidth, kPictureHeight), 90);
  const double cx = kPictureWidth / 2.0, cy = kPictureHeight / 2.0;
  for (int arm = 0; arm < 6; ++arm) {
    const double a = arm * M_PI / 3 + M_PI / 2;
    for (int step = 0; step < 6; ++step) {
      const double d = 8 + step * 8, size = 9 - step * 1.2;
      const double x = cx + std::cos(a) * d, y = cy + std::sin(a) * d;
      ui::BezierPath t;
      t.moveTo(ui::Point{x + std::cos(a) * size, y + std::sin(a) * size});
      t.lineTo(ui::Point{x + std::cos(a + 2.2) * size, y + std::sin(a + 2.2) * size});
      t.lineTo(ui::Point{x + std::cos(a - 2.2) * size, y + std::sin(a - 2.2) * size});
      t.closePath();
      g.setFillColor(ui::Color::RGB(0.85, 0.93, 1.0, 0.9 - step * 0.1));
      t.fill();
    }
  }
}

// A quarter disc of the panel's fill colour in the corner's inner side.
std::unique_ptr<ui::Image> Corner(int which) {
  auto img = std::make_unique<ui::Image>(ui::Size{double(kCorner), double(kCorner)});
  ui::ImageFocus focus(*img);
  const double cx = (which == 0 || which == 3) ? kCorner : 0, cy = (which == 0 || which == 1) ? 0 : kCorner;
  focus.context().setFillColor(ui::Color::Black());
  ui::BezierPath::ovalInRect(ui::MakeRect(cx - kCorner, cy - kCorner, 2 * kCorner, 2 * kCorner)).fill();
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: carbon_gen FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  ui::Image picture(ui::Size{double(kPictureWidth), double(kPictureHeight)});
  {
    ui::ImageFocus focus(picture);
    DrawOrnament(focus.context());
  }
  ok = picture.writePNG(folder + "/tesserlace_left01.png") && ok;
  const char* corners[] = {"corner_tl", "corner_tr", "corner_br", "corner_bl"};
  for (int i = 0; i < 4; ++i) ok = WritePictureFile(folder + "/" + corners[i] + ".pct", *Corner(i)) && ok;
  if (!ok) std::fprintf(stderr, "carbon_gen: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
