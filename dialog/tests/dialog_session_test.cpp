// The whole dialog inside a host session on the headless back end: what OK
// keeps, what Cancel and the close box put back, what re-renders and what
// grows the pattern again, the keys, and the preset lists.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyListGVP.h"
#include "dialog/MyPreviewGVP.h"
#include "dialog/SavePresetControlGVP.h"
#include "dialog/WindowedAlerts.h"
#include "dialog/tests/DialogSession.h"
#include "host/ImageGlobals.h"
#include "host/Paths.h"
#include "host/MeshCache.h"
#include "host/PresetLists.h"
#include "platform/pluginapi/PIUtilities.h"
#include "hostapp/DocumentFiles.h"
#include "hostapp/FilterSettings.h"
#include "hostapp/SampleImage.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"

using namespace dialogtest;
using ui::Robot;

namespace {

// Copies the raw memory of the block, pointer members and padding included, so comparing two
// copies catches a change that a field-by-field check could miss. p must not be null.
std::vector<uint8_t> Bytes(const TFilterParams* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + sizeof *p);
}

// Searches the list as it is loaded at the moment of the call, so the answer goes stale after a
// pick that opens a folder. The match is exact, including the leading tab of a folder row. A miss
// gives -1 and row 0 is "Default", which is why callers ask for a result greater than 0.
int BasicEntry(const char* name) {
  for (int i = 0; i < PresetsListBasicCount; ++i)
    if (std::strcmp(PresetsListBasic[i], name) == 0) return i;
  return -1;
}

// A pick in a list, as its click sends it.
void Pick(MyListGVP* list, int row) {
  // The selection comes first because sendAction() carries no row: whoever receives it can learn
  // the row just from the list.
  list->SetSelected(row);
  list->sendAction();
}

class DialogTest : public DialogSessionTest {};

// Steps given to robot() are queued here and play while RunDialog() runs, so the lambdas may use
// C() and gParams, and the locals they capture by reference must live until RunDialog() returns.
// The three edits overlap on Width (40, then the preset's value, then 80) and Cancel has to undo
// the whole chain.
TEST_F(DialogTest, CancelPutsBackEveryByteAfterEditsAPresetAndDefault) {
  std::vector<uint8_t> atOpen;
  float widthAfterPreset = 0;
  robot().then([&] { atOpen = Bytes(reinterpret_cast<const TFilterParams*>(StorePar)); });
  TypeInto("iWidth", "40");
  robot().then([&] {
    EXPECT_EQ(gParams->Width, 40);
    const int preset = BasicEntry("Ferns");
    // A failed ASSERT inside a lambda leaves that lambda alone. The queued Cancel still plays, so
    // a missing preset gives a failure and not a dialog that stays open.
    ASSERT_GT(preset, 0);
    Pick(C()->iMyListBasic(), preset);
    // Kept for the check after the run that the preset really changed the 40 typed before. Without
    // it the test could pass with a pick that did nothing.
    widthAfterPreset = gParams->Width;
    EXPECT_EQ(C()->slider("iWidth")->Value(), gParams->Width);  // the controls follow the preset
    Pick(C()->iMyListBasic(), 0);                                 // "Default"
    EXPECT_EQ(gParams->Width, 80);
  });
  robot().click(Robot::ControlTitled("Cancel"));
  EXPECT_EQ(RunDialog(), userCanceledErr);
  EXPECT_NE(widthAfterPreset, 40);
  ASSERT_EQ(atOpen.size(), sizeof(TFilterParams));
  EXPECT_EQ(reinterpret_cast<const TFilterParams*>(atOpen.data())->Width, 80);  // taken before any edit
  EXPECT_EQ(Bytes(Params()), atOpen);
  // What the dialog grew is freed by its owner; the block names nothing freed.
  EXPECT_EQ(Params()->MeshTriangles, nullptr);
  EXPECT_EQ(OwnedMeshTriangles(), nullptr);
  EXPECT_EQ(PatternImageOwned(), nullptr);
  EXPECT_EQ(DialogController(), nullptr);
}

// Same snapshot and comparison as the Cancel test, but the dialog ends through its window. Both
// ways must give userCanceledErr and an unchanged block.
TEST_F(DialogTest, TheCloseBoxIsCancel) {
  std::vector<uint8_t> atOpen;
  robot().then([&] { atOpen = Bytes(reinterpret_cast<const TFilterParams*>(StorePar)); });
  TypeInto("iLength", "20");
  robot().closeWindow();
  EXPECT_EQ(RunDialog(), userCanceledErr);
  EXPECT_EQ(Bytes(Params()), atOpen);
}

