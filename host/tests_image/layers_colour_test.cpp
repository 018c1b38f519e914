// The layer group (names, visibility, channel reads, the under-layer
// composite) and the colour group, over fake action, channel-port and
// colour services.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/ColorServices.h"
#include "host/LayerReading.h"
#include "host/Staging.h"
#include "host/tests_image/FakeHost.h"
#include "platform/pluginapi/PIUtilities.h"

namespace {

using fake::Host;

// ---- a document of layers, as the host's action suites and ports see it -----
struct FakeChannel {
  // These bounds give samples its row width and origin, so the two must change together. They may
  // cover less than the filter rectangle, which is how the clipping test makes a channel that ends
  // early.
  VRect bounds;  // document coordinates of the samples held
  int32_t depth = 8;
  std::vector<uint16_t> samples;  // bounds-sized, row by row
  bool readable = true;
  // Indexes from the corner of bounds, not from document zero: with bounds {1, 2, 4, 6}, At(2, 3)
  // is (2 - 1) * 4 + (3 - 2) = sample 5. Nothing is range-checked here; WriteSamples refuses an
  // outside rectangle before it calls this.
  uint16_t At(int32_t y, int32_t x) const {
    return samples[static_cast<size_t>((y - bounds.top) * RectWidth(bounds) + (x - bounds.left))];
  }
};

// Describe hands out the addresses of these channels as ports, so colour must not grow and alpha
// must not be replaced between Describe and the last read. A null alpha means the layer has no
// transparency channel.
struct FakeLayer {
  std::string name;
  bool visible = true;
  std::vector<FakeChannel> colour;
  std::unique_ptr<FakeChannel> alpha;
};

struct Doc {
  // The suite callbacks are plain functions with no context argument, so they reach the test's
  // document through this pointer. The fixture sets it in SetUp and clears it in TearDown, because
  // the Doc lives no longer than the test.
  static Doc*& Current() {
    static Doc* d = nullptr;
    return d;
  }
  std::vector<std::unique_ptr<FakeLayer>> layers;  // bottom first
  std::string target;
  // Counts calls to WriteSamples, refused ones included, so a test can tell how many channels were
  // asked for.
  int reads = 0;

  // The host's descriptions, built once the layers are in place.
  std::vector<std::vector<ReadChannelDesc>> colourDescs;
  std::vector<ReadChannelDesc> alphaDescs;
  std::vector<ReadLayerDesc> layerDescs;
  ReadImageDocumentDesc info{};

  // Turns the layers into the linked lists the host code walks. The outer vectors get their final
  // size first, because the descriptions point into them. Run it again after layers are added or
  // removed; flags such as visible and readable are looked up live and need no new call.
  void Describe(int32_t minVersion = 1, int32_t maxVersion = 2) {
    colourDescs.assign(layers.size(), {});
    alphaDescs.assign(layers.size(), ReadChannelDesc{});
    layerDescs.assign(layers.size(), ReadLayerDesc{});
    for (size_t i = 0; i < layers.size(); ++i) {
      auto& l = *layers[i];
      for (auto& c : l.colour) {
        ReadChannelDesc d{};
        d.port = reinterpret_cast<PIChannelPort>(&c);
        d.bounds = c.bounds;
        d.depth = c.depth;
        colourDescs[i].push_back(d);
      }
      // The links are made after the inner vector has stopped growing, since push_back may move
      // its elements. Writing k + 1 < size rather than k < size - 1 keeps a layer without channels
      // from wrapping the unsigned size.
      for (size_t k = 0; k + 1 < colourDescs[i].size(); ++k) colourDescs[i][k].next = &colourDescs[i][k + 1];
      if (l.alpha) {
        alphaDescs[i].port = reinterpret_cast<PIChannelPort>(l.alpha.get());
        alphaDescs[i].bounds = l.alpha->bounds;
        alphaDescs[i].depth = l.alpha->depth;
      }
      layerDescs[i].name = l.name.c_str();
      // A layer without colour channels gets a null list, as indexing an empty vector would be
      // undefined.
      layerDescs[i].compositeChannelsList = colourDescs[i].empty() ? nullptr : &colourDescs[i][0];
      layerDescs[i].transparency = l.alpha ? &alphaDescs[i] : nullptr;
      layerDescs[i].next = i + 1 < layers.size() ? &layerDescs[i + 1] : nullptr;
    }
    info.minVersion = minVersion;
    info.maxVersion = maxVersion;
    info.layersDescriptor = layerDescs.empty() ? nullptr : &layerDescs[0];
    // Finds the target by name, as the action callbacks do, so tests give their layers distinct
    // names. When no layer matches, targetCompositeChannels keeps the value it had.
    for (size_t i = 0; i < layers.size(); ++i)
      if (layers[i]->name == target) info.targetCompositeChannels = layerDescs[i].compositeChannelsList;
  }

