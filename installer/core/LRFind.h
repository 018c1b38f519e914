// Step 4 of the wizard without its window: the quick search of the volume's
// "Applications/", the deep search of the whole volume as a background task
// with Stop, the folder the user picks, and the name matcher.
#ifndef TESSERLACE_INSTALLER_CORE_LRFIND_H
#define TESSERLACE_INSTALLER_CORE_LRFIND_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "installer/core/FolderWalk.h"
#include "installer/core/PhotoshopVersions.h"
#include "platform/mac/Files.h"

// What the wizard supplies; all are called on the main thread.
struct FindCallbacks {
  std::function<bool(const std::string&)> yesNo;   // YesNoAlert: true for Yes
  std::function<void(const std::string&)> alert;   // DebugAlert
  std::function<void(const std::string&)> status;  // the status text (FindIndicCtr)
};

// Hands a closure to the main thread; must be safe to call from any thread.
using PostToMain = std::function<void(std::function<void()>)>;

// The name matcher: the first folder (depth first, by name) below a start
// folder whose name contains a name, ignoring case.
class SubfolderSearch {
 public:
  // FindSubfolderByName from the volume's root folder; FindSubfolderByNameRef
  // from *folder, which becomes folder/subPath when that is a folder (the
  // walk then runs there). True with the folder in _FoundFolderSub and
  // _FoundPathSub.
  bool FindSubfolderByName(const std::string& volumeRoot, const std::string& subPath,
                           const std::string& name, bool recursive);
  bool FindSubfolderByNameRef(FSRef* folder, const std::string& subPath, const std::string& name,
                              bool recursive);
  // IterateFolderSub: the folder's entries to DoSomethingWithThisObjectSub
  // until the folder is found; DoSomethingWithThisObjectSub: one entry, taken
  // when its name matches, else walked into when recursive. 0 or an errno.
  int IterateFolderSub(const WalkedFolder& folder, const std::string& name, bool recursive);
  int DoSomethingWithThisObjectSub(const WalkedFolder& parent, const WalkEntry& entry,
                                   const std::string& name, bool recursive);

  bool _EndExactly = false;  // the match must end the folder's name
  bool wholeName = false;    // the name must be the folder's whole name
  bool _BreakFindingSub = false;
  FSRef _FoundFolderSub;
  std::string _FoundPathSub;

 private:
  WalkBranch branch_;
};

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
  using WalkedFolder = ::WalkedFolder;
  enum IterateMode { kIterateSearch = 0, kIteratePlugInsCheck = 1 };
  // IterateFolder: every entry of the folder to DoSomethingWithThisObject
  // while the search goes on; 0 or an errno.
  int IterateFolder(const WalkedFolder& folder, int mode);
  // DoSomethingWithThisObject: one entry. In the "Plug-Ins" check it notes
  // that child; in the search it takes a Photoshop folder of a version not
  // declined that has one (its destination found), or else walks into it.
  int DoSomethingWithThisObject(const WalkedFolder& parent, const WalkEntry& entry, int mode);
  // Whether the folder has a child named PlugIns (IterateFolder's check).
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
  void SetEarlierDestination(const std::string& path);
  // _Path: the destination exactly as shown, "/" for none.
  const std::string& Path() const { return path_; }
  bool HasDestination() const { return path_ != "/"; }
  int8_t Code() const { return _BreakFinding.load(); }
  bool Declined(int8_t code) const;
  std::string DefaultFolder() const;

  // Search state and version code: any value but kFindNothing ends a walk.
  std::atomic<int8_t> _BreakFinding{kFindNothing};
  // The destination: null, or _aFoundFolder, which then names the folder
  // that Path() shows. While the task runs only the task writes them.
  FSRef _aFoundFolder;
  const FSRef* _FoundFolder = nullptr;
  bool _PlugInFound = false;  // the PlugIns child of the folder checked
  // Declined versions (_NoCS7 is Photoshop CC). Written by the task only
  // while it runs, by the main thread only when not.
  uint8_t _NoCS2 = 0, _NoCS3 = 0, _NoCS4 = 0, _NoCS5 = 0, _NoCS6 = 0, _NoCS7 = 0;
  uint8_t _NoCC2014 = 0, _NoCC2015 = 0, _NoCC2016 = 0;

 private:
  void DeepWalk(PostToMain post, std::function<void(const std::string&)> status,
                std::function<void()> onFinished);
  void Join();
  void Decline(int8_t code);
  uint8_t* DeclineFlag(int8_t code);
  void ReferToPath();

  std::string volumeRoot_;
  std::string storeFolder_;
  std::string path_ = "/";
  WalkBranch branch_;  // the folders the walk is inside
  std::atomic<bool> running_{false};
  std::thread task_;
};

#endif
