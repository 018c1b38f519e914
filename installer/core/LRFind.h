// Step 4 of the wizard without its window: the quick search of the volume's
// "Applications/", the deep search of the whole volume as a background task
// with Stop, the folder the user picks, and the name matcher.
#ifndef TESSERLACE_INSTALLER_CORE_LRFIND_H
#define TESSERLACE_INSTALLER_CORE_LRFIND_H

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "installer/core/FolderWalk.h"
#include "installer/core/PhotoshopVersions.h"

// What the wizard supplies; all are called on the main thread.
struct FindCallbacks {
  std::function<bool(const std::string&)> yesNo;   // YesNoAlert: true for Yes
  std::function<void(const std::string&)> alert;   // DebugAlert
  std::function<void(const std::string&)> status;  // the status text (FindIndicCtr)
};

// Hands a closure to the main thread; must be safe to call from any thread.
using PostToMain = std::function<void(std::function<void()>)>;

// FindSubfolderByName: a folder under start (or under start/subPath when that
// is a folder) whose name contains `name` ignoring case (and ends with it
// when endExactly); its path in *found.
bool FindSubfolderByName(const std::string& start, const std::string& subPath,
                         const std::string& name, bool recursive, bool endExactly,
                         std::string* found);

// The folder of a Photoshop folder that receives the plug-in, or empty when
// it has none: an installed copy's folder below its "Plug-ins" folder, else
// "Plug-ins" itself (or its "Filters" for PluginsFilters).
std::string PluginsDestination(const std::string& photoshopFolder, PluginsStep step);
// AddPlugins and AddPluginsFilters: the same as the steps of the version
// table; true with *destination set when there is one.
bool AddPlugins(const std::string& photoshopFolder, std::string* destination);
bool AddPluginsFilters(const std::string& photoshopFolder, std::string* destination);

// _FindState: 255 before any deep search, 0 while one runs, 1 after it.
extern std::atomic<uint8_t> _FindState;

// CheckSubFolderInPath: a chosen folder that is the plug-in's own folder
// (its last component equals storeFolder ignoring case) gives its parent.
std::string CheckSubFolderInPath(const std::string& path, const std::string& storeFolder);

class FolderSearch {
 public:
  // volumeRoot: the chosen volume's mount folder; storeFolder: "Subfolder".
  FolderSearch(std::string volumeRoot, std::string storeFolder);
  // Closing the window during a deep search: it is stopped and waited for.
  ~FolderSearch();
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;

  // The search of SetFindControls: true when a destination was taken.
  bool QuickSearch(const FindCallbacks& ui);

  // FindFolderThreadStart's task: walks the volume on its own thread; status
  // texts and finally onFinished are posted to the main thread.
  void StartDeepSearch(PostToMain post, std::function<void(const std::string&)> status,
                       std::function<void()> onFinished);

  using Status = std::function<void(const std::string&)>;
  // The deep search's routines, on whichever thread runs them.
  // FindFolderTask: the task's entry; FindFolder for the volume; 0.
  int FindFolderTask(const Status& status);
  // FindFolderThread: FindFolder for the volume; 0.
  int FindFolderThread(const Status& status);
  // FindFolder: walks the volume from its root and tells the outcome.
  void FindFolder(const std::string& volumeRoot, const Status& status);
  // A folder being walked: open, with its path and the walk's bounds.
  struct WalkedFolder {
    int fd;
    std::string path;
    dev_t device;
    int depth;
  };
  enum IterateMode { kIterateSearch = 0, kIteratePlugInsCheck = 1 };
  // IterateFolder: every entry of the folder to DoSomethingWithThisObject
  // while the search goes on; 0 or an errno.
  int IterateFolder(const WalkedFolder& folder, int mode);
  // DoSomethingWithThisObject: one entry. In the "Plug-Ins" check it notes
  // that child; in the search it takes a Photoshop folder of a version not
  // declined that has one (its destination found), or else walks into it.
  int DoSomethingWithThisObject(const WalkedFolder& parent, const WalkEntry& entry, int mode);
  // Whether the folder has a child named "Plug-Ins" (IterateFolder's check).
  bool HasPlugInsChild(const std::string& folder);
  // The deep search on the calling thread, without a question: the code
  // cleared, the volume walked, a hit taken as the destination.
  void SearchHere(const Status& status);
  bool DeepSearchRunning() const { return running_.load(); }

  enum class DeepOutcome {
    Found,         // the user took the version found
    Declined,      // the user said No: start the deep search again
    NothingFound,  // the default folder was taken
    Ended          // stopped, or the user picked a folder
  };
  // After the task: waits for it, asks about its hit or takes the default.
  DeepOutcome FinishDeepSearch(const FindCallbacks& ui);
  // The whole deep search on the calling thread, repeated after each No
  // (status texts are applied after each walk).
  DeepOutcome RunDeepSearch(const FindCallbacks& ui);

  // The Stop button: the default folder when none is set, then stop.
  void StopButton();
  // The Change button after the folder dialog; chosen is null when the user
  // cancelled. checkVolume returns the refusal text for a folder on a
  // locked, network or too small volume (empty to accept).
  void ChangeButton(const std::string* chosen,
                    const std::function<std::string(const std::string&)>& checkVolume,
                    const FindCallbacks& ui);

  // A destination from an earlier visit of the step.
  void SetEarlierDestination(const std::string& path) { path_ = path.empty() ? "/" : path; }
  // _Path: the destination exactly as shown, "/" for none.
  const std::string& Path() const { return path_; }
  bool HasDestination() const { return path_ != "/"; }
  int8_t Code() const { return breakFinding_.load(); }
  bool Declined(int8_t code) const;
  std::string DefaultFolder() const;

 private:
  void DeepWalk(PostToMain post, std::function<void(const std::string&)> status,
                std::function<void()> onFinished);
  void Join();
  void Decline(int8_t code);

  std::string volumeRoot_;
  std::string storeFolder_;
  std::string path_ = "/";
  std::atomic<int8_t> breakFinding_{kFindNothing};
  // Written by the task only while it runs, by the main thread only when not.
  std::array<bool, kFindLastCode + 1> declined_{};
  std::string taskPath_;
  bool taskHit_ = false;
  bool plugInFound_ = false;                       // _PlugInFound of the "Plug-Ins" check
  std::vector<std::pair<dev_t, ino_t>> branch_;   // the folders the walk is inside
  std::atomic<bool> running_{false};
  std::thread task_;
};

#endif
