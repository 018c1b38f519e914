/*
 * Filters and fills pixel buffers, converts single colours between RGB, HLS and CMYK, and adds
 * small geometry, text and bit helpers that share no state apart from the path buffer _FullName.
 * The median filters are the layered part: they check their arguments, MedianChannel slides a
 * Histogram along each row, and kstat picks the middle value out of it. Histogram and kstat depend
 * on SET, RES and bsf agreeing on one bit layout, 32 values to a word. The HLS routines work in
 * integers, so a colour taken there and back may shift slightly through rounding.
 */
#include "host/PixelUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/Alerts.h"

char _FullName[1024];

namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;

// A 256-bin histogram with the set of values it holds, so that the median
// walk skips empty bins a word at a time.
struct Histogram {
  unsigned count[256];
  // Bit v % 32 of word v / 32 is set exactly while count[v] is above zero; kstat walks these bits
  // and would miss a value whose bit was clear.
  unsigned occupied[8];
  int n;

  void Clear() {
    std::memset(count, 0, sizeof count);
    std::memset(occupied, 0, sizeof occupied);
    n = 0;
  }
  void Add(uint8_t v) {
    if (count[v]++ == 0) SET(occupied, v);
    ++n;
  }
  void Remove(uint8_t v) {
    if (--count[v] == 0) RES(occupied, v);
    --n;
  }
};

// Runs the sliding-window median over one channel addressed with a pixel
// stride, so the 1- and 4-byte variants share one walk.
void MedianChannel(uint8_t* dst, const uint8_t* src, size_t width, size_t height, int window, size_t stride) {
  const ptrdiff_t w = static_cast<ptrdiff_t>(width), h = static_cast<ptrdiff_t>(height);
  // A radius beyond the image changes nothing; bounding it keeps x + r small.
  const ptrdiff_t r = std::min<ptrdiff_t>(window / 2, std::max(w, h));
  Histogram hist;
  // Source rows are read again for later output rows, so with r > 0 dst must not overlap src.
  auto at = [&](ptrdiff_t y, ptrdiff_t x) { return src[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * stride]; };
  for (ptrdiff_t y = 0; y < h; ++y) {
    const ptrdiff_t y0 = std::max<ptrdiff_t>(0, y - r), y1 = std::min(h - 1, y + r);
    // Each row starts afresh with its own band y0..y1. Columns 0..r-1 go in first, so the main
    // loop adds just column x + r. With r = 2, columns 0 and 1 are primed, x = 0 adds 2, and x = 3
    // drops 0 and adds 5, leaving 1..5.
    hist.Clear();
    for (ptrdiff_t x = 0; x < std::min(r, w); ++x)
      for (ptrdiff_t yy = y0; yy <= y1; ++yy) hist.Add(at(yy, x));
    for (ptrdiff_t x = 0; x < w; ++x) {
      if (x - r - 1 >= 0)
        for (ptrdiff_t yy = y0; yy <= y1; ++yy) hist.Remove(at(yy, x - r - 1));
      if (x + r < w)
        for (ptrdiff_t yy = y0; yy <= y1; ++yy) hist.Add(at(yy, x + r));
      dst[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * stride] =
          static_cast<uint8_t>(kstat(hist.count, hist.occupied, hist.n));
    }
  }
}

bool ValidImage(const void* dst, const void* src, int width, int height) {
  return dst && src && width > 0 && height > 0;
}

}  // namespace

int kstat(const unsigned* histogram, const unsigned* occupancy, int n) {
  if (n <= 0) return 0;
  // The walk below adds up counts in ascending order of value until they reach want. With 2
  // samples of 10 and 3 of 40, n = 5 and want = 3: value 10 brings the total to 2, value 40 to 5,
  // so 40 is returned.
  const unsigned k = static_cast<unsigned>(n / 2);
  // The lower middle (k-th) for even n, the middle ((k + 1)-th) for odd n; at
  // least one value is always taken.
  const unsigned want = (n & 1) ? k + 1 : std::max(k, 1u);
  unsigned running = 0;
  int last = 0;
  for (int word = 0; word < 8; ++word) {
    unsigned bits = occupancy[word];
    unsigned bit;
    while (bsf(bit, bits) == 0) {
      bits &= bits - 1;
      last = word * 32 + static_cast<int>(bit);
      running += histogram[last];
      if (running >= want) return last;
    }
  }
  return last;  // fewer samples than n: the largest present
}

void median_general1(uint8_t* dst, const uint8_t* src, int width, int height, int window) {
  if (!ValidImage(dst, src, width, height)) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  if (window <= 0) {
    std::memmove(dst, src, w * h);
    return;
  }
  MedianChannel(dst, src, w, h, window, 1);
}

