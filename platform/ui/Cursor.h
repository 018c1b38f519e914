// Mouse cursors; the application shows the one set last.
#ifndef TESSERLACE_PLATFORM_UI_CURSOR_H
#define TESSERLACE_PLATFORM_UI_CURSOR_H

namespace ui {

// Names the available cursor shapes and wraps one in a small value that can be made the current
// cursor with set(). Making a cursor only records its kind; nothing is shown until set() is
// called.
enum class CursorKind { Arrow, PointingHand, OpenHand, ClosedHand, IBeam, Crosshair };

class Cursor {
 public:
  static Cursor arrowCursor() { return Cursor(CursorKind::Arrow); }
  static Cursor pointingHandCursor() { return Cursor(CursorKind::PointingHand); }
  static Cursor openHandCursor() { return Cursor(CursorKind::OpenHand); }
  static Cursor closedHandCursor() { return Cursor(CursorKind::ClosedHand); }
  static Cursor IBeamCursor() { return Cursor(CursorKind::IBeam); }
  static Cursor crosshairCursor() { return Cursor(CursorKind::Crosshair); }

  void set() const;
  CursorKind kind() const { return kind_; }

 private:
  // Private, so cursors come from the named makers above or from copying one.
  explicit Cursor(CursorKind kind) : kind_(kind) {}
  CursorKind kind_;
};

}  // namespace ui

#endif
