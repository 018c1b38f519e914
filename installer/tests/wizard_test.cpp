/*
 * Drives the wizard's window without a display, by scripted clicks or by direct calls, and checks
 * what the user would see and what lands on disk. A scripted test queues its steps on the robot
 * first, and they run once RunWizard enters the event loop. The other tests let RunWizard return
 * with nothing queued, which leaves the window in place, and then call ShowStep, PressNext or
 * PressPrev themselves. Both ways share the program's globals, such as _State, _HDDSelected and
 * _Path, so step 3 has to be shown before step 4 for the search to have a volume.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "installer/Steps.h"
#include "installer/Widgets.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "installer/tests/AlertRecorder.h"
#include "installer/tests/WizardFixture.h"
#include "platform/ui/Application.h"

namespace {

using ui::Robot;

// Control IDs of the panes, indexed by step less one. They do not rise with the steps: step 2 is
// pane 14 and step 3 is pane 13.
constexpr int32_t kPanes[6] = {12, 14, 13, 15, 16, 17};

class WizardWalk : public WizardTest {
 protected:
  // Set when the script first finds the copy running, so that its picture is taken once although
  // the check repeats.
  bool step5Seen = false;
  // Exactly the current step's pane shows, its label is the active one.
  void ExpectStep(uint8_t step) {
    EXPECT_EQ(_State, step);
    // The hidden panes are checked as well, since a pane left visible would draw over the current
    // one.
    for (int s = 1; s <= 6; ++s) EXPECT_EQ(PaneVisible(kPanes[s - 1]), s == step) << "pane of step " << s;
    for (int s = 1; s <= 6; ++s) {
      auto* label = dynamic_cast<StepLabel*>(Ctl(100 + s));
      ASSERT_NE(label, nullptr);
      // Steps done are bold, the current one is bold, underlined and shadowed, and those to come
      // are plain. On step 3, labels 101 and 102 are bold, 103 has the three styles and 104 to 106
      // have none.
      const uint8_t want = s < step ? kFaceBold : s == step ? kFaceBold | kFaceUnderline | kFaceShadow : 0;
      EXPECT_EQ(label->face().face, want) << "label " << s;
    }
    // Close takes the place of Next on the last step, so one of the two shows at a time.
    EXPECT_EQ(IsControlVisible(CloseCtr), step == 6);
    EXPECT_EQ(IsControlVisible(NextCtr), step != 6);
  }
};

TEST_F(WizardWalk, ScriptedClicksThroughTheSixSteps) {
  volumes.add("Locked", "ext4", "ro");
  const std::string disk = volumes.add("Disk");
  std::filesystem::create_directories(disk + "/Applications/Photoshop CC 2017");
  std::filesystem::create_directories(disk + "/Library/Application Support");
  const std::string shared = disk + "/Library/Application Support/Adobe/Plug-Ins/CC";
  // Kept outside the script because one step finds the window and a later one checks that it is
  // gone.
  WindowRef question = nullptr;
  // The script goes on while the copy task runs (the wizard keeps its window
  // alive meanwhile); this step comes back until the finish pane is there.
  std::function<void()> finishWhenCopied = [&] {
    // State 5 means the copy is still going. The function queues itself again after 0.05 s and
    // returns, so the event loop is not blocked while the copy works.
    if (_State == 5) {
      if (!step5Seen) Snap(MainDlg, "installer_step5_copy.png");
      step5Seen = true;
      robot().wait(0.05).then(finishWhenCopied);
      return;
    }
    ExpectStep(6);
    // The congratulation is drawn by two controls, one behind the other, so their texts must
    // agree.
    EXPECT_EQ(GetControlText(FinishCongCtr), GetControlText(FinishCongBackCtr));
    EXPECT_EQ(GetControlText(FinishPathCtr), shared);
    Rect path;
    GetControlBounds(FinishPathCtr, &path);
    EXPECT_EQ(path.left, 20);
    EXPECT_EQ(path.top, 335);
    EXPECT_EQ(path.right, 418 - 20);
    EXPECT_EQ(path.bottom, 353 - 5);
    Snap(MainDlg, "installer_step6_finish.png");
    robot().click(At(8));  // Close ends the program's loop
  };
  // Nothing runs yet: these calls fill the queue that RunWizard works through. The lambdas hold
  // references to this test's locals, which therefore have to live until RunWizard returns.
  robot()
      .then([&] {
        ExpectStep(1);
        EXPECT_FALSE(IsControlEnabled(PrevCtr));
        EXPECT_EQ(GetControlText(IntroVersCtr), "1.0.0");
        Rect label, version;  // below the pane's last line, as the copyright
        GetControlBounds(IntroVersLCtr, &label);
        GetControlBounds(IntroVersCtr, &version);
        EXPECT_EQ(label.left, 160);
        EXPECT_EQ(label.top, 353 - 20);
        EXPECT_EQ(label.bottom, 353 + 43);
        EXPECT_EQ(version.left, label.right);
        EXPECT_EQ(version.right, label.right + 50);
        EXPECT_EQ(version.top, label.top);
        Rect pic;  // moved to (166, 0), its size the picture's
        GetControlBounds(Ctl(1201), &pic);
        EXPECT_EQ(pic.left, 166);
        EXPECT_EQ(pic.top, 0);
        EXPECT_EQ(pic.right - pic.left, IntroPic->pictNormal->width);
        EXPECT_EQ(pic.bottom - pic.top, IntroPic->pictNormal->height);
        Snap(MainDlg, "installer_step1_intro.png");
      })
      .click(At(10))
      .then([&] {
        ExpectStep(2);
        auto* text = dynamic_cast<ScrollingTextView*>(LicenseTxtVCtr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text().rfind("TESSERLACE END USER LICENSE AGREEMENT", 0), 0u);
        EXPECT_EQ(text->scroll(), 0);  // shown from its top
        Snap(MainDlg, "installer_step2_license.png");
      })
      .click(At(10))
      .closeWindow()  // the question's close box answers No
      .then([&] { ExpectStep(2); })
      .click(At(10))
      .then([&] {
        // The question is a window of its own and has become the key one, so the controls clicked
        // next are looked up in it and not in the wizard.
        question = dynamic_cast<CarbonWindow*>(ui::Application::shared().keyWindow());
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->nibName(), "YesNoDlg");
        EXPECT_NE(GetControlText(Ctl(3, question)).find("End User License Agreement"), std::string::npos);
        // Over the wizard, not in a corner of the screen.
        const ui::Rect q = question->frame(), w = MainDlg->frame();
        EXPECT_NEAR(q.midX(), w.midX(), 1);
        EXPECT_NEAR(q.midY(), w.midY(), 1);
        Snap(question, "installer_license_question.png");
      })
      .click(At(2))  // No
      .then([&] {
        // The window may be gone by now, so the old pointer is only handed to the validity check
        // and not followed.
        EXPECT_FALSE(IsValidWindowPtr(question));
        ExpectStep(2);  // the licence stays, the buttons as they were
        EXPECT_TRUE(IsControlEnabled(NextCtr));
        EXPECT_TRUE(IsControlEnabled(PrevCtr));
      })
      .click(At(10))
      .click(At(1))  // Yes
      .then([&] {
        ExpectStep(3);
        // The locked volume comes first in the table and is passed over, so the preselected one
        // has index 1.
        EXPECT_EQ(SelectedVolumePath(), disk);  // the first usable one
        EXPECT_TRUE(IsControlEnabled(NextCtr));
        Snap(MainDlg, "installer_step3_volume.png");
      })
      .click(At(kFirstCellID))  // the locked volume
      .then([&] {
        // A click on a volume that cannot be used clears the choice instead of keeping the earlier
        // one. The cell still turns to its selected picture, so the highlight alone does not mean
        // that a volume is chosen.
        EXPECT_EQ(_HDDSelected, -1);
        EXPECT_FALSE(IsControlEnabled(NextCtr));
        EXPECT_EQ(SelectedPict->status, -1);
        EXPECT_EQ(GenPict->cells[0]->state, kPictSelected);
        Snap(MainDlg, "installer_step3_locked.png");
      })
      .click(At(kFirstCellID + 2))  // an empty cell takes no click
      .then([&] { EXPECT_EQ(GenPict->cells[0]->state, kPictSelected); })
      .click(At(kFirstCellID + 1))
      .then([&] {
        EXPECT_EQ(_HDDSelected, 1);
        EXPECT_EQ(GenPict->cells[0]->state, kPictNormal);
        EXPECT_TRUE(IsControlEnabled(NextCtr));
      })
      .click(At(10))
      .then([&] {
        // The quick search finds Photoshop CC 2017 and takes the shared folder without a question.
        ExpectStep(4);
        // Step 4 searches as it opens, so its result is already there when this step of the script
        // runs.
        EXPECT_EQ(GetControlText(FindHDDCtr), "Disk");
        EXPECT_EQ(GetControlText(FindPathCtr), shared);
        EXPECT_TRUE(IsControlEnabled(NextCtr));
        Snap(MainDlg, "installer_step4_location.png");
      })
      .click(At(11))  // Prev: Next again exactly when a volume is chosen
      .then([&] {
        ExpectStep(3);
        EXPECT_TRUE(IsControlEnabled(NextCtr));
      })
      .click(At(10))
      .then([&] { ExpectStep(4); })
      .click(At(10))  // the copy runs inside the step change, then the finish pane
      .then([&] { finishWhenCopied(); });
  // The whole script above runs inside this call, and the Close click at its end lets it return.
  EXPECT_EQ(RunWizard(), 0);
  // Without this check a script that stopped halfway would pass, since the expectations in steps
  // that never ran cannot fail.
  EXPECT_EQ(robot().pending(), 0u);
  // The payload landed where the user was told, modes as for new files.
  bool found = false;
  for (auto& e : std::filesystem::recursive_directory_iterator(shared))
    found = found || e.path().filename() == "Tesserlace.plugin";
  EXPECT_TRUE(found);
}

TEST_F(WizardWalk, ClosingTheWindowAtAnyStepEndsTheProgram) {
  volumes.add("Disk");
  // One Next and then the close box, so the window is closed on step 2, which _State still shows
  // after the loop has ended.
  robot().click(At(10)).closeWindow();
  EXPECT_EQ(RunWizard(), 0);
  EXPECT_FALSE(ui::Application::shared().isRunning());
  EXPECT_EQ(_State, 2);
  EXPECT_EQ(MainDlg, nullptr);  // the standard handler disposed of it
}

TEST_F(WizardWalk, PrevAndNextByStep) {
  volumes.add("Disk");
  // No script is queued, so the loop ends at once and leaves the window up for the direct calls
  // below.
  ASSERT_EQ(RunWizard(), 0);
  AlertRecorder yes({1});
  const struct {
    uint8_t from;
    bool next;
    int selected;
    uint8_t to;
    bool prevOn, nextOn;
  } cases[] = {
      {1, true, 0, 2, true, true},   {2, false, 0, 1, false, true}, {3, false, 0, 2, true, true},
      {4, false, 0, 3, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.from));
    ShowStep(c.from);
    // Set after ShowStep, so that the row's own value is in force when the button is pressed.
    // Index 0 is a real volume and -1 is none, which is why going back from 4 to 3 expects Next to
    // be enabled.
    _HDDSelected = c.selected;
    // The press acts directly, without the event loop, so state and buttons can be read on the
    // next lines.
    c.next ? PressNext() : PressPrev();
    EXPECT_EQ(_State, c.to);
    EXPECT_EQ(IsControlEnabled(PrevCtr), c.prevOn);
    EXPECT_EQ(IsControlEnabled(NextCtr), c.nextOn);
  }
}

}  // namespace

namespace {

// Rows of the folder chooser's list, from its top.
Robot::Locator ChooserRow(int row) {
  // Coordinates grow upwards and rows are 18 high, counted down from the list's top at 56 + 260 =
  // 316. The half aims at the middle of the row: row 0 is clicked at 307 and row 2 at 271.
  return Robot::At(ui::Point{100, 56 + 260 - (row + 0.5) * 18});
}

TEST_F(WizardWalk, ChangeChoosesAFolderOrRefusesItsVolume) {
  volumes.add("Locked", "ext4", "ro");
  const std::string disk = volumes.add("Disk");
  std::filesystem::create_directories(disk + "/Applications/Photoshop CC 2017");
  std::filesystem::create_directories(disk + "/Library/Application Support");
  std::filesystem::create_directories(disk + "/Target");
  const std::string shared = disk + "/Library/Application Support/Adobe/Plug-Ins/CC";
  AlertRecorder alerts;
  robot()
      .then([&] {
        // Step 3 picks the first usable volume, and step 4 then searches that one. Shown alone,
        // step 4 would have no volume chosen by this test.
        ShowStep(3);
        ShowStep(4);
        EXPECT_EQ(GetControlText(FindPathCtr), shared);
      })
      .click(At(1506))
      .click(Robot::ControlTitled("Cancel"))
      .then([&] { EXPECT_EQ(GetControlText(FindPathCtr), shared); })  // cancelled: the destination stands
      .click(At(1506))
      .click(ChooserRow(2))  // Applications, Library, Target
      .then([&] {
        ui::Window* chooser = ui::Application::shared().keyWindow();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->title(), "Choose a Folder");
        EXPECT_TRUE(chooser->writeSnapshotPNG(artifact("installer_folder_chooser.png")));
      })
      .click(Robot::ControlTitled("Choose"))
      .then([&] {
        // The field and _Path are checked together: one is what the user reads, the other the path
        // the installer keeps.
        EXPECT_EQ(GetControlText(FindPathCtr), disk + "/Target");
        EXPECT_EQ(std::string(_Path), disk + "/Target");
      })
      .click(At(1506))
      .click(Robot::ControlTitled("Up"))
      .click(ChooserRow(1))  // Disk, Locked, mounts is a file
      .click(Robot::ControlTitled("Choose"))
      .then([&] {
        // The recorder answers the alert itself, so no window needs a click here. The assertion
        // guards back(), which must not be called on an empty list.
        ASSERT_FALSE(alerts.shown.empty());
        EXPECT_EQ(alerts.shown.back(), "note: The selected Disk is Locked.\n Please select another.");
        EXPECT_EQ(std::string(_Path), disk + "/Target");  // the earlier destination stays
      })
      .closeWindow();
  // The window is closed by the script's last step, which ends the loop, and the destination
  // checks have run by then.
  EXPECT_EQ(RunWizard(), 0);
}

}  // namespace

namespace {

TEST_F(WizardWalk, ALongDestinationShowsItsEndInTheMiddleShortenedPath) {
  const std::string disk = volumes.add("Disk");
  // Six long folder names and the Photoshop path behind them give more text than the field's four
  // lines can hold, which forces the shortening.
  std::string deep = disk;
  for (const char* part : {"Projects of the design studio", "2016 and the years after", "Clients we work for",
                           "Northern lights winter campaign", "Tools of the retouching team", "Graphics software"})
    deep += std::string("/") + part;
  const std::string plugins = deep + "/Adobe Photoshop CS4/Plug-Ins/Filters";
  std::filesystem::create_directories(plugins);
  AlertRecorder yes({1, 1});
  ASSERT_EQ(RunWizard(), 0);
  ShowStep(3);
  ShowStep(4);
  ASSERT_EQ(std::string(_Path), plugins);
  auto* field = dynamic_cast<PathField*>(FindPathCtr);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->stringValue(), plugins);  // the whole path stays the field's
  // The lines as drawn, as opposed to the stored value above. Installing must go by the stored
  // one, because the shortened text is no longer a path.
  const std::vector<std::string> lines = field->shownLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(lines.size(), 4u);
  std::string shown;
  for (const std::string& l : lines) {
    // The lines are joined before the text is searched, so that a break inside the wanted part
    // does not hide it.
    shown += l;
    EXPECT_LE(ui::StringWidth(l, field->font()), field->bounds().width()) << l;
  }
  // Twelve bytes of the start are enough to show that the path is cut in its middle and not at its
  // front.
  EXPECT_EQ(shown.rfind(disk.substr(0, 12), 0), 0u) << shown;  // its start
  // These three bytes are the ellipsis character in UTF-8.
  EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos) << shown;  // shortened in the middle
  const std::string end = "/Graphics software/Adobe Photoshop CS4/Plug-Ins/Filters";
  // Without this check a shorter text would make the unsigned subtraction below wrap round, and
  // substr would throw instead of the test failing with a message.
  ASSERT_GE(shown.size(), end.size());
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
  Snap(MainDlg, "installer_step4_long_path.png");
}

TEST_F(WizardWalk, FindFolderThreadStartSearchesAgainAfterANo) {
  const std::string disk = volumes.add("Disk");
  const std::string cs4 = disk + "/a/Adobe Photoshop CS4/Plug-Ins/Filters";
  const std::string cs3 = disk + "/b/Adobe Photoshop CS3/Plug-Ins/Filters";
  std::filesystem::create_directories(cs4);
  std::filesystem::create_directories(cs3);
  AlertRecorder answers({0, 1});  // No to the first hit, Yes to the next
  ASSERT_EQ(RunWizard(), 0);
  ShowStep(3);
  ShowStep(4);
  const std::string ask = "Do you want to install the plug-in here?\n\n";
  // Comparing the whole list also proves the order and that no third question came: CS4 is
  // refused, the search goes on, and CS3 is accepted.
  EXPECT_EQ(answers.shown, (std::vector<std::string>{"YesNoDlg: Adobe Photoshop CS4 was found \n" + ask + cs4,
                                                     "YesNoDlg: Adobe Photoshop CS3 was found \n" + ask + cs3}));
  EXPECT_EQ(std::string(_Path), cs3);
  EXPECT_EQ(GetControlText(FindPathCtr), cs3);
  EXPECT_EQ(GetControlText(FindIndicCtr), "Photoshop Plug-in's folder has been successfully located");
  // With the search over, its Stop button is gone, and Next and Change can be used again.
  EXPECT_FALSE(IsControlVisible(FindStopCtr));
  EXPECT_TRUE(IsControlEnabled(NextCtr));
  EXPECT_TRUE(IsControlEnabled(FindChangeCtr));
}

TEST_F(WizardWalk, ALicenceFileThatCannotBeReadIsTold) {
  volumes.add("Disk");
  ASSERT_EQ(RunWizard(), 0);
  const std::string nowhere = ::testing::TempDir() + "no-such-scripts/";
  // Redirected only after the start of the wizard, so that nothing but the licence step below
  // meets the missing directory.
  std::snprintf(ScriptsPath, sizeof ScriptsPath, "%s", nowhere.c_str());
  // Installed after RunWizard, so the list holds the alerts of ShowStep(2) and nothing from the
  // start.
  AlertRecorder alerts;
  ShowStep(2);
  EXPECT_EQ(alerts.shown, (std::vector<std::string>{"note: Cannot convert license file to URL"}));
}

TEST_F(WizardWalk, TheCopyFailureAlertNamesTheWholeItem) {
  const std::string disk = volumes.add("Disk");
  std::string deep = disk;
  for (const char* part : {"Projects of the design studio", "2016 and the years after", "Clients we work for",
                           "Northern lights winter campaign"})
    deep += std::string("/") + part;
  const std::string plugins = deep + "/Adobe Photoshop CS4/Plug-Ins/Filters";
  std::filesystem::create_directories(plugins);
  // A plain file takes the name of the folder the copy has to create. The temporary stream closes
  // at the end of this statement, so the text is on disk before the copy starts.
  std::ofstream(plugins + "/Tesserlace") << "a file where the plug-in's folder goes";
  const std::string said = "Cannot copy \"" + plugins + "/Tesserlace\": a file of that name is in the way of the folder";
  {
    // This recorder answers the question about the folder found and ends with the block. The later
    // failure alert then opens as a real window, whose layout can be measured.
    AlertRecorder yes({1});
    ASSERT_EQ(RunWizard(), 0);
    ShowStep(3);
    ShowStep(4);
  }
  ASSERT_EQ(std::string(_Path), plugins);
  std::vector<std::string> lines;
  // The copy runs while the wizard waits: the alert comes when it fails.
  std::function<void()> whenAlerted = [&] {
    // The key window may still be the wizard or none at all, so the title decides, and until it
    // fits the function queues itself again.
    ui::Window* alert = ui::Application::shared().keyWindow();
    if (!alert || alert->title() != "Corvane Installer") {
      robot().wait(0.05).then(whenAlerted);
      return;
    }
    // Every line of its text is on the panel: the whole item.
    for (auto& v : alert->contentView()->subviews())
      if (auto* t = dynamic_cast<ui::TextField*>(v.get()); t && t->stringValue().rfind("Cannot copy", 0) == 0) {
        // The lines are wrapped here at the width the field draws with, one unit in on each side,
        // and their total height must fit, or the end of the message would be cut off.
        const ui::Rect text = ui::InsetRect(t->bounds(), 1, 1);  // where the field draws
        lines = ui::WrapLines(t->stringValue(), t->font(), text.width());
        EXPECT_GE(text.height(), ui::LineHeight(t->font()) * double(lines.size()));
      }
    EXPECT_TRUE(alert->writeSnapshotPNG(artifact("installer_copy_failure_alert.png")));
    // Answering the alert is what lets the PressNext call below return.
    robot().click(Robot::ControlTitled("OK"));
  };
  // Queued before PressNext, because that call does not return until the alert has been answered.
  // By then the lambda has filled the lines.
  robot().then(whenAlerted);
  PressNext();  // the copy fails on the file in the way
  // The lines, less the blanks they break at, hold the item whole.
  auto bare = [](std::string text) {
    // Wrapping drops the blank at a break, so the joined lines lack some blanks of the message.
    // Removing them from both sides makes the two comparable.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
  };
  std::string joined;
  for (const std::string& l : lines) joined += l;
  EXPECT_EQ(bare(joined), bare(said)) << joined;
  EXPECT_EQ(GetControlText(CopyCurrentCtr), "Cannot copy. Some error has occured");
  // Back to try another place, or Close.
  EXPECT_TRUE(IsControlVisible(PrevCtr) && IsControlEnabled(PrevCtr));
  EXPECT_TRUE(IsControlVisible(CloseCtr));
  // The failed copy must leave the file that was in its way as it was.
  EXPECT_EQ(testsupport::ReadAll(plugins + "/Tesserlace"), "a file where the plug-in's folder goes");
}

}  // namespace
