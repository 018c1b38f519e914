/*
 * Finds actions and outlets by name in two maps filled by registration; an unknown name gives
 * false.
 */
#include "platform/ui/Object.h"

namespace ui {

bool Object::respondsToSelector(const Selector& sel) const { return !sel.empty() && actions_.count(sel) != 0; }

bool Object::performAction(const Selector& sel, Object* sender) {
  auto it = actions_.find(sel);
  if (it == actions_.end()) return false;
  auto action = it->second;  // a copy: the action may re-register itself
  action(sender);
  return true;
}

bool Object::setOutlet(const std::string& name, Object* value, std::string* error) {
  auto it = outlets_.find(name);
  if (it == outlets_.end()) {
    if (error) *error = "no outlet \"" + name + "\"";
    return false;
  }
  // The closure made by RegisterOutlet checks the class, and a refused object leaves the slot as
  // it was.
  if (!it->second(value)) {
    if (error) *error = "outlet \"" + name + "\" cannot hold an object of that class";
    return false;
  }
  return true;
}

// Registering a selector again replaces its action.
void Object::RegisterAction(const Selector& sel, std::function<void(Object*)> action) {
  actions_[sel] = std::move(action);
}

}  // namespace ui
