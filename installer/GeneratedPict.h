// The volume panel: a scrolling grid of volume cells (TGeneratedPict), the
// chosen-volume box and the choice itself.
#ifndef TESSERLACE_INSTALLER_GENERATEDPICT_H
#define TESSERLACE_INSTALLER_GENERATEDPICT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "installer/Engine.h"
#include "installer/LiveScrollBar.h"
#include "installer/PictControl.h"

enum : uint8_t { kHDDUsable = 0, kHDDLocked = 1, kHDDNetwork = 2, kHDDTooSmall = 3, kHDDCannotHold = 4 };

struct _HDDInfo {
  uint8_t status = kHDDUsable;
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;
  uint16_t nameLength = 0;  // UTF-16 units
  uint16_t nameUnits[255] = {0};
  std::string mountPath;    // what the volume is known by
};
std::string HDDName(const _HDDInfo& info);
void SetHDDName(_HDDInfo* info, const std::string& utf8);
// The status rules: network over locked, then too little space (64-bit).
uint8_t VolumeStatus(bool locked, bool network, uint64_t freeBytes, int64_t needed);

constexpr int32_t kFirstCellID = 1305;
constexpr int32_t kSelectedBoxID = 1399;
constexpr int kGridRowHeight = 170;

class TGeneratedPict {
 public:
  TGeneratedPict() = default;
  void Init(const std::vector<MountedVolume>& volumes);
  void MovePanels();
  bool built() const { return !cells.empty() || volumeCount > 0; }
  void Reset();  // forget the grid (its window is gone)

  std::vector<ControlRef> buttons;
  std::vector<std::unique_ptr<TPictCtr>> cells;
  int volumeCount = 0;
  int columns = 0, rows = 0;
  int cellWidth = 0, rowHeight = 0;
  std::vector<_HDDInfo> records;
  std::vector<MountedVolume> volumes;
  std::vector<bool> mounted;  // still in the mount table at the last visit
  ControlRef userPane = nullptr;
  LiveScrollBar* scrollBar = nullptr;
  int32_t offset = 0;  // 0 or negative
  int32_t contentWidth = 0, contentHeight = 0;
};

extern TGeneratedPict* GenPict;
extern int32_t _HDDSelected;

void SetHDDControls(ControlRef pane);
void CheckHDDPress(int32_t id);
void MyLiveScrollProc(LiveScrollBar* bar, ControlPartCode part);
// MyLiveScrollProc's routine descriptor, made when the grid is built.
extern ControlActionUPP myLiveScrollerUPP;
// A control background routine: a beep, a white background pattern and a
// black background colour. Nothing installs it.
OSStatus MyControlColorProc(ControlRef control, ControlBackgroundPtr info);
// The chosen volume's mount path; empty when none.
std::string SelectedVolumePath();

#endif
