// A text that behaves like a web link: link colour, a pointing hand over it,
// the tracking colour while pressed inside, the action on a release inside,
// the visited colour from then on; underlined always, under the mouse, or
// never (then the colour changes under the mouse instead).
#ifndef TESSERLACE_DIALOG_CLICKABLETEXTGVP_H
#define TESSERLACE_DIALOG_CLICKABLETEXTGVP_H

#include <optional>

#include "platform/ui/TextField.h"

class ClickableTextGVP : public ui::TextField {
 public:
  explicit ClickableTextGVP(ui::Rect frame);
  void finishInitialization();
  void awakeFromNib() override;

  // The text's own enabled state; the field underneath stays as it is.
  void setEnabled(bool enabled) override;
  bool isEnable_() const { return isEnable != 0; }
  bool isInputEnabled() const override { return isEnable != 0; }
  void setNormalColor(std::optional<ui::Color> c);
  void setTrackingColor(std::optional<ui::Color> c);
  void setVisitedColor(std::optional<ui::Color> c);
  void setDisabledColor(std::optional<ui::Color> c);
  void setAlwaysUnderlined(signed char v);
  signed char underlined() const { return iUnderlined; }
  void setFontSize(float size);
  void setID(int id) { iID_ = id; }
  int iID() const { return iID_; }

  ui::Color basicClickableTextColor();
  ui::Color trackingClickableTextColor();
  ui::Color visitedClickableTextColor();
  ui::Color disableClickableTextColor();

  bool acceptsFirstMouse(const ui::Event&) override { return true; }
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  void mouseMoved(const ui::Event& e) override;
  void mouseDown(const ui::Event& e) override;
  void drawRect(ui::GraphicsContext& ctx, const ui::Rect& dirty) override;

  bool isActive() const { return isActive_ != 0; }
  bool beenClicked() const { return beenClicked_ != 0; }
  bool beingClicked() const { return beingClicked_ != 0; }
  // Whether drawRect underlines now, and in which colour.
  bool showsUnderline() const;
  ui::Color underlineColor();

 private:
  ui::Color RestingColor();

  int iID_ = 0;
  signed char beingClicked_ = 0;
  signed char beenClicked_ = 0;
  signed char isActive_ = 0;
  signed char iUnderlined = 0;
  signed char isEnable = 1;
  std::optional<ui::Color> iBasicColor, iTrackingColor, iVisitedColor, iDisabledColor;
};

// A text of that frame and string added to `parent` (null: none is made).
ClickableTextGVP* CreateTextControl(int x, int y, int w, int h, ui::View* parent, const char* text, char enabled,
                                    char ignored);
// Colours left empty keep their defaults.
ClickableTextGVP* CreateTextControlColored(int x, int y, int w, int h, ui::View* parent, const char* text, char enabled,
                                           char ignored, std::optional<ui::Color> normal,
                                           std::optional<ui::Color> tracking, std::optional<ui::Color> visited,
                                           std::optional<ui::Color> disabled, float fontSize, char underlined);
ClickableTextGVP* CreateTextControlColoredBack(int x, int y, int w, int h, ui::View* parent, int id, const char* text,
                                               char enabled, char ignored, std::optional<ui::Color> normal,
                                               std::optional<ui::Color> tracking, std::optional<ui::Color> visited,
                                               std::optional<ui::Color> disabled, float fontSize, char underlined,
                                               std::optional<ui::Color> back);

#endif
