// Growing the pattern: one object at the centre, or growths placed at a
// fixed spacing along every used rib of the emitter.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/CrystalGrower.h"
#include "engine/CurlGrowers.h"
#include "engine/EngineStages.h"
#include "engine/GrowthBudget.h"
#include "engine/Random.h"
#include "host/ImageGlobals.h"

namespace {

// The constants of the original maths, kept as they are (not pi).
constexpr double kTurnToRad = 3.151592 / 180;
constexpr double kRotateToRad = 3.131592 / 180;
constexpr float kDegToRad = 0.017453289f;
constexpr float kHalfPi = 1.570796f;
constexpr uint32_t kSeedOffset = 1212;
// Growth points of one pass; beyond this nothing more could be seen anyway.
constexpr int64_t kMaxGrowthPoints = int64_t(1) << 24;

// The growth settings of one pass.
struct Growth {
  float widthF, len;
  int32_t branches, depth;
  float PW, PL, disp, lose, turnR, ID;
  // Used ribs: the walk covers 0 .. limit - 1; ribs from m on fade over t ribs.
  int32_t m = 0, t = 0, limit = 0;
  float frac = 0, lastFrac = 1;
};

Growth MakeGrowth(const EngineFrame& fr, const TFilterParams& p, int32_t ribCount) {
  Growth g;
  const float f = static_cast<float>(fr.f);
  g.widthF = p.Width / 100;
  g.len = p.Length;
  int64_t branches = p.MaxTriangles;
  g.depth = std::max(1, p.MaxIterations);
  switch (p.EffectKind) {
    case 1: g.len = f / 400 * p.Length; break;
    case 2:
      g.widthF *= 2;
      g.len = f / 100 * p.Length;
      branches *= 5;
      break;
    case 3:
      g.len = p.Length;
      g.widthF = p.Width;
      branches *= 5;
      break;
    default: break;
  }
  g.branches = ClampToInt(static_cast<double>(branches), INT32_MIN, INT32_MAX);

  const int32_t n = ribCount;
  // Clamped to the ribs there are: more than 100 % changes nothing but would
  // cut the last rib by the fraction.
  const double c = std::clamp(static_cast<double>(p.Completeness) * n / 100, 0.0, static_cast<double>(n));
  g.m = static_cast<int32_t>(c);
  g.frac = static_cast<float>(c - g.m);
  const int32_t end = g.frac > 0 ? g.m + 1 : g.m;
  g.lastFrac = g.frac > 0 ? g.frac : 1;
  g.t = ClampToInt(static_cast<double>(n) * p.CompletenessDist / 100, 0, INT32_MAX / 2);
  g.limit = static_cast<int32_t>(std::min<int64_t>(n, int64_t(end) + g.t));
  g.PW = p.PWidth / 200;
  g.PL = p.PLength / 200;
  g.disp = p.Dispers / 25;
  g.lose = p.LoseInitDir / 100;
  g.turnR = static_cast<float>(p.Turn * kTurnToRad);
  g.ID = p.IntervDepend / 1000;
  return g;
}

void GrowSingleObject(const EngineFrame& fr, const TFilterParams& p, const Growth& g, GVTrList& list) {
  const float rot = static_cast<float>((p.RotateX + 90) * kRotateToRad);
  const float f = static_cast<float>(fr.f);
  switch (p.PatternKind) {
    case 1:
    case 2:
      CreateCvetok(g.depth, list, fr.ox, fr.oy, 0, rot, g.turnR, g.len * f / 200, g.widthF * 0.005f,
                   p.PatternKind == 2, g.branches);
      break;
    case 3:
    case 4:
      CreateFilices(p.PatternKind == 3 ? 2 : 3, list, fr.ox, fr.oy, 0, rot, 0.5f * g.turnR, g.len * f / 100,
                    g.widthF * 0.005f, g.branches / 2, static_cast<float>(2 * int64_t(p.MaxTriangles1)), g.PW,
                    static_cast<float>(p.Turn1 * kTurnToRad), 0);
      break;
    default: break;
  }
}

void ApplyGrowDirect(uint8_t rule, int32_t v, float& dx, float& dy) {
  switch (rule == 8 ? v % 7 : rule) {
    case 2: dx = -dx, dy = -dy; break;
    case 3: dx = std::fabs(dx), dy = std::fabs(dy); break;
    case 4: dx = -dx; break;
    case 5: dy = -dy; break;
    case 6: dx = std::fabs(dx); break;
    case 7: dy = std::fabs(dy); break;
    default: break;
  }
}

// Flowers and ferns at one growth point; the draw is made whether or not
// anything grows, so one seed always gives one pattern.
void GrowFlowerOrFern(const EngineFrame& fr, const TFilterParams& p, const Growth& g, GVTrList& list, int32_t v,
                      float x, float y, float dx, float dy, float turnK, float curLen, float curWid,
                      uint32_t& prevDraw) {
  const float angle = GetAngle(-dx, -dy, 0, 0);
  EngineSrand(prevDraw + p.RandomSeed + static_cast<uint32_t>(v));
  const int S = EngineRand();
  prevDraw = static_cast<uint32_t>(S);
  const float V = static_cast<float>(S % 1000) / 1000;
  const float W0 = static_cast<float>(static_cast<double>(turnK) * (g.disp * V / 3 + 0.5));
  float W = V >= 0.5f ? W0 : -W0;
  float leafAngle = g.disp + W + 2.5f * W * (V - 0.5f);
  if (std::fabs(leafAngle) < 0.5f) leafAngle = leafAngle < 0 ? -0.5f : 0.5f;
  const bool fern = p.PatternKind == 2 || (p.PatternKind == 3 && S % 2 == 0);
  if (p.PatternKind == 3 && S % 2 == 1) W *= 1.5f;
  if (!(curLen > 0)) return;
  const float direction = (V - 0.5f) * g.disp + (angle * kDegToRad - kHalfPi);
  const float z = static_cast<float>(S % 50 + 20);
  const float minusF = -static_cast<float>(fr.f);
  if (fern)
    CreateFilices(static_cast<uint8_t>((V > 0.5f) + 2), list, x, y, z, direction, W, curLen, curWid / 5, g.branches,
                  minusF, g.PW, leafAngle, 0);
  else
    CreateCvetok(S % g.depth + 1, list, x, y, z, direction, W, curLen, curWid / 5, V > 0.5f, -fr.f);
}

// One place along the emitter where a growth goes, with its faded size.
struct GrowthPoint {
  int32_t v;
  float x, y, nextX, nextY, dx, dy, step, L, k, turnK, curLen, curWid;
};

// Visits every growth point of the used ribs in order, reseeding per rib as
// the growth needs. False when the walk stopped early (the budget was spent
// or there were more growth points than any pass can use).
template <typename Visit>
bool WalkRibs(const EngineFrame& fr, const TFilterParams& p, const Growth& g, const Emitter& e,
              EngineProgress* progress, Visit&& visit) {
  const float f = static_cast<float>(fr.f);
  float carry = 0;
  int64_t placed = 0;
  for (int32_t v = 0; v < g.limit && v < e.ribCount; ++v) {
    if (progress) progress->Report(10 + 40.0 * v / g.limit);
    if (GrowthTruncated() || placed >= kMaxGrowthPoints) return false;
    const float lastScale = v == g.limit - 1 ? g.lastFrac : 1;
    EngineSrand(p.RandomSeed + static_cast<uint32_t>(v) + kSeedOffset);
    const GVRib& rib = e.ribs[v];
    if (rib.p0 < 0 || rib.p1 < 0 || rib.p0 >= e.pointCount || rib.p1 >= e.pointCount) continue;
    const GVPoint& A = e.points[rib.p0];
    const GVPoint& B = e.points[rib.p1];
    float dx = rib.nx, dy = rib.ny;
    ApplyGrowDirect(p.GrowDirect, v, dx, dy);

    float fadeA = 1, fadeB = 1;
    if (v >= g.m && g.t != 0) {
      fadeA = 1 - static_cast<float>(v - g.m) / g.t;
      fadeB = 1 - static_cast<float>(v - g.m + 1) / g.t;
    }

    const float L = rib.length;
    float step = 0, s0 = L, ux = 0, uy = 0;
    if (L > 0 && fr.stepBase > 0) {
      step = fr.stepBase / 5;
      s0 = carry;
      // A rib shorter than the step passes the rest of the step on to the next.
      carry = step > L ? (s0 > L ? carry : step) - L : 0;
      step = std::max(0.25f, step);
      ux = (B.x - A.x) / L;
      uy = (B.y - A.y) / L;
    }

    const float ratio = L / 10 / f * 200;
    const float k = std::clamp(1 - g.ID + g.ID * ratio, 0.05f, 10.0f);
    const float wS = std::max(0.01f, g.widthF * (1 - g.ID / 4 + ratio * g.ID / 4 * ScaleF));
    const float lenS = k * g.len;
    const float turnK = k * g.turnR;

    float x = A.x, y = A.y;
    for (float s = s0; s < L; s += step, x += step * ux, y += step * uy) {
      if (++placed > kMaxGrowthPoints) return false;
      if (GrowthTruncated()) return false;
      float curLen = lenS, curWid = wS;
      if (lastScale < 1 || v >= g.m) {
        const float pos = s / L;
        if (v >= g.m) {
          float fade = fadeB * pos + (1 - pos) * fadeA;
          if (g.t > 0) fade += g.frac / g.t;
          fade = std::clamp(fade, 0.0f, 1.0f);
          curLen = lenS * fade;
          curWid = wS * fade;
        }
        if (lastScale < 1) {
          if (pos > lastScale) break;  // the cut rib ends here
          const float taper = std::min(1.0f, (lastScale - pos) / lastScale + lastScale * lastScale);
          curLen *= taper;
          curWid *= taper;
        }
      }
      if (p.EffectKind != 1 && p.EffectKind != 2) break;  // other kinds place nothing
      visit(GrowthPoint{v, x, y, x + step * ux, y + step * uy, dx, dy, step, L, k, turnK, curLen, curWid});
    }
  }
  return true;
}

// Grows at one growth point.
struct Grower {
  const EngineFrame& fr;
  const TFilterParams& p;
  const Growth& g;
  GVTrList& list;
  uint32_t prevDraw = 0;

