/*
 * Keeps one process-wide map from a bundle identifier and class name to a factory, and makes
 * objects from it. A class must be registered before it can be instantiated; an unknown pair gives
 * null.
 */
#include "platform/ui/ClassRegistry.h"

#include "platform/mac/Bundle.h"

namespace ui {

ClassRegistry& ClassRegistry::shared() {
  static ClassRegistry* registry = new ClassRegistry();  // never destroyed: used from static teardown too
  return *registry;
}

bool ClassRegistry::registerClass(const std::string& bundleIdentifier, const std::string& className,
                                  Factory factory) {
  if (bundleIdentifier.empty() || className.empty() || !factory) return false;
  // emplace leaves an existing entry alone and reports false, so the first registration of a pair
  // wins.
  return classes_.emplace(std::make_pair(bundleIdentifier, className), std::move(factory)).second;
}

bool ClassRegistry::hasClass(const std::string& bundleIdentifier, const std::string& className) const {
  return classes_.count({bundleIdentifier, className}) != 0;
}

std::unique_ptr<Object> ClassRegistry::instantiate(const std::string& bundleIdentifier,
                                                   const std::string& className) const {
  auto it = classes_.find({bundleIdentifier, className});
  if (it == classes_.end()) return nullptr;
  Factory make = it->second;  // a copy: the constructor may register more classes
  return make();
}

void ClassRegistry::unregisterBundle(const std::string& bundleIdentifier) {
  // erase returns the entry after the removed one, which keeps the iterator valid while entries
  // disappear during the walk.
  for (auto it = classes_.begin(); it != classes_.end();)
    it = it->first.first == bundleIdentifier ? classes_.erase(it) : std::next(it);
}

std::unique_ptr<Object> NewObjectOfClassFromBundle(const PluginBundle* bundle, const std::string& name) {
  if (!bundle) return nullptr;
  return ClassRegistry::shared().instantiate(bundle->identifier, name);
}

}  // namespace ui
