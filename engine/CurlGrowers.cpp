/*
 * Builds curls, ferns, flowers and spirals out of single triangles appended at level 0.
 * DrawZavitok02 is the shared piece: CreateFilices places pairs of it along a shrinking stem arc,
 * and CreateCvetok chains it by feeding the reported end point into the next petal.
 * CreateBaseOfCvetok and CreateZavitok append their triangles directly. A failed append ends the
 * curl, base or spiral at once, and the loops over curls ask GrowthStopped before going on. Random
 * draws happen between curls, so reordering calls changes the later shapes.
 */
#include "engine/CurlGrowers.h"

#include <algorithm>
#include <cmath>

#include "engine/GrowthBudget.h"
#include "engine/Random.h"

namespace {

// Largest curl or stem count a computed value may turn into.
constexpr int32_t kMaxCount = 1 << 30;
// Most triangles one spiral may get, whatever its step.
constexpr int32_t kMaxSpiralSteps = 1 << 20;

// The grower's local frame: rotated by rot, then moved to (x, y).
struct Frame {
  float c, s, x, y;
  // Sine and cosine are taken once here, so mapping a point costs only multiplications and
  // additions.
  Frame(float rot, float x0, float y0) : c(std::cos(rot)), s(std::sin(rot)), x(x0), y(y0) {}
  void Map(float px, float py, float& wx, float& wy) const {
    wx = px * c - py * s + x;
    wy = px * s + py * c + y;
  }
};

// A point on the circle of radius rad about o at angle a (double precision).
void OnCircle(float ox, float oy, double rad, double a, float& px, float& py) {
  px = static_cast<float>(ox + rad * std::cos(a));
  py = static_cast<float>(oy + rad * std::sin(a));
}

}  // namespace

void DrawZavitok02(float& endX, float& endY, GVTrList& list, float x, float y, float z, float angle, float turn,
                   float radius, int32_t count, float width, int32_t depth) {
  if (count < 1 || GrowthStopped()) return;
  if (count <= 6) count = 7;
  // The frame puts the curl's centre at distance radius from the start, opposite to angle: for
  // angle 0 and radius 10 it is (x - 10, y).
  if (depth < 0) depth = 0;  // only "depth > 1" matters; a negative one must not recurse without end
  const Frame W(angle - turn, x, y);
  const float dA = turn / count, dR = radius / count;
  const float ox = static_cast<float>(-radius * std::cos(static_cast<double>(turn)));
  const float oy = static_cast<float>(-radius * std::sin(static_cast<double>(turn)));
  float ax = ox + radius * std::cos(turn), ay = oy + radius * std::sin(turn);
  float r = radius;
  // Angle and radius both run down to 0 at k = count, where the outer end of the step lies one dR
  // past the centre. The 64-bit k can pass any int32_t count, so the loop ends.
  for (int64_t k = 0; k <= count; ++k) {
    const float a = turn - k * dA;
    r = radius - k * dR;
    const float bx = ox + (r - dR) * std::cos(a - dA), by = oy + (r - dR) * std::sin(a - dA);
    // The edge spans two steps while the next triangle starts after one, so neighbours overlap
    // along the strip.
    const float mx = ax + 2 * (bx - ax), my = ay + 2 * (by - ay);
    const float a2 = a + dA;
    const float c = turn < 0 ? std::cos(a2) : std::cos(a2 - 3.141592f);
    const float s = turn < 0 ? std::sin(a2) : std::sin(a2 - 3.141592f);
    // The third corner lies r * width ahead of b in the direction of travel, using the tangent at
    // a2, two steps behind b, so it leans outward. The factor r narrows the strip towards the
    // centre.
    const float qx = bx - r * s * width, qy = by + r * c * width;
    float p0x, p0y, p1x, p1y, p2x, p2y;
    W.Map(ax, ay, p0x, p0y);
    W.Map(mx, my, p1x, p1y);
    W.Map(qx, qy, p2x, p2y);
    if (turn < 0) std::swap(p1x, p2x), std::swap(p1y, p2y);  // mirrored: the heights stay in place
    // Running out of budget returns before the end point is written, so callers that use it must
    // set it beforehand.
    if (!AppendTrDirect(0, list, p0x, p0y, z, p1x, p1y, (z + r) / 1.5f, p2x, p2y, (z + r) * 1.5f)) return;
    ax = bx;
    ay = by;
  }
  float ex, ey;
  // Half the radius at half the turn is the point the strip reaches midway through its steps.
  OnCircle(ox, oy, 0.5 * radius, 0.5 * turn, ex, ey);
  W.Map(ex, ey, endX, endY);

  // The draw comes first in the test, so a completed curl uses one random number at any depth.
  // Values 0 to 35 stop here; otherwise depth 0 or 1 grows a counter-curl.
  if (EngineRand() % 100 <= 35 || depth > 1) return;
  float sx, sy, wx, wy, ignoredX, ignoredY;
  OnCircle(ox, oy, 0.75 * radius, 0.75 * turn, sx, sy);
  W.Map(sx, sy, wx, wy);
  // r is about 0 after the loop, so z = 90 gives a counter-curl near 110. It starts a quarter of
  // the way along the strip and bends the other way.
  DrawZavitok02(ignoredX, ignoredY, list, wx, wy, (z + r) / 1.5f + 50, turn >= 0 ? angle + 1.570796f : angle - 1.570796f,
                -0.85f * turn, 0.6f * radius, static_cast<int32_t>(0.75 * count), 0.8f * width, depth + 1);
}

