#pragma once
// The statistics of one subject of a shared walk: one of several fields, or
// one group of a field, summarised together with the others in one walk of
// the dataset per pass (KesFieldSet.cpp). The figure set's steps run on this
// object as on a component; where a step needs a pass that has not been
// walked yet, it stops with TPassNeeded, the driver walks that pass for
// every subject that waits for one, and the steps run again from the start.
// A pass runs once: a step that asks again for a pass already walked gets
// its outcome (its error, or the state it left), so running the steps again
// gives what running them once over a dataset of the subject's values alone
// gives. The values reach the same state objects, in the same order, as the
// component's passes; so every figure is the component's, bit for bit.
//
// Memory grows with what the subject holds: the value store only as its
// values come (to the 10,000 the median reads), the class tables once the
// first pass has ended.

#include "MomentsRunner.h"
#include "Passes.h"

#include <kestrel/components/KesFigures.h>
#include <kestrel/components/KesStats.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kes::detail {

enum class TPassKind { Load, Moments, Variance, Skew, Kurtosis, Classes };
inline constexpr std::size_t kPassKinds = 6;

// Raised through the figure set's steps by a pass not walked yet. Not an
// Exception: no step's error handling takes it.
struct TPassNeeded {
  TPassKind Kind;
};

// The sorted copy that a median needs, shared by the subjects of one walk.
struct TMedianScratch {
  TStaticArray<double, 1, StoreCapacity> Values;
  TStaticArray<double, 1, StoreCapacity> Sorted;
};

class TSubjectStatistics {
public:
  TSubjectStatistics(std::string Field, double ScaleBy, Word FreqClasses, std::uint32_t Limit,
                     bool KeepAll, TMedianScratch& Scratch)
      : FField(std::move(Field)), FScaleBy(ScaleBy), FFreqClasses(FreqClasses), FLimit(Limit),
        FKeepAll(KeepAll), FScratch(Scratch) {}
  TSubjectStatistics(const TSubjectStatistics&) = delete;
  TSubjectStatistics& operator=(const TSubjectStatistics&) = delete;

  // ---- What the figure set's steps read ---------------------------------

  const std::string& StatFieldName() const noexcept { return FField; }
  double ScaleBy() const noexcept { return FScaleBy; }
  Word FreqClasses() const noexcept { return FFreqClasses; }
  std::span<const double> Values() const noexcept { return FAll; }
  long long Records() const noexcept { return FRecords; }
  // The steps run again from the start: nothing walked is forgotten.
  void Initialize() noexcept {}

  bool GetdsLoaded() {
    Served(TPassKind::Load);
    return FLoaded;
  }
  const TLoadFigures& LastLoad() const noexcept { return FLastLoad; }
  int GetdsDataCount() { return GetdsLoaded() ? FDataCount : -1; }
  double GetdsTotal() { return GetdsLoaded() ? FTotal : 0; }
  double GetdsMean() {
    FMean = 0;
    if (GetdsLoaded()) FMean = MeanOf(GetdsTotal(), GetdsDataCount());
    return FMean;
  }
  double GetdsValue(Word Index) const {
    return Index >= 1 && Index <= FStore.size() ? FStore[Index - 1u] : 0;
  }

