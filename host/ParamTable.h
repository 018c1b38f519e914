// The table of the keyed settings: one row a setting, in the one
// persisted key order. The registry, the scripting descriptor, the preset
// files, the dialog's bindings and the bundle's manifest (generated from it
// at build time) all read it, so a setting is described here once.
#ifndef TESSERLACE_HOST_PARAMTABLE_H
#define TESSERLACE_HOST_PARAMTABLE_H

#include <cstddef>
#include <iterator>

#include "host/Params.h"

// Expands to two initialisers, so one use fills both the offset and the width member of ParamKey,
// which must stay adjacent and in that order. The record is 256 bytes long, so both casts keep the
// value. PARAM_FIELD(Diffuse) gives 144 and 8, PARAM_FIELD(EmitterType) gives 28 and 1.
// GetParamInt and SetParamInt pick the access size of an Integer row from this width: 1 means a
// single byte, 8 a colour slot, anything else four bytes. Changing a field's type in TFilterParams
// therefore changes how its row is read and written, and the row's kind must still match.
#define PARAM_FIELD(f) \
  static_cast<uint16_t>(offsetof(TFilterParams, f)), static_cast<uint8_t>(sizeof(TFilterParams::f))
// Yields the numeric code and its text from one literal, so the two cannot disagree. The literal
// needs exactly four characters: a shorter one packs its zero byte or is indexed past its end, and
// a longer one loses its tail in the code but keeps it in the text. Case counts, and codes must be
// unique, because FindParamKey returns the first row that matches. "MxTr" and "MxT1" are separate
// settings, and both are also spelled out in IsGrowerCount, so renaming either here alone would
// end the clamping of that count.
#define PARAM_KEY(s) PLUGIN_FOURCC(s[0], s[1], s[2], s[3]), s

