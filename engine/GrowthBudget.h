// How much pattern one growth may make. The dialog's own slider ranges can ask
// for billions of triangles; the growers stop at the budget instead and raise
// a flag that the run reports. The rib walk shares a spent budget evenly
// along the emitter through per-growth-point shares.
#ifndef TESSERLACE_ENGINE_GROWTHBUDGET_H
#define TESSERLACE_ENGINE_GROWTHBUDGET_H

#include <cstdint>

// Bounds of the budget: about one triangle per pixel of the whole filter area.
constexpr int32_t kMinTriangleBudget = 100000;
constexpr int32_t kTriangleBudget = 2000000;  // the largest budget
// Deepest recursion of a grower; far beyond any pattern that finishes.
constexpr int32_t kMaxGrowthLevel = 64;

// Triangles appended since the last ResetGrowth (counted by the appenders).
extern int32_t CurNomTr;

// The budget for a filter area of width x height pixels (the whole filter
// rectangle, so the preview and the final pass grow the same pattern).
int32_t TriangleBudgetForArea(double width, double height);

// Starts a growth: CurNomTr = 0, flags cleared, no growth-point share.
void ResetGrowth();
// True once the whole growth must stop (budget spent, or out of memory).
bool GrowthTruncated();
void MarkGrowthTruncated();
// True while the growers must return at once: the growth is truncated or
// the current growth point has used its share.
bool GrowthStopped();
// True when anything of this growth was cut: by the budget, a share or memory.
bool GrowthLimited();
// Counts one more triangle; false (and the flags raised) when the budget or
// the current share is spent.
bool TakeTriangle();
// The current growth point may take triangles until CurNomTr reaches
// ceiling; a negative ceiling lifts the share.
void BeginGrowthShare(int64_t ceiling);

// Crystal fans at the given level hold at most cap triangles, so that a
// limited crystal stays whole with plainer outer twigs. ResetGrowth lifts it.
void SetCrystalFanCap(int32_t level, int32_t cap);
// n, or the cap when one applies at this level and is smaller.
int32_t CappedFan(int32_t level, int32_t n);

// The budget in force (kTriangleBudget until set). A value of 0 or less
// restores kTriangleBudget.
int32_t TriangleBudget();
void SetTriangleBudget(int32_t budget);

// A computed count or size as an int: NaN becomes 0, and the result is
// clamped to lo .. hi, so no float-to-int conversion can overflow.
int32_t ClampToInt(double value, int32_t lo, int32_t hi);

#endif
