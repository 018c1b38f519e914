// A banner that repeats one image ("banner_middle") across its width.
#ifndef TESSERLACE_DIALOG_TILEABLEIMGGVP_H
#define TESSERLACE_DIALOG_TILEABLEIMGGVP_H

#include <memory>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

class TileableImgGVP : public ui::View {
 public:
  explicit TileableImgGVP(ui::Rect frame);
  // Loads "banner_middle.png" from the plug-in's bundle; no image, no size.
  void Initialize();
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;

  // The tiles for a width: each one's x and width (the last may be cut).
  struct Tile {
    double x, width;
  };
  static std::vector<Tile> TilesFor(double boundsWidth, int imageWidth);
  int imageWidth() const { return iImgWidth; }
  int imageHeight() const { return iImgHeight; }

 private:
  std::shared_ptr<ui::Image> iImg;
  int iImgWidth = 0, iImgHeight = 0;
};

#endif
