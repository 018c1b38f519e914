// The dialog's rules as data and arithmetic, apart from any window: which
// controls each effect and source enables, the zoom steps, panning, the
// navigator, the cross-hair and the layout under the preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "dialog/DialogFunctions.h"
#include "dialog/DialogGlobals.h"
#include "dialog/EnableRules.h"
#include "dialog/MyPreviewGVP.h"
#include "dialog/MyMainWindowGVP.h"
#include "dialog/PreviewMath.h"
#include "dialog/SavePresetControlGVP.h"
#include "host/APixmap.h"
#include "host/Globals.h"
#include "host/ImageGlobals.h"
#include "host/UnderLayers.h"
#include "host/tests_image/FakeHost.h"
#include "platform/pluginapi/PIUtilities.h"
#include "platform/ui/Event.h"

namespace {

// Turns the list into a lookup by outlet name; if a name came twice, the later entry would win.
// Looking up an absent name with [] gives false and adds it, so a test that cares whether an
// outlet is listed at all has to use count.
std::map<std::string, bool> AsMap(const std::vector<ControlEnable>& v) {
  std::map<std::string, bool> m;
  for (const ControlEnable& e : v) m[e.outlet] = e.enabled;
  return m;
}

// Starts from a record of zeros and lets EffectFromItem split the menu item into its effect and
// pattern kinds. EffectNumber is the way back, which the table test checks for all ten items.
TFilterParams Record(int item, uint8_t emitter) {
  TFilterParams p{};
  EffectFromItem(item, &p.EffectKind, &p.PatternKind);
  p.EmitterType = emitter;
  return p;
}

TEST(EnableRules, EveryEffectItemAndSourceFollowsTheTable) {
  // Columns: PatK Grow Seed MinI MaxIt Comp CDist Disp Lose PLen PWid IntD Turn Turn1 MaxT1, by row.
  const char* const rows[] = {"111111111111000", "111111110001100", "111111110011100", "001010000000100",
                              "000000000000111"};
  // Ten items share five rows: 0 to 2 use the first, 3 the second, 4 and 5 the third, 6 and 7 the
  // fourth, 8 and 9 the last. The second and third rows differ in one column only, iPWidth, which
  // is off for item 3 and on for items 4 and 5.
  const int rowOfItem[10] = {0, 0, 0, 1, 2, 2, 3, 3, 4, 4};
  const char* const columns[15] = {"iPatternKind", "iGrowDirect", "iRandomSeed", "iMinInterval", "iMaxIterations",
                                   "iCompleteness", "iCompletenessDist", "iDispers", "iLoseInitDir", "iPLength",
                                   "iPWidth", "iIntervDepend", "iTurn", "iTurn1", "iMaxTriangles1"};
  for (int item = 0; item < 10; ++item) {
    for (uint8_t source : {0, 1, 2}) {
      SCOPED_TRACE("item " + std::to_string(item) + ", source " + std::to_string(source));
      const TFilterParams p = Record(item, source);
      EXPECT_EQ(EffectNumber(p), item);
      DocumentFacts doc;
      // With a work path present, iPath depends on the effect alone; the case without one has its
      // own test.
      doc.hasWorkPath = true;
      auto on = AsMap(GeometryEnables(p, doc));
      for (int c = 0; c < 15; ++c) {
        bool want = rows[rowOfItem[item]][c] == '1';
        // The table holds as written for source 2. Sources 0 and 1 override its first two columns
        // whatever the row says: item 8 with source 0 expects iGrowDirect on although the last row
        // has a 0 there.
        if (source != 2 && c == 0) want = false;  // no emitter shape for a path or selection
        if (source != 2 && c == 1) want = true;
        EXPECT_EQ(on[columns[c]], want) << columns[c];
      }
      const bool single = item > 5;
      EXPECT_EQ(on["iRotate"], single);
      EXPECT_EQ(on["iCenter"], single);
      EXPECT_EQ(on["iPath"], !single);
      EXPECT_EQ(on["iSelection"], !single);
      EXPECT_EQ(on["iEmitter"], !single);
      // These outlets must be missing from the list, not merely listed as disabled, hence count
      // and not [].
      for (const char* never : {"iMaxTriangles", "iWidth", "iLength", "iScale"}) EXPECT_EQ(on.count(never), 0u);
    }
  }
}

TEST(EnableRules, OutsideIndexesUseTheFirstRow) {
  // Kinds without a matching effect answer item 0, and ECaseRow does the same for -1 and 10, the
  // numbers just outside its ten items. A damaged or foreign record thus still finds a row of the
  // table.
  for (uint8_t kind : {0, 4, 200}) EXPECT_EQ(EffectNumber(kind, 3), 0);
  EXPECT_EQ(ECaseRow(-1), 0);
  EXPECT_EQ(ECaseRow(10), 0);
}

// Three planes in RGB or four in CMYK leave no room for transparency, so the colour is offered
// there; one plane more switches it off. Four planes therefore give opposite answers in the two
// modes, and without the alpha cut the answer is no in either.
TEST(EnableRules, TheBackgroundColourNeedsAlphaCutAndALayerWithoutTransparency) {
  struct Case {
    uint8_t alphaCut;
    int planes;
    bool cmyk;
    bool enabled;
  } cases[] = {{0, 3, false, false}, {1, 3, false, true}, {1, 4, false, false},
               {1, 4, true, true},   {1, 5, true, false}, {0, 4, true, false}};
  for (const Case& c : cases) {
    TFilterParams p = Record(0, 2);
    p.AlphaCut = c.alphaCut;
    DocumentFacts doc;
    doc.planes = c.planes;
    doc.cmyk = c.cmyk;
    EXPECT_EQ(AsMap(GeometryEnables(p, doc))["iBkColor"], c.enabled) << c.planes << (c.cmyk ? " CMYK" : " RGB");
  }
}

TEST(EnableRules, ThePathNeedsAWorkPathAndTheGlassSlidersFollowUseGlass) {
  EXPECT_FALSE(AsMap(GeometryEnables(Record(0, 0), DocumentFacts{}))["iPath"]);
  for (uint8_t glass : {0, 1}) {
    TFilterParams p{};
    p.UseGlass = glass;
    for (const ControlEnable& e : MaterialEnables(p)) EXPECT_EQ(e.enabled, glass == 1) << e.outlet;
  }
}

// ---- zoom, panning, navigator -----------------------------------------------

const VRect kArea{0, 0, 2000, 3200};  // 3200 x 2000 in an 800 x 600 view: divisor 4

// 3200 / 800 is 4 and 2000 / 600 is 3.33, so the area fits the view at divisor 4. ZoomIn and
// ZoomOut only change the zoom state; ScaleF follows when ProxyRequest runs, so each step needs
// both calls in this order.
TEST(PreviewMath, PlusFromFitGivesThreeTwoOneThenStops) {
  ZoomState zoom;
  PreviewWindow view{0, 0, 800, 600};
  zoom.AddScale = 0;
  ProxyRequest(zoom, view, kArea, 800, 600);
  EXPECT_EQ(zoom.scaleFactor, 4);
  EXPECT_EQ(zoom.ScaleF, 4);
  std::vector<float> seen;
  bool plus = true;
  // The flag is tested one pass late on purpose: the step that reaches the limit already answers
  // false, yet its divisor still belongs in the list. Zooming in ends at 1 and zooming out at the
  // fitting divisor, 4.
  while (plus) {
    plus = ZoomIn(zoom).plusEnabled;
    ProxyRequest(zoom, view, kArea, 800, 600);
    seen.push_back(zoom.ScaleF);
  }
  EXPECT_EQ(seen, (std::vector<float>{3, 2, 1}));
  std::vector<float> back;
  for (bool minus = true; minus;) {
    minus = ZoomOut(zoom).minusEnabled;
    ProxyRequest(zoom, view, kArea, 800, 600);
    back.push_back(zoom.ScaleF);
  }
  EXPECT_EQ(back, (std::vector<float>{2, 3, 4}));
}

TEST(PreviewMath, AnAreaSmallerThanTheViewHasDivisorOne) {
  ZoomState zoom;
  PreviewWindow view{0, 0, 800, 600};
  // A VRect lists top, left, bottom, right, so this area is 400 wide and 300 high. The request is
  // cut down to the area and does not grow to the 800 x 600 of the view.
  const VRect small{0, 0, 300, 400};
  const VRect r = ProxyRequest(zoom, view, small, 800, 600);
  EXPECT_EQ(zoom.scaleFactor, 1);
  EXPECT_EQ(zoom.ScaleF, 1);
  EXPECT_FALSE(ZoomIn(zoom).plusEnabled);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);
}