TEST_F(DialogTest, CancelWhileAFieldIsEditedOnlyRevertsTheField) {
  bool stillOpen = false;
  std::string shown;
  robot().click(SliderField("iWidth"));
  // Typed without a Return, so the number is still pending in the field. TypeInto would not do
  // here, since it leaves the value applied, as the first test shows with gParams->Width.
  robot().type("33");
  robot().click(Robot::ControlTitled("Cancel"));
  robot().then([&] {
    // C() is tested before use because it is null once the dialog has closed.
    stillOpen = C() && C()->dialogMainWindow()->isVisible();
    shown = C()->slider("iWidth")->iText()->stringValue();
  });
  robot().click(Robot::ControlTitled("Cancel"));
  EXPECT_EQ(RunDialog(), userCanceledErr);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(shown, "80.00");
  EXPECT_EQ(Params()->Width, 80);
}

TEST_F(DialogTest, OKKeepsTheEditedValuesAndRunsTheFilter) {
  TypeInto("iWidth", "40");
  // 12.9 tells truncation from rounding: rounding would store 13.
  TypeInto("iRandomSeed", "12.9");
  robot().click(Robot::ControlTitled("OK"));
  EXPECT_EQ(RunDialog(), noErr);
  EXPECT_EQ(Params()->Width, 40);
  EXPECT_EQ(Params()->RandomSeed, 12u);  // shown with decimals, stored truncated
  EXPECT_EQ(DialogController(), nullptr);
}

// Runs a table of edits and compares the render counters before and after each one. An edit must
// cost exactly one render; it adds a regrowth just when the row is marked as geometry, so iBump
// gives +1 and +0, iWidth gives +1 and +1.
TEST_F(DialogTest, MaterialEditsRenderWithoutRegrowingAndGeometryEditsRegrow) {
  struct Step {
    const char* outlet;
    const char* text;
    bool geometry;
  };
  const Step steps[] = {{"iShininess", "40", false}, {"iBump", "-30", false}, {"iWidth", "50", true},
                        {"iLength", "20", true}};
  robot().then([] { ResetPreviewRenders(); });
  // Sized in full before the loop and declared outside it: the queued steps hold references to its
  // elements and play after the loop has ended, so the vector must neither grow nor go out of
  // scope before RunDialog() returns.
  std::vector<PreviewRenderCounts> counts(std::size(steps));  // before each step, read inside the loop
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    PreviewRenderCounts& before = counts[i];
    // Brings up the tab that holds the slider before the robot goes to its field: index 1 for the
    // material rows, index 0 for the geometry rows.
    if (!s.geometry) robot().then([] { C()->iTabView()->selectTabViewItemAtIndex(1); });
    else robot().then([] { C()->iTabView()->selectTabViewItemAtIndex(0); });
    // Read in a step of its own, after the tab change and before the typing, so that the
    // difference measured below belongs to the edit alone.
    robot().then([&before] { before = PreviewRenders(); });
    TypeInto(s.outlet, s.text);
    robot().then([&before, s] {
      // The trace has to be set inside the lambda. One set in the loop body would be gone by the
      // time the step plays.
      SCOPED_TRACE(s.outlet);
      EXPECT_EQ(PreviewRenders().renders, before.renders + 1);
      EXPECT_EQ(PreviewRenders().regrowths, before.regrowths + (s.geometry ? 1 : 0));
    });
  }
  robot().click(Robot::ControlTitled("Cancel"));
  RunDialog();
}

// At 100 % Plus is disabled, so Control and = must leave ScaleF at 1, and Control and 0 must find
// that the picture already fits. The F1 key is pressed once on each of the two tabs, then F4, and
// the order of the opened pages is checked afterwards.
TEST_F(DialogTest, ShortcutsZoomOnlyWhenTheirButtonIsEnabledAndF1FollowsTheTab) {
  float scaleAfterPlus = 0, scaleAfterFit = 0;
  robot().then([] { EXPECT_FALSE(C()->iPlusBtn()->isEnabled()); });  // opens at 100 %
  robot().key(ui::kKeyEquals, ui::kControlKeyMask);
  robot().then([&] { scaleAfterPlus = ScaleF; });
  robot().key(ui::kKey0, ui::kControlKeyMask);
  robot().then([&] { scaleAfterFit = ScaleF; });
  robot().key(ui::kKeyF1);
  robot().then([] { C()->iTabView()->selectTabViewItemAtIndex(1); });
  robot().key(ui::kKeyF1);
  robot().key(ui::kKeyF4);  // no web site in the manifest: the bundled help's main page
  robot().click(Robot::ControlTitled("Cancel"));
  RunDialog();
  EXPECT_EQ(scaleAfterPlus, 1);
  EXPECT_EQ(scaleAfterFit, 1);  // the small document fits at 100 %
  // The opened pages come back as one text, so a position in it stands for the order of opening:
  // geometry before material, and the main page searched from the material page onwards.
  const std::string urls = Urls();
  const size_t geometry = urls.find(HelpPageName(kHelpTopicGeometry));
  const size_t material = urls.find(HelpPageName(kHelpTopicMaterial));
  EXPECT_NE(geometry, std::string::npos) << urls;
  EXPECT_NE(material, std::string::npos) << urls;
  EXPECT_LT(geometry, material);
  EXPECT_NE(urls.find(HelpPageName(0), material), std::string::npos) << urls;
}