  FakeLayer* Find(const std::string& name) {
    for (auto& l : layers)
      if (l->name == name) return l.get();
    return nullptr;
  }
};

// Writes rect's samples where the description says the rectangle starts.
OSErr WriteSamples(const FakeChannel& c, const VRect& rect, const PixelMemoryDesc& d) {
  ++Doc::Current()->reads;
  if (rect.top < c.bounds.top || rect.left < c.bounds.left || rect.bottom > c.bounds.bottom ||
      rect.right > c.bounds.right)
    return paramErr;  // a host reads only what the channel holds
  for (int32_t y = rect.top; y < rect.bottom; ++y)
    for (int32_t x = rect.left; x < rect.right; ++x) {
      // Positions are relative to rect, so a clipped read starts at the description's first
      // sample. With bitOffset 0, rowBits 32 and colBits 8, the sample one row down and two
      // columns right is at bit 32 + 16 = 48, byte 6. The sums are 64-bit so that large strides do
      // not overflow.
      const int64_t bit = d.bitOffset + int64_t{y - rect.top} * d.rowBits + int64_t{x - rect.left} * d.colBits;
      uint8_t* p = static_cast<uint8_t*>(d.data) + bit / 8;
      const uint16_t v = c.At(y, x);
      // The destination's depth decides the width written, not the channel's. A 16-bit sample goes
      // through memcpy because p need not be aligned; an 8-bit destination gets the low byte with
      // no scaling.
      if (d.depth == 16) std::memcpy(p, &v, 2);
      else *p = static_cast<uint8_t>(v);
    }
  return noErr;
}

// Descriptors and references: a reference asks for one property of the
// target layer or of a layer by name; the answer is a descriptor.
struct Ref {
  DescriptorKeyID property = 0;
  bool target = false;
  std::string name;
};
// The has flags record which property was asked for, so a caller that reads a name out of a
// visibility answer finds the key absent.
struct Answer {
  std::string name;
  bool hasName = false, visible = false, hasVisible = false;
};
// Goes up for a new reference or answer and down when one is freed. TearDown expects zero, which
// catches a leak on the early-exit paths too.
int gLiveObjects = 0;

SPErr RefMake(PIActionReference* r) {
  ++gLiveObjects;
  *r = reinterpret_cast<PIActionReference>(new Ref);
  return kSPNoError;
}
SPErr RefFree(PIActionReference r) {
  --gLiveObjects;
  delete reinterpret_cast<Ref*>(r);
  return kSPNoError;
}
// Copies the text into the Ref, so the caller's string need not outlive this call.
SPErr RefPutName(PIActionReference r, DescriptorClassID, const char* name) {
  reinterpret_cast<Ref*>(r)->name = name;
  return kSPNoError;
}
SPErr RefPutProperty(PIActionReference r, DescriptorClassID, DescriptorKeyID key) {
  reinterpret_cast<Ref*>(r)->property = key;
  return kSPNoError;
}
SPErr RefPutEnumerated(PIActionReference r, DescriptorClassID, DescriptorEnumTypeID, DescriptorEnumID v) {
  reinterpret_cast<Ref*>(r)->target = v == PLUGIN_FOURCC('T', 'r', 'g', 't');
  return kSPNoError;
}
// Resolves the reference to a layer, the target taking precedence over a name, and answers with
// just the requested property. An unknown layer gives -1 before anything is allocated, so the
// caller has no descriptor to free and *result is untouched.
SPErr ControlGet(PIActionDescriptor* result, PIActionReference r) {
  const Ref& ref = *reinterpret_cast<Ref*>(r);
  Doc* doc = Doc::Current();
  FakeLayer* layer = ref.target ? doc->Find(doc->target) : doc->Find(ref.name);
  if (!layer) return -1;
  auto* a = new Answer;
  ++gLiveObjects;
  if (ref.property == PLUGIN_FOURCC('N', 'm', ' ', ' ')) a->hasName = true, a->name = layer->name;
  if (ref.property == PLUGIN_FOURCC('V', 's', 'b', 'l')) a->hasVisible = true, a->visible = layer->visible;
  *result = reinterpret_cast<PIActionDescriptor>(a);
  return kSPNoError;
}
SPErr DescFree(PIActionDescriptor d) {
  --gLiveObjects;
  delete reinterpret_cast<Answer*>(d);
  return kSPNoError;
}
// Two keys are told apart: the name key, and any other key, which is taken to ask about
// visibility.
SPErr DescHasKey(PIActionDescriptor d, DescriptorKeyID key, Boolean* has) {
  const Answer& a = *reinterpret_cast<Answer*>(d);
  *has = key == PLUGIN_FOURCC('N', 'm', ' ', ' ') ? a.hasName : a.hasVisible;
  return kSPNoError;
}
// The length leaves out the terminating zero, so a buffer for DescGetString needs one byte more.
SPErr DescGetStringLength(PIActionDescriptor d, DescriptorKeyID, uint32_t* n) {
  *n = static_cast<uint32_t>(reinterpret_cast<Answer*>(d)->name.size());
  return kSPNoError;
}
// strncpy adds the final zero only if the name is shorter than max. For "Ornament", 8 characters,
// max must be at least 9 or the result is an unterminated string.
SPErr DescGetString(PIActionDescriptor d, DescriptorKeyID, char* s, uint32_t max) {
  std::strncpy(s, reinterpret_cast<Answer*>(d)->name.c_str(), max);
  return kSPNoError;
}
SPErr DescGetBoolean(PIActionDescriptor d, DescriptorKeyID, Boolean* v) {
  *v = reinterpret_cast<Answer*>(d)->visible;
  return kSPNoError;
}

SPErr PortCanRead(PIChannelPort p, Boolean* can) {
  *can = reinterpret_cast<FakeChannel*>(p)->readable;
  return kSPNoError;
}
SPErr PortRead(PIChannelPort p, int32_t, VRect* rect, PixelMemoryDesc* d) {
  return WriteSamples(*reinterpret_cast<FakeChannel*>(p), *rect, *d);
}
// Scaled reads fail outright, so code that depends on them cannot pass these tests by accident.
SPErr PortReadScaled(PIChannelPort, VRect*, PSScaling*, PixelMemoryDesc*) { return -1; }
// The callback route to the same samples, used when the suite is absent. It reports the requested
// rectangle as written even if WriteSamples then refuses it, so the return code is what tells
// success from failure. The scaling argument is ignored.
OSErr ProcRead(PIChannelPort p, const PSScaling*, const VRect* rect, const PixelMemoryDesc* d, VRect* wrote) {
  *wrote = *rect;
  return WriteSamples(*reinterpret_cast<FakeChannel*>(p), *rect, *d);
}

// These tables are filled by position, so the entries must follow the order of the structs'
// fields. A null holds the place of a function the fakes do not provide, and calling one would
// crash the test.
PSActionDescriptorProcs gDescProcs{nullptr, &DescFree, &DescHasKey, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, &DescGetBoolean, &DescGetStringLength, &DescGetString};
PSActionReferenceProcs gRefProcs{&RefMake, &RefFree, &RefPutName, nullptr, &RefPutProperty, &RefPutEnumerated};
PSBasicActionControlProcs gControlProcs{&ControlGet};
PSChannelPortsSuite1 gPorts{nullptr, nullptr, &PortCanRead, nullptr, &PortRead, nullptr, &PortReadScaled};
ChannelPortProcs gPortProcs{1, 3, &ProcRead, nullptr, nullptr};

// An 8-bit channel is a ramp that shows where a sample came from: base 100 at row 1, column 2
// gives 100 + 10 + 2 = 112. Rows and columns count from the corner of bounds. A 16-bit channel
// holds base throughout, which makes narrowing easy to check.
FakeChannel Channel(VRect bounds, uint16_t base, int32_t depth = 8) {
  FakeChannel c;
  c.bounds = bounds;
  c.depth = depth;
  for (int32_t y = bounds.top; y < bounds.bottom; ++y)
    for (int32_t x = bounds.left; x < bounds.right; ++x)
      c.samples.push_back(static_cast<uint16_t>(base + (depth == 16 ? 0 : (y - bounds.top) * 10 + (x - bounds.left))));
  return c;
}

// Makes one channel for each base, all with the same bounds and depth. The layer starts visible
// and without alpha; tests change that before calling Describe.
std::unique_ptr<FakeLayer> Layer(const std::string& name, VRect bounds, std::vector<uint16_t> bases, int32_t depth = 8) {
  auto l = std::make_unique<FakeLayer>();
  l->name = name;
  for (uint16_t b : bases) l->colour.push_back(Channel(bounds, b, depth));
  return l;
}

class LayersTest : public ::testing::Test {
 protected:
  Host host_{4, 3, 3, plugInModeRGBColor};
  Doc doc_;
  // The suites are registered anew for each test because some tests erase one. The record points
  // at doc_.info itself, so a later Describe changes what the host code sees without setting the
  // pointer again.
  void SetUp() override {
    Doc::Current() = &doc_;
    gLiveObjects = 0;
    auto& suites = fake::Basic::Get().suites;
    suites[kPSActionDescriptorSuite] = &gDescProcs;
    suites[kPSActionReferenceSuite] = &gRefProcs;
    suites[kPSBasicActionControlSuite] = &gControlProcs;
    suites[kPSChannelPortsSuite] = &gPorts;
    host_.record.documentInfo = &doc_.info;
  }
  // The pictures are freed first because the check for live buffers below would otherwise count
  // the ones they hold.
  void TearDown() override {
    FreeStagingPictures();
    EXPECT_EQ(gLiveObjects, 0) << "references and answers are freed";
    EXPECT_EQ(fake::Basic::Get().acquired, fake::Basic::Get().released);
    EXPECT_EQ(fake::Buffers::Get().live.size(), 0u);
    Doc::Current() = nullptr;
  }
  // Collects plane k without its padding, row after row, so index 5 in a picture 4 wide is row 1,
  // column 1. If the rows cannot be prepared the result is empty, so compare whole planes or be
  // sure of success before indexing.
  std::vector<uint8_t> Plane(const APixmap& p, int k) {
    std::vector<uint8_t> v;
    if (!PreparePictureRows(&p)) return v;
    for (int y = 0; y < p.Height(); ++y)
      for (int x = 0; x < p.Width(); ++x) v.push_back(PictureRow(p, k, y)[x]);
    return v;
  }
};

TEST_F(LayersTest, NamesAndVisibilityComeFromTheActionSuites) {
  doc_.layers.push_back(Layer("Back", VRect{0, 0, 3, 4}, {1, 2, 3}));
  doc_.layers.push_back(Layer("Ornament", VRect{0, 0, 3, 4}, {1, 2, 3}));
  doc_.layers[0]->visible = false;
  doc_.target = "Ornament";
  doc_.Describe();
  // The name comes back as an array the caller owns, hence the array form of unique_ptr.
  std::unique_ptr<char[]> name(TargetLayerName());
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name.get(), "Ornament");
  EXPECT_FALSE(LayerIsVisible(&doc_.layerDescs[0]));
  EXPECT_TRUE(LayerIsVisible(&doc_.layerDescs[1]));
  EXPECT_FALSE(LayerIsVisible(nullptr));

