// Drawing: y-up coordinates, compositing operators, images, gradients,
// text, and bitmaps with direct pixel access.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "host/tests/TestSupport.h"

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/tests/HeadlessFixture.h"

using namespace ui;

namespace {

// Straight RGBA of the image's pixel at (x, y) counted from the bottom.
std::array<int, 4> At(const Image& img, int x, int yUp) {
  uint8_t p[4];
  // pixelAt counts rows from the top, so the row is turned over: in an image 10 high, y 0 is row
  // 9.
  img.pixelAt(x, img.pixelsHigh() - 1 - yUp, p);
  return {p[0], p[1], p[2], p[3]};
}

void Fill(Image& img, const Rect& r, const Color& c) {
  // The focus directs drawing into the image for this one call and ends with it, so the pixels can
  // be read right after.
  ImageFocus f(img);
  f.context().setFillColor(c);
  f.context().fillRect(r);
}

TEST(Drawing, CoordinatesGrowUpwardsFromTheBottomLeft) {
  Image img(Size{20, 10});
  // A new image is clear. The rectangle covers x 0 to 4 and y 0 to 2, so (4, 2) is its far corner
  // and (0, 3) the first pixel above it.
  Fill(img, MakeRect(0, 0, 5, 3), Color::Red());
  EXPECT_EQ(At(img, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(At(img, 4, 2), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(At(img, 0, 3)[3], 0);
  uint8_t top[4];
  img.pixelAt(0, 0, top);  // row 0 of the pixels is the top
  EXPECT_EQ(top[3], 0);
}

TEST(Drawing, CompositingOperatorsCombineSourceAndDestination) {
  struct Case {
    const char* name;
    CompositingOperation op;
    Color dst, src;
    std::array<int, 4> expected;
  };
  // Plus darker adds the components and takes away 1, stopping at 0: 0.6 with (0.5, 1, 0.2) gives
  // 0.1, 0.6 and 0, or 26, 153 and 0. Difference is the distance between them, so red against
  // white leaves cyan. Copy takes over the source's alpha too, while source over mixes half blue
  // into the opaque red.
  const Case cases[] = {
      {"plus darker over white keeps the source", CompositingOperation::PlusDarker, Color::White(), Color::Gray(0.5),
       {128, 128, 128, 255}},
      {"plus darker adds the darkness", CompositingOperation::PlusDarker, Color::Gray(0.6), Color::RGB(0.5, 1, 0.2),
       {26, 153, 0, 255}},
      {"plus darker onto nothing is the source", CompositingOperation::PlusDarker, Color::Clear(), Color::Gray(0.5),
       {128, 128, 128, 255}},
      {"difference", CompositingOperation::Difference, Color::Red(), Color::White(), {0, 255, 255, 255}},
      {"copy replaces", CompositingOperation::Copy, Color::Red(), Color::RGB(0, 0, 1, 0.5), {0, 0, 255, 128}},
      {"source over", CompositingOperation::SourceOver, Color::Red(), Color::RGB(0, 0, 1, 0.5), {128, 0, 127, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img(Size{10, 10});
    Fill(img, MakeRect(0, 0, 10, 10), c.dst);
    {
      // The block ends the focus before the pixels are read below.
      ImageFocus f(img);
      f.context().setCompositingOperation(c.op);
      f.context().setFillColor(c.src);
      f.context().fillRect(MakeRect(2, 2, 4, 4));
    }
    auto got = At(img, 3, 3);
    // A tolerance of 2 allows for rounding to 8 bits and for converting between straight and
    // premultiplied colour.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.expected[k], 2) << "component " << k;
    auto outside = At(img, 8, 8);  // the operator stays inside what it draws
    // The background differs from case to case, so the untouched pixel is compared with an image
    // that got the background alone.
    Image ref(Size{10, 10});
    Fill(ref, MakeRect(0, 0, 10, 10), c.dst);
    EXPECT_EQ(outside, At(ref, 8, 8));
  }
}

TEST(Drawing, ImagesDrawPartsScaledWithFractionAndNearestWithoutAntialiasing) {
  Image src(Size{4, 2});
  Fill(src, MakeRect(0, 0, 2, 2), Color::Red());
  Fill(src, MakeRect(2, 0, 2, 2), Color::Blue());
  Image dst(Size{8, 4});
  {
    ImageFocus f(dst);
    // Nearest sampling keeps the enlarged edge pure blue; smoothing could mix in the red that
    // borders the source part.
    f.context().setShouldAntialias(false);
    src.drawInRect(MakeRect(0, 0, 8, 4), MakeRect(2, 0, 2, 2), CompositingOperation::SourceOver, 1);  // blue half
  }
  EXPECT_EQ(At(dst, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(At(dst, 7, 3), (std::array<int, 4>{0, 0, 255, 255}));
  Image faded(Size{4, 2});
  {
    ImageFocus f(faded);
    // An empty source rectangle stands for the whole image. The fraction scales the alpha, 255 to
    // about 128, while the straight red read back stays at 255.
    src.drawAtPoint({0, 0}, Rect{}, CompositingOperation::SourceOver, 0.5);
  }
  EXPECT_NEAR(At(faded, 0, 0)[3], 128, 1);
  EXPECT_EQ(At(faded, 0, 0)[0], 255);
}

TEST(Drawing, AGradientRunsCornerToCornerAtItsAngle) {
  Image img(Size{50, 50});
  {
    ImageFocus f(img);
    Gradient({{Color::Black(), 0}, {Color::White(), 1}}).drawInRect(MakeRect(0, 0, 50, 50), 45);
  }
  // The limits leave room because a corner pixel's centre lies slightly inside the corner, so it
  // is not quite at the gradient's end.
  EXPECT_LT(At(img, 0, 0)[0], 10);     // bottom left at 0
  EXPECT_GT(At(img, 49, 49)[0], 245);  // top right at 1
  // The bottom right corner lies halfway along the diagonal, so it is mid grey.
  EXPECT_NEAR(At(img, 49, 0)[0], 128, 6);
}

TEST(Drawing, TextIsMeasuredAndDrawnFromTheTopOfItsRectangle) {
  Font f = Font::systemFont(13);
  Size one = MeasureString("Plugin Alert", f);
  Size two = MeasureString("Plugin\nAlert", f);
  EXPECT_GT(one.width, 50);
  // Height goes by the number of lines and width by the longest line, so the break doubles the one
  // and shortens the other.
  EXPECT_DOUBLE_EQ(two.height, 2 * one.height);
  EXPECT_LT(two.width, one.width);
  // The width is that of the words meant to fit plus one point, so rounding in the measurement
  // cannot push the last one to the next line.
  EXPECT_EQ(WrapLines("one two three", f, StringWidth("one two", f) + 1),
            (std::vector<std::string>{"one two", "three"}));
  // A word wider than the line (a path in an alert) is broken, never cut:
  // between its components where one fits, else between characters.
  EXPECT_EQ(WrapLines("Cannot copy /Volumes/Disk/Plug-Ins: full", f, StringWidth("/Volumes/Disk", f) + 1),
            (std::vector<std::string>{"Cannot copy", "/Volumes/Disk", "/Plug-Ins: full"}));
  EXPECT_EQ(WrapLines("abcdef", f, StringWidth("abc", f) + 1), (std::vector<std::string>{"abc", "def"}));
  // Even with no room at all a line takes at least one character; otherwise wrapping would never
  // get to the end of the text.
  EXPECT_EQ(WrapLines("x", f, 0), (std::vector<std::string>{"x"}));
  Image img(Size{100, 60});
  {
    ImageFocus focus(img);
    DrawStringInRect("Hg", MakeRect(0, 0, 100, 60), TextStyle{f, Color::Black(), TextAlignment::Left});
  }
  // Tells whether a row from y0 up to, but not including, y1 has a clearly covered pixel; the
  // alpha limit of 100 passes over faint antialiased edges.
  auto inked = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 100; ++x)
        if (At(img, x, y)[3] > 100) return true;
    return false;
  };
  // One line of 13-point text at the top of a 60-high image stays in the upper 20 rows. Text set
  // from the bottom would fail both checks.
  EXPECT_TRUE(inked(40, 60));
  EXPECT_FALSE(inked(0, 30));
}

TEST(Drawing, ByteStringsThatAreNotUtf8StillShow) {
  struct Case {
    std::string in, out;
  };
  // Valid UTF-8 passes unchanged. Bytes that do not form a valid sequence are each read as a
  // Latin-1 character: the overlong pair C0 AF becomes U+00C0 and U+00AF, two bytes each.
  const Case cases[] = {{"plain", "plain"},
                        {"caf\xc3\xa9", "caf\xc3\xa9"},
                        {"caf\xe9", "caf\xc3\xa9"},            // Latin-1 byte
                        {"\xc3", "\xc3\x83"},                  // cut short
                        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},      // overlong
                        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"}};  // a surrogate
  for (const Case& c : cases) EXPECT_EQ(SanitizeUtf8(c.in), c.out);
  Image img(Size{60, 20});
  ImageFocus focus(img);
  DrawString("caf\xe9 \xff", {0, 0}, TextStyle{});
  // Cairo refuses text that is not UTF-8 and keeps the error in the context, which then draws
  // nothing more; a good status shows that the string was converted before it got there.
  EXPECT_EQ(cairo_status(focus.context().cairo()), CAIRO_STATUS_SUCCESS);
}

TEST(Drawing, BitmapsGiveDirectPixelsWithRowZeroAtTheTop) {
  BitmapImageRep rep(3, 2);
  // Three pixels of three bytes each, with no padding at the end of a row.
  EXPECT_EQ(rep.bytesPerRow(), 9u);
  const unsigned red[3] = {255, 0, 0}, huge[3] = {900, 10, 20};
  rep.setPixel(red, 0, 0);
  rep.setPixel(huge, 2, 1);
  rep.setPixel(red, 3, 0);   // outside: ignored
  rep.setPixel(red, -1, 5);  // outside: ignored
  unsigned got[3];
  rep.getPixel(got, 2, 1);
  EXPECT_EQ(got[0], 255u);  // components saturate
  // Reading outside the bitmap writes zeros; the array still held 255 from the read before, so a
  // call that left it alone would show.
  rep.getPixel(got, 7, 7);
  EXPECT_EQ(got[0], 0u);
  EXPECT_EQ(rep.bitmapData()[0], 255);
  auto img = rep.toImage();
  // The image is 2 high, so y 1 from the bottom is the bitmap's row 0.
  EXPECT_EQ(At(*img, 0, 1), (std::array<int, 4>{255, 0, 0, 255}));  // the top row
  // Each side is brought into the range 1 to kMaxImageSide, so neither a negative nor a huge size
  // reaches the allocation.
  BitmapImageRep clamped(-4, 1 << 30);
  EXPECT_EQ(clamped.pixelsWide(), 1);
  EXPECT_EQ(clamped.pixelsHigh(), kMaxImageSide);
}

TEST(Drawing, PngFilesLoadAndBadOnesGiveNothing) {
  const testsupport::TempDir tmp;  // removed however the test ends
  ASSERT_FALSE(tmp.path().empty());
  const std::string& dir = tmp.path();
  Image img(Size{5, 3});
  Fill(img, MakeRect(0, 0, 5, 3), Color::Blue());
  ASSERT_TRUE(img.writePNG(dir + "/good.png"));
  auto back = Image::FromPNGFile(dir + "/good.png");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->size(), (Size{5, 3}));
  EXPECT_EQ(At(*back, 4, 2), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(Image::FromPNGFile(dir + "/none.png"), nullptr);
  std::ifstream in(dir + "/good.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // load. The first half still has the PNG signature, so the loader must notice that data is
  // missing, not just a wrong header.
  std::ofstream(dir + "/cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(Image::FromPNGFile(dir + "/cut.png"), nullptr);
  std::ofstream(dir + "/text.png") << "not a picture";
  EXPECT_EQ(Image::FromPNGFile(dir + "/text.png"), nullptr);
  // NaN and a negative length both become 1, so an image has at least one pixel.
  Image nan(Size{std::nan(""), -3});
  EXPECT_EQ(nan.size(), (Size{1, 1}));
}

// Counts its drawings and fills its whole bounds whatever area it is asked for. Its colour is a
// plain field: changing it does not ask for a redraw, which lets a test tell old pixels from new
// ones.
struct Counting : View {
  explicit Counting(Rect f, Color c) : View(f), color(c) {}
  void drawRect(GraphicsContext& ctx, const Rect&) override {
    ++draws;
    ctx.setFillColor(color);
    ctx.fillRect(bounds());
  }
  Color color;
  int draws = 0;
};

// A view's display draws that view's part of the window alone: a progress
// bar stepping during a long render leaves the rest as it is on screen.
TEST_F(HeadlessTest, DrawingAViewsDisplayDrawsItsOwnAreaOnly) {
  auto win = keyWindow(200, 100);
  // The two views do not overlap (y 20 to 100 and y 2 to 12), so drawing the bar gives no reason
  // to draw the big one.
  auto* big = win->contentView()->add(std::make_unique<Counting>(MakeRect(0, 20, 200, 80), Color::Red()));
  auto* bar = win->contentView()->add(std::make_unique<Counting>(MakeRect(10, 2, 100, 10), Color::Blue()));
  win->display();
  // Taken after a full display, so that only the drawings from here on are compared.
  const int bigDraws = big->draws, barDraws = bar->draws;
  big->color = Color::RGB(0, 1, 0);  // changed, but not asked to be drawn
  bar->color = Color::Black();
  bar->display();
  EXPECT_EQ(big->draws, bigDraws);
  EXPECT_EQ(bar->draws, barDraws + 1);
  // Reads the window's backing directly. Cairo's 32-bit pixels lie in memory as blue, green, red,
  // alpha on a little-endian machine, hence the reversed order; rows run from the top and are a
  // stride apart.
  auto pixel = [&](int x, int yUp) {
    cairo_surface_t* s = win->backing();
    const uint8_t* p = cairo_image_surface_get_data(s) + (cairo_image_surface_get_height(s) - 1 - yUp) *
                                                             cairo_image_surface_get_stride(s) + 4 * x;
    return std::array<int, 3>{p[2], p[1], p[0]};
  };
  EXPECT_EQ(pixel(50, 60), (std::array<int, 3>{255, 0, 0}));  // still the red that was drawn
  EXPECT_EQ(pixel(50, 6), (std::array<int, 3>{0, 0, 0}));
  win->display();  // the whole window catches up
  EXPECT_EQ(pixel(50, 60), (std::array<int, 3>{0, 255, 0}));
}

// A dialog comes up drawn once: its modal session, bringing the window up
// again, draws it only when something changed (a whole dialog over a big
// picture takes milliseconds to draw).
TEST_F(HeadlessTest, AWindowComingUpIsDrawnOnce) {
  Window win(MakeRect(0, 0, 120, 80));
  auto* v = win.contentView()->add(std::make_unique<Counting>(MakeRect(0, 0, 120, 80), Color::Red()));
  win.makeKeyAndOrderFront();
  EXPECT_EQ(v->draws, 1);
  // Runs inside the modal session below, after it has brought the window up again, so a count
  // still at 1 shows that this drew nothing.
  robot().then([&] {
    EXPECT_EQ(v->draws, 1);
    v->setNeedsDisplay(true);
  });
  // A step of its own, because the view marked in the step before is drawn only after that step
  // has returned.
  robot().then([&] {
    EXPECT_EQ(v->draws, 2) << "a change is drawn";
    app().stopModalWithCode(1);
  });
  // The 1 is the code given to stopModalWithCode, so the session ended through the second step and
  // not for want of input.
  EXPECT_EQ(app().runModalForWindow(&win), 1);
}

}  // namespace
