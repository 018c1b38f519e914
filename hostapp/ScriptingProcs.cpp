/*
 * Gives a plug-in C function pointers that walk the keys of a descriptor held in a handle or build
 * a new one. The procs take no context argument, so they find the host object through Current, and
 * fail with null, false or paramErr when there is none. For reading, a handle is parsed into a
 * Reader, GetKeyProc steps through its items, and a typed getter fetches the value under the last
 * key. For writing, the put procs fill a Writer, whose descriptor is formatted into a new handle
 * at the close. Errors noted in a Reader or Writer come out at its close.
 */
#include "hostapp/ScriptingProcs.h"

#include <algorithm>

#include "hostapp/Current.h"

// Empty bases for the opaque pointers a plug-in holds: a Reader or Writer converts to its base
// pointer, and the find methods compare against that.
struct PIReadDescriptorRec {};
struct PIWriteDescriptorRec {};

namespace hostapp {

struct ScriptingProcs::Reader : PIReadDescriptorRec {
  ActionDescriptor d;
  // Index of the item the next GetKeyProc returns; it only moves forward.
  size_t next = 0;
  // Points into d's items, so d must not change once keys are being read. Null until the first
  // key.
  const DescriptorValue* current = nullptr;
  std::vector<DescriptorKeyID> expected;  // keys the plug-in said it wants
  OSErr error = noErr;
};

struct ScriptingProcs::Writer : PIWriteDescriptorRec {
  ActionDescriptor d;
  // Once set it stays set, so a later put that succeeds does not hide a lost value from the close.
  OSErr error = noErr;
};

namespace {

using Cur = Current<ScriptingProcs>;
// Bounds how many keys OpenRead keeps from a plug-in's zero-terminated list.
constexpr size_t kMaxExpectedKeys = 256;

ScriptingProcs::Reader* R(PIReadDescriptor r) { return Cur::Get() ? Cur::Get()->FindReader(r) : nullptr; }
ScriptingProcs::Writer* W(PIWriteDescriptor w) { return Cur::Get() ? Cur::Get()->FindWriter(w) : nullptr; }

PIReadDescriptor OpenReadProc(Handle h, DescriptorKeyID* keys) { return Cur::Get() ? Cur::Get()->OpenRead(h, keys) : nullptr; }
OSErr CloseReadProc(PIReadDescriptor r) { return Cur::Get() ? Cur::Get()->CloseRead(r) : static_cast<OSErr>(paramErr); }

Boolean GetKeyProc(PIReadDescriptor r, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags) {
  ScriptingProcs::Reader* rd = R(r);
  // Past the last item the outputs and the current value stay as they were.
  if (!rd || rd->next >= rd->d.items().size()) return false;
  const DescriptorItem& item = rd->d.items()[rd->next++];
  rd->current = &item.value;
  if (key) *key = item.key;
  if (type) *type = item.value.type;
  if (flags) *flags = 0;
  // Fetching the key is enough to count as found, whether or not its value is read. Every copy
  // goes, so a key listed twice is not left over.
  rd->expected.erase(std::remove(rd->expected.begin(), rd->expected.end(), item.key), rd->expected.end());
  return true;
}

// The value under the last key; a wrong type is noted for the close.
const DescriptorValue* Value(PIReadDescriptor r, void* out) {
  // Null comes back for an unknown reader, for a getter called before any key, and for a null
  // output; only the last two have a reader in which to note the error.
  ScriptingProcs::Reader* rd = R(r);
  if (!rd) return nullptr;
  if (!rd->current || !out) {
    rd->error = paramErr;
    return nullptr;
  }
  return rd->current;
}
OSErr Mismatch(PIReadDescriptor r) {
  // Replaces any error noted earlier, so the close reports the latest one.
  if (ScriptingProcs::Reader* rd = R(r)) rd->error = errMissingParameter;
  return errMissingParameter;
}

OSErr GetIntegerProc(PIReadDescriptor r, int32_t* v) {
  const DescriptorValue* d = Value(r, v);
  if (!d) return paramErr;
  return d->TryInteger(v) ? static_cast<OSErr>(noErr) : Mismatch(r);
}
OSErr GetFloatProc(PIReadDescriptor r, double* v) {
  const DescriptorValue* d = Value(r, v);
  if (!d) return paramErr;
  return d->TryFloat(v) ? static_cast<OSErr>(noErr) : Mismatch(r);
}
OSErr GetUnitFloatProc(PIReadDescriptor r, DescriptorKeyID* unit, double* v) {
  const DescriptorValue* d = Value(r, v);
  if (!d) return paramErr;
  // The number is written before the unit, so a mismatch leaves the unit untouched.
  if (!d->TryFloat(v)) return Mismatch(r);
  if (unit) *unit = d->type == kTypeUnitFloat ? d->unit : 0x234E6E65;  // '#Nne': no unit
  return noErr;
}
OSErr GetBooleanProc(PIReadDescriptor r, Boolean* v) {
  const DescriptorValue* d = Value(r, v);
  if (!d) return paramErr;
  if (d->type != kTypeBoolean) return Mismatch(r);
  *v = d->boolean;
  return noErr;
}
// Each call makes a new handle with the text's bytes. Cur::Get() needs no check of its own here,
// because Value found the reader through it. A failed allocation is returned at once but not noted
// for the close.
OSErr GetTextProc(PIReadDescriptor r, Handle* v) {
  const DescriptorValue* d = Value(r, v);
  if (!d) return paramErr;
  if (d->type != kTypeText) return Mismatch(r);
  *v = Cur::Get()->handles()->NewWithBytes(d->text.data(), d->text.size());
  return *v ? static_cast<OSErr>(noErr) : static_cast<OSErr>(memFullErr);
}
OSErr GetEnumeratedProc(PIReadDescriptor r, DescriptorEnumID* v) {
  const DescriptorValue* d = Value(r, v);
  if (!d) return paramErr;
  if (d->type != kTypeEnumerated) return Mismatch(r);
  *v = d->enumValue;
  return noErr;
}

PIWriteDescriptor OpenWriteProc() { return Cur::Get() ? Cur::Get()->OpenWrite() : nullptr; }
OSErr CloseWriteProc(PIWriteDescriptor w, Handle* out) {
  return Cur::Get() ? Cur::Get()->CloseWrite(w, out) : static_cast<OSErr>(paramErr);
}
OSErr Put(PIWriteDescriptor w, DescriptorKeyID key, DescriptorValue v) {
  ScriptingProcs::Writer* wr = W(w);
  if (!wr) return paramErr;
  // The failure is both returned and kept, so a plug-in that ignores it here still gets no handle
  // from CloseWrite.
  if (!wr->d.Put(key, std::move(v))) return wr->error = memFullErr;
  return noErr;
}
OSErr PutIntegerProc(PIWriteDescriptor w, DescriptorKeyID key, int32_t v) { return Put(w, key, DescriptorValue::Integer(v)); }
OSErr PutFloatProc(PIWriteDescriptor w, DescriptorKeyID key, const double* v) {
  return v ? Put(w, key, DescriptorValue::Float(*v)) : static_cast<OSErr>(paramErr);
}
OSErr PutUnitFloatProc(PIWriteDescriptor w, DescriptorKeyID key, DescriptorKeyID unit, const double* v) {
  if (!v) return paramErr;
  // Built as a plain float and then retagged, so the number sits where GetUnitFloatProc looks for
  // it through TryFloat.
  DescriptorValue d = DescriptorValue::Float(*v);
  d.type = kTypeUnitFloat;
  d.unit = unit;
  return Put(w, key, std::move(d));
}
OSErr PutBooleanProc(PIWriteDescriptor w, DescriptorKeyID key, Boolean v) { return Put(w, key, DescriptorValue::Boolean(v != 0)); }
OSErr PutTextProc(PIWriteDescriptor w, DescriptorKeyID key, Handle text) {
  // The handle comes from the plug-in, so it must be known to the suite before its bytes are read.
  // A refusal here is not noted in the writer.
  if (!Cur::Get() || !Cur::Get()->handles()->IsLive(text)) return paramErr;
  return Put(w, key, DescriptorValue::Text(Cur::Get()->handles()->Bytes(text)));
}
OSErr PutEnumeratedProc(PIWriteDescriptor w, DescriptorKeyID key, DescriptorTypeID type, DescriptorEnumID value) {
  DescriptorValue d;
  d.type = kTypeEnumerated;
  d.enumType = type;
  d.enumValue = value;
  return Put(w, key, std::move(d));
}

}  // namespace

ScriptingProcs::ScriptingProcs(HandleSuite* handles) : handles_(handles) {
  read_.readDescriptorProcsVersion = 1;
  // Counts the procs assigned below, open and close included; it must change whenever one is added
  // or removed.
  read_.numReadDescriptorProcs = 9;
  read_.openReadDescriptorProc = OpenReadProc;
  read_.closeReadDescriptorProc = CloseReadProc;
  read_.getKeyProc = GetKeyProc;
  read_.getIntegerProc = GetIntegerProc;
  read_.getFloatProc = GetFloatProc;
  read_.getUnitFloatProc = GetUnitFloatProc;
  read_.getBooleanProc = GetBooleanProc;
  read_.getTextProc = GetTextProc;
  read_.getEnumeratedProc = GetEnumeratedProc;
  write_.writeDescriptorProcsVersion = 1;
  write_.numWriteDescriptorProcs = 8;
  write_.openWriteDescriptorProc = OpenWriteProc;
  write_.closeWriteDescriptorProc = CloseWriteProc;
  write_.putIntegerProc = PutIntegerProc;
  write_.putFloatProc = PutFloatProc;
  write_.putUnitFloatProc = PutUnitFloatProc;
  write_.putBooleanProc = PutBooleanProc;
  write_.putTextProc = PutTextProc;
  write_.putEnumeratedProc = PutEnumeratedProc;
}

// Runs before the readers and writers are destroyed, so that the procs no longer reach this object
// through Cur.
ScriptingProcs::~ScriptingProcs() { Cur::Clear(this); }

Handle ScriptingProcs::MakeHandle(const ActionDescriptor& d) {
  const std::string text = FormatDescriptor(d);
  return handles_->NewWithBytes(text.data(), text.size());
}

bool ScriptingProcs::ReadHandle(Handle h, ActionDescriptor* d, std::string* error) const {
  // Checked first because Bytes is then asked only about a handle the suite knows.
  if (!handles_->IsLive(h)) {
    *error = "not a live handle";
    return false;
  }
  return ParseDescriptor(handles_->Bytes(h), d, error);
}

// Compares addresses without following r, so a closed or foreign pointer gives null instead of
// being read through. The unique_ptrs keep a Reader's address fixed while the vector grows.
ScriptingProcs::Reader* ScriptingProcs::FindReader(PIReadDescriptor r) const {
  for (const auto& rd : readers_)
    if (static_cast<PIReadDescriptorRec*>(rd.get()) == r) return rd.get();
  return nullptr;
}

ScriptingProcs::Writer* ScriptingProcs::FindWriter(PIWriteDescriptor w) const {
  for (const auto& wr : writers_)
    if (static_cast<PIWriteDescriptorRec*>(wr.get()) == w) return wr.get();
  return nullptr;
}

// A handle that does not parse reads as an empty descriptor whose close reports the fault.
PIReadDescriptor ScriptingProcs::OpenRead(Handle h, const DescriptorKeyID* keys) {
  auto rd = std::make_unique<Reader>();
  std::string why;
  if (!ReadHandle(h, &rd->d, &why)) {
    // Drops whatever the parser stored before it failed, so GetKeyProc ends at once.
    rd->d = ActionDescriptor{};
    rd->error = paramErr;
  }
  for (size_t i = 0; keys && keys[i] && i < kMaxExpectedKeys; ++i) rd->expected.push_back(keys[i]);
  readers_.push_back(std::move(rd));
  return readers_.back().get();
}

OSErr ScriptingProcs::CloseRead(PIReadDescriptor r) {
  auto it = std::find_if(readers_.begin(), readers_.end(),
                         [&](const std::unique_ptr<Reader>& rd) { return static_cast<PIReadDescriptorRec*>(rd.get()) == r; });
  if (it == readers_.end()) return paramErr;
  OSErr err = (*it)->error;
  // An error noted earlier wins over missing keys. With two keys expected and only one met, the
  // other is still in the list and the result is errMissingParameter.
  if (err == noErr && !(*it)->expected.empty()) err = errMissingParameter;
  // The reader goes whatever the result, so r is no longer valid after this call.
  readers_.erase(it);
  return err;
}

PIWriteDescriptor ScriptingProcs::OpenWrite() {
  writers_.push_back(std::make_unique<Writer>());
  return writers_.back().get();
}

OSErr ScriptingProcs::CloseWrite(PIWriteDescriptor w, Handle* out) {
  auto it = std::find_if(writers_.begin(), writers_.end(),
                         [&](const std::unique_ptr<Writer>& wr) { return static_cast<PIWriteDescriptorRec*>(wr.get()) == w; });
  // A null out leaves the writer open, so the close can be repeated with a proper one.
  if (it == writers_.end() || !out) return paramErr;
  OSErr err = (*it)->error;
  *out = err == noErr ? MakeHandle((*it)->d) : nullptr;
  // MakeHandle gives null when no handle could be made, which becomes an error here so that noErr
  // comes only with a handle.
  if (err == noErr && !*out) err = memFullErr;
  writers_.erase(it);
  return err;
}

}  // namespace hostapp