void CreateFilices(uint8_t kind, GVTrList& list, float x, float y, float z, float direction, float turn,
                   float length, float width, int32_t count, float curl, float taper, float leafAngle,
                   float leafStep) {
  if (count <= 0 || GrowthStopped()) return;  // the steps divide by count
  const Frame W(direction - turn, x, y);
  const float N = static_cast<float>(count);
  float dA = turn / N, dL = length / N;
  // The steps shrink linearly: length 200, count 10 and taper 0.5 give dL = 20 and decL = 1, so dL
  // is 10 after ten steps.
  const float decL = taper * dL / N, decA = taper * dA / N;
  const float ox = static_cast<float>(-length * std::cos(static_cast<double>(turn)));
  const float oy = static_cast<float>(-length * std::sin(static_cast<double>(turn)));
  // A positive curl is the segment count itself and 0 means 10. A negative one derives it:
  // leafAngle 2, length 300 and curl -100 give 2 * 3 * sqrt(3 + 1) = 12.
  float c = curl > 0 ? curl
            : curl == 0
                ? 10.0f
                : static_cast<float>(std::fabs(leafAngle) * 3 * std::sqrt(std::fabs(length / curl) + 1.0));
  const bool mirrorPair = kind == 2 || kind == 3;
  float a = turn, L = length;
  for (int32_t n = count, k = 0; n >= 0 && !GrowthStopped(); --n, ++k) {
    // Curl size falls with n and ends the fern below 3. For length 100 and count 10 it goes from
    // 26 down to 3.5 at n = 1, and n = 0 would give 1, so ten pairs are drawn.
    const float sz = static_cast<float>(length * ((n + 0.4) / N) * 0.25);
    if (sz < 3) return;
    float la = k * leafStep + leafAngle;
    // The sign picks the curl's winding, so a turn near zero takes the stem's sign.
    if (std::fabs(la) < 0.00001f) la = turn >= 0 ? 0.00001f : -0.00001f;
    // Kinds 0 and 2 hold the curls at one fixed angle; the others turn them with the stem.
    const float ang = kind == 0 || kind == 2 ? direction + 1.570796f : 2 * dA + a + (direction - turn) + 1.570796f;
    float px, py;
    W.Map(ox + L * std::cos(a), oy + L * std::sin(a), px, py);
    const int32_t curlCount = ClampToInt(c, 0, kMaxCount);
    float ex, ey;
    // Depth 3 rules out counter-curls on the leaves.
    DrawZavitok02(ex, ey, list, px, py, z, ang, la, sz, curlCount, width, 3);
    DrawZavitok02(ex, ey, list, px, py, z, ang + 3.141592f, mirrorPair ? -la : la, sz, curlCount, width, 3);
    dL -= decL;
    dA -= decA;
    c = std::max(7.0f, c - 0.5f);
    z -= 50;
    L -= dL;
    a -= dA;
  }
}