void median_general(RGBQUAD* dst, const RGBQUAD* src, int width, int height, int window) {
  if (!ValidImage(dst, src, width, height)) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  if (window <= 0) {
    std::memmove(dst, src, w * h * sizeof(RGBQUAD));
    return;
  }
  // The four bytes are filtered independently, rgbReserved included, so an output pixel may mix
  // bytes of different source pixels.
  for (size_t c = 0; c < 4; ++c)
    MedianChannel(reinterpret_cast<uint8_t*>(dst) + c, reinterpret_cast<const uint8_t*>(src) + c, w, h, window,
                  sizeof(RGBQUAD));
}

void FillByteColor(uint8_t* rgba, int width, int height, int colour) {
  if (!rgba || width <= 0 || height <= 0) return;
  const uint8_t px[4] = {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
                         static_cast<uint8_t>((colour >> 16) & 0xFF), 255};
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < n; ++i) std::memcpy(rgba + 4 * i, px, 4);
}

void FillAlphaChannelAs255(uint8_t* rgba, int width, int height) {
  if (!rgba || width <= 0 || height <= 0) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < n; ++i) rgba[4 * i + 3] = 255;
}

void RGB2HLS(int r, int g, int b, int& h, int& l, int& s) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  l = ((mx + mn) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  if (mx == mn) {
    s = 0;
    h = kHlsMax * 2 / 3;  // hue undefined for greys
    return;
  }
  const int d = mx - mn;
  // Neither divisor can be zero: mx > mn rules out black in the first case and white in the
  // second. Adding half the divisor rounds to nearest.
  if (l <= kHlsMax / 2)
    s = (d * kHlsMax + (mx + mn) / 2) / (mx + mn);
  else
    s = (d * kHlsMax + (2 * kRgbMax - mx - mn) / 2) / (2 * kRgbMax - mx - mn);
  const int rd = ((mx - r) * (kHlsMax / 6) + d / 2) / d;
  const int gd = ((mx - g) * (kHlsMax / 6) + d / 2) / d;
  const int bd = ((mx - b) * (kHlsMax / 6) + d / 2) / d;
  if (r == mx)
    h = bd - gd;
  else if (g == mx)
    h = kHlsMax / 3 + rd - bd;
  else
    h = 2 * kHlsMax / 3 + gd - rd;
  // Hues just below red come out negative: (255, 0, 128) has gd = 40 and bd = 20, so -20 becomes
  // 220.
  if (h < 0) h += kHlsMax;
  if (h > kHlsMax) h -= kHlsMax;
}

