#pragma once
// The windows that a statistics component owns, as the window library makes
// them for the interface of components/KesWindows.h. Linking this library
// registers them; a host reaches the form behind a component's window as
//
//   auto* own = dynamic_cast<kes::TOwnedForm<kes::TClassDisplayForm>*>(t.ClassDisplayWindow());
//   own->Form().ComboBox1 …

#include <kestrel/components/KesWindows.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/plot/KesPlot.h>
#include <kestrel/reports/KesClass.h>

namespace KES_API kes {

// An owned window over one form, made with no owner and hidden.
template <class TWindowForm> class TOwnedForm : public TOwnedWindow {
public:
  TOwnedForm() : FForm(nullptr) {}
  void Show(TDataSet*& DataSet) override;
  TWindowForm& Form() noexcept { return FForm; }

private:
  TWindowForm FForm;
};

// FrequencyDisplay: SetDataset, then Open, both with the caller's variable.
template <> void TOwnedForm<TClassDisplayForm>::Show(TDataSet*& DataSet);
// SummaryChart: Plot with the caller's variable.
template <> void TOwnedForm<TKestrelPlotForm>::Show(TDataSet*& DataSet);

} // namespace kes
