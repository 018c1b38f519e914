/*
 * Turns the working size, zoom and centre settings into the numbers one pass grows and draws with.
 * MakeEngineFrame returns early when the working or the scaled whole image is empty, so
 * hasGeometry has to be checked before the later fields are used. Progress throttling and the
 * freeing of an emitter's arrays also live here.
 */
#include <cmath>
#include <cstdlib>

#include "engine/EngineStages.h"
#include "engine/GrowthBudget.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"

EngineFrame MakeEngineFrame(const TFilterParams& p) {
  EngineFrame fr;
  fr.w = _width;
  fr.h = _height;
  const double scale = ScaleF;
  // A zoom that is not a positive finite number leaves no whole image to grow over.
  const bool zoomOk = std::isfinite(scale) && scale > 0;
  fr.f = zoomOk ? ClampToInt(_widthIn / scale, 0, INT32_MAX) : 0;
  fr.fh = zoomOk ? ClampToInt(_heightIn / scale, 0, INT32_MAX) : 0;
  // f < 1 (an image narrower than one working pixel) would divide by zero below.
  fr.hasGeometry = fr.w > 0 && fr.h > 0 && fr.f >= 1 && fr.fh >= 1;
  if (!fr.hasGeometry) return fr;

  fr.r = static_cast<float>(fr.w) / static_cast<float>(fr.f);
  if (fr.r == 0 || DialogActive != 1) fr.r = 1;
  // CenterX -100 is the left edge and 100 the right: with _widthIn 3000 and scale 4, 0 gives 375
  // before Starti is taken off. CenterY is negated because y grows downward.
  fr.cx = (p.CenterX / 200.0 + 0.5) * _widthIn / scale - Starti;
  fr.cy = (-p.CenterY / 200.0 + 0.5) * _heightIn / scale - Startj;
  if (p.EffectKind == 3) {
    fr.ox = static_cast<float>(fr.cx - 0.5 * fr.w);
    fr.oy = static_cast<float>(fr.cy - 0.5 * fr.h);
  } else if (p.EmitterType == 2) {
    fr.ox = static_cast<float>(fr.cx - 0.5 * fr.f);
    fr.oy = static_cast<float>(fr.cy - 0.5 * fr.fh);
  } else {
    fr.ox = static_cast<float>(fr.f * (p.CenterX / 200.0));
    fr.oy = static_cast<float>(fr.fh * (p.CenterY / -200.0));
  }
  fr.stepBase = p.MinInterval / 100.0f * static_cast<float>(fr.f);
  return fr;
}

void EngineProgress::Report(double done) {
  constexpr auto kRepeatEvery = std::chrono::milliseconds(500);
  const int32_t percent = ClampToInt(done, 0, 100);
  const auto now = std::chrono::steady_clock::now();
  // A changed percentage goes out at once; an unchanged one waits until 500 ms have passed since
  // the last.
  if (percent == last_ && now - sent_ < kRepeatEvery) return;
  last_ = percent;
  sent_ = now;
  SETPROGRESSOR(static_cast<float>(percent), 100);
}

Emitter::~Emitter() {
  std::free(points);
  std::free(ribs);
}
