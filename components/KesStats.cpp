#include "components/KesStats.h"

#include "components/internal/DeviationPowers.h"

#include "components/KesGaugeLazy.h"
#include "components/KesWindows.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/FloatMath.h"
#include "platform/rtl/Published.h"
#include "platform/rtl/Screen.h"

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
// normal path the pass restores them itself, in its own order.
class TPassGuard {
public:
  explicit TPassGuard(TDataSet& DataSet) : FDataSet(DataSet) {}
  ~TPassGuard() {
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

// Rebuilds percentages, cumulative percentages and the totals row of a table
// with C classes from its counts. The totals row's own percentage is taken
// after its count is summed, so it is the share of all values that fell into
// some class.
void RebuildPercentages(const TClassTable& T, int C, std::int32_t DataCount) {
  TClassCounts& count = *T.Count;
  TClassValues& percent = *T.Percent;
  TClassValues& cum = *T.CumPercent;
  count[C + 1] = 0;
  for (int k = 1; k <= C + 1; ++k) {
    percent[k] = StoreDouble(FMul(FDiv(count[k], DataCount), 100));
    cum[k] = k == 1 ? percent[k] : StoreDouble(FAdd(percent[k], cum[k - 1]));
    if (k <= C) count[C + 1] = ToWord(static_cast<long long>(count[C + 1]) + count[k]);
  }
}

// Counts one value into a table the plain way: every class is tested, and
// the percentages are rebuilt at once.
void CountValue(const TClassTable& T, double Value, std::int32_t DataCount) {
  const int C = *T.NumClasses;
  for (int k = 1; k <= C; ++k)
    if ((*T.Start)[k] <= Value && Value < (*T.End)[k])
      (*T.Count)[k] = ToWord(static_cast<long long>((*T.Count)[k]) + 1);
  RebuildPercentages(T, C, DataCount);
}

// Counts the values of one class-counting pass into several tables at once.
// The observable result is that of CountValue per table and value; the work
// is not. Where a table's bounds are ascending and contiguous (as the load
// leaves them), a value's class is found from its offset over the class
// width and checked against the bounds, tables with the same bounds share
// that look-up, and percentages are rebuilt once, when the counter is done,
// instead of after every value: they depend only on the final counts. Where
// a value would fail (a count or totals row past 65,535, or no loaded count
// to divide by), the table's percentages are brought up to date first and
// CountValue runs, so the error and everything stored before it are exactly
// those of the plain way.
class TClassCounter {
public:
  static constexpr int MaxTables = 9;

  TClassCounter(const TClassTable* Tables, int TableCount, std::int32_t DataCount)
      : FCount(TableCount), FDataCount(DataCount) {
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
        CountValue(s.T, Value, FDataCount);
        continue;
      }
      const int k = s.Twin >= 0 ? found[static_cast<std::size_t>(s.Twin)] : FindClass(s, Value);
      found[static_cast<std::size_t>(i)] = k;
      if (k == 0) continue;
      if (s.Counts[k - 1] == 65535 || s.Sum == 65535) {
        FlushOne(s);
        CountValue(s.T, Value, FDataCount);  // raises the range-check error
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
    bool Flushed = false;  // percentages already rebuilt in this flush
    unsigned Sum = 0;
    int Twin = -1;  // an earlier table with the same bounds, or -1
    Word* Counts = nullptr;
    const double* Start = nullptr;
    const double* End = nullptr;
    double Origin = 0;  // start of class 1
    double Scale = 0;   // classes per unit of value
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
    int k = guess < S.C ? static_cast<int>(guess) : S.C - 1;  // 0-based
    while (k > 0 && Value < S.Start[k]) --k;
    while (k + 1 < S.C && Value >= S.End[k]) ++k;
    return S.Start[k] <= Value && Value < S.End[k] ? k + 1 : 0;
  }

  // Tables counted the plain way rebuild their percentages as they go.
  void FlushOne(TState& S) {
    if (!S.Fast || S.Flushed) return;
    S.Flushed = true;
    RebuildPercentages(S.T, S.C, FDataCount);
  }

  std::array<TState, MaxTables> FStates{};
  int FCount;
  std::int32_t FDataCount;
  bool FAllFast = true;
  bool FDirty = false;  // a value was counted since the last flush
};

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

template <class DataSetBase>
TKestrelStatistics<DataSetBase>::~TKestrelStatistics() {
  // The owned windows go in this order, before the dataset base.
  FClassDisplayForm.reset();
  FPlotForm.reset();
}

// ---- Display ------------------------------------------------------------------

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::Output() {
  LoadWindowLibrary();
  TDataSet* self = this;
  StatisticsWindows()->ShowOutput(self);
}

// A component made before the window library was loaded gets its window at
// its first showing.
template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::FrequencyDisplay() {
  if (!FClassDisplayForm) {
    LoadWindowLibrary();
    FClassDisplayForm = StatisticsWindows()->CreateClassDisplay();
  }
  TDataSet* self = this;
  FClassDisplayForm->Show(self);
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::SummaryChart() {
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

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::SetdsScaleFactor(double Value) {
  if (std::fabs(Value) <= 0.0001) {
    MessageDlg("Cannot Scale by 0.", TMsgDlgType::mtError, mbOK);
    FScaleBy = 1.0;
  } else {
    FScaleBy = Value;
  }
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::SetdsFreqClasses(Word Value) {
  const Word classes = Value <= MaxClasses ? Value : static_cast<Word>(MaxClasses);
  FFreqClasses = classes;
  FClassCache[0].NumClasses = classes;
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::SetdsMaxPlotCount(Word Value) {
  FRecordPlotCount = static_cast<Word>(kes::min(Value, static_cast<double>(StoreCapacity)));
}

// ---- Numeric fields and lifecycle ---------------------------------------------

template <class DataSetBase>
TStringList& TKestrelStatistics<DataSetBase>::GetNumericFields() {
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

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::Initialize() {
  GetNumericFields();
  FLoaded = false;
  FMedianDone = false;
  FVarianceDone = false;
  FSkewDone = false;
  FKurtosisDone = false;
}

// ---- Loading ----------------------------------------------------------------------

template <class DataSetBase>
std::string TKestrelStatistics<DataSetBase>::ProgressTitle() const {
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

template <class DataSetBase>
bool TKestrelStatistics<DataSetBase>::LoadDataSet() {
  auto dialog = std::make_unique<TLazyGaugeDlg>();
  dialog->SetLabels(ProgressTitle());

  if (FShowCalcProgress == TBoolPlus::Prompt && this->RecordCount() > 1000) {
    FProgressAccepted = MessageDlg("Large dataset. Show progress\n\r during loading or calculating.",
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

template <class DataSetBase>
bool TKestrelStatistics<DataSetBase>::GetdsLoaded() {
  if (!FLoaded) FLoaded = LoadDataSet();
  return FLoaded;
}

template <class DataSetBase>
int TKestrelStatistics<DataSetBase>::GetdsDataCount() {
  return GetdsLoaded() ? FDataCount : -1;
}

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsTotal() {
  return GetdsLoaded() ? FTotal : 0;
}

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsMean() {
  FMean = 0;
  if (GetdsLoaded()) FMean = StoreDouble(FDiv(GetdsTotal(), GetdsDataCount()));
  return FMean;
}

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsValue(Word Index) {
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
void TKestrelStatistics<DataSetBase>::RunMomentPass(TMomentPass Pass) {
  const bool countsClasses = Pass == TMomentPass::Moments || Pass == TMomentPass::Variance;
  const std::string* text = &kMomentsText;
  switch (Pass) {
  case TMomentPass::Moments: text = &kMomentsText; break;
  case TMomentPass::Variance: text = &kVarianceText; break;
  case TMomentPass::Skew: text = &kSkewText; break;
  case TMomentPass::Kurtosis: text = &kKurtosisText; break;
  }

  auto dialog = std::make_unique<TLazyGaugeDlg>();
  TPassGuard guard(*this);
  const bool show = FShowCalcProgress == TBoolPlus::Always || FProgressAccepted;
  auto showOrWait = [&] {
    if (show)
      dialog->Show();
    else
      Screen().SetCursor(crHourGlass);
  };
  if (Pass == TMomentPass::Variance) {
    showOrWait();
    dialog->SetLabels(ProgressTitle());
  } else {
    dialog->SetLabels(ProgressTitle());
    showOrWait();
  }
  guard.DisableControls();

  if (countsClasses) ClearClassCounts();

  double sum2 = 0, sum3 = 0, sum4 = 0;
  long long n = 0;
  const double mean = FMean;

  std::optional<detail::TClassCounter> counter;
  if (countsClasses) {
    std::array<detail::TClassTable, detail::TClassCounter::MaxTables> tables{};
    tables[0] = CurrentTable();
    for (int i = 0; i <= 7; ++i) tables[static_cast<std::size_t>(i) + 1] = CacheTable(i);
    counter.emplace(tables.data(), 9, FDataCount);
  }

  // A walk that reads the analysed field alone; without the field, the
  // look-up below fails as it always has.
  if (const TField* known = this->FindField(FStatFieldName))
    this->FirstReading(*known);
  else
    this->First();
  // Looked up at the first record, so an empty dataset never asks for it.
  const TField* fieldPtr = nullptr;
  while (!this->Eof()) {
    if (!fieldPtr) fieldPtr = &this->FieldByName(FStatFieldName);
    const TField& field = *fieldPtr;
    if (!field.IsNull()) {
      if (Pass == TMomentPass::Moments) {
        const double v = ReadValue(field);
        if (dialog->Reporting())
          dialog->SetGaugeProgress(GaugeKind::Round, Fraction(n, this->RecordCount()), *text);
        const double d = SubToDouble(v, mean);
        const detail::TDeviationPowers p = detail::DeviationPowers(d);
        sum2 = AddToDouble(sum2, p.P2);
        sum3 = AddToDouble(sum3, p.P3);
        sum4 = AddToDouble(sum4, p.P4);
        counter->Count(v);
      } else {
        if (dialog->Reporting())
          dialog->SetGaugeProgress(GaugeKind::Round, Fraction(n, this->RecordCount()), *text);
        const double v = ReadValue(field);
        if (countsClasses) counter->Count(v);
        const double d = SubToDouble(v, mean);
        switch (Pass) {
        case TMomentPass::Variance: sum2 = StoreDouble(FAdd(sum2, FMul(d, d))); break;
        case TMomentPass::Skew: sum3 = AddToDouble(sum3, raiseTo(3, d)); break;
        case TMomentPass::Kurtosis: sum4 = AddToDouble(sum4, raiseTo(4, d)); break;
        case TMomentPass::Moments: break;
        }
      }
      ++n;
    }
    this->Next();
  }
  this->First();
  guard.EnableControls();
  if (counter) counter->Flush();

  const Extended divisor = static_cast<Extended>(n - 1);
  auto skewFromMu3 = [&] {
    FSkew = StoreDouble(FDiv(raiseTo(2, FMu3), raiseTo(3, FVariance)));
  };
  auto kurtosisFromMu4 = [&] {
    FKurtosis = StoreDouble(FDiv(FMu4, FMul(FVariance, FVariance)));
  };
  switch (Pass) {
  case TMomentPass::Moments:
    FVariance = StoreDouble(FDiv(sum2, divisor));
    FMu3 = StoreDouble(FDiv(sum3, divisor));
    FMu4 = StoreDouble(FDiv(sum4, divisor));
    skewFromMu3();
    kurtosisFromMu4();
    FVarianceDone = true;
    FKurtosisDone = true;
    FSkewDone = true;
    break;
  case TMomentPass::Variance:
    FVariance = StoreDouble(FDiv(sum2, divisor));
    FVarianceDone = true;
    break;
  case TMomentPass::Skew:
    FMu3 = StoreDouble(FDiv(sum3, divisor));
    skewFromMu3();
    FSkewDone = true;
    break;
  case TMomentPass::Kurtosis:
    FMu4 = StoreDouble(FDiv(sum4, divisor));
    kurtosisFromMu4();
    FKurtosisDone = true;
    break;
  }

  dialog.reset();
  Screen().SetCursor(crDefault);
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::CalculateMoments() {
  RunMomentPass(TMomentPass::Moments);
}

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsVariance() {
  if (!FVarianceDone) RunMomentPass(TMomentPass::Variance);
  Screen().SetCursor(crDefault);
  return FVariance;
}

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsSkew() {
  if (!FSkewDone) RunMomentPass(TMomentPass::Skew);
  Screen().SetCursor(crDefault);
  return FSkew;
}

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsKurtosis() {
  if (!FKurtosisDone) RunMomentPass(TMomentPass::Kurtosis);
  Screen().SetCursor(crDefault);
  return FKurtosis;
}

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsStdDev() {
  FStdDev = StoreDouble(FSqrt(FVariance));
  return FStdDev;
}

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsCoeffVariation() {
  const double stdDev = GetdsStdDev();
  const double mean = GetdsMean();
  FCoeffVariation = StoreDouble(FMul(FDiv(stdDev, mean), 100));
  return FCoeffVariation;
}

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsRange() {
  FRange = StoreDouble(FSub(FMaximum, FMinimum));
  return FRange;
}

template <class DataSetBase>
std::string TKestrelStatistics<DataSetBase>::GetdsSkewSign() const {
  switch (sgn(FMu3)) {
  case -1: return "(-)";
  case 1: return "(+)";
  default: return "(0)";
  }
}

// ---- Median and mode ----------------------------------------------------------------

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsMedian() {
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
void TKestrelStatistics<DataSetBase>::ComputeMode(const TClassCounts& Count,
                                                  const TClassValues& Start,
                                                  const TClassValues& End, Word NumClasses,
                                                  double& Mode, Word& ModeClass) {
  Word best = Count[1];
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

template <class DataSetBase>
double TKestrelStatistics<DataSetBase>::GetdsMode() {
  ComputeMode(FClassCount, FClassStart, FClassEnd, FFreqClasses, FMode, FModeClass);
  for (int i = 0; i <= 7; ++i) {
    detail::TClassCacheEntry& e = FClassCache[i];
    ComputeMode(e.ClassCount, e.ClassStart, e.ClassEnd, e.NumClasses, e.Mode, e.ModeClass);
  }
  return FMode;
}

// ---- Frequency classes and the class cache ----------------------------------------

template <class DataSetBase>
detail::TClassTable TKestrelStatistics<DataSetBase>::CurrentTable() {
  return {&FFreqClasses, &FClassCount, &FClassStart, &FClassEnd, &FClassPercent,
          &FClassCumPercent};
}

template <class DataSetBase>
detail::TClassTable TKestrelStatistics<DataSetBase>::CacheTable(int Index) {
  detail::TClassCacheEntry& e = FClassCache[Index];
  return {&e.NumClasses, &e.ClassCount, &e.ClassStart, &e.ClassEnd, &e.ClassPercent,
          &e.ClassCumPercent};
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

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::GetdsClasses() {
  ComputeBounds(CurrentTable());
  for (int i = 0; i <= 7; ++i) ComputeBounds(CacheTable(i));
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::ClearClassCounts() {
  for (int k = 1; k <= FFreqClasses; ++k) FClassCount[k] = 0;
  for (int i = 0; i <= 7; ++i) {
    detail::TClassCacheEntry& e = FClassCache[i];
    for (int k = 1; k <= e.NumClasses; ++k) e.ClassCount[k] = 0;
  }
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::PlaceClass(double Value) {
  detail::CountValue(CurrentTable(), Value, FDataCount);
  detail::CountValue(CacheTable(0), Value, FDataCount);
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::CacheClass(double Value, int Index) {
  detail::CountValue(CacheTable(Index), Value, FDataCount);
}

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::SetClassDataFromCache(int Index) {
  const detail::TClassCacheEntry& e = FClassCache[Index];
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
  const detail::TClassCacheEntry& e = FClassCache[Index];
  TFreqClassData r{};
  r.NumClasses = e.NumClasses;
  r.ModeClass = e.ModeClass;
  r.Mode = e.Mode;
  for (int k = 1; k <= MaxClasses + 1; ++k) {
    r.ClassStart[k] = e.ClassStart[k];
    r.ClassEnd[k] = e.ClassEnd[k];
    r.ClassPercent[k] = e.ClassPercent[k];
    r.ClassCumPercent[k] = e.ClassCumPercent[k];
  }
  r.ClassCount = e.ClassCount;
  return r;
}

// ---- Summary -------------------------------------------------------------------------

template <class DataSetBase>
void TKestrelStatistics<DataSetBase>::Summarize() {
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
