// Small pixel, colour, rectangle and bit routines of the host side; the
// sliding-window median is the one the engine runs on its brightness mask.
#ifndef TESSERLACE_HOST_PIXELUTILS_H
#define TESSERLACE_HOST_PIXELUTILS_H

#include <cstddef>
#include <cstdint>

#include "host/ByteOrder.h"  // PPCMirror
#include "platform/pluginapi/PluginAPI.h"

struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// One-channel median over the (2r + 1)^2 square around each sample, r =
// window / 2, clipped at the edges. A window <= 0 copies. Null buffers or a
// non-positive size do nothing.
void median_general1(uint8_t* dst, const uint8_t* src, int width, int height, int window);
// The same on 4-byte pixels, each byte with its own histogram.
void median_general(RGBQUAD* dst, const RGBQUAD* src, int width, int height, int window);
// The median of the n samples in a 256-entry histogram whose occupied values
// are the set bits of occupancy (8 words): the middle value for odd n, the
// lower of the two middle values for even n.
int kstat(const unsigned* histogram, const unsigned* occupancy, int n);

// Every pixel = (colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF, 255).
void FillByteColor(uint8_t* rgba, int width, int height, int colour);
void FillAlphaChannelAs255(uint8_t* rgba, int width, int height);

// HLS on the 0..240 scale.
void RGB2HLS(int r, int g, int b, int& h, int& l, int& s);
int HueToRGB(int lo, int hi, int hue);
void HLS2RGB(int h, int l, int s, int& r, int& g, int& b);
void RGBtoCMYK(uint8_t r, uint8_t g, uint8_t b, short& c, short& m, short& y, short& k);

bool PointInRect(const Point& p, const Rect& r);
VRect VRectFromRect(const Rect& r);
// The unit direction from (x0, y0) to (x1, y1); unnormalised when the length is 0.
void CalcNorm2D(float x0, float y0, float x1, float y1, float& dx, float& dy);

// folder + "\\" (unless it already ends in "/" or "\\") + name, in _FullName.
extern char _FullName[1024];
const char* WrapFullName(const char* name, const char* folder);

// Divides r, g, b by v through the Radiance RGBE round trip.
void exposure(float& r, float& g, float& b, float v);

// A spline record (an int32 point count, then x, y float pairs; `bytes` long)
// as "N=%d " and "x=%0.2f y=%0.2f " per point, cut to capacity bytes. Only
// the pairs the record really holds are read.
void MakeSplineStr(char* text, size_t capacity, const uint8_t* spline, size_t bytes);

// Debugging aids: show x's integer part in an alert and write its digits
// (empty for 0); build a number from its digits and show it.
void MyFtoA(char* text, size_t capacity, double x);
double MyAtoF(const char* text);

void SET(unsigned* words, int n);
void RES(unsigned* words, int n);
void btrMy(unsigned& word, int n);
// 0 with index = the lowest set bit of v; 1 with index 0 when v is 0.
int bsf(unsigned& index, unsigned v);
#ifndef _rotl  // the compiler's intrinsic headers may claim the name
// a shifted left by n bits (n taken mod 32).
int _rotl(int a, int n);
#endif

#endif
