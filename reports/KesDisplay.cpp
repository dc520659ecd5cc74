// The display entry points of the statistics components. They show the
// package's windows, so they live in the window library: the statistics
// themselves (KesStats.cpp) load no windowing system.

#include "components/KesStats.h"

#include "plot/KesPlot.h"
#include "reports/KesClass.h"
#include "reports/Kesoutpt.h"

#include <memory>

namespace kes {

// ---- Display ------------------------------------------------------------------

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::Output() {
  TDataSet* self = this;
  TOutputForm form(nullptr);
  form.ShowOutput(self);
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::FrequencyDisplay() {
  TDataSet* self = this;
  if (!FClassDisplayForm) FClassDisplayForm = std::make_unique<TClassDisplayForm>(nullptr);
  FClassDisplayForm->SetDataset(self);
  FClassDisplayForm->Open(self);
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::SummaryChart() {
  TDataSet* self = this;
  if (!FPlotForm) FPlotForm = std::make_unique<TKestrelPlotForm>(nullptr);
  FPlotForm->Plot(self);
}

template void TKestrelStatistics<TTable>::Output();
template void TKestrelStatistics<TTable>::FrequencyDisplay();
template void TKestrelStatistics<TTable>::SummaryChart();
template void TKestrelStatistics<TQuery>::Output();
template void TKestrelStatistics<TQuery>::FrequencyDisplay();
template void TKestrelStatistics<TQuery>::SummaryChart();

} // namespace kes
