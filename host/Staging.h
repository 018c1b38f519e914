// Staging of the host's source tile into the working RGBA buffer, and the
// dialog's pictures: the layers under the target, the target layer, the
// under-layer crop of the current tile and the whole-area copy.
#ifndef TESSERLACE_HOST_STAGING_H
#define TESSERLACE_HOST_STAGING_H

#include <cstddef>
#include <cstdint>

#include "host/APixmap.h"
#include "host/HostPixels.h"  // Convert16to8
#include "platform/pluginapi/PluginAPI.h"

extern APixmap* _Background;     // visible layers under the target, filter-rectangle size
extern APixmap* _PreviewPixmap;  // the target layer
extern uint8_t* _byteBackground;  // RGB crop of _Background for the tile
extern int32_t _rowbytesBackground;
extern uint8_t* _WholeAllByte;  // 8-bit RGBA of the whole filter rectangle
extern uint8_t _WholeAllCreated;
extern int32_t _WholeAllWidth, _WholeAllHeight, _WholeAllRowbytes, _WholeAllPlanes;

// Largest working picture staged at once (bytes); a larger request fails
// with -108 before anything is allocated.
constexpr uint64_t kMaxStagingBytes = uint64_t{1} << 32;

// Plug-in side, after the host's advance state has delivered the rectangles:
// stages the current pass into _byte1 (and allocates _byte). noErr, or -108
// when the buffers cannot be had, or -50 when the host's buffers do not hold
// the tile; a failure also goes to *gResult and leaves both buffers null.
OSErr AdvancedState();
bool InitializeUnderlied();
bool InitializeUnderSource(ReadChannelDesc* list);
void CropBackground();
void PreviewPixToByte(unsigned char toOutput);
bool GetWholeAllPicture();
// Frees every dialog picture above and clears _WholeAllCreated.
void FreeStagingPictures();

void CMYKtoRGB(int c, int m, int y, unsigned char k, unsigned char& r, unsigned char& g, unsigned char& b);
void CalcProxyScaleFactor(const Rect* image, Rect* view, float* factor);
void ScaleRect(VRect& r, short a, short b);
void ShrinkRect(VRect& r, short dx, short dy);
void CopyRect(VRect& dst, const VRect& src);
VRect SetRect(Rect r);
void CopyColor(unsigned char dst[4], const unsigned char src[4]);
void SetColor(unsigned char colour[4], unsigned char r, unsigned char g, unsigned char b, unsigned char a);

// Index of a preview sample: clamp(int((i + start) * scale), 0, size - 1),
// with NaN and out-of-range products clamped too. size must be positive.
ptrdiff_t SampleIndex(ptrdiff_t i, int32_t start, float scale, ptrdiff_t size);

#endif
