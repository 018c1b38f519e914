// Registry and scripting persistence against small fake host suites with
// the host's suite names and versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/Globals.h"
#include "host/Params.h"
#include "host/Registry.h"

// One value of a descriptor: an integer or a double.
struct FakeValue {
  // isFloat says which of the two numbers counts; the other is left at zero. The getters compare
  // it with the kind asked for, so an integer is never handed out as a double or the reverse.
  bool isFloat;
  int32_t i;
  double d;
};
using FakeEntries = std::vector<std::pair<uint32_t, FakeValue>>;  // in put order

struct PIActionDescriptorRec {
  FakeEntries entries;
};
struct HostHandleRec {
  FakeEntries entries;
};
// A read cursor that borrows the entries of a handle, so the handle has to outlive it. next is the
// index GetKey will hand out next, which puts the entry being read at next - 1.
struct PIReadDescriptorRec {
  const FakeEntries* entries;
  size_t next;
};
struct PIWriteDescriptorRec {
  FakeEntries entries;
};

namespace {

// Returns the first entry with the key, or nullptr when there is none, so with duplicate keys the
// earliest put wins. The pointer leads into e and is good only until e changes.
const FakeValue* Find(const FakeEntries& e, uint32_t key) {
  for (const auto& kv : e)
    if (kv.first == key) return &kv.second;
  return nullptr;
}

constexpr SPErr kFakeMissing = -1;  // what the fake host answers for a missing key or kind

// ---- the fake host ----------------------------------------------------------
struct FakeHost {
  std::map<std::string, std::pair<FakeEntries, bool>> registry;  // entries, persistent
  // Each count goes up when the fake hands something out and down when it is given back. TearDown
  // expects all three at zero, which turns a leak or a double release in the tested code into a
  // test failure.
  int liveDescriptors = 0, liveSuites = 0, liveHandles = 0;
  // When false, Acquire refuses the registry suite but still serves the descriptor suite, so a
  // caller can get one of the two and must still give that one back.
  bool offerRegistry = true;
} host;

SPErr Make(PIActionDescriptor* d) {
  *d = new PIActionDescriptorRec;
  ++host.liveDescriptors;
  return kSPNoError;
}
SPErr Free(PIActionDescriptor d) {
  delete d;
  --host.liveDescriptors;
  return kSPNoError;
}
// Appends without looking for an earlier entry of the same key. Order and repeats therefore stay
// visible, and the tests can compare the entries with kParamKeys position by position.
SPErr PutInteger(PIActionDescriptor d, DescriptorKeyID k, int32_t v) {
  d->entries.push_back({k, {false, v, 0}});
  return kSPNoError;
}
SPErr PutFloat(PIActionDescriptor d, DescriptorKeyID k, double v) {
  d->entries.push_back({k, {true, 0, v}});
  return kSPNoError;
}
// A missing key and a value of the other kind get the same error, and *v is left untouched in both
// cases.
SPErr GetInteger(PIActionDescriptor d, DescriptorKeyID k, int32_t* v) {
  const FakeValue* f = Find(d->entries, k);
  if (!f || f->isFloat) return kFakeMissing;
  *v = f->i;
  return kSPNoError;
}
SPErr GetFloat(PIActionDescriptor d, DescriptorKeyID k, double* v) {
  const FakeValue* f = Find(d->entries, k);
  if (!f || !f->isFloat) return kFakeMissing;
  *v = f->d;
  return kSPNoError;
}
// The slots are positional. Those left null have no fake behind them, so the code under test must
// keep to making, freeing, and putting or getting integers and floats.
PSActionDescriptorProcs descriptorSuite = {Make, Free, nullptr, nullptr, PutInteger, PutFloat, nullptr,
                                           nullptr, GetInteger, GetFloat, nullptr, nullptr, nullptr};

SPErr Register(const char* key, PIActionDescriptor d, Boolean persistent) {
  host.registry[key] = {d->entries, persistent != 0};  // the host keeps its own copy
  return kSPNoError;
}
SPErr Erase(const char* key) {
  host.registry.erase(key);
  return kSPNoError;
}
// An unknown key is a success with a null descriptor, so the caller has to test the pointer as
// well as the error. A known key yields a new descriptor with a copy of the entries; Make counts
// it, and the caller must free it.
SPErr Get(const char* key, PIActionDescriptor* d) {
  auto it = host.registry.find(key);
  *d = nullptr;
  if (it == host.registry.end()) return kSPNoError;  // first run: nothing stored
  Make(d);
  (*d)->entries = it->second.first;
  return kSPNoError;
}
PSDescriptorRegistryProcs registrySuite = {Register, Erase, Get};

// Name and version must both match. On refusal neither *suite nor the count changes, so releasing
// a suite that was never acquired would leave liveSuites negative at TearDown.
SPErr Acquire(const char* name, int32_t version, const void** suite) {
  if (host.offerRegistry && std::strcmp(name, "61e608b0-40fd-11d1-8da3-00c04fd5f7ee") == 0 && version == 1)
    *suite = &registrySuite;
  else if (std::strcmp(name, "df135115-c769-11d0-8079-00c04fd7ec47") == 0 && version == 3)
    *suite = &descriptorSuite;
  else
    return kSPSuiteNotFoundError;
  ++host.liveSuites;
  return kSPNoError;
}
SPErr Release(const char*, int32_t) {
  --host.liveSuites;
  return kSPNoError;
}
SPBasicSuite basicSuite = {Acquire, Release, nullptr, nullptr, nullptr, nullptr, nullptr};

// Handles and the scripting descriptor procs.
void DisposeHandle(Handle h) {
  delete h;
  --host.liveHandles;
}
HandleProcs handleProcs = {1, 8, nullptr, DisposeHandle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Handles are made here alone, for a test's recording as well as for CloseWrite, so liveHandles
// covers both.
Handle NewDescriptorHandle(FakeEntries e) {
  ++host.liveHandles;
  return new HostHandleRec{std::move(e)};
}

// The key list last passed to OpenRead, kept so that a test can check it after the reader is gone.
// OpenRead copies three elements whatever the list holds, so the caller's array needs at least
// three.
DescriptorKeyID lastKeyArray[3];
PIReadDescriptor OpenRead(Handle h, DescriptorKeyID* keys) {
  std::memcpy(lastKeyArray, keys, sizeof lastKeyArray);
  return new PIReadDescriptorRec{&h->entries, 0};
}
// Frees the cursor only. The handle stays alive, and whoever reads a recording must dispose of it
// separately.
OSErr CloseRead(PIReadDescriptor r) {
  delete r;
  return noErr;
}
// Steps next past the entry before returning, which is what lets Current look at next - 1. At the
// end it returns false and leaves the outputs alone.
Boolean GetKey(PIReadDescriptor r, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags) {
  if (r->next >= r->entries->size()) return false;
  *key = (*r->entries)[r->next++].first;
  *type = 0;
  *flags = 0;
  return true;
}
// Valid only after GetKey has returned true; before that, next is 0 and next - 1 wraps round to a
// huge index.
const FakeValue& Current(PIReadDescriptor r) { return (*r->entries)[r->next - 1].second; }
OSErr ReadInteger(PIReadDescriptor r, int32_t* v) {
  if (Current(r).isFloat) return paramErr;
  *v = Current(r).i;
  return noErr;
}
OSErr ReadFloat(PIReadDescriptor r, double* v) {
  if (!Current(r).isFloat) return paramErr;
  *v = Current(r).d;
  return noErr;
}
ReadDescriptorProcs readProcs = {1, 9, OpenRead, CloseRead, GetKey, ReadInteger, ReadFloat,
                                 nullptr, nullptr, nullptr, nullptr};

// Makes OpenWrite return a null writer. It lives outside FakeHost, so SetUp has to clear it
// separately from host.
bool refuseWrite = false;
PIWriteDescriptor OpenWrite() { return refuseWrite ? nullptr : new PIWriteDescriptorRec; }
// Turns the finished writer into a new handle, which now belongs to the caller, and deletes the
// writer. An earlier recording is not touched here, so disposing of it is the caller's job.
OSErr CloseWrite(PIWriteDescriptor w, Handle* out) {
  *out = NewDescriptorHandle(w->entries);
  delete w;
  return noErr;
}
OSErr WriteInteger(PIWriteDescriptor w, DescriptorKeyID k, int32_t v) {
  w->entries.push_back({k, {false, v, 0}});
  return noErr;
}
OSErr WriteFloat(PIWriteDescriptor w, DescriptorKeyID k, const double* v) {
  w->entries.push_back({k, {true, 0, *v}});
  return noErr;
}
WriteDescriptorProcs writeProcs = {1, 8, OpenWrite, CloseWrite, WriteInteger, WriteFloat,
                                   nullptr, nullptr, nullptr, nullptr};

// Reads exactly four characters, so s must have at least four.
uint32_t Code(const char* s) { return PLUGIN_FOURCC(s[0], s[1], s[2], s[3]); }
// Dereferences the lookup result unchecked, so it may be used only with codes that are in the key
// table.
const ParamKey& Key(const char* s) { return *FindParamKey(Code(s)); }
FakeValue Int(int32_t v) { return {false, v, 0}; }
FakeValue Real(double v) { return {true, 0, v}; }

class RegistryTest : public ::testing::Test {
 protected:
  // ResetParameters takes no argument, so gParams and gData have to point at this fixture's
  // records before it runs. host is replaced as a whole, which drops registry entries and counts
  // left by the previous test.
  void SetUp() override {
    host = FakeHost{};
    refuseWrite = false;
    std::memset(&params_, 0, sizeof params_);
    std::memset(&data_, 0, sizeof data_);
    std::memset(&record_, 0, sizeof record_);
    std::memset(&descriptors_, 0, sizeof descriptors_);
    gParams = &params_;
    gData = &data_;
    ResetParameters();
    record_.handleProcs = &handleProcs;
    record_.sSPBasic = &basicSuite;
    gFilterRecord = &record_;
    sSPBasic = &basicSuite;
  }
  // A recording still attached belongs to the test, so it is disposed of before the handle count
  // is checked. The globals are cleared last so that none keeps pointing into a destroyed fixture.
  void TearDown() override {
    if (descriptors_.descriptor) DisposeHandle(descriptors_.descriptor);
    EXPECT_EQ(host.liveDescriptors, 0);
    EXPECT_EQ(host.liveSuites, 0);
    EXPECT_EQ(host.liveHandles, 0);
    gFilterRecord = nullptr;
    sSPBasic = nullptr;
    gParams = nullptr;
    gData = nullptr;
  }
  // A record with its own distinct value in every keyed field.
  TFilterParams Distinct() const {
    // Starts from the current record, so fields without a key keep their values. With i counting
    // from 1, a float in first place would get 0.1 - 2 = -1.9 and a whole number 2; counts picked
    // by IsGrowerCount take their upper limit instead.
    TFilterParams p = params_;
    int i = 0;
    for (const ParamKey& k : kParamKeys) {
      ++i;
      double v = k.kind == ParamKind::Float ? 0.1 * i - 2 : i + 1;
      if (IsGrowerCount(k)) v = k.allowedMax;
      SetParamValue(p, k, v);
    }
    SetParamValue(p, Key("Diff"), 0xC0C0C0);
    return p;
  }
  // Overwrites descriptors_.descriptor without disposing of it. A test that calls this again must
  // get rid of the old handle first, or liveHandles will not return to zero.
  void Record(FakeEntries entries, int16_t playInfo) {
    record_.descriptorParameters = &descriptors_;
    descriptors_.readDescriptorProcs = &readProcs;
    descriptors_.writeDescriptorProcs = &writeProcs;
    descriptors_.descriptor = NewDescriptorHandle(std::move(entries));
    descriptors_.playInfo = playInfo;
  }
  void ExpectKeyed(const TFilterParams& expected) {
    for (const ParamKey& k : kParamKeys) EXPECT_EQ(GetParamValue(params_, k), GetParamValue(expected, k)) << k.text;
  }

  TFilterParams params_;
  TFilterData data_;
  FilterRecord record_;
  PIDescriptorParameters descriptors_;
};

// The registry is empty, so Get succeeds with a null descriptor, and that has to count as success.
// Comparing the bytes covers the fields without a key too.
TEST_F(RegistryTest, FirstRunKeepsEveryValue) {
  TFilterParams before = params_;
  EXPECT_EQ(ReadRegistryParameters(), noErr);
  EXPECT_EQ(std::memcmp(&before, &params_, sizeof params_), 0);
}

TEST_F(RegistryTest, WrittenValuesReadBackUnchanged) {
  TFilterParams written = Distinct();
  params_ = written;
  ASSERT_EQ(WriteRegistryParameters(), noErr);
  ASSERT_EQ(host.registry.count("d9543b0c-3c91-11d4-97bc-00b004052017"), 1u);
  // Indexing the map would insert an empty entry for a missing key; the count check above rules
  // that out.
  const auto& [entries, persistent] = host.registry["d9543b0c-3c91-11d4-97bc-00b004052017"];
  EXPECT_TRUE(persistent);
  ASSERT_EQ(entries.size(), std::size(kParamKeys));
  int whole = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].first, kParamKeys[i].key) << i;  // the one key order
    EXPECT_EQ(entries[i].second.isFloat, kParamKeys[i].kind == ParamKind::Float) << kParamKeys[i].text;
    whole += !entries[i].second.isFloat;
  }
  EXPECT_EQ(whole, std::count_if(std::begin(kParamKeys), std::end(kParamKeys),
                                 [](const ParamKey& k) { return k.kind != ParamKind::Float; }));
  // 0xC0C0C0 is 192 * 65536 + 192 * 256 + 192 = 12632256, so the colour must be stored as that
  // plain integer.
  EXPECT_EQ(Find(entries, Code("Diff"))->i, 12632256);

  // Puts other values into the record first, so the comparison can pass only if the read really
  // restores them.
  ResetParameters();
  EXPECT_EQ(ReadRegistryParameters(), noErr);
  ExpectKeyed(written);  // floats pass through doubles exactly
}

