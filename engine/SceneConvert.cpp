/*
 * Flattens the linked list of grown triangles into vertex and index arrays, and rearranges
 * four-channel pixel buffers. The list conversion consumes its input, freeing nodes as their
 * corners pass through CopyOnePoint. The three channel converters each supply a map and say which
 * side may have padded rows; Convert checks the sizes and picks the sample width, then Reorder
 * moves the samples. MemCopyAE6 stands apart and copies rows with their channel order unchanged.
 */
#include "engine/SceneConvert.h"

#include <cstdlib>
#include <cstring>

#include "render/Settings.h"

namespace {

// Pixels beyond this are no texture of ours (the pattern image is 100 x 100).
constexpr int kMaxTextureSide = 1 << 15;

struct Layout {
  int rowLength;  // samples per row
  int pixel;      // samples per pixel
};

// map[c] names the source channel that fills output channel c. An index at or past s.pixel has no
// source sample, so the output gets all bits set, 255 or 65535.
template <typename Sample>
void Reorder(Sample* dst, Layout d, const Sample* src, Layout s, int width, int height, const int map[4]) {
  for (int j = 0; j < height; ++j) {
    Sample* out = dst + static_cast<size_t>(j) * d.rowLength;
    const Sample* in = src + static_cast<size_t>(j) * s.rowLength;
    for (int i = 0; i < width; ++i, out += d.pixel, in += s.pixel)
      for (int c = 0; c < 4; ++c) out[c] = map[c] < s.pixel ? in[map[c]] : static_cast<Sample>(~Sample(0));
  }
}

// rowLength describes the source when dstPacked is true and the destination otherwise; the other
// side has rows of width * 4 samples.
bool Convert(uint8_t*& dst, const uint8_t* src, int width, int height, int rowLength, bool dstPacked, int srcPixel,
             const int map[4]) {
  if (!src || width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) return false;
  const Layout packed{width * 4, 4};
  const Layout given{rowLength, dstPacked ? srcPixel : 4};
  const Layout& srcLayout = dstPacked ? given : packed;
  if (given.rowLength < width * given.pixel) return false;  // rows would overlap or run short
  const bool wide = __GetDeep() != 0;
  const size_t bytes = static_cast<size_t>(width) * 4 * height * (wide ? 2 : 1);
  if (!dst) {
    dst = static_cast<uint8_t*>(std::malloc(bytes));
    if (!dst) return false;
  }
  const Layout& dstLayout = dstPacked ? packed : given;
  if (wide)
    Reorder(reinterpret_cast<uint16_t*>(dst), dstLayout, reinterpret_cast<const uint16_t*>(src), srcLayout, width,
            height, map);
  else
    Reorder(dst, dstLayout, src, srcLayout, width, height, map);
  return true;
}

}  // namespace

void CopyOnePoint(__Point3ds& out, const GVPoint& c, int cornerIndex) {
  static const float kUV[3][2] = {{0.5f, 0.98f}, {0.01f, 0.01f}, {0.98f, 0.01f}};
  out.x = c.x;
  out.y = c.y;
  out.z = c.z;
  out.nx = c.nx;
  out.ny = c.ny;
  out.nz = c.nz;
  out.hasNormal = c.flag;
  // Set even for a corner index outside 1 to 3, where u and v keep what the caller put there.
  out.hasUV = 1;
  if (cornerIndex >= 1 && cornerIndex <= 3) {
    out.u = kUV[cornerIndex - 1][0];
    out.v = kUV[cornerIndex - 1][1];
  }
}

