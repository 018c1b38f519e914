// The check box, the colour button with the host's picker, the banner and
// the integer field.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "dialog/DialogGlobals.h"
#include "dialog/MyCheckBoxGVP.h"
#include "dialog/MyColorButtonGVP.h"
#include "dialog/MyTextFieldIntegerGVP.h"
#include "dialog/TileableImgGVP.h"
#include "dialog/tests/TestBundle.h"
#include "host/Globals.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// Checks each control through its public calls or, in a key window, through robot steps that
// app().run() plays. `target` counts the actions a control sends and remembers the sender. The
// picker tests extend this fixture with a fake host reached through gFilterRecord, the banner
// loads its image through pluginBundle, and the integer field reports to dialogMainControl. These
// are globals shared between tests, so whoever sets one restores or clears it afterwards.
class SmallControlsTest : public HeadlessTest {
 protected:
  // Answers to `act:`, so a control must be given that same action name to be counted.
  Recorder target{"act:"};
};

TEST_F(SmallControlsTest, ACheckBoxFlipsAndSendsOnlyWhenEnabled) {
  auto win = keyWindow();
  auto* box = win->contentView()->add(std::make_unique<MyCheckBoxGVP>(MakeRect(10, 10, 100, 22)));
  box->setButtonType(ButtonType::Switch);
  box->setTarget(&target);
  box->setAction("act:");
  robot().click(Robot::CenterOf(box));
  app().run();
  EXPECT_EQ(box->state(), 1);
  EXPECT_EQ(target.count, 1);
  EXPECT_EQ(target.last, box);
  // The first click left the box on, so a flip while disabled would show as 0.
  box->setEnabled(false);
  robot().click(Robot::CenterOf(box));
  app().run();
  EXPECT_EQ(box->state(), 1);  // disabled: no flip without an action
  EXPECT_EQ(target.count, 1);
  EXPECT_FALSE(box->isHighlighted());
}

TEST_F(SmallControlsTest, APushButtonCaptionHangsSevenPointsBelowTheTop) {
  MyCheckBoxGVP b(MakeRect(0, 0, 90, 32));
  b.setMyCaption("Save");
  EXPECT_EQ(b.title(), "Save");
  // y grows upwards, so 7 points below the top of a 32-point button is 25.
  EXPECT_EQ(b.CaptionRect().maxY(), 32 - 7);
  b.setAligmentCorrect(3);
  EXPECT_EQ(b.CaptionRect().minX(), 3);
  EXPECT_EQ(b.CaptionStyle().font.size, Font::smallSystemFontSize());
  EXPECT_EQ(b.CaptionStyle().alignment, TextAlignment::Center);
  b.setEnabled(false);
  EXPECT_EQ(b.CaptionStyle().color, Color::DisabledText());
}

// A colour is red + green * 256 + blue * 65536: 0x00123456 has red 0x56, green 0x34 and blue 0x12.
TEST_F(SmallControlsTest, TheColourButtonPacksColoursAsBlueGreenRed) {
  MyColorButtonGVP c(MakeRect(0, 0, 60, 30));
  c.SetColor(255);
  EXPECT_EQ(c.Red(), 1.0f);
  EXPECT_EQ(c.Green(), 0.0f);
  EXPECT_EQ(c.getIntColor(), 255);
  // Each byte becomes a float and is cut back to an integer, so one that fell just short on the
  // way would return one too low.
  for (int32_t color : {0x000000, 0x00FFFFFF, 0x00123456, 0x0000FF00, 0x00FF0000, 0x00808080}) {
    c.SetColor(color);
    EXPECT_EQ(c.getIntColor(), color) << std::hex << color;
  }
  c.SetColor(static_cast<int32_t>(0xFF0000FFu));  // the high byte is not a component
  EXPECT_EQ(c.getIntColor(), 0xFF);
  c.SetColor8(0.5f, 0.5f, 0.5f);
  // 0.5 * 255 is 127.5, cut to 127 in each component.
  EXPECT_EQ(c.getIntColor(), 127 + 127 * 256 + 127 * 65536);  // truncation
  // Components are held to 0..1 before packing: not-a-number and -1 become 0, and 7 becomes 1,
  // which leaves full green.
  c.SetColor8(std::nanf(""), 7.0f, -1.0f);
  EXPECT_EQ(c.getIntColor(), 0x00FF00);
}

