#include <kestrel/components/KesStats.h>

#include "internal/DeviationPowers.h"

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
// controls, the cursor, (through its own unique_ptr) the dialog, and the
// dataset (see AfterFailedPass); the pass's own error goes on. On the normal
// path the pass restores them itself, in its own order.
class TPassGuard {
public:
  explicit TPassGuard(TDataSet& DataSet)
      : FDataSet(DataSet), FExceptions(std::uncaught_exceptions()) {}
  ~TPassGuard() {
    if (std::uncaught_exceptions() > FExceptions) FDataSet.AfterFailedPass();
    EnableControls();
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
  int FExceptions;
  bool FDisabled = false;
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

constexpr std::uint32_t kNarrowLimit = 65535;
constexpr std::uint32_t kWideLimit = 4294967295u;

// A count narrowed to what its table may hold: past Limit, the range-check
// error of the platform's own narrowing to that width.
std::uint32_t NarrowCount(long long Value, std::uint32_t Limit) {
  if (Limit == kNarrowLimit) return ToWord(Value);
  if (Value < 0 || Value > Limit)
    throw ERangeError("Range check error: " + IntToStr(Value) + " does not fit in 0.." +
                      IntToStr(Limit));
  return static_cast<std::uint32_t>(Value);
}

// Rebuilds percentages, cumulative percentages and the totals row of a table
// with C classes from its counts. The totals row's own percentage is taken
// after its count is summed, so it is the share of all values that fell into
// some class.
void RebuildPercentages(const TClassTable& T, int C, std::int32_t DataCount, std::uint32_t Limit) {
  TWideClassCounts& count = *T.Count;
  TClassValues& percent = *T.Percent;
  TClassValues& cum = *T.CumPercent;
  count[C + 1] = 0;
  for (int k = 1; k <= C + 1; ++k) {
    percent[k] = StoreDouble(FMul(FDiv(count[k], DataCount), 100));
    cum[k] = k == 1 ? percent[k] : StoreDouble(FAdd(percent[k], cum[k - 1]));
    if (k <= C) count[C + 1] = NarrowCount(static_cast<long long>(count[C + 1]) + count[k], Limit);
  }
}

// Counts one value into a table the plain way: every class is tested, and
// the percentages are rebuilt at once.
void CountValue(const TClassTable& T, double Value, std::int32_t DataCount, std::uint32_t Limit) {
  const int C = *T.NumClasses;
  for (int k = 1; k <= C; ++k)
    if ((*T.Start)[k] <= Value && Value < (*T.End)[k])
      (*T.Count)[k] = NarrowCount(static_cast<long long>((*T.Count)[k]) + 1, Limit);
  RebuildPercentages(T, C, DataCount, Limit);
}

// Counts the values of one class-counting pass into several tables at once.
// The observable result is that of CountValue per table and value; the work
// is not. Where a table's bounds are ascending and contiguous (as the load
// leaves them), a value's class is found from its offset over the class
// width and checked against the bounds, tables with the same bounds share
// that look-up, and percentages are rebuilt once, when the counter is done,
// instead of after every value: they depend only on the final counts. Where
// a value would fail (a count or totals row past its limit, or no loaded
// count to divide by), the table's percentages are brought up to date first and
// CountValue runs, so the error and everything stored before it are exactly
// those of the plain way.
class TClassCounter {
public:
  static constexpr int MaxTables = 9;

  TClassCounter(const TClassTable* Tables, int TableCount, std::int32_t DataCount,
                std::uint32_t Limit)
      : FCount(TableCount), FDataCount(DataCount), FLimit(Limit) {
    for (int i = 0; i < FCount; ++i) {
      TState& s = FStates[static_cast<std::size_t>(i)];
      s.T = Tables[i];
      s.C = *s.T.NumClasses;
      s.Fast = DataCount > 0 && IsAscending(s.T, s.C);
      FAllFast = FAllFast && s.Fast;
      if (!s.Fast) continue;
      s.Counts = s.T.Count->Data();
      s.Start = s.T.Start->Data();
      s.End = s.T.End->Data();
      for (int k = 0; k < s.C; ++k) s.Sum += s.Counts[k];
      if (s.C > 0) {
        const double span = s.End[s.C - 1] - s.Start[0];
        s.Origin = s.Start[0];
        s.Scale = span > 0 ? s.C / span : 0;
      }
      for (int j = 0; j < i && s.Twin < 0; ++j) {
        const TState& o = FStates[static_cast<std::size_t>(j)];
        if (o.Fast && o.Twin < 0 && o.C == s.C && std::equal(s.Start, s.Start + s.C, o.Start) &&
            std::equal(s.End, s.End + s.C, o.End))
          s.Twin = j;
      }
    }
  }

  // Brings every table's percentages up to date, also when an error leaves
  // the pass early.
  ~TClassCounter() { Flush(); }
  TClassCounter(const TClassCounter&) = delete;
  TClassCounter& operator=(const TClassCounter&) = delete;

  void Count(double Value) {
    FDirty = true;
    std::array<int, MaxTables> found;
    for (int i = 0; i < FCount; ++i) {
      TState& s = FStates[static_cast<std::size_t>(i)];
      if (!FAllFast && !s.Fast) {
        CountValue(s.T, Value, FDataCount, FLimit);
        continue;
      }
      const int k = s.Twin >= 0 ? found[static_cast<std::size_t>(s.Twin)] : FindClass(s, Value);
      found[static_cast<std::size_t>(i)] = k;
      if (k == 0) continue;
      if (s.Counts[k - 1] == FLimit || s.Sum == FLimit) {
        FlushOne(s);
        CountValue(s.T, Value, FDataCount, FLimit); // raises the range-check error
        continue;
      }
      ++s.Counts[k - 1];
      ++s.Sum;
    }
  }

  void Flush() {
    if (!FDirty) return;
    FDirty = false;
    for (int i = 0; i < FCount; ++i) {
      TState& s = FStates[static_cast<std::size_t>(i)];
      FlushOne(s);
      s.Flushed = false;
    }
  }

private:
  struct TState {
    TClassTable T{};
    int C = 0;
    bool Fast = false;
    bool Flushed = false; // percentages already rebuilt in this flush
    std::uint32_t Sum = 0;
    int Twin = -1; // an earlier table with the same bounds, or -1
    std::uint32_t* Counts = nullptr;
    const double* Start = nullptr;
    const double* End = nullptr;
    double Origin = 0; // start of class 1
    double Scale = 0; // classes per unit of value
  };

  static bool IsAscending(const TClassTable& T, int C) {
    if (C > MaxClasses) return false;
    const double* start = T.Start->Data();
    const double* end = T.End->Data();
    for (int k = 0; k < C; ++k) {
      if (!(start[k] <= end[k])) return false;
      if (k + 1 < C && !(end[k] == start[k + 1])) return false;
    }
    return true;
  }

  // The class (1-based) whose [start, end) holds Value, or 0. The classes
  // are of equal width but for rounding, so the offset nearly always names
  // the class at once; near a bound it may name a neighbour, and the bounds
  // decide.
  static int FindClass(const TState& S, double Value) {
    const double guess = (Value - S.Origin) * S.Scale;
    if (guess >= 0 && guess < S.C) {
      const int k = static_cast<int>(guess);
      if (S.Start[k] <= Value && Value < S.End[k]) return k + 1;
    }
    if (S.C == 0 || !(Value >= S.Start[0]) || !(Value < S.End[S.C - 1])) return 0;
    int k = guess < S.C ? static_cast<int>(guess) : S.C - 1; // 0-based
    while (k > 0 && Value < S.Start[k]) --k;
    while (k + 1 < S.C && Value >= S.End[k]) ++k;
    return S.Start[k] <= Value && Value < S.End[k] ? k + 1 : 0;
  }

  // Tables counted the plain way rebuild their percentages as they go.
  void FlushOne(TState& S) {
    if (!S.Fast || S.Flushed) return;
    S.Flushed = true;
    RebuildPercentages(S.T, S.C, FDataCount, FLimit);
  }

  std::array<TState, MaxTables> FStates{};
  int FCount;
  std::int32_t FDataCount;
  std::uint32_t FLimit;
  bool FAllFast = true;
  bool FDirty = false; // a value was counted since the last flush
};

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
    : DataSetBase(AOwner), dsMinimum(FMinimum), dsMaximum(FMaximum) {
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
  auto dialog = std::make_unique<TLazyGaugeDlg>();
  dialog->SetLabels(ProgressTitle());

  if (FShowCalcProgress == TBoolPlus::Prompt && this->RecordCount() > 1000) {
    FProgressAccepted =
        MessageDlg("Large dataset. Show progress\n\r during loading or calculating.",
                   TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
  } else {
    FProgressAccepted = false;
  }

  TPassGuard guard(*this);
  if (FShowCalcProgress == TBoolPlus::Always || FProgressAccepted)
    dialog->Show();
  else
    Screen().SetCursor(crHourGlass);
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
      if (dialog->Reporting())
        dialog->SetGaugeProgress(GaugeKind::Horizontal, Fraction(count, this->RecordCount()),
                                 kLoadingText);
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
  auto dialog = std::make_unique<TLazyGaugeDlg>();
  TPassGuard guard(*this);
  const bool show = FShowCalcProgress == TBoolPlus::Always || FProgressAccepted;
  auto showOrWait = [&] {
    if (show)
      dialog->Show();
    else
      Screen().SetCursor(crHourGlass);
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

  long long n = 0;
  auto report = [&] {
    if (dialog->Reporting())
      dialog->SetGaugeProgress(GaugeKind::Round, Fraction(n, this->RecordCount()), TPass::Text());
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

template <class DataSetBase> void TKestrelStatistics<DataSetBase>::Summarize() {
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