// A folder is a row whose name starts with a tab. Picking "\tFlowers" sets HisBasic to "Flowers/"
// and reloads the list with "Default" in row 0 and "\t.." in row 1; picking row 1 brings HisBasic
// back to the empty top level.
TEST_F(DialogTest, PresetListsBrowseFoldersAndKeepDefaultFirst) {
  std::string hisInFolder, upAgain, first, second;
  robot().then([&] {
    ASSERT_STREQ(PresetsListBasic[0], "Default");
    const int folder = BasicEntry("\tFlowers");
    ASSERT_GT(folder, 0);
    Pick(C()->iMyListBasic(), folder);
    hisInFolder = HisBasic;
    // Copied into strings right away, because the pick of row 1 below loads the list again.
    first = PresetsListBasic[0];
    second = PresetsListBasic[1];
    Pick(C()->iMyListBasic(), 1);  // ".."
    upAgain = HisBasic;
  });
  robot().click(Robot::ControlTitled("Cancel"));
  RunDialog();
  EXPECT_EQ(hisInFolder, "Flowers/");
  EXPECT_EQ(first, "Default");
  EXPECT_EQ(second, "\t..");
  EXPECT_EQ(upAgain, "");
}

// Saves one preset, tries to save it again under another spelling, refuses the replacement, then
// deletes it. The dialog and the name window share the titles Save and Cancel, so the order of the
// steps decides which button is meant; a step added or removed shifts the ones behind it.
TEST_F(DialogTest, SavingAsksForANameOffersToReplaceAndDeleteFollowsTheSelection) {
  UseWindowedAlerts();  // the questions as panels the robot answers
  // Each flag starts as the opposite of what is expected at the end, so a step that did not play
  // shows up as a failure.
  bool deleteAtOpen = true, deleteAfterPick = false, deleteAfterDelete = true;
  int countAfterSave = 0, countAfterNo = 0;
  robot().then([&] { deleteAtOpen = C()->iDeleteUserBtn()->isEnabled(); });
  robot().click(Robot::ControlTitled("Save"));       // the dialog's Save
  robot().then([] { savePresetControl->iFileName()->setStringValue("Mine"); });
  robot().click(Robot::ControlTitled("Save"));       // the name window's Save
  robot().then([&] { countAfterSave = PresetsListUserCount; });
  robot().click(Robot::ControlTitled("Save"));
  // Differs from "Mine" in case and brings the extension along, yet has to count as the same
  // preset. That leads to the replace question, and the count stays at 1 after No.
  robot().then([] { savePresetControl->iFileName()->setStringValue("mine.TSLSET"); });
  robot().click(Robot::ControlTitled("Save"));
  robot().click(Robot::ControlTitled("No"));          // keep the old one: the name window again
  robot().click(Robot::ControlTitled("Cancel"));      // of the name window
  robot().then([&] {
    countAfterNo = PresetsListUserCount;
    // The user list has no "Default" in front: with one preset saved, row 0 is that preset, and
    // selecting it enables Delete.
    Pick(C()->iMyListUser(), 0);
    deleteAfterPick = C()->iDeleteUserBtn()->isEnabled();
  });
  robot().click(Robot::ControlTitled("Delete"));
  robot().click(Robot::ControlTitled("Yes"));
  // Deleting the preset also takes away the selection, so the button has to be disabled again.
  robot().then([&] { deleteAfterDelete = C()->iDeleteUserBtn()->isEnabled(); });
  robot().click(Robot::ControlTitled("Cancel"));
  RunDialog();
  EXPECT_FALSE(deleteAtOpen);
  EXPECT_EQ(countAfterSave, 1);
  EXPECT_EQ(countAfterNo, 1);
  EXPECT_TRUE(deleteAfterPick);
  EXPECT_FALSE(deleteAfterDelete);
  EXPECT_FALSE(fs::exists(folder_.presets() / "User" / "Mine.tslset"));
}

