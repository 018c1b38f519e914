// The installer's own views for its layout: a step label with a text face,
// a read-only scrolling multi-line text view filled from a file (the licence)
// and the window's content colour.
#ifndef TESSERLACE_INSTALLER_WIDGETS_H
#define TESSERLACE_INSTALLER_WIDGETS_H

#include <string>
#include <vector>

#include "installer/TextFaces.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Scroller.h"

// A one-line label drawn in a face (bold, underline, shadow) and colour.
class StepLabel : public ui::Control {
 public:
  explicit StepLabel(ui::Rect frame) : ui::Control(frame) {}
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;
  void setFace(const TextFace& f);
  const TextFace& face() const { return face_; }
  const std::string& text() const { return text_; }
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;

 private:
  std::string text_;
  TextFace face_;
};

// Read-only text in wrapped lines with a vertical scroller.
class ScrollingTextView : public ui::View {
 public:
  explicit ScrollingTextView(ui::Rect frame);
  // False (and the view empty) when the file cannot be read or is too large.
  bool readFile(const std::string& path, std::string* error);
  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  void setBackgroundColor(const ui::Color& c);
  void scrollToTop() { setScroll(0); }
  void scrollToEnd() { setScroll(maxScroll()); }
  double scroll() const { return scroll_; }
  double maxScroll() const;
  void setScroll(double s);
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;
  void scrollWheel(const ui::Event& e) override;
  void resizeSubviewsWithOldSize(ui::Size old) override;

  static constexpr size_t kMaxBytes = 1 << 20;

 private:
  void rewrap();
  std::string text_;
  std::vector<std::string> lines_;
  ui::Color background_ = ui::Color::White();
  double scroll_ = 0;
  ui::Scroller* bar_ = nullptr;
};

// A view that fills its frame with one colour (the window's content colour).
class ColorPane : public ui::View {
 public:
  explicit ColorPane(ui::Rect frame) : ui::View(frame) {}
  void setColor(const ui::Color& c) {
    color_ = c;
    setNeedsDisplay();
  }
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;

 private:
  ui::Color color_ = ui::Color::WindowBackground();
};

// An item of the menu bar: a click sends its command to the application
// ("command=abou" in the layout).
class MenuItem : public ui::Button {
 public:
  explicit MenuItem(ui::Rect frame);
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;
  uint32_t command() const { return command_; }

 private:
  uint32_t command_ = 0;
};

void RegisterInstallerViewClasses();

#endif
