#include <kestrel/components/KesStats.h>

#include "internal/ClassCounter.h"
#include "internal/DeviationPowers.h"

#include <kestrel/components/KesGaugeLazy.h>
#include <kestrel/components/KesWindows.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/FloatMath.h>
#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/rtl/Screen.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace kes {

namespace {

const std::string kLoadingText = "Loading dataset, calculating totals, mean";
const std::string kMomentsText = "Calculating Variance, Skew, Kurtosis";
const std::string kVarianceText = "Calculating Variance";
const std::string kSkewText = "Calculating Skewness";
const std::string kKurtosisText = "Calculating Kurtosis";

// Preset class counts of cache entries 1 to 7.
constexpr std::array<Word, 7> kPresetClassCounts = {5, 10, 15, 20, 25, 35, 50};

// Puts back what a pass changed when an error leaves it early: the data-aware
// controls, the cursor and (through its own unique_ptr) the dialog. On the
// normal path the pass restores them itself, in its own order. A component
// destroyed under the pass has no controls left to enable.
class TPassGuard {
public:
  TPassGuard(TDataSet& DataSet, std::shared_ptr<bool> Alive)
      : FDataSet(DataSet), FAlive(std::move(Alive)) {}
  ~TPassGuard() {
    if (*FAlive) EnableControls();
    Screen().SetCursor(crDefault);
  }
  TPassGuard(const TPassGuard&) = delete;
  TPassGuard& operator=(const TPassGuard&) = delete;

  void DisableControls() {
    FDataSet.DisableControls();
    FDisabled = true;
  }
  void EnableControls() {
    if (!FDisabled) return;
    FDisabled = false;
    FDataSet.EnableControls();
  }

private:
  TDataSet& FDataSet;
  std::shared_ptr<bool> FAlive;
  bool FDisabled = false;
};

// Marks a pass as running on its component while it lives, and tells the
// pass, after each call back into its host, whether the component is still
// there. Running refers into the component and is touched only while the
// component lives.
class TPassScope {
public:
  TPassScope(const std::string*& Running, const std::shared_ptr<bool>& Alive,
             const std::string& Name)
      : FRunning(Running), FAlive(Alive), FName(Name) {
    if (Running)
      throw Exception("Cannot start the pass '" + Name + "': the pass '" + *Running +
                      "' is running on the same component");
    Running = &Name;
  }
  ~TPassScope() {
    if (*FAlive) FRunning = nullptr;
  }
  TPassScope(const TPassScope&) = delete;
  TPassScope& operator=(const TPassScope&) = delete;

  bool Alive() const noexcept { return *FAlive; }
  const std::shared_ptr<bool>& AliveFlag() const noexcept { return FAlive; }
  // After a callback: the pass ends at once when its component is gone.
  void Check() const {
    if (!*FAlive) throw Exception("The component was destroyed during its pass '" + FName + "'");
  }

private:
  const std::string*& FRunning;
  std::shared_ptr<bool> FAlive;
  const std::string& FName;
};

// The fraction of a progress report, worked out in floating point and
// rounded once. A pass reports only while it stands on a record, so the
// count is positive.
double Fraction(long long Done, int RecordCount) {
  if (RecordCount <= 0) return StoreDouble(FDiv(Done, RecordCount));
  return static_cast<double>(Done) / RecordCount;
}

} // namespace

namespace detail {

// Where a moment pass stores its results: the component's own members, so
// each is stored the moment it is known and a division that fails keeps
// what was stored before it.
struct TMomentResults {
  double& Variance;
  double& Mu3;
  double& Mu4;
  double& Skew;
  double& Kurtosis;
  bool& VarianceDone;
  bool& SkewDone;
  bool& KurtosisDone;
};

double SkewFrom(double Mu3, double Variance) {
  return StoreDouble(FDiv(raiseTo(2, Mu3), raiseTo(3, Variance)));
}
double KurtosisFrom(double Mu4, double Variance) {
  return StoreDouble(FDiv(Mu4, FMul(Variance, Variance)));
}

// The per-pass steps of the moment passes. RunMomentPass is the frame: the
// dialog, the guard, the walk over the non-null values and their progress
// reports. A step holds its sums over the deviations from the mean the pass
// began with, takes one value at a time (Consume) and stores its results
// (Finish, given n - 1). Its constants mark where it departs from the
// frame's common order, each with what that order decides.

// CalculateMoments: the three sums and the class tables in one pass.
struct TMomentsStep {
  // A value that cannot be read (its scaling overflows) is never reported.
  static constexpr bool ReadsFirst = true;
  static constexpr bool ShowsFirst = false;
  static constexpr bool CountsClasses = true;
  static const std::string& Text() { return kMomentsText; }

  double Mean;
  double Sum2 = 0, Sum3 = 0, Sum4 = 0;

