#pragma once
// The texts in which the package names its data and writes its summary,
// shared by the windows, the plot captions, the progress titles and the
// command line, so that each is written once. No window is needed here.

#include <kestrel/platform/rtl/Export.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KES_API kes {

class TStringList;
class TKestrelTable;
class TKestrelQuery;

// ---- Naming the data ---------------------------------------------------------

/// A table is named by its TableName without the directory ("data/sales.db"
/// gives "sales.db"; an empty TableName gives "").
std::string TableDataName(const std::string& TableName);
/// A query is named by the first line of its SQL text less its first 13
/// characters: "SELECT * FROM" is 13 long, so "SELECT * FROM sales" gives
/// " sales", blank included, and a line of 13 characters or fewer gives "".
/// A text of no lines has no first line: EListError, before anything else.
std::string QueryDataName(const TStringList& Sql);
/// The data's name in the windows and the lines: a table's TableName, a
/// query's QueryDataName of its SQL text.
/// @{
std::string DataName(const TKestrelTable& Table);
std::string DataName(const TKestrelQuery& Query);
/// @}

/// The summary's heading names the data in full: "Table: " and the
/// TableName as set, directory and all, or "Dataset Query: " and the whole
/// first line of the SQL text (EListError for a text of no lines).
/// @{
std::string SummaryHeading(const TKestrelTable& Table);
std::string SummaryHeading(const TKestrelQuery& Query);
/// @}

// ---- Data too few to summarise -------------------------------------------------

/// Why a field with fewer than two values gives no summary, counting what was
/// read: "Field 'v' of table t: 3 records read, all 3 null: a summary needs at
/// least two values." Source names the data ("table t", "query 'SELECT …'");
/// Nulls is at most Records.
std::string TooFewValuesText(const std::string& Field, const std::string& Source, long long Records,
                             long long Nulls);

// ---- Text from the data ---------------------------------------------------------

/// Text with every control character shown as an escape, so that text from a
/// database (a table name, a stored value in an error message) can never
/// drive a terminal: C0 controls and DEL as `\xHH` (ESC is `\x1b`), C1
/// controls as `\u00HH`, bytes that are not UTF-8 as `\xHH`. Printable text,
/// UTF-8 included, is left as it is.
std::string EscapeControls(std::string_view Text);

// ---- The fifteen summary lines --------------------------------------------------

/// The figures of the summary, each absent when it cannot be computed.
struct TSummaryFigures {
  /// The first line ("Table: sales", "Query: SELECT ...").
  std::string Heading;
  /// The field summarised.
  std::string Field;
  /// The non-null values.
  std::optional<int> Count;
  /// The figures of the lines, in the field's units (the variance in their
  /// square; the coefficient of variation and the skewness without units);
  /// absent ones read as UndefinedText.
  /// @{
  std::optional<double> Mean, Minimum, Maximum, Mode, Median, Total, CoeffVariation, Range,
      Variance, StdDev, Skew;
  /// @}
  /// The sign of the third moment shown beside the skewness: "(-)", "(+)",
  /// "(0)", or empty.
  std::string SkewSign;
  /// The kurtosis, not reduced by 3.
  std::optional<double> Kurtosis;
};

/// What a figure that cannot be computed reads as in the lines.
inline constexpr const char* UndefinedText = "undefined";

/// The fifteen lines, in the summary window's order: heading, "Field
/// Analyzed: ", "Record Count: ", then the figures to three decimals with no
/// digit before the point for a zero integer part ("Mean: .600"). An absent
/// figure reads "undefined" ("Skewness: undefined", without the sign mark).
std::vector<std::string> SummaryLines(const TSummaryFigures& Figures);

/// The figures of a dataset whose Summarize has run, read through its getters
/// in the order of the lines. Raises what the getters raise (the coefficient
/// of variation of a mean of 0 is a division error).
/// @{
TSummaryFigures SummarizedFigures(TKestrelTable& Table);
TSummaryFigures SummarizedFigures(TKestrelQuery& Query);
/// @}

} // namespace kes
