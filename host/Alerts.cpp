/*
 * Sends alerts and questions to the current dialog glue, or to the headless presenter when the
 * glue leaves that callback null. An alert is logged before it is shown, but a question only after
 * it is answered, because the answer is the kind written on its log line. Headless questions share
 * one queue of answers, so the order in which they are asked decides which answer each one gets.
 */
#include "host/Alerts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/DialogGlue.h"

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

// Answers are consumed in order from the environment, read once.
class HeadlessAnswers {
 public:
  // The match is exact, so "Yes" or "yes " counts as no. With "yes, no" the calls give true,
  // false, then false again because nothing is left.
  bool Next() {
    if (!loaded_) {
      const char* a = std::getenv("TESSERLACE_ALERT_ANSWERS");
      answers_ = a ? a : "";
      loaded_ = true;
    }
    while (pos_ < answers_.size() && (answers_[pos_] == ',' || answers_[pos_] == ' ')) ++pos_;
    if (pos_ >= answers_.size()) return false;
    size_t end = answers_.find(',', pos_);
    if (end == std::string::npos) end = answers_.size();
    std::string word = answers_.substr(pos_, end - pos_);
    pos_ = end;
    return word == "yes" || word == "y" || word == "1";
  }

 private:
  std::string answers_;
  size_t pos_ = 0;
  bool loaded_ = false;
};

HeadlessAnswers gAnswers;

}  // namespace

void HeadlessShowMessage(const char* title, const char* text) { std::fprintf(stderr, "%s: %s\n", title, text); }

bool HeadlessAskYesNo(const char* title, const char* text) {
  const bool yes = gAnswers.Next();
  std::fprintf(stderr, "%s: %s [%s]\n", title, text, yes ? "Yes" : "No");
  return yes;
}

void DebugAlert(const char* text) {
  // AppendToLog dereferences its text, so null must become empty first.
  if (!text) text = "";
  AppendToLog("alert", text);
  const DialogGlue& glue = CurrentDialogGlue();
  (glue.showMessage ? glue.showMessage : HeadlessShowMessage)(kAlertTitle, text);
}

int32_t YesNoAlert(const char* text) {
  char message[1024];
  // Text beyond 1023 bytes is cut, and the log records the same cut text that was shown.
  std::snprintf(message, sizeof message, "%s", text ? text : "");
  const DialogGlue& glue = CurrentDialogGlue();
  const bool yes = (glue.askYesNo ? glue.askYesNo : HeadlessAskYesNo)(kAlertTitle, message);
  AppendToLog(yes ? "yes" : "no", message);
  return yes ? 1 : 0;
}
