// Steps 4 and 5 of the wizard over the installer core: the search and the
// copy run as background tasks while this thread keeps the window alive;
// everything the tasks tell the window is posted here and applied here.
#include "installer/Steps.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "installer/Config.h"
#include "installer/FolderChooser.h"
#include "installer/GeneratedPict.h"
#include "installer/Globals.h"
#include "installer/UI.h"
#include "installer/core/CopyProc.h"
#include "installer/core/LRFind.h"
#include "installer/yesnodialog.h"
#include "platform/ui/Application.h"
#include "platform/ui/carbon/CarbonControls.h"

char _Path[2048] = "/";

namespace {

// Closures posted by the tasks, run on the main thread.
class MainQueue {
 public:
  void Post(std::function<void()> f) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue_.push_back(std::move(f));
    }
    wake_.notify_all();
  }
  bool Pending() {
    std::lock_guard<std::mutex> hold(lock_);
    return !queue_.empty();
  }
  void Drain() {
    for (;;) {
      std::function<void()> f;
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (queue_.empty()) return;
        f = std::move(queue_.front());
        queue_.pop_front();
      }
      f();
    }
  }
  void Discard() {
    std::deque<std::function<void()>> old;
    {
      std::lock_guard<std::mutex> hold(lock_);
      old.swap(queue_);
    }
  }
  // Without window input to wait on (headless), wait for a post instead.
  void WaitBriefly(const std::function<bool()>& running) {
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait_for(hold, std::chrono::milliseconds(50), [&] { return !queue_.empty() || !running(); });
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

MainQueue& Queue() {
  static MainQueue queue;
  return queue;
}

PostToMain Poster() {
  return [](std::function<void()> f) { Queue().Post(std::move(f)); };
}

// The wizard window was closed (and freed) while a task ran.
bool WindowGone() { return !MainDlg || !IsValidWindowPtr(MainDlg); }

// The poll of the task: window events (Stop, Change) and the task's posts.
// Closing the window stops the task; it is still waited for.
void WaitFor(const std::function<bool()>& running, const std::function<void()>& stop) {
  ui::Application& app = ui::Application::shared();
  for (;;) {
    if (WindowGone()) {
      stop();
      Queue().Discard();  // they would write into the freed window
    } else {
      Queue().Drain();
    }
    if (!running()) break;
    app.runUntil([&] { return Queue().Pending() || !running(); }, 0.05);
    if (app.inputStarved() || WindowGone()) Queue().WaitBriefly(running);
  }
  if (WindowGone())
    Queue().Discard();
  else
    Queue().Drain();
}

std::unique_ptr<FolderSearch> gSearch;
std::unique_ptr<CopyTask> gCopy;

void SetFindStatus(const std::string& text) { SetStaticText(FindIndicCtr, text.c_str()); }

FindCallbacks Ui() {
  return {[](const std::string& q) { return YesNoAlert(q.c_str()) == 1; },
          [](const std::string& a) { DebugAlert(a.c_str()); }, SetFindStatus};
}

// _Path is what the user sees and what the copy uses; a path that would
// not fit is refused, not cut.
void ShowPath(const std::string& path) {
  if (path.size() >= sizeof _Path) {
    DebugAlert("The destination path is too long.");
    std::strcpy(_Path, "/");
  } else {
    std::memcpy(_Path, path.c_str(), path.size() + 1);
  }
  SetStaticText(FindPathCtr, _Path);
}

void SearchRunning(bool running) {
  if (running) {
    ShowControl(FindStopCtr);
    ShowControl(FindProgressCtr);
    DisableControl(FindChangeCtr);
    DisableControl(NextCtr);
    DisableControl(PrevCtr);
  } else {
    HideControl(FindStopCtr);
    HideControl(FindProgressCtr);
    EnableControl(FindChangeCtr);
    EnableControl(NextCtr);
    EnableControl(PrevCtr);
  }
}

}  // namespace

void ResetFindAndCopyState() {
  gCopy.reset();  // a running task is stopped and waited for
  gSearch.reset();
  Queue().Discard();
  std::strcpy(_Path, "/");
}

bool FindFolderThreadStart() {
  for (;;) {
    SearchRunning(true);
    gSearch->StartDeepSearch(Poster(), SetFindStatus, nullptr);
    WaitFor([] { return gSearch && gSearch->DeepSearchRunning(); },
            [] {
              if (gSearch) gSearch->StopButton();
            });
    // Nothing of the window may be touched once it is gone.
    if (!gSearch || WindowGone()) return false;
    SearchRunning(false);
    if (gSearch->FinishDeepSearch(Ui()) != FolderSearch::DeepOutcome::Declined) return true;
  }
}

void RunFolderSearch() {
  if (!GenPict || _HDDSelected < 0 || size_t(_HDDSelected) >= GenPict->records.size()) return;
  const _HDDInfo& volume = GenPict->records[size_t(_HDDSelected)];
  SetStaticText(FindHDDCtr, HDDName(volume).c_str());
  gSearch.reset(new FolderSearch(volume.mountPath, _StoreFolder));
  gSearch->SetEarlierDestination(_Path);
  if (!gSearch->QuickSearch(Ui()) && !FindFolderThreadStart()) return;
  SearchRunning(false);
  ShowPath(gSearch->Path());
  Draw1Control(FindPathCtr);
}

