// The image button: its looks, its four types, its images and its animation
// on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialog/BundleImages.h"
#include "dialog/MyImgButtonGVP.h"
#include "dialog/tests/TestBundle.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// Drives an image button with simulated mouse input and identifies the picture it shows by colour.
// The fixture writes small one-colour images into a bundle, button() builds a button that loads
// them by name, and shown() turns the centre pixel of the current image back into a name. Calls on
// robot() queue steps that app().run() then plays, so a check that belongs in the middle of a
// gesture has to be queued with then(), while final state is read after run() returns.
class ImgButtonTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    images.addImage("pas", 20, 20, Color::Gray(0.8));
    images.addImage("act", 20, 20, Color::RGB(0.3, 0.6, 1));
    images.addImage("down", 20, 20, Color::RGB(0, 0.3, 0.7));
    images.addImage("dis", 20, 20, Color::Gray(0.9));
    images.addImage("pas2", 20, 20, Color::RGB(0.9, 0.8, 0.2));
    // The frames differ in red alone, by 0.2 or 51 of 255, and the fades likewise in green, which
    // is far enough apart for shown() to tell them from one another.
    for (int i = 0; i < 3; ++i) images.addImage("frame" + std::to_string(i), 20, 20, Color::RGB(0.2 * i, 0.8, 0.2));
    for (int i = 0; i < 2; ++i) images.addImage("fade" + std::to_string(i), 20, 20, Color::RGB(0.8, 0.2 * i, 0.2));
    win = keyWindow(200, 100);
  }
  MyImgButtonGVP* button(int type) {
    // The content view takes ownership, so the returned pointer is valid as long as the window
    // keeps the view.
    auto* b = win->contentView()->add(std::make_unique<MyImgButtonGVP>(MakeRect(20, 20, 40, 40)));
    b->awakeFromNib();
    b->setType(type);
    b->SetImages(images.get(), "pas", "act", "down", "dis");
    b->setEnabled(1);
    b->setTarget(&target);
    b->setAction("act:");
    return b;
  }
  // Which named image the button shows.
  std::string shown(const MyImgButtonGVP* b) {
    const Image* img = b->CurrentImage();
    if (!img) return "nothing";
    uint8_t p[4];
    // Pixel (10, 10) is the middle of a 20 by 20 image.
    img->pixelAt(10, 10, p);
    struct Named {
      const char* name;
      Color c;
    };
    // These colours must match the ones written in SetUp; an image added there without a row here
    // is reported as "other".
    const Named names[] = {{"pas", Color::Gray(0.8)},       {"act", Color::RGB(0.3, 0.6, 1)},
                           {"down", Color::RGB(0, 0.3, 0.7)}, {"dis", Color::Gray(0.9)},
                           {"pas2", Color::RGB(0.9, 0.8, 0.2)}, {"frame0", Color::RGB(0, 0.8, 0.2)},
                           {"frame1", Color::RGB(0.2, 0.8, 0.2)}, {"frame2", Color::RGB(0.4, 0.8, 0.2)},
                           {"fade0", Color::RGB(0.8, 0, 0.2)},  {"fade1", Color::RGB(0.8, 0.2, 0.2)}};
    // The margin of 2 absorbs rounding: "dis" is 0.9 * 255 = 229.5 and matches whether it is
    // stored as 229 or 230. Alpha is not compared.
    for (const Named& n : names)
      if (std::abs(p[0] - n.c.red * 255) < 2 && std::abs(p[1] - n.c.green * 255) < 2 &&
          std::abs(p[2] - n.c.blue * 255) < 2)
        return n.name;
    return "other";
  }

  TestBundle images{"ImgButton"};
  std::unique_ptr<Window> win;
  Recorder target{"act:"};
};