// The same session opens the dialog twice. The second run would show windows or a controller left
// over from the first, and the calls at the end then use the glue functions with no dialog at all.
TEST_F(DialogTest, ASecondDialogBuildsItsOwnWindowAndTheGlueOutlivesIt) {
  for (int run = 0; run < 2; ++run) {
    size_t windows = 0;
    robot().then([&] { windows = app().windows().size(); });
    robot().click(Robot::ControlTitled("Cancel"));
    EXPECT_EQ(RunDialog(), userCanceledErr);
    EXPECT_LE(windows, 2u) << "run " << run;  // the dialog (and at most a hidden helper)
  }
  EXPECT_TRUE(app().windows().empty());
  // No controller: every glue function answers 0 or does nothing.
  ASSERT_EQ(DialogController(), nullptr);
  EXPECT_EQ(GetPreviewStarti(), 0);
  EXPECT_EQ(GetPreview1Width(), 0);
  EXPECT_EQ(GetPreview1ScaleS(), 0);
  EXPECT_EQ(Get_m_Page(), 0);
  // These return nothing to compare. The check is that they come back without touching the missing
  // controller.
  SETPROGRESSOR_DLG(1, 2);
  UpdateTableViewDlg(kPresetListUser);
  SetUpfCenterEdits(1, 2);
  CloseMainDlg();
  HideShowNewVersion();
  UPDATE();
}

}  // namespace