  void operator()(const GrowthPoint& q) {
    if (p.EffectKind == 1) {
      if (q.curLen > 0) {
        AddTrAtBase(list, q.x, q.y, q.nextX, q.nextY, q.dx, q.dy, std::min(0.5f * q.step, q.L), q.k);
        CreateFrimBrunch_v01(q.v, p.PatternKind, list, 0, q.x, q.y, 0, q.dx, q.dy, 0, q.curWid, q.curLen, g.PW, g.PL,
                             g.disp, g.lose, g.branches, g.depth);
      }
    } else {
      GrowFlowerOrFern(fr, p, g, list, q.v, q.x, q.y, q.dx, q.dy, q.turnK, q.curLen, q.curWid, prevDraw);
    }
  }
};

// The growth points that grow something.
int64_t CountGrowthPoints(const EngineFrame& fr, const TFilterParams& p, const Growth& g, const Emitter& e) {
  int64_t n = 0;
  WalkRibs(fr, p, g, e, nullptr, [&](const GrowthPoint& q) { n += q.curLen > 0; });
  return n;
}

// The deepest crystal that fits every growth point's share whole, with its
// outermost fans trimmed to what the share holds: an even pattern of
// complete, if plainer, crystals.
void FitCrystals(Growth& g, int64_t points, int64_t budget) {
  const auto fits = [&](int32_t depth) { return points * (1 + CrystalFanSize(g.branches, depth, budget)) <= budget; };
  for (int32_t depth = g.depth; depth >= 1; --depth) {
    const int32_t last = depth - 1;
    int32_t lo = 1, hi = kTriangleBudget;  // a cap above the fan's own size changes nothing
    SetCrystalFanCap(last, lo);
    if (!fits(depth)) continue;
    while (lo < hi) {  // the largest cap of the last level that fits
      const int32_t mid = lo + (hi - lo + 1) / 2;
      SetCrystalFanCap(last, mid);
      if (fits(depth)) lo = mid;
      else hi = mid - 1;
    }
    SetCrystalFanCap(last, lo);
    g.depth = depth;
    return;
  }
  g.depth = 1;  // even one triangle a fan is too many: the shares cut the rest
  SetCrystalFanCap(0, 1);
}

// A pattern over the budget grows again with every growth point limited to
// its even share, so the cut is spread along the whole emitter instead of
// leaving its far end bare. Crystals are first made plainer, so that each one
// stays whole where the budget allows.
// progress, when given, follows the walk.
void RegrowEvenly(const EngineFrame& fr, const TFilterParams& p, Growth g, const Emitter& e, GVTrList& list,
                  EngineProgress* progress = nullptr) {
  const int64_t budget = TriangleBudget();
  ResetGrowth();
  const int64_t points = CountGrowthPoints(fr, p, g, e);
  if (points <= 0 || !list.InitWithSentinel()) {
    MarkGrowthTruncated();
    return;
  }
  ResetGrowth();
  if (p.EffectKind == 1) FitCrystals(g, points, budget);
  EngineSrand(p.RandomSeed + kSeedOffset);
  int64_t index = 0;
  Grower grow{fr, p, g, list};
  WalkRibs(fr, p, g, e, progress, [&](const GrowthPoint& q) {
    if (q.curLen > 0) {
      // Shares differ by at most one triangle and add up to the budget.
      const int64_t share = (index + 1) * budget / points - index * budget / points;
      ++index;
      BeginGrowthShare(CurNomTr + share);
    }
    grow(q);
  });
  BeginGrowthShare(-1);
  SetCrystalFanCap(-1, 0);
}

}  // namespace