TEST_F(RegistryTest, AnOlderEntryLeavesTheFieldsItLacks) {
  host.registry["d9543b0c-3c91-11d4-97bc-00b004052017"] = {{{Code("Wdth"), Real(33.25)}, {Code("EmTp"), Int(1)}}, true};
  TFilterParams expected = params_;
  expected.Width = 33.25f;
  expected.EmitterType = 1;
  // An incomplete entry gives an error and yet its values are applied, so the return value alone
  // does not tell whether the record changed.
  EXPECT_NE(ReadRegistryParameters(), noErr);
  ExpectKeyed(expected);

  // Only the last key there: still not every key read.
  host.registry["d9543b0c-3c91-11d4-97bc-00b004052017"] = {{{Code("Beta"), Real(30)}}, true};
  // expected still holds the width and emitter type of the first read, because a second read does
  // not reset the record.
  expected.Beta = 30;
  EXPECT_NE(ReadRegistryParameters(), noErr);
  ExpectKeyed(expected);
}

// NaN and infinity are not stored, out-of-range numbers go to the nearest limit (300 becomes 255,
// -3 becomes 1), and an integer under a float key leaves the field as it was.
TEST_F(RegistryTest, StoredValuesAreValidated) {
  host.registry["d9543b0c-3c91-11d4-97bc-00b004052017"] = {{
      {Code("Wdth"), Real(std::numeric_limits<double>::quiet_NaN())},
      {Code("Lngh"), Real(-std::numeric_limits<double>::infinity())},
      {Code("Scle"), Real(1e300)},  // beyond a float: the largest float
      {Code("MxIt"), Int(100000)},
      {Code("MxTr"), Int(-3)},
      {Code("MxT1"), Int(2147483647)},
      {Code("RndM"), Int(300)},
      {Code("Comp"), Int(5)},  // the wrong kind: not read
  }, true};
  ReadRegistryParameters();
  EXPECT_EQ(params_.Width, 80.0f);
  EXPECT_EQ(params_.Length, 12.0f);
  EXPECT_EQ(params_.Scale, 3.4e38f);
  EXPECT_EQ(params_.MaxIterations, 10);
  EXPECT_EQ(params_.MaxTriangles, 1);
  EXPECT_EQ(params_.MaxTriangles1, 40);
  EXPECT_EQ(params_.RenderMode, 255);
  EXPECT_EQ(params_.Completeness, 100.0f);
}

