/*
 * Copies a packed bitmap of three samples per pixel into an off-screen world and blits only the
 * shifted, clipped area to the current graphics context.
 */
#include "carbon/BitmapDrawer.h"

#include <algorithm>

#include "platform/ui/Graphics.h"

namespace carbon {

void DrawBMPS_IDB(const Rect& r, const TBmpColor& bitmap, int dx, int dy, unsigned char) {
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  if (rw <= 0 || rh <= 0 || bitmap.width <= 0 || bitmap.height <= 0) return;
  // A buffer shorter than its size says draws nothing rather than read past it.
  if (bitmap.rgb.size() / 3 / static_cast<size_t>(bitmap.width) < static_cast<size_t>(bitmap.height)) return;
  GWorld world(r);
  // Rect's fields run top, left, bottom, right. With r from 0 to 100 across, dx 10 and a 200-wide
  // bitmap, the target spans 10 to 100.
  const Rect target{int16_t(r.top + dy), int16_t(r.left + dx),
                    int16_t(std::min<int>(r.bottom, r.top + dy + bitmap.height)),
                    int16_t(std::min<int>(r.right, r.left + dx + bitmap.width))};
  world.erase(target, RGBColor{0xFF00, 0xFF00, 0xFF00});
  const int w = std::min(bitmap.width, rw), h = std::min(bitmap.height, rh);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows follow each other without padding: in a 4-wide bitmap the pixel at x 1, y 2 starts at
      // (2 * 4 + 1) * 3 = 27.
      const size_t i = (static_cast<size_t>(y) * bitmap.width + x) * 3;
      world.setPixel(r.left + dx + x, r.top + dy + y, RGBColor{bitmap.rgb[i], bitmap.rgb[i + 1], bitmap.rgb[i + 2]});
    }
  world.copyTo(ui::GraphicsContext::current(), target);
}

}  // namespace carbon
