#pragma once
// Counting values into class tables: one value into one table the plain way
// (CountValue), and the values of a whole pass into several tables at once
// (TClassCounter), with the same counts, percentages and errors.

#include <kestrel/components/KesStats.h>
#include <kestrel/platform/rtl/FloatMath.h>
#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/toolkit/KesRoutines.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace kes::detail {

inline constexpr std::uint32_t kNarrowLimit = 65535;
inline constexpr std::uint32_t kWideLimit = 4294967295u;

// A count narrowed to what its table may hold: past Limit, the range-check
// error of the platform's own narrowing to that width.
inline std::uint32_t NarrowCount(long long Value, std::uint32_t Limit) {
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
inline void RebuildPercentages(const TClassTable& T, int C, std::int32_t DataCount,
                               std::uint32_t Limit) {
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
inline void CountValue(const TClassTable& T, double Value, std::int32_t DataCount,
                       std::uint32_t Limit) {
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
    if (!FAllFast) return;
    // Each value adds at most one to a class and to its table's sum, and no
    // count can be past its table's sum: while fewer values have been
    // counted than the room left under the largest sum, no count and no sum
    // can reach the limit, and no check can fail.
    unsigned long long largest = 0;
    for (int i = 0; i < FCount; ++i) {
      const TState& s = FStates[static_cast<std::size_t>(i)];
      unsigned long long sum = 0;
      for (int k = 0; k < s.C; ++k) sum += s.Counts[k];
      largest = std::max(largest, sum);
      if (s.Twin < 0)
        FLookups[static_cast<std::size_t>(FLookupCount++)] = {
            s.Origin, s.Scale, static_cast<double>(s.C), s.Start, s.End, s.Counts, i};
      else
        FTwins[static_cast<std::size_t>(FTwinCount++)] = i;
    }
    FUnchecked = largest < FLimit ? FLimit - largest : 0;
  }

  // Brings every table's percentages up to date, also when an error leaves
  // the pass early.
  ~TClassCounter() { Flush(); }
  TClassCounter(const TClassCounter&) = delete;
  TClassCounter& operator=(const TClassCounter&) = delete;

  void Count(double Value) {
    FDirty = true;
    if (FUnchecked > 0) [[likely]] {
      CountUnchecked(Value);
      if (--FUnchecked == 0) ResumeSums();
      return;
    }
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

  // Counts apart from the tables, for values counted on several threads at
  // once: one set per thread, added to the tables when the threads are done.
  struct alignas(64) TAside {
    std::array<std::array<std::uint32_t, MaxClasses>, MaxTables> Counts{};
    unsigned long long Values = 0;
  };
  // Whether N more values can be counted aside: only where no count can
  // fail, so that the order in which they reach the tables does not matter.
  bool CanCountAside(unsigned long long N) const noexcept { return FUnchecked > N; }
  // Counts Value into Aside as Count would count it into the tables.
  void CountAside(double Value, TAside& Aside) const {
    for (int j = 0; j < FLookupCount; ++j) {
      const TLookup& l = FLookups[static_cast<std::size_t>(j)];
      const int k = ClassOf(l, Value);
      if (k != 0)
        ++Aside.Counts[static_cast<std::size_t>(l.Table)][static_cast<std::size_t>(k - 1)];
    }
    ++Aside.Values;
  }
  // Adds what was counted aside to the tables (each twin takes the counts
  // of the table it shares its bounds with), and clears Aside.
  void AddAside(TAside& Aside) noexcept {
    if (Aside.Values == 0) return;
    FDirty = true;
    FUnchecked -= Aside.Values;
    for (int i = 0; i < FCount; ++i) {
      TState& s = FStates[static_cast<std::size_t>(i)];
      const auto& counts = Aside.Counts[static_cast<std::size_t>(s.Twin >= 0 ? s.Twin : i)];
      for (int k = 0; k < s.C; ++k) s.Counts[k] += counts[static_cast<std::size_t>(k)];
    }
    Aside = TAside{};
  }

  // For a pass whose tables are gone: nothing more is written to them.
  void Abandon() noexcept { FDirty = false; }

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

  // Count without the limit checks (see FUnchecked): the tables' sums are
  // brought back by ResumeSums when the checks resume.
  struct TLookup;
  // The class (1-based) of Value in a look-up's table, or 0.
  int ClassOf(const TLookup& L, double Value) const {
    const double guess = (Value - L.Origin) * L.Scale;
    if (guess >= 0 && guess < L.Classes && L.Start[static_cast<int>(guess)] <= Value &&
        Value < L.End[static_cast<int>(guess)]) [[likely]]
      return static_cast<int>(guess) + 1;
    return FindClass(FStates[static_cast<std::size_t>(L.Table)], Value);
  }

  void CountUnchecked(double Value) {
    std::array<int, MaxTables> found;
    for (int j = 0; j < FLookupCount; ++j) {
      const TLookup& l = FLookups[static_cast<std::size_t>(j)];
      const int k = ClassOf(l, Value);
      found[static_cast<std::size_t>(l.Table)] = k;
      if (k != 0) ++l.Counts[k - 1];
    }
    for (int j = 0; j < FTwinCount; ++j) {
      const TState& s = FStates[static_cast<std::size_t>(FTwins[static_cast<std::size_t>(j)])];
      const int k = found[static_cast<std::size_t>(s.Twin)];
      if (k != 0) ++s.Counts[k - 1];
    }
  }

  void ResumeSums() {
    for (int i = 0; i < FCount; ++i) {
      TState& s = FStates[static_cast<std::size_t>(i)];
      s.Sum = 0;
      for (int k = 0; k < s.C; ++k) s.Sum += s.Counts[k];
    }
  }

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
  // Values that may still be counted without the limit checks; 0 where some
  // table is counted the plain way.
  unsigned long long FUnchecked = 0;
  // The tables whose class is looked up, and the twins that share one, in
  // table order.
  // What the look-up of one table reads, side by side.
  struct TLookup {
    double Origin = 0, Scale = 0, Classes = 0;
    const double* Start = nullptr;
    const double* End = nullptr;
    std::uint32_t* Counts = nullptr;
    int Table = 0;
  };
  std::array<TLookup, MaxTables> FLookups{};
  std::array<int, MaxTables> FTwins{};
  int FLookupCount = 0;
  int FTwinCount = 0;
};

} // namespace kes::detail
