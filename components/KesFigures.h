#pragma once
// Every figure of one field in one object, with the reason for each that
// cannot be computed: what the command line prints, for a program that
// would rather not drive a dataset and catch the statistics' exceptions one
// figure at a time. The figures are the component's own, bit for bit.

#include <kestrel/platform/rtl/Export.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace KES_API kes {

class TKestrelTable;
class TKestrelQuery;

/// One class of a class table.
struct TClassFigures {
  double Start = 0; ///< lower bound, in the class
  double End = 0; ///< upper bound, not in the class
  /// Values in the class.
  std::uint32_t Count = 0;
  double Percent = 0; ///< of all values
  /// Of all values, in this class and the ones before it.
  double CumPercent = 0;
};

/// One class table: a class cache entry after a summary.
struct TClassTableFigures {
  /// Classes of the table (0 when it is undefined).
  int NumClasses = 0;
  double Mode = 0; ///< midpoint of the modal class
  std::uint32_t ModeClass = 0; ///< its count
  std::vector<TClassFigures> Classes; ///< classes 1..NumClasses, in order
};

/// The value that the records of one group hold in the column grouped by.
struct TGroupValue {
  /// The storage class of the value.
  enum TKind { Null, Integer, Real, Text, Blob };
  /// Null for the group of the records that hold no value.
  TKind Kind = Null;
  /// As TField::AsString gives it, of the group's first record; "" for Null.
  std::string Shown;
  /// As messages and text show it: NULL, a number as it is, text and binary
  /// data in single quotes (so text '1' and the number 1 read apart).
  std::string Quoted() const;
};

/// Every figure of one field (of a table, a query, a group or values in
/// memory), each undefined one absent, with its reason in Undefined. Made by
/// FiguresOf and SummarizeValues; a plain value, safe to copy across threads.
struct TFigures {
  /// "table" or "query", with the TableName or the first line of the SQL
  /// text; both empty for values in memory.
  std::string DataKind;
  /// The TableName, or the first line of the SQL text; empty for values in
  /// memory.
  std::string DataSource;
  /// The summary's first line ("Table: sales"); empty for values in memory.
  std::string Heading;
  /// The field summarised (StatFieldName); empty for values in memory.
  std::string Field;
  int Count = 0; ///< non-null values
  long long Records = 0; ///< records read, nulls included
  int MedianValues = 0; ///< values the median reads: the first 10,000
  double Scale = 1; ///< the divisor applied to every value
  /// The figures of the summary lines, in the units of the field divided by
  /// Scale (the variance in their square; the coefficient of variation, the
  /// skewness and the kurtosis without units); each absent when undefined,
  /// with its reason in Undefined. The median is of the first 10,000 values.
  /// @{
  std::optional<double> Total, Mean, Minimum, Maximum, Range, Variance, StdDev, CoeffVariation, Mu3,
      Mu4, Skewness, Kurtosis, Median, Mode;
  /// @}
  /// The sign of the third moment ("(-)", "(+)", "(0)"); empty when it is
  /// unknown.
  std::string SkewSign;
  /// The conventional forms beside the package's: the skewness with its sign
  /// kept (mu3 / sd^3) and the kurtosis less 3.
  /// @{
  std::optional<double> SkewnessSigned, ExcessKurtosis;
  /// @}
  /// The median of every value, not only of the first 10,000: computed when
  /// asked for (ExactMedian), else absent.
  bool ExactMedian = false;
  /// That median, present only with ExactMedian and values to read.
  std::optional<double> MedianAll;
  /// The class tables of class cache entries 0 to 7 (entry 0 has the
  /// component's FreqClasses classes; 1 to 7 have 5, 10, 15, 20, 25, 35 and
  /// 50); empty when they are undefined, with ClassTablesReason saying why.
  std::vector<TClassTableFigures> ClassTables;
  /// Why ClassTables is empty ("" when it is not).
  std::string ClassTablesReason;
  /// The undefined figures by reason, in the order met: {"skewness,
  /// kurtosis", "all values are equal"}. The names are those of the
  /// warning ("standard deviation"), the class tables apart.
  std::vector<std::pair<std::string, std::string>> Undefined;
  /// Of a summary per group: the column grouped by, and the group's value;
  /// GroupColumn is empty otherwise.
  std::string GroupColumn;
  /// The group's value in GroupColumn; Null otherwise.
  TGroupValue Group;
  /// Of the calls that summarise several fields or groups at once, for one
  /// that cannot be summarised at all: the message FiguresOf would raise
  /// for it alone. Every figure is then absent. Empty otherwise.
  std::string Failure;

  /// Why Figure (a name of Undefined, or "class table") is undefined; "" when
  /// it is defined.
  std::string Reason(const std::string& Figure) const;
  /// "field 'v': skewness, kurtosis undefined: all values are equal", or ""
  /// when every figure is defined. With WithClassTables, the class tables'
  /// reason joins in.
  std::string Warning(bool WithClassTables = false) const;
};

