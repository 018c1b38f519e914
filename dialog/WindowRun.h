// Where a modal window of the plug-in runs: on the display, headless with a
// script, or headless with one button pressed by TESSERLACE_DIALOG.
#ifndef TESSERLACE_DIALOG_WINDOWRUN_H
#define TESSERLACE_DIALOG_WINDOWRUN_H

namespace dialog {

enum class WindowRun { Interactive, PressOK, PressCancel, Refused };

// TESSERLACE_DIALOG=ok|cancel: a fresh headless back end, and that button is
// to be pressed; else the back end already running when it is a display or a
// headless one a script drives; else the display when one opens. With none
// of them nobody could answer the window: an alert says so about `what`
// ("dialog", "About box") and the run is refused.
WindowRun ChooseWindowRun(const char* what);

// Queues a click on the control with that title, for a pressed run.
void PressWhenWaiting(const char* title);

}  // namespace dialog

#endif