  // Without the control suite no property can be fetched. Visibility then falls back to false,
  // even for a layer that is visible in the document.
  fake::Basic::Get().suites.erase(kPSBasicActionControlSuite);
  EXPECT_EQ(TargetLayerName(), nullptr) << "a host that cannot answer gives no name";
  EXPECT_FALSE(LayerIsVisible(&doc_.layerDescs[1]));
}

TEST_F(LayersTest, ChannelCountOfTheTarget) {
  doc_.layers.push_back(Layer("A", VRect{0, 0, 3, 4}, {1, 2, 3, 4}));
  doc_.target = "A";
  doc_.Describe();
  EXPECT_EQ(NumberOfChannels(&host_.record), 4);
  doc_.info.targetCompositeChannels = nullptr;
  // Starting at the second of four linked descriptions leaves three to count, which shows that the
  // list is walked from the pointer given.
  doc_.info.alphaChannels = &doc_.colourDescs[0][1];
  EXPECT_EQ(NumberOfChannels(&host_.record), 3) << "the alpha list when the target list is empty";
  host_.record.documentInfo = nullptr;
  EXPECT_EQ(NumberOfChannels(&host_.record), 3) << "the record's planes without document information";
  // A list that loops back on itself is counted to a bound, not forever.
  doc_.colourDescs[0][3].next = &doc_.colourDescs[0][0];
  EXPECT_LE(ChannelListLength(&doc_.colourDescs[0][0]), 256);
}