TEST(PreviewMath, ZoomingInKeepsTheCentreAndPanningStaysInsideTheArea) {
  ZoomState zoom{2, 2, 4};
  PreviewWindow view{0, 0, 800, 600};
  ProxyRequest(zoom, view, kArea, 800, 600);  // 1600 x 1000 proxy at ScaleF 2
  view.Starti = 400;
  view.Startj = 200;
  // AddScale is taken off the fitting divisor: 4 - 3 gives ScaleF 1, where 4 - 2 gave the 2 of the
  // first request.
  zoom.AddScale = 3;  // to 100 %
  ProxyRequest(zoom, view, kArea, 800, 600);
  // The origin moves by half of what the picture grows: 400 + 800 = 1200 and 200 + 500 = 700. The
  // middle of the view was at 800 of 1600 before and is at 1200 + 400 = 1600 of 3200 after, still
  // the middle of the picture.
  EXPECT_EQ(view.Starti, 400 + (3200 - 1600) / 2);
  EXPECT_EQ(view.Startj, 200 + (2000 - 1000) / 2);

  struct Pan {
    int32_t i, j, wantI, wantJ;
  } pans[] = {{5000, 5000, 3200 - 800, 2000 - 600}, {-50, -7, 0, 0}, {100, 90, 100, 90}};
  // ProxyRequest writes the limited origin back into the view. The largest origin leaves one full
  // view inside the picture: 3200 - 800 = 2400 across and 2000 - 600 = 1400 down, while negative
  // values become 0.
  for (const Pan& p : pans) {
    view.Starti = p.i;
    view.Startj = p.j;
    const VRect r = ProxyRequest(zoom, view, kArea, 800, 600);
    EXPECT_EQ(view.Starti, p.wantI);
    EXPECT_EQ(view.Startj, p.wantJ);
    EXPECT_EQ(r.left, p.wantI);
    EXPECT_LE(r.right, 3200);
    EXPECT_LE(r.bottom, 2000);
  }
}