TEST_F(ImgButtonTest, BundleImagesAreDecodedOnceAndReadAgainWhenTheFileChangesOrGoes) {
  const std::shared_ptr<Image> first = BundleImage(images.get(), "pas");
  ASSERT_TRUE(first);
  EXPECT_EQ(BundleImage(images.get(), "pas"), first);  // the same picture, not decoded again
  // The new width of 30 shows that the second picture really comes from the new file. Holding
  // `first` keeps the old picture alive, so its address cannot be reused and the pointer
  // comparison means something.
  images.addImage("pas", 30, 20, Color::Black());       // replaced in the bundle
  const std::shared_ptr<Image> second = BundleImage(images.get(), "pas");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->pixelsWide(), 30);
  std::filesystem::remove(BundleResourcePath(images.get(), "pas.png"));
  EXPECT_FALSE(BundleImage(images.get(), "pas"));
  EXPECT_FALSE(BundleImage(images.get(), "missing"));
  EXPECT_FALSE(BundleImage(nullptr, "act"));
}

TEST_F(ImgButtonTest, AHoverButtonShowsActivePressedAndActiveAgainAndSendsOnRelease) {
  MyImgButtonGVP* b = button(2);
  std::string seen;
  // Starts as true, so finding false afterwards proves both that the action ran and that the
  // button was disabled while it did.
  bool enabledDuringAction = true;
  struct Probe : Responder {
    Probe(MyImgButtonGVP* b, bool* enabled) {
      RegisterAction("act:", [b, enabled](Object*) { *enabled = b->isEnabled(); });
    }
  } probe(b, &enabledDuringAction);
  b->setTarget(&probe);
  // Queues a look rather than taking it now; the closure refers to locals, so app().run() must
  // come before the test returns.
  auto look = [&] { robot().then([&] { seen += shown(b) + " "; }); };
  look();
  robot().moveTo(Robot::CenterOf(b));
  look();
  robot().press(Robot::CenterOf(b));
  look();
  robot().release();
  look();
  robot().leaveWindow();
  look();
  app().run();
  EXPECT_EQ(seen, "pas act down act pas ");
  EXPECT_FALSE(enabledDuringAction);  // clicks while the action runs are ignored
  EXPECT_TRUE(b->isEnabled());
}

TEST_F(ImgButtonTest, ADisabledButtonIgnoresTheMouseAndShowsItsDisabledImage) {
  MyImgButtonGVP* b = button(2);
  b->setEnabled(0);
  robot().click(Robot::CenterOf(b));
  app().run();
  EXPECT_EQ(target.count, 0);
  EXPECT_EQ(shown(b), "dis");
  EXPECT_EQ(b->iState_(), 1);
}

TEST_F(ImgButtonTest, ToggleButtonsFlipTheirStateAndUseTheSecondSet) {
  MyImgButtonGVP* b = button(1);
  b->SetImages2(images.get(), "pas2", nullptr, nullptr, nullptr);
  EXPECT_EQ(shown(b), "pas");
  // The pointer leaves before the check because the second set was given just a passive image,
  // which is the resting look.
  robot().click(Robot::CenterOf(b)).leaveWindow();
  app().run();
  EXPECT_EQ(b->state(), 1);
  EXPECT_EQ(shown(b), "pas2");
  EXPECT_EQ(target.count, 1);
  b->setState(0);
  EXPECT_EQ(shown(b), "pas");
}

TEST_F(ImgButtonTest, AMissingImageLeavesTheOldOne) {
  MyImgButtonGVP* b = button(2);
  // A null name and a name that cannot be loaded are both tried; each must keep the image set by
  // button().
  b->SetImages(images.get(), "act", nullptr, "no_such_image", nullptr);
  robot().press(Robot::CenterOf(b));
  robot().then([&] { EXPECT_EQ(shown(b), "down"); });  // the pressed image stayed
  robot().release();
  app().run();
  EXPECT_EQ(shown(b), "act");  // the new passive image... under the mouse the active one
  // Under the mouse "act" would show even if the passive image had not been replaced. Leaving
  // separates the two cases, since an unreplaced one would show "pas".
  robot().leaveWindow();
  app().run();
  EXPECT_EQ(shown(b), "act");  // "act" is now also the passive image
}

