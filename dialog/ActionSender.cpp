/*
 * Forwards an action to the application with the stored view as its sender, and holds that view's
 * tool tip text while tips are off.
 */
#include "dialog/ActionSender.h"

#include "platform/ui/Application.h"

bool ActionSender::sendAction(const ui::Selector& sel, ui::Object* target) {
  if (sel.empty()) return false;
  return ui::Application::shared().sendAction(sel, target, sender_);
}

void ActionSender::AllowToolTipOf(unsigned char allow) {
  if (!allow) {
    iToolTip = sender_->toolTip();
    sender_->removeAllToolTips();
  } else {
    sender_->setToolTip(iToolTip);
  }
}
