#pragma once
// The toolkit module: its routines (KesRoutines.h) and the design-time
// editor of a statistics component's StatFieldName.

#include <kestrel/platform/design/PropEdit.h>
#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/toolkit/KesRoutines.h>

#include <string>

namespace KES_API kes {

// ---------------------------------------------------------------------------
// Design time: the drop-down list of StatFieldName

/// The editor of StatFieldName: offers the numeric fields (NumericField) of
/// the first selected dataset. Showing and storing the value are the string
/// editor's: a picked or typed text goes unchanged into StatFieldName of
/// every selected component.
class TVarFieldProperty : public TStringProperty {
public:
  /// paValueList, paMultiSelect and paSortList; nothing else.
  TPropertyAttributes GetAttributes() override;
  /// The numeric field names of the first selected component, in field
  /// order (the environment sorts them, told by paSortList). A closed
  /// dataset is opened for the list and closed again; an open one stays
  /// open. An error of the opening goes on to the caller with nothing
  /// offered and the dataset closed. A dataset that stays closed offers
  /// nothing and shows "Please open the table first." (information, OK).
  /// EInvalidCast when the first component is not a dataset.
  void GetValues(const TGetStrProc& Proc) override;
};

namespace KES_HIDDEN detail {

inline void ShowOpenTableFirst() {
  MessageDlg("Please open the table first.", TMsgDlgType::mtInformation, mbOK);
}

/// The listing of TVarFieldProperty::GetValues over any dataset type with
/// Active, Open, SetActive, GetFieldNames and FieldByName.
template <class DataSetT> void OfferNumericFields(DataSetT& DataSet, const TGetStrProc& Proc) {
  TStringList names;
  const bool wasActive = DataSet.Active();
  if (!wasActive) DataSet.Open();
  try {
    if (DataSet.Active()) {
      DataSet.GetFieldNames(names);
      for (const std::string& name : names)
        if (NumericField(&DataSet.FieldByName(name))) Proc(name);
    } else {
      ShowOpenTableFirst();
    }
  } catch (...) {
    DataSet.SetActive(wasActive);
    throw;
  }
  DataSet.SetActive(wasActive);
}

} // namespace detail

} // namespace kes