// Both ways of lacking the registry must give the same error and leave the record alone. In the
// second, the descriptor suite is still on offer, so TearDown also checks that a suite acquired
// before the failure was released.
TEST_F(RegistryTest, MissingSuites) {
  sSPBasic = nullptr;
  EXPECT_EQ(ReadRegistryParameters(), errPlugInHostInsufficient);
  EXPECT_EQ(WriteRegistryParameters(), errPlugInHostInsufficient);
  sSPBasic = &basicSuite;
  host.offerRegistry = false;
  TFilterParams before = params_;
  EXPECT_EQ(ReadRegistryParameters(), errPlugInHostInsufficient);
  EXPECT_EQ(WriteRegistryParameters(), errPlugInHostInsufficient);
  EXPECT_EQ(std::memcmp(&before, &params_, sizeof params_), 0);
}

TEST_F(RegistryTest, RecordedValuesOverrideTheLastUsedOnes) {
  params_ = Distinct();
  WriteRegistryParameters();
  ResetParameters();
  ReadRegistryParameters();
  TFilterParams expected = Distinct();
  // The unknown key sits between two known ones: the seed is applied only if the walk steps over
  // it rather than stopping. show starts at 9, so the 0 must have been written by the call.
  Record({{Code("Wdth"), Real(5.5)}, {Code("zzzz"), Int(1)}, {Code("RndS"), Int(77)}}, plugInDialogSilent);
  expected.Width = 5.5f;
  expected.RandomSeed = 77;
  unsigned char show = 9;
  EXPECT_EQ(ReadScriptParameters(&show), noErr);
  EXPECT_EQ(show, 0);
  ExpectKeyed(expected);
  EXPECT_EQ(descriptors_.descriptor, nullptr);  // consumed
  EXPECT_EQ(lastKeyArray[0], Code("Amnt"));
  EXPECT_EQ(lastKeyArray[1], Code("disP"));
  EXPECT_EQ(lastKeyArray[2], 0u);
}