namespace {

// A picture four times the preview's size across: the fit divisor is 4.
class DialogZoomTest : public DialogSessionTest {
 protected:
  // The preview shows 560 points across, so 2240 / 560 gives the divisor 4; the height then needs
  // 1200 / 4 = 300. Tests below rely on these two sizes, for example for the centre at 1120, 600.
  hostapp::Document Document() const override {
    hostapp::DocumentRequest request;
    request.layers.push_back(hostapp::LayerImage{"Background", "the built-in picture", true,
                                                 hostapp::MakeSampleImage(2240, 1200)});
    hostapp::Document doc;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(hostapp::BuildDocument(request, &doc, &error)) << error;
    return doc;
  }
};

// ScaleF is a divisor, so Plus lowers it and Minus raises it. Fit gives 4, four clicks give 3, 2,
// 1 and 1, the Plus shortcut stays at 1, and three Minus presses go back through 2 and 3 to 4.
// That makes the nine values compared at the end.
TEST_F(DialogZoomTest, PlusFromFitStepsThreeTwoOneThenStopsAndMinusGoesBack) {
  std::vector<float> scales;
  bool plusAtEnd = true, minusAtEnd = true;
  // Calling record() does not read the scale; it queues a step that reads it when the robot gets
  // there, so each reading follows the key or click queued just before it.
  auto record = [&] { robot().then([&] { scales.push_back(ScaleF); }); };
  robot().key(ui::kKey0, ui::kControlKeyMask);  // fit
  record();
  for (int i = 0; i < 4; ++i) {  // the fourth press finds Plus disabled
    robot().click(Robot::ControlTitled("+"));
    record();
  }
  robot().key(ui::kKeyEquals, ui::kControlKeyMask);
  record();
  robot().then([&] { plusAtEnd = C()->iPlusBtn()->isEnabled(); });
  for (int i = 0; i < 3; ++i) {
    robot().key(ui::kKeyMinus, ui::kControlKeyMask);
    record();
  }
  // Minus stops at the fit divisor, just as Plus stops at 1.
  robot().then([&] { minusAtEnd = C()->iMinusBtn()->isEnabled(); });
  robot().click(Robot::ControlTitled("Cancel"));
  RunDialog();
  EXPECT_EQ(scales, (std::vector<float>{4, 3, 2, 1, 1, 1, 2, 3, 4}));
  EXPECT_FALSE(plusAtEnd);
  EXPECT_FALSE(minusAtEnd);
}

// Writes pictures for a person to look at; the test itself checks the window's size and that the
// files could be written, not what they show.
TEST_F(DialogZoomTest, EachTabAsAPersonSeesIt) {
  robot().key(ui::kKey0, ui::kControlKeyMask);
  robot().then([] {
    ui::Window* w = C()->dialogMainWindow();
    EXPECT_GE(w->contentSize().width, 1200);
    EXPECT_GE(w->contentSize().height, 767);
    EXPECT_TRUE(w->writeSnapshotPNG(artifact("dialog_geometry_tab.png")));
    C()->iTabView()->selectTabViewItemAtIndex(1);
    // Draws the newly chosen tab before the snapshot, as the whole sequence happens within one
    // robot step.
    w->display();
    EXPECT_TRUE(w->writeSnapshotPNG(artifact("dialog_material_tab.png")));
    // A single object: its centre's cross-hair on the preview, the dial enabled.
    C()->iTabView()->selectTabViewItemAtIndex(0);
    auto* effect = dynamic_cast<ui::PopUpButton*>(C()->outlet("iEffectKind"));
    effect->selectItemAtIndex(6);
    // The handler is called directly with the pop-up as its sender, so that the index chosen in
    // code takes effect as a person's choice would.
    C()->EffectKindPressed(effect);
    w->display();
    EXPECT_TRUE(w->writeSnapshotPNG(artifact("dialog_single_object.png")));
  });
  robot().click(Robot::ControlTitled("Cancel"));
  RunDialog();
}

// The same value given by the dialog and by a played descriptor gives the
// same picture; without it the picture differs.
TEST_F(DialogTest, AnEditInTheDialogEqualsTheSameValuePlayed) {
  TypeInto("iWidth", "40");
  robot().click(Robot::ControlTitled("OK"));
  ASSERT_EQ(RunDialog(), noErr);
  // The result of the dialog run is kept as a copy of the target layer's samples, to be compared
  // with runs in other sessions.
  const std::vector<uint16_t> edited = session_->document().targetLayer().samples;

  // Plays a setting through a second, independent session on the same picture, without showing the
  // dialog. The Parameters call has to come before Start. With a null setting the descriptor stays
  // empty and the filter runs on its defaults.
  auto silentRun = [this](const char* setting) {
    hostapp::HostSession other(RealPlugin(), &PluginMain);
    other.SetDocument(Document());
    std::vector<hostapp::ParameterSpec> specs;
    std::string error;
    // The plug-in's own parameter list tells ApplySetting how to turn text such as "Wdth=40" into
    // a descriptor entry.
    EXPECT_TRUE(hostapp::ParseParameterList(RealPlugin().Info("parameters"), &specs, &error)) << error;
    hostapp::ActionDescriptor played;
    if (setting) {
      EXPECT_TRUE(hostapp::ApplySetting(setting, specs, &played, &error)) << error;
    }
    other.PlayDescriptor(&played, plugInDialogDontDisplay);
    EXPECT_EQ(other.Call(filterSelectorParameters), noErr);
    EXPECT_EQ(other.Call(filterSelectorStart), noErr);
    const auto* q = reinterpret_cast<const TFilterParams*>(other.handles().Data(other.record().parameters));
    // Compares the parameters one by one as well, so that a mismatch is reported by name and not
    // just as two different pictures. It is skipped for the null setting, where Width differs on
    // purpose.
    for (const ParamKey& k : kParamKeys)  // every value alike, the centre not moved by the picker
      if (setting && GetParamValue(*q, k) != GetParamValue(*Params(), k))
        ADD_FAILURE() << k.text << ": " << GetParamValue(*Params(), k) << " after the dialog, " << GetParamValue(*q, k);
    // The lambda's return type is deduced without a reference, so this is a copy and outlives the
    // local session.
    return other.document().targetLayer().samples;
  };
  EXPECT_EQ(edited, silentRun("Wdth=40"));
  // Shows that the comparison can fail: if Width had no effect on the picture, the equality above
  // would prove nothing.
  EXPECT_NE(edited, silentRun(nullptr));
}

}  // namespace

