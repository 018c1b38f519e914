// How much pattern one growth may make. The dialog's own slider ranges can ask
// for billions of triangles; the growers stop at the budget instead, leave a
// truncated pattern and raise a flag that the run can report.
#ifndef TESSERLACE_ENGINE_GROWTHBUDGET_H
#define TESSERLACE_ENGINE_GROWTHBUDGET_H

#include <cstdint>

// Triangles one growth may append; defaults and every shipped preset stay far below.
constexpr int32_t kTriangleBudget = 2000000;
// Deepest recursion of a grower; far beyond any pattern that finishes.
constexpr int32_t kMaxGrowthLevel = 64;

// Triangles appended since the last ResetGrowth (counted by the appenders).
extern int32_t CurNomTr;

// Starts a growth: CurNomTr = 0 and the truncation flag cleared.
void ResetGrowth();
// True once a grower was stopped by the budget (or by lack of memory).
bool GrowthTruncated();
void MarkGrowthTruncated();
// Counts one more triangle; false (and the flag raised) when the budget is spent.
bool TakeTriangle();

// The budget in force; kTriangleBudget unless a test lowered it. A value of
// 0 or less restores the constant.
int32_t TriangleBudget();
void SetTriangleBudgetForTesting(int32_t budget);

// A computed count or size as an int: NaN becomes 0, and the result is
// clamped to lo .. hi, so no float-to-int conversion can overflow.
int32_t ClampToInt(double value, int32_t lo, int32_t hi);

#endif
