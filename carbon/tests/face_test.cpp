// The window layer's Carbon face as the dialogs use it: handler chains and
// the standard handler, a window disposed from its own handler, nib lookups,
// QuickDraw bounds, raw key codes, and the picture file format.
#include "carbon/tests/CarbonFixture.h"
#include "platform/ui/carbon/CarbonDrawing.h"
#include "platform/ui/carbon/CarbonKeys.h"

using namespace ui;

namespace {

// Frames count y up from the parent's bottom edge, and the field lies inside the box, so its
// bounds test needs the box's height of 80.
const char kFaceLayout[] =
    "CarbonWindow w nibName=\"Face Test\" signature=McWD frame=100,100,300,200 title=\"Face\"\n"
    "  Button ok tag=1 frame=200,10,80,30 title=\"OK\"\n"
    "  View box frame=10,100,120,80\n"
    "    EditUnicodeText field tag=5 frame=10,10,100,24\n";

std::string gLog;
// The tag picks the behaviour: "n" runs the rest of the chain itself and returns its result, "h"
// claims the event, and others such as "p" decline it so that the next handler runs.
OSStatus Logging(EventHandlerCallRef call, EventRef e, void* tag) {
  gLog += static_cast<const char*>(tag);
  if (std::string(static_cast<const char*>(tag)) == "n") return CallNextEventHandler(call, e);
  if (std::string(static_cast<const char*>(tag)) == "h") return noErr;
  return eventNotHandledErr;
}
// The window arrives as user data. It must count as invalid at once, even though its own event is
// still being dispatched.
OSStatus DisposeOnHit(EventHandlerCallRef, EventRef e, void* window) {
  DisposeWindow(static_cast<WindowRef>(window));
  EXPECT_FALSE(IsValidWindowPtr(static_cast<WindowRef>(window)));
  return noErr;
}

// The layout file is written after the base SetUp, which creates the resources folder, and before
// the nib reference that reads it.
class CarbonFaceTest : public CarbonDialogTest {
 protected:
  void SetUp() override {
    CarbonDialogTest::SetUp();
    std::ofstream(resources() / "FaceTest.layout") << kFaceLayout;
    ASSERT_EQ(CreateNibReferenceWithCFBundle(widgetBundle, "FaceTest", &nib_), noErr);
    gLog.clear();
  }
  void TearDown() override {
    DisposeNibReference(nib_);
    CarbonDialogTest::TearDown();
  }
  // Each call makes a separate window, which the test must see disposed, as the base TearDown
  // expects none left.
  WindowRef Make() {
    WindowRef w = nullptr;
    EXPECT_EQ(CreateWindowFromNib(nib_, "Face Test", &w), noErr);
    return w;
  }
  IBNibRef nib_ = nullptr;
};

TEST_F(CarbonFaceTest, HandlersRunNewestFirstAndUnhandledClosesReachTheStandardHandler) {
  const EventTypeSpec close{kEventClassWindow, kEventWindowClose};
  // In {"h", "p"}, p was installed last, so it runs first and declines; h then claims the close,
  // and the window stays. In {"p", "n"}, n passes the event to p, whose refusal comes back through
  // n, so the window closes and p is logged once, not twice.
  const struct {
    std::vector<const char*> installed;  // in order of installation
    const char* log;
    bool disposed;
  } cases[] = {
      {{"p"}, "p", true},
      {{"h", "p"}, "ph", false},
      {{"p", "n"}, "np", true},  // CallNextEventHandler runs the rest once
      {{}, "", true},
  };
  for (const auto& c : cases) {
    gLog.clear();
    WindowRef w = Make();
    for (const char* tag : c.installed)
      InstallWindowEventHandler(w, Logging, 1, &close, const_cast<char*>(tag), nullptr);
    // The quit step ends the loop in the "h" case, where the window survives its close.
    robot().closeWindow().then([w] { QuitAppModalLoopForWindow(w); });
    RunAppModalLoopForWindow(w);
    robot().clear();  // a disposed window's loop ended before the last step
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(!IsValidWindowPtr(w), c.disposed);
    DisposeWindow(w);
  }
}

TEST_F(CarbonFaceTest, AWindowDisposedByItsOwnHandlerGoesAfterTheDispatch) {
  WindowRef w = Make();
  const EventTypeSpec hit{kEventClassControl, kEventControlHit};
  InstallWindowEventHandler(w, DisposeOnHit, 1, &hit, w, nullptr);
  robot().click(Control(1));
  // No step quits this loop; disposing the window has to end it.
  RunAppModalLoopForWindow(w);
  EXPECT_FALSE(IsValidWindowPtr(w));
  EXPECT_EQ(app().windows().size(), 0u);
}

TEST_F(CarbonFaceTest, ControlsByIDBoundsAndFocus) {
  WindowRef w = Make();
  const ControlID field{carbon::kMcWD, 5}, other{FourCC("inst"), 5};
  ControlRef c = nullptr;
  EXPECT_EQ(GetControlByID(w, &field, &c), noErr);
  // The same id under another signature must not match, and the failed lookup sets c back to null,
  // so the field is fetched again below.
  EXPECT_EQ(GetControlByID(w, &other, &c), errUnknownControl);
  EXPECT_EQ(c, nullptr);
  GetControlByID(w, &field, &c);
  ::Rect r;
  GetControlBounds(c, &r);  // inside the box (80 high): y down from its top
  // 80 - 10 - 24 = 46 for the top, and 80 - 10 = 70 for the bottom.
  EXPECT_EQ(r.top, 46);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 70);
  // In top, left, bottom, right order, so the right edge read back is 56.
  const ::Rect moved{5, 6, 25, 56};
  SetControlBounds(c, &moved);
  GetControlBounds(c, &r);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 56);
  ShowWindow(w);
  EXPECT_EQ(SetKeyboardFocus(w, c, kControlEditTextPart), noErr);
  ControlRef focus = nullptr;
  GetKeyboardFocus(w, &focus);
  EXPECT_EQ(focus, c);
  // Focusing no part clears the window's focus, so the next query must overwrite the old control
  // with null.
  SetKeyboardFocus(w, c, kControlFocusNoPart);
  GetKeyboardFocus(w, &focus);
  EXPECT_EQ(focus, nullptr);
  WindowRef none = nullptr;
  EXPECT_EQ(CreateWindowFromNib(nib_, "No Such Window", &none), kNibNotFoundErr);
  IBNibRef missing = nullptr;
  EXPECT_EQ(CreateNibReferenceWithCFBundle(widgetBundle, "NoSuchNib", &missing), kNibNotFoundErr);
  DisposeWindow(w);
}

