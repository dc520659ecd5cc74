// The display entry points of the statistics components reach the windows
// through this registration, made as the window library loads.

#include <kestrel/reports/KesDisplay.h>

#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/ui/FormLoader.h>
#include <kestrel/platform/ui/QtDialogs.h>
#include <kestrel/reports/Kesoutpt.h>

namespace kes {

template <> void TOwnedForm<TClassDisplayForm>::Show(TDataSet*& DataSet) {
  TForm::CheckModalShowable();
  FForm.SetDataset(DataSet);
  FForm.Open(DataSet);
}

template <> void TOwnedForm<TKestrelPlotForm>::Show(TDataSet*& DataSet) {
  TForm::CheckModalShowable();
  FForm.Plot(DataSet);
}

bool LinkWindowLibrary() noexcept {
  static const bool linked = [] {
    RegisterStatisticsWindows({
        []() -> std::unique_ptr<TOwnedWindow> {
          return std::make_unique<TOwnedForm<TClassDisplayForm>>();
        },
        []() -> std::unique_ptr<TOwnedWindow> {
          return std::make_unique<TOwnedForm<TKestrelPlotForm>>();
        },
        [](TDataSet*& DataSet) {
          // Before the summary: with nobody to see the window, its passes
          // would be wasted.
          TForm::CheckModalShowable();
          TOutputForm form(nullptr);
          form.ShowOutput(DataSet);
        },
    });
    InstallDesktopMessages();
    RegisterComponentClass(
        "TKestrelTable", [](TComponent* Owner) -> TComponent* { return new TKestrelTable(Owner); });
    RegisterComponentClass(
        "TKestrelQuery", [](TComponent* Owner) -> TComponent* { return new TKestrelQuery(Owner); });
    return true;
  }();
  return linked;
}

namespace {
[[maybe_unused]] const bool kRegistered = LinkWindowLibrary();
} // namespace

} // namespace kes
