// What the layer needs from a window system: a clock, a source of input
// events, and native windows to show the windows' images in.
#ifndef TESSERLACE_PLATFORM_UI_BACKEND_H
#define TESSERLACE_PLATFORM_UI_BACKEND_H

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"

namespace ui {

class NativeWindow;
class Window;

// The clipboard (cut, copy, paste) and the screen's selection (offered by
// selecting, pasted with the middle button).
enum class Pasteboard { Clipboard, Primary };

class Backend {
 public:
  enum class Wait {
    Event,    // *out holds the next event
    Timeout,  // the deadline came (or the clock moved): fire timers, ask again
    Starved,  // no input can come any more
  };

  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  virtual double now() = 0;
  virtual Wait waitForEvent(double deadline, Event* out) = 0;
  virtual std::unique_ptr<NativeWindow> createWindow(Window& window) = 0;
  virtual void beep() {}
  // The screen windows are placed on; without a screen, a stand-in one.
  virtual Size screenSize() { return Size{1280, 1024}; }
  // Without a window system the pasteboards live here, in this process.
  virtual void setPasteboardString(Pasteboard which, const std::string& text) { pasteboards_[which] = text; }
  virtual std::optional<std::string> pasteboardString(Pasteboard which) {
    auto it = pasteboards_.find(which);
    if (it == pasteboards_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<Pasteboard, std::string> pasteboards_;
};

}  // namespace ui

#endif
