// DebugAlert and YesNoAlert as modal panels: alone, and inside a modal dialog.
#include <gtest/gtest.h>

#include "dialog/WindowedAlerts.h"
#include "host/Alerts.h"
#include "host/DialogGlue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// The alerts reach the windows through a global dialog glue. SetUp installs the windowed alerts
// and TearDown puts an empty glue back, so later tests don't open panels.
class AlertsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    UseWindowedAlerts();
  }
  void TearDown() override {
    SetDialogGlue(DialogGlue{});
    HeadlessTest::TearDown();
  }
  // The texts of the key window's labels.
  static std::vector<std::string> Texts() {
    // The texts come in the order the views were added, and buttons are left out by the cast.
    // Without a key window the list is empty.
    std::vector<std::string> out;
    if (Window* w = Application::shared().keyWindow())
      for (auto& v : w->contentView()->subviews())
        if (auto* t = dynamic_cast<TextField*>(v.get())) out.push_back(t->stringValue());
    return out;
  }
};

TEST_F(AlertsTest, WithoutADialogLayerOrOnTheHeadlessBackEndNoPanelOpens) {
  for (bool display : {false, true}) {
    SetDialogGlue(DialogGlue{});
    if (display) UseDisplayAlerts();  // as the plug-in composes them, here headless
    size_t windows = app().windows().size();
    // This step can run only if a modal loop starts. It must still be pending after both alerts,
    // which shows that neither opened a panel, and it is cleared so that it can't fire in the next
    // pass.
    robot().then([&] { ADD_FAILURE() << "a panel opened"; });
    EXPECT_EQ(YesNoAlert("nobody answers"), 0);  // no scripted answer: No
    DebugAlert("shown on standard error");
    EXPECT_EQ(app().windows().size(), windows);
    EXPECT_EQ(robot().pending(), 1u);
    robot().clear();
  }
}

TEST_F(AlertsTest, DebugAlertShowsPluginAlertWithOneOkButtonAndNoWindowOpen) {
  ASSERT_EQ(app().keyWindow(), nullptr);
  std::vector<std::string> texts;
  std::string title;
  // DebugAlert blocks until its panel closes, so the texts are copied out by a step inside its
  // loop and compared afterwards.
  robot().then([&] {
    texts = Texts();
    title = app().keyWindow() ? app().keyWindow()->title() : "";
    EXPECT_TRUE(app().keyWindow()->writeSnapshotPNG(artifact("alert_message.png")));
  });
  robot().click(Robot::ControlTitled("OK"));
  DebugAlert("Cannot load dialog from Xib");
  EXPECT_EQ(texts, (std::vector<std::string>{"Plugin Alert", "Cannot load dialog from Xib"}));
  EXPECT_EQ(title, "Plugin Alert");
  EXPECT_EQ(app().keyWindow(), nullptr);
  EXPECT_EQ(robot().pending(), 0u);
}

TEST_F(AlertsTest, YesNoAlertAnswersOneOnlyForYes) {
  struct Case {
    const char* name;
    std::function<void(Robot&)> answer;
    int32_t expected;
  };
  // The last case queues no step at all: the alert must still return, and count as No.
  const Case cases[] = {
      {"Yes", [](Robot& r) { r.click(Robot::ControlTitled("Yes")); }, 1},
      {"No", [](Robot& r) { r.click(Robot::ControlTitled("No")); }, 0},
      {"Return takes the default, Yes", [](Robot& r) { r.key(kKeyReturn); }, 1},
      {"no answer", [](Robot&) {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.answer(robot());
    EXPECT_EQ(YesNoAlert("Do you want to delete the preset file a.tslset ?"), c.expected);
  }
}

TEST_F(AlertsTest, ALineBreakShowsOnTwoLines) {
  // The height stays 0 if no label holds a line break, so a message split or flattened on the way
  // fails the comparison at the end.
  double height = 0, lineHeight = LineHeight(Font::systemFont(11));
  robot().then([&] {
    for (auto& v : app().keyWindow()->contentView()->subviews())
      if (auto* t = dynamic_cast<TextField*>(v.get()); t && t->stringValue().find('\n') != std::string::npos)
        height = t->frame().height();
    EXPECT_TRUE(app().keyWindow()->writeSnapshotPNG(artifact("alert_question.png")));
  });
  robot().click(Robot::ControlTitled("No"));
  EXPECT_EQ(YesNoAlert("The file a.tslset already exist!\n Do you want replace it?"), 0);
  EXPECT_DOUBLE_EQ(height, 2 * lineHeight + 2);  // two whole lines inside the field's 1-point inset
}

// Two modal loops are nested here. The Delete click runs its action inside the dialog's loop, and
// YesNoAlert starts a second loop there, which takes the next steps. Yes ends just the inner loop;
// the dialog is key again and its OK button ends the outer one.
TEST_F(AlertsTest, AnAlertInsideAModalDialogReturnsToTheDialog) {
  Window dialog(MakeRect(100, 100, 300, 200));
  // Neither Yes (1) nor No (0), so a Delete action that didn't run can't pass for an answer.
  int32_t answer = -1;
  struct Controller : Responder {
    explicit Controller(int32_t* answer) {
      RegisterAction("deletePressed:", [answer](Object*) {
        *answer = YesNoAlert("Do you want to delete the preset file x.tslset ?");
      });
      RegisterAction("okPressed:", [](Object*) { Application::shared().stopModalWithCode(1); });
    }
  } controller(&answer);
  // The content view owns the button; the pointer is for setting it up.
  auto* del = dialog.contentView()->add(std::make_unique<Button>(MakeRect(10, 10, 80, 30)));
  del->setTitle("Delete");
  del->setTarget(&controller);
  del->setAction("deletePressed:");
  auto* ok = dialog.contentView()->add(std::make_unique<Button>(MakeRect(200, 10, 80, 30)));
  ok->setTitle("OK");
  ok->setTarget(&controller);
  ok->setAction("okPressed:");
  robot().click(Robot::ControlTitled("Delete"));
  robot().then([&] {
    EXPECT_NE(app().keyWindow(), &dialog);
    EXPECT_EQ(app().modalDepth(), 2u);
  });
  robot().click(Robot::ControlTitled("Yes"));  // in the alert, which is key now
  robot().then([&] { EXPECT_EQ(app().keyWindow(), &dialog); });
  robot().click(Robot::ControlTitled("OK"));
  // The 1 here is the code given by okPressed:, while the answer checked next comes from the
  // alert.
  EXPECT_EQ(app().runModalForWindow(&dialog), 1);
  EXPECT_EQ(answer, 1);
}

}  // namespace
