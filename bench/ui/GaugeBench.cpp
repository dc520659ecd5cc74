// What a statistics pass pays for its progress dialog, timed as a pass
// drives it: a TLazyGaugeDlg per pass, the title set, and one report per
// value, made only when someone sees it. Compare within one run:
//   - a hidden pass that nobody follows (the common case: a flag check per
//     value, no dialog built) against a hidden pass that a report hook
//     follows (the dialog built for it, every report applied) and a shown
//     pass (the dialog built, shown, repainted when a report changes it);
//   - one report on a shown dialog that changes nothing visible against one
//     that moves the bar and repaints;
//   - the lazy dialog a pass makes against building the real one.
//
//   QT_QPA_PLATFORM=offscreen ./kes_gauge_bench

#include <kestrel/reports/KesGauge.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using kes::GaugeKind;
using kes::TKESGaugeDlg;
using kes::TLazyGaugeDlg;

const std::string LoadText = "Loading dataset, calculating totals, mean";
const std::string Title = "Summary of sales.db amount";
constexpr int PassValues = 65535;

enum class TSeen { Nobody, Hook, Shown };

// A whole load pass over 65,535 values, as LoadDataSet drives its dialog:
// the bar moves about 100 times, most reports change nothing visible.
void Pass(benchmark::State& State, TSeen Seen) {
  TKESGaugeDlg::TReportHook previous;
  if (Seen == TSeen::Hook)
    previous = TKESGaugeDlg::SetReportHook(
        [](const TKESGaugeDlg& Dialog, GaugeKind, double, const std::string&) {
          benchmark::DoNotOptimize(Dialog.Gauge1);
        });
  { TKESGaugeDlg warm(nullptr); } // parse the form file and decode the picture once
  bool built = false;
  for (auto _ : State) {
    TLazyGaugeDlg dialog;
    dialog.SetLabels(Title);
    if (Seen == TSeen::Shown) dialog.Show();
    for (int i = 1; i <= PassValues; ++i) {
      if (dialog.Reporting())
        dialog.SetGaugeProgress(GaugeKind::Horizontal, static_cast<double>(i) / PassValues,
                                LoadText);
      // What the pass does between two reports (read the value, step the
      // dataset) may change anything: the check is made afresh each time.
      benchmark::ClobberMemory();
    }
    built = dialog.Dialog() != nullptr;
  }
  if (built != (Seen != TSeen::Nobody))
    State.SkipWithError("the dialog was built when it should not be, or not");
  if (Seen == TSeen::Hook) TKESGaugeDlg::SetReportHook(std::move(previous));
  State.SetItemsProcessed(State.iterations() * PassValues);
  State.counters["ns_per_value"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * PassValues,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_PassHiddenUnobserved(benchmark::State& State) { Pass(State, TSeen::Nobody); }
void BM_PassHiddenFollowedByAHook(benchmark::State& State) { Pass(State, TSeen::Hook); }
void BM_PassShown(benchmark::State& State) { Pass(State, TSeen::Shown); }
BENCHMARK(BM_PassHiddenUnobserved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassHiddenFollowedByAHook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassShown)->Unit(benchmark::kMillisecond);

// One report to a shown dialog that changes nothing visible (same
// percentage, same text).
void BM_UnchangedReportShown(benchmark::State& State) {
  TKESGaugeDlg dlg(nullptr);
  dlg.Show();
  dlg.SetGaugeProgress(GaugeKind::Round, 0.5, LoadText);
  double f = 0.5;
  for (auto _ : State) {
    dlg.SetGaugeProgress(GaugeKind::Round, f, LoadText);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_UnchangedReportShown);

// One report that moves the bar by a percent, so the shown dialog repaints.
void BM_ChangingReportShown(benchmark::State& State) {
  TKESGaugeDlg dlg(nullptr);
  dlg.Show();
  std::uint32_t i = 0;
  for (auto _ : State) dlg.SetGaugeProgress(GaugeKind::Horizontal, (i++ % 100) / 100.0, LoadText);
}
BENCHMARK(BM_ChangingReportShown)->Unit(benchmark::kMicrosecond);

// What every pass pays before its first value: the lazy dialog, titled,
// and freed.
void BM_LazyDialogOfAPass(benchmark::State& State) {
  for (auto _ : State) {
    auto dialog = std::make_unique<TLazyGaugeDlg>();
    dialog->SetLabels(Title);
    benchmark::DoNotOptimize(dialog.get());
  }
}
BENCHMARK(BM_LazyDialogOfAPass);

// What a shown or followed pass pays on top: the dialog made from its
// (cached) form file, titled, and freed.
void BM_BuildAndFreeTheDialog(benchmark::State& State) {
  { TKESGaugeDlg warm(nullptr); }
  for (auto _ : State) {
    TKESGaugeDlg dlg(nullptr);
    dlg.SetLabels(Title);
    benchmark::DoNotOptimize(dlg.Gauge1);
  }
}
BENCHMARK(BM_BuildAndFreeTheDialog)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