  // A power that overflows stops the pass before the value reaches a class.
  void Consume(double V, TClassCounter& Classes) {
    const TDeviationPowers p = DeviationPowers(SubToDouble(V, Mean));
    Sum2 = AddToDouble(Sum2, p.P2);
    Sum3 = AddToDouble(Sum3, p.P3);
    Sum4 = AddToDouble(Sum4, p.P4);
    Classes.Count(V);
  }
  void Finish(Extended Divisor, const TMomentResults& R) const {
    R.Variance = StoreDouble(FDiv(Sum2, Divisor));
    R.Mu3 = StoreDouble(FDiv(Sum3, Divisor));
    R.Mu4 = StoreDouble(FDiv(Sum4, Divisor));
    R.Skew = SkewFrom(R.Mu3, R.Variance);
    R.Kurtosis = KurtosisFrom(R.Mu4, R.Variance);
    R.VarianceDone = true;
    R.KurtosisDone = true;
    R.SkewDone = true;
  }
};

// GetdsVariance: the squares, by plain multiplication, and the class tables.
struct TVarianceStep {
  static constexpr bool ReadsFirst = false;
  // The dialog (or the hourglass) comes up before the title is worked out,
  // so a host that watches the dialog sees it shown untitled first.
  static constexpr bool ShowsFirst = true;
  static constexpr bool CountsClasses = true;
  static const std::string& Text() { return kVarianceText; }

  double Mean;
  double Sum2 = 0;

  // The classes take the value before an overflowing square stops the pass.
  void Consume(double V, TClassCounter& Classes) {
    Classes.Count(V);
    const double d = SubToDouble(V, Mean);
    Sum2 = StoreDouble(FAdd(Sum2, FMul(d, d)));
  }
  void Finish(Extended Divisor, const TMomentResults& R) const {
    R.Variance = StoreDouble(FDiv(Sum2, Divisor));
    R.VarianceDone = true;
  }
};

// GetdsSkew: the cubes, with the variance as it stands.
struct TSkewStep {
  static constexpr bool ReadsFirst = false;
  static constexpr bool ShowsFirst = false;
  static constexpr bool CountsClasses = false;
  static const std::string& Text() { return kSkewText; }

  double Mean;
  double Sum3 = 0;

  void Consume(double V) { Sum3 = AddToDouble(Sum3, raiseTo(3, SubToDouble(V, Mean))); }
  void Finish(Extended Divisor, const TMomentResults& R) const {
    R.Mu3 = StoreDouble(FDiv(Sum3, Divisor));
    R.Skew = SkewFrom(R.Mu3, R.Variance);
    R.SkewDone = true;
  }
};

// GetdsKurtosis: the fourth powers, with the variance as it stands.
struct TKurtosisStep {
  static constexpr bool ReadsFirst = false;
  static constexpr bool ShowsFirst = false;
  static constexpr bool CountsClasses = false;
  static const std::string& Text() { return kKurtosisText; }

  double Mean;
  double Sum4 = 0;