// A host colour picker: records what it was asked, answers as told.
struct FakePicker {
  // The host's picker is a plain function pointer with no room for context, so it finds its object
  // through `current`, which must be set before a click can reach it.
  static OSErr Proc(ColorServicesInfo* info) {
    FakePicker& p = *current;
    ++p.calls;
    p.asked = {info->colorComponents[0], info->colorComponents[1], info->colorComponents[2]};
    p.selector = info->selector;
    // A Pascal string: the first byte is the length and the text follows, with no closing zero to
    // rely on.
    const Str255& prompt = *info->selectorParameter.pickerPrompt;
    p.prompt.assign(reinterpret_cast<const char*>(prompt + 1), prompt[0]);
    // Called before the picker returns, so a test can act on the button while it still waits for
    // the answer.
    if (p.during) p.during();
    // Cancel returns before the answer is written, so the components stay as they were asked.
    if (p.cancel) return -128;
    for (int i = 0; i < 3; ++i) info->colorComponents[i] = p.answer[i];
    return 0;
  }
  static FakePicker* current;
  int calls = 0;
  std::array<int, 3> asked{};
  int selector = -1;
  std::string prompt;
  bool cancel = false;
  // Wider than a byte and signed, so a test can answer outside 0..255.
  std::array<int16_t, 3> answer{10, 20, 30};
  std::function<void()> during;
};
FakePicker* FakePicker::current = nullptr;

class ColourPickerTest : public SmallControlsTest {
 protected:
  void SetUp() override {
    SmallControlsTest::SetUp();
    // Zeroed first, so the picker's entry is the one thing this host offers.
    std::memset(&record, 0, sizeof record);
    record.colorServices = &FakePicker::Proc;
    FakePicker::current = &picker;
    gFilterRecord = &record;
    win = keyWindow();
    button = win->contentView()->add(std::make_unique<MyColorButtonGVP>(MakeRect(10, 10, 60, 30)));
    button->awakeFromNib();
    button->setTarget(&target);
    button->setAction("act:");
    // Red 1, green 2 and blue 3: three different values, so a swapped order would show in `asked`.
    button->SetColor(0x00030201);
  }
  void TearDown() override {
    // The record is a member of the fixture and dies with it, so the global must let go of it
    // here.
    gFilterRecord = nullptr;
    SmallControlsTest::TearDown();
  }
  FilterRecord record;
  FakePicker picker;
  std::unique_ptr<Window> win;
  MyColorButtonGVP* button = nullptr;
};

