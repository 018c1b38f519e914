// The probe filter loaded once, and a session whose selectors a test takes
// over, so that the test's code runs inside a real call through the library.
#ifndef TESSERLACE_HOSTAPP_TESTS_PROBEFIXTURE_H
#define TESSERLACE_HOSTAPP_TESTS_PROBEFIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "hostapp/HostSession.h"
#include "hostapp/PluginModule.h"

namespace probe {

using Hook = std::function<void(int16_t selector, FilterRecord* record, int16_t* result)>;
typedef void (*HookProc)(int16_t, FilterRecord*, intptr_t*, int16_t*, void*);
typedef void (*SetHookProc)(HookProc, void*);

inline const hostapp::PluginModule& Module() {
  static std::unique_ptr<hostapp::PluginModule> m = [] {
    std::string error;
    auto loaded = hostapp::PluginModule::Load(TESSERLACE_PROBE_BUNDLE, &error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  return *m;
}

inline void Trampoline(int16_t selector, FilterRecord* record, intptr_t*, int16_t* result, void* context) {
  (*static_cast<Hook*>(context))(selector, record, result);
}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setHook_ = reinterpret_cast<SetHookProc>(Module().Symbol("ProbeSetHook"));
    ASSERT_NE(setHook_, nullptr);
    session_ = std::make_unique<hostapp::HostSession>(Module());
  }
  void TearDown() override { setHook_(nullptr, nullptr); }

  // Runs `body` as the filter's Start; the result code it leaves.
  int16_t InStart(std::function<void(FilterRecord*, int16_t*)> body) {
    hook_ = [&](int16_t selector, FilterRecord* r, int16_t* result) {
      if (selector == filterSelectorStart) body(r, result);
    };
    setHook_(&Trampoline, &hook_);
    const int16_t result = session_->Call(filterSelectorStart);
    setHook_(nullptr, nullptr);
    return result;
  }

  std::unique_ptr<hostapp::HostSession> session_;
  SetHookProc setHook_ = nullptr;
  Hook hook_;
};

}  // namespace probe

#endif
