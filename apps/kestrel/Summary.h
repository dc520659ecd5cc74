#pragma once
// The summary a command runs first, with its faults told in a user's words.

#include "apps/kestrel/DataSource.h"

#include <functional>

namespace kes::app {

// Summarize on the dataset of Source, for the windows, which need every
// figure. A floating-point or range-check error of the statistics becomes
// an Exception that names the field, the records read, the nulls skipped
// and the figures that failed, with why ("field 'v' (3 records read, 0
// nulls skipped): skewness, kurtosis undefined: all values are equal").
void SummarizeExplained(const TDataSource& Source);
// The same for any operation that summarises (Output, a window's own).
void RunExplained(const TDataSource& Source, const std::function<void()>& Operation);

// GetdsCoeffVariation, with a mean of 0 told as such.
template <class TStats> double CoeffVariationExplained(TStats& Stats);

} // namespace kes::app
