#include "dialog/DialogClasses.h"

#include "dialog/AboutControllerGVP.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyColorButtonGVP.h"
#include "dialog/MyImgButtonGVP.h"
#include "dialog/MyTextFieldIntegerGVP.h"
#include "dialog/TileableImgGVP.h"
#include "platform/ui/Layout.h"

void RegisterDialogClasses() {
  ui::RegisterObjectClass("AboutControllerGVP", [] { return std::unique_ptr<ui::Object>(new AboutControllerGVP); });
  ui::RegisterViewClass<MyCheckBoxGVP>("MyCheckBoxGVP");
  ui::RegisterViewClass<MyColorButtonGVP>("MyColorButtonGVP");
  ui::RegisterViewClass<MyImgButtonGVP>("MyImgButtonGVP");
  ui::RegisterViewClass<MyTextFieldIntegerGVP>("MyTextFieldIntegerGVP");
  ui::RegisterViewClass<TileableImgGVP>("TileableImgGVP");
}