  void CalculateMoments() { Served(TPassKind::Moments); }
  void CountClasses() { Served(TPassKind::Classes); }
  double GetdsVariance() {
    if (!FVarianceDone) Served(TPassKind::Variance);
    return FVariance;
  }
  double GetdsSkew() {
    if (!FSkewDone) Served(TPassKind::Skew);
    return FSkew;
  }
  double GetdsKurtosis() {
    if (!FKurtosisDone) Served(TPassKind::Kurtosis);
    return FKurtosis;
  }
  double GetdsMu3() const noexcept { return FMu3; }
  double GetdsMu4() const noexcept { return FMu4; }
  double GetdsStdDev() {
    FStdDev = StdDevOf(FVariance);
    return FStdDev;
  }
  double GetdsCoeffVariation() {
    const double stdDev = GetdsStdDev();
    const double mean = GetdsMean();
    return CoeffVariationOf(stdDev, mean);
  }
  double GetdsRange() {
    FRange = RangeOf(FMinimum, FMaximum);
    return FRange;
  }
  std::string GetdsSkewSign() const { return SkewSignOf(FMu3); }
  // With the component's warning past the store's capacity, once.
  double GetdsMedian() {
    if (FMedianDone) return FMedian;
    if (GetdsDataCount() > StoreCapacity)
      MessageDlg("Median is calculated based on\n\ronly the first " + IntToStr(StoreCapacity) +
                     " records.",
                 TMsgDlgType::mtWarning, mbOK);
    if (FMedianPrepared) {
      if (FMedianError) std::rethrow_exception(FMedianError);
      FMedian = FPreparedMedian;
      FMedianDone = true;
      return FMedian;
    }
    const int n = static_cast<int>(kes::min(GetdsDataCount(), StoreCapacity));
    for (int i = 1; i <= n; ++i) FScratch.Values[i] = FStore[static_cast<std::size_t>(i) - 1];
    FMedian = MedianOfStore(FScratch.Values, FScratch.Sorted, n);
    FMedianDone = true;
    return FMedian;
  }
  double GetdsMode() {
    TClassArrays& c = *FClasses;
    ComputeMode(c.Count, c.Start, c.End, FFreqClasses, FMode, FModeClass);
    for (TFreqClassDataWide& e : c.Cache)
      ComputeMode(e.ClassCount, e.ClassStart, e.ClassEnd, e.NumClasses, e.Mode, e.ModeClass);
    return FMode;
  }
  TFreqClassDataWide GetdsCachedFreqDataWide(Word Index) const { return FClasses->Cache.at(Index); }

  const double& dsMinimum = FMinimum;
  const double& dsMaximum = FMaximum;

  // ---- What the walk drives -----------------------------------------------