TEST(PreviewMath, AnAreaAwayFromTheCornerIsAskedForFromItsOwnCorner) {
  // A fresh ZoomState shows the area at ScaleF 1, although 600 x 400 would need divisor 2 to fit
  // this view. The view's origin counts from the selection's corner, so (0, 0) asks for the image
  // from (700, 500).
  ZoomState zoom;
  PreviewWindow view{0, 0, 300, 200};
  const VRect selection{500, 700, 900, 1300};  // 600 x 400 at (700, 500)
  const VRect r = ProxyRequest(zoom, view, selection, 300, 200);
  EXPECT_EQ(zoom.ScaleF, 1);
  EXPECT_EQ(r.left, 700);
  EXPECT_EQ(r.top, 500);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
}

TEST(PreviewMath, TheNavigatorFitsTheAreaAndOutlinesTheWindow) {
  // The smaller ratio wins: 160 / 3200 is 0.05 and 120 / 2000 is 0.06, so the picture becomes 160
  // x 100 and leaves 20 points of the view's height free.
  const NavigatorFit nav = FitNavigator(3200, 2000, 160, 120);
  EXPECT_FLOAT_EQ(nav.ScaleS, 0.05f);
  EXPECT_EQ(nav.PreviewWidth, 160);
  EXPECT_EQ(nav.PreviewHeight, 100);
  const Outline whole = NavigatorOutline(PreviewWindow{0, 0, 800, 500}, 4, nav);
  EXPECT_EQ(whole.x0, 0);
  EXPECT_EQ(whole.y0, 0);
  EXPECT_EQ(whole.x1, 159);  // limited to the picture
  EXPECT_EQ(whole.y1, 99);
  // Window coordinates are multiplied by the main divisor and then by ScaleS. Here 400 * 0.05 = 20
  // and (400 + 800) * 0.05 = 60; the whole window above reaches 800 * 4 * 0.05 = 160, one past the
  // last column, hence the limit of 159.
  const Outline part = NavigatorOutline(PreviewWindow{400, 200, 800, 600}, 1, nav);
  EXPECT_EQ(part.x0, 20);
  EXPECT_EQ(part.x1, 60);
  EXPECT_EQ(part.y0, 10);
  EXPECT_EQ(part.y1, 40);
  // A click centres the main window on the clicked point of the picture.
  PreviewWindow main{0, 0, 800, 600};
  // The free 20 points are split above and below, so y 60 is picture row 50. Then 80 / 0.05 / 2 =
  // 800 and 50 / 0.05 / 2 = 500 in the main preview, and half a window is taken off each.
  NavigatorClickOrigin(main, 2, nav, 160, 120, 80, 10 + 50);  // the picture's centre (10 points below the view top)
  EXPECT_NEAR(main.Starti, 800 - 400, 1);  // truncated, as the drag is
  EXPECT_NEAR(main.Startj, 500 - 300, 1);
  // An empty area answers scale 1, so later divisions by ScaleS stay possible.
  EXPECT_EQ(FitNavigator(0, 0, 100, 100).ScaleS, 1);
}

TEST(PreviewMath, TheCrossHairAtThePictureCentreIsTheCentreAndATinyAreaStaysFinite) {
  const PreviewWindow view{0, 0, 400, 300};
  // The picture starts at (50, 40) in the view and measures 400 x 300, so its centre is the view
  // point (250, 190). Going back from (0, 0) must land on exactly that point.
  const CrossHairPoint c = CrossHairFromView(view, 1, 400, 300, 50, 40, 50 + 200, 40 + 150);
  EXPECT_NEAR(c.X, 0, 0.5);
  EXPECT_NEAR(c.Y, 0, 0.7);
  float sx = 0, sy = 0;
  CrossHairToView(view, 1, 400, 300, 50, 40, 0, 0, 0, 0, &sx, &sy);
  EXPECT_EQ(sx, 250);
  EXPECT_EQ(sy, 190);
  // One image pixel zoomed out by 4 is still one pixel wide: no division by zero.
  const CrossHairPoint tiny = CrossHairFromView(PreviewWindow{0, 0, 1, 1}, 4, 1, 1, 0, 0, 0.5, 0.5);
  EXPECT_TRUE(std::isfinite(tiny.X));
  EXPECT_TRUE(std::isfinite(tiny.Y));
}