/// What FiguresOf computes beyond the summary: the defaults give the
/// figures of the summary window.
struct TFigureOptions {
  /// Also the median of every value (median_all). It keeps every value of
  /// the field in memory for the while.
  bool ExactMedian = false;
  /// Of a summary per group: the most groups it takes.
  int MaxGroups = 10000;
};

/// One summary of the component's present field, with its settings
/// (ScaleBy, FreqClasses, WideCounts, ShowCalcProgress): the figures that
/// can be computed, and the others absent with their reasons. An undefined
/// figure never throws; a dataset that cannot be read still does (a closed
/// dataset, a missing field), and so does a field that cannot be summarised
/// at all (a value that is not a number, a total past the range of numbers):
/// an Exception naming the field and the reason. The component keeps what
/// the summary left (its class tables for its windows).
/// @{
TFigures FiguresOf(TKestrelTable& Table, const TFigureOptions& Options = {});
TFigures FiguresOf(TKestrelQuery& Query, const TFigureOptions& Options = {});
/// @}

/// The figures of each of Fields, in that order, each bit for bit those of
/// FiguresOf with StatFieldName set to it, read in one walk of the dataset
/// per pass for all of them: two walks, where no field needs the fallback
/// passes of a failed step (those are walked once more for the fields that
/// need them). The large-dataset question is asked once, before the first
/// walk. A field that cannot be summarised at all (a text value, NaN, a
/// total past the range) gets its Failure and disturbs no other. The
/// component's own figures and StatFieldName are left as they were; a closed
/// dataset or a missing field raises before any walk. The fields may repeat.
/// @{
std::vector<TFigures> FiguresOf(TKestrelTable& Table, const std::vector<std::string>& Fields,
                                const TFigureOptions& Options = {});
std::vector<TFigures> FiguresOf(TKestrelQuery& Query, const std::vector<std::string>& Fields,
                                const TFigureOptions& Options = {});
/// @}

/// The figures of each group of the records: one per distinct value of the
/// column GroupColumn as the database compares them (on SQLite integer 1 and
/// real 1.0 are one group, text '1' another; text compares by its bytes; on
/// a server, values compare by their text), NULL a group of its own, in the
/// order of first appearance; for each group, each of Fields in order. Each
/// group's figures are bit for bit those of a query selecting that group's
/// records alone, in the same order, and Records counts them. All groups are
/// read together, in one walk per pass, each with only its own passes'
/// state. More than Options.MaxGroups groups raise an Exception naming the
/// limit, before any figure is made. Otherwise as the call above.
/// @{
std::vector<TFigures> GroupFiguresOf(TKestrelTable& Table, const std::string& GroupColumn,
                                     const std::vector<std::string>& Fields,
                                     const TFigureOptions& Options = {});
std::vector<TFigures> GroupFiguresOf(TKestrelQuery& Query, const std::string& GroupColumn,
                                     const std::vector<std::string>& Fields,
                                     const TFigureOptions& Options = {});
/// @}

/// The figures of the values, as a table holding them with WideCounts on
/// would give them (the same passes and arithmetic; the median of the first
/// 10,000), and the median of every value. No database, window, message box
/// or global state: safe on several threads at once. A value that is not
/// finite raises as it would in a table.
TFigures SummarizeValues(std::span<const double> Values);

/// One named value of the machine-readable forms: a number (17 significant
/// digits), a text, or none (JSON null, an empty CSV field).
struct TFigureValue {
  /// How Shown reads: a number, a text, or none.
  enum TKind { Number, Text, Null };
  /// The name of the figure ("mean", "median_all").
  /// The name of the figure ("mean", "median_all").
  std::string Name;
  /// The value as the forms print it; "" for Null.
  std::string Shown;
  /// What Shown is.
  TKind Kind = Null;
};
/// The figures in the order and with the names of the machine-readable
/// forms.
std::vector<TFigureValue> FigureValues(const TFigures& Figures);
/// A number as the machine-readable forms write it: 17 significant digits,
/// so that it reads back exactly.
std::string JsonNumber(double Value);
/// A JSON string of the text as a terminal shows it: controls and bytes that
/// are not UTF-8 written as escapes (a literal "\x1b", EscapeControls), so
/// the value reads the same as the text form and holds no control character.
std::string JsonText(const std::string& Text);

/// The JSON object of the figures, as `kestrel summary --format json`
/// prints it for one field (without the line end after the closing brace).
std::string FiguresJson(const TFigures& Figures);

/// The figures as the summary window's fifteen lines read them
/// (SummaryLines of components/KesText.h): the heading, the field, the count
/// and the figures, each absent one "undefined".
std::vector<std::string> SummaryLinesOf(const TFigures& Figures);

} // namespace kes
