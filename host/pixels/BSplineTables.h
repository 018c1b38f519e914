// Weight tables of the blended B-spline basis. An n-sample table holds 4 * n
// floats: one block of n for each knot offset k = -1, 0, 1, 2, entry
// (k + 1) * n + s the weight of basis k at s / n, so the four entries of a
// sample are the shares of the four knots around it. A knot table holds the
// four weights at position 0 (entry k + 1).
#ifndef TESSERLACE_HOST_PIXELS_BSPLINETABLES_H
#define TESSERLACE_HOST_PIXELS_BSPLINETABLES_H

#include <cstdint>
#include <memory>

// Every Create* returns null for n outside 1..kMaxBsSamples or when memory
// runs out; the caller releases a table with DeleteBsMass.
constexpr int32_t kMaxBsSamples = 1 << 16;

float* CreateBMass(int32_t n, float c);  // B3(k, x, c)
float* CreateBMassA(int32_t n);          // Ai(k, x)
float* CreateBMass2(int32_t n);          // B2(k, x)
float* CreateBMass2Var(int32_t n);       // B2's slope at the piece's left end
float* CreateBMassAVar(int32_t n);       // Ai's slope at the piece's left end
float* CreateBMassA1();                  // 1/6, 1/6, -1/3, 0
float* CreateBMass21();                  // 0, 1/2, 1/2, 0
float* CreateBMass2Var1();               // 0, -1, 1, 0
float* CreateBMassAVar1();               // -1/2, 1, -1/2, 0

void DeleteBsMass(float* table);  // null is ignored

struct BsMassDeleter {
  void operator()(float* table) const { DeleteBsMass(table); }
};
using BsMass = std::unique_ptr<float[], BsMassDeleter>;

// p[i + j] + q[i + j]: two tables summed entry by entry.
float fBSX21(int32_t i, int32_t j, const float* p, const float* q);
// p[i * n + s] + c * q[i * n + s]: with a B2 table p and an Ai table q, the
// weight of Bi with factor c for block i, sample s.
float fBSX2(int32_t i, int32_t s, int32_t n, const float* p, const float* q, float c);

#endif