  void Consume(double V) { Sum4 = AddToDouble(Sum4, raiseTo(4, SubToDouble(V, Mean))); }
  void Finish(Extended Divisor, const TMomentResults& R) const {
    R.Mu4 = StoreDouble(FDiv(Sum4, Divisor));
    R.Kurtosis = KurtosisFrom(R.Mu4, R.Variance);
    R.KurtosisDone = true;
  }
};

// Calls Visit for the analysed field at every record where it is not null,
// in record order, and leaves the dataset past its last record. The walk
// reads the field's column alone; without the field, the look-up fails at
// the first record as it always has, and an empty dataset never asks.
template <class TDataSetT, class F>
void WalkValues(TDataSetT& DataSet, const std::string& FieldName, F&& Visit) {
  if (const TField* known = DataSet.FindField(FieldName))
    DataSet.FirstReading(*known);
  else
    DataSet.First();
  const TField* field = nullptr;
  while (!DataSet.Eof()) {
    if (!field) field = &DataSet.FieldByName(FieldName);
    if (!field->IsNull()) Visit(*field);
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

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::ReadValue(const TField& Field) const {
  const double value = Field.AsFloat();
  // Dividing a finite double by 1 is exact; this is the common case, and
  // every value of every pass comes through here.
  if (FScaleBy == 1.0 && std::isfinite(value)) return value;
  return StoreDouble(FDiv(value, FScaleBy));
}

template <class DataSetBase> bool TKestrelStatistics<DataSetBase>::LoadDataSet() {
  const TPassScope scope(FRunningPass, FAlive, kLoadingText);
  auto dialog = std::make_unique<TLazyGaugeDlg>();
  dialog->SetLabels(ProgressTitle());

  if (FShowCalcProgress == TBoolPlus::Prompt && this->RecordCount() > 1000) {
    const TModalResult answer =
        MessageDlg("Large dataset. Show progress\n\r during loading or calculating.",
                   TMsgDlgType::mtConfirmation, mbYes | mbNo);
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

  const double first = ReadValue(field);
  FMaximum = first;
  FMinimum = first;

  FTotal = 0;
  std::int32_t count = 0;
  this->FirstReading(field);
  while (!this->Eof()) {
    if (!field.IsNull()) {
      ++count;
      const double v = ReadValue(field);
      if (dialog->Reporting()) {
        dialog->SetGaugeProgress(GaugeKind::Horizontal, Fraction(count, this->RecordCount()),
                                 kLoadingText);
        scope.Check();
      }
      if (count <= StoreCapacity) FValues[count] = v;
      FTotal = AddToDouble(FTotal, v);
      if (v > FMaximum) FMaximum = v;
      if (v < FMinimum) FMinimum = v;
    }
    this->Next();
  }
  this->First();

  GetdsClasses();

  guard.EnableControls();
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
  if (GetdsLoaded()) FMean = StoreDouble(FDiv(GetdsTotal(), GetdsDataCount()));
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
  auto report = [&] {
    if (!dialog->Reporting()) return;
    dialog->SetGaugeProgress(GaugeKind::Round, Fraction(n, this->RecordCount()), TPass::Text());
    check();
  };
  detail::WalkValues(*this, FStatFieldName, [&](const TField& Field) {
    double v;
    if constexpr (TPass::ReadsFirst) {
      v = ReadValue(Field);
      report();
    } else {
      report();
      v = ReadValue(Field);
    }
    if constexpr (TPass::CountsClasses)
      Pass.Consume(v, *counter);
    else
      Pass.Consume(v);
    ++n;
  });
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
  FStdDev = StoreDouble(FSqrt(FVariance));
  return FStdDev;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsCoeffVariation() {
  const double stdDev = GetdsStdDev();
  const double mean = GetdsMean();
  FCoeffVariation = StoreDouble(FMul(FDiv(stdDev, mean), 100));
  return FCoeffVariation;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsRange() {
  FRange = StoreDouble(FSub(FMaximum, FMinimum));
  return FRange;
}

template <class DataSetBase> std::string TKestrelStatistics<DataSetBase>::GetdsSkewSign() const {
  switch (sgn(FMu3)) {
  case -1: return "(-)";
  case 1: return "(+)";
  default: return "(0)";
  }
}

// ---- Median and mode ----------------------------------------------------------------

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsMedian() {
  if (FMedianDone) return FMedian;
  if (GetdsDataCount() > StoreCapacity)
    MessageDlg("Median is calculated based on\n\ronly the first " + IntToStr(StoreCapacity) +
                   " records.",
               TMsgDlgType::mtWarning, mbOK);
  const int n = static_cast<int>(kes::min(GetdsDataCount(), StoreCapacity));
  sortDataset(FValues.Data(), FSortedValues.Data(), n);
  const int h = n / 2;
  if (n % 2 != 0)
    FMedian = FSortedValues[h + 1];
  else
    FMedian = StoreDouble(FDiv(FAdd(FSortedValues[h], FSortedValues[h + 1]), 2));
  FMedianDone = true;
  return FMedian;
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::ComputeMode(const TWideClassCounts& Count,
                                                  const TClassValues& Start,
                                                  const TClassValues& End, Word NumClasses,
                                                  double& Mode, std::uint32_t& ModeClass) {
  std::uint32_t best = Count[1];
  int m = 1;
  for (int k = 2; k <= NumClasses; ++k) {
    if (Count[k] > best) {
      best = Count[k];
      m = k;
    }
  }
  Mode = StoreDouble(FDiv(FAdd(End[m], Start[m]), 2));
  ModeClass = best;
}

template <class DataSetBase> double TKestrelStatistics<DataSetBase>::GetdsMode() {
  ComputeMode(FClassCount, FClassStart, FClassEnd, FFreqClasses, FMode, FModeClass);
  for (int i = 0; i <= 7; ++i) {
    TFreqClassDataWide& e = FClassCache[i];
    ComputeMode(e.ClassCount, e.ClassStart, e.ClassEnd, e.NumClasses, e.Mode, e.ModeClass);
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

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::ComputeBounds(const detail::TClassTable& T) {
  const int C = *T.NumClasses;
  const double r = StoreDouble(FSub(FMaximum, FMinimum));
  FRange = r;
  const double w = StoreDouble(FAdd(FDiv(r, C), r));
  TClassValues& start = *T.Start;
  TClassValues& end = *T.End;
  start[1] = StoreDouble(FSub(FMinimum, FDiv(w, 2 * static_cast<Extended>(C))));
  end[1] = StoreDouble(FAdd(FDiv(w, C), start[1]));
  for (int k = 2; k <= C; ++k) {
    start[k] = end[k - 1];
    end[k] = StoreDouble(FAdd(FDiv(w, C), start[k]));
  }
}

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::GetdsClasses() {
  ComputeBounds(CurrentTable());
  for (int i = 0; i <= 7; ++i) ComputeBounds(CacheTable(i));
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
