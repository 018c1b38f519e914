// The dialog as a user first sees it, drawn by the headless back end: the
// whole window with its main parts numbered, and each tab on its own.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "dialog/ControlTable.h"
#include "dialog/DialogFunctions.h"
#include "dialog/DialogGlueSetup.h"
#include "dialog/dialogmainGVP.h"
#include "hostapp/DocumentFiles.h"
#include "hostapp/HostSession.h"
#include "hostapp/SampleImage.h"
#include "platform/ui/Control.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layout.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TabView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tools/help_gen/HelpGen.h"

// Runs the plug-in's own dialog under a scripted robot to produce annotated PNG pictures and the
// words shown on its controls. DrawDialog queues one step on the robot and then calls the filter's
// Start selector; that step runs while the dialog is open, collects the words, draws the pictures
// and presses Cancel so that Start can return. The part tables tie outlet names to help text, and
// a row's position in its table becomes the number on its badge. Pictures go to the given folder,
// and everything else goes into the caller's DialogFacts.
extern "C" void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result);

namespace helpgen {
namespace {

// A part: the outlets it spans (space-separated), its name and what it does.
struct PartSpec {
  // Split at whitespace by PartRect. Naming the outermost views of a group is enough, since their
  // union also covers whatever lies between them.
  const char* outlets;
  const char* name;
  const char* what;
};

// Row order is the numbering: Preview gets badge 1, Cancel 2, the zoom group 3. Inserting or
// moving a row renumbers the picture and the list of parts together.
const PartSpec kWindowParts[] = {
    {"iPreview", "Preview", "the picture as the filter will draw it; drag to move it, Ctrl-click to place the centre"},
    {"iCancelBtn", "Cancel", "closes the dialog and leaves the picture as it was (Escape)"},
    {"iMinusBtn iScaleLabel iPlusBtn", "Zoom", "out and in, with the scale between (Ctrl-minus, Ctrl-=)"},
    {"iOKBtn", "OK", "draws the ornament into the picture (Return)"},
    {"fitBtn noZoomBtn", "Fit, 100%", "the whole picture, or its actual pixels (Ctrl-0, Ctrl-1)"},
    {"navigatorCaption iPreview1", "Navigator", "the whole picture; click or drag to choose the part shown"},
    {"iMyListBasic", "Basic settings", "the presets that come with the filter; Default restores every setting"},
    {"iMyListUser", "User settings", "your own presets"},
    {"iSaveUserBtn iDeleteUserBtn", "Save, Delete", "store the settings as a user preset, or remove the selected one"},
    {"iTabView", "Settings", "in two tabs, Geometry and Material"},
    {"iHelpBtn", "Help", "opens these pages (F1 opens the page of the tab shown)"},
    {"iAboutBtn", "About", "the version and the maker"},
    {"iD2Btn", "Product page", "the filter's web page (F4)"},
};

// Drawn with tab 0 selected and cropped to the tab view, so the outlets here should lie on that
// tab.
const PartSpec kGeometryParts[] = {
    {"sourceCaption iEmitter", "Source", "what the ornament grows from"},
    {"iEffectKindCaption iEffectKind", "Effect", "which ornament grows"},
    {"iRenderModeCaption iRenderMode", "Render mode", "how it is drawn"},
    {"iPatternKindCaption iPatternKind", "Emitter shape", "the generated shape it grows from"},
    {"iGrowDirectCaption iGrowDirect", "Growth direction", "to which side it grows"},
    {"centerCaption iCenter centerYStepper", "Centre", "where a single object stands"},
    {"rotateCaption iRotate", "Rotation", "how a single object is turned"},
    {"iRandomSeedCaption iMaxTriangles1", "Growth", "the pattern's seed, density, depth and size"},
    {"iWidthCaption iCompleteness", "Shape", "the branches' spread and length"},
    {"iCompletenessDistCaption iTurn1", "Direction", "how the branches wander and curl"},
    {"iAlphaCut iBkColor bkColorCaption", "Cut at transparency, Background", "draw over transparency or a colour"},
};

// The counterpart for tab 1, drawn after DrawDialog has switched to it.
const PartSpec kMaterialParts[] = {
    {"lightCaption iLightPos lightBetaStepper", "Light direction", "drag the light; or type its azimuth and elevation"},
    {"iDiffuseColor iLightColorCaption", "Colours", "of the surface, its highlights and the light"},
    {"iUseGlass", "Glass", "the ornament refracts the picture beneath it"},
    {"iShineStregthCaption iSelfIllumination", "Highlights", "their strength and tightness, and the surface's own light"},
    {"iLightStregthCaption iTransparency", "Surface", "light strength, bump and transparency"},
    {"iRefractionCaption iAberration", "Glass settings", "refraction, optical coefficient and aberration"},
};

// The smallest rectangle holding both, gaps included: x spans 0 to 10 and 30 to 50 give 0 to 50.
ui::Rect Union(const ui::Rect& a, const ui::Rect& b) {
  const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return ui::MakeRect(x0, y0, x1 - x0, y1 - y0);
}

// The window rectangle (content coordinates, y up) the outlets cover.
bool PartRect(const ui::Layout& layout, const char* outlets, ui::Rect* out, std::string* error) {
  // An unknown outlet name fails the whole part rather than being skipped, so a control renamed in
  // the dialog shows up as an error naming it.
  std::istringstream names(outlets);
  std::string name;
  bool any = false;
  while (names >> name) {
    auto* view = layout.find<ui::View>(name);
    if (!view) {
      *error = "the dialog has no view named " + name;
      return false;
    }
    // A null target view means window coordinates, which puts views nested at different depths
    // into one common system before they are merged.
    const ui::Rect r = view->convertRectToView(view->bounds(), nullptr);
    *out = any ? Union(*out, r) : r;
    // Until this is set, the first rectangle is taken as it is; merging it with whatever *out held
    // before would stretch the part towards an unrelated place.
    any = true;
  }
  return any;
}

// The window's picture, cut to `area`, each part outlined and numbered at
// its top right corner, where no caption starts.
template <size_t N>
bool DrawPicture(ui::Window& window, const ui::Layout& layout, const ui::Rect& area, const PartSpec (&specs)[N],
                 const std::string& path, std::vector<Part>* parts, std::string* error) {
  // The snapshot shows the whole window, so it goes to `path` first, is read back as an image, and
  // is finally overwritten there by the cropped and numbered picture.
  if (!window.writeSnapshotPNG(path)) {
    *error = "cannot write " + path;
    return false;
  }
  const std::shared_ptr<ui::Image> shot = ui::Image::FromPNGFile(path);
  if (!shot) {
    *error = "cannot read back " + path;
    return false;
  }
  ui::Image picture(area.size);
  {
    // The inner block limits the focus to the drawing, so it has ended by the time the picture is
    // written out below.
    ui::ImageFocus focus(picture);
    ui::GraphicsContext& g = focus.context();
    // `area` is the source rectangle in the snapshot, and the target starts at 0,0. Everything
    // drawn afterwards must therefore have the area's origin subtracted.
    shot->drawInRect(ui::MakeRect(0, 0, area.width(), area.height()), area, ui::CompositingOperation::Copy, 1);
    const ui::Color accent = ui::Color::Bytes(214, 72, 24);
    const ui::TextStyle number{ui::Font::boldSystemFont(12), ui::Color::White(), ui::TextAlignment::Center};
    int n = 0;
    for (const PartSpec& s : specs) {
      ui::Rect r;
      if (!PartRect(layout, s.outlets, &r, error)) return false;
      // Moves the part into picture coordinates and leaves a margin of 2 on each side. With the
      // area starting at x 40, a part from 100 to 180 is outlined from 58 to 142.
      r = ui::MakeRect(r.minX() - area.minX() - 2, r.minY() - area.minY() - 2, r.width() + 4, r.height() + 4);
      g.setStrokeColor(accent);
      g.strokeRect(r, 2);
      // The badge stays inside the picture where a part touches its edge.
      const double radius = 10;
      // An outline ending at x 142 puts the centre at 130 and the badge from 120 to 140. The extra
      // 1 in the limits leaves room for the outer half of the white ring. The clamp needs an area
      // at least 22 wide and high, or its limits would cross.
      const double cx = std::clamp(r.maxX() - radius - 2, radius + 1, area.width() - radius - 1);
      // With y up, maxY is the top edge, and the badge sits astride it. In an area 480 high, an
      // outline reaching 482 has its badge centre pulled down to 469.
      const double cy = std::clamp(r.maxY(), radius + 1, area.height() - radius - 1);
      const ui::Rect badge = ui::MakeRect(cx - radius, cy - radius, 2 * radius, 2 * radius);
      g.setFillColor(accent);
      ui::BezierPath::ovalInRect(badge).fill();
      g.setStrokeColor(ui::Color::White());
      ui::BezierPath ring = ui::BezierPath::ovalInRect(badge);
      ring.setLineWidth(1.5);
      ring.stroke();
      const double line = ui::LineHeight(number.font);
      // The number is raised before use, so it starts at 1 and equals the part's place in the list
      // filled on the next line. The text box is one line high around cy, which centres the digits
      // vertically; the style centres them horizontally.
      ui::DrawStringInRect(std::to_string(++n), ui::MakeRect(badge.minX(), cy - line / 2, badge.width(), line), number);
      parts->push_back(Part{s.name, s.what});
    }
  }
  if (picture.writePNG(path)) return true;
  *error = "cannot write " + path;
  return false;
}

// Controls that are not found are passed over without an error, so the facts just lack their
// entry. Menu titles are appended in item order, so the facts should start out empty.
void CollectWords(const ui::Layout& layout, DialogFacts* facts) {
  for (const char* menu : {"iEffectKind", "iRenderMode", "iPatternKind", "iGrowDirect"})
    if (auto* popUp = layout.find<ui::PopUpButton>(menu))
      for (int i = 0; i < popUp->numberOfItems(); ++i) facts->menus[menu].push_back(popUp->itemTitleAtIndex(i));
  // A slider's or menu's caption is the text field named after it.
  std::vector<std::string> captioned = {"iEffectKind", "iRenderMode", "iPatternKind"};
  // Taking the outlets from the binding table means a slider added there has its caption collected
  // too.
  for (const SliderBinding& b : kSliderBindings) captioned.push_back(b.outlet);
  for (const std::string& outlet : captioned)
    if (auto* caption = layout.find<ui::TextField>(outlet + "Caption")) facts->captions[outlet] = caption->stringValue();
  // These controls carry their own title, so it is read from the control itself and not from a
  // separate caption field.
  for (const char* control : {"iUseGlass", "iAlphaCut", "iPath", "iSelection", "iEmitter"})
    if (auto* c = layout.find<ui::Control>(control)) facts->captions[control] = c->title();
}

}  // namespace

// Returns true when all three pictures were written. On failure `error` says why, and `facts` may
// already be partly filled.
bool DrawDialog(const hostapp::PluginModule& module, const std::string& folder, DialogFacts* facts,
                std::string* error) {
  unsetenv("TESSERLACE_DIALOG");  // the robot below answers the dialog
  InstallDialogGlue();
  ui::Robot& robot = ui::UseHeadlessBackend(true).robot();
  hostapp::DocumentRequest request;
  request.layers.push_back(
      hostapp::LayerImage{"Background", "the built-in picture", true, hostapp::MakeSampleImage(640, 480)});
  hostapp::Document doc;
  if (!hostapp::BuildDocument(request, &doc, error)) return false;
  // The entry point handed over is the PluginMain linked into this program, the same program whose
  // DialogController() the robot's step asks for the open dialog.
  hostapp::HostSession session(module, &PluginMain);
  session.SetChecks(false);
  session.SetDocument(std::move(doc));
  if (session.Call(filterSelectorParameters) != noErr) {
    *error = "the filter refused its parameters";
    return false;
  }
  bool drawn = false;
  // The step captures locals by reference, so it has to run before this function returns; the
  // Start call below is what gives it the chance.
  robot.then([&] {
    dialogmainGVP* c = DialogController();
    ui::Window* window = c ? c->dialogMainWindow() : nullptr;
    if (!window || !c->layout() || !c->iTabView()) {
      *error = "the dialog did not open";
    } else {
      const ui::Layout& layout = *c->layout();
      CollectWords(layout, facts);
      ui::TabView& tabs = *c->iTabView();
      const ui::Rect whole = window->contentView()->bounds();
      // In window coordinates, like the rectangles from PartRect, so that DrawPicture can subtract
      // one from the other.
      const ui::Rect tabArea = tabs.convertRectToView(tabs.bounds(), nullptr);
      // Selected before the snapshots because they show whichever tab is current. Both the
      // whole-window picture and the geometry picture rely on this choice.
      tabs.selectTabViewItemAtIndex(0);
      drawn = DrawPicture(*window, layout, whole, kWindowParts, folder + "/dialog.png", &facts->parts["dialog.png"],
                          error) &&
              DrawPicture(*window, layout, tabArea, kGeometryParts, folder + "/dialog-geometry.png",
                          &facts->parts["dialog-geometry.png"], error);
      // The first failure stops the later pictures, which keeps its message in `error` from being
      // overwritten.
      if (drawn) {
        tabs.selectTabViewItemAtIndex(1);
        drawn = DrawPicture(*window, layout, tabArea, kMaterialParts, folder + "/dialog-material.png",
                            &facts->parts["dialog-material.png"], error);
      }
    }
    // Pressed after failures as well as success, since the dialog must be closed for the Start
    // call to return.
    if (c) c->cancelPressed(nullptr);
  });
  // The result is not looked at because the dialog is cancelled on purpose; `drawn` tells whether
  // the work was done.
  session.Call(filterSelectorStart);
  // Covers the case where the step never ran or left no message; a more precise message set
  // earlier is kept.
  if (!drawn && error->empty()) *error = "the dialog ended before it was drawn";
  return drawn;
}

}  // namespace helpgen