bool ConvertList_2_3ds(GVTrList& list, int32_t& pointCount, int32_t& triangleCount, __Point3ds*& points,
                       __Triangle3ds*& triangles) {
  if (!list.first) return false;
  GVTrNode* sentinel = list.first;
  size_t n = 0;
  for (const GVTrNode* node = sentinel->newer; node; node = node->newer)
    if (node->triangle) ++n;
  // Vertex numbers are 32-bit, so 3 * n must stay within INT32_MAX.
  constexpr size_t kMaxTriangles = INT32_MAX / 3;
  if (n > kMaxTriangles) n = kMaxTriangles;

  points = nullptr;
  triangles = nullptr;
  bool ok = true;
  if (n > 0) {
    points = static_cast<__Point3ds*>(std::malloc(3 * n * sizeof(__Point3ds)));
    triangles = static_cast<__Triangle3ds*>(std::malloc(n * sizeof(__Triangle3ds)));
    if (!points || !triangles) {
      std::free(points);
      std::free(triangles);
      points = nullptr;
      triangles = nullptr;
      ok = false;
    }
  }

  // This pass also runs after a failed allocation, so the nodes are freed either way; i then stays
  // 0 and so do both counts.
  size_t i = 0;
  for (GVTrNode* node = sentinel->newer; node;) {
    GVTrNode* next = node->newer;
    if (ok && node->triangle && i < n) {
      const int32_t base = static_cast<int32_t>(3 * i);
      for (int c = 0; c < 3; ++c) {
        // malloc leaves the memory unset; zeroing first gives a fixed value to any field
        // CopyOnePoint does not write.
        std::memset(&points[3 * i + c], 0, sizeof(__Point3ds));
        CopyOnePoint(points[3 * i + c], node->triangle->p[c], c + 1);
      }
      triangles[i] = __Triangle3ds{base, base + 1, base + 2, 0, 0};
      ++i;
    }
    delete node->triangle;
    delete node;
    node = next;
  }
  // The freed nodes must not stay reachable, so the sentinel becomes both ends of an empty list.
  sentinel->newer = nullptr;
  list.last = sentinel;
  triangleCount = static_cast<int32_t>(i);
  pointCount = static_cast<int32_t>(3 * i);
  return ok;
}

bool CONVERTARGBTOBGRA(uint8_t*& dst, const uint8_t* src, int width, int height, int rowLength, int srcPixel) {
  // A source pixel (10, 20, 30, 40) becomes (30, 20, 10, 40); with srcPixel 3, index 3 is out of
  // range and that sample is filled instead.
  static const int kMap[4] = {2, 1, 0, 3};
  if (srcPixel != 3 && srcPixel != 4) return false;
  return Convert(dst, src, width, height, rowLength, true, srcPixel, kMap);
}

bool ConvertRGBAtoARGB(uint8_t*& dst, const uint8_t* src, int width, int height, int rowLength) {
  static const int kMap[4] = {3, 0, 1, 2};
  return Convert(dst, src, width, height, rowLength, false, 4, kMap);
}

bool ConvertARGBtoRGBA(uint8_t*& dst, const uint8_t* src, int width, int height, int rowLength) {
  // Undoes the map of ConvertRGBAtoARGB: (40, 10, 20, 30) becomes (10, 20, 30, 40).
  static const int kMap[4] = {1, 2, 3, 0};
  return Convert(dst, src, width, height, rowLength, true, 4, kMap);
}

bool MemCopyAE6(uint8_t* dst, const uint8_t* src, int width, int height, int dstRowLength, int srcRowLength,
                bool wide) {
  if (!dst || !src || width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) return false;
  const size_t unit = wide ? 2 : 1;
  const size_t rowBytes = static_cast<size_t>(width) * 4 * unit;
  // Tested before the casts below, since a negative length turned into size_t would be huge and
  // pass the stride test.
  if (dstRowLength < 0 || srcRowLength < 0) return false;
  const size_t dstStride = static_cast<size_t>(dstRowLength) * unit, srcStride = static_cast<size_t>(srcRowLength) * unit;
  if (dstStride < rowBytes || srcStride < rowBytes) return false;  // rows would overlap or run short
  for (int j = 0; j < height; ++j) std::memcpy(dst + j * dstStride, src + j * srcStride, rowBytes);
  return true;
}
