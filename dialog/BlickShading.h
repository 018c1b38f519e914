// Paints the light picker's sphere, lit from its azimuth and elevation, into
// its bitmap; with the shared picture it tints the picture, else grey.
#ifndef TESSERLACE_DIALOG_BLICKSHADING_H
#define TESSERLACE_DIALOG_BLICKSHADING_H

#include <cstdint>

#include "platform/ui/Image.h"

struct BlickLook {
  double alpha = 0, beta = 0;  // degrees
  bool crossHair = false;
  bool active = false;  // the pointer is over the picker
  bool enabled = true;
  int background[3] = {225, 225, 225};
  const uint8_t* picture = nullptr;  // 72 x 72 RGB, or null
};

void ShadeBlick(ui::BitmapImageRep& bitmap, const BlickLook& look);

#endif
