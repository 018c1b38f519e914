#include "dialog/DialogClasses.h"

#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyColorButtonGVP.h"
#include "dialog/MyImgButtonGVP.h"
#include "dialog/MyTextFieldIntegerGVP.h"
#include "dialog/TileableImgGVP.h"
#include "platform/ui/Layout.h"

void RegisterDialogClasses() {
  ui::RegisterViewClass<MyCheckBoxGVP>("MyCheckBoxGVP");
  ui::RegisterViewClass<MyColorButtonGVP>("MyColorButtonGVP");
  ui::RegisterViewClass<MyImgButtonGVP>("MyImgButtonGVP");
  ui::RegisterViewClass<MyTextFieldIntegerGVP>("MyTextFieldIntegerGVP");
  ui::RegisterViewClass<TileableImgGVP>("TileableImgGVP");
}