// Key order is the persisted order. Labels keep the historic spellings: they
// are part of the preset file format.
inline constexpr ParamKey kParamKeys[] = {
    {PARAM_KEY("BkCl"), ParamKind::Integer, PARAM_FIELD(BackgroundColor), "Background Color", 0, 0, 0, 16777215, 0, 16777215},
    {PARAM_KEY("EmTp"), ParamKind::Integer, PARAM_FIELD(EmitterType), "Emitter Type", 2, 2, 0, 3, 0, 3},
    {PARAM_KEY("CtnX"), ParamKind::Float, PARAM_FIELD(CenterX), "Center X", 0, 0, -100, 100, -100, 100},
    {PARAM_KEY("CtnY"), ParamKind::Float, PARAM_FIELD(CenterY), "Center Y", 0, 0, -100, 100, -100, 100},
    {PARAM_KEY("RndM"), ParamKind::Flag, PARAM_FIELD(RenderMode), "RenderMode", 5, 5, 1, 7, 1, 7},
    {PARAM_KEY("MskK"), ParamKind::Flag, PARAM_FIELD(MaskKind), "MaskKind", 5, 5, 1, 6, 1, 6},
    {PARAM_KEY("PtrK"), ParamKind::Flag, PARAM_FIELD(PatternKind), "PatternKind", 3, 3, 1, 4, 1, 4},
    {PARAM_KEY("GrwD"), ParamKind::Flag, PARAM_FIELD(GrowDirect), "GrowDirect", 1, 1, 1, 8, 1, 8},
    {PARAM_KEY("RndS"), ParamKind::Integer, PARAM_FIELD(RandomSeed), "RandomSeed", 0, 0, 0, 100, 0, 300},
    {PARAM_KEY("MnIn"), ParamKind::Float, PARAM_FIELD(MinInterval), "MinInterval", 25, 25, 1, 100, 1, 300},
    {PARAM_KEY("MxIt"), ParamKind::Integer, PARAM_FIELD(MaxIterations), "MaxIterations", 3, 3, 2, 6, 2, 10},
    {PARAM_KEY("MxTr"), ParamKind::Integer, PARAM_FIELD(MaxTriangles), "MaxTriangles", 3, 3, 1, 15, 1, 30},
    {PARAM_KEY("Wdth"), ParamKind::Float, PARAM_FIELD(Width), "Width", 80, 80, 1, 150, 1, 300},
    {PARAM_KEY("Lngh"), ParamKind::Float, PARAM_FIELD(Length), "Lenght", 12, 12, 0, 35, 0, 70},
    {PARAM_KEY("Comp"), ParamKind::Float, PARAM_FIELD(Completeness), "Completance", 100, 100, 0, 100, 0, 100},
    {PARAM_KEY("CmDs"), ParamKind::Float, PARAM_FIELD(CompletenessDist), "CompletanceDist", 100, 100, 0, 100, 0, 100},
    {PARAM_KEY("Dspr"), ParamKind::Float, PARAM_FIELD(Dispers), "Dispers", 12.5, 12.5, 0, 100, 0, 200},
    {PARAM_KEY("LsID"), ParamKind::Float, PARAM_FIELD(LoseInitDir), "LoseInitDir", 15, 15, 0, 100, 0, 200},
    {PARAM_KEY("PLen"), ParamKind::Float, PARAM_FIELD(PLength), "PLenght", 10, 12, -100, 100, -200, 200},
    {PARAM_KEY("PWid"), ParamKind::Float, PARAM_FIELD(PWidth), "PWidth", 10, 10, -100, 100, -200, 200},
    {PARAM_KEY("InDp"), ParamKind::Float, PARAM_FIELD(IntervDepend), "IntervDepend", 0, 0, -100, 100, -200, 200},
    {PARAM_KEY("Scle"), ParamKind::Float, PARAM_FIELD(Scale), "Scale", 100, 100, 10, 150, 5, 200},
    {PARAM_KEY("Diff"), ParamKind::Integer, PARAM_FIELD(Diffuse), "Diffuse", 0xC0C0C0, 0xC0C0C0, 0, 16777215, 0, 16777215},
    {PARAM_KEY("Spec"), ParamKind::Integer, PARAM_FIELD(Specular), "Speculare", 0xFFFFFF, 0xFFFFFF, 0, 16777215, 0, 16777215},
    {PARAM_KEY("Shin"), ParamKind::Float, PARAM_FIELD(Shininess), "Shininess", 15, 15, 0, 150, 0, 300},
    {PARAM_KEY("ShSt"), ParamKind::Float, PARAM_FIELD(ShineStrength), "Shinstrength", 100, 100, 0, 500, 0, 999},
    {PARAM_KEY("SlIl"), ParamKind::Float, PARAM_FIELD(SelfIllumination), "SelfIllumination", 10, 10, 0, 150, 0, 300},
    {PARAM_KEY("Trns"), ParamKind::Float, PARAM_FIELD(Transparency), "Transparancy", 0, 0, 0, 100, 0, 100},
    {PARAM_KEY("BmpP"), ParamKind::Float, PARAM_FIELD(BumpPercent), "BumpPercent", 20, 20, -200, 200, -300, 300},
    {PARAM_KEY("Rfrc"), ParamKind::Float, PARAM_FIELD(Refraction), "Refraction", -50, -50, -100, 100, -200, 200},
    {PARAM_KEY("Keff"), ParamKind::Float, PARAM_FIELD(OpticCoefficient), "Koefficient", 75, 75, -100, 100, -200, 200},
    {PARAM_KEY("Abbr"), ParamKind::Float, PARAM_FIELD(Aberration), "Aberration", 20, 20, 0, 100, 0, 200},
    {PARAM_KEY("LgCl"), ParamKind::Integer, PARAM_FIELD(LightColor), "LightColor", 0xFFFFFF, 0xFFFFFF, 0, 16777215, 0, 16777215},
    {PARAM_KEY("LgAl"), ParamKind::Float, PARAM_FIELD(LightAlpha), "LightAlpha", 0, 0, -360, 360, -360, 360},
    {PARAM_KEY("LgBt"), ParamKind::Float, PARAM_FIELD(LightBeta), "LightBeta", 45, 45, 0, 90, 0, 90},
    {PARAM_KEY("LgMt"), ParamKind::Float, PARAM_FIELD(LightStrength), "LightMultiplay", 100, 100, 0, 150, 0, 300},
    {PARAM_KEY("UsBk"), ParamKind::Flag, PARAM_FIELD(UseBackLight), "UseBackLight", 1, 1, 0, 1, 0, 1},
    {PARAM_KEY("AlpC"), ParamKind::Flag, PARAM_FIELD(AlphaCut), "AlphaCut", 0, 0, 0, 1, 0, 1},
    {PARAM_KEY("UsGl"), ParamKind::Flag, PARAM_FIELD(UseGlass), "UseGlass", 1, 1, 0, 1, 0, 1},
    {PARAM_KEY("EfKn"), ParamKind::Flag, PARAM_FIELD(EffectKind), "EffectKind", 2, 2, 1, 3, 1, 3},
    {PARAM_KEY("Turn"), ParamKind::Float, PARAM_FIELD(Turn), "Turn", 270, 270, -360, 360, -360, 360},
    {PARAM_KEY("Trn1"), ParamKind::Float, PARAM_FIELD(Turn1), "Turn1", 180, 180, -360, 360, -360, 360},
    {PARAM_KEY("MxT1"), ParamKind::Integer, PARAM_FIELD(MaxTriangles1), "MaxTriangles1", 15, 15, 10, 40, 10, 40},
    {PARAM_KEY("RttX"), ParamKind::Float, PARAM_FIELD(RotateX), "RotateX", 0, 0, -360, 360, -360, 360},
    {PARAM_KEY("Alph"), ParamKind::Float, PARAM_FIELD(Alpha), "Alpha", 0, 0, -360, 360, -360, 360},
    {PARAM_KEY("Beta"), ParamKind::Float, PARAM_FIELD(Beta), "Beta", 45, 45, 0, 90, 0, 90},
};

#undef PARAM_FIELD
#undef PARAM_KEY

// Taken from the array, so a new row is counted without a second edit; the cast lets int loop
// counters compare with it without a sign mismatch. RebuildGeometry, the mesh and pattern pointers
// and the reserved bytes have no row, so a loop over the table leaves them alone. In a row, the
// six numbers after the label are the default, the double-click default, the dialog range and the
// allowed range: PLen starts at 10, returns to 12 on a double-click, and runs from -100 to 100,
// widening to at most -200 to 200.
constexpr int kParamKeyCount = static_cast<int>(std::size(kParamKeys));

#endif
