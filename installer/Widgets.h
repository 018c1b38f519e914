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
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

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

// A path as a field shows it: wrapped after its separators into at most
// `maxLines` lines of `width`; a path that needs more is shortened in the
// middle with an ellipsis, so that its start and its last components stay.
std::vector<std::string> PathLines(const std::string& path, const ui::Font& font, double width, size_t maxLines);
// One line of `width`: the path whole, or shortened in the middle.
std::string ShortenPathInMiddle(const std::string& path, const ui::Font& font, double width);

// A label that shows a path (the destination) by PathLines; its string
// stays the whole path.
class PathField : public ui::TextField {
 public:
  explicit PathField(ui::Rect frame) : ui::TextField(frame) {}
  // The lines drawn at the present size.
  std::vector<std::string> shownLines() const;
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;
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
  // A menu acts on the click that reaches it, whichever window was key.
  bool acceptsFirstMouse(const ui::Event&) override { return true; }
  bool setLayoutAttribute(const std::string& key, const std::string& value, std::string* error) override;
  uint32_t command() const { return command_; }

 private:
  uint32_t command_ = 0;
};

void RegisterInstallerViewClasses();

#endif