namespace {

// Checks the sliders against a table. iWidth, for example, has a slider range of 1 to 150, a wider
// allowed range of 1 to 300 and the default 80. Where allowed is false the two allowed limits are
// fillers and are not compared.
TEST_F(DialogTest, EverySliderTakesItsRangesDefaultAndKind) {
  struct Row {
    const char* outlet;
    float min, max;
    bool allowed;
    float allowedMin, allowedMax, def;
    bool integer;
  };
  const Row rows[] = {
      {"iRandomSeed", 0, 100, true, 0, 300, 0, false},       {"iMinInterval", 1, 100, true, 1, 300, 25, false},
      {"iMaxIterations", 2, 6, true, 2, 10, 3, true},         {"iMaxTriangles", 1, 15, true, 1, 30, 3, true},
      {"iWidth", 1, 150, true, 1, 300, 80, false},            {"iLength", 0, 35, true, 0, 70, 12, false},
      {"iCompleteness", 0, 100, false, 0, 0, 100, false},     {"iCompletenessDist", 0, 100, false, 0, 0, 100, false},
      {"iDispers", 0, 100, true, 0, 200, 12.5, false},        {"iLoseInitDir", 0, 100, true, 0, 200, 15, false},
      {"iPWidth", -100, 100, true, -200, 200, 10, false},     {"iPLength", -100, 100, true, -200, 200, 12, false},
      {"iIntervDepend", -100, 100, true, -200, 200, 0, false}, {"iScale", 10, 150, true, 5, 200, 100, false},
      {"iMaxTriangles1", 10, 40, false, 0, 0, 15, true},      {"iTurn", -360, 360, false, 0, 0, 270, false},
      {"iTurn1", -360, 360, false, 0, 0, 180, false},         {"iShineStregth", 0, 500, true, 0, 999, 100, false},
      {"iShininess", 0, 150, true, 0, 300, 15, false},        {"iSelfIllumination", 0, 150, true, 0, 300, 10, false},
      {"iTransparency", 0, 100, false, 0, 0, 0, false},       {"iBump", -200, 200, true, -300, 300, 20, false},
      {"iRefraction", -100, 100, true, -200, 200, -50, false}, {"iOpticCoefficient", -100, 100, true, -200, 200, 75, false},
      {"iAberration", 0, 100, true, 0, 200, 20, false},       {"iLightStregth", 0, 150, true, 0, 300, 100, false},
  };
  robot().then([&] {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.outlet);
      MySliderGVP* s = C()->slider(r.outlet);
      // Ends this step at the first missing outlet, before s is used; the rows after it are then
      // not checked, but Cancel still closes the dialog.
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->Min(), r.min);
      EXPECT_EQ(s->Max(), r.max);
      EXPECT_EQ(s->useRange(), r.allowed);
      if (r.allowed) {
        EXPECT_EQ(s->allowedMin(), r.allowedMin);
        EXPECT_EQ(s->allowedMax(), r.allowedMax);
      }
      EXPECT_EQ(s->iDefValue(), r.def);
      // iRandomSeed is not an integer slider although its value is stored whole, which is why the
      // OK test can type 12.9.
      EXPECT_EQ(s->isInteger() != 0, r.integer);
      EXPECT_EQ(s->target(), C());
    }
  });
  robot().click(Robot::ControlTitled("Cancel"));
  RunDialog();
}

// Asks for a size below the minimum and for one above it. 900 by 500 must end as 1200 by 767,
// while a width of 1300 is taken as asked.
TEST_F(DialogTest, TheWindowKeepsItsMinimumAndLinesUpTheControlsUnderThePreview) {
  ui::Size small, wide;
  double cancelX = 0, expectedCancel = 0;
  robot().resizeWindow(ui::Size{900, 500});
  robot().then([&] { small = C()->dialogMainWindow()->contentSize(); });
  robot().resizeWindow(ui::Size{1300, 800});
  robot().then([&] {
    wide = C()->dialogMainWindow()->contentSize();
    const ui::Rect p = C()->iPreview()->frame();
    // Left edge and half width are cut to whole numbers separately, and the sum must stay that
    // way: an edge of 10.6 and a width of 101 give 10 + 50 = 60, where cutting the sum 61.1 would
    // give 61 and put the button one point off.
    expectedCancel = static_cast<int>(p.minX()) + static_cast<int>(0.5 * p.width()) + 1 - 180;
    cancelX = dynamic_cast<ui::View*>(C()->outlet("iCancelBtn"))->frame().minX();
  });
  robot().click(Robot::ControlTitled("Cancel"));
  RunDialog();
  EXPECT_EQ(small.width, 1200);
  EXPECT_EQ(small.height, 767);
  EXPECT_EQ(wide.width, 1300);
  EXPECT_EQ(cancelX, expectedCancel);
  EXPECT_GT(expectedCancel, 113);  // the preview grew with the window
}

}  // namespace

namespace {

TEST_F(DialogTest, AnUnsafeNameKeepsTheNameWindowOpenWithAMessage) {
  UseWindowedAlerts();
  bool stillAsking = false;
  robot().click(Robot::ControlTitled("Save"));
  robot().then([] { savePresetControl->iFileName()->setStringValue("../escape"); });
  robot().click(Robot::ControlTitled("Save"));
  robot().click(Robot::ControlTitled("OK"));  // the message
  // Read after the message has been dismissed and before the name window is cancelled, the one
  // moment that shows the name window survived the refusal.
  robot().then([&] { stillAsking = savePresetControl->window()->isVisible(); });
  robot().click(Robot::ControlTitled("Cancel"));  // the name window
  robot().click(Robot::ControlTitled("Cancel"));  // the dialog
  RunDialog();
  EXPECT_TRUE(stillAsking);
  EXPECT_TRUE(fs::is_empty(folder_.presets() / "User"));
  // Where the name would lead if it were simply joined to the User folder: "../" climbs one level,
  // into the presets folder itself.
  EXPECT_FALSE(fs::exists(folder_.presets() / "escape.tslset"));
}

}  // namespace

