// Classes found by name in a bundle: a bundle (the plug-in, or a bundle
// nested in it) makes its classes known under its identifier, and code that
// holds only the two names makes an object of the class.
#ifndef TESSERLACE_PLATFORM_UI_CLASSREGISTRY_H
#define TESSERLACE_PLATFORM_UI_CLASSREGISTRY_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/Object.h"

struct PluginBundle;

namespace ui {

class ClassRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Object>()>;

  static ClassRegistry& shared();

  // False (nothing changes) for an empty identifier or name, a missing
  // factory, or a class the bundle has already registered.
  bool registerClass(const std::string& bundleIdentifier, const std::string& className, Factory factory);
  template <class T>
  bool registerClass(const std::string& bundleIdentifier, const std::string& className) {
    return registerClass(bundleIdentifier, className, [] { return std::unique_ptr<Object>(new T()); });
  }
  bool hasClass(const std::string& bundleIdentifier, const std::string& className) const;
  // A new object of the class; null when the bundle has no such class.
  std::unique_ptr<Object> instantiate(const std::string& bundleIdentifier, const std::string& className) const;
  // Forgets every class of the bundle (it is being unloaded).
  void unregisterBundle(const std::string& bundleIdentifier);

 private:
  std::map<std::pair<std::string, std::string>, Factory> classes_;
};

// The class `name` of `bundle` (by its identifier), made new; null without
// the bundle or the class.
std::unique_ptr<Object> NewObjectOfClassFromBundle(const PluginBundle* bundle, const std::string& name);

}  // namespace ui

#endif
