/*
 * Computes summary figures and class counts for a span of doubles on demand. The first getter that
 * needs the data runs Load, which walks the span for the count, total and extremes and then lays
 * out the class bounds; further passes go through RunPass and leave their figures in the members.
 * Those passes take FMean as it stands and do not load, so GetdsMean has to be called before the
 * moments or the class counts. Done flags spare repeated work until Initialize clears them.
 */
#pragma once
// The statistics of values in memory: the component's getters with the
// values of a span in place of a dataset's records. The passes are plain
// loops over the values and hand them to the same state objects as the
// component's passes, so every figure is the one a table holding the same
// values gives, with WideCounts on. No dialog, cursor, message box or
// global state: each object stands alone and may live on any thread.

#include "Passes.h"

#include <kestrel/components/KesStats.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kes::detail {

// The span is only borrowed: the values must outlive the object and, once loaded, stay unchanged
// until Initialize is called.
class TValueStatistics {
public:
  explicit TValueStatistics(std::span<const double> Values) : FValues(Values) {
    FClassCache[0].NumClasses = FFreqClasses;
    constexpr std::array<Word, 7> presets = {5, 10, 15, 20, 25, 35, 50};
    // Slot 0 takes FFreqClasses, so the presets start one further on: i = 0 puts 5 classes in slot
    // 1, i = 6 puts 50 in slot 7.
    for (std::size_t i = 0; i < presets.size(); ++i)
      FClassCache[static_cast<long long>(i) + 1].NumClasses = presets[i];
  }
  // dsMinimum, dsMaximum and FClassCache refer to storage this object owns; in a member-by-member
  // copy they would still refer to the source's.
  TValueStatistics(const TValueStatistics&) = delete;
  TValueStatistics& operator=(const TValueStatistics&) = delete;

  const std::string& StatFieldName() const noexcept { return FField; }
  double ScaleBy() const noexcept { return 1.0; }
  Word FreqClasses() const noexcept { return FFreqClasses; }
  void SetKeepAllValues(bool) noexcept {} // the values are all there
  const std::vector<double>* AllValues() const noexcept { return nullptr; }
  std::span<const double> Values() const noexcept { return FValues; }
  long long Records() const noexcept { return static_cast<long long>(FValues.size()); }

  // Drops the flags only: the figures keep their old values until they are computed again.
  void Initialize() { FLoaded = FMedianDone = FVarianceDone = FSkewDone = FKurtosisDone = false; }

  bool GetdsLoaded() {
    if (!FLoaded) FLoaded = Load();
    return FLoaded;
  }
  const TLoadFigures& LastLoad() const noexcept { return FLastLoad; }
  // -1 marks a span with fewer than two values; a real count is at least 2.
  int GetdsDataCount() { return GetdsLoaded() ? FDataCount : -1; }
  double GetdsTotal() { return GetdsLoaded() ? FTotal : 0; }
  double GetdsMean() {
    FMean = 0;
    if (GetdsLoaded()) FMean = MeanOf(GetdsTotal(), GetdsDataCount());
    return FMean;
  }
  double GetdsValue(Word Index) const { return Index > StoreCapacity ? 0 : FArrays->Values[Index]; }

  void CalculateMoments() { RunPass(TMomentsStep{FMean}); }
  void CountClasses() { RunPass(TClassesStep{FMean}); }
  double GetdsVariance() {
    if (!FVarianceDone) RunPass(TVarianceStep{FMean});
    return FVariance;
  }
  double GetdsSkew() {
    if (!FSkewDone) RunPass(TSkewStep{FMean});
    return FSkew;
  }
  double GetdsKurtosis() {
    if (!FKurtosisDone) RunPass(TKurtosisStep{FMean});
    return FKurtosis;
  }
  double GetdsMu3() const noexcept { return FMu3; }
  double GetdsMu4() const noexcept { return FMu4; }
  // Runs no pass of its own: FVariance is what the last pass left, and 0 before the first.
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
  // The median of the first StoreCapacity values, without the component's
  // warning: the figure set says how many it reads.
  double GetdsMedian() {
    if (FMedianDone) return FMedian;
    // GetdsDataCount also triggers the load, so the store is filled before MedianOfStore reads it.
    const int n = static_cast<int>(kes::min(GetdsDataCount(), StoreCapacity));
    FMedian = MedianOfStore(FArrays->Values, FArrays->SortedValues, n);
    FMedianDone = true;
    return FMedian;
  }
  // Works from the class counts as they stand, so CountClasses has to come first. The modes of the
  // cached tables are refreshed in the same call.
  double GetdsMode() {
    ComputeMode(FClassCount, FClassStart, FClassEnd, FFreqClasses, FMode, FModeClass);
    for (int i = 0; i <= 7; ++i) {
      TFreqClassDataWide& e = FClassCache[i];
      ComputeMode(e.ClassCount, e.ClassStart, e.ClassEnd, e.NumClasses, e.Mode, e.ModeClass);
    }
    return FMode;
  }
  // Returns a copy, which later passes do not change. Index 3, for example, is the 15-class table.
  TFreqClassDataWide GetdsCachedFreqDataWide(Word Index) const { return FClassCache[Index]; }