TEST(PreviewMath, TheControlsUnderThePreviewLineUpOnItsCentre) {
  // A window 1300 wide with a preview at x 20 and width 800.
  const UnderPreviewLayout l = LayoutUnderPreview(20, 800, 90, 28);
  // Everything hangs on 20 + 800 / 2 + 1 = 421. Cancel begins 180 to its left and OK ends 180 to
  // its right (511 + 90 = 601); minus begins 60 to the left and plus ends 60 to the right (453 +
  // 28 = 481). The button widths 90 and 28 are needed for the right-hand ones alone.
  EXPECT_EQ(l.cancelX, 241);
  EXPECT_EQ(l.minusX, 361);
  EXPECT_EQ(l.labelX, 396);
  EXPECT_EQ(l.okX, 421 - 90 + 180);
  EXPECT_EQ(l.plusX, 421 - 28 + 60);
  EXPECT_EQ(l.progressX, 42);
  EXPECT_EQ(l.progressWidth, 750);
}

TEST(PreviewMath, TheScaleLabelIsAWholePercentage) {
  char text[16];
  // The label is 100 divided by the divisor with the fraction dropped, so 3 gives 33. Divisor 0
  // has no percentage and gives an empty text.
  const std::pair<float, const char*> cases[] = {{1, "100%"}, {3, "33%"}, {4, "25%"}, {0, ""}};
  for (const auto& c : cases) {
    ScaleLabelText(c.first, text, sizeof text);
    EXPECT_STREQ(text, c.second);
  }
}

TEST(Shortcuts, ControlIsCommandAndF1AndF4NeedNoModifier) {
  const uint32_t ctrl = ui::kControlKeyMask;
  struct Case {
    uint16_t key;
    uint32_t modifiers;
    DialogShortcut want;
  } cases[] = {
      {ui::kKey1, ctrl, DialogShortcut::NoZoom},        {ui::kKeypad1, ctrl, DialogShortcut::NoZoom},
      {ui::kKeyEquals, ctrl, DialogShortcut::ZoomIn},   {ui::kKeypadPlus, ctrl, DialogShortcut::ZoomIn},
      {ui::kKeyMinus, ctrl, DialogShortcut::ZoomOut},   {ui::kKeypadMinus, ctrl, DialogShortcut::ZoomOut},
      {ui::kKey0, ctrl, DialogShortcut::Fit},           {ui::kKeypad0, ctrl, DialogShortcut::Fit},
      {ui::kKeyF4, 0, DialogShortcut::ProductPage},     {ui::kKeyF1, ui::kShiftKeyMask, DialogShortcut::Help},
      {ui::kKeyEquals, 0, DialogShortcut::None},        {ui::kKeyA, ctrl, DialogShortcut::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortcutFor(c.key, c.modifiers), c.want) << c.key;
}

}  // namespace

namespace {

TEST(PresetNames, TypedNamesStayInTheirFolderAndFitAListEntry) {
  // The limit is 63 characters of the name itself. The extension comes off before the length is
  // checked, in either case of letters, so this name plus .tslset is accepted although what was
  // typed is longer than 63.
  const std::string longest(63, 'n');
  struct Case {
    std::string typed;
    bool ok;
    std::string saved;
  } cases[] = {
      {"Winter", true, "Winter"},
      {"Winter.TSLSET", true, "Winter"},     // the extension goes with its dot
      {"Wintertslset", true, "Wintertslset"},  // no dot: part of the name
      {"tslset", true, "tslset"},
      {".tslset", false, ""},                 // nothing left
      {".hidden", false, ""},
      {"a/b", false, ""},
      {"a\\b", false, ""},
      {"a:b", false, ""},
      {"tab\there", false, ""},
      {std::string("del") + char(0x7F), false, ""},
      {longest, true, longest},
      {longest + "n", false, ""},              // would be saved and never listed
      {longest + ".tslset", true, longest},
      {"Fr\xc3\xbchling", true, "Fr\xc3\xbchling"},
  };
  // A refused name must come with a reason, and a name that is accepted is compared without its
  // extension. Bytes above 0x7F pass, which lets UTF-8 names through, while 0x7F itself is refused
  // like the tab.
  for (const Case& c : cases) {
    std::string name, why;
    EXPECT_EQ(PresetNameFromTyped(c.typed, &name, &why), c.ok) << c.typed;
    if (c.ok) EXPECT_EQ(name, c.saved);
    else EXPECT_FALSE(why.empty()) << c.typed;
  }
}

}  // namespace