TEST_F(LayersTest, ReadLayerFillsConsecutivePlanesWithAndWithoutTheSuite) {
  for (bool suite : {true, false}) {
    if (!suite) {
      // With the suite gone the read has to go through channelPortProcs. The second pass expects
      // the same samples, so both routes must fill the planes alike.
      fake::Basic::Get().suites.erase(kPSChannelPortsSuite);
      host_.record.channelPortProcs = &gPortProcs;
    }
    doc_.layers.clear();
    doc_.layers.push_back(Layer("A", VRect{0, 0, 3, 4}, {0, 100, 200}));
    doc_.Describe();
    APixmap p(plugInModeRGBColor, GetFilterRect(), 3, 8, 1);
    ASSERT_TRUE(ReadLayer(doc_.layerDescs[0].compositeChannelsList, &p));
    EXPECT_EQ(host_.result, noErr);
    EXPECT_EQ(Plane(p, 1), (std::vector<uint8_t>{100, 101, 102, 103, 110, 111, 112, 113, 120, 121, 122, 123}));
    // Plane 2 starts at 200, so a read that ignored the one-sample border would put 200 in this
    // corner.
    EXPECT_EQ(p.PaddedPlane(2)[0], 0) << "the padding is not written";
  }
}

TEST_F(LayersTest, TheFloatCoordinateMovesTheWholeRectangleAndTheReadIsClipped) {
  // The filter rectangle sits at (1, 2) of the document; the channel holds
  // only rows 0..2 and columns 0..4, so the read is cut to what it holds.
  host_.big.floatCoord32 = VPoint{1, 2};
  doc_.layers.push_back(Layer("A", VRect{0, 0, 3, 5}, {0}));
  doc_.Describe();
  // The filter rectangle covers rows 1..3 and columns 2..5, one row and one column more than the
  // channel has. The first sample expected is 1 * 10 + 2 = 12, and the last column and last row
  // stay 0.
  APixmap p(plugInModeGrayScale, GetFilterRect(), 1, 8, 0);
  ASSERT_TRUE(ReadLayer(doc_.layerDescs[0].compositeChannelsList, &p));
  EXPECT_EQ(host_.result, noErr);
  // Document rows 1..2, columns 2..4 land at the pixmap's top-left.
  EXPECT_EQ(Plane(p, 0), (std::vector<uint8_t>{12, 13, 14, 0, 22, 23, 24, 0, 0, 0, 0, 0}));
}

