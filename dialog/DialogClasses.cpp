#include "dialog/DialogClasses.h"

#include <memory>

#include "dialog/ClickableTextGVP.h"
#include "dialog/MyBlickGVP.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyColorButtonGVP.h"
#include "dialog/MyImgButtonGVP.h"
#include "dialog/MyListGVP.h"
#include "dialog/MyRotorGVP.h"
#include "dialog/MySliderGVP.h"
#include "dialog/MyTextFieldIntegerGVP.h"
#include "dialog/MyTextFieldRangeGVP.h"
#include "dialog/RangeEditControllerGVP.h"
#include "dialog/TileableImgGVP.h"
#include "platform/ui/Layout.h"

void RegisterDialogClasses() {
  ui::RegisterViewClass<ClickableTextGVP>("ClickableTextGVP");
  ui::RegisterViewClass<MyBlickGVP>("MyBlickGVP");
  ui::RegisterViewClass<MyBlickStepperGVP>("MyBlickStepperGVP");
  ui::RegisterViewClass<MyBlickTextFieldGVP>("MyBlickTextFieldGVP");
  ui::RegisterViewClass<MyCheckBoxGVP>("MyCheckBoxGVP");
  ui::RegisterViewClass<MyColorButtonGVP>("MyColorButtonGVP");
  ui::RegisterViewClass<MyImgButtonGVP>("MyImgButtonGVP");
  ui::RegisterViewClass<MyListGVP>("MyListGVP");
  ui::RegisterViewClass<MyRotorGVP>("MyRotorGVP");
  ui::RegisterViewClass<MySliderGVP>("MySliderGVP");
  ui::RegisterViewClass<MyTextFieldIntegerGVP>("MyTextFieldIntegerGVP");
  ui::RegisterViewClass<MyTextFieldRangeGVP>("MyTextFieldRangeGVP");
  ui::RegisterViewClass<TileableImgGVP>("TileableImgGVP");
  ui::RegisterObjectClass("RangeEditControllerGVP", [] { return std::make_unique<RangeEditControllerGVP>(); });
}