// The key decides before its characters do: Delete carries 0x7F but yields 0x08, while forward
// delete carries nothing and yields 0x7F. Both function keys give 0x10, and printable keys give
// their own character.
TEST(CarbonKeys, RawCharacterCodes) {
  const struct {
    uint16_t keyCode;
    const char* chars;
    unsigned char code;
  } cases[] = {{kKeypadEnter, "\x03", 0x03}, {kKeyReturn, "\r", 0x0D}, {kKeyTab, "\t", 0x09},
               {kKeyEscape, "\x1b", 0x1B},   {kKeyDelete, "\x7f", 0x08}, {kKeyForwardDelete, "", 0x7F},
               {kKeyLeftArrow, "", 0x1C},    {kKeyRightArrow, "", 0x1D}, {kKeyF1, "", 0x10},
               {kKeyF4, "", 0x10},           {kKeyA, "a", 'a'},          {kKey1, "1", '1'}};
  for (const auto& c : cases) {
    Event e;
    e.type = EventType::KeyDown;
    e.keyCode = c.keyCode;
    e.characters = c.chars;
    EXPECT_EQ(CarbonCharCode(e), c.code) << c.keyCode;
  }
  EXPECT_EQ(CarbonModifiers(kCommandKeyMask), cmdKey);
  EXPECT_EQ(CarbonModifiers(kCommandKeyMask | kShiftKeyMask), cmdKey | shiftKey);
}

TEST(PictureFiles, WrittenPicturesReadBackAndBadOnesAreRefused) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("pct-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Image img(Size{3, 2});
  {
    ImageFocus f(img);
    f.context().setFillColor(Color::Red());
    f.context().fillRect(MakeRect(0, 0, 3, 2));
  }
  ASSERT_TRUE(WritePictureFile((dir / "ok.pct").string(), img));
  PicHandle p = ReadPictureFile((dir / "ok.pct").string());
  ASSERT_TRUE(p);
  EXPECT_EQ(QDGetPictureBounds(p).right, 3);
  EXPECT_EQ(QDGetPictureBounds(p).bottom, 2);
  uint8_t px[4];
  // Column 2, row 1 is the last pixel of a 3 by 2 image, so the whole picture must have been read.
  p->image->pixelAt(2, 1, px);
  EXPECT_EQ(px[0], 255);
  // The explicit length 8 keeps the zero bytes in the headers, at the first of which a plain C
  // string would end.
  const struct {
    const char* name;
    std::string bytes;
  } bad[] = {{"wrong magic", std::string("XPCT\x01\x00\x01\x00", 8) + std::string(4, '\xff')},
             {"truncated", std::string("TPCT\x02\x00\x02\x00", 8) + std::string(5, '\xff')},
             {"zero width", std::string("TPCT\x00\x00\x01\x00", 8)},
             {"too wide", std::string("TPCT\xff\xff\x01\x00", 8) + std::string(64, '\0')},
             {"empty", ""}};
  for (const auto& b : bad) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the read, and each case replaces the one before.
    std::ofstream(dir / "bad.pct", std::ios::binary) << b.bytes;
    EXPECT_FALSE(ReadPictureFile((dir / "bad.pct").string())) << b.name;
  }
  EXPECT_FALSE(ReadPictureFile((dir / "missing.pct").string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