TEST_F(LayersTest, ReadLayerFailures) {
  doc_.layers.push_back(Layer("A", VRect{0, 0, 3, 4}, {1, 2, 3, 4, 5}));
  doc_.Describe();
  // More channels than planes: the extra ones are not written past the end.
  APixmap two(plugInModeRGBColor, GetFilterRect(), 2, 8, 0);
  EXPECT_TRUE(ReadLayer(doc_.layerDescs[0].compositeChannelsList, &two));
  // Two planes for five channels means two reads; a third would have no plane to land in.
  EXPECT_EQ(doc_.reads, 2);

  // The second channel refuses to be read, so the whole call fails although the first channel is
  // readable.
  doc_.layers[0]->colour[1].readable = false;
  APixmap three(plugInModeRGBColor, GetFilterRect(), 3, 8, 0);
  EXPECT_FALSE(ReadLayer(doc_.layerDescs[0].compositeChannelsList, &three));
  EXPECT_EQ(host_.result, errPlugInHostInsufficient);
  // Cleared so that the error expected at the end cannot be left over from the unreadable channel.
  host_.result = noErr;

  EXPECT_FALSE(ReadLayer(nullptr, &three));
  APixmap empty(plugInModeRGBColor, VRect{0, 0, 0, 0}, 3, 8, 0);
  EXPECT_FALSE(ReadLayer(doc_.layerDescs[0].compositeChannelsList, &empty));
  EXPECT_EQ(host_.result, memFullErr);
}

