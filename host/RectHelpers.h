// Rectangle and colour helpers of the staging and the navigator.
#ifndef TESSERLACE_HOST_RECTHELPERS_H
#define TESSERLACE_HOST_RECTHELPERS_H

#include "platform/pluginapi/PluginAPI.h"

void CalcProxyScaleFactor(const Rect* image, Rect* view, float* factor);
// Each side becomes side * a / b; a zero b leaves r unchanged.
void ScaleRect(VRect& r, short a, short b);
// dx comes off both left and right, so the width drops by 2 * dx.
void ShrinkRect(VRect& r, short dx, short dy);
void CopyRect(VRect& dst, const VRect& src);
VRect SetRect(Rect r);
void CopyColor(unsigned char dst[4], const unsigned char src[4]);
void SetColor(unsigned char colour[4], unsigned char r, unsigned char g, unsigned char b, unsigned char a);

#endif
