// Steps 4 and 5 of the wizard reach the search and the copy through these
// calls; the panes' layout is the wizard's, the work is the core's.
#ifndef TESSERLACE_INSTALLER_STEPS_H
#define TESSERLACE_INSTALLER_STEPS_H

// The destination shown to the user; "/" while none is chosen.
extern char _Path[2048];

void ResetFindAndCopyState();
// After the search pane's layout: the quick search, then the deep one.
void RunFolderSearch();
// FindFolderThreadStart: the deep search as a background task while this
// thread keeps the window alive, then the question about its hit; after a
// No the whole deep search runs again. False when the window went meanwhile.
bool FindFolderThreadStart();
void StopFolderSearch();     // the search Stop button
// GetPathDialog: the Change button: the user picks a folder, its volume is
// checked, the destination follows; the search ends either way.
void GetPathDialog();
// FindFolderSincronously: the deep search on this thread, with the progress
// bar shown meanwhile; nothing in the installer calls it.
void FindFolderSincronously();
// After the copy pane's layout: the install, then the finish pane.
void RunCopy();
struct CopyPlan;
// The copy step's task, polled; moves the wizard on. 0 or an errno.
int CopyItemTopLevelMP(const CopyPlan& plan);
void StopCopy();             // the copy Stop button

#endif