TEST_F(ImgButtonTest, FramesLoadAllOrNothing) {
  MyImgButtonGVP* b = button(3);
  // The bad name sits in the middle, so a count of 0 shows that the two good frames before it are
  // dropped too.
  const char* four[] = {"frame0", "frame1", "missing", "frame2", "frame0"};
  b->SetImagesArray(images.get(), 5, four);
  EXPECT_EQ(b->frameCount(), 0);
  const char* three[] = {"frame0", "frame1", "frame2"};
  b->SetImagesArray(images.get(), 3, three);
  EXPECT_EQ(b->frameCount(), 3);
  // Three frames are loaded at this point, so this shows that a null bundle clears them.
  b->SetImagesArray(nullptr, 3, three);
  EXPECT_EQ(b->frameCount(), 0);
  b->SetImagesArray(images.get(), -2, three);
  EXPECT_EQ(b->frameCount(), 0);
}

TEST_F(ImgButtonTest, LeavingAnAnimatedButtonFinishesTheLoopPlaysTheFadeAndStops) {
  MyImgButtonGVP* b = button(3);
  const char* frames[] = {"frame0", "frame1", "frame2"};
  const char* fades[] = {"fade0", "fade1"};
  b->SetImagesArray(images.get(), 3, frames);
  b->SetImagesArrayFade(images.get(), 2, fades);
  std::string seen;
  auto look = [&] { robot().then([&] { seen += shown(b) + " "; }); };
  robot().moveTo(Robot::CenterOf(b));
  look();
  for (int i = 0; i < 4; ++i) robot().wait(MyImgButtonGVP::kFrameInterval), look();  // loops 1 2 0 1
  robot().leaveWindow();
  // The pointer left on frame1, so the five looks are frame2 to end the loop, fade0, fade1, then
  // "pas" twice, the second showing that the button stays at rest.
  for (int i = 0; i < 5; ++i) robot().wait(MyImgButtonGVP::kFrameInterval), look();
  robot().then([&] { EXPECT_FALSE(b->timerRunning()); });
  app().run();
  EXPECT_EQ(seen, "frame0 frame1 frame2 frame0 frame1 frame2 fade0 fade1 pas pas ");
  EXPECT_EQ(b->iState_(), 1);
  EXPECT_EQ(b->curFrameFade_(), 0);
}

TEST_F(ImgButtonTest, AnAnimatedButtonWithoutFramesShowsItsPassiveImageAndStopsSafely) {
  MyImgButtonGVP* b = button(3);
  robot().moveTo(Robot::CenterOf(b)).wait(0.2).leaveWindow().wait(0.3);
  app().run();
  EXPECT_EQ(shown(b), "pas");
  EXPECT_FALSE(b->timerRunning());
}

TEST_F(ImgButtonTest, ToolTipsAreSavedAndPutBack) {
  MyImgButtonGVP* b = button(2);
  b->setToolTip("About Tesserlace");
  // Switching tips off empties the visible text, yet the button must remember it, because the next
  // call passes no text to restore.
  b->AllowToolTip(0);
  EXPECT_EQ(b->toolTip(), "");
  b->AllowToolTip(1);
  EXPECT_EQ(b->toolTip(), "About Tesserlace");
  EXPECT_FALSE(b->sendAction("", &target));  // a null selector sends nothing
  EXPECT_TRUE(b->sendAction("act:", &target));
}

TEST_F(ImgButtonTest, SnapshotsOfTheLooks) {
  MyImgButtonGVP* looks[4];
  for (int i = 0; i < 4; ++i) {
    // With 40-wide buttons 48 apart, the left edges are 5, 53, 101 and 149, so the last ends at
    // 189 inside the 200-wide window.
    looks[i] = win->contentView()->add(std::make_unique<MyImgButtonGVP>(MakeRect(5 + 48.0 * i, 30, 40, 40)));
    looks[i]->awakeFromNib();
    // From left to right: resting, hovered, disabled, and type 0.
    looks[i]->setType(i == 3 ? 0 : 2);
    looks[i]->SetImages(images.get(), "pas", "act", "down", "dis");
    looks[i]->setEnabled(i != 2);
  }
  robot().moveTo(Robot::CenterOf(looks[1]));
  // Queued so that the picture is taken while the pointer is over the second button. The test
  // checks that the file is written, not what it looks like.
  robot().then([&] { EXPECT_TRUE(win->writeSnapshotPNG(artifact("img_button_states.png"))); });
  app().run();
}

}  // namespace
