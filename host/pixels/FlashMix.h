// Brightening a colour (R, G, B, float channels 0..255, in place) by a light
// colour (r, g, b): a bright light pulls toward the brighter of the two (or
// adds), a dark one toward the darker (or multiplies). Results are limited to
// at most 255; negative inputs are not limited.
#ifndef TESSERLACE_HOST_PIXELS_FLASHMIX_H
#define TESSERLACE_HOST_PIXELS_FLASHMIX_H

void MixAsEnhancedFlash(float r, float g, float b, float& R, float& G, float& B);
void MixAsEnhancedFlashPro(float r, float g, float b, float& R, float& G, float& B);

#endif
