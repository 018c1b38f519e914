/*
 * Counts the triangles of one growth and tells the growers when to stop. The state is global, so
 * growths must run one after another, each started by ResetGrowth; BeginGrowthShare then limits
 * single growth points within it.
 */
#include "engine/GrowthBudget.h"

#include <cmath>

int32_t CurNomTr = 0;

namespace {
bool gTruncated = false;
bool gShareSpent = false;
bool gLimited = false;
int64_t gShareCeiling = -1;
int32_t gBudget = kTriangleBudget;
int32_t gCapLevel = -1, gCap = 0;
}  // namespace

int32_t TriangleBudgetForArea(double width, double height) {
  const double area = width * height;
  if (!(area > kMinTriangleBudget)) return kMinTriangleBudget;  // NaN too
  // 1000 x 800 pixels give 800000 triangles, while 300 x 200 would give 60000 and is raised to
  // 100000.
  return area >= kTriangleBudget ? kTriangleBudget : static_cast<int32_t>(area);
}

void ResetGrowth() {
  CurNomTr = 0;
  gTruncated = gShareSpent = gLimited = false;
  gShareCeiling = -1;
  gCapLevel = -1;
}

bool GrowthTruncated() { return gTruncated; }

void MarkGrowthTruncated() { gTruncated = gLimited = true; }

bool GrowthStopped() { return gTruncated || gShareSpent; }

bool GrowthLimited() { return gLimited; }

bool TakeTriangle() {
  if (GrowthStopped()) return false;
  // The ceiling is compared with the running total: at 300 triangles a ceiling of 500 leaves 200.
  // A spent share stops only until the next BeginGrowthShare, but gLimited stays set.
  if (gShareCeiling >= 0 && CurNomTr >= gShareCeiling) {
    gShareSpent = gLimited = true;
    return false;
  }
  if (CurNomTr >= gBudget) {
    MarkGrowthTruncated();
    return false;
  }
  ++CurNomTr;
  return true;
}

void BeginGrowthShare(int64_t ceiling) {
  gShareCeiling = ceiling;
  gShareSpent = false;
}

void SetCrystalFanCap(int32_t level, int32_t cap) {
  gCapLevel = level;
  gCap = cap;
}

int32_t CappedFan(int32_t level, int32_t n) { return level == gCapLevel && gCap < n ? gCap : n; }

int32_t TriangleBudget() { return gBudget; }

void SetTriangleBudget(int32_t budget) { gBudget = budget > 0 ? budget : kTriangleBudget; }

int32_t ClampToInt(double value, int32_t lo, int32_t hi) {
  if (std::isnan(value)) value = 0;
  if (value <= lo) return lo;
  if (value >= hi) return hi;
  return static_cast<int32_t>(value);
}
