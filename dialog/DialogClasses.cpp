#include "dialog/DialogClasses.h"

#include "dialog/ClickableTextGVP.h"
#include "dialog/MyBlickGVP.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyColorButtonGVP.h"
#include "dialog/MyImgButtonGVP.h"
#include "dialog/MyListGVP.h"
#include "dialog/MyRotorGVP.h"
#include "dialog/MyTextFieldIntegerGVP.h"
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
  ui::RegisterViewClass<MyTextFieldIntegerGVP>("MyTextFieldIntegerGVP");
  ui::RegisterViewClass<TileableImgGVP>("TileableImgGVP");
}
