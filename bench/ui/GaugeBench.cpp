// What one report to the progress dialog costs: the statistics passes make
// one per value, shown or hidden, and a hidden dialog must cost next to
// nothing. Compare the per-report times within one run.
//
//   QT_QPA_PLATFORM=offscreen ./kes_gauge_bench

#include "reports/KesGauge.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using kes::GaugeKind;
using kes::TKESGaugeDlg;

const std::string LoadText = "Loading dataset, calculating totals, mean";
constexpr int PassValues = 65535;

// A whole pass over 65,535 values, as LoadDataSet reports it: the bar moves
// about 100 times, every other report changes nothing visible.
void Pass(benchmark::State& State, bool Shown) {
  TKESGaugeDlg dlg(nullptr);
  dlg.SetLabels("Summary of sales.db amount");
  if (Shown) dlg.Show();
  for (auto _ : State) {
    for (int i = 1; i <= PassValues; ++i)
      dlg.SetGaugeProgress(GaugeKind::Horizontal, static_cast<double>(i) / PassValues, LoadText);
    dlg.FormActivate(nullptr);
  }
  State.SetItemsProcessed(State.iterations() * PassValues);
  State.counters["ns_per_report"] = benchmark::Counter(
      static_cast<double>(State.iterations()) * PassValues,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_PassHidden(benchmark::State& State) { Pass(State, false); }
void BM_PassShown(benchmark::State& State) { Pass(State, true); }
BENCHMARK(BM_PassHidden)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassShown)->Unit(benchmark::kMillisecond);

// One report that changes nothing visible (same percentage, same text).
void Unchanged(benchmark::State& State, bool Shown) {
  TKESGaugeDlg dlg(nullptr);
  if (Shown) dlg.Show();
  dlg.SetGaugeProgress(GaugeKind::Round, 0.5, LoadText);
  double f = 0.5;
  for (auto _ : State) {
    dlg.SetGaugeProgress(GaugeKind::Round, f, LoadText);
    benchmark::DoNotOptimize(f);
  }
}
void BM_UnchangedReportHidden(benchmark::State& State) { Unchanged(State, false); }
void BM_UnchangedReportShown(benchmark::State& State) { Unchanged(State, true); }
BENCHMARK(BM_UnchangedReportHidden);
BENCHMARK(BM_UnchangedReportShown);

// One report that moves the bar by a percent, so the shown dialog repaints.
void Changing(benchmark::State& State, bool Shown) {
  TKESGaugeDlg dlg(nullptr);
  if (Shown) dlg.Show();
  std::uint32_t i = 0;
  for (auto _ : State)
    dlg.SetGaugeProgress(GaugeKind::Horizontal, (i++ % 100) / 100.0, LoadText);
}
void BM_ChangingReportHidden(benchmark::State& State) { Changing(State, false); }
void BM_ChangingReportShown(benchmark::State& State) { Changing(State, true); }
BENCHMARK(BM_ChangingReportHidden);
BENCHMARK(BM_ChangingReportShown)->Unit(benchmark::kMicrosecond);

// What every pass pays before its first value: a hidden dialog made from
// its (cached) form file, and freed.
void BM_CreateAndFreeHiddenDialog(benchmark::State& State) {
  { TKESGaugeDlg warm(nullptr); }  // parse the form file and decode the picture once
  for (auto _ : State) {
    TKESGaugeDlg dlg(nullptr);
    dlg.SetLabels("Summary of sales.db amount");
    benchmark::DoNotOptimize(dlg.Gauge1);
  }
}
BENCHMARK(BM_CreateAndFreeHiddenDialog)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
