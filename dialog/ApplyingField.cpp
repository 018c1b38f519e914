/*
 * Turns Return into Apply and Escape into Restore, both ignored while the owner takes no input.
 */
#include "dialog/ApplyingField.h"

void ApplyingField::keyUp(const ui::Event& e) {
  if (e.keyCode == ui::kKeyReturn) {
    if (OwnerTakesInput()) Apply();
  } else if (e.keyCode == ui::kKeyEscape) {
    if (OwnerTakesInput()) Restore();
  } else {
    ui::TextField::keyUp(e);
  }
}

void ApplyingField::textDidEndEditing(int movement) {
  // Apply may free this field, so the guard is taken before it.
  const ui::ObjectGuard alive = guard();
  if (OwnerTakesInput()) Apply();
  if (!alive) return;  // the owner's action closed the window
  if (movement != ui::kReturnTextMovement) ui::TextField::textDidEndEditing(movement);
}
