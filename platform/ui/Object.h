// The root of the layer's objects: actions by selector name and named outlets,
// so that window layouts and target/action can reach methods by name.
#ifndef TESSERLACE_PLATFORM_UI_OBJECT_H
#define TESSERLACE_PLATFORM_UI_OBJECT_H

#include <functional>
#include <map>
#include <string>

namespace ui {

using Selector = std::string;  // "okPressed:"; empty is the null selector

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  bool respondsToSelector(const Selector& sel) const;
  // Runs the action registered under `sel`; false when there is none.
  bool performAction(const Selector& sel, Object* sender);

  bool hasOutlet(const std::string& name) const { return outlets_.count(name) != 0; }
  // Connects an outlet; false (with a reason) when there is no such outlet or
  // the object is not of the outlet's class.
  bool setOutlet(const std::string& name, Object* value, std::string* error);

  // Sent once after a window layout has made every object and connection.
  virtual void awakeFromNib() {}

 protected:
  void RegisterAction(const Selector& sel, std::function<void(Object* sender)> action);
  template <class T>
  void RegisterOutlet(const std::string& name, T** slot) {
    outlets_[name] = [slot](Object* value) {
      if (!value) { *slot = nullptr; return true; }
      T* typed = dynamic_cast<T*>(value);
      if (!typed) return false;
      *slot = typed;
      return true;
    };
  }

 private:
  std::map<Selector, std::function<void(Object*)>> actions_;
  std::map<std::string, std::function<bool(Object*)>> outlets_;
};

}  // namespace ui

#endif
