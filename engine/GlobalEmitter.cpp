/*
 * Finds the position and direction at a given fraction of an emitter's length by walking its ribs
 * in order. The arrays, their counts and PathLength are globals that must be set to match before
 * GetPathGV is called; it only reads them.
 */
#include "engine/GlobalEmitter.h"

#include <cmath>

GVPoint* gvPoint = nullptr;
GVRib* gvRib = nullptr;
int32_t NgvPoint = 0, NgvRib = 0;
float PathLength = 0;
uint8_t _PerpendRot = 0;

void GetPathGV(float s, float& x, float& y, float& nx, float& ny, float& angle) {
  x = y = nx = ny = angle = 0;
  if (!gvPoint || !gvRib || NgvPoint <= 0 || NgvRib <= 0) return;
  float target = s * PathLength;
  if (!std::isfinite(target)) target = std::isnan(target) ? 0 : (target > 0 ? PathLength : 0);
  const GVRib* rib = nullptr;
  float t = 0, along = 0;
  for (int32_t j = 0; j < NgvRib; ++j) {
    const GVRib& r = gvRib[j];
    // The ribs come from outside this file: one that names no point is passed over.
    if (r.p0 < 0 || r.p1 < 0 || r.p0 >= NgvPoint || r.p1 >= NgvPoint) continue;
    const float L = std::isfinite(r.length) && r.length > 0 ? r.length : 0;
    rib = &r;
    // With ribs of length 2 and 4 and s = 0.5, target is 3: the second rib is reached with along =
    // 2, so t = 0.25.
    t = L > 0 ? (target - along) / L : 0;
    if (along + L >= target) break;
    along += L;
  }
  if (!rib) return;
  // A negative target gives t below 0, and one past the last rib gives t above 1; both are held at
  // the rib's end.
  t = std::fmin(1.0f, std::fmax(0.0f, t));
  const GVPoint &a = gvPoint[rib->p0], &b = gvPoint[rib->p1];
  x = a.x + t * (b.x - a.x);
  y = a.y + t * (b.y - a.y);
  const float inx = a.nx + t * (b.nx - a.nx), iny = a.ny + t * (b.ny - a.ny);
  angle = std::atan2(iny, inx) + 1.570796f;
  if (_PerpendRot) {
    nx = -std::sin(angle);
    ny = std::cos(angle);
  } else {
    nx = std::cos(angle);
    ny = std::sin(angle);
  }
}
