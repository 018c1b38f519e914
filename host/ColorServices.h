// The host's colour picker and colour conversions between image modes,
// through the record's colour-services proc.
#ifndef TESSERLACE_HOST_COLORSERVICES_H
#define TESSERLACE_HOST_COLORSERVICES_H

#include <cstdint>

#include "platform/mac/MacTypes.h"
#include "platform/pluginapi/PluginAPI.h"


// Shows the host's picker headed "Select Ink Color"; true with the chosen
// 0..255 components, false (arguments unchanged) when cancelled or missing.
bool PSDColorPicker(short& r, short& g, short& b);
// The host's picker with an empty prompt; the answer comes back as RGB with
// the components times 256. The host's error, noErr on success.
OSErr PickAColor(RGBColor& colour);
// Converts four components in place between the colour spaces of two image
// modes; false without a record or for a mode without a colour space.
bool ConvertColor(short* colour, short fromMode, short toMode);
// An RGB colour (components taken as 8 bits) into the four components of an
// image mode; false for multichannel and duotone and without a record.
bool ConvertRgbColor(const RGBColor& colour, short* out, short mode);
// For modes other than RGB: the colour becomes the mode's components when the
// host converts it.
void ConvertRGBColorToMode(short mode, unsigned char colour[4]);

// The colour-services space of an image mode; -2 when the mode has none.
int16_t ColorSpaceOfMode(short mode);

#endif