  const double& dsMinimum = FMinimum;
  const double& dsMaximum = FMaximum;

private:
  TClassTable CurrentTable() {
    return {&FFreqClasses, &FClassCount,   &FClassStart,
            &FClassEnd,    &FClassPercent, &FClassCumPercent};
  }
  TClassTable CacheTable(int Index) {
    TFreqClassDataWide& e = FClassCache[Index];
    return {&e.NumClasses, &e.ClassCount,   &e.ClassStart,
            &e.ClassEnd,   &e.ClassPercent, &e.ClassCumPercent};
  }

  bool Load() {
    FLastLoad.Ended = false;
    TLoadState state{FArrays->Values, FTotal, FMinimum, FMaximum};
    // With no values, the first record's value reads as 0.
    state.Start(FValues.empty() ? 0.0 : ScaledValue(FValues.front(), 1.0));
    for (double value : FValues) state.Consume(ScaledValue(value, 1.0));
    FLastLoad = {true, state.Count, FTotal, FMinimum, FMaximum};
    ComputeBounds(CurrentTable(), FMinimum, FMaximum, FRange);
    for (int i = 0; i <= 7; ++i) ComputeBounds(CacheTable(i), FMinimum, FMaximum, FRange);
    FDataCount = state.Count;
    // A single value does not count as loaded: FLoaded stays false, and the next getter that asks
    // walks the span again.
    return state.Count > 1;
  }

  // Classes are numbered from 1, so element 0 is left alone. Without this, a second counting pass
  // would add to the counts of the first.
  void ClearClassCounts() {
    for (int k = 1; k <= FFreqClasses; ++k) FClassCount[k] = 0;
    for (int i = 0; i <= 7; ++i) {
      TFreqClassDataWide& e = FClassCache[i];
      for (int k = 1; k <= e.NumClasses; ++k) e.ClassCount[k] = 0;
    }
  }

  template <class TPass> void RunPass(TPass Pass) {
    std::optional<TClassCounter> counter;
    // Decided at compile time: a pass that counts no classes leaves the optional empty and the old
    // counts untouched.
    if constexpr (TPass::CountsClasses) {
      ClearClassCounts();
      std::array<TClassTable, TClassCounter::MaxTables> tables{};
      tables[0] = CurrentTable();
      for (int i = 0; i <= 7; ++i) tables[static_cast<std::size_t>(i) + 1] = CacheTable(i);
      // Nine tables: the current one at index 0, then cache slots 0 to 7 at 1 to 8, so one walk
      // counts for them all.
      counter.emplace(tables.data(), 9, FDataCount, kWideLimit);
    }
    long long n = 0;
    for (double value : FValues) {
      const double v = ScaledValue(value, 1.0);
      if constexpr (TPass::CountsClasses)
        Pass.Consume(v, *counter);
      else
        Pass.Consume(v);
      ++n;
    }
    if (counter) counter->Flush();
    // The divisor figure comes from this walk's own count: five values pass 4.
    Pass.Finish(static_cast<Extended>(n - 1),
                {FVariance, FMu3, FMu4, FSkew, FKurtosis, FVarianceDone, FSkewDone, FKurtosisDone});
  }

  std::span<const double> FValues;
  std::string FField;
  std::unique_ptr<TStatisticsArrays> FArrays = std::make_unique<TStatisticsArrays>();
  // Must stay declared after FArrays, since members are initialised in declaration order and this
  // one dereferences it.
  TStaticArray<TFreqClassDataWide, 0, 10>& FClassCache = FArrays->ClassCache;
  double FMean = 0, FStdDev = 0, FVariance = 0, FMinimum = 0, FMaximum = 0, FMode = 0, FMu3 = 0,
         FMu4 = 0, FMedian = 0, FRange = 0, FSkew = 0, FKurtosis = 0, FTotal = 0;
  std::int32_t FDataCount = 0;
  bool FLoaded = false, FMedianDone = false, FVarianceDone = false, FSkewDone = false,
       FKurtosisDone = false;
  Word FFreqClasses = 10;
  std::uint32_t FModeClass = 0;
  TWideClassCounts FClassCount;
  TClassValues FClassStart, FClassEnd, FClassPercent, FClassCumPercent;
  TLoadFigures FLastLoad;
};

} // namespace kes::detail
