/*
 * Draws a banner by laying copies of one bundle image side by side from the left edge. Initialize
 * loads the image and notes its size, and drawRect paints the tiles that TilesFor works out.
 */
#include "dialog/TileableImgGVP.h"

#include <algorithm>
#include <cmath>

#include "dialog/BundleImages.h"
#include "dialog/DialogGlobals.h"

using namespace ui;

TileableImgGVP::TileableImgGVP(Rect frame) : View(frame) { Initialize(); }

void TileableImgGVP::Initialize() {
  iImg = BundleImage(pluginBundle, "banner_middle");
  iImgWidth = iImg ? iImg->pixelsWide() : 0;
  iImgHeight = iImg ? iImg->pixelsHigh() : 0;
  setNeedsDisplay();
}

std::vector<TileableImgGVP::Tile> TileableImgGVP::TilesFor(double boundsWidth, int imageWidth) {
  std::vector<Tile> tiles;
  // A zero image width would never advance x, and an infinite bounds width would never end the
  // loop.
  if (imageWidth <= 0 || !std::isfinite(boundsWidth)) return tiles;
  // A width of 250 with a 100-pixel image gives tiles at 0, 100 and 200, the last 50 wide;
  // drawRect cuts the source to match, so nothing is squeezed.
  for (double x = 0; x < boundsWidth; x += imageWidth) tiles.push_back({x, std::min<double>(imageWidth, boundsWidth - x)});
  return tiles;
}

void TileableImgGVP::drawRect(GraphicsContext&, const Rect&) {
  if (!iImg || iImgWidth == 0 || iImgHeight == 0) return;
  for (const Tile& t : TilesFor(bounds().width(), iImgWidth))
    iImg->drawInRect(MakeRect(t.x, 0, t.width, iImgHeight), MakeRect(0, 0, t.width, iImgHeight),
                     CompositingOperation::SourceOver, 1);
}
