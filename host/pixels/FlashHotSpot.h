// A circular flash hot spot lit into one tile of an RGBA image (4 bytes a
// pixel, rows of 4 * width; alpha never touched). The geometry is relative
// to the whole image of W x H full-size pixels: the tile starts at (X0, Y0)
// in tile pixels, scale is the preview divisor (1 at full size), (px, py) the
// centre in thousandths of the half-size from the image centre (x right, y
// up), size the radius in percent of half the larger side, strength in
// percent, boost the steepness in fiftieths, (R, G, B) the light colour.
#ifndef TESSERLACE_HOST_PIXELS_FLASHHOTSPOT_H
#define TESSERLACE_HOST_PIXELS_FLASHHOTSPOT_H

#include <cstdint>

// Modes 1, 2, 5, 6 mix toward the light colour, 3 and 4 overlay it; mode 0
// and modes above 6 draw nothing.
void RenderFlashHotSpotSimple(uint8_t mode, uint8_t* image, int32_t width, int32_t height, int32_t W, int32_t H,
                              int32_t X0, int32_t Y0, float scale, int32_t px, int32_t py, int32_t strength,
                              int32_t size, int32_t boost, int32_t R, int32_t G, int32_t B);
// As above, but modes 1, 2, 5, 6 soft-light the light into the image and add
// it back weighted by the result's lightness.
void RenderFlashHotSpot(uint8_t mode, uint8_t* image, int32_t width, int32_t height, int32_t W, int32_t H,
                        int32_t X0, int32_t Y0, float scale, int32_t px, int32_t py, int32_t strength, int32_t size,
                        int32_t boost, int32_t R, int32_t G, int32_t B);
// The radial ramp as a one-byte mask (width x height): 255 at the image
// centre offset by (ox, oy) thousandths of the half-size, 0 at the corners.
void GenerateFlashGradient(uint8_t* mask, int32_t width, int32_t height, int32_t W, int32_t H, int32_t X0,
                           int32_t Y0, float scale, int32_t ox, int32_t oy);
// Does nothing; kept for its callers' sake.
void AddFlash(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t&, int32_t&, int32_t&);

#endif
