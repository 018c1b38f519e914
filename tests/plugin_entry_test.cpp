// The plug-in's entry points and selector handlers, driven through the real
// shared library by the host stand-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/Globals.h"
#include "host/Params.h"
#include "hostapp/HostSession.h"
#include "hostapp/PluginModule.h"
#include "tests/RealPlugin.h"

namespace {

using hostapp::Document;
using hostapp::HostSession;
using hostapp::PluginModule;

const PluginModule& Module() { return RealPlugin(); }

// The record a fresh Parameters call must leave: zeroes, then the defaults.
TFilterParams ExpectedDefaults() {
  TFilterParams p;
  TFilterData d;
  // Bytes that no default covers must be zero here, since the caller compares the whole record
  // with memcmp.
  std::memset(&p, 0, sizeof p);
  std::memset(&d, 0, sizeof d);
  // InitParameters takes no arguments and writes through gParams and gData, so both point at the
  // locals for the call. They are put back before p and d go out of scope, or later users would
  // follow dangling pointers.
  TFilterParams* savedP = gParams;
  TFilterData* savedD = gData;
  gParams = &p;
  gData = &d;
  InitParameters();
  gParams = savedP;
  gData = savedD;
  return p;
}

// Each test runs against a fresh HostSession, once for each entry name given as the parameter.
// Params and Data look through the session's handles, so they are usable only after a call such as
// Parameters has created the blocks. The environment settings steer the dialog and the alert log,
// and a test may change them before its Start call.
class PluginEntry : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    setenv("TESSERLACE_DIALOG", "cancel", 1);  // a dialog is built headless and cancelled: no window waits for a person
    alertLog_ = ::testing::TempDir() + "alerts.log";
    std::remove(alertLog_.c_str());
    setenv("TESSERLACE_ALERT_LOG", alertLog_.c_str(), 1);
    PluginEntryProc entry = Module().Lookup(GetParam());
    // A fatal failure in SetUp makes gtest skip the test body, so no test meets an empty session_.
    ASSERT_NE(entry, nullptr);
    session_ = std::make_unique<HostSession>(Module(), entry);
    session_->SetDocument(Document::Filled(100, 50, 3, plugInModeRGBColor, 77));
  }
  void TearDown() override { unsetenv("TESSERLACE_ALERT_LOG"); }

  TFilterParams* Params() { return reinterpret_cast<TFilterParams*>(session_->handles().Data(session_->record().parameters)); }
  TFilterData* Data() { return reinterpret_cast<TFilterData*>(session_->handles().Data(reinterpret_cast<Handle>(session_->dataCell()))); }
  void ExpectUnlocked() {
    EXPECT_EQ(session_->handles().LockCount(session_->record().parameters), 0);
    EXPECT_EQ(session_->handles().LockCount(reinterpret_cast<Handle>(session_->dataCell())), 0);
  }
  std::string Alerts() {
    std::ifstream f(alertLog_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // A recorded action: a descriptor with read procs and the given play information.
  void PlayRecordedAction(int16_t playInfo) {
    // The record keeps only a pointer to descriptor_, which in turn points to readProcs_, so both
    // are fixture members and outlive the Start call. The handle belongs to the current session,
    // so a test that replaces session_ must call this again.
    descriptorHandle_ = session_->handles().New(0);
    descriptor_.descriptorParametersVersion = 1;
    descriptor_.playInfo = playInfo;
    descriptor_.descriptor = descriptorHandle_;
    descriptor_.readDescriptorProcs = &readProcs_;
    session_->record().descriptorParameters = &descriptor_;
  }

  std::unique_ptr<HostSession> session_;
  std::string alertLog_;
  PIDescriptorParameters descriptor_{};
  ReadDescriptorProcs readProcs_{};
  Handle descriptorHandle_ = nullptr;
};

TEST_P(PluginEntry, ParametersCreatesZeroedBlocksWithTheTableDefaults) {
  ASSERT_EQ(session_->Call(filterSelectorParameters), noErr);
  ASSERT_EQ(session_->handles().Size(session_->record().parameters), 256);
  ASSERT_EQ(session_->handles().Size(reinterpret_cast<Handle>(session_->dataCell())), 20);
  const TFilterParams expected = ExpectedDefaults();
  EXPECT_EQ(std::memcmp(Params(), &expected, sizeof expected), 0) << "no poisoned byte may survive";
  for (const ParamKey& k : kParamKeys) EXPECT_EQ(GetParamValue(*Params(), k), k.defaultValue) << k.text;
  EXPECT_EQ(Params()->RebuildGeometry, 1);
  EXPECT_EQ(Params()->Reserved0[2], 828);
  EXPECT_EQ(GetParamInt(*Params(), *FindParamKey(PLUGIN_FOURCC('D', 'i', 'f', 'f'))), 12632256);
  EXPECT_EQ(Data()->ShowDialog, 1);
  ExpectUnlocked();
}

TEST_P(PluginEntry, ParametersAlwaysResetsPrepareOnlyWhatItCreated) {
  ASSERT_EQ(session_->Call(filterSelectorParameters), noErr);
  Params()->Width = 5;
  // The defaults leave this byte alone, so it shows whether a block was reset or zeroed and built
  // anew.
  Params()->Reserved254 = 0x5A;
  ASSERT_EQ(session_->Call(filterSelectorPrepare), noErr);
  EXPECT_EQ(Params()->Width, 5) << "both handles present: values kept";
  ASSERT_EQ(session_->Call(filterSelectorParameters), noErr);
  EXPECT_EQ(Params()->Width, 80) << "Parameters resets every time";
  EXPECT_EQ(Params()->Reserved254, 0x5A) << "an existing block is reset, not zeroed";

  // Only the parameter handle present: the data handle is made and both reset.
  Params()->Width = 6;
  // Dispose receives the handle by value and cannot clear the cell, so the cell is zeroed
  // separately to make the handle count as missing.
  session_->handles().Dispose(reinterpret_cast<Handle>(session_->dataCell()));
  session_->dataCell() = 0;
  ASSERT_EQ(session_->Call(filterSelectorPrepare), noErr);
  EXPECT_NE(session_->dataCell(), 0);
  EXPECT_EQ(Params()->Width, 80);
  EXPECT_EQ(Data()->ShowDialog, 1);
  ExpectUnlocked();
}

// The estimate is width x height x 2 x planes, with one more plane for a mask: 100 x 50 x 2 x 3 =
// 30000, or 40000 with a mask. A limit of 1000000 drops to it, while 20000 is already lower and
// stays.
TEST_P(PluginEntry, PrepareLowersTheSpaceLimitToItsEstimate) {
  struct Case {
    int32_t maxSpace;
    bool mask;
    int32_t expected;
  } cases[] = {{1000000, false, 100 * 50 * 2 * 3}, {20000, false, 20000}, {1000000, true, 100 * 50 * 2 * 4}};
  uint8_t maskByte = 255;
  for (const Case& c : cases) {
    session_->record().maxSpace = c.maxSpace;
    session_->record().maskData = c.mask ? &maskByte : nullptr;
    // A non-zero start proves that the call itself clears the field.
    session_->record().bufferSpace = 123;
    ASSERT_EQ(session_->Call(filterSelectorPrepare), noErr);
    EXPECT_EQ(session_->record().maxSpace, c.expected);
    EXPECT_EQ(session_->record().bufferSpace, 0);
  }
  session_->record().maskData = nullptr;
}

TEST_P(PluginEntry, AboutTouchesNoHandle) {
  EXPECT_EQ(session_->Call(filterSelectorAbout), noErr);
  EXPECT_EQ(session_->handles().CreatedCount(), 0u);
  EXPECT_EQ(session_->record().parameters, nullptr);
}

TEST_P(PluginEntry, MissingHandlesAndFailedAllocations) {
  EXPECT_EQ(session_->Call(filterSelectorStart), filterBadParameters);
  EXPECT_EQ(session_->Call(filterSelectorFinish), filterBadParameters);
  EXPECT_EQ(session_->advanceStateCalls(), 0) << "Start stops at once without its handles";

  // Only the next allocation fails. The second round shows that Prepare also has to create a block
  // here, because the failed Parameters call did not leave a full pair.
  session_->handles().FailNextAllocations(1);
  EXPECT_EQ(session_->Call(filterSelectorParameters), memFullErr);
  session_->handles().FailNextAllocations(1);
  EXPECT_EQ(session_->Call(filterSelectorPrepare), memFullErr);
}

TEST_P(PluginEntry, UnknownSelectorOnlyUnlocks) {
  ASSERT_EQ(session_->Call(filterSelectorParameters), noErr);
  const TFilterParams before = *Params();
  // Selectors without a handler, a negative one included, still return noErr and change no byte of
  // the record.
  for (int16_t sel : {6, 7, 100, -1}) EXPECT_EQ(session_->Call(sel), noErr);
  EXPECT_EQ(std::memcmp(Params(), &before, sizeof before), 0);
  ExpectUnlocked();
}

// The "cancel" setting from SetUp ends the dialog. The preview has run by then, so comparing with
// the copied samples shows that it does not write into the layer.
TEST_P(PluginEntry, CancelledStartKeepsByte254AndTheImage) {
  ASSERT_EQ(session_->Call(filterSelectorParameters), noErr);
  Params()->Reserved254 = 0xC3;
  const std::vector<uint16_t> before = session_->document().targetLayer().samples;
  EXPECT_EQ(session_->Call(filterSelectorStart), userCanceledErr);  // no window can open here: cancelled
  EXPECT_EQ(Params()->Reserved254, 0xC3);
  EXPECT_EQ(session_->advanceStateCalls(), 1);  // the dialog's preview only
  EXPECT_EQ(session_->document().targetLayer().samples, before);
  ExpectUnlocked();
}

TEST_P(PluginEntry, DialogRoadRefusesOtherModes) {
  session_->SetDocument(Document::Filled(20, 10, 1, plugInModeGrayScale, 9));
  ASSERT_EQ(session_->Call(filterSelectorParameters), noErr);
  // With "ok" in force, userCanceledErr cannot come from a cancelled dialog; the refused mode
  // returns it before any preview, hence no advanceState call.
  setenv("TESSERLACE_DIALOG", "ok", 1);
  EXPECT_EQ(session_->Call(filterSelectorStart), userCanceledErr);
  EXPECT_NE(Alerts().find("This Mode is Not Supported by the Plug-in"), std::string::npos) << Alerts();
  EXPECT_EQ(session_->advanceStateCalls(), 0);
}

TEST_P(PluginEntry, DialogOkRunsTheWholeRectangleOnce) {
  ASSERT_EQ(session_->Call(filterSelectorParameters), noErr);
  setenv("TESSERLACE_DIALOG", "ok", 1);
  EXPECT_EQ(session_->Call(filterSelectorStart), noErr);
  EXPECT_EQ(session_->advanceStateCalls(), 2);  // the dialog's first preview, then the whole rectangle once
  // The rectangles are left empty after the run.
  EXPECT_EQ(session_->record().inRect.bottom - session_->record().inRect.top, 0);
  ExpectUnlocked();
}

// "cancel" still holds, so the result tells whether a dialog came up: userCanceledErr when it did,
// noErr when it was skipped. The single advance differs in meaning: the whole rectangle in the
// silent cases, the preview in the shown one.
TEST_P(PluginEntry, RecordedActionDecidesTheDialog) {
  struct Case {
    int16_t playInfo;
    int16_t result;
    int advances;
  } cases[] = {{plugInDialogSilent, noErr, 1}, {plugInDialogDontDisplay, noErr, 1}, {plugInDialogDisplay, userCanceledErr, 1}};  // the cancelled dialog's preview
  for (const Case& c : cases) {
    session_ = std::make_unique<HostSession>(Module(), Module().Lookup(GetParam()));
    session_->SetDocument(Document::Filled(30, 20, 3, plugInModeRGBColor, 1));
    ASSERT_EQ(session_->Call(filterSelectorParameters), noErr);
    PlayRecordedAction(c.playInfo);
    EXPECT_EQ(session_->Call(filterSelectorStart), c.result) << c.playInfo;
    EXPECT_EQ(session_->advanceStateCalls(), c.advances) << c.playInfo;
  }
}

// No Parameters call comes first, so Continue must not depend on the blocks. The rectangles start
// non-empty so that the zero extents come from the call.
TEST_P(PluginEntry, ContinueEmptiesTheRectangles) {
  session_->record().inRect = Rect{0, 0, 5, 5};
  session_->record().outRect = Rect{0, 0, 5, 5};
  session_->record().maskRect = Rect{0, 0, 5, 5};
  EXPECT_EQ(session_->Call(filterSelectorContinue), noErr);
  const Rect& r = session_->record().outRect;
  EXPECT_EQ(r.bottom - r.top, 0);
  EXPECT_EQ(session_->record().inRect.right - session_->record().inRect.left, 0);
}

TEST_P(PluginEntry, BigDocumentFlagIsSet) {
  EXPECT_EQ(session_->Call(filterSelectorPrepare), noErr);
  ASSERT_NE(session_->record().bigDocumentData, nullptr);
  EXPECT_EQ(session_->record().bigDocumentData->PluginUsing32BitCoordinates, 1);
}

// SetUp looks these names up in the library, so each TEST_P above runs twice, once through each
// entry.
INSTANTIATE_TEST_SUITE_P(BothEntries, PluginEntry, ::testing::Values("PluginMain", "PluginMainCocoa"));

// Lookup returns null for a name the library does not export; an internal handler and a global
// must stay hidden.
TEST(PluginLibrary, ExportsOnlyTheEntries) {
  EXPECT_NE(Module().Lookup("PluginMain"), nullptr);
  EXPECT_NE(Module().Lookup("PluginMainCocoa"), nullptr);
  EXPECT_EQ(Module().Lookup("DoStart"), nullptr);
  EXPECT_EQ(Module().Lookup("gParams"), nullptr);
}

}  // namespace
