// Answers the installer's alerts in tests and keeps what they said.
#ifndef TESSERLACE_INSTALLER_TESTS_ALERTRECORDER_H
#define TESSERLACE_INSTALLER_TESTS_ALERTRECORDER_H

#include <deque>
#include <string>
#include <vector>

#include "installer/yesnodialog.h"

class AlertRecorder {
 public:
  // Questions get the queued answers in order, then `fallback`.
  explicit AlertRecorder(std::deque<int> answers = {}, int fallback = 0) : answers_(std::move(answers)) {
    SetAlertAnswererForTesting([this, fallback](const std::string& kind, const std::string& text) {
      shown.push_back(kind + ": " + text);
      if (kind == "note" || answers_.empty()) return fallback;
      const int a = answers_.front();
      answers_.pop_front();
      return a;
    });
  }
  ~AlertRecorder() { SetAlertAnswererForTesting(nullptr); }
  AlertRecorder(const AlertRecorder&) = delete;
  AlertRecorder& operator=(const AlertRecorder&) = delete;

  std::vector<std::string> shown;

 private:
  std::deque<int> answers_;
};

#endif