void CreateCvetok(int32_t petals, GVTrList& list, float x, float y, float z, float direction, float turn, float size,
                  float width, uint8_t withBase, int32_t segments) {
  if (petals <= 0 || GrowthStopped()) return;
  if (segments == 0)
    segments = 10;
  else if (segments < 0)
    segments = ClampToInt(std::fabs(turn) * 7 * std::sqrt(std::fabs(static_cast<double>(size) / segments) + 1), 7,
                          kMaxCount);

  if (withBase) {
    CreateBaseOfCvetok(list, x, y, z, direction, turn, size, width);
  } else {
    float ex, ey;
    const float stemAngle = (turn > 0 ? direction - 1.570796f : direction + 1.570796f) + turn / 3;
    DrawZavitok02(ex, ey, list, x, y, z, stemAngle, -0.5f * turn, 0.5f * size, segments >> 1, 0.5f * width, 0);
  }

  float angle = direction, px = x, py = y;
  float u = static_cast<float>(0.3 * turn);
  // Limits the change of heading between petals to 0.785398 either way. It is taken from the first
  // turn, before the loop alters turn.
  u = std::min(0.785398f, std::max(-0.785398f, u));
  float petalWidth = width;
  for (int32_t i = 0; i < petals && !GrowthStopped(); ++i) {
    float ex = px, ey = py;  // a curl too small to draw leaves the start where it was
    DrawZavitok02(ex, ey, list, px, py, z, angle, turn, size, segments, petalWidth, 0);
    const int d = EngineRand();
    px = ex;
    py = ey;
    z += 10;
    angle += u;
    // The bend alternates and tightens: 2, -2.5, 3.125.
    turn = -1.25f * turn;
    // The random factor lies between 0.65 and 0.75, so petals shrink along the chain.
    size = static_cast<float>(size * 0.8 * ((((d % 2000) - 1000) / 2000.0 + 1) * 0.125 + 0.75));
    // Taken from width, not from petalWidth, so the petals after the first share one width.
    petalWidth = 0.85f * width;
    segments = ClampToInt(segments * 1.15, 0, kMaxCount);
  }
}

void CreateBaseOfCvetok(GVTrList& list, const float& x, const float& y, float z, const float& direction, float turn,
                        float size, float width) {
  const float step = size / 20;
  float h = size / 3;
  float a = static_cast<float>(turn > 0 ? direction + 2.199114418029785 : direction - 2.199114418029785);
  const float angleStep = turn > 0 ? 0.2748893f : -0.2748893f;
  for (int i = 0; i < 8; ++i) {
    // For size 60, h has grown from 20 to 41 by the last triangle and drops to 20.5, which pulls
    // the fan in where it meets direction.
    if (i == 7) h = 0.5f * h;
    float p1x = x + h * std::cos(a), p1y = y + h * std::sin(a);
    h += step;
    a += angleStep;
    float p2x = x + h * std::cos(a), p2y = y + h * std::sin(a);
    if (turn < 0) std::swap(p1x, p2x), std::swap(p1y, p2y);
    if (!AppendTrDirect(0, list, x, y, z, p1x, p1y, 0.5f * z, p2x, p2y, 1.5f * z)) return;
  }
}

void CreateZavitok(GVTrList& list, float x0, float y0, float x1, float y1, float angle, float step) {
  if (angle == 0 || step == 0 || !std::isfinite(angle) || !std::isfinite(step) || GrowthStopped()) return;
  const double ca = std::cos(static_cast<double>(angle)), sa = std::sin(static_cast<double>(angle));
  // r = k * theta reaches the start's offset in x (in y where cos is 0) at
  // theta = angle; the centre takes the other offset.
  double k, cx, cy;
  if (ca != 0) {
    k = (x0 - x1) / (ca * angle);
    cx = x1;
    cy = y1 + (y0 - y1);
  } else {
    k = (y0 - y1) / (sa * angle);
    cx = x1 + (x0 - x1);
    cy = y1;
  }
  if (!std::isfinite(k)) return;
  // Gives the step the sign of angle, so the quotient below is positive: angle -6 and step 0.5
  // make 12 steps and 13 triangles.
  const double dTheta = angle > 0 ? std::fabs(step) : -std::fabs(step);
  const double steps = std::floor(static_cast<double>(angle) / dTheta);
  // Compared as a double before the cast, since a tiny step can give a quotient that int32_t
  // cannot hold. At the cap the spiral ends short of angle.
  const int32_t n = steps < kMaxSpiralSteps ? static_cast<int32_t>(steps) : kMaxSpiralSteps;
  for (int32_t i = 0; i <= n; ++i) {
    const double th = i * dTheta, c = std::cos(th), s = std::sin(th);
    const double px = cx + k * th * c, py = cy + k * th * s;
    // The tangent dP/dtheta over one step, and the radial direction.
    const double tx = k * (c - th * s) * std::fabs(step), ty = k * (s + th * c) * std::fabs(step);
    // The tangent's length grows with theta, so the triangles get larger outwards.
    const double d = std::hypot(tx, ty);
    if (!AppendTrDirect(0, list, static_cast<float>(px), static_cast<float>(py), 0, static_cast<float>(px + tx),
                        static_cast<float>(py + ty), 0, static_cast<float>(px + 0.7 * d * c),
                        static_cast<float>(py + 0.7 * d * s), 0))
      return;
  }
}
