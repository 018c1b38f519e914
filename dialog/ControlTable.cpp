#include "dialog/ControlTable.h"

#define KEY(s) PLUGIN_FOURCC(s[0], s[1], s[2], s[3])

// Geometry sliders in the order the dialog sets them up, then the material
// sliders in theirs. RandomSeed is stored as an integer but shown with
// decimals: the field's value is truncated when it is written back.
const SliderBinding kSliderBindings[kSliderCount] = {
    {"iRandomSeed", KEY("RndS"), false, DialogTab::Geometry},
    {"iMinInterval", KEY("MnIn"), false, DialogTab::Geometry},
    {"iMaxIterations", KEY("MxIt"), true, DialogTab::Geometry},
    {"iMaxTriangles", KEY("MxTr"), true, DialogTab::Geometry},
    {"iWidth", KEY("Wdth"), false, DialogTab::Geometry},
    {"iLength", KEY("Lngh"), false, DialogTab::Geometry},
    {"iCompleteness", KEY("Comp"), false, DialogTab::Geometry},
    {"iCompletenessDist", KEY("CmDs"), false, DialogTab::Geometry},
    {"iDispers", KEY("Dspr"), false, DialogTab::Geometry},
    {"iLoseInitDir", KEY("LsID"), false, DialogTab::Geometry},
    {"iPWidth", KEY("PWid"), false, DialogTab::Geometry},
    {"iPLength", KEY("PLen"), false, DialogTab::Geometry},
    {"iIntervDepend", KEY("InDp"), false, DialogTab::Geometry},
    {"iScale", KEY("Scle"), false, DialogTab::Geometry},
    {"iMaxTriangles1", KEY("MxT1"), true, DialogTab::Geometry},
    {"iTurn", KEY("Turn"), false, DialogTab::Geometry},
    {"iTurn1", KEY("Trn1"), false, DialogTab::Geometry},
    {"iShineStregth", KEY("ShSt"), false, DialogTab::Material},
    {"iShininess", KEY("Shin"), false, DialogTab::Material},
    {"iSelfIllumination", KEY("SlIl"), false, DialogTab::Material},
    {"iTransparency", KEY("Trns"), false, DialogTab::Material},
    {"iBump", KEY("BmpP"), false, DialogTab::Material},
    {"iRefraction", KEY("Rfrc"), false, DialogTab::Material},
    {"iOpticCoefficient", KEY("Keff"), false, DialogTab::Material},
    {"iAberration", KEY("Abbr"), false, DialogTab::Material},
    {"iLightStregth", KEY("LgMt"), false, DialogTab::Material},
};

const ParamKey& SliderKey(const SliderBinding& b) { return *FindParamKey(b.key); }

bool HasAllowedRange(const ParamKey& k) { return k.allowedMin != k.rangeMin || k.allowedMax != k.rangeMax; }
