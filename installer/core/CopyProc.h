// Step 5 of the wizard without its window: which source folders go into the
// destination, and the copy as a background task with Stop.
#ifndef TESSERLACE_INSTALLER_CORE_COPYPROC_H
#define TESSERLACE_INSTALLER_CORE_COPYPROC_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "installer/core/CopyEngine.h"
#include "installer/core/LRFind.h"
#include "platform/mac/Files.h"

struct CopySetup {
  std::string resources;    // FullPath + "/Contents/Resources"
  std::string storeFolder;  // the "Subfolder" of the configuration
  bool bigEndian = false;   // _UsePPC == 1
  int8_t code = 0;          // _BreakFinding after the search
  std::string destination;  // _Path, exactly as shown to the user
};

struct CopyPlan {
  std::string destination;
  std::vector<std::string> sources;  // the common folder, the variant, "CC2014/"
};

// The host-version variant source ("CS3/" or "CS5/"), as the last
// PrepareCopy found it; _SourceFolderCS5 is null when that folder is missing.
extern FSRef _aSourceFolderCS5;
extern const FSRef* _SourceFolderCS5;

// The checks of CopyFile before anything is copied, with its alerts; the
// destination is created when missing. False when nothing may be copied.
bool PrepareCopy(const CopySetup& setup, const std::function<void(const std::string&)>& alert,
                 CopyPlan* plan);

enum class CopyResult { Done, Stopped, Failed };

// Installs the sources of the plan, overlaid in order, on the calling
// thread: done whole, or stopped or failed with the destination as it was.
CopyResult RunCopyPlan(const CopyPlan& plan, CopyControl& control);

class CopyTask {
 public:
  CopyTask() = default;
  // Closing the window during a copy: it is stopped and waited for.
  ~CopyTask();
  CopyTask(const CopyTask&) = delete;
  CopyTask& operator=(const CopyTask&) = delete;

  // Starts the copy on its own thread; each file's name and finally
  // onFinished are posted to the main thread. False (after the alert) when
  // the copy buffer cannot be had.
  bool Start(CopyPlan plan, PostToMain post, std::function<void(const std::string&)> showItem,
             std::function<void()> onFinished, const std::function<void(const std::string&)>& alert);
  // The copy Stop button.
  void Stop() { _BreakCopying.store(255); }
  bool Running() const { return running_.load(); }
  // Waits for the task. Done is the only outcome that shows the finish pane.
  CopyResult Finish();
  // The alert for a failed copy, naming the item.
  std::string FailureText() const { return CopyFailureText(control_); }
  size_t ItemsCopied() const { return control_.itemsCopied; }
  int Error() const { return control_.error; }

 private:
  std::atomic<bool> running_{false};
  CopyControl control_;
  CopyResult result_ = CopyResult::Done;
  std::thread task_;
};

extern const char kCopyStoppedText[];  // "The Coppying process has been stopped"
extern const char kPathTooLongText[];  // "The destination path is too long."

#endif