// ---- the pictures ---------------------------------------------------------------

namespace {

// A host record whose output is 16 x 16 RGBA, fully transparent.
struct TransparentOutput {
  // Both members are initialised before this body runs, so the record can point at the pixels
  // here. The global filter record then borrows this object, which must outlive each preview call
  // of the test.
  TransparentOutput() {
    record.planes = 4;
    record.depth = 8;
    record.outData = pixels.data();
    record.outRowBytes = 16 * 4;
    gFilterRecord = &record;
    SetOutRect(VRect{0, 0, 16, 16});
    record.filterRect = Rect{0, 0, 16, 16};
  }
  // Clears the global so that a later test can't reach a record that is gone.
  ~TransparentOutput() { gFilterRecord = nullptr; }
  FilterRecord record{};
  std::vector<uint8_t> pixels = std::vector<uint8_t>(16 * 16 * 4, 0);
};

TEST(PreviewPictures, TransparencyShowsAnImageAlignedCheckerboard) {
  TransparentOutput host;
  MyPreviewGVP preview(ui::MakeRect(0, 0, 16, 16));
  // View column 0 is image column 4. Cells are 8 image pixels wide, so image columns 4 to 7 give
  // four light columns, 8 to 15 give the dark ones at 4 to 11, and image column 16 starts the next
  // light cell at 12.
  preview.setStarti(4);  // the cells follow the image, not the view
  preview.RasterBuffer();
  unsigned rgb[3];
  const std::pair<int, unsigned> cells[] = {{0, 255}, {3, 255}, {4, 204}, {11, 204}, {12, 255}};
  for (const auto& c : cells) {
    preview.bitmap()->getPixel(rgb, c.first, 0);
    EXPECT_EQ(rgb[0], c.second) << "x " << c.first;
  }
}

TEST(PreviewPictures, TheNavigatorOutlineKeepsItsFirstCornerAndInvertsTheEdges) {
  TransparentOutput host;  // the 16 x 16 area
  MyPreviewGVP main(ui::MakeRect(0, 0, 8, 8)), nav(ui::MakeRect(0, 0, 16, 16));
  main.setPreviewWidth(8);
  main.setPreviewHeight(8);
  nav.SetStyle(1);
  nav.SetPreview(&main);
  nav.SetupFilterRecordForProxyAll();
  // A plain grey of 100 takes the place of the navigator picture, so an inverted byte reads 255 -
  // 100 = 155. The 16 x 16 area fills the view at scale 1 and the outline runs from 0 to 8. The
  // top and left edges both cover (0, 0), which brings it back to 100.
  _Preview1RGB.assign(16 * 16 * 3, 100);
  ScaleF = 1;
  nav.RasterBuffer();
  unsigned rgb[3];
  auto at = [&](int x, int y) {
    nav.bitmap()->getPixel(rgb, x, y);
    return rgb[0];
  };
  EXPECT_EQ(at(0, 0), 100u);        // inverted twice
  EXPECT_EQ(at(4, 0), 155u);        // the top edge
  EXPECT_EQ(at(0, 4), 155u);        // the left edge
  EXPECT_EQ(at(8, 8), 100u);        // the far corner, never reached
  EXPECT_EQ(at(4, 4), 100u);        // inside
  // The picture is a global buffer; emptying it keeps this grey out of the tests that follow.
  _Preview1RGB.clear();
}

TEST(PreviewPictures, ACutOfTheOutputIsCentredAndStoresBlueFirstInEightBits) {
  TransparentOutput host;
  // The cut starts at (16 - 8) / 2 = 4 in both directions, so its first pixel is output pixel (4,
  // 4), four bytes to a pixel.
  uint8_t* px = &host.pixels[(4 * 16 + 4) * 4];  // the cut's first pixel, opaque
  px[0] = 10, px[1] = 20, px[2] = 30, px[3] = 255;
  MyPreviewGVP preview(ui::MakeRect(0, 0, 16, 16));
  TBmpColor cut;
  preview.CutRastered(cut, 8, 8);  // from (4, 4) of the 16 x 16 output
  ASSERT_EQ(cut.width, 8);
  auto at16 = [&](int x, int y, int k) { return cut.rgb[(static_cast<size_t>(y) * cut.width + x) * 3 + k]; };
  auto at8 = [&](int x, int y, int k) { return cut.rgb8[(static_cast<size_t>(y) * cut.width + x) * 3 + k]; };
  // The two buffers differ in order as well as in depth: rgb keeps red first with the value times
  // 256, rgb8 keeps blue first with the value as it is. Red 10 is therefore 2560 at index 0 of one
  // and 10 at index 2 of the other.
  EXPECT_EQ(at16(0, 0, 0), 10 * 256);
  EXPECT_EQ(at16(0, 0, 2), 30 * 256);
  EXPECT_EQ(at8(0, 0, 0), 30);
  EXPECT_EQ(at8(0, 0, 2), 10);
  EXPECT_EQ(at8(3, 3, 0), 255);  // output (7, 7): the first cell
  EXPECT_EQ(at8(4, 3, 0), 204);  // output (8, 7): the next
  // A cut larger than the output starts at its corner and not at a negative offset: output column
  // 15 stays column 15, and columns from 16 and rows from 16 are zero.
  preview.CutRastered(cut, 20, 18);  // larger than the output: zeros beyond it
  ASSERT_EQ(cut.height, 18);
  EXPECT_EQ(cut.rgb8[(static_cast<size_t>(0) * 20 + 15) * 3], 204);  // output (15, 0)
  EXPECT_EQ(cut.rgb8[(static_cast<size_t>(0) * 20 + 16) * 3], 0);
  EXPECT_EQ(cut.rgb[(static_cast<size_t>(17) * 20 + 3) * 3], 0);
}

TEST(PreviewPictures, AnRgbOutputIsShownAsItIsRowByRow) {
  TransparentOutput host;
  host.record.planes = 3;
  // Each row has 53 bytes, of which 48 are picture. Stepping by width times 3 would shift each row
  // after the first, which the random bytes make visible; the fixed seed keeps a failure
  // repeatable.
  host.record.outRowBytes = 16 * 3 + 5;  // rows wider than the picture
  host.pixels.assign(static_cast<size_t>(host.record.outRowBytes) * 16, 0);
  std::mt19937 rng(7);
  for (uint8_t& b : host.pixels) b = static_cast<uint8_t>(rng());
  host.record.outData = host.pixels.data();
  MyPreviewGVP preview(ui::MakeRect(0, 0, 16, 12));  // fewer rows than the output
  preview.RasterBuffer();
  ASSERT_EQ(preview.bitmap()->pixelsHigh(), 12);
  for (int y = 0; y < 12; ++y)
    EXPECT_EQ(std::memcmp(preview.bitmap()->bitmapData() + y * preview.bitmap()->bytesPerRow(),
                          &host.pixels[static_cast<size_t>(y) * host.record.outRowBytes], 16 * 3),
              0)
        << "row " << y;
}

namespace {

// The navigator picture pixel by pixel, as plainly as it can be said: the
// layer sampled by nearest neighbour, over the layers below where they reach,
// else over 15-pixel checkers; rows bottom-up, B, G, R.
std::vector<uint8_t> PlainNavigatorPicture(const APixmap& layer, const APixmap* under, int w, int h, float c) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The view pixel is divided by the scale and truncated. The limit keeps a quotient that
      // comes out at the width or height, by rounding of the scale, on the last column or row.
      const int sx = std::min(static_cast<int>(x / c), layer.Width() - 1);
      const int sy = std::min(static_cast<int>(y / c), layer.Height() - 1);
      // A layer without a fourth channel counts as opaque, so nothing below it shows.
      const float a = (layer.Channels() >= 4 ? layer.InnerRow(3, sy)[sx] : 255) / 255.0f;
      for (int k = 0; k < 3; ++k) {
        const uint8_t src = layer.InnerRow(k, sy)[sx];
        int v;
        // Layers below with a single channel lend it to all three colours, and a fourth channel of
        // theirs is not read. In the checker branch the checker's share is truncated before the
        // sum and the sum again; the order matters because the comparison is exact to the byte.
        if (under && sy < under->Height() && sx < under->Width())
          v = static_cast<int>(src * a + under->InnerRow(std::min(k, under->Channels() - 1), sy)[sx] * (1 - a));
        else
          v = static_cast<int>(src * a + static_cast<int>((1 - a) * (((y / 15 + x / 15) % 2) ? 255 : 204)));
        // Turns both the rows and the colours round. In a picture of 23 x 17 the red of the top
        // left pixel goes to byte (16 * 23 + 0) * 3 + 2 = 1106.
        out[(static_cast<size_t>(h - 1 - y) * w + x) * 3 + 2 - k] = static_cast<uint8_t>(std::min(v, 255));
      }
    }
  return out;
}