TEST_F(LayersTest, TheUnderLayerPictureCompositesVisibleLayersBelowTheTarget) {
  const VRect all{0, 0, 3, 4};
  doc_.layers.push_back(Layer("Paper", all, {50, 50, 50}));  // opaque, replaces the black
  // Its samples start at 250, so they would show up in the background if visibility were ignored.
  doc_.layers.push_back(Layer("Hidden", all, {250, 250, 250}));
  doc_.layers[1]->visible = false;
  doc_.layers.push_back(Layer("Wash", all, {200, 200, 200}));
  doc_.layers[2]->alpha = std::make_unique<FakeChannel>(Channel(all, 0));
  // Alpha is set to full everywhere, then to zero at the first pixel, so one picture tests both
  // the replaced and the untouched case.
  for (auto& s : doc_.layers[2]->alpha->samples) s = 255;
  doc_.layers[2]->alpha->samples[0] = 0;  // the wash leaves one pixel of paper
  doc_.layers.push_back(Layer("Ornament", all, {7, 8, 9}));
  doc_.layers.push_back(Layer("Above", all, {1, 1, 1}));
  doc_.target = "Ornament";
  doc_.Describe();
  ASSERT_TRUE(InitializeUnderlied());
  ASSERT_NE(_Background, nullptr);
  ASSERT_NE(_PreviewPixmap, nullptr);
  const auto bg = Plane(*_Background, 0);
  EXPECT_EQ(bg[0], 50) << "paper where the wash is transparent";
  EXPECT_EQ(bg[1], 200 + 1) << "the wash (its own samples) elsewhere";
  // Index 5 is row 1, column 1, where the ramp adds 11 to the third channel's base of 9. The
  // preview therefore holds the target layer, not the composite.
  EXPECT_EQ(Plane(*_PreviewPixmap, 2)[5], 9 + 11);
}