  // Starts Kind for the walk about to begin.
  void BeginPass(TPassKind Kind) {
    FRunner.reset();
    FPass = Kind;
    FActive = true;
    FN = 0;
    switch (Kind) {
    case TPassKind::Load:
      FLastLoad.Ended = false;
      FLoad.emplace(FStore, FTotal, FMinimum, FMaximum, FKeepAll ? &FAll : nullptr);
      FStarted = false;
      return;
    case TPassKind::Moments: FStep = TMomentsStep{FMean}; break;
    case TPassKind::Variance: FStep = TVarianceStep{FMean}; break;
    case TPassKind::Skew: FStep = TSkewStep{FMean}; break;
    case TPassKind::Kurtosis: FStep = TKurtosisStep{FMean}; break;
    case TPassKind::Classes: FStep = TClassesStep{FMean}; break;
    }
    std::visit(
        [&](auto& step) {
          using TStep = std::decay_t<decltype(step)>;
          if constexpr (!std::is_same_v<TStep, std::monostate>) {
            if constexpr (TStep::CountsClasses) StartCounting();
          }
        },
        FStep);
  }
  // Works out the median of the store once the first pass has ended
  // without error, with Scratch, so that it can be done on another thread
  // than the steps' and for several subjects at once; GetdsMedian gives it
  // (or its error) after its warning, as it would have worked it out.
  void PrepareMedian(TMedianScratch& Scratch) noexcept {
    const TOutcome& load = FOutcomes[static_cast<std::size_t>(TPassKind::Load)];
    if (!load.Walked || load.Error || FMedianDone || FMedianPrepared) return;
    try {
      const int n = static_cast<int>(kes::min(FLoaded ? FDataCount : -1, StoreCapacity));
      for (int i = 1; i <= n; ++i) Scratch.Values[i] = FStore[static_cast<std::size_t>(i) - 1];
      FPreparedMedian = MedianOfStore(Scratch.Values, Scratch.Sorted, n);
    } catch (...) {
      FMedianError = std::current_exception();
    }
    FMedianPrepared = true;
  }
  // Once the figures are made: frees the store and the class tables.
  void Release() noexcept {
    std::vector<double>().swap(FStore);
    std::vector<double>().swap(FAll);
    FClasses.reset();
  }
  // The helper threads a moments pass of this subject may take beside the
  // thread that feeds it, for long runs of values; none: it takes them on
  // that thread alone.
  void SetRunHelpers(int Count) noexcept { FRunHelpers = Count; }
  // Whether the walk under way still feeds this subject: false once its
  // pass failed, and outside a walk.
  bool Active() const noexcept { return FActive; }
  // Records of the subject, their values null or not (the records read).
  void CountRecords(long long N) noexcept { FRecords += N; }
  // The subject's next values in record order, as its field reads them
  // (AsFloat), none null; a subject whose pass failed takes no more. The
  // values may have been read on another thread than this, after which
  // FailWith takes the error of a read that failed: the subject's pass
  // stops at that value, as it would have read it.
  void Take(std::span<const double> Read) {
    if (!FActive || Read.empty()) return;
    try {
      if (FPass == TPassKind::Load) {
        std::size_t i = 0;
        if (!FStarted) {
          const double v = ScaledValue(Read[0], FScaleBy);
          FLoad->Start(v);
          FStarted = true;
          FLoad->Consume(v);
          i = 1;
        }
        TLoadStateOf<std::vector<double>>& load = *FLoad;
        for (; i < Read.size(); ++i) load.Consume(ScaledValue(Read[i], FScaleBy));
        return;
      }
      // One look at the pass for all the values; FN counts each taken.
      std::visit(
          [&](auto& step) {
            using TStep = std::decay_t<decltype(step)>;
            if constexpr (!std::is_same_v<TStep, std::monostate>) {
              if constexpr (std::is_same_v<TStep, TMomentsStep>) {
                if (FRunHelpers > 0 && Read.size() >= TMomentsRunner::kShortestRun) {
                  if (!FRunner) FRunner.emplace(step, *FCounter, FScaleBy, FRunHelpers);
                  std::size_t failed = 0;
                  FN += FRunner->Run(Read.data(), Read.size(), failed);
                  return;
                }
              }
              for (const double read : Read) {
                const double v = ScaledValue(read, FScaleBy);
                if constexpr (TStep::CountsClasses)
                  step.Consume(v, *FCounter);
                else
                  step.Consume(v);
                ++FN;
              }
            }
          },
          FStep);
    } catch (...) {
      Fail(std::current_exception());
    }
  }
  void FailWith(std::exception_ptr Error) {
    if (FActive) Fail(std::move(Error));
  }
  // The walk ended: the pass stores its results.
  void EndPass() {
    if (!FActive) return;
    FActive = false;
    FRunner.reset();
    try {
      if (FPass == TPassKind::Load) {
        // With no values, the value at the end of data reads as 0.
        if (!FStarted) FLoad->Start(ScaledValue(0.0, FScaleBy));
        const std::int32_t count = FLoad->Count;
        FLoad.reset();
        FLastLoad = {true, count, FTotal, FMinimum, FMaximum};
        if (!FClasses) FClasses = std::make_unique<TClassArrays>(FFreqClasses);
        ComputeBounds(CurrentTable(), FMinimum, FMaximum, FRange);
        for (int i = 0; i <= 7; ++i) ComputeBounds(CacheTable(i), FMinimum, FMaximum, FRange);
        FDataCount = count;
        FLoaded = count > 1;
      } else {
        if (FCounter) FCounter->Flush();
        FCounter.reset();
        std::visit(
            [&](auto& step) {
              if constexpr (!std::is_same_v<std::decay_t<decltype(step)>, std::monostate>)
                step.Finish(static_cast<Extended>(FN - 1), Results());
            },
            FStep);
      }
      Outcome().Walked = true;
    } catch (...) {
      Outcome() = {true, std::current_exception()};
    }
  }

private:
  struct TOutcome {
    bool Walked = false;
    std::exception_ptr Error;
  };
  // The current table and class cache entries 0 to 7.
  struct TClassArrays {
    explicit TClassArrays(Word FreqClasses) {
      Cache[0].NumClasses = FreqClasses;
      constexpr std::array<Word, 7> presets = {5, 10, 15, 20, 25, 35, 50};
      for (std::size_t i = 0; i < presets.size(); ++i) Cache[i + 1].NumClasses = presets[i];
    }
    TWideClassCounts Count;
    TClassValues Start, End, Percent, CumPercent;
    std::array<TFreqClassDataWide, 8> Cache;
  };