// Reads one channel off a trapezoid over the hue circle: up from lo to hi over 0..40, hi until
// 120, down again by 160, then lo. With lo = 0 and hi = 240, hue 20 gives 120. HLS2RGB shifts the
// hue by 80 either way, hence the wrapping first.
int HueToRGB(int lo, int hi, int hue) {
  if (hue < 0) hue = hue % kHlsMax + kHlsMax;
  if (hue > kHlsMax) hue = (hue - kHlsMax) % kHlsMax;
  if (hue < kHlsMax / 6) return lo + ((hi - lo) * hue + kHlsMax / 12) / (kHlsMax / 6);
  if (hue < kHlsMax / 2) return hi;
  if (hue < kHlsMax * 2 / 3) return lo + ((hi - lo) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  return lo;
}

void HLS2RGB(int h, int l, int s, int& r, int& g, int& b) {
  if (s == 0) {
    r = g = b = l * kRgbMax / kHlsMax;
    return;
  }
  // m2 is the highest channel level and m1 the lowest, placed evenly about l. For l = 120 and s =
  // 240 they are 240 and 0, and h = 0 then yields (255, 0, 0).
  const int m2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax
                                   : l + s - (l * s + kHlsMax / 2) / kHlsMax;
  const int m1 = 2 * l - m2;
  r = (HueToRGB(m1, m2, h + kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
  g = (HueToRGB(m1, m2, h) * kRgbMax + kHlsMax / 2) / kHlsMax;
  b = (HueToRGB(m1, m2, h - kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
}

void RGBtoCMYK(uint8_t r, uint8_t g, uint8_t b, short& c, short& m, short& y, short& k) {
  c = static_cast<short>(255 - r);
  m = static_cast<short>(255 - g);
  y = static_cast<short>(255 - b);
  // The part common to all three inks moves into k by plain subtraction, without rescaling: (200,
  // 100, 50) gives 0, 100, 150 and k = 55.
  k = std::min({c, m, y});
  if (k > 0) {
    c = static_cast<short>(c - k);
    m = static_cast<short>(m - k);
    y = static_cast<short>(y - k);
  }
}

bool PointInRect(const Point& p, const Rect& r) {
  return r.left <= p.h && p.h <= r.right && r.top <= p.v && p.v <= r.bottom;
}

VRect VRectFromRect(const Rect& r) { return VRect{r.top, r.left, r.bottom, r.right}; }

void CalcNorm2D(float x0, float y0, float x1, float y1, float& dx, float& dy) {
  dx = x1 - x0;
  dy = y1 - y0;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len != 0) {
    dx /= len;
    dy /= len;
  }
}

const char* WrapFullName(const char* name, const char* folder) {
  if (!name) name = "";
  if (!folder) folder = "";
  const size_t n = std::strlen(folder);
  const bool ends = n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\');
  // The result is cut to 1023 characters and lasts until the next call overwrites the shared
  // buffer. Neither argument may point into _FullName.
  std::snprintf(_FullName, sizeof _FullName, "%s%s%s", folder, ends ? "" : "\\", name);
  return _FullName;
}

void exposure(float& r, float& g, float& b, float v) {
  r /= 179;
  g /= 179;
  b /= 179;
  const float m = std::max({r, g, b});
  if (!(m >= 1e-32f)) {  // NaN lands here too
    r = g = b = 0;
    return;
  }
  int e = 0;
  const float mantissa = std::frexp(m, &e);
  // f is 2^(8 - e) and decode is 2^(e - 8) * 179 / v, so the powers of two cancel and 179 undoes
  // the division above. Nothing is cut to whole bytes, which leaves r / v up to float rounding.
  const float f = mantissa * 256.0f / m;
  // Encode to RGBE bytes' scale, then decode with the same exponent.
  const double decode = std::ldexp(1.0, e + 128 - 136) * 179.0 / v;
  r = static_cast<float>(r * f * decode);
  g = static_cast<float>(g * f * decode);
  b = static_cast<float>(b * f * decode);
}

void MakeSplineStr(char* text, size_t capacity, const uint8_t* spline, size_t bytes) {
  if (!text || capacity == 0) return;
  text[0] = 0;
  if (!spline || bytes < sizeof(int32_t)) return;
  int32_t count;
  std::memcpy(&count, spline, sizeof count);
  // snprintf returns the length it wanted to write, so used can pass capacity; the loop tests that
  // first, which keeps capacity - used from wrapping.
  size_t used = static_cast<size_t>(std::snprintf(text, capacity, "N=%d ", count));
  // A 20-byte record holds (20 - 4) / 8 = 2 points, so a stored count of 5 prints N=5 followed by
  // two pairs.
  const size_t held = (bytes - sizeof(int32_t)) / (2 * sizeof(float));
  const size_t n = count > 0 ? std::min(static_cast<size_t>(count), held) : 0;
  for (size_t i = 0; i < n && used < capacity; ++i) {
    float xy[2];
    std::memcpy(xy, spline + sizeof(int32_t) + i * sizeof xy, sizeof xy);
    used += static_cast<size_t>(std::snprintf(text + used, capacity - used, "x=%0.2f y=%0.2f ", xy[0], xy[1]));
  }
}

void MyFtoA(char* text, size_t capacity, double x) {
  double whole = std::trunc(x);
  if (!(std::fabs(whole) < 9.2e18)) whole = 0;  // NaN, infinity and beyond int64
  const long long l = static_cast<long long>(whole);
  char alert[96];
  std::snprintf(alert, sizeof alert, "l = %64lld ", l);
  DebugAlert(alert);
  if (!text || capacity == 0) return;
  if (l == 0)
    text[0] = 0;
  else
    std::snprintf(text, capacity, "%lld", l);
}

double MyAtoF(const char* text) {
  double x = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    const char digit[2] = {*p, 0};
    x = x * 10 + std::atof(digit);
  }
  char shown[80];
  MyFtoA(shown, sizeof shown, x);
  DebugAlert(shown);
  return x;
}

// n = 40 is bit 8 of word 1. The array's length is not known here, so the caller must supply at
// least n / 32 + 1 words.
void SET(unsigned* words, int n) {
  if (words && n >= 0) words[n / 32] |= 1u << (n % 32);
}

void RES(unsigned* words, int n) {
  if (words && n >= 0) words[n / 32] &= ~(1u << (n % 32));
}

void btrMy(unsigned& word, int n) { word &= ~(1u << (static_cast<unsigned>(n) % 32)); }

int bsf(unsigned& index, unsigned v) {
  // __builtin_ctz is undefined for 0, and the 1 returned here is what ends kstat's inner loop.
  if (v == 0) {
    index = 0;
    return 1;
  }
  index = static_cast<unsigned>(__builtin_ctz(v));
  return 0;
}

#ifndef _rotl
int _rotl(int a, int n) {
  // In unsigned arithmetic: a signed shift into the sign bit is undefined.
  return static_cast<int>(static_cast<unsigned>(a) << (static_cast<unsigned>(n) % 32));
}
#endif
