// What the dialog's custom views share: their own target and action, sent
// through the application with the view as sender, and the saved tool tip.
#ifndef TESSERLACE_DIALOG_ACTIONSENDER_H
#define TESSERLACE_DIALOG_ACTIONSENDER_H

#include <string>

#include "platform/ui/View.h"

class ActionSender {
 public:
  ui::Object* target() const { return _target; }
  void setTarget(ui::Object* t) { _target = t; }
  const ui::Selector& action() const { return _action; }
  void setAction(const ui::Selector& a) { _action = a; }
  // NO for a null selector; else whatever the application's dispatch says.
  bool sendAction(const ui::Selector& sel, ui::Object* target);
  bool sendAction() { return sendAction(_action, _target); }

 protected:
  explicit ActionSender(ui::View* sender) : sender_(sender) {}
  // NO saves the view's tool tip and removes it; YES puts the saved one back.
  void AllowToolTipOf(unsigned char allow);

  ui::Object* _target = nullptr;
  ui::Selector _action;
  std::string iToolTip;

 private:
  ui::View* sender_;
};

#endif