  TOutcome& Outcome() { return FOutcomes[static_cast<std::size_t>(FPass)]; }

  // A pass walked gives its outcome; one not walked stops the steps.
  void Served(TPassKind Kind) {
    const TOutcome& o = FOutcomes[static_cast<std::size_t>(Kind)];
    if (!o.Walked) throw TPassNeeded{Kind};
    if (o.Error) std::rethrow_exception(o.Error);
  }

  void Fail(std::exception_ptr Error) {
    FActive = false;
    FRunner.reset();
    FLoad.reset();
    // The counter brings the percentages up to date as it goes, as the
    // component's does when its pass stops.
    try {
      FCounter.reset();
    } catch (...) {}
    Outcome() = {true, std::move(Error)};
  }

  TClassTable CurrentTable() {
    TClassArrays& c = *FClasses;
    return {&FFreqClasses, &c.Count, &c.Start, &c.End, &c.Percent, &c.CumPercent};
  }
  TClassTable CacheTable(int Index) {
    TFreqClassDataWide& e = FClasses->Cache.at(static_cast<std::size_t>(Index));
    return {&e.NumClasses, &e.ClassCount,   &e.ClassStart,
            &e.ClassEnd,   &e.ClassPercent, &e.ClassCumPercent};
  }
  void StartCounting() {
    TClassArrays& c = *FClasses;
    for (int k = 1; k <= FFreqClasses; ++k) c.Count[k] = 0;
    for (TFreqClassDataWide& e : c.Cache)
      for (int k = 1; k <= e.NumClasses; ++k) e.ClassCount[k] = 0;
    std::array<TClassTable, TClassCounter::MaxTables> tables{};
    tables[0] = CurrentTable();
    for (int i = 0; i <= 7; ++i) tables[static_cast<std::size_t>(i) + 1] = CacheTable(i);
    FCounter.emplace(tables.data(), 9, FDataCount, FLimit);
  }
  TMomentResults Results() {
    return {FVariance, FMu3, FMu4, FSkew, FKurtosis, FVarianceDone, FSkewDone, FKurtosisDone};
  }

  std::string FField;
  double FScaleBy;
  Word FFreqClasses;
  std::uint32_t FLimit;
  bool FKeepAll;
  TMedianScratch& FScratch;

  std::vector<double> FStore;
  std::vector<double> FAll;
  std::unique_ptr<TClassArrays> FClasses;
  long long FRecords = 0;
  double FMean = 0, FStdDev = 0, FVariance = 0, FMinimum = 0, FMaximum = 0, FMode = 0, FMu3 = 0,
         FMu4 = 0, FMedian = 0, FRange = 0, FSkew = 0, FKurtosis = 0, FTotal = 0;
  std::int32_t FDataCount = 0;
  bool FLoaded = false, FMedianDone = false, FVarianceDone = false, FSkewDone = false,
       FKurtosisDone = false;
  bool FMedianPrepared = false;
  double FPreparedMedian = 0;
  std::exception_ptr FMedianError;
  std::uint32_t FModeClass = 0;
  TLoadFigures FLastLoad;

  std::array<TOutcome, kPassKinds> FOutcomes{};
  TPassKind FPass = TPassKind::Load;
  bool FActive = false;
  bool FStarted = false;
  long long FN = 0;
  std::optional<TLoadStateOf<std::vector<double>>> FLoad;
  std::variant<std::monostate, TMomentsStep, TVarianceStep, TSkewStep, TKurtosisStep, TClassesStep>
      FStep;
  std::optional<TClassCounter> FCounter;
  int FRunHelpers = 0;
  // Made at the pass's first long run; gone, its helpers joined, before the
  // step and the counter it works on.
  std::optional<TMomentsRunner> FRunner;
};

// The figure set's steps over one subject (KesFigures.cpp): its figures, or
// TPassNeeded while a pass is still to be walked.
TFigures CollectSubject(TSubjectStatistics& Subject, const TFigureOptions& Options);
// The data's identification in the figures, as FiguresOf gives it.
void IdentifyData(TFigures& Figures, TKestrelTable& Table);
void IdentifyData(TFigures& Figures, TKestrelQuery& Query);

} // namespace kes::detail
