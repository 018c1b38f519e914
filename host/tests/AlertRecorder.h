// For tests: the alerts shown while a recorder lives, taken through the
// core's glue instead of the headless presenter; yes/no questions get
// `answer`.
#ifndef TESSERLACE_HOST_TESTS_ALERTRECORDER_H
#define TESSERLACE_HOST_TESTS_ALERTRECORDER_H

#include <string>
#include <vector>

#include "host/DialogGlue.h"

class AlertRecorder {
 public:
  AlertRecorder() : saved_(CurrentDialogGlue()) {
    Current() = this;
    DialogGlue glue = saved_;
    glue.showMessage = [](const char*, const char* text) { Current()->texts.push_back(text); };
    glue.askYesNo = [](const char*, const char* text) {
      Current()->texts.push_back(text);
      return Current()->answer;
    };
    SetDialogGlue(glue);
  }
  ~AlertRecorder() {
    SetDialogGlue(saved_);
    Current() = nullptr;
  }
  AlertRecorder(const AlertRecorder&) = delete;
  AlertRecorder& operator=(const AlertRecorder&) = delete;

  std::vector<std::string> texts;
  bool answer = false;

 private:
  static AlertRecorder*& Current() {
    static AlertRecorder* current = nullptr;
    return current;
  }
  DialogGlue saved_;
};

#endif