namespace {

// A CMYK picture larger than the preview: the navigator needs the host's
// whole-area picture, which moves the host's rectangles.
class DialogCmykTest : public DialogSessionTest {
 protected:
  // Both sides are larger than the preview, which the last two checks of the test need: the
  // rectangle must be smaller than 1200 by 900.
  hostapp::Document Document() const override {
    return hostapp::Document::Filled(1200, 900, 4, plugInModeCMYKColor, 40);
  }
};

// Takes the host's output rectangle once the dialog is up and again after an edit. It must match
// the preview's width both times; if the navigator's whole area were left in place, it would be
// 1200 wide.
TEST_F(DialogCmykTest, AfterTheNavigatorsWholePictureThePreviewAsksForItsWindowAgain) {
  int32_t outWidth = 0, outHeight = 0, shownWidth = 0;
  robot().then([&] {
    const VRect out = GetOutRect();
    outWidth = RectWidth(out);
    outHeight = RectHeight(out);
    shownWidth = C()->iPreview()->PreviewWidth();
  });
  TypeInto("iWidth", "60");  // renders on what the host delivered last
  robot().then([&] { EXPECT_EQ(RectWidth(GetOutRect()), outWidth); });
  robot().click(Robot::ControlTitled("Cancel"));
  RunDialog();
  EXPECT_EQ(outWidth, shownWidth);
  EXPECT_LT(outWidth, 1200);  // the preview's window, not the whole area
  EXPECT_LT(outHeight, 900);
}

}  // namespace

namespace {

// A point of a preview view, found when the gesture is delivered.
Robot::Locator InPreview(bool navigator, double x, double y) {
  // Captures by value because the locator is run long after InPreview has returned. It gives no
  // point while there is no dialog or when asked about a window that does not hold the view;
  // otherwise it turns the view's point into the window's coordinates.
  return [navigator, x, y](ui::Window& w) -> std::optional<ui::Point> {
    MyPreviewGVP* p = DialogController() ? (navigator ? DialogController()->iPreview1() : DialogController()->iPreview())
                                         : nullptr;
    if (!p || p->window() != &w) return std::nullopt;
    return p->convertPointToView(ui::Point{x, y}, nullptr);
  };
}

// The first drag goes from 400, 300 to 300, 340, so the window's start moves by 100 across and 40
// down. The four long drags ask for 1980 more, which would make 2080, and must stop where the
// window's right edge meets the picture's.
TEST_F(DialogZoomTest, DraggingPansWithinThePictureAndTheNavigatorRecentres) {
  PreviewWindow start{}, afterDrag{}, afterFarDrag{}, afterClick{};
  int rendersBefore = 0, rendersAfter = 0;
  robot().then([&] {
    start = C()->iPreview()->previewWindow();
    rendersBefore = PreviewRenders().renders;
  });
  // The picture follows the hand: dragging left and up shows more to the right and below.
  robot().press(InPreview(false, 400, 300));
  robot().dragTo(InPreview(false, 300, 340), 4);
  robot().release();
  robot().then([&] { afterDrag = C()->iPreview()->previewWindow(); });
  for (int i = 0; i < 4; ++i) {  // 495 points each: past the picture's end
    robot().press(InPreview(false, 500, 300));
    robot().dragTo(InPreview(false, 5, 300), 4);
    robot().release();
  }
  robot().then([&] {
    afterFarDrag = C()->iPreview()->previewWindow();
    rendersAfter = PreviewRenders().renders;
  });
  // The navigator shows the whole picture in a small view, so one of its points spans several
  // picture pixels. Hence the tolerance of 20 around 1120, 600 below.
  robot().click(InPreview(true, 92, 68));  // the navigator's centre
  robot().then([&] { afterClick = C()->iPreview()->previewWindow(); });
  robot().click(Robot::ControlTitled("Cancel"));
  RunDialog();
  EXPECT_EQ(start.Starti, 0);
  EXPECT_EQ(afterDrag.Starti, 100);
  EXPECT_EQ(afterDrag.Startj, 40);
  EXPECT_EQ(afterFarDrag.Starti, 2240 - afterFarDrag.PreviewWidth);  // stopped at the picture's end
  EXPECT_EQ(rendersAfter, rendersBefore);  // panning stages anew: the edit counter is not involved
  EXPECT_NEAR(afterClick.Starti + afterClick.PreviewWidth / 2, 1120, 20);
  EXPECT_NEAR(afterClick.Startj + afterClick.PreviewHeight / 2, 600, 20);
}

TEST_F(DialogZoomTest, AControlClickPlacesTheCentreOfASingleObject) {
  float x = 1, y = 1;
  robot().then([] {
    C()->iTabView()->selectTabViewItemAtIndex(0);
    auto* effect = dynamic_cast<ui::PopUpButton*>(C()->outlet("iEffectKind"));
    effect->selectItemAtIndex(6);  // a single crystal: the cross-hair shows
    C()->EffectKindPressed(effect);
    C()->FitPressed(nullptr);
  });
  // The click can be placed only after the fit has settled the preview's offset and size, so this
  // step works out the point and queues the rest itself. Cancel is queued here too, to follow the
  // click and the reading. Those later steps write to x and y, which belong to the test body and
  // outlive this lambda.
  robot().then([&] {
    MyPreviewGVP* p = C()->iPreview();
    gParams->RebuildGeometry = 0;
    // The picture's centre, where the cross-hair for (0, 0) sits.
    const double cx = p->offX() + p->PreviewWidth() / 2.0, cy = p->offY() + p->PreviewHeight() / 2.0;
    robot().click(InPreview(false, cx + 100, cy), ui::kControlKeyMask);
    robot().then([&] {
      x = gParams->CenterX;
      y = gParams->CenterY;
    });
    robot().click(Robot::ControlTitled("Cancel"));
  });
  RunDialog();
  // The centre is stored from -100 to 100 across the picture, 200 units over 560 points, so 100
  // points to the right is about 35.7.
  EXPECT_NEAR(x, 100.0 * 200 / 560, 1.5);  // 100 points right of the centre at fit (560 wide)
  EXPECT_NEAR(y, 0, 1.5);
}

}  // namespace