// Length has the wrong kind, so the walk stops there: Width is already 5, while the valid 50 for
// Scale is never reached and Scale stays at 100. The call still reports success, and playInfo
// still decides about the dialog.
TEST_F(RegistryTest, AFailedGetEndsTheWalkButKeepsWhatCameBefore) {
  Record({{Code("Wdth"), Real(5)},
          {Code("Lngh"), Int(3)},  // wrong kind: the get fails
          {Code("Scle"), Real(50)},
          {Code("Dspr"), Real(std::numeric_limits<double>::infinity())}},
         plugInDialogDisplay);
  unsigned char show = 0;
  EXPECT_EQ(ReadScriptParameters(&show), noErr);
  EXPECT_EQ(show, 1);
  EXPECT_EQ(params_.Width, 5.0f);
  EXPECT_EQ(params_.Length, 12.0f);
  EXPECT_EQ(params_.Scale, 100.0f);
}

TEST_F(RegistryTest, DialogDecision) {
  struct Case {
    bool parameters, readProcs, descriptor;
    int16_t playInfo;
    uint8_t showDialog;
    unsigned char expected;
  } cases[] = {
      {false, false, false, 0, 1, 1}, {false, false, false, 0, 0, 0},
      {true, false, true, 2, 1, 1},   {true, true, false, 2, 1, 1},  {true, true, false, 1, 0, 0},
      {true, true, true, plugInDialogDontDisplay, 1, 0},
      {true, true, true, plugInDialogDisplay, 0, 1},
      {true, true, true, plugInDialogSilent, 1, 0},
  };
  // Without parameters, read procs or a descriptor, the answer follows ShowDialog. With all three,
  // playInfo decides, and the last three cases set ShowDialog to the opposite so that the two
  // cannot be confused.
  for (const Case& c : cases) {
    data_.ShowDialog = c.showDialog;
    record_.descriptorParameters = nullptr;
    if (c.parameters) {
      Record({}, c.playInfo);
      if (!c.descriptor) {
        DisposeHandle(descriptors_.descriptor);
        descriptors_.descriptor = nullptr;
      }
      if (!c.readProcs) descriptors_.readDescriptorProcs = nullptr;
    }
    unsigned char show = 7;
    EXPECT_EQ(ReadScriptParameters(&show), noErr);
    EXPECT_EQ(show, c.expected) << c.parameters << c.readProcs << c.descriptor << c.playInfo << int(c.showDialog);
    // A case without read procs can leave its handle attached; it is disposed of here because the
    // next Record would overwrite the pointer.
    if (descriptors_.descriptor) DisposeHandle(descriptors_.descriptor);
    descriptors_.descriptor = nullptr;
  }
  EXPECT_EQ(ReadScriptParameters(nullptr), errMissingParameter);
}

