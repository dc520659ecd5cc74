/*
 * Fills the drop-down list of a design-time property editor: the first selected component must be
 * a dataset, and the shared listing template then passes its numeric field names to the callback.
 */
#include <kestrel/toolkit/KesTools.h>

#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/rtl/Dialogs.h>

namespace kes {

// ---- Design time: StatFieldName -------------------------------------------------

TPropertyAttributes TVarFieldProperty::GetAttributes() {
  return {TPropertyAttribute::paValueList, TPropertyAttribute::paMultiSelect,
          TPropertyAttribute::paSortList};
}

void TVarFieldProperty::GetValues(const TGetStrProc& Proc) {
  TComponent* first = GetComponent(0);
  auto* dataSet = dynamic_cast<TDataSet*>(first);
  // An unnamed component is reported as "This component", which avoids empty quotes.
  if (!dataSet)
    throw EInvalidCast((first->Name().empty() ? std::string("This component")
                                              : "Component '" + first->Name() + "'") +
                       " is not a dataset");
  detail::OfferNumericFields(*dataSet, Proc);
}


} // namespace kes