TEST_F(ColourPickerTest, APickedColourIsTakenAndSent) {
  robot().click(Robot::CenterOf(button));
  app().run();
  EXPECT_EQ(picker.calls, 1);
  EXPECT_EQ(picker.asked, (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(picker.selector, plugIncolorServicesChooseColor);
  EXPECT_EQ(picker.prompt, "Select Ink Color");
  // The answer comes back as red, green, blue: 10 + 5120 + 1966080 = 1971210.
  EXPECT_EQ(button->getIntColor(), 10 + 20 * 256 + 30 * 65536);
  EXPECT_EQ(target.count, 1);
  EXPECT_FALSE(button->pickerOpen());
}

TEST_F(ColourPickerTest, CancellingThePickerChangesNothingAndSendsNothing) {
  picker.cancel = true;
  robot().click(Robot::CenterOf(button));
  app().run();
  EXPECT_EQ(picker.calls, 1);
  EXPECT_EQ(button->getIntColor(), 0x00030201);
  EXPECT_EQ(target.count, 0);
}

TEST_F(ColourPickerTest, OnePickerAtATimeAndNoneWithoutAHost) {
  // Arrives from inside the picker call, when the button is already waiting. It must open no
  // second picker and send no action of its own.
  picker.during = [&] { button->mouseUp(Event{}); };  // a second release while it is open
  robot().click(Robot::CenterOf(button));
  app().run();
  EXPECT_EQ(picker.calls, 1);
  EXPECT_EQ(target.count, 1);
  picker.answer = {-40, 300, 128};  // out of range from the host: kept to 0..255
  picker.during = nullptr;
  robot().click(Robot::CenterOf(button));
  app().run();
  // -40 is raised to 0, 300 lowered to 255, and 128 passes unchanged.
  EXPECT_EQ(button->getIntColor(), 0 + 255 * 256 + 128 * 65536);
  gFilterRecord = nullptr;
  robot().click(Robot::CenterOf(button));
  app().run();
  // One call for each of the two clicks made with a host; the click without one adds neither a
  // call nor an action.
  EXPECT_EQ(picker.calls, 2);
  EXPECT_EQ(target.count, 2);
}

TEST_F(ColourPickerTest, ADisabledButtonIgnoresTheMouseAndGreysItsCaption) {
  auto* caption = win->contentView()->add(std::make_unique<TextField>(MakeRect(80, 10, 60, 20)));
  std::string error;
  // Connects the caption by its outlet name, and the button then colours it from setEnabled.
  ASSERT_TRUE(button->setOutlet("iCaption", caption, &error)) << error;
  button->setEnabled(0);
  EXPECT_EQ(caption->textColor(), Color::DisabledText());
  // A disabled swatch shrinks to insets of 13 and 9, here 34 by 12; enabled, the inset is 5 on
  // each side.
  EXPECT_EQ(button->SwatchRect(), MakeRect(13, 9, 60 - 26, 30 - 18));
  // The pointer is moved over the button before the click, so hovering is covered too: isActive_
  // has to stay false.
  robot().moveTo(Robot::CenterOf(button)).click(Robot::CenterOf(button));
  app().run();
  EXPECT_EQ(picker.calls, 0);
  EXPECT_FALSE(button->isActive_());
  button->setEnabled(1);
  EXPECT_EQ(caption->textColor(), Color::Black());
  EXPECT_EQ(button->SwatchRect(), MakeRect(5, 5, 50, 20));
}

TEST_F(SmallControlsTest, TheBannerTilesItsImageAcrossItsWidth) {
  // 250 points take two whole tiles of 100 and a third cut to 50.
  auto tiles = TileableImgGVP::TilesFor(250, 100);
  ASSERT_EQ(tiles.size(), 3u);
  const double xs[] = {0, 100, 200}, ws[] = {100, 100, 50};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tiles[i].x, xs[i]);
    EXPECT_EQ(tiles[i].width, ws[i]);
  }
  // An image without width could not advance the tiling, and a banner whose width is negative or
  // not a number has nothing to cover; each gives an empty list.
  EXPECT_TRUE(TileableImgGVP::TilesFor(250, 0).empty());
  EXPECT_TRUE(TileableImgGVP::TilesFor(std::nan(""), 10).empty());
  EXPECT_TRUE(TileableImgGVP::TilesFor(-5, 10).empty());

  TestBundle bundle("Banner");
  bundle.addImage("banner_middle", 100, 20, Color::Red(), true);  // black left half, red right half
  PluginBundle* saved = pluginBundle;
  // The banner takes its image from the bundle while it is being built, so the old bundle can be
  // put back before the window is drawn.
  pluginBundle = bundle.get();
  Window win(MakeRect(0, 0, 300, 20));
  auto* banner = win.contentView()->add(std::make_unique<TileableImgGVP>(MakeRect(0, 0, 250, 20)));
  pluginBundle = saved;
  EXPECT_EQ(banner->imageWidth(), 100);
  ASSERT_TRUE(win.writeSnapshotPNG(artifact("banner.png")));
  auto shot = Image::FromPNGFile(artifact("banner.png"));
  ASSERT_NE(shot, nullptr);
  uint8_t p[4];
  // 160 lies 60 into the tile that starts at 100, past the middle at 50, so it is red. 240 lies 40
  // into the tile at 200 and is black.
  shot->pixelAt(160, 10, p);  // right half of the second tile
  EXPECT_EQ(p[0], 255);
  shot->pixelAt(240, 10, p);  // the cut third tile shows only its left half
  EXPECT_EQ(p[0], 0);
  shot->pixelAt(270, 10, p);  // nothing beyond the banner
  EXPECT_NE(p[0], 255);

  TileableImgGVP empty(MakeRect(0, 0, 50, 10));  // no bundle: no image, no size
  EXPECT_EQ(empty.imageWidth(), 0);
}

