#pragma once
// The summary a command runs first, with its faults told in a user's words.

#include "apps/kestrel/DataSource.h"

#include <functional>

namespace kes::app {

// Summarize on the dataset of Source. A floating-point or range-check error
// of the statistics becomes an Exception that says what in the data caused
// it ("the field has fewer than two values", "all values are equal, so the
// skewness and kurtosis are undefined", "more than 65,535 values fall into
// the frequency classes").
void SummarizeExplained(const TDataSource& Source);
// The same for any operation that summarises (Output, a window's own).
void RunExplained(const TDataSource& Source, const std::function<void()>& Operation);

// GetdsCoeffVariation, with a mean of 0 told as such.
template <class TStats> double CoeffVariationExplained(TStats& Stats);

} // namespace kes::app
