/*
 * Turns the record's effect and pattern kinds into one index, and that index into a list of
 * outlets with their enabled states. GeometryEnables picks an ECase row by the index, then
 * overrides its first two columns by emitter type. Nothing here touches a control; the caller
 * applies the list.
 */
#include "dialog/EnableRules.h"

int EffectNumber(uint8_t effectKind, uint8_t patternKind) {
  switch (effectKind) {
    case 1: return patternKind - 1;
    case 2: return patternKind + 2;
    case 3: return patternKind + 5;
    default: return 0;
  }
}

int EffectNumber(const TFilterParams& p) { return EffectNumber(p.EffectKind, p.PatternKind); }

// Inverse of EffectNumber for items 0 to 9: item 4 gives kind 2, pattern 2, and 2 + 2 is 4 again.
void EffectFromItem(int item, uint8_t* effectKind, uint8_t* patternKind) {
  if (item <= 2) {
    *effectKind = 1;
    *patternKind = static_cast<uint8_t>(item + 1);
  } else if (item <= 5) {
    *effectKind = 2;
    *patternKind = static_cast<uint8_t>(item - 2);
  } else {
    *effectKind = 3;
    *patternKind = static_cast<uint8_t>(item - 5);
  }
}

// The order is tied to ECase's columns, as one index reads both; move a name and its column
// together.
const char* const kECaseOutlets[kECaseColumns] = {
    "iPatternKind", "iGrowDirect", "iRandomSeed", "iMinInterval", "iMaxIterations",
    "iCompleteness", "iCompletenessDist", "iDispers", "iLoseInitDir", "iPLength",
    "iPWidth", "iIntervDepend", "iTurn", "iTurn1", "iMaxTriangles1",
};

const uint8_t ECase[kECaseRows][kECaseColumns] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0},
    {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
};

int ECaseRow(int effectIndex) {
  switch (effectIndex) {
    case 3: return 1;
    case 4: case 5: return 2;
    case 6: case 7: return 3;
    case 8: case 9: return 4;
    default: return 0;
  }
}

std::vector<ControlEnable> GeometryEnables(const TFilterParams& p, const DocumentFacts& doc) {
  const int effect = EffectNumber(p);
  // Four planes are RGB with transparency but plain CMYK.
  const bool layerHasAlpha = doc.planes >= 4 && (doc.planes > 4 || !doc.cmyk);
  // Indexes 6 and up come from kind 3: pattern 1 gives 1 + 5 = 6.
  const bool singleObject = effect > 5;
  std::vector<ControlEnable> out = {
      {"iBkColor", p.AlphaCut != 0 && !layerHasAlpha},
      {"iPath", !singleObject && doc.hasWorkPath},
      {"iSelection", !singleObject},
      {"iEmitter", !singleObject},
      {"iCenter", CenterCrossHairVisible(p)},
      {"iRotate", singleObject},
  };
  const uint8_t* row = ECase[ECaseRow(effect)];
  const bool generated = p.EmitterType == 2;
  for (int c = 0; c < kECaseColumns; ++c) {
    bool on = row[c] != 0;
    if (c == 0 && !generated) on = false;  // the emitter shape means nothing for a path or selection
    // Growth direction stays on for a path or selection even where the row holds 0, as row 3 does
    // for effect 6.
    if (c == 1 && !generated) on = true;
    out.push_back({kECaseOutlets[c], on});
  }
  return out;
}

std::vector<ControlEnable> MaterialEnables(const TFilterParams& p) {
  const bool glass = p.UseGlass != 0;
  return {{"iRefraction", glass}, {"iOpticCoefficient", glass}, {"iAberration", glass}};
}

bool CenterCrossHairVisible(const TFilterParams& p) { return p.EffectKind == 3; }
