// The preset list: a header with the list's title, 17-point rows (folders
// with a folder icon, ".." with the back arrow), its own scroller and a
// highlighted selected row. The rows are drawn once into a picture whenever
// the lines change; scrolling shows another window of it. Clicking a row or
// moving with the arrow keys selects it and sends the action.
#ifndef TESSERLACE_DIALOG_MYLISTGVP_H
#define TESSERLACE_DIALOG_MYLISTGVP_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialog/ActionSender.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Scroller.h"

class MyListGVP : public ui::View, public ActionSender {
 public:
  static constexpr int kRowHeight = 17;

  explicit MyListGVP(ui::Rect frame);

  // Takes the lines (copied: the caller may free its list afterwards) and
  // redraws the picture; the scroll position goes back to the top.
  void CreateImage(int count, const char* const* lines);
  void Resizing();
  void SetTitle(const std::string& title);
  void SetSelected(int row);
  int iSelected() const { return iSelected_; }
  void setEnabled(unsigned char enabled) { isEnable = enabled; }
  bool isEnabled() const { return isEnable != 0; }
  bool isInputEnabled() const override { return isEnable != 0; }

  // NO while the list is disabled.
  bool sendAction(const ui::Selector& sel, ui::Object* target) {
    return isEnable && ActionSender::sendAction(sel, target);
  }
  bool sendAction() { return sendAction(_action, _target); }

  bool acceptsFirstResponder() override { return true; }
  void mouseDown(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;
  void keyDown(const ui::Event& e) override;
  void keyUp(const ui::Event& e) override;
  void scrollWheel(const ui::Event& e) override;
  void ScrollerChanged(ui::Object* sender);
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;

  int32_t clipWidth() const { return iClipWidth; }
  int32_t clipHeight() const { return iClipHeight; }
  int32_t scrollHeight() const { return iScrollHeight; }
  float offset() const { return iOffset; }
  int32_t count() const { return iCount; }
  ui::Scroller* scroller() const { return iScroller; }
  ui::Button* header() const { return iHeader; }
  // The rows' picture; null for a list too tall for one, whose rows are
  // then drawn as they come into view.
  const ui::Image* picture() const { return iScrollImage.get(); }

 private:
  void Rebuild();
  // Rows first..last with row i's top edge at `top` - 17 i (y up).
  void DrawRows(double top, int first, int last) const;
  void drawSelection(int offset);
  int ScrollPoints() const;

  unsigned char isEnable = 1;
  int32_t iClipWidth = 0, iClipHeight = 0;
  int32_t iScrollWidth = 0, iScrollHeight = 0;
  float iOffset = 0;
  int32_t iCount = 0;
  std::vector<std::string> iLines;
  int32_t iSelected_ = -1;
  std::shared_ptr<ui::Image> iScrollImage, iSelectImage;
  ui::Scroller* iScroller = nullptr;
  ui::Button* iHeader = nullptr;
};

#endif
