/*
 * Carries the values in gParams to and from the host by two roads: a registry entry reached
 * through two suites, and the scripting descriptor held in the filter record. Writers walk
 * kParamKeys and build a new descriptor; readers pass what they find through StoreExternalValue.
 * Reading the script descriptor also disposes of it, so the dialog decision that depends on it has
 * to be taken before that.
 */
#include "host/Registry.h"

#include "host/Globals.h"
#include "host/Params.h"

// Reading and writing meet under this key; with another one, values already stored would no longer
// be found.
const char kTesserlaceRegistryKey[] = "d9543b0c-3c91-11d4-97bc-00b004052017";

namespace {

// Suite errors are 32-bit; the selectors report 16-bit codes.
int16_t ToOSErr(SPErr err) {
  if (err == kSPNoError) return noErr;
  // A code outside 16 bits, such as one made of four characters, would lose its upper half in the
  // cast and could even come out as noErr.
  return err >= INT16_MIN && err <= INT16_MAX ? static_cast<int16_t>(err) : int16_t{errPlugInHostInsufficient};
}

// A suite acquired through the basic suite, released when it goes.
template <typename Procs>
class ScopedSuite {
 public:
  // sSPBasic is used untested here, so RegistryRoadError must have passed first.
  ScopedSuite(const char* name, int32_t version) : name_(name), version_(version) {
    const void* suite = nullptr;
    err_ = sSPBasic->AcquireSuite ? sSPBasic->AcquireSuite(name, version, &suite) : kSPSuiteNotFoundError;
    // Success with a null suite counts as not found, so procs_ is set exactly when err_ is
    // kSPNoError.
    if (err_ == kSPNoError && suite) procs_ = static_cast<const Procs*>(suite);
    else if (err_ == kSPNoError) err_ = kSPSuiteNotFoundError;
  }
  ~ScopedSuite() {
    if (procs_ && sSPBasic->ReleaseSuite) sSPBasic->ReleaseSuite(name_, version_);
  }
  // A copy would release the same acquisition twice.
  ScopedSuite(const ScopedSuite&) = delete;
  ScopedSuite& operator=(const ScopedSuite&) = delete;

  explicit operator bool() const { return procs_ != nullptr; }
  const Procs* operator->() const { return procs_; }
  int16_t error() const { return ToOSErr(err_); }

 private:
  const char* name_;
  int32_t version_;
  const Procs* procs_ = nullptr;
  SPErr err_;
};

bool IsWhole(const ParamKey& k) { return k.kind != ParamKind::Float; }

bool DescriptorProcsUsable(const PSActionDescriptorProcs* d) {
  return d->Make && d->Free && d->GetInteger && d->GetFloat && d->PutInteger && d->PutFloat;
}

// Both suites of the registry entry, acquired together; error() says why they
// cannot be used.
struct RegistrySuites {
  ScopedSuite<PSDescriptorRegistryProcs> registry{kPSDescriptorRegistrySuite, kPSDescriptorRegistrySuiteVersion};
  ScopedSuite<PSActionDescriptorProcs> descriptors{kPSActionDescriptorSuite, kPSActionDescriptorSuiteVersion};

  int16_t error() const {
    // Both suites are tested before their procs are looked at, because operator-> gives null for
    // one that was not acquired.
    if (!registry) return registry.error();
    if (!descriptors) return descriptors.error();
    if (!registry->Get || !registry->Register || !DescriptorProcsUsable(descriptors.operator->()))
      return errPlugInHostInsufficient;
    return noErr;
  }
};

// What the registry roads need before any suite is asked for.
int16_t RegistryRoadError() {
  if (!sSPBasic) return errPlugInHostInsufficient;
  return gParams ? int16_t{noErr} : int16_t{filterBadParameters};
}

PIDescriptorParameters* DescriptorParameters() {
  return gFilterRecord ? gFilterRecord->descriptorParameters : nullptr;
}

void DisposeHostHandle(Handle h) {
  HandleProcs* procs = gFilterRecord ? gFilterRecord->handleProcs : nullptr;
  if (h && procs && procs->disposeProc) procs->disposeProc(h);
}

}  // namespace

int16_t ReadRegistryParameters() {
  if (int16_t err = RegistryRoadError()) return err;
  RegistrySuites suites;
  if (int16_t err = suites.error()) return err;
  auto& registry = suites.registry;
  auto& descriptors = suites.descriptors;

  PIActionDescriptor stored = nullptr;
  SPErr err = registry->Get(kTesserlaceRegistryKey, &stored);
  // A Get that succeeds without a descriptor returns noErr and leaves gParams untouched.
  if (err != kSPNoError || !stored) return ToOSErr(err);
  // The first key that could not be read decides the result, wherever it
  // stands: an entry without some keys is no full read.
  SPErr firstFailed = kSPNoError;
  for (const ParamKey& k : kParamKeys) {
    if (IsWhole(k)) {
      int32_t v = 0;
      err = descriptors->GetInteger(stored, k.key, &v);
      if (err == kSPNoError) StoreExternalValue(*gParams, k, v);
    } else {
      double v = 0;
      err = descriptors->GetFloat(stored, k.key, &v);
      if (err == kSPNoError) StoreExternalValue(*gParams, k, v);
    }
    // If the third and seventh keys fail, the others are still stored and the third key's code is
    // returned.
    if (err != kSPNoError && firstFailed == kSPNoError) firstFailed = err;
  }
  // Freed while suites is still alive, since its destructor gives back the suite that Free belongs
  // to.
  descriptors->Free(stored);
  return ToOSErr(firstFailed);
}

