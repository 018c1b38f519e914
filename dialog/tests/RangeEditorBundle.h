// A plug-in bundle in a temporary folder that carries the range editor's
// layout, installed as the dialog's bundle while it lives; the folder and
// the loaded editor go when it is destroyed.
#ifndef TESSERLACE_DIALOG_TESTS_RANGEEDITORBUNDLE_H
#define TESSERLACE_DIALOG_TESTS_RANGEEDITORBUNDLE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialog/DialogGlobals.h"
#include "dialog/RangeEditControllerGVP.h"
#include "dialog/RangeEditor.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Robot.h"

class RangeEditorBundle {
 public:
  explicit RangeEditorBundle(const std::string& name) {
    root_ = std::filesystem::path(::testing::TempDir()) / (name + ".plugin");
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Contents" / "Resources");
    std::filesystem::copy_file(std::string(TESSERLACE_DIALOG_LAYOUTS) + "/RangeEditor.layout",
                               root_ / "Contents" / "Resources" / "RangeEditor.layout");
    bundle_.path = root_.string();
    pluginBundle = &bundle_;
  }
  ~RangeEditorBundle() {
    ReleaseRangeEditor();
    pluginBundle = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PluginBundle* get() { return &bundle_; }

 private:
  std::filesystem::path root_;
  PluginBundle bundle_;
};

// A field of whichever range editor is showing when the gesture is delivered.
inline ui::Robot::Locator RangeEditorField(MyTextFieldRangeGVP* (RangeEditControllerGVP::*which)() const) {
  return [which](ui::Window& w) -> std::optional<ui::Point> {
    if (!rangeEditController) return std::nullopt;
    return ui::Robot::CenterOf((rangeEditController->*which)())(w);
  };
}

#endif
