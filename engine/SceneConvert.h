// The grown pattern as renderer scene arrays, and the pixel-order converters
// that turn the engine's buffers into texture pixels.
#ifndef TESSERLACE_ENGINE_SCENECONVERT_H
#define TESSERLACE_ENGINE_SCENECONVERT_H

#include <cstdint>

#include "engine/Geometry.h"
#include "render/Scene.h"

// Every triangle after the sentinel becomes three vertices of its own and one
// index triple (3i, 3i + 1, 3i + 2, material 0), in list order; the nodes are
// freed on the way, leaving only the sentinel. The triangles are counted here,
// not taken from CurNomTr. Arrays are malloc'ed and owned by the caller (both
// null for an empty pattern). Nothing is written when the list has no first
// node; false then, and when the arrays cannot be had (counts 0, the
// triangles are dropped).
bool ConvertList_2_3ds(GVTrList& list, int32_t& pointCount, int32_t& triangleCount, __Point3ds*& points,
                       __Triangle3ds*& triangles);

// One vertex from a pattern corner; corners 1, 2, 3 get the fixed texture
// coordinates (0.5, 0.98), (0.01, 0.01), (0.98, 0.01), others leave u, v alone.
void CopyOnePoint(__Point3ds& out, const GVPoint& corner, int cornerIndex);

// Pixel-order converters: four channels of every pixel reordered, 8-bit
// samples, or 16-bit samples when __GetDeep() is set (row lengths then count
// samples). A null dst gets a new malloc'ed buffer of width * 4 * height
// samples. False for a bad size or when no memory could be had.
//   CONVERTARGBTOBGRA  dst (s2, s1, s0, s3); dst packed, src rows of rowLength.
//                      srcPixel 3 reads 3-sample pixels: (third, second,
//                      first) and an opaque fourth sample.
//   ConvertRGBAtoARGB  dst (s3, s0, s1, s2); src packed, dst rows of rowLength.
//   ConvertARGBtoRGBA  dst (s1, s2, s3, s0); dst packed, src rows of rowLength.
bool CONVERTARGBTOBGRA(uint8_t*& dst, const uint8_t* src, int width, int height, int rowLength, int srcPixel = 4);
bool ConvertRGBAtoARGB(uint8_t*& dst, const uint8_t* src, int width, int height, int rowLength);
bool ConvertARGBtoRGBA(uint8_t*& dst, const uint8_t* src, int width, int height, int rowLength);

// Copies height rows of width pixels of 4 bytes, or of 8 bytes when wide
// (both row lengths then count 16-bit units). False for a bad size or rows
// shorter than a pixel row.
bool MemCopyAE6(uint8_t* dst, const uint8_t* src, int width, int height, int dstRowLength, int srcRowLength,
                bool wide);

#endif
