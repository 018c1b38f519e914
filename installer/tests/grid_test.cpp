/*
 * Checks the volume step of the wizard: how mounted volumes become a grid of cells, how the grid
 * scrolls, and how a cell is chosen. A test fills a fake mount table, starts the wizard and shows
 * step 3, which builds the grid from that table. GenPict then holds the cells, their records and
 * the scroll offset, while _HDDSelected holds the chosen index, -1 for none. The table has to be
 * filled before the step is shown.
 */
#include <gtest/gtest.h>

#include "installer/Config.h"
#include "installer/tests/AlertRecorder.h"
#include "installer/tests/WizardFixture.h"

namespace {

using GridTest = WizardTest;

TEST_F(GridTest, GeometryByVolumeCount) {
  const struct {
    int volumes, cells, rows, rowHeight, scrollMax;
  } cases[] = {
      {2, 3, 1, 181, 0},
      {7, 9, 3, 170, 3 * 170 - 181},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volumes);
    // Each case has its own table, because the fixture's would keep the volumes of the case
    // before. RunWizard would install the fixture's table, so InstallerMain is called directly.
    VolumeTable table;
    for (int i = 0; i < c.volumes; ++i) table.add("V" + std::to_string(i));
    table.install();
    const char* args[] = {"installer", "--self-repair"};
    ASSERT_EQ(InstallerMain(2, args), 0);
    ShowStep(3);
    ASSERT_EQ(GenPict->cells.size(), size_t(c.cells));
    EXPECT_EQ(GenPict->columns, 3);
    EXPECT_EQ(GenPict->cellWidth, (398 - 15) / 3);
    EXPECT_EQ(GenPict->rows, c.rows);
    EXPECT_EQ(GenPict->rowHeight, c.rowHeight);
    EXPECT_EQ(GenPict->scrollBar->maximum(), c.scrollMax);
    for (int i = 0; i < c.cells; ++i) {
      Rect b;
      GetControlBounds(GenPict->buttons[size_t(i)], &b);
      // With three columns of (398 - 15) / 3 = 127, cell 4 of the larger grid starts at left 127,
      // top 170.
      EXPECT_EQ(b.left, (i % 3) * GenPict->cellWidth);
      EXPECT_EQ(b.top, (i / 3) * c.rowHeight);
      EXPECT_EQ(b.bottom - b.top, c.rowHeight);
      EXPECT_EQ(GenPict->cells[size_t(i)]->kind, i < c.volumes ? kPictKindVolume : kPictKindEmptyCell);
    }
    // The icon: 48 square, centred, its bottom (height - 48) / 2 + 20 below the top.
    const LocalRect icon = GenPict->cells[0]->iconRect;
    EXPECT_EQ(icon.width, 48);
    EXPECT_EQ(icon.left, (GenPict->cellWidth - 48) / 2);
    EXPECT_EQ(icon.bottom(), (c.rowHeight - 48) / 2 + 20);
    if (c.volumes == 7) Snap(MainDlg, "installer_grid7.png");
    ShutDownInstaller();
  }
}

TEST_F(GridTest, LiveScrollingByPartCode) {
  for (int i = 0; i < 7; ++i) volumes.add("V" + std::to_string(i));
  ASSERT_EQ(RunWizard(), 0);
  ShowStep(3);
  LiveScrollBar* bar = GenPict->scrollBar;
  const int max = bar->maximum();
  const struct {
    // The value stays between 0 and max: a click down from max - 3 moves 3, not a whole row. With
    // max at 329, the page down from 10 covers 319.
    ControlPartCode part;
    int before, after;
  } cases[] = {
      {kControlDownButtonPart, 0, kGridRowHeight},  // a row a click
      {kControlDownButtonPart, max - 3, max},       {kControlDownButtonPart, max, max},
      {kControlUpButtonPart, 3, 0},                 {kControlUpButtonPart, kGridRowHeight + 40, 40},
      {kControlUpButtonPart, 0, 0},
      {kControlPageDownPart, 10, max},    {kControlPageUpPart, 200, 0},
  };
  for (const auto& c : cases) {
    // Bar, offset and pane are brought into step first, since the last case left them elsewhere.
    bar->setValue(c.before);
    GenPict->offset = -c.before;
    GenPict->MovePanels();
    MyLiveScrollProc(bar, c.part);
    EXPECT_EQ(bar->value(), c.after) << c.part << " from " << c.before;
    EXPECT_EQ(GenPict->offset, -c.after);
    Rect pane;
    GetControlBounds(GenPict->userPane, &pane);
    EXPECT_EQ(pane.top, -c.after);
  }
  bar->setValue(85);  // the thumb has moved the bar already
  MyLiveScrollProc(bar, kControlIndicatorPart);
  EXPECT_EQ(GenPict->offset, -85);
  Snap(MainDlg, "installer_grid7_scrolled.png");  // a row cut by the area's edge
}

