#include "engine/GrowthBudget.h"

#include <cmath>

int32_t CurNomTr = 0;

namespace {
bool gTruncated = false;
int32_t gBudget = kTriangleBudget;
}  // namespace

void ResetGrowth() {
  CurNomTr = 0;
  gTruncated = false;
}

bool GrowthTruncated() { return gTruncated; }

void MarkGrowthTruncated() { gTruncated = true; }

bool TakeTriangle() {
  if (gTruncated || CurNomTr >= gBudget) {
    gTruncated = true;
    return false;
  }
  ++CurNomTr;
  return true;
}

int32_t TriangleBudget() { return gBudget; }

void SetTriangleBudgetForTesting(int32_t budget) { gBudget = budget > 0 ? budget : kTriangleBudget; }

int32_t ClampToInt(double value, int32_t lo, int32_t hi) {
  if (std::isnan(value)) value = 0;
  if (value <= lo) return lo;
  if (value >= hi) return hi;
  return static_cast<int32_t>(value);
}
