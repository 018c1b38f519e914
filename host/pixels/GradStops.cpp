#include "host/pixels/GradStops.h"

#include <cmath>

namespace {

void Move(TGradEntry& to, const TGradEntry& from) {
  to = from;
  to.selected = 0;
}

// Counts are public fields: one set past the arrays must not lead past them.
int32_t Bounded(int32_t count) { return count < 0 ? 0 : count > kGradMaxStops ? kGradMaxStops : count; }

float MidPlace(const TGradEntry* stops, const TGradEntry& mid) {
  const float l = stops[mid.first].position, r = stops[mid.second].position;
  return l + (r - l) * mid.position;
}

}  // namespace

TGradEntry GradStop(uint8_t kind, float position, uint8_t red, uint8_t green, uint8_t blue, float value,
                    float opacity) {
  TGradEntry e{};
  e.kind = kind;
  e.position = position;
  e.red = red;
  e.green = green;
  e.blue = blue;
  e.value = value;
  e.opacity = opacity;
  return e;
}

void GradResetMid(GradStopList list, int32_t k) {
  const TGradEntry &l = list.stops[k], &r = list.stops[k + 1];
  TGradEntry& m = list.mids[k];
  m.kind = kGradMidpoint;
  m.selected = 0;
  m.position = 0.5f;
  m.red = static_cast<uint8_t>((l.red + r.red) >> 1);
  m.green = static_cast<uint8_t>((l.green + r.green) >> 1);
  m.blue = static_cast<uint8_t>((l.blue + r.blue) >> 1);
  m.value = (l.value + r.value) / 2.0f;
  m.opacity = (l.opacity + r.opacity) / 2.0f;
}

void GradLinkStops(GradStopList list) {
  list.midCount = list.count > 0 ? list.count - 1 : 0;
  for (int32_t i = 0; i < list.count; ++i) {
    list.stops[i].first = i - 1;
    list.stops[i].second = i + 1 < list.count ? i : -1;
  }
  for (int32_t k = 0; k < list.midCount; ++k) {
    list.mids[k].first = k;
    list.mids[k].second = k + 1;
  }
}

int32_t GradAddStop(GradStopList list, const TGradEntry& stop) {
  const int32_t n = Bounded(list.count);
  if (n >= kGradMaxStops || !std::isfinite(stop.position)) return -1;
  int32_t at = 0;
  if (n == 0 || stop.position < list.stops[0].position) {
    at = 0;
  } else if (stop.position > list.stops[n - 1].position) {
    at = n;
  } else {
    at = 1;
    while (at < n && !(list.stops[at].position > stop.position)) ++at;
    if (at == n) return -1;  // at the last stop's position
  }
  for (int32_t i = n; i > at; --i) Move(list.stops[i], list.stops[i - 1]);
  list.stops[at] = stop;
  list.stops[at].selected = 1;
  // Midpoints right of the new stop move up one; the one it splits becomes
  // two fresh ones (an end stop gets one fresh midpoint).
  const int32_t mids = n > 0 ? n - 1 : 0;
  for (int32_t k = mids; k > at; --k) Move(list.mids[k], list.mids[k - 1]);
  list.count = n + 1;
  GradLinkStops(list);
  if (at > 0) GradResetMid(list, at - 1);
  if (at < n) GradResetMid(list, at);
  return at;
}

bool GradDeleteStop(GradStopList list, int32_t index) {
  const int32_t n = Bounded(list.count);
  if (index < 0 || index >= n || n <= 2) return false;
  for (int32_t i = index; i + 1 < n; ++i) Move(list.stops[i], list.stops[i + 1]);
  // The midpoint right of the stop goes (for the last stop, the one left of
  // it); the one left of a middle stop now joins its two neighbours.
  const int32_t gone = index < n - 1 ? index : index - 1;
  for (int32_t k = gone; k + 1 < n - 1; ++k) Move(list.mids[k], list.mids[k + 1]);
  list.count = n - 1;
  GradLinkStops(list);
  if (index > 0 && index < n - 1) GradResetMid(list, index - 1);
  return true;
}

int32_t GradHitStop(const TGradEntry* stops, int32_t count, float x, float tolerance) {
  count = Bounded(count);
  for (int32_t i = 0; i < count; ++i)
    if (std::fabs(stops[i].position - x) < tolerance) return i;
  return -1;
}

int32_t GradHitMid(const TGradEntry* stops, int32_t count, const TGradEntry* mids, int32_t midCount, float x,
                   float tolerance) {
  count = Bounded(count);
  midCount = Bounded(midCount);
  for (int32_t k = 0; k < midCount; ++k) {
    const TGradEntry& m = mids[k];
    if (m.first < 0 || m.first >= count || m.second < 0 || m.second >= count) continue;
    if (std::fabs(MidPlace(stops, m) - x) < tolerance) return k;
  }
  return -1;
}

bool GradLocate(const TGradEntry* stops, int32_t count, const TGradEntry* mids, int32_t midCount, float x,
                GradSpan& span) {
  count = Bounded(count);
  midCount = Bounded(midCount);
  if (count < 2) return false;
  const TGradEntry &first = stops[0], &last = stops[count - 1];
  span = {&first, &first, 1.0f, 0.0f};
  // A NaN would find no span and an infinity none worth mixing.
  if (!std::isfinite(x) || x <= first.position) return true;
  span = {&last, &last, 1.0f, 0.0f};
  if (x >= last.position) return true;
  int32_t i = 1;
  while (i < count && !(x <= stops[i].position)) ++i;
  if (i == count || i - 1 >= midCount) return true;
  const TGradEntry &L = stops[i - 1], &R = stops[i], &M = mids[i - 1];
  const float xm = L.position + (R.position - L.position) * M.position;
  // A span that is not a number (a NaN t) takes the endpoint like an empty
  // one, so no NaN reaches the colour bytes.
  if (x > xm) {
    const float d = R.position - xm;
    if (!(d > 0.0f)) return true;
    const float a = (x - xm) / d;
    span = {&R, &M, a, 1.0f - a};
  } else {
    const float d = xm - L.position;
    span = {&L, &L, 1.0f, 0.0f};
    if (!(d > 0.0f)) return true;
    const float a = (x - L.position) / d;
    span = {&L, &M, 1.0f - a, a};
  }
  return true;
}
