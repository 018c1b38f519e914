// Which controls the dialog enables for the chosen effect, source, glass and
// transparency: the effect index and the ECase table as data, and the rules
// as pure functions of the record, so they are tested without a window.
#ifndef TESSERLACE_DIALOG_ENABLERULES_H
#define TESSERLACE_DIALOG_ENABLERULES_H

#include <cstdint>
#include <vector>

#include "host/Params.h"

// 0..9, one for each item of the effect pop-up: EffectKind 1 gives
// PatternKind - 1, kind 2 PatternKind + 2, kind 3 PatternKind + 5, anything
// else 0.
int EffectNumber(uint8_t effectKind, uint8_t patternKind);
int EffectNumber(const TFilterParams& p);
// The pop-up item i as (EffectKind, PatternKind).
void EffectFromItem(int item, uint8_t* effectKind, uint8_t* patternKind);

constexpr int kECaseRows = 5;
constexpr int kECaseColumns = 15;
extern const uint8_t ECase[kECaseRows][kECaseColumns];
extern const char* const kECaseOutlets[kECaseColumns];
// The row for an effect index: 3 → 1; 4, 5 → 2; 6, 7 → 3; 8, 9 → 4; else 0.
int ECaseRow(int effectIndex);

struct ControlEnable {
  const char* outlet;
  bool enabled;
};

// What the geometry rules need besides the record.
struct DocumentFacts {
  int planes = 3;            // the host's plane count
  bool cmyk = false;         // _SOURCECMYKMODE
  bool hasWorkPath = false;  // the document has a work path
};

// iBkColor, the three source radios, iCenter, iRotate and the ECase row
// (the first two columns only for the generated emitter), in that order.
std::vector<ControlEnable> GeometryEnables(const TFilterParams& p, const DocumentFacts& doc);
// The glass sliders follow UseGlass.
std::vector<ControlEnable> MaterialEnables(const TFilterParams& p);
// The centre cross-hair shows for the single-object effects (EffectKind 3).
bool CenterCrossHairVisible(const TFilterParams& p);

#endif
