/*
 * Builds the grid of mounted volumes and keeps track of which one is chosen. The first time,
 * SetHDDControls has Init create the cells and rate each volume; later calls only refresh which
 * volumes are still mounted. With nothing chosen, it picks the first usable one. CheckHDDPress
 * handles a click on a cell, MyLiveScrollProc moves the grid. Cells, records and mounted flags
 * share one index, the volume's position at build time, and _HDDSelected is that index too, so the
 * vectors must stay in step.
 */
#include "installer/GeneratedPict.h"

#include <algorithm>

#include "installer/Config.h"
#include "installer/Globals.h"
#include "installer/UI.h"
#include "installer/yesnodialog.h"
#include "platform/ui/carbon/CarbonControls.h"

namespace {
TGeneratedPict aGenPict;

// Window QuickDraw rectangle of a control.
Rect WindowRect(ControlRef c) {
  const ui::Rect f = c->convertRectToView(c->bounds(), nullptr);
  // Views count y up from the bottom, QuickDraw down from the top, and Rect lists top, left,
  // bottom, right. In a window 400 high, a control from y 60 to 360 gets top 40 and bottom 340.
  const double h = MainDlg->contentSize().height;
  return Rect{int16_t(h - f.maxY()), int16_t(f.minX()), int16_t(h - f.minY()), int16_t(f.maxX())};
}
}  // namespace

TGeneratedPict* GenPict = &aGenPict;
// Index into GenPict's records, -1 for none; set here only to a volume that is usable and mounted.
int32_t _HDDSelected = -1;
ControlActionUPP myLiveScrollerUPP = nullptr;

std::string HDDName(const _HDDInfo& info) {
  std::string out;
  for (uint16_t i = 0; i < info.nameLength && i < 255; ++i) {
    uint32_t c = info.nameUnits[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < info.nameLength) {
      const uint32_t lo = info.nameUnits[i + 1];
      // Joins a surrogate pair and skips its second half: D83D DE00 gives 0x10000 + 0xF400 + 0x200
      // = 0x1F600. A lone surrogate goes through the three-byte branch by itself.
      if (lo >= 0xDC00 && lo < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00), ++i;
    }
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    else if (c < 0x10000) out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    else
      out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F)),
          out += char(0x80 | (c & 0x3F));
  }
  return out;
}

void SetHDDName(_HDDInfo* info, const std::string& s) {
  // UTF-8 to UTF-16; bytes that are not UTF-8 are taken as Latin-1. A name
  // past 255 units ends at the last whole character.
  info->nameLength = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t c = b;
    size_t n = 1;
    if (b >= 0xC0 && b < 0xF8) {
      n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      bool ok = i + n <= s.size();
      for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (ok) {
        // Masks off the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. C3 A9 becomes (3 << 6) | 0x29 = 0xE9.
        c = b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      } else {
        // A broken sequence gives up one byte only, so decoding resumes at the next.
        n = 1;
      }
    }
    const int units = c >= 0x10000 ? 2 : 1;
    if (info->nameLength + units > 255) break;
    if (units == 2) {
      info->nameUnits[info->nameLength++] = uint16_t(0xD800 + ((c - 0x10000) >> 10));
      info->nameUnits[info->nameLength++] = uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      info->nameUnits[info->nameLength++] = uint16_t(c);
    }
    i += n;
  }
}

uint8_t VolumeStatus(bool locked, bool network, uint64_t freeBytes, int64_t needed) {
  if (network) return kHDDNetwork;
  if (locked) return kHDDLocked;
  // needed is tested for a positive value first, as a negative one would turn into a huge unsigned
  // number. Exactly the needed space is enough.
  if (needed > 0 && freeBytes < static_cast<uint64_t>(needed)) return kHDDTooSmall;
  return kHDDUsable;
}

void TGeneratedPict::Reset() { *this = TGeneratedPict(); }