TEST_F(LayersTest, OneLayerLeavesABlackBackgroundAndSixteenBitLayersAreNarrowed) {
  // Four planes in the record call for a fourth channel in the background, although the layer has
  // three.
  host_.record.planes = 4;
  doc_.layers.push_back(Layer("Only", VRect{0, 0, 3, 4}, {32768, 16384, 128}, 16));
  doc_.target = "Only";
  doc_.Describe();
  ASSERT_TRUE(InitializeUnderlied());
  ASSERT_EQ(_Background->Channels(), 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Plane(*_Background, k), std::vector<uint8_t>(12, 0)) << k;
  EXPECT_FALSE(_Background->HasStorage()) << "black is what fresh storage holds: nothing is filled";
  EXPECT_EQ(_PreviewPixmap->SampleDepth(), 8u);
  // Samples of 16 bits run up to 32768, which becomes 255; 16384 becomes 128 and 128 becomes 1.
  EXPECT_EQ(Plane(*_PreviewPixmap, 0)[0], 255);
  EXPECT_EQ(Plane(*_PreviewPixmap, 1)[0], 128);
  EXPECT_EQ(Plane(*_PreviewPixmap, 2)[0], 1);
  EXPECT_EQ(Plane(*_PreviewPixmap, 3)[0], 255) << "a layer without transparency is opaque";
}

TEST_F(LayersTest, AnOldDocumentDescriptionKeepsTheBackgroundBlack) {
  doc_.layers.push_back(Layer("Paper", VRect{0, 0, 3, 4}, {50, 50, 50}));
  doc_.layers.push_back(Layer("Ornament", VRect{0, 0, 3, 4}, {7, 8, 9}));
  doc_.target = "Ornament";
  // A maximum version of 1 rules out the layer list, although Describe has still filled it in. If
  // it were used, the paper's 50 would appear in the background.
  doc_.Describe(1, 1);
  ASSERT_TRUE(InitializeUnderlied());
  EXPECT_EQ(Plane(*_Background, 0), std::vector<uint8_t>(12, 0));
  EXPECT_EQ(_PreviewPixmap, nullptr);
}

// ---- the colour group ----------------------------------------------------------
struct PickerScript {
  // Shared by the test and the callback, which has no context argument. SetUp assigns a fresh
  // script so that one test's answers do not reach the next.
  static PickerScript& Get() {
    static PickerScript p;
    return p;
  }
  bool cancel = false;
  int16_t answerSpace = plugIncolorServicesRGBSpace;
  std::string prompt;
  std::vector<int16_t> spaces;  // (source, result) of every call
};

OSErr ScriptedServices(ColorServicesInfo* info) {
  PickerScript& s = PickerScript::Get();
  // Both spaces are recorded on entry, before a picker answer can overwrite resultSpace, so the
  // list shows what was requested.
  s.spaces.push_back(info->sourceSpace);
  s.spaces.push_back(info->resultSpace);
  if (info->selector == plugIncolorServicesChooseColor) {
    // The prompt is a Pascal string: byte 0 is the length and the text starts at byte 1.
    const Str255& p = *info->selectorParameter.pickerPrompt;
    s.prompt.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    // Cancelling returns before the components are written, so any change to the caller's colour
    // would come from the code under test.
    if (s.cancel) return userCanceledErr;
    info->resultSpace = s.answerSpace;
    info->colorComponents[0] = 10, info->colorComponents[1] = 20, info->colorComponents[2] = 30;
    return noErr;
  }
  // Conversions add the result space to every component, so the test sees which ran.
  for (int k = 0; k < 4; ++k) info->colorComponents[k] = static_cast<int16_t>(info->colorComponents[k] + info->resultSpace);
  return noErr;
}

class ColourTest : public ::testing::Test {
 protected:
  Host host_{1, 1, 3, plugInModeRGBColor};
  void SetUp() override {
    PickerScript::Get() = PickerScript{};
    host_.record.colorServices = &ScriptedServices;
  }
};