int16_t WriteRegistryParameters() {
  if (int16_t err = RegistryRoadError()) return err;
  RegistrySuites suites;
  if (int16_t err = suites.error()) return err;
  auto& registry = suites.registry;
  auto& descriptors = suites.descriptors;

  PIActionDescriptor entry = nullptr;
  SPErr err = descriptors->Make(&entry);
  // Make can report success and still give no descriptor; that is returned as memFullErr.
  if (err != kSPNoError || !entry) return err != kSPNoError ? ToOSErr(err) : int16_t{memFullErr};
  for (const ParamKey& k : kParamKeys) {
    if (IsWhole(k)) descriptors->PutInteger(entry, k.key, GetParamInt(*gParams, k));
    else descriptors->PutFloat(entry, k.key, GetParamValue(*gParams, k));
  }
  err = registry->Register(kTesserlaceRegistryKey, entry, true);
  descriptors->Free(entry);
  return ToOSErr(err);
}

unsigned char ScriptDialogDecision() {
  PIDescriptorParameters* dp = DescriptorParameters();
  // With a descriptor the play information alone decides; ShowDialog counts only without one, and
  // with no data block the dialog is shown.
  if (dp && dp->readDescriptorProcs && dp->descriptor) return dp->playInfo == plugInDialogDisplay;
  return gData ? gData->ShowDialog : 1;
}

int16_t ReadScriptParameters(unsigned char* showDialog) {
  if (!showDialog) return errMissingParameter;
  *showDialog = ScriptDialogDecision();
  PIDescriptorParameters* dp = DescriptorParameters();
  if (!dp || !dp->readDescriptorProcs || !dp->descriptor) return noErr;

  const ReadDescriptorProcs* procs = dp->readDescriptorProcs;
  // The zero ends the list, which is passed without a count.
  DescriptorKeyID keys[] = {PLUGIN_FOURCC('A', 'm', 'n', 't'), PLUGIN_FOURCC('d', 'i', 's', 'P'), 0};
  PIReadDescriptor token = procs->openReadDescriptorProc ? procs->openReadDescriptorProc(dp->descriptor, keys) : nullptr;
  if (token && procs->getKeyProc && procs->getIntegerProc && procs->getFloatProc) {
    DescriptorKeyID key = 0;
    DescriptorTypeID type = 0;
    int32_t flags = 0;
    OSErr err = noErr;
    // Values read before a failing get stay applied; the walk stops there.
    while (err == noErr && procs->getKeyProc(token, &key, &type, &flags)) {
      const ParamKey* k = FindParamKey(key);
      // An unknown key is skipped with err still noErr, so the walk goes on to the next one.
      if (!k || !gParams) continue;
      if (IsWhole(*k)) {
        int32_t v = 0;
        err = procs->getIntegerProc(token, &v);
        if (err == noErr) StoreExternalValue(*gParams, *k, v);
      } else {
        double v = 0;
        err = procs->getFloatProc(token, &v);
        if (err == noErr) StoreExternalValue(*gParams, *k, v);
      }
    }
  }
  // The token reads from the descriptor, so it is closed before the handle is disposed of.
  if (token && procs->closeReadDescriptorProc) procs->closeReadDescriptorProc(token);
  DisposeHostHandle(dp->descriptor);
  // Cleared so that the handle is not disposed of again by a later read or write.
  dp->descriptor = nullptr;
  return noErr;
}

int16_t WriteScriptParameters() {
  PIDescriptorParameters* dp = DescriptorParameters();
  if (!dp || !dp->writeDescriptorProcs || !gParams) return noErr;
  const WriteDescriptorProcs* procs = dp->writeDescriptorProcs;
  PIWriteDescriptor token = procs->openWriteDescriptorProc ? procs->openWriteDescriptorProc() : nullptr;
  // Leaving here, before the old handle is touched, keeps the former descriptor in place when no
  // new one opens.
  if (!token) return errMissingParameter;
  for (const ParamKey& k : kParamKeys) {
    if (IsWhole(k)) {
      if (procs->putIntegerProc) procs->putIntegerProc(token, k.key, GetParamInt(*gParams, k));
    } else {
      // putFloatProc takes the value by address, hence the local variable.
      double v = GetParamValue(*gParams, k);
      if (procs->putFloatProc) procs->putFloatProc(token, k.key, &v);
    }
  }
  // The old handle has to go before closeWriteDescriptorProc overwrites the field, or it would be
  // lost.
  DisposeHostHandle(dp->descriptor);
  dp->descriptor = nullptr;
  OSErr err = procs->closeWriteDescriptorProc ? procs->closeWriteDescriptorProc(token, &dp->descriptor) : OSErr{errMissingParameter};
  // Lets a playback run without the dialog unless it is asked for.
  dp->recordInfo = plugInDialogOptional;
  return err;
}

// Modes outside 0 to 3 do not survive the round trip: 5 becomes 'moD1', which ScriptToDialog turns
// into 1.
uint32_t DialogToScript(int16_t mode) {
  switch (mode) {
    case 0: return PLUGIN_FOURCC('m', 'o', 'D', '0');
    case 2: return PLUGIN_FOURCC('m', 'o', 'D', '2');
    case 3: return PLUGIN_FOURCC('m', 'o', 'D', '3');
    default: return PLUGIN_FOURCC('m', 'o', 'D', '1');
  }
}

int16_t ScriptToDialog(int32_t code) {
  // The code arrives as a signed integer, while the four-character constants are compared as
  // unsigned.
  switch (static_cast<uint32_t>(code)) {
    case PLUGIN_FOURCC('m', 'o', 'D', '0'): return 0;
    case PLUGIN_FOURCC('m', 'o', 'D', '2'): return 2;
    case PLUGIN_FOURCC('m', 'o', 'D', '3'): return 3;
    default: return 1;
  }
}
