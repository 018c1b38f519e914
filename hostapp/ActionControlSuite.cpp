/*
 * Answers questions about one layer of the current document through a table with a plain C
 * callback. GetProc finds the live suite and passes the call to Get, which sorts the reference
 * into a property and a layer, resolves the layer to an index and hands a new descriptor to the
 * descriptor suite. A document must be set first, or Get returns paramErr.
 */
#include "hostapp/ActionControlSuite.h"

#include "hostapp/Current.h"

namespace hostapp {

namespace {

// The callback carries no object of its own, so the suite comes from Current.
SPErr GetProc(PIActionDescriptor* result, PIActionReference reference) {
  ActionControlSuite* s = Current<ActionControlSuite>::Get();
  return s ? s->Get(result, reference) : static_cast<SPErr>(errPlugInHostInsufficient);
}

}  // namespace

ActionControlSuite::ActionControlSuite(DescriptorSuite* descriptors, ReferenceSuite* references)
    : descriptors_(descriptors), references_(references) {
  procs_.Get = GetProc;
}

ActionControlSuite::~ActionControlSuite() { Current<ActionControlSuite>::Clear(this); }

SPErr ActionControlSuite::Get(PIActionDescriptor* result, PIActionReference reference) {
  if (!result) return paramErr;
  *result = nullptr;
  const std::vector<ReferenceForm>* forms = references_->Find(reference);
  if (!forms || !doc_) return paramErr;
  // Zero means that no property was named; all three keys are then returned.
  uint32_t property = 0;
  const ReferenceForm* layerForm = nullptr;
  for (const ReferenceForm& f : *forms) {
    if (f.desiredClass == kClassProperty && f.kind == ReferenceForm::kProperty) property = f.property;
    else if (f.desiredClass == kClassLayer && !layerForm) layerForm = &f;
    else return errMissingParameter;  // a class this host cannot answer
  }
  if (!layerForm) return errMissingParameter;

  // The layer count stands for "not found". A selector that matches nothing leaves it, and the
  // range check below refuses it along with a target or index that is too large.
  size_t index = doc_->layers.size();
  switch (layerForm->kind) {
    case ReferenceForm::kEnumerated:
      if (layerForm->enumValue == kEnumTarget) index = doc_->target;
      break;
    case ReferenceForm::kName:
      for (size_t i = 0; i < doc_->layers.size() && index == doc_->layers.size(); ++i)
        if (doc_->layers[i].name == layerForm->name) index = i;
      break;
    case ReferenceForm::kIndex:
      // Index 1 is the layer at position 0; 0 is not a valid index and stays unresolved.
      if (layerForm->index >= 1) index = layerForm->index - 1;
      break;
    default:
      break;
  }
  if (index >= doc_->layers.size()) return errMissingParameter;
  const Layer& layer = doc_->layers[index];

  ActionDescriptor d;
  if (property == 0 || property == kKeyName) d.Put(kKeyName, DescriptorValue::Text(layer.name));
  if (property == 0 || property == kKeyVisible) d.Put(kKeyVisible, DescriptorValue::Boolean(layer.visible));
  if (property == 0 || property == kKeyItemIndex) d.Put(kKeyItemIndex, DescriptorValue::Integer(static_cast<int32_t>(index + 1)));
  // Empty when the property is none of the three known keys.
  if (d.empty()) return errMissingParameter;
  *result = descriptors_->Adopt(std::move(d));
  return kSPNoError;
}

}  // namespace hostapp