namespace {

// A number typed into a field: the first Return applies it and the first
// Escape shows the value again; with nothing left to apply, Return is OK and
// Escape is Cancel. One click on OK takes the typed number.
TEST_F(DialogTest, ReturnAndEscapeGoToTheFieldOnlyWhileItHasSomethingToApply) {
  // One row is one whole run of the dialog: the keys pressed after typing 40, how the dialog ends
  // and the Width left in the block.
  struct Row {
    const char* what;
    std::vector<uint16_t> keys;
    bool clickOK;
    int16_t result;
    float width;
  };
  // "Return, Escape" ends at 80 because the applied 40 is then undone by Cancel. "Escape, Return"
  // also ends at 80, but with noErr: the typed number was dropped before OK.
  const Row rows[] = {
      {"Return, Return", {ui::kKeyReturn, ui::kKeyReturn}, false, noErr, 40},
      {"Escape, Escape", {ui::kKeyEscape, ui::kKeyEscape}, false, userCanceledErr, 80},
      {"Return, Escape", {ui::kKeyReturn, ui::kKeyEscape}, false, userCanceledErr, 80},
      {"Escape, Return", {ui::kKeyEscape, ui::kKeyReturn}, false, noErr, 80},
      {"a click on OK", {}, true, noErr, 40},
  };
  for (const Row& row : rows) {
    // Rows that end with OK leave 40 behind in the same session, so the start value is set again
    // before each run.
    Params()->Width = 80;
    robot().click(SliderField("iWidth"));
    robot().type("40");
    for (uint16_t k : row.keys) robot().key(k);
    if (row.clickOK) robot().click(Robot::ControlTitled("OK"));
    EXPECT_EQ(RunDialog(), row.result) << row.what;
    EXPECT_EQ(Params()->Width, row.width) << row.what;
    EXPECT_EQ(C(), nullptr) << row.what;
    // Steps left in the queue would otherwise play at the start of the next row's dialog.
    robot().clear();  // the last key's release comes after the dialog has closed
  }
}

// The counterpart of the table above: with no field clicked there is nothing to apply or revert,
// so a single press already ends the dialog.
TEST_F(DialogTest, ReturnPressesOKAndEscapeCancelsWhenNoFieldIsEdited) {
  const std::pair<uint16_t, int16_t> cases[] = {{ui::kKeyReturn, noErr}, {ui::kKeyEscape, userCanceledErr}};
  for (const auto& c : cases) {
    robot().key(c.first);
    EXPECT_EQ(RunDialog(), c.second) << c.first;
    robot().clear();  // the key's release comes after the dialog has closed
  }
}

}  // namespace
