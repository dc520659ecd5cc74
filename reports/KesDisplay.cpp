// The display entry points of the statistics components reach the windows
// through this registration, made as the window library loads.

#include <kestrel/reports/KesDisplay.h>

#include <kestrel/reports/Kesoutpt.h>

namespace kes {

template <> void TOwnedForm<TClassDisplayForm>::Show(TDataSet*& DataSet) {
  FForm.SetDataset(DataSet);
  FForm.Open(DataSet);
}

template <> void TOwnedForm<TKestrelPlotForm>::Show(TDataSet*& DataSet) { FForm.Plot(DataSet); }

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  RegisterStatisticsWindows({
      []() -> std::unique_ptr<TOwnedWindow> {
        return std::make_unique<TOwnedForm<TClassDisplayForm>>();
      },
      []() -> std::unique_ptr<TOwnedWindow> {
        return std::make_unique<TOwnedForm<TKestrelPlotForm>>();
      },
      [](TDataSet*& DataSet) {
        TOutputForm form(nullptr);
        form.ShowOutput(DataSet);
      },
  });
  return true;
}();

} // namespace

} // namespace kes