void FillRandom(APixmap* p, std::mt19937* rng) {
  for (int k = 0; k < p->Channels(); ++k)
    for (int y = 0; y < p->Height(); ++y)
      for (int x = 0; x < p->Width(); ++x) p->InnerRow(k, y)[x] = static_cast<uint8_t>((*rng)());
}

}  // namespace

TEST(PreviewPictures, TheNavigatorPictureMatchesAPlainPixelByPixelSampling) {
  struct Case {
    int layerChannels, underChannels;  // 0: no layers below
    int underShortBy;                  // the layers below end this many rows and columns early
    // The 4 over 3 case ends the layers below at 24 rows and 34 columns of the 30 x 40 area, so
    // one picture mixes blending with checkers. The last case enlarges, 64 / 40 = 1.6, and has an
    // opaque layer hiding what lies below.
    int viewW, viewH;
  } cases[] = {{3, 0, 0, 23, 17}, {4, 0, 0, 40, 30}, {4, 1, 0, 23, 17}, {4, 3, 6, 31, 29}, {4, 4, 9, 17, 40},
               {3, 4, 0, 64, 64}};
  std::mt19937 rng(45);
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.layerChannels << " channels over " << t.underChannels << ", view "
                                    << t.viewW << " x " << t.viewH);
    fake::Host host(40, 30, 4, plugInModeRGBColor);
    const VRect area{0, 0, 30, 40};
    auto layer = std::make_unique<APixmap>(plugInModeRGBColor, area, t.layerChannels, 8, 0);
    FillRandom(layer.get(), &rng);
    std::unique_ptr<APixmap> under;
    if (t.underChannels) {
      under = std::make_unique<APixmap>(plugInModeRGBColor,
                                        VRect{0, 0, 30 - t.underShortBy, 40 - t.underShortBy}, t.underChannels, 8, 0);
      FillRandom(under.get(), &rng);
    }
    // The globals only borrow the two pixmaps, which stay owned by this pass of the loop. They go
    // back to null right after the call, before their owners are destroyed.
    _PreviewPixmap = layer.get();
    _Background = under.get();
    MyPreviewGVP nav(ui::MakeRect(0, 0, t.viewW, t.viewH));
    nav.SetStyle(1);
    nav.SetupFilterRecordForProxyAll();
    CreateWholePixtureForPreview1(&nav);
    _PreviewPixmap = _Background = nullptr;
    const std::vector<uint8_t> want =
        PlainNavigatorPicture(*layer, under.get(), nav.PreviewWidth(), nav.PreviewHeight(), nav.ScaleS());
    // The sizes must agree before the bytes are compared: std::mismatch is given no end for the
    // second range and would read past a shorter picture.
    ASSERT_EQ(_Preview1RGB.size(), want.size());
    const auto differ = std::mismatch(want.begin(), want.end(), _Preview1RGB.begin());
    EXPECT_TRUE(differ.first == want.end()) << "first differing byte " << (differ.first - want.begin());
    _Preview1RGB.clear();
  }
}

