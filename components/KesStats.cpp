#include <kestrel/components/KesStats.h>

#include "internal/ClassCounter.h"
#include "internal/DeviationPowers.h"
#include "internal/MomentsRunner.h"
#include "internal/PassGuard.h"
#include "internal/Passes.h"

#include <kestrel/components/KesGaugeLazy.h>
#include <kestrel/components/KesWindows.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/FloatMath.h>
#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/rtl/Screen.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace kes {

namespace {

using detail::TPassGuard;
using detail::TPassScope;


// Preset class counts of cache entries 1 to 7.
constexpr std::array<Word, 7> kPresetClassCounts = {5, 10, 15, 20, 25, 35, 50};

// The fraction of a progress report, worked out in floating point and
// rounded once. A pass reports only while it stands on a record, so the
// count is positive.
double Fraction(long long Done, int RecordCount) {
  if (RecordCount <= 0) return StoreDouble(FDiv(Done, RecordCount));
  return static_cast<double>(Done) / RecordCount;
}

} // namespace

namespace detail {

// Calls Visit for the analysed field at every record where it is not null,
// in record order, and leaves the dataset past its last record. The walk
// reads the field's column alone; without the field, the look-up fails at
// the first record as it always has, and an empty dataset never asks.
//
// Where the walk reads kept values and Quiet() says that nothing watches it
// step by step (no dialog, no hook), the records held together with the
// current one go to VisitRun (kinds and bits, see TDataSet::KeptAhead) in a
// row; the dataset then lands at once where the steps would have taken it,
// and a value that fails (VisitRun names its record in Failed) leaves it on
// that value's record, as a step-by-step walk does.
template <class TDataSetT, class F, class Q, class G>
void WalkValues(TDataSetT& DataSet, const std::string& FieldName, F&& Visit, Q&& Quiet,
                G&& VisitRun) {
  if (const TField* known = DataSet.FindField(FieldName))
    DataSet.FirstReading(*known);
  else
    DataSet.First();
  const TField* field = nullptr;
  while (!DataSet.Eof()) {
    if (!field) field = &DataSet.FieldByName(FieldName);
    if (!field->IsNull()) Visit(*field);
    const unsigned char* kinds = nullptr;
    const std::uint64_t* bits = nullptr;
    std::size_t ahead = 0;
    if (Quiet() && DataSet.KeptAhead(kinds, bits, ahead) && ahead > 0) {
      std::size_t failed = 0;
      try {
        VisitRun(kinds, bits, ahead, failed);
      } catch (...) {
        DataSet.SkipKept(failed + 1);
        throw;
      }
      DataSet.SkipKept(ahead);
    }
    DataSet.Next();
  }
}
} // namespace detail

// ---- Construction -------------------------------------------------------------

template <class DataSetBase>
TKestrelStatistics<DataSetBase>::TKestrelStatistics(TComponent* AOwner)
    : DataSetBase(AOwner), dsMinimum(FMinimum), dsMaximum(FMaximum),
      FArrays(std::make_unique<detail::TStatisticsArrays>()), FValues(FArrays->Values),
      FSortedValues(FArrays->SortedValues), FClassCache(FArrays->ClassCache) {
  // The owned windows first, class table then plot: the plot window's
  // creation resets the colours that all plot windows share, so a second
  // component made later cannot undo what the user chose in the first one's
  // plot. A process without the window library makes none.
  if (const TStatisticsWindowOps* windows = StatisticsWindows()) {
    FClassDisplayForm = windows->CreateClassDisplay();
    FPlotForm = windows->CreatePlot();
  }
  FRecordPlotCount = 500;
  FScaleBy = 1.0;
  FFreqClasses = 10;
  FClassCache[0].NumClasses = 10;
  for (std::size_t i = 0; i < kPresetClassCounts.size(); ++i)
    FClassCache[static_cast<long long>(i) + 1].NumClasses = kPresetClassCounts[i];
}

template <class DataSetBase> TKestrelStatistics<DataSetBase>::~TKestrelStatistics() {
  *FAlive = false;
  // The owned windows go in this order, before the dataset base.
  FClassDisplayForm.reset();
  FPlotForm.reset();
}

// ---- Display ------------------------------------------------------------------

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::Output() {
  LoadWindowLibrary();
  TDataSet* self = this;
  StatisticsWindows()->ShowOutput(self);
}