bool GrowPattern(const EngineFrame& fr, const TFilterParams& p, const Emitter& emitter, GVTrList& list,
                 EngineProgress& progress) {
  if (!fr.hasGeometry) return false;
  const Growth g = MakeGrowth(fr, p, emitter.ribCount);
  // By the whole filter area, so the preview and the final pass grow the same pattern.
  SetTriangleBudget(TriangleBudgetForArea(_widthIn, _heightIn));
  ResetGrowth();
  EngineSrand(p.RandomSeed + kSeedOffset);
  if (p.EffectKind == 3) {
    progress.Report(25);
    GrowSingleObject(fr, p, g, list);
    return GrowthLimited();
  }
  // Crystals that cannot all fit the budget: the walk would only be cut and
  // grown again evenly, so the even growth comes at once.
  if (p.EffectKind == 1) {
    const int64_t budget = TriangleBudget();
    const int64_t points = CountGrowthPoints(fr, p, g, emitter);
    ResetGrowth();
    if (points > 0 && points * (1 + CrystalFanSize(g.branches, g.depth, budget)) > budget) {
      RegrowEvenly(fr, p, g, emitter, list, &progress);
      return true;
    }
    EngineSrand(p.RandomSeed + kSeedOffset);
  }
  Grower grow{fr, p, g, list};
  const bool walked = WalkRibs(fr, p, g, emitter, &progress, grow);
  if (GrowthTruncated()) {
    RegrowEvenly(fr, p, g, emitter, list);
    return true;
  }
  return !walked || GrowthLimited();
}