TEST(PictureHolder, TestPictureIsAFivePixelCheckerboard) {
  TBmpColor bmp;
  ASSERT_TRUE(bmp.ConstructTest(12, 7));
  EXPECT_EQ(bmp.width, 12);
  EXPECT_EQ(bmp.height, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 12; ++x) {
      // The first cell is white: (0, 0) gives 255, (5, 0) gives 0 and (5, 5) gives 255 again.
      const uint8_t v = (x / 5 + y / 5) % 2 ? 0 : 255;
      const size_t i = (static_cast<size_t>(y) * 12 + x) * 3;
      EXPECT_EQ(bmp.rgb8[i + 1], v) << x << "," << y;
      EXPECT_EQ(bmp.rgb[i + 2], v * 256) << x << "," << y;
    }
  // Zero, a negative side and a picture of 2 to the 40th pixels are refused. The holder still has
  // the 12 x 7 picture when the first of them comes, so a refusal must also empty what was there.
  for (auto size : {std::pair<int32_t, int32_t>{0, 4}, {4, -1}, {1 << 20, 1 << 20}}) {
    EXPECT_FALSE(bmp.ConstructTest(size.first, size.second));
    EXPECT_EQ(bmp.width, 0);
    EXPECT_TRUE(bmp.rgb.empty() && bmp.rgb8.empty());
  }
}

