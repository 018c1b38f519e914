/*
 * Routes both alert calls through one current presenter, which starts as the built-in headless one
 * and falls back to it, so the pointer is never null. The headless presenter prints to standard
 * error and then appends to the log, if one is named. A question takes its scripted answer first,
 * so that the printed line can show it.
 */
#include "dialog/Alerts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char kAlertTitle[] = "Plugin Alert";

namespace {

void AppendToLog(const char* kind, const char* text) {
  const char* path = std::getenv("TESSERLACE_ALERT_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s: ", kind);
    for (const char* p = text; *p; ++p) {  // one line an alert: escape line breaks
      if (*p == '\n') std::fputs("\\n", f);
      else if (*p == '\r') std::fputs("\\r", f);
      else std::fputc(*p, f);
    }
    std::fputc('\n', f);
    std::fclose(f);
  }
}

class HeadlessPresenter : public AlertPresenter {
 public:
  void ShowMessage(const char* title, const char* text) override {
    std::fprintf(stderr, "%s: %s\n", title, text);
    AppendToLog("alert", text);
  }
  bool AskYesNo(const char* title, const char* text) override {
    bool yes = NextAnswer();
    std::fprintf(stderr, "%s: %s [%s]\n", title, text, yes ? "Yes" : "No");
    AppendToLog(yes ? "yes" : "no", text);
    return yes;
  }

 private:
  // Answers are consumed in order from the environment, read once.
  bool NextAnswer() {
    // The list is fetched at the first question; changing the variable later has no effect.
    if (!loaded_) {
      const char* a = std::getenv("TESSERLACE_ALERT_ANSWERS");
      answers_ = a ? a : "";
      loaded_ = true;
    }
    while (pos_ < answers_.size() && (answers_[pos_] == ',' || answers_[pos_] == ' ')) ++pos_;
    if (pos_ >= answers_.size()) return false;
    // With "yes, no" the first call takes "yes" and leaves pos_ on the comma; the second skips
    // comma and space and takes "no".
    size_t end = answers_.find(',', pos_);
    if (end == std::string::npos) end = answers_.size();
    std::string word = answers_.substr(pos_, end - pos_);
    pos_ = end;
    // The match is exact, so "Yes" counts as no.
    return word == "yes" || word == "y" || word == "1";
  }
  std::string answers_;
  size_t pos_ = 0;
  bool loaded_ = false;
};

HeadlessPresenter gHeadless;
AlertPresenter* gPresenter = &gHeadless;

}  // namespace

void SetAlertPresenter(AlertPresenter* presenter) { gPresenter = presenter ? presenter : &gHeadless; }
AlertPresenter* CurrentAlertPresenter() { return gPresenter; }

void DebugAlert(const char* text) { gPresenter->ShowMessage(kAlertTitle, text ? text : ""); }

int32_t YesNoAlert(const char* text) {
  // A question is cut to 1023 bytes; DebugAlert passes its text on whole.
  char message[1024];
  std::snprintf(message, sizeof message, "%s", text ? text : "");
  return gPresenter->AskYesNo(kAlertTitle, message) ? 1 : 0;
}
