// Window layouts loaded from text files (the format is in LAYOUTS.md):
// windows, views by class, frames, tags, titles, outlets and actions.
#ifndef TESSERLACE_PLATFORM_UI_LAYOUT_H
#define TESSERLACE_PLATFORM_UI_LAYOUT_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

struct PluginBundle;

namespace ui {

using ViewFactory = std::function<std::unique_ptr<View>(Rect frame)>;
using WindowFactory = std::function<std::unique_ptr<Window>(Rect contentRect, unsigned style)>;
using ObjectFactory = std::function<std::unique_ptr<Object>()>;

// The classes a layout may name. The standard controls are registered from
// the start; a program registers its own before loading.
void RegisterViewClass(const std::string& name, ViewFactory factory);
void RegisterWindowClass(const std::string& name, WindowFactory factory);
void RegisterObjectClass(const std::string& name, ObjectFactory factory);

template <class T>
void RegisterViewClass(const std::string& name) {
  RegisterViewClass(name, [](Rect f) { return std::unique_ptr<View>(new T(f)); });
}

// A loaded layout: it owns its windows and top-level objects.
class Layout {
 public:
  // Loads `path`; null with `*error` naming the line of the first fault.
  // `owner` answers the outlets and targets named "owner"; `resources`
  // supplies images named by image= (may be null).
  static std::unique_ptr<Layout> load(const std::string& path, Object* owner, const PluginBundle* resources,
                                      std::string* error);
  static std::unique_ptr<Layout> loadFromString(const std::string& text, const std::string& sourceName, Object* owner,
                                                const PluginBundle* resources, std::string* error);
  // "<resources>/<name>.layout" of a bundle.
  static std::unique_ptr<Layout> loadNamed(const PluginBundle* bundle, const std::string& name, Object* owner,
                                           std::string* error);

  Window* window(const std::string& name) const;
  Object* object(const std::string& name) const;  // any named element
  template <class T>
  T* find(const std::string& name) const {
    return dynamic_cast<T*>(object(name));
  }
  const std::vector<std::unique_ptr<Window>>& windows() const { return windows_; }
  const std::vector<std::unique_ptr<Object>>& topLevelObjects() const { return objects_; }

 private:
  friend class LayoutParser;
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::map<std::string, Object*> named_;
};

}  // namespace ui

#endif