TEST_F(RegistryTest, RecordingWritesEveryKeyAndReadsBack) {
  Record({{Code("Wdth"), Real(1)}}, plugInDialogDisplay);  // the old recording is replaced
  // Starts at a different value so that the plugInDialogOptional expected below must come from the
  // write.
  descriptors_.recordInfo = plugInDialogRequired;
  TFilterParams written = Distinct();
  params_ = written;
  EXPECT_EQ(WriteScriptParameters(), noErr);
  EXPECT_EQ(descriptors_.recordInfo, plugInDialogOptional);
  ASSERT_NE(descriptors_.descriptor, nullptr);
  // A reference into the handle's own entries. It must not be used after ReadScriptParameters
  // below, which consumes the handle.
  const FakeEntries& e = descriptors_.descriptor->entries;
  ASSERT_EQ(e.size(), std::size(kParamKeys));
  for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].first, kParamKeys[i].key);

  ResetParameters();
  unsigned char show = 0;
  ReadScriptParameters(&show);
  ExpectKeyed(written);
}

// No descriptor parameters means nothing is being recorded, which is success. A host that refuses
// to open a writer is an error, and the old handle may be given up only once a new one exists.
TEST_F(RegistryTest, RecordingWithoutAWriter) {
  EXPECT_EQ(WriteScriptParameters(), noErr);  // no descriptor parameters: nothing to do
  Record({}, plugInDialogDisplay);
  refuseWrite = true;
  EXPECT_EQ(WriteScriptParameters(), errMissingParameter);
  EXPECT_NE(descriptors_.descriptor, nullptr);  // the old recording stays
}

// Modes outside 0 to 3, here 4 and -1, become moD1, and an unknown code becomes mode 1, so both
// directions fall back to the same mode. No fixture is needed because nothing here touches the
// host.
TEST(DialogModes, MapBothWays) {
  struct Case {
    int16_t mode;
    const char* code;
  } cases[] = {{0, "moD0"}, {1, "moD1"}, {2, "moD2"}, {3, "moD3"}, {4, "moD1"}, {-1, "moD1"}};
  for (const Case& c : cases) EXPECT_EQ(DialogToScript(c.mode), Code(c.code)) << c.mode;
  for (int16_t mode : {0, 1, 2, 3}) EXPECT_EQ(ScriptToDialog(static_cast<int32_t>(DialogToScript(mode))), mode);
  EXPECT_EQ(ScriptToDialog(static_cast<int32_t>(Code("xxxx"))), 1);
}

}  // namespace
