// An action target that notes when each action came (virtual clock) and what
// the sender showed then; and a picture helper for the snapshots.
#ifndef TESSERLACE_DIALOG_TESTS_ACTIONLOG_H
#define TESSERLACE_DIALOG_TESTS_ACTIONLOG_H

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Responder.h"

class ActionLog : public ui::Responder {
 public:
  struct Entry {
    double time;
    double value;
  };
  // `read` gives the value to note for the sender (0 without one).
  explicit ActionLog(std::function<double(ui::Object*)> read = nullptr, const std::string& sel = "act:")
      : read_(std::move(read)) {
    RegisterAction(sel, [this](ui::Object* sender) {
      entries.push_back({ui::Application::shared().now(), read_ ? read_(sender) : 0});
      if (then) then(sender);
    });
  }
  size_t count() const { return entries.size(); }
  std::vector<Entry> entries;
  std::function<void(ui::Object*)> then;  // runs after noting, inside the action

 private:
  std::function<double(ui::Object*)> read_;
};

// The colour of a window snapshot's pixel (x right, y down from the top).
inline std::vector<int> PixelOf(const std::string& png, int x, int y) {
  auto img = ui::Image::FromPNGFile(png);
  if (!img) return {};
  uint8_t p[4];
  img->pixelAt(x, y, p);
  return {p[0], p[1], p[2]};
}

#endif