TEST_F(ColourTest, ThePickerAnswersOrLeavesTheColour) {
  short r = 1, g = 2, b = 3;
  ASSERT_TRUE(PSDColorPicker(r, g, b));
  EXPECT_EQ(PickerScript::Get().prompt, "Select Ink Color");
  EXPECT_EQ((std::vector<short>{r, g, b}), (std::vector<short>{10, 20, 30}));
  PickerScript::Get().cancel = true;
  EXPECT_FALSE(PSDColorPicker(r, g, b));
  EXPECT_EQ((std::vector<short>{r, g, b}), (std::vector<short>{10, 20, 30}));

  // Also clears the cancel flag, without which the next picker call would fail.
  PickerScript::Get() = PickerScript{};
  PickerScript::Get().answerSpace = plugIncolorServicesHSBSpace;  // the host answers in HSB
  RGBColor c{0x0100, 0x0200, 0x0300};
  ASSERT_EQ(PickAColor(c), noErr);
  EXPECT_EQ(PickerScript::Get().prompt, "");
  // The picker's 10 passes through a conversion that adds 0, then is widened to 16 bits: 10 * 256
  // = 2560.
  EXPECT_EQ(c.red, 10 * 256) << "converted from HSB to RGB (space 0), times 256";
  host_.record.colorServices = nullptr;
  EXPECT_FALSE(PSDColorPicker(r, g, b));
}

TEST_F(ColourTest, RgbColoursConvertIntoEachModesSpace) {
  struct Case {
    short mode;
    int16_t space;
  } cases[] = {{plugInModeGrayScale, plugIncolorServicesGraySpace}, {plugInModeCMYKColor, plugIncolorServicesCMYKSpace},
               {plugInModeHSLColor, plugIncolorServicesHSLSpace},   {plugInModeHSBColor, plugIncolorServicesHSBSpace},
               {plugInModeLabColor, plugIncolorServicesLabSpace},   {plugInModeRGBColor, plugIncolorServicesRGBSpace},
               {plugInModeRGB48, plugIncolorServicesRGBSpace}};
  for (const Case& c : cases) {
    // The high byte of a 16-bit colour is what gets converted, so 0x4000 enters as 0x40. The
    // fourth component enters as 0 and comes out equal to the space number, which identifies the
    // conversion.
    short out[4];
    ASSERT_TRUE(ConvertRgbColor(RGBColor{0x4000, 0x8000, 0xFF00}, out, c.mode));
    EXPECT_EQ((std::vector<short>{out[0], out[1], out[2], out[3]}),
              (std::vector<short>{static_cast<short>(0x40 + c.space), static_cast<short>(0x80 + c.space),
                                  static_cast<short>(0xFF + c.space), c.space}))
        << c.mode;
  }
  short out[4];
  EXPECT_FALSE(ConvertRgbColor(RGBColor{}, out, plugInModeMultichannel));
  EXPECT_FALSE(ConvertRgbColor(RGBColor{}, out, plugInModeDuotone));

  short colour[4] = {1, 1, 1, 1};
  // Deep modes map to the same spaces as their 8-bit forms, so the last space recorded is Lab.
  ASSERT_TRUE(ConvertColor(colour, plugInModeCMYK64, plugInModeLab48));
  EXPECT_EQ(PickerScript::Get().spaces.back(), plugIncolorServicesLabSpace);
  EXPECT_FALSE(ConvertColor(colour, plugInModeMultichannel, plugInModeRGBColor));

  unsigned char c4[4] = {5, 5, 5, 5};
  ConvertRGBColorToMode(plugInModeRGBColor, c4);
  EXPECT_EQ(c4[0], 5) << "RGB needs no conversion";
  ConvertRGBColorToMode(plugInModeCMYKColor, c4);
  // The scripted conversion adds the number of the CMYK space, 2, to the 5.
  EXPECT_EQ(c4[0], 7);
  host_.record.colorServices = nullptr;
  EXPECT_FALSE(ConvertColor(colour, plugInModeRGBColor, plugInModeCMYKColor));
}

}  // namespace
