// The root of the layer's objects: actions by selector name and named outlets,
// so that window layouts and target/action can reach methods by name.
#ifndef TESSERLACE_PLATFORM_UI_OBJECT_H
#define TESSERLACE_PLATFORM_UI_OBJECT_H

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ui {

using Selector = std::string;  // "okPressed:"; empty is the null selector

// Says whether an object still exists. An action, a nested modal loop or a
// timer may free the window and every view in it, so code that runs one and
// then goes on takes a guard first and checks it after the call.
class ObjectGuard {
 public:
  ObjectGuard() = default;
  bool alive() const { return !life_.expired(); }
  explicit operator bool() const { return alive(); }

 private:
  friend class Object;
  explicit ObjectGuard(std::weak_ptr<const char> life) : life_(std::move(life)) {}
  std::weak_ptr<const char> life_;
};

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

  ObjectGuard guard() const { return ObjectGuard(life_); }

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
  std::shared_ptr<const char> life_ = std::make_shared<const char>(0);
};

}  // namespace ui

#endif