// A BMP file: the 54-byte header, an optional palette, then the rows.
std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bits, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& rows) {
  // Header fields not set below stay zero. The rows are appended as they come, so the caller adds
  // the padding to a multiple of four bytes, and a negative width keeps its bit pattern through
  // the cast.
  std::vector<uint8_t> f(54, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) f[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  f[0] = 'B', f[1] = 'M';
  // The pixels start after the palette: at 54 without one, at 54 + 1024 = 1078 with the 256
  // entries of the 8-bit case.
  put32(10, static_cast<uint32_t>(54 + palette.size()));
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  f[26] = 1;
  f[28] = static_cast<uint8_t>(bits);
  f.insert(f.end(), palette.begin(), palette.end());
  f.insert(f.end(), rows.begin(), rows.end());
  return f;
}

TEST(PictureHolder, ReadsTwentyFourAndEightBitBmpFiles) {
  const std::string path = ::testing::TempDir() + "holder_" + std::to_string(getpid()) + ".bmp";
  auto read = [&](const std::vector<uint8_t>& bytes, TBmpColor& bmp) {
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before Construct opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return bmp.Construct(path.c_str());
  };
  TBmpColor bmp;
  // 2 x 2 at 24 bits: rows of 6 bytes padded to 8, kept in file order, B, G, R.
  const std::vector<uint8_t> rows24 = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  ASSERT_TRUE(read(Bmp(2, 2, 24, {}, rows24), bmp));
  const uint8_t want24[12] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(bmp.rgb8[i], want24[i]) << i;
    EXPECT_EQ(bmp.rgb[i], want24[i] * 256) << i;
  }
  // 3 x 2 at 8 bits: indices into the palette's B, G, R, the first row last.
  std::vector<uint8_t> palette(1024, 0);
  // Entry e has blue 10 * e and red e, so a colour read back tells which index it came from and
  // whether blue and red were swapped.
  for (int e = 0; e < 4; ++e) palette[4 * e] = static_cast<uint8_t>(10 * e), palette[4 * e + 2] = static_cast<uint8_t>(e);
  // Three indices and one byte of padding make a row. Unlike the 24-bit case, the rows come out in
  // reverse: the holder begins with 3, 3, 1 and ends with 0, 1, 2.
  ASSERT_TRUE(read(Bmp(3, 2, 8, palette, {0, 1, 2, 0, 3, 3, 1, 0}), bmp));
  EXPECT_EQ(bmp.rgb8[0], 3);   // the file's second row first: index 3, red 3
  EXPECT_EQ(bmp.rgb8[2], 30);  // its blue
  EXPECT_EQ(bmp.rgb8[(3 + 2) * 3], 2);  // the file's first row last: index 2
  // A short file, another bit count, a bad size or no file: an empty holder.
  std::vector<uint8_t> shortFile = Bmp(2, 2, 24, {}, rows24);
  shortFile.resize(shortFile.size() - 3);
  // In turn: 3 bytes missing from the last row, 32 bits, a negative width, and a width whose row
  // would need over 3 GB. The holder still has the 3 x 2 picture at the start, so finding it empty
  // shows that a failed read clears it.
  for (const auto& bad : {shortFile, Bmp(2, 2, 32, {}, std::vector<uint8_t>(16)), Bmp(-2, 2, 24, {}, rows24),
                          Bmp(1 << 30, 1, 24, {}, rows24)}) {
    EXPECT_FALSE(read(bad, bmp));
    EXPECT_EQ(bmp.width, 0);
    EXPECT_TRUE(bmp.rgb.empty() && bmp.rgb8.empty());
  }
  std::remove(path.c_str());
  EXPECT_FALSE(bmp.Construct(path.c_str()));
}

// The glue's file removal: a regular file or an empty folder at the path
// goes; a folder with something in it, a link (and what it names), a
// missing path and no path at all are left as they are.
TEST(DialogGlue, DeleteFileTakesOnlyAFileOrAnEmptyFolderAndNeverFollowsALink) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("delete-file-" + std::to_string(getpid()));
  // Clears what an earlier run under the same process number may have left, since the expectations
  // need exactly the entries made below.
  fs::remove_all(dir);
  fs::create_directories(dir / "full");
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "target-folder");
  std::ofstream(dir / "file") << "x";
  std::ofstream(dir / "full" / "inside") << "x";
  std::ofstream(dir / "target") << "x";
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_symlink(dir / "target-folder", dir / "folder-link");
  const struct {
    const char* name;
    bool gone;
  } rows[] = {{"file", true}, {"empty", true}, {"full", false}, {"link", false}, {"folder-link", false}, {"missing", false}};
  for (const auto& r : rows) DeleteFile((dir / r.name).c_str());
  DeleteFile(nullptr);
  DeleteFile("");
  for (const auto& r : rows) {
    // Nothing was at this path to begin with, so the check below would see it as gone; the row is
    // there to show that the call copes with a missing path.
    if (std::string(r.name) == "missing") continue;
    // symlink_status looks at the link itself. A plain exists would follow it and report on the
    // target, so a removed target could pass for a removed link.
    EXPECT_EQ(!fs::exists(fs::symlink_status(dir / r.name)), r.gone) << r.name;
  }
  EXPECT_TRUE(fs::exists(dir / "full" / "inside"));
  EXPECT_TRUE(fs::exists(dir / "target"));
  EXPECT_TRUE(fs::exists(dir / "target-folder"));
  fs::remove_all(dir);
}

// With no dialog every glue call does nothing and answers 0.
TEST(DialogGlue, WithoutADialogTheGlueAnswersNothing) {
  // The rest holds only while no controller exists, so a dialog left over from another test must
  // stop this one here. The calls without a result are checked just by returning.
  ASSERT_EQ(DialogController(), nullptr);
  EXPECT_EQ(GetPreviewOffsetX(), 0);
  EXPECT_EQ(GetPreviewOffsetY(), 0);
  EXPECT_EQ(GetPreviewWidth(), 0);
  EXPECT_EQ(Get_m_Page(), 0);
  SetSlidersGeometry();
  EnableGeometry();
  SetSlidersFire();
  EnableFire();
  AllowToolTips(0x101);
  EnableControls();
  SetupParams();
}

}  // namespace
