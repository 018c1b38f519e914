// Which control shows which setting: one row a slider, in the order the
// dialog configures them. Ranges, allowed ranges and double-click defaults
// come from the parameter table (host/Params.h), so a setting is described
// in one place.
#ifndef TESSERLACE_DIALOG_CONTROLTABLE_H
#define TESSERLACE_DIALOG_CONTROLTABLE_H

#include <cstddef>
#include <cstdint>

#include "host/Params.h"

enum class DialogTab : uint8_t { Geometry = 0, Material = 1 };

struct SliderBinding {
  const char* outlet;  // the controller's outlet, "iRandomSeed"
  uint32_t key;        // the setting's four-character key
  bool integer;        // whole numbers in the field (setIsInteger: 1)
  DialogTab tab;       // the tab that loads it; also its action
};

constexpr size_t kSliderCount = 26;
extern const SliderBinding kSliderBindings[kSliderCount];

// The parameter row of a binding (never null for the table's rows).
const ParamKey& SliderKey(const SliderBinding& b);
// True when the range editor is offered (an allowed range wider than the range).
bool HasAllowedRange(const ParamKey& k);

#endif
