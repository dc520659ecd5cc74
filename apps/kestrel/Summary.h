#pragma once
// The summary a command runs first, with its faults told in a user's words.

#include "apps/kestrel/DataSource.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kes::app {

// Summarize on the dataset of Source, for the windows, which need every
// figure. A floating-point or range-check error of the statistics becomes
// an Exception that says what in the data caused it ("the field has fewer
// than two values", "all values are equal, so the skewness and kurtosis
// are undefined", "more than 65,535 values fall into the frequency
// classes").
void SummarizeExplained(const TDataSource& Source);
// The same for any operation that summarises (Output, a window's own).
void RunExplained(const TDataSource& Source, const std::function<void()>& Operation);

// GetdsCoeffVariation, with a mean of 0 told as such.
template <class TStats> double CoeffVariationExplained(TStats& Stats);

// Every figure of one field that can be computed, each absent when it
// cannot be, with the reasons in words.
struct TFieldFigures {
  std::string Field;
  int Count = 0;
  long long Records = 0;
  int MedianValues = 0;
  std::optional<double> Total, Mean, Minimum, Maximum, Range, Variance, StdDev, CoeffVariation, Mu3,
      Mu4, Skew, Kurtosis, Median, Mode, SkewnessSigned, ExcessKurtosis;
  std::string SkewSign; // empty when the third moment is unknown
  // "skewness, kurtosis" → "all values are equal", in the order met.
  std::vector<std::pair<std::string, std::string>> Undefined;
  // "field 'v': skewness, kurtosis undefined: all values are equal", or "".
  std::string Warning() const;
};

// Summarises the dataset's present field the way Summarize does, step by
// step, keeping every figure that does not depend on a failed step: a
// constant field still has its count, mean and median. A load that cannot
// be finished (a value that is not a number, a total past the range of
// numbers) has no count: an Exception naming the field and the reason.
// The counts and the class bounds stay in the dataset for its classes.
template <class TStats> TFieldFigures CollectFigures(TStats& Stats);

} // namespace kes::app
