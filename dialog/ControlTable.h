// Which control shows which setting: one row a slider, in the order the
// dialog configures them. Ranges, allowed ranges and double-click defaults
// come from the parameter table (host/Params.h), so a setting is described
// in one place.
#ifndef TESSERLACE_DIALOG_CONTROLTABLE_H
#define TESSERLACE_DIALOG_CONTROLTABLE_H

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "host/Params.h"

enum class DialogTab : uint8_t { Geometry = 0, Material = 1 };

struct SliderBinding {
  const char* outlet;  // the controller's outlet, "iRandomSeed"
  uint32_t key;        // the setting's four-character key
  bool integer;        // whole numbers in the field (setIsInteger: 1)
  DialogTab tab;       // the tab that loads it; also its action
};

#define SLIDER_KEY(s) PLUGIN_FOURCC(s[0], s[1], s[2], s[3])

// Geometry sliders in the order the dialog sets them up, then the material
// sliders in theirs. RandomSeed is stored as an integer but shown with
// decimals: the field's value is truncated when it is written back.
inline constexpr SliderBinding kSliderBindings[] = {
    {"iRandomSeed", SLIDER_KEY("RndS"), false, DialogTab::Geometry},
    {"iMinInterval", SLIDER_KEY("MnIn"), false, DialogTab::Geometry},
    {"iMaxIterations", SLIDER_KEY("MxIt"), true, DialogTab::Geometry},
    {"iMaxTriangles", SLIDER_KEY("MxTr"), true, DialogTab::Geometry},
    {"iWidth", SLIDER_KEY("Wdth"), false, DialogTab::Geometry},
    {"iLength", SLIDER_KEY("Lngh"), false, DialogTab::Geometry},
    {"iCompleteness", SLIDER_KEY("Comp"), false, DialogTab::Geometry},
    {"iCompletenessDist", SLIDER_KEY("CmDs"), false, DialogTab::Geometry},
    {"iDispers", SLIDER_KEY("Dspr"), false, DialogTab::Geometry},
    {"iLoseInitDir", SLIDER_KEY("LsID"), false, DialogTab::Geometry},
    {"iPWidth", SLIDER_KEY("PWid"), false, DialogTab::Geometry},
    {"iPLength", SLIDER_KEY("PLen"), false, DialogTab::Geometry},
    {"iIntervDepend", SLIDER_KEY("InDp"), false, DialogTab::Geometry},
    {"iScale", SLIDER_KEY("Scle"), false, DialogTab::Geometry},
    {"iMaxTriangles1", SLIDER_KEY("MxT1"), true, DialogTab::Geometry},
    {"iTurn", SLIDER_KEY("Turn"), false, DialogTab::Geometry},
    {"iTurn1", SLIDER_KEY("Trn1"), false, DialogTab::Geometry},
    {"iShineStregth", SLIDER_KEY("ShSt"), false, DialogTab::Material},
    {"iShininess", SLIDER_KEY("Shin"), false, DialogTab::Material},
    {"iSelfIllumination", SLIDER_KEY("SlIl"), false, DialogTab::Material},
    {"iTransparency", SLIDER_KEY("Trns"), false, DialogTab::Material},
    {"iBump", SLIDER_KEY("BmpP"), false, DialogTab::Material},
    {"iRefraction", SLIDER_KEY("Rfrc"), false, DialogTab::Material},
    {"iOpticCoefficient", SLIDER_KEY("Keff"), false, DialogTab::Material},
    {"iAberration", SLIDER_KEY("Abbr"), false, DialogTab::Material},
    {"iLightStregth", SLIDER_KEY("LgMt"), false, DialogTab::Material},
};

#undef SLIDER_KEY

constexpr size_t kSliderCount = std::size(kSliderBindings);

// The parameter row of a binding (never null for the table's rows).
const ParamKey& SliderKey(const SliderBinding& b);
// True when the range editor is offered (an allowed range wider than the range).
bool HasAllowedRange(const ParamKey& k);

#endif
