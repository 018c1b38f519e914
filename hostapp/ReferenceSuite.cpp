/*
 * Keeps the references a plug-in builds and the forms put into them. The procs have no argument
 * for an object, so each goes through the current suite: Make creates an empty record, the Put
 * procs fill one form and append it through Add, and Free drops the record. The suite owns the
 * records, so those never freed end with it.
 */
#include "hostapp/ReferenceSuite.h"

#include <algorithm>

#include "hostapp/Current.h"

struct PIActionReferenceRec {};

namespace hostapp {

// Deriving from the opaque type lets a record's own address serve as the plug-in's reference.
struct ReferenceSuite::Rec : PIActionReferenceRec {
  std::vector<ReferenceForm> forms;
};

namespace {

using Cur = Current<ReferenceSuite>;
constexpr size_t kMaxForms = 16;

SPErr Add(PIActionReference r, ReferenceForm f) {
  std::vector<ReferenceForm>* forms = Cur::Get() ? Cur::Get()->Find(r) : nullptr;
  // An unknown reference and a full one get the same answer; the seventeenth form is refused and
  // the first 16 stay.
  if (!forms || forms->size() >= kMaxForms) return paramErr;
  forms->push_back(std::move(f));
  return kSPNoError;
}

SPErr MakeProc(PIActionReference* out) {
  if (!out || !Cur::Get()) return paramErr;
  *out = Cur::Get()->Make();
  return kSPNoError;
}
SPErr FreeProc(PIActionReference r) { return Cur::Get() && Cur::Get()->Free(r) ? kSPNoError : paramErr; }
SPErr PutName(PIActionReference r, DescriptorClassID c, const char* name) {
  // Checked before the assignment below, as a std::string cannot be made from a null pointer.
  if (!name) return paramErr;
  ReferenceForm f;
  f.kind = ReferenceForm::kName;
  f.desiredClass = c;
  f.name = name;
  return Add(r, std::move(f));
}
SPErr PutIndex(PIActionReference r, DescriptorClassID c, uint32_t index) {
  ReferenceForm f;
  f.kind = ReferenceForm::kIndex;
  f.desiredClass = c;
  f.index = index;
  return Add(r, std::move(f));
}
SPErr PutProperty(PIActionReference r, DescriptorClassID c, DescriptorKeyID key) {
  ReferenceForm f;
  f.kind = ReferenceForm::kProperty;
  f.desiredClass = c;
  f.property = key;
  return Add(r, std::move(f));
}
SPErr PutEnumerated(PIActionReference r, DescriptorClassID c, DescriptorEnumTypeID type, DescriptorEnumID value) {
  ReferenceForm f;
  f.kind = ReferenceForm::kEnumerated;
  f.desiredClass = c;
  f.enumType = type;
  f.enumValue = value;
  return Add(r, std::move(f));
}

}  // namespace

ReferenceSuite::ReferenceSuite() {
  procs_.Make = MakeProc;
  procs_.Free = FreeProc;
  procs_.PutName = PutName;
  procs_.PutIndex = PutIndex;
  procs_.PutProperty = PutProperty;
  procs_.PutEnumerated = PutEnumerated;
}

ReferenceSuite::~ReferenceSuite() { Cur::Clear(this); }

PIActionReference ReferenceSuite::Make() {
  live_.push_back(std::make_unique<Rec>());
  return live_.back().get();
}

// Compares addresses and does not look into r, so a freed or foreign reference gives null. The
// list found stays in place while other references are made.
std::vector<ReferenceForm>* ReferenceSuite::Find(PIActionReference r) const {
  for (const auto& rec : live_)
    if (static_cast<PIActionReferenceRec*>(rec.get()) == r) return &rec->forms;
  return nullptr;
}

bool ReferenceSuite::Free(PIActionReference r) {
  auto it = std::find_if(live_.begin(), live_.end(),
                         [&](const std::unique_ptr<Rec>& rec) { return static_cast<PIActionReferenceRec*>(rec.get()) == r; });
  if (it == live_.end()) return false;
  live_.erase(it);
  return true;
}

}  // namespace hostapp
