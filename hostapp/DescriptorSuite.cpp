/*
 * Implements the descriptor function table over a list of records that the suite owns. The
 * plug-in's handle is a record's address, and each call looks it up among the live records of the
 * current suite, so a handle not in the list yields an error instead of being followed. Setters go
 * through Put and getters through Value, which tells a bad handle from an absent key. A handle
 * lasts until it is freed or the suite is destroyed.
 */
#include "hostapp/DescriptorSuite.h"

#include <algorithm>
#include <cstring>

#include "hostapp/Current.h"

// An empty base for the handle to point to; Rec derives from it, so a record's address converts to
// a handle without a cast and the contents stay hidden from the plug-in.
struct PIActionDescriptorRec {};

namespace hostapp {

struct DescriptorSuite::Rec : PIActionDescriptorRec {
  ActionDescriptor d;
};

namespace {

using Cur = Current<DescriptorSuite>;
constexpr SPErr kBadParameter = paramErr;
constexpr SPErr kNoSuchKey = errMissingParameter;

// Null means either no current suite or an unknown handle; callers report both as a bad parameter.
ActionDescriptor* Desc(PIActionDescriptor p) { return Cur::Get() ? Cur::Get()->Find(p) : nullptr; }

SPErr Make(PIActionDescriptor* out) {
  if (!out || !Cur::Get()) return kBadParameter;
  *out = Cur::Get()->Adopt(ActionDescriptor{});
  return kSPNoError;
}
SPErr FreeProc(PIActionDescriptor p) { return Cur::Get() && Cur::Get()->Free(p) ? kSPNoError : kBadParameter; }
SPErr HasKey(PIActionDescriptor p, DescriptorKeyID key, Boolean* has) {
  ActionDescriptor* d = Desc(p);
  if (!d || !has) return kBadParameter;
  *has = d->Find(key) != nullptr;
  return kSPNoError;
}
SPErr GetCount(PIActionDescriptor p, uint32_t* count) {
  ActionDescriptor* d = Desc(p);
  if (!d || !count) return kBadParameter;
  *count = static_cast<uint32_t>(d->items().size());
  return kSPNoError;
}
SPErr Put(PIActionDescriptor p, DescriptorKeyID key, DescriptorValue v) {
  ActionDescriptor* d = Desc(p);
  if (!d) return kBadParameter;
  return d->Put(key, std::move(v)) ? kSPNoError : static_cast<SPErr>(memFullErr);
}
SPErr PutInteger(PIActionDescriptor p, DescriptorKeyID key, int32_t v) { return Put(p, key, DescriptorValue::Integer(v)); }
SPErr PutFloat(PIActionDescriptor p, DescriptorKeyID key, double v) { return Put(p, key, DescriptorValue::Float(v)); }
SPErr PutBoolean(PIActionDescriptor p, DescriptorKeyID key, Boolean v) { return Put(p, key, DescriptorValue::Boolean(v != 0)); }
SPErr PutString(PIActionDescriptor p, DescriptorKeyID key, const char* s) {
  if (!s) return kBadParameter;
  return Put(p, key, DescriptorValue::Text(s));
}

// Writes *err only on failure, so callers must set it to kSPNoError beforehand.
const DescriptorValue* Value(PIActionDescriptor p, DescriptorKeyID key, SPErr* err) {
  ActionDescriptor* d = Desc(p);
  if (!d) return *err = kBadParameter, nullptr;
  const DescriptorValue* v = d->Find(key);
  if (!v) *err = kNoSuchKey;
  return v;
}
SPErr GetInteger(PIActionDescriptor p, DescriptorKeyID key, int32_t* out) {
  SPErr err = kSPNoError;
  const DescriptorValue* v = Value(p, key, &err);
  // Without a value, err already says why; with one, the missing output pointer is at fault. A bad
  // handle or absent key is therefore reported ahead of a null `out`. The other getters follow
  // this pattern.
  if (!v || !out) return v ? kBadParameter : err;
  // A value that cannot be given as an integer is reported just like an absent key.
  return v->TryInteger(out) ? kSPNoError : kNoSuchKey;
}
SPErr GetFloat(PIActionDescriptor p, DescriptorKeyID key, double* out) {
  SPErr err = kSPNoError;
  const DescriptorValue* v = Value(p, key, &err);
  if (!v || !out) return v ? kBadParameter : err;
  return v->TryFloat(out) ? kSPNoError : kNoSuchKey;
}
SPErr GetBoolean(PIActionDescriptor p, DescriptorKeyID key, Boolean* out) {
  SPErr err = kSPNoError;
  const DescriptorValue* v = Value(p, key, &err);
  if (!v || !out) return v ? kBadParameter : err;
  if (v->type != kTypeBoolean) return kNoSuchKey;
  *out = v->boolean;
  return kSPNoError;
}
// The length excludes the terminator, so a buffer for GetString needs one byte more to receive the
// whole text.
SPErr GetStringLength(PIActionDescriptor p, DescriptorKeyID key, uint32_t* length) {
  SPErr err = kSPNoError;
  const DescriptorValue* v = Value(p, key, &err);
  if (!v || !length) return v ? kBadParameter : err;
  if (v->type != kTypeText) return kNoSuchKey;
  *length = static_cast<uint32_t>(v->text.size());
  return kSPNoError;
}
// Copies at most maxLength - 1 bytes and always terminates.
SPErr GetString(PIActionDescriptor p, DescriptorKeyID key, char* out, uint32_t maxLength) {
  SPErr err = kSPNoError;
  const DescriptorValue* v = Value(p, key, &err);
  // A maxLength of 0 has no room for the terminator, and maxLength - 1 would wrap round to a huge
  // count.
  if (!v || !out || maxLength == 0) return v ? kBadParameter : err;
  if (v->type != kTypeText) return kNoSuchKey;
  // Truncation is not reported: "hello" with a maxLength of 4 gives "hel" plus the terminator, and
  // still kSPNoError.
  const size_t n = std::min<size_t>(v->text.size(), maxLength - 1);
  std::memcpy(out, v->text.data(), n);
  out[n] = 0;
  return kSPNoError;
}

}  // namespace

DescriptorSuite::DescriptorSuite() {
  procs_.Make = Make;
  procs_.Free = FreeProc;
  procs_.HasKey = HasKey;
  procs_.GetCount = GetCount;
  procs_.PutInteger = PutInteger;
  procs_.PutFloat = PutFloat;
  procs_.PutBoolean = PutBoolean;
  procs_.PutString = PutString;
  procs_.GetInteger = GetInteger;
  procs_.GetFloat = GetFloat;
  procs_.GetBoolean = GetBoolean;
  procs_.GetStringLength = GetStringLength;
  procs_.GetString = GetString;
}

DescriptorSuite::~DescriptorSuite() { Cur::Clear(this); }

PIActionDescriptor DescriptorSuite::Adopt(ActionDescriptor d) {
  auto r = std::make_unique<Rec>();
  r->d = std::move(d);
  PIActionDescriptor p = r.get();
  // The vector may move its unique_ptrs as it grows, but each record stays where it was allocated,
  // which keeps handles valid.
  live_.push_back(std::move(r));
  return p;
}

ActionDescriptor* DescriptorSuite::Find(PIActionDescriptor p) const {
  // Compares addresses only and never dereferences `p`, so a stale handle can be looked up.
  for (const auto& r : live_)
    if (static_cast<PIActionDescriptorRec*>(r.get()) == p) return &r->d;
  return nullptr;
}

bool DescriptorSuite::Free(PIActionDescriptor p) {
  auto it = std::find_if(live_.begin(), live_.end(),
                         [&](const std::unique_ptr<Rec>& r) { return static_cast<PIActionDescriptorRec*>(r.get()) == p; });
  // A handle already freed is normally no longer in the list, so freeing it again returns false
  // instead of deleting twice.
  if (it == live_.end()) return false;
  live_.erase(it);
  return true;
}

}  // namespace hostapp