void TGeneratedPict::Init(const std::vector<MountedVolume>& vols) {
  ControlRef area = WizardControl(1301);
  if (!area) return;
  volumes = vols;
  volumeCount = static_cast<int>(vols.size());
  // Rounds up to a multiple of three, the rest being empty cells: 4 volumes make 6 cells.
  const int cellCount = (volumeCount + 2) / 3 * 3;
  records.assign(vols.size(), _HDDInfo());
  mounted.assign(vols.size(), true);
  Rect ab;
  GetControlBounds(area, &ab);
  const int A = ab.right - ab.left, B = ab.bottom - ab.top;
  // With an area 500 wide, cellWidth is 485 / 3 = 161 and columns 500 / 161 = 3; 7 volumes then
  // need 3 rows.
  cellWidth = (A - 15) / 3;
  if (cellWidth <= 0) cellWidth = std::max(A, 1);  // a narrow area: one column, never a zero divisor
  columns = std::max(1, A / cellWidth);
  rows = (volumeCount + columns - 1) / columns;
  rowHeight = rows < 2 ? B : kGridRowHeight;
  if (rows < 1) rows = 1;
  contentWidth = columns * cellWidth;
  contentHeight = rows * rowHeight;

  Rect paneBounds{0, 0, int16_t(std::max(B, contentHeight)), int16_t(contentWidth)};
  CreateUserPaneControl(MainDlg, &paneBounds, &userPane);
  EmbedControl(userPane, area);
  SetControlBounds(userPane, &paneBounds);

  auto bar = std::make_unique<LiveScrollBar>(ui::Rect{});
  scrollBar = area->add(std::move(bar));
  const Rect barBounds{0, int16_t(A - 25), int16_t(B), int16_t(A)};
  SetControlBounds(scrollBar, &barBounds);
  // The range is the part of the grid that does not fit: 3 rows of 170 in an area 300 high scroll
  // by 510 - 300 = 210. A single row is as high as the area and leaves no range.
  scrollBar->setLimits(0, contentHeight - B);
  scrollBar->setKnobProportion(contentHeight > 0 ? std::min(1.0, double(B) / contentHeight) : 1);
  scrollBar->setValue(0);
  myLiveScrollerUPP = NewControlActionUPP(MyLiveScrollProc);
  scrollBar->setLiveProc(myLiveScrollerUPP);

  const Rect clip = WindowRect(area);
  for (int i = 0; i < cellCount; ++i) {
    const int row = i / columns, col = i % columns;
    const Rect b{int16_t(row * rowHeight), int16_t(col * cellWidth), int16_t(row * rowHeight + rowHeight),
                 int16_t(col * cellWidth + cellWidth)};
    ControlRef cell = nullptr;
    CreateUserPaneControl(MainDlg, &b, &cell);
    EmbedControl(cell, userPane);
    SetControlBounds(cell, &b);
    // CheckHDDPress turns this ID back into the index by subtracting kFirstCellID.
    const ControlID id{kInstallerSignature, kFirstCellID + i};
    SetControlID(cell, &id);
    buttons.push_back(cell);
    auto pict = std::make_unique<TPictCtr>();
    pict->kind = i < volumeCount ? kPictKindVolume : kPictKindEmptyCell;
    pict->Init(kFirstCellID + i, MainDlg, true, &clip);
    cells.push_back(std::move(pict));
  }
  for (int i = 0; i < volumeCount; ++i) {
    TPictCtr& c = *cells[size_t(i)];
    _HDDInfo& r = records[size_t(i)];
    const MountedVolume& v = vols[size_t(i)];
    r.mountPath = v.mountPath;
    CGImageRef icon = GetVolIcon(v);
    const bool locked = FSCheckLock(v) != 0;
    bool network = false;
    const bool netKnown = CheckNetwork(v, &network) == 0;
    std::string name;
    // On failure both byte counts stay 0 from the fresh record, so a volume that is neither
    // network nor locked is rated too small whenever _NeededSpace is positive.
    FSGetVInfo(v, &name, &r.freeBytes, &r.totalBytes);
    SetHDDName(&r, name);
    c.SetIcon(icon);
    r.status = VolumeStatus(locked, netKnown && network, r.freeBytes, _NeededSpace);
    // Asked only of volumes still usable, so an earlier reason is not overwritten.
    if (r.status == kHDDUsable && !FSVolumeCannotHoldInstall(v).empty()) r.status = kHDDCannotHold;
    if (r.status == kHDDUsable) {
      c.LoadImgsHDD(nullptr, "greenarr.png");
      c.SetColorMsk(1, 200, 240, 200, 240, 180, 220);
    } else {
      c.LoadImgsHDD("StopSign.png", nullptr);
      c.SetColorMsk(0, 200, 240, 200, 240, 180, 220);
    }
    c.CopyOff();
    c.CopyHDDInfo(r);
  }
  offset = 0;
}

void TGeneratedPict::MovePanels() {
  if (!userPane) return;
  // A negative offset raises the pane's top above the area: -170 hides a first row of 170.
  const Rect b{int16_t(offset), 0, int16_t(offset + std::max(contentHeight, 1)), int16_t(contentWidth)};
  SetControlBounds(userPane, &b);
  if (ControlRef area = userPane->superview()) area->setNeedsDisplay();
}

// Keeps offset equal to lo minus the bar's value, so the grid rises as the bar goes down. Arrows
// stop at the ends: with value 100, maximum 210 and rowHeight 170, a down click adds min(110, 170)
// = 110 and offset ends at -210. A page click jumps straight to the end.
void MyLiveScrollProc(LiveScrollBar* bar, ControlPartCode part) {
  if (!bar) return;
  const int32_t v = bar->value(), lo = bar->minimum(), hi = bar->maximum();
  int32_t d = 0;
  switch (part) {
    // An arrow moves a row a click.
    case kControlUpButtonPart:
      if (v > lo) d = -std::min(v - lo, GenPict->rowHeight);
      break;
    case kControlDownButtonPart:
      if (v < hi) d = std::min(hi - v, GenPict->rowHeight);
      break;
    case kControlPageUpPart:
      if (v > lo) d = lo - v;
      break;
    case kControlPageDownPart:
      if (v < hi) d = hi - v;
      break;
    case kControlIndicatorPart:
      GenPict->offset = lo - v;  // the thumb moved the bar already
      GenPict->MovePanels();
      return;
    default:
      return;
  }
  if (d == 0) return;
  bar->setValue(v + d);
  GenPict->offset -= d;
  GenPict->MovePanels();
}

