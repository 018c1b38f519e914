// A fresh headless application for each test: clock at 0, empty script.
#ifndef TESSERLACE_PLATFORM_UI_TESTS_HEADLESSFIXTURE_H
#define TESSERLACE_PLATFORM_UI_TESTS_HEADLESSFIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { backend_ = &ui::UseHeadlessBackend(); }
  void TearDown() override {
    EXPECT_TRUE(robot().errors().empty()) << robot().errors().front();
    ExpectScriptDelivered(robot());
  }
  // A script with steps left means the test stopped short of what it set up.
  static void ExpectScriptDelivered(const ui::Robot& r) { EXPECT_EQ(r.pending(), 0u) << r.undelivered(); }

  ui::Application& app() { return ui::Application::shared(); }
  ui::Robot& robot() { return backend_->robot(); }
  double now() { return app().now(); }

  // A visible key window of the given content size.
  std::unique_ptr<ui::Window> keyWindow(double w = 300, double h = 200) {
    auto win = std::make_unique<ui::Window>(ui::MakeRect(100, 100, w, h));
    win->makeKeyAndOrderFront();
    return win;
  }

  static std::string artifact(const std::string& name) { return std::string(TESSERLACE_ARTIFACTS_DIR) + "/" + name; }

 private:
  ui::HeadlessBackend* backend_ = nullptr;
};

// An object whose actions record who sent them.
class Recorder : public ui::Responder {
 public:
  explicit Recorder(const std::string& sel = "act:") { listen(sel); }
  void listen(const std::string& sel) {
    RegisterAction(sel, [this, sel](ui::Object* sender) {
      ++count;
      last = sender;
      log += sel;
    });
  }
  int count = 0;
  ui::Object* last = nullptr;
  std::string log;
};

#endif