// A component made before the window library was loaded gets its window at
// its first showing.
template <class DataSetBase> void TKestrelStatistics<DataSetBase>::FrequencyDisplay() {
  if (!FClassDisplayForm) {
    LoadWindowLibrary();
    FClassDisplayForm = StatisticsWindows()->CreateClassDisplay();
  }
  TDataSet* self = this;
  FClassDisplayForm->Show(self);
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::SummaryChart() {
  if (!FPlotForm) {
    LoadWindowLibrary();
    FPlotForm = StatisticsWindows()->CreatePlot();
  }
  TDataSet* self = this;
  FPlotForm->Show(self);
}

template <class DataSetBase>
TPublishedProperties TKestrelStatistics<DataSetBase>::StatisticsProperties(
    const char* ClassName, const TPublishedProperties* Base) {
  using Self = TKestrelStatistics<DataSetBase>;
  TPublishedProperties p(ClassName, Base);
  p.String("StatFieldName", &Self::StatFieldName, &Self::SetStatFieldName)
      .Float("ScaleBy", &Self::ScaleBy, &Self::SetdsScaleFactor)
      .Integer("FreqClasses", &Self::FreqClasses, &Self::SetdsFreqClasses)
      .Integer("RecordPlotCount", &Self::RecordPlotCount, &Self::SetdsMaxPlotCount)
      .Enum("ShowCalcProgress", &Self::ShowCalcProgress, &Self::SetShowCalcProgress,
            {"Prompt", "Always", "Never"});
  return p;
}

// ---- Properties ----------------------------------------------------------------

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::SetdsScaleFactor(double Value) {
  if (std::fabs(Value) <= 0.0001) {
    MessageDlg("Cannot Scale by 0.", TMsgDlgType::mtError, mbOK);
    FScaleBy = 1.0;
  } else {
    FScaleBy = Value;
  }
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::SetdsFreqClasses(Word Value) {
  const Word classes = Value <= MaxClasses ? Value : static_cast<Word>(MaxClasses);
  FFreqClasses = classes;
  FClassCache[0].NumClasses = classes;
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::SetdsMaxPlotCount(Word Value) {
  FRecordPlotCount = static_cast<Word>(kes::min(Value, static_cast<double>(StoreCapacity)));
}

// ---- Numeric fields and lifecycle ---------------------------------------------

template <class DataSetBase> TStringList& TKestrelStatistics<DataSetBase>::GetNumericFields() {
  TStringList names;
  FNumericFields.Clear();
  const bool wasActive = this->Active();
  if (!wasActive) this->Open();
  if (this->Active()) {
    this->GetFieldNames(names);
    for (const std::string& name : names)
      if (NumericField(&this->FieldByName(name))) FNumericFields.Add(name);
  } else {
    MessageDlg("Please check the table name.", TMsgDlgType::mtWarning, mbOK);
  }
  this->SetActive(wasActive);
  return FNumericFields;
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::Initialize() {
  GetNumericFields();
  FLoaded = false;
  FMedianDone = false;
  FVarianceDone = false;
  FSkewDone = false;
  FKurtosisDone = false;
}

// ---- Loading ----------------------------------------------------------------------

template <class DataSetBase> std::string TKestrelStatistics<DataSetBase>::ProgressTitle() const {
  return "Summary of " + DataName() + " " + FStatFieldName;
}

// Inline: the passes read every value through here.
template <class DataSetBase>
inline double TKestrelStatistics<DataSetBase>::ReadValue(const TField& Field) const {
  return detail::ScaledValue(Field.AsFloat(), FScaleBy);
}

template <class DataSetBase> bool TKestrelStatistics<DataSetBase>::LoadDataSet() {
  const TPassScope scope(FRunningPass, FAlive, detail::kLoadingText);
  FLastLoad.Ended = false;
  auto dialog = std::make_unique<TLazyGaugeDlg>();
  dialog->SetLabels(ProgressTitle());

  if (FShowCalcProgress == TBoolPlus::Prompt && this->RecordCount() > 1000) {
    const TModalResult answer =
        MessageDlg(detail::kLargeDatasetQuestion, TMsgDlgType::mtConfirmation, mbYes | mbNo);
    scope.Check();
    FProgressAccepted = answer == mrYes;
  } else {
    FProgressAccepted = false;
  }

  TPassGuard guard(*this, scope.AliveFlag());
  if (FShowCalcProgress == TBoolPlus::Always || FProgressAccepted)
    dialog->Show();
  else
    Screen().SetCursor(crHourGlass);
  scope.Check();
  guard.DisableControls();

  this->First();
  const TField& field = this->FieldByName(FStatFieldName);
  while (field.IsNull() && !this->Eof()) this->Next();

  detail::TLoadState state{FValues, FTotal, FMinimum, FMaximum,
                           FKeepAllValues ? &FAllValues : nullptr};
  state.Start(ReadValue(field));
  this->FirstReading(field);
  // Where nothing watches the load, the records come in runs read in one go
  // and their values are taken in a row. A run holds only values that
  // cannot fail the load: below 2^960 in magnitude and divided by a scale
  // of at least 0.0001, fewer than 2^31 of them cannot carry the total
  // near the double range. The first value that could fail ends the run,
  // and its record is taken one by one, as every record is where a dialog
  // or a hook follows the load.
  const bool runs = !state.All && std::fabs(FScaleBy) >= 0.0001;
  std::vector<double> run;
  while (!this->Eof()) {
    if (!field.IsNull()) {
      const double v = ReadValue(field);
      if (dialog->Reporting()) {
        dialog->SetGaugeProgress(GaugeKind::Horizontal,
                                 Fraction(state.Count + 1, this->RecordCount()),
                                 detail::kLoadingText);
        scope.Check();
      }
      state.Consume(v);
    }
    if (runs && !dialog->Reporting()) {
      if (run.empty()) run.resize(4096);
      std::size_t count = 0;
      std::exception_ptr error;
      if (this->StepRun(field, run.data(), run.size(), 0x1p960, count, error)) {
        state.ConsumeRun(run.data(), count, FScaleBy);
        if (error) std::rethrow_exception(error);
        continue;
      }
    }
    this->Next();
  }
  this->First();
  FLastLoad = {true, state.Count, FTotal, FMinimum, FMaximum};

  GetdsClasses();

  guard.EnableControls();
  const std::int32_t count = state.Count;
  FDataCount = count;
  FLoaded = count > 1;
  Screen().SetCursor(crDefault);
  scope.Check();
  dialog.reset();
  return count > 1;
}

template <class DataSetBase> bool TKestrelStatistics<DataSetBase>::GetdsLoaded() {
  if (!FLoaded) FLoaded = LoadDataSet();
  return FLoaded;
}

template <class DataSetBase> int TKestrelStatistics<DataSetBase>::GetdsDataCount() {
  return GetdsLoaded() ? FDataCount : -1;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsTotal() {
  return GetdsLoaded() ? FTotal : 0;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsMean() {
  FMean = 0;
  if (GetdsLoaded()) FMean = detail::MeanOf(GetdsTotal(), GetdsDataCount());
  return FMean;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsValue(Word Index) {
  if (Index == StoreCapacity + 1) {
    MessageDlg("Records above # " + IntToStr(StoreCapacity) + " not stored.",
               TMsgDlgType::mtWarning, mbOK);
    return 0;
  }
  if (Index > StoreCapacity + 1) return 0;
  return FValues[Index];
}

// ---- Moments and dispersion -----------------------------------------------------

template <class DataSetBase>
template <class TPass>
void TKestrelStatistics<DataSetBase>::RunMomentPass(TPass Pass) {
  const TPassScope scope(FRunningPass, FAlive, TPass::Text());
  auto dialog = std::make_unique<TLazyGaugeDlg>();
  TPassGuard guard(*this, scope.AliveFlag());
  const bool show = FShowCalcProgress == TBoolPlus::Always || FProgressAccepted;
  auto showOrWait = [&] {
    if (show)
      dialog->Show();
    else
      Screen().SetCursor(crHourGlass);
    scope.Check();
  };
  if constexpr (TPass::ShowsFirst) {
    showOrWait();
    dialog->SetLabels(ProgressTitle());
  } else {
    dialog->SetLabels(ProgressTitle());
    showOrWait();
  }
  guard.DisableControls();

  std::optional<detail::TClassCounter> counter;
  if constexpr (TPass::CountsClasses) {
    ClearClassCounts();
    std::array<detail::TClassTable, detail::TClassCounter::MaxTables> tables{};
    tables[0] = CurrentTable();
    for (int i = 0; i <= 7; ++i) tables[static_cast<std::size_t>(i) + 1] = CacheTable(i);
    counter.emplace(tables.data(), 9, FDataCount, CountLimit());
  }
  // The counter's tables are the component's: when it is gone, they are too.
  auto check = [&] {
    if (scope.Alive()) return;
    if (counter) counter->Abandon();
    scope.Check();
  };

  long long n = 0;
  // The run path of the moments pass, on helper threads (made at the first
  // run long enough to gain from them, joined before the counter goes).
  std::optional<detail::TMomentsRunner> runner;
  auto report = [&] {
    if (!dialog->Reporting()) return;
    dialog->SetGaugeProgress(GaugeKind::Round, Fraction(n, this->RecordCount()), TPass::Text());
    check();
  };
  auto take = [&](double v) {
    if constexpr (TPass::CountsClasses)
      Pass.Consume(v, *counter);
    else
      Pass.Consume(v);
    ++n;
  };
  detail::WalkValues(
      *this, FStatFieldName,
      [&](const TField& Field) {
        double v;
        if constexpr (TPass::ReadsFirst) {
          v = ReadValue(Field);
          report();
        } else {
          report();
          v = ReadValue(Field);
        }
        take(v);
      },
      [&] { return !dialog->Reporting(); },
      [&](const unsigned char* Kinds, const std::uint64_t* Bits, std::size_t Count,
          std::size_t& Failed) {
        if constexpr (std::is_same_v<TPass, detail::TMomentsStep>) {
          if (Count >= detail::TMomentsRunner::kShortestRun && detail::TMomentsRunner::Usable()) {
            if (!runner) runner.emplace(Pass, *counter, FScaleBy);
            n += runner->Run(Kinds, Bits, Count, Failed);
            return;
          }
        }
        constexpr auto null = static_cast<unsigned char>(detail::TWalkKind::Null);
        for (Failed = 0; Failed < Count; ++Failed)
          if (Kinds[Failed] != null)
            take(detail::ScaledValue(
                detail::WalkValue(static_cast<detail::TWalkKind>(Kinds[Failed]), Bits[Failed]),
                FScaleBy));
      });
  runner.reset();
  this->First();
  guard.EnableControls();
  if (counter) counter->Flush();

  Pass.Finish(static_cast<Extended>(n - 1), MomentResults());
  dialog.reset();
  Screen().SetCursor(crDefault);
  scope.Check();
}

template <class DataSetBase>
detail::TMomentResults TKestrelStatistics<DataSetBase>::MomentResults() {
  return {FVariance, FMu3, FMu4, FSkew, FKurtosis, FVarianceDone, FSkewDone, FKurtosisDone};
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::CalculateMoments() {
  RunMomentPass(detail::TMomentsStep{FMean});
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::CountClasses() {
  RunMomentPass(detail::TClassesStep{FMean});
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsVariance() {
  if (!FVarianceDone) RunMomentPass(detail::TVarianceStep{FMean});
  Screen().SetCursor(crDefault);
  return FVariance;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsSkew() {
  if (!FSkewDone) RunMomentPass(detail::TSkewStep{FMean});
  Screen().SetCursor(crDefault);
  return FSkew;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsKurtosis() {
  if (!FKurtosisDone) RunMomentPass(detail::TKurtosisStep{FMean});
  Screen().SetCursor(crDefault);
  return FKurtosis;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsStdDev() {
  FStdDev = detail::StdDevOf(FVariance);
  return FStdDev;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsCoeffVariation() {
  const double stdDev = GetdsStdDev();
  const double mean = GetdsMean();
  FCoeffVariation = detail::CoeffVariationOf(stdDev, mean);
  return FCoeffVariation;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsRange() {
  FRange = detail::RangeOf(FMinimum, FMaximum);
  return FRange;
}

template <class DataSetBase> std::string TKestrelStatistics<DataSetBase>::GetdsSkewSign() const {
  return detail::SkewSignOf(FMu3);
}

// ---- Median and mode ----------------------------------------------------------------

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsMedian() {
  if (FMedianDone) return FMedian;
  if (GetdsDataCount() > StoreCapacity)
    MessageDlg("Median is calculated based on\n\ronly the first " + IntToStr(StoreCapacity) +
                   " records.",
               TMsgDlgType::mtWarning, mbOK);
  const int n = static_cast<int>(kes::min(GetdsDataCount(), StoreCapacity));
  FMedian = detail::MedianOfStore(FValues, FSortedValues, n);
  FMedianDone = true;
  return FMedian;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsMode() {
  detail::ComputeMode(FClassCount, FClassStart, FClassEnd, FFreqClasses, FMode, FModeClass);
  for (int i = 0; i <= 7; ++i) {
    TFreqClassDataWide& e = FClassCache[i];
    detail::ComputeMode(e.ClassCount, e.ClassStart, e.ClassEnd, e.NumClasses, e.Mode, e.ModeClass);
  }
  return FMode;
}

// ---- Frequency classes and the class cache ----------------------------------------

template <class DataSetBase> detail::TClassTable TKestrelStatistics<DataSetBase>::CurrentTable() {
  return {&FFreqClasses, &FClassCount, &FClassStart, &FClassEnd, &FClassPercent, &FClassCumPercent};
}

template <class DataSetBase>
detail::TClassTable TKestrelStatistics<DataSetBase>::CacheTable(int Index) {
  TFreqClassDataWide& e = FClassCache[Index];
  return {&e.NumClasses, &e.ClassCount,   &e.ClassStart,
          &e.ClassEnd,   &e.ClassPercent, &e.ClassCumPercent};
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::GetdsClasses() {
  detail::ComputeBounds(CurrentTable(), FMinimum, FMaximum, FRange);
  for (int i = 0; i <= 7; ++i) detail::ComputeBounds(CacheTable(i), FMinimum, FMaximum, FRange);
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::ClearClassCounts() {
  for (int k = 1; k <= FFreqClasses; ++k) FClassCount[k] = 0;
  for (int i = 0; i <= 7; ++i) {
    TFreqClassDataWide& e = FClassCache[i];
    for (int k = 1; k <= e.NumClasses; ++k) e.ClassCount[k] = 0;
  }
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::PlaceClass(double Value) {
  detail::CountValue(CurrentTable(), Value, FDataCount, CountLimit());
  detail::CountValue(CacheTable(0), Value, FDataCount, CountLimit());
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::CacheClass(double Value, int Index) {
  detail::CountValue(CacheTable(Index), Value, FDataCount, CountLimit());
}

template <class DataSetBase>
std::uint32_t TKestrelStatistics<DataSetBase>::CountLimit() const noexcept {
  return FWideCounts ? detail::kWideLimit : detail::kNarrowLimit;
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::SetClassDataFromCache(int Index) {
  const TFreqClassDataWide& e = FClassCache[Index];
  FFreqClasses = e.NumClasses;
  FModeClass = e.ModeClass;
  FMode = e.Mode;
  for (int k = 1; k <= e.NumClasses; ++k) {
    FClassCumPercent[k] = e.ClassCumPercent[k];
    FClassPercent[k] = e.ClassPercent[k];
    FClassStart[k] = e.ClassStart[k];
    FClassEnd[k] = e.ClassEnd[k];
    FClassCount[k] = e.ClassCount[k];
  }
}

template <class DataSetBase>
TFreqClassData TKestrelStatistics<DataSetBase>::GetdsCachedFreqData(Word Index) const {
  const TFreqClassDataWide& e = FClassCache[Index];
  TFreqClassData r{};
  r.NumClasses = e.NumClasses;
  r.ModeClass = ToWord(e.ModeClass);
  r.Mode = e.Mode;
  for (int k = 1; k <= MaxClasses + 1; ++k) {
    r.ClassStart[k] = e.ClassStart[k];
    r.ClassEnd[k] = e.ClassEnd[k];
    r.ClassPercent[k] = e.ClassPercent[k];
    r.ClassCumPercent[k] = e.ClassCumPercent[k];
  }
  for (int k = 1; k <= MaxClasses + 1; ++k) r.ClassCount[k] = ToWord(e.ClassCount[k]);
  return r;
}

// ---- Summary -------------------------------------------------------------------------

template <class DataSetBase>
const std::string& TKestrelStatistics<DataSetBase>::RunningPass() const noexcept {
  static const std::string none;
  return FRunningPass ? *FRunningPass : none;
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::Summarize() {
  // Its Initialize would mark the running pass's figures stale.
  if (FRunningPass)
    throw Exception("Cannot start a summary: the pass '" + *FRunningPass +
                    "' is running on the same component");
  Initialize();
  GetdsMean();
  GetdsMedian();
  CalculateMoments();
  GetdsVariance();
  GetdsSkew();
  GetdsKurtosis();
  GetdsRange();
  GetdsStdDev();
  GetdsTotal();
  GetdsMode();
}

template class TKestrelStatistics<TTable>;
template class TKestrelStatistics<TQuery>;

} // namespace kes
