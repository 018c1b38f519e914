#include "carbon/BitmapDrawer.h"

#include <algorithm>

#include "platform/ui/Graphics.h"

namespace carbon {

void TBmpColor::FreeData() {
  std::vector<uint16_t>().swap(rgb);
  std::vector<uint8_t>().swap(rgb8);
  width = height = 0;
}

bool TBmpColor::ConstructTest(int32_t w, int32_t h) {
  FreeData();
  constexpr int64_t kMaxPixels = int64_t{1} << 26;
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxPixels) return false;
  const size_t samples = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  rgb.resize(samples);
  rgb8.resize(samples);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t v = (x / 5 + y / 5) % 2 ? 0 : 255;
      const size_t i = (static_cast<size_t>(y) * w + x) * 3;
      for (int c = 0; c < 3; ++c) {
        rgb8[i + c] = v;
        rgb[i + c] = static_cast<uint16_t>(v * 256);
      }
    }
  width = w;
  height = h;
  return true;
}

void DrawBMPS_IDB(const Rect& r, const TBmpColor& bitmap, int dx, int dy, unsigned char) {
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  if (rw <= 0 || rh <= 0 || bitmap.width <= 0 || bitmap.height <= 0) return;
  // A buffer shorter than its size says draws nothing rather than read past it.
  if (bitmap.rgb.size() / 3 / static_cast<size_t>(bitmap.width) < static_cast<size_t>(bitmap.height)) return;
  GWorld world(r);
  const Rect target{int16_t(r.top + dy), int16_t(r.left + dx),
                    int16_t(std::min<int>(r.bottom, r.top + dy + bitmap.height)),
                    int16_t(std::min<int>(r.right, r.left + dx + bitmap.width))};
  world.erase(target, RGBColor{0xFF00, 0xFF00, 0xFF00});
  const int w = std::min(bitmap.width, rw), h = std::min(bitmap.height, rh);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = (static_cast<size_t>(y) * bitmap.width + x) * 3;
      world.setPixel(r.left + dx + x, r.top + dy + y, RGBColor{bitmap.rgb[i], bitmap.rgb[i + 1], bitmap.rgb[i + 2]});
    }
  world.copyTo(ui::GraphicsContext::current(), target);
}

}  // namespace carbon
