// A plug-in bundle in a fresh temporary folder, with PNG images drawn here;
// the folder goes when the bundle is destroyed.
#ifndef TESSERLACE_DIALOG_TESTS_TESTBUNDLE_H
#define TESSERLACE_DIALOG_TESTS_TESTBUNDLE_H

#include <filesystem>
#include <string>

#include "host/tests/TestSupport.h"
#include "platform/mac/Bundle.h"
#include "platform/ui/Image.h"

class TestBundle {
 public:
  explicit TestBundle(const std::string& name) {
    root_ = std::filesystem::path(dir_.path()) / (name + ".plugin");
    std::filesystem::create_directories(root_ / "Contents" / "Resources");
    bundle_.path = root_.string();
  }
  // A w x h picture of one colour, with a darker left half when `split`.
  void addImage(const std::string& name, int w, int h, ui::Color c, bool split = false) {
    ui::Image img(ui::Size{static_cast<double>(w), static_cast<double>(h)});
    {
      ui::ImageFocus f(img);
      f.context().setFillColor(c);
      f.context().fillRect(ui::MakeRect(0, 0, w, h));
      if (split) {
        f.context().setFillColor(ui::Color::Black());
        f.context().fillRect(ui::MakeRect(0, 0, w / 2.0, h));
      }
    }
    img.writePNG((root_ / "Contents" / "Resources" / (name + ".png")).string());
  }
  PluginBundle* get() { return &bundle_; }

 private:
  testsupport::TempDir dir_;
  std::filesystem::path root_;
  PluginBundle bundle_;
};

#endif