TEST_F(SmallControlsTest, TheIntegerFieldShowsAndAppliesItsValue) {
  MyTextFieldIntegerGVP f(MakeRect(0, 0, 80, 22));
  f.awakeFromNib();
  f.setValue(7);
  // An integer field starts out showing two decimals; SetInteger(1) drops them from the next value
  // on.
  EXPECT_EQ(f.stringValue(), "7.00");
  f.SetInteger(1);
  f.setValue(-12);
  EXPECT_EQ(f.stringValue(), "-12");

  Recorder controller("changed:");
  ui::Object* saved = dialogMainControl;
  // The field sends its action to this global and not to a target of its own, so the recorder is
  // put in its place for the test.
  dialogMainControl = &controller;
  f.setAction("changed:");
  struct Case {
    signed char integer;
    const char* text;
    int32_t value;
  };
  // The text is read as a number in both display modes, then cut towards zero and held to the
  // limits of int32_t: -3.7 gives -3, 1e12 gives INT_MAX. Text without a number gives 0.
  const Case cases[] = {{0, "12.9", 12}, {0, "-3.7", -3}, {1, "12.9", 12}, {1, "abc", 0}, {0, "1e12", INT_MAX},
                        {0, "-1e12", INT_MIN}, {1, "99999999999", INT_MAX}};
  for (const Case& c : cases) {
    f.SetInteger(c.integer);
    f.setStringValue(c.text);
    f.Apply();
    EXPECT_EQ(f.iValue(), c.value) << c.text;
  }
  // One action for each of the seven Apply calls; setStringValue adds none.
  EXPECT_EQ(controller.count, 7);
  EXPECT_EQ(controller.last, &f);
  dialogMainControl = saved;
}

TEST_F(SmallControlsTest, ReturnAppliesAndEscapeRestoresTheField) {
  auto win = keyWindow();
  auto* f = win->contentView()->add(std::make_unique<MyTextFieldIntegerGVP>(MakeRect(10, 10, 80, 22)));
  f->setEditable(true);
  f->setAction("changed:");
  f->setValue(5);
  Recorder controller("changed:");
  ui::Object* saved = dialogMainControl;
  dialogMainControl = &controller;
  robot().click(Robot::CenterOf(f)).type("42").key(kKeyReturn);
  // Checked as a step, between Return and the next typing, because the Escape that follows would
  // hide whether the field was still editing.
  robot().then([&] {
    EXPECT_EQ(f->iValue(), 42);
    EXPECT_TRUE(f->isEditing());  // Return keeps the field editing
  });
  // Escape gives up the 99 and sends nothing, so the value and the action count stay as Return
  // left them.
  robot().type("99").key(kKeyEscape);
  app().run();
  EXPECT_EQ(f->iValue(), 42);
  EXPECT_EQ(f->stringValue(), "42.00");  // Escape showed the value again
  EXPECT_EQ(controller.count, 2);  // Return: once as editing ends, once on the key-up
  dialogMainControl = saved;
}

TEST_F(SmallControlsTest, SnapshotOfTheSmallControls) {
  Window win(MakeRect(0, 0, 330, 90));
  win.makeKeyAndOrderFront();
  View* c = win.contentView();
  const char* captions[] = {"Save", "Delete"};
  for (int i = 0; i < 2; ++i) {
    auto* b = c->add(std::make_unique<MyCheckBoxGVP>(MakeRect(10 + 95.0 * i, 50, 90, 32)));
    b->setMyCaption(captions[i]);
    b->setEnabled(i == 0);
  }
  auto* check = c->add(std::make_unique<MyCheckBoxGVP>(MakeRect(200, 55, 120, 22)));
  check->setButtonType(ButtonType::Switch);
  check->setTitle("Use glass");
  check->setState(1);
  for (int i = 0; i < 3; ++i) {
    auto* colour = c->add(std::make_unique<MyColorButtonGVP>(MakeRect(10 + 70.0 * i, 10, 60, 30)));
    colour->awakeFromNib();
    // Red 0xE0, green 0x80 and blue 0x20, an orange. The third swatch is disabled, to show the
    // smaller form beside the full one.
    colour->SetColor(0x002080E0);
    if (i == 2) colour->setEnabled(0);
  }
  auto* field = c->add(std::make_unique<MyTextFieldIntegerGVP>(MakeRect(220, 14, 90, 22)));
  field->setBezeled(true);
  field->setValue(7);
  // Subviews keep the order they were added in: two push buttons, the check box, then the swatches
  // at 3, 4 and 5. A control added before them would shift this index.
  robot().moveTo(Robot::InView(c->subviews()[4].get(), {30, 15}));  // hover the second swatch
  // Taken as a step after the move, so that the picture has the hovered state.
  robot().then([&] { EXPECT_TRUE(win.writeSnapshotPNG(artifact("small_controls.png"))); });
  app().run();
}

}  // namespace