void StopFolderSearch() {
  if (!gSearch) return;
  gSearch->StopButton();
  ShowPath(gSearch->Path());
}

namespace {
// The refusal for a chosen folder's volume (the volume whose mount path is
// the longest one above it); empty to accept.
std::string CheckChosenVolume(const std::string& folder) {
  std::vector<MountedVolume> vols;
  if (!FSGetMountedVolumes(&vols)) return "Cannot detect volumes";
  const MountedVolume* best = nullptr;
  for (const MountedVolume& v : vols) {
    const std::string& m = v.mountPath;
    const bool above = m == "/" || folder == m || (folder.compare(0, m.size(), m) == 0 && folder[m.size()] == '/');
    if (above && (!best || m.size() > best->mountPath.size())) best = &v;
  }
  if (!best) return "Cannot get info";
  if (FSCheckLock(*best) != 0) return "The selected Disk is Locked.\n Please select another.";
  bool network = false;
  if (CheckNetwork(*best, &network) == 0 && network) return "It is a network disk. Please select another.";
  const std::string cannot = FSVolumeCannotHoldInstall(*best);
  if (!cannot.empty()) return cannot + "\n Please select another.";
  uint64_t freeBytes = 0;
  FSGetVInfo(*best, nullptr, &freeBytes, nullptr);
  if (VolumeStatus(false, false, freeBytes, _NeededSpace) == kHDDTooSmall)
    return "Not enough free space.\n Please, select another disk.";
  SetStaticText(FindHDDCtr, best->name.c_str());
  return std::string();
}
}  // namespace

void FindFolderSincronously() {
  if (!gSearch) return;
  _FindState.store(0);
  ShowControl(FindProgressCtr);
  gSearch->SearchHere(SetFindStatus);
  _FindState.store(1);
  HideControl(FindStopCtr);
  HideControl(FindProgressCtr);
  ShowPath(gSearch->Path());
}

void GetPathDialog() {
  std::string chosen;
  const std::string start = SelectedVolumePath().empty() ? "/" : SelectedVolumePath();
  const bool picked = RunFolderChooser(start, &chosen);
  if (!gSearch) return;
  gSearch->ChangeButton(picked ? &chosen : nullptr, CheckChosenVolume, Ui());
  ShowPath(gSearch->Path());
}

// CopyItemTopLevelMP: the install of the plan on a task of its own, polled
// with the event loop running (so that Stop is heard), then the wizard moved
// on by how it ended. 0, also when stopped, or the failure's errno.
int CopyItemTopLevelMP(const CopyPlan& plan) {
  auto alert = [](const std::string& text) { DebugAlert(text.c_str()); };
  gCopy.reset(new CopyTask);
  ShowControl(CopyProgressCtr);
  ShowControl(CopyStopCtr);
  bool started = gCopy->Start(
      plan, Poster(), [](const std::string& name) { SetStaticText(CopyCurrentCtr, name.c_str()); }, nullptr,
      alert);
  if (started)
    WaitFor([] { return gCopy && gCopy->Running(); },
            [] {
              if (gCopy) gCopy->Stop();
            });
  if (!gCopy || WindowGone()) return ECANCELED;
  HideControl(CopyProgressCtr);
  HideControl(CopyStopCtr);
  if (!started) return ENOMEM;
  switch (gCopy->Finish()) {
    case CopyResult::Done:
      // Only a whole copy reaches the finish pane.
      _InstallUnfinished = false;
      _State = 6;
      HideControl(PrevCtr);
      HideControl(NextCtr);
      ShowControl(CloseCtr);
      ShowCurPannel();
      break;
    case CopyResult::Stopped:
      SetStaticText(CopyCurrentCtr, kCopyStoppedText);
      EnableControl(PrevCtr);
      break;
    case CopyResult::Failed:
      SetStaticText(CopyCurrentCtr, "Cannot copy. Some error has occured");
      DebugAlert(gCopy->FailureText().c_str());
      EnableControl(PrevCtr);
      HideControl(NextCtr);  // Close takes its place, beside Prev
      ShowControl(CloseCtr);
      return gCopy->Error();
  }
  return 0;
}

void RunCopy() {
  auto alert = [](const std::string& text) { DebugAlert(text.c_str()); };
  CopySetup setup{std::string(FullPath) + "/Contents/Resources", _StoreFolder, _UsePPC == 1,
                  gSearch ? gSearch->Code() : int8_t(kFindChosen), _Path};
  CopyPlan plan;
  if (!PrepareCopy(setup, alert, &plan)) return;  // step 5 stays; the window can be closed
  CopyItemTopLevelMP(plan);
}

void StopCopy() {
  if (gCopy) gCopy->Stop();
}
