// Editing and evaluating one sorted list of gradient stops with the midpoints
// between them (midpoint k joins stops k and k + 1). The colour and the
// opacity stops of a gradient are two such lists.
#ifndef TESSERLACE_HOST_PIXELS_GRADSTOPS_H
#define TESSERLACE_HOST_PIXELS_GRADSTOPS_H

#include <cstdint>

#include "host/pixels/GradEntry.h"

struct GradStopList {
  TGradEntry* stops;
  int32_t& count;
  TGradEntry* mids;
  int32_t& midCount;
};

// A stop entry; the fields a kind does not use are 0.
TGradEntry GradStop(uint8_t kind, float position, uint8_t red, uint8_t green, uint8_t blue, float value,
                    float opacity);

// Inserts the stop in order; its index, or -1 when the list is full, the
// position is not finite, or it equals the last stop's position.
int32_t GradAddStop(GradStopList list, const TGradEntry& stop);
// Removes stop index; false for an index outside the list or when only two
// stops are left.
bool GradDeleteStop(GradStopList list, int32_t index);
// Midpoint k back to t 0.5 with the averages of its two stops.
void GradResetMid(GradStopList list, int32_t k);
// Stop i left of midpoint i - 1 and right of midpoint i; midpoint k between
// stops k and k + 1.
void GradLinkStops(GradStopList list);

// The first stop within tolerance of x, or -1.
int32_t GradHitStop(const TGradEntry* stops, int32_t count, float x, float tolerance);
// The first midpoint with valid links whose place on the axis is within
// tolerance of x, or -1.
int32_t GradHitMid(const TGradEntry* stops, int32_t count, const TGradEntry* mids, int32_t midCount, float x,
                   float tolerance);

// Where x falls between two entries: a quantity there is a * wa + b * wb.
struct GradSpan {
  const TGradEntry* a;
  const TGradEntry* b;
  float wa, wb;
};
// False with fewer than two stops. A position that is not finite is taken as
// the first stop.
bool GradLocate(const TGradEntry* stops, int32_t count, const TGradEntry* mids, int32_t midCount, float x,
                GradSpan& span);

#endif