OSStatus MyControlColorProc(ControlRef, ControlBackgroundPtr) {
  SysBeep(1);
  const Pattern white{{0, 0, 0, 0, 0, 0, 0, 0}};
  BackPat(&white);
  const RGBColor black{0, 0, 0};
  RGBBackColor(&black);
  return noErr;
}

std::string SelectedVolumePath() {
  // The upper check also covers an index left from before Reset, which empties records but does
  // not change _HDDSelected.
  if (_HDDSelected < 0 || size_t(_HDDSelected) >= GenPict->records.size()) return std::string();
  return GenPict->records[size_t(_HDDSelected)].mountPath;
}

void SetHDDControls(ControlRef pane) {
  std::vector<MountedVolume> vols;
  if (!FSGetMountedVolumes(&vols)) {
    DebugAlert("Cannot detect volumes");
    return;
  }
  Rect pb;
  GetControlBounds(pane, &pb);
  const int W = pb.right - pb.left, H = pb.bottom - pb.top;
  if (ControlRef area = WizardControl(1301)) {
    const Rect ab{32, 10, int16_t(H - 140), int16_t(W - 10)};
    // Must precede Init, which takes its cell sizes from the area's bounds.
    if (!GenPict->built()) SetControlBounds(area, &ab);
  }
  if (!GenPict->built()) {
    // Cells lie in 16-bit coordinates: rows of 170 reach their limit after
    // 192 rows, so a machine with more mounts shows the first ones and says so.
    const size_t limit = size_t(32767 / kGridRowHeight) * 3;
    if (vols.size() > limit) {
      DebugAlert((std::to_string(vols.size()) + " volumes are mounted; the first " + std::to_string(limit) +
                  " are shown.").c_str());
      vols.resize(limit);
    }
    GenPict->Init(vols);
  }
  // The grid stays as first built; a volume no longer mounted (found by its
  // path, not its place in the list) is no longer a choice.
  for (size_t i = 0; i < GenPict->records.size(); ++i) {
    const std::string& path = GenPict->records[i].mountPath;
    // Worked out afresh on each call, so a volume mounted again under the same path becomes a
    // choice again.
    GenPict->mounted[i] = std::any_of(vols.begin(), vols.end(), [&](const MountedVolume& v) { return v.mountPath == path; });
  }
  if (_HDDSelected >= 0 && !GenPict->mounted[size_t(_HDDSelected)]) {
    GenPict->cells[size_t(_HDDSelected)]->SetState(kPictNormal);
    _HDDSelected = -1;
    DisableControl(NextCtr);
  }
  if (ControlRef box = WizardControl(kSelectedBoxID)) {
    const Rect bb{int16_t(H - 125), 15, int16_t(H - 15), int16_t(W - 15)};
    SetControlBounds(box, &bb);
  }
  SelectedPict->SetEnable(false);
  SelectedPict->kind = kPictKindSelectedBox;
  SelectedPict->Init(kSelectedBoxID, MainDlg, false, nullptr);
  if (_HDDSelected < 0) {
    for (int i = 0; i < GenPict->volumeCount; ++i) {
      if (GenPict->records[size_t(i)].status != kHDDUsable || !GenPict->mounted[size_t(i)]) continue;
      _HDDSelected = i;
      GenPict->cells[size_t(i)]->SetState(kPictSelected);
      break;
    }
  }
  if (_HDDSelected >= 0) {
    SelectedPict->CopySelected(*GenPict->cells[size_t(_HDDSelected)], GenPict->records[size_t(_HDDSelected)]);
    Draw1Control(SelectedPict->control);
    EnableControl(NextCtr);
  }
}

void CheckHDDPress(int32_t id) {
  if (!GenPict->built() || id <= 1304 || id >= kSelectedBoxID) return;
  const int index = id - kFirstCellID;
  if (index >= GenPict->volumeCount) return;  // empty cells take no clicks
  // Looks through the cells' states because _HDDSelected is -1 when the highlighted volume was
  // refused.
  for (int i = 0; i < GenPict->volumeCount; ++i)
    if (i != index && GenPict->cells[size_t(i)]->state == kPictSelected) GenPict->cells[size_t(i)]->SetState(kPictNormal);
  GenPict->cells[size_t(index)]->SetState(kPictSelected);
  SelectedPict->CopySelected(*GenPict->cells[size_t(index)], GenPict->records[size_t(index)]);
  Draw1Control(SelectedPict->control);
  // An unusable volume is still highlighted and shown in the box, but it does not count as a
  // choice and NextCtr is disabled.
  if (GenPict->records[size_t(index)].status == kHDDUsable && GenPict->mounted[size_t(index)]) {
    _HDDSelected = index;
    EnableControl(NextCtr);
  } else {
    _HDDSelected = -1;
    DisableControl(NextCtr);
  }
}