TEST_F(GridTest, CellStatesFollowTheMouseAndSelectionPersists) {
  volumes.add("A");
  volumes.add("B");
  ASSERT_EQ(RunWizard(), 0);
  ShowStep(3);
  ControlRef cell = GenPict->buttons[0];
  TPictCtr& pict = *GenPict->cells[0];
  ASSERT_EQ(_HDDSelected, 0);
  // Showing the step has already chosen the first usable volume, so that choice is undone to start
  // from a plain cell.
  GenPict->cells[0]->SetState(kPictNormal);
  _HDDSelected = -1;
  const struct {
    EventKind event;
    int16_t state;
  } steps[] = {
      {kEventControlTrackingAreaEntered, kPictHot}, {kEventControlHitTest, kPictPressed},
      {kEventControlHit, kPictSelected},  // the window's handler chooses the volume
      {kEventControlTrackingAreaExited, kPictSelected}, {kEventControlTrackingAreaEntered, kPictSelected},
      {kEventControlHitTest, kPictSelected},
  };
  for (const auto& s : steps) {
    // The hit goes through the window, whose handler makes the choice; the other events go
    // straight to the cell.
    if (s.event == kEventControlHit) CarbonWindowOf(cell)->controlHit(cell);
    else SendControlEvent(cell, s.event);
    EXPECT_EQ(pict.state, s.state) << s.event;
  }
  EXPECT_EQ(_HDDSelected, 0);
  // A disabled cell swallows the hit: the window never hears of it.
  GenPict->cells[1]->SetEnable(false);
  CarbonWindowOf(GenPict->buttons[1])->controlHit(GenPict->buttons[1]);
  EXPECT_EQ(_HDDSelected, 0);
}

TEST_F(GridTest, StatusChoiceAndAVolumeThatWentAway) {
  // Cleared so that the 7000000 can come only from config.txt. Small is one byte short of it and
  // Fits has exactly enough. Net is read-only too, yet counts as a network volume, not a locked
  // one.
  _NeededSpace = 0;
  volumes.add("Locked", "ext4", "ro");
  volumes.add("Net", "nfs", "ro", 100, "srv:/x");
  volumes.add("Small", "ext4", "rw", 6999999);
  volumes.add("FAT", "fuse.fusefat", "rw", 1ULL << 30);  // a renamed folder is emptied there
  const std::string fits = volumes.add("Fits", "ext4", "rw", 7000000);
  ASSERT_EQ(RunWizard(), 0);  // config.txt asks for 7000000 bytes
  ShowStep(3);
  const uint8_t want[] = {kHDDLocked, kHDDNetwork, kHDDTooSmall, kHDDCannotHold, kHDDUsable};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(GenPict->records[i].status, want[i]) << i;
  // The first four cannot be used, so the step chooses the fifth by itself.
  EXPECT_EQ(SelectedVolumePath(), fits);
  const int8_t shown[] = {-1, -2, -3, -4};
  for (int i = 0; i < 4; ++i) {
    CheckHDDPress(kFirstCellID + i);
    EXPECT_EQ(_HDDSelected, -1);
    EXPECT_FALSE(IsControlEnabled(NextCtr));
    EXPECT_EQ(SelectedPict->status, shown[i]);
  }
  Snap(MainDlg, "installer_step3_network.png");
  CheckHDDPress(kFirstCellID + 4);
  EXPECT_EQ(_HDDSelected, 4);

  // Unmounted while the wizard runs: the choice goes with it, by path.
  VolumeTable other;
  // The old choice was index 4, and this table has one volume, a locked one. Nothing usable is
  // left, so the path is empty and Next is disabled.
  other.add("Locked", "ext4", "ro");
  other.install();
  AlertRecorder quiet;
  ShowStep(3);
  EXPECT_EQ(SelectedVolumePath(), "");
  EXPECT_FALSE(IsControlEnabled(NextCtr));
}

}  // namespace

namespace {

TEST_F(GridTest, AnAreaNarrowerThanTheMarginHasOneColumn) {
  volumes.add("A");
  volumes.add("B");
  ASSERT_EQ(RunWizard(), 0);
  // The order is top, left, bottom, right, so the area is 12 wide and 100 high.
  const Rect narrow{0, 0, 100, 12};  // (12 - 15) / 3 would be a zero cell width
  SetControlBounds(HDDScrollCtr, &narrow);
  std::vector<MountedVolume> vols;
  ASSERT_TRUE(FSGetMountedVolumes(&vols));
  GenPict->Init(vols);
  EXPECT_EQ(GenPict->columns, 1);
  EXPECT_EQ(GenPict->cellWidth, 12);
  EXPECT_EQ(GenPict->rows, 2);
  EXPECT_EQ(GenPict->cells.size(), 3u);
}

}  // namespace

namespace {

TEST_F(GridTest, MoreVolumesThanTheGridHoldsAreToldNotLost) {
  for (int i = 0; i < 600; ++i) volumes.add("V" + std::to_string(i));
  ASSERT_EQ(RunWizard(), 0);
  // Recording starts after the wizard has opened, so the note must come from showing the step.
  AlertRecorder alerts;
  ShowStep(3);
  EXPECT_EQ(GenPict->volumeCount, 576);
  EXPECT_EQ(alerts.shown, std::vector<std::string>{"note: 600 volumes are mounted; the first 576 are shown."});
  Rect last;
  GetControlBounds(GenPict->buttons.back(), &last);
  // Control bounds are 16-bit, with 32767 as the largest coordinate. 576 volumes in threes are 192
  // rows; at 170 each they end at 32640, and one more row would reach 32810.
  EXPECT_EQ(last.bottom, 192 * kGridRowHeight);  // no wrap-around
}

}  // namespace
