#include <kestrel/components/KesFigures.h>

#include "internal/Passes.h"
#include "internal/SubjectStatistics.h"
#include "internal/ValueStatistics.h"

#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/components/KesText.h>
#include <kestrel/platform/rtl/FloatMath.h>
#include <kestrel/platform/rtl/Format.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <type_traits>

namespace kes {

namespace {

using detail::TValueStatistics;

// ---- What went wrong, in words ----------------------------------------------

std::string Subject(const std::string& Field) {
  return Field.empty() ? std::string("the values") : "field '" + Field + "'";
}

// " after dividing by the scale 1e-300", when a scale takes part.
std::string ScaleNote(double Scale) {
  if (Scale == 1) return {};
  return " after dividing by the scale " + FloatToStr(Scale);
}

// A load whose pass did not finish: there is no count, so no figure.
[[noreturn]] void ExplainLoad(const std::string& Field, double Scale, const EMathError& Error) {
  const std::string field = Subject(Field);
  if (dynamic_cast<const EInvalidOp*>(&Error))
    throw Exception(field + " cannot be summarised: it holds a value that is not a number (NaN)");
  if (dynamic_cast<const EOverflow*>(&Error)) {
    if (Scale != 1)
      throw Exception(field + " cannot be summarised: a value divided by the scale " +
                      FloatToStr(Scale) +
                      ", or the total of the values, exceeds the range of numbers");
    throw Exception(field +
                    " cannot be summarised: it holds an infinite value, or the total "
                    "of its values exceeds the range of numbers");
  }
  throw Exception(field + " cannot be summarised: " + Error.Message());
}

// The error a step of the summary raised, kept by kind.
struct TStepError {
  enum TKind { Overflow, Invalid, Range } Kind = Invalid;
  std::string Text;
  const std::string& Message() const { return Text; }
};

// Runs Step; false, with its error kept, when a statistic raised.
bool Try(const std::function<void()>& Step, std::optional<TStepError>& Error) {
  try {
    Step();
    return true;
  } catch (const EOverflow& e) {
    Error = TStepError{TStepError::Overflow, e.Message()};
  } catch (const EMathError& e) {
    Error = TStepError{TStepError::Invalid, e.Message()};
  } catch (const ERangeError& e) {
    Error = TStepError{TStepError::Range, e.Message()};
  }
  return false;
}

const char* PowersOf(const std::string& Figure) {
  if (Figure == "skewness") return "cubes";
  if (Figure == "kurtosis") return "fourth powers";
  return "squares";
}

// What a failed step of the summary says, for the figures it leaves
// undefined. Figure names the step ("variance", "skewness", "kurtosis").
template <class TStats>
std::string Why(TStats& Stats, const std::string& Figure, const TStepError& Error,
                std::optional<double> Variance) {
  if (Error.Kind == TStepError::Range)
    return Stats.GetdsDataCount() > 65535
        ? "more than 65,535 values fall into the frequency classes"
        : Error.Message();
  if (Stats.dsMinimum == Stats.dsMaximum) return "all values are equal";
  if (Error.Kind == TStepError::Overflow)
    return std::string("the ") + PowersOf(Figure) +
        " of the deviations from the mean exceed the range of numbers" + ScaleNote(Stats.ScaleBy());
  if (Variance && *Variance == 0)
    return "the deviations from the mean are so small that their squares vanish below the "
           "smallest number" +
        ScaleNote(Stats.ScaleBy());
  return "the " + Figure +
      " divides by a power of the variance that vanishes below the smallest "
      "number" +
      ScaleNote(Stats.ScaleBy());
}

void Undefine(TFigures& F, const std::string& Figures, const std::string& Reason) {
  for (auto& [names, why] : F.Undefined)
    if (why == Reason) {
      names += ", " + Figures;
      return;
    }
  F.Undefined.emplace_back(Figures, Reason);
}

// ---- The two kinds of driver ----------------------------------------------------

// Values in memory, or one subject of a shared walk: not a dataset of its
// own.
template <class TStats> constexpr bool IsValues = !std::is_base_of_v<TDataSet, TStats>;

const char* KindOf(TKestrelTable&) { return "table"; }
const char* KindOf(TKestrelQuery&) { return "query"; }
std::string FirstLine(TKestrelTable& Stats) { return Stats.TableName(); }
std::string FirstLine(TKestrelQuery& Stats) {
  return Stats.SQL().Count() > 0 ? Stats.SQL()[0] : std::string();
}

// What the passes read; counted again only when no pass ended.
template <class TStats> long long RecordsRead(TStats& Stats) {
  if constexpr (IsValues<TStats>) {
    return Stats.Records();
  } else {
    const long long walked = Stats.WalkedRecords();
    return walked >= 0 ? walked : static_cast<long long>(Stats.RecordCount());
  }
}

// Keeps every value of the load for the while, when the median of all is
// asked for.
template <class TStats> class TKeepAll {
public:
  TKeepAll(TStats& Stats, bool Keep) : FStats(Stats), FWas(false) {
    if constexpr (!IsValues<TStats>) {
      FWas = Stats.KeepAllValues();
      if (Keep) Stats.SetKeepAllValues(true);
    }
  }
  ~TKeepAll() {
    if constexpr (!IsValues<TStats>) FStats.SetKeepAllValues(FWas);
  }
  TKeepAll(const TKeepAll&) = delete;
  TKeepAll& operator=(const TKeepAll&) = delete;

private:
  TStats& FStats;
  bool FWas;
};

// The median of every value: the middle of them sorted, or the mean of the
// two middle ones, worked out as the median of the store is.
std::optional<double> MedianOfAll(std::span<const double> Values) {
  if (Values.empty()) return std::nullopt;
  std::vector<double> sorted(Values.begin(), Values.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t h = sorted.size() / 2;
  if (sorted.size() % 2 != 0) return sorted[h];
  return StoreDouble(FDiv(FAdd(sorted[h - 1], sorted[h]), 2));
}

template <class TStats> std::span<const double> AllValuesOf(TStats& Stats) {
  if constexpr (IsValues<TStats>)
    return Stats.Values();
  else
    return Stats.AllValues();
}

template <class TStats> void ReadClassTables(TStats& Stats, TFigures& F) {
  for (int entry = 0; entry <= 7; ++entry) {
    const TFreqClassDataWide data = Stats.GetdsCachedFreqDataWide(static_cast<Word>(entry));
    TClassTableFigures table;
    table.NumClasses = data.NumClasses;
    table.Mode = data.Mode;
    table.ModeClass = data.ModeClass;
    for (int k = 1; k <= data.NumClasses; ++k)
      table.Classes.push_back({data.ClassStart[k], data.ClassEnd[k], data.ClassCount[k],
                               data.ClassPercent[k], data.ClassCumPercent[k]});
    F.ClassTables.push_back(std::move(table));
  }
}

// A load whose pass ended but whose class bounds failed: the range, or the
// range widened by a class, is past the largest number. The first pass's
// figures stand; the rest need the bounds.
template <class TStats> void BoundsFailed(TStats& Stats, TFigures& F) {
  const TLoadFigures& load = Stats.LastLoad();
  F.Count = load.Count;
  F.Total = load.Total;
  F.Minimum = load.Minimum;
  F.Maximum = load.Maximum;
  std::optional<TStepError> error;
  if (!Try([&] { F.Mean = detail::MeanOf(load.Total, load.Count); }, error))
    Undefine(F, "mean", error->Message());
  const int n = load.Count < StoreCapacity ? load.Count : StoreCapacity;
  F.MedianValues = n;
  if (n > 0) {
    auto arrays = std::make_unique<detail::TStatisticsArrays>();
    for (int i = 1; i <= n; ++i) arrays->Values[i] = Stats.GetdsValue(static_cast<Word>(i));
    F.Median = detail::MedianOfStore(arrays->Values, arrays->SortedValues, n);
  }
  std::string reason;
  if (Stats.FreqClasses() == 0) {
    reason = "there are no frequency classes to count into";
  } else {
    try {
      F.Range = StoreDouble(FSub(load.Maximum, load.Minimum));
      reason = "the range of the values, widened by one class for the class bounds, exceeds "
               "the largest number";
    } catch (const EMathError&) {
      reason = "the range of the values exceeds the largest number";
      Undefine(F, "range", reason);
    }
  }
  Undefine(F, "variance, standard deviation, coefficient of variation, skewness, kurtosis, mode",
           reason);
  F.ClassTablesReason = reason;
}

// Fewer than two values. The package summarises two values or more; of one
// value it keeps the value, which is its own total, mean, minimum, maximum
// and median.
template <class TStats> void FewValues(TStats& Stats, TFigures& F) {
  F.Count = Stats.LastLoad().Count;
  F.MedianValues = F.Count;
  if (F.Count == 0) {
    F.Total = 0;
    F.ClassTablesReason = "the field has no values";
    Undefine(F,
             "mean, minimum, maximum, range, median, variance, standard deviation, "
             "coefficient of variation, skewness, kurtosis, mode",
             F.ClassTablesReason);
  } else {
    F.Total = F.Mean = F.Minimum = F.Maximum = F.Median = Stats.dsMinimum;
    F.Range = Stats.GetdsRange();
    F.ClassTablesReason = "the field has fewer than two values";
    Undefine(F, "variance, standard deviation, coefficient of variation, skewness, kurtosis, mode",
             F.ClassTablesReason);
  }
}

// The skewness and kurtosis once the variance stands, the standard
// deviation and the coefficient of variation. Moments: the pass of all
// moments went through, so each is there already.
template <class TStats> void AfterTheVariance(TStats& Stats, TFigures& F, bool Moments) {
  std::optional<TStepError> error;
  if (Moments || Try([&] { F.Skewness = Stats.GetdsSkew(); }, error)) {
    F.Skewness = Stats.GetdsSkew();
    F.Mu3 = Stats.GetdsMu3();
  } else {
    // A third moment divided by a variance of 0 is there; one that
    // overflowed is not.
    if (*F.Variance == 0) F.Mu3 = Stats.GetdsMu3();
    Undefine(F, "skewness", Why(Stats, "skewness", *error, F.Variance));
  }
  if (Moments || Try([&] { F.Kurtosis = Stats.GetdsKurtosis(); }, error)) {
    F.Kurtosis = Stats.GetdsKurtosis();
    F.Mu4 = Stats.GetdsMu4();
  } else {
    if (*F.Variance == 0) F.Mu4 = Stats.GetdsMu4();
    Undefine(F, "kurtosis", Why(Stats, "kurtosis", *error, F.Variance));
  }
  F.StdDev = Stats.GetdsStdDev();
  if (!F.Mean)
    Undefine(F, "coefficient of variation", "the mean is undefined");
  else if (*F.Mean == 0)
    Undefine(F, "coefficient of variation", "the mean is 0");
  else if (!Try([&] { F.CoeffVariation = Stats.GetdsCoeffVariation(); }, error))
    Undefine(F, "coefficient of variation",
             "the standard deviation divided by the mean exceeds the range of numbers");
}

// The variance and what follows it, each kept where it can be. Returns
// whether the classes were counted (by the variance's pass or one of their
// own).
template <class TStats> bool MomentsAndClasses(TStats& Stats, TFigures& F) {
  std::optional<TStepError> error;
  // One pass for all moments; when a division after it fails, each moment
  // is asked for alone, and each keeps what it can.
  const bool moments = Try([&] { Stats.CalculateMoments(); }, error);
  // The variance's own pass counts the classes too: after too many values
  // for them it would only fail again.
  const bool classesFull = !moments && error->Kind == TStepError::Range;
  if (!classesFull && Try([&] { F.Variance = Stats.GetdsVariance(); }, error)) {
    AfterTheVariance(Stats, F, moments);
    return true;
  }
  if (classesFull || error->Kind == TStepError::Range) {
    F.ClassTablesReason = Why(Stats, "variance", *error, std::nullopt);
    Undefine(F, "variance, standard deviation, coefficient of variation, skewness, kurtosis, mode",
             F.ClassTablesReason);
    return false;
  }
  // The classes need no powers: they are counted in a pass of their own.
  Undefine(F, "variance, standard deviation, coefficient of variation, skewness, kurtosis",
           Why(Stats, "variance", *error, std::nullopt));
  if (Try([&] { Stats.CountClasses(); }, error)) return true;
  F.ClassTablesReason = Why(Stats, "variance", *error, std::nullopt);
  Undefine(F, "mode", F.ClassTablesReason);
  return false;
}

// The conventional forms beside the package's: the sign kept, and the
// kurtosis of a normal distribution at 0.
void ConventionalForms(TFigures& F) {
  if (F.Mu3 && F.Variance && *F.Variance > 0) {
    const long double v = *F.Variance;
    const long double s = static_cast<long double>(*F.Mu3) / (v * std::sqrt(v));
    if (std::isfinite(static_cast<double>(s))) F.SkewnessSigned = static_cast<double>(s);
  }
  if (F.Kurtosis) F.ExcessKurtosis = *F.Kurtosis - 3;
}

template <class TStats> TFigures Collect(TStats& Stats, const TFigureOptions& Options) {
  TFigures f;
  f.Field = Stats.StatFieldName();
  f.Scale = Stats.ScaleBy();
  f.ExactMedian = Options.ExactMedian;
  if constexpr (!IsValues<TStats>) {
    f.DataKind = KindOf(Stats);
    f.DataSource = FirstLine(Stats);
  }
  const TKeepAll<TStats> keep(Stats, Options.ExactMedian);
  Stats.Initialize();
  auto finish = [&] {
    f.Records = RecordsRead(Stats);
    if (!Options.ExactMedian) return;
    f.MedianAll = MedianOfAll(AllValuesOf(Stats));
    if (!f.MedianAll) Undefine(f, "median of all values", "the field has no values");
  };
  bool loaded = false;
  try {
    loaded = Stats.GetdsLoaded();
  } catch (const EMathError& e) {
    if (!Stats.LastLoad().Ended) ExplainLoad(f.Field, f.Scale, e);
    BoundsFailed(Stats, f);
    finish();
    return f;
  }
  if (!loaded) {
    FewValues(Stats, f);
    finish();
    return f;
  }
  f.Count = Stats.GetdsDataCount();
  f.MedianValues = f.Count < StoreCapacity ? f.Count : StoreCapacity;
  f.Total = Stats.GetdsTotal();
  f.Minimum = Stats.dsMinimum;
  f.Maximum = Stats.dsMaximum;
  std::optional<TStepError> error;
  // In the order of Summarize: its passes are the ones the windows make.
  if (!Try([&] { f.Mean = Stats.GetdsMean(); }, error)) Undefine(f, "mean", error->Message());
  if (!Try([&] { f.Median = Stats.GetdsMedian(); }, error)) Undefine(f, "median", error->Message());
  if (MomentsAndClasses(Stats, f)) {
    if (!Try([&] { f.Mode = Stats.GetdsMode(); }, error)) Undefine(f, "mode", error->Message());
    // Classes of width 0 count nothing: a table of zeros is no count.
    if (Stats.dsMinimum == Stats.dsMaximum)
      f.ClassTablesReason = "all values are equal";
    else
      ReadClassTables(Stats, f);
  }
  if (!Try([&] { f.Range = Stats.GetdsRange(); }, error))
    Undefine(f, "range", "the maximum less the minimum exceeds the range of numbers");
  if (f.Mu3) f.SkewSign = Stats.GetdsSkewSign();
  ConventionalForms(f);
  finish();
  return f;
}

// ---- The machine-readable forms ---------------------------------------------------

} // namespace

std::string TFigures::Reason(const std::string& Figure) const {
  if (Figure == "class table") return ClassTablesReason;
  for (const auto& [names, why] : Undefined) {
    std::size_t at = 0;
    while (at <= names.size()) {
      const std::size_t comma = names.find(", ", at);
      const std::size_t end = comma == std::string::npos ? names.size() : comma;
      if (names.compare(at, end - at, Figure) == 0) return why;
      if (comma == std::string::npos) break;
      at = comma + 2;
    }
  }
  return {};
}

std::string TGroupValue::Quoted() const {
  switch (Kind) {
  case Null: return "NULL";
  case Integer:
  case Real: return Shown;
  case Text:
  case Blob: break;
  }
  return "'" + Shown + "'";
}

std::string TFigures::Warning(bool WithClassTables) const {
  std::vector<std::pair<std::string, std::string>> groups = Undefined;
  if (WithClassTables && !ClassTablesReason.empty()) {
    auto same = std::find_if(groups.begin(), groups.end(),
                             [&](const auto& g) { return g.second == ClassTablesReason; });
    if (same != groups.end())
      same->first += ", class table";
    else
      groups.emplace_back("class table", ClassTablesReason);
  }
  if (groups.empty()) return {};
  std::string text = Subject(Field);
  if (!GroupColumn.empty()) text += " in the group " + GroupColumn + " = " + Group.Quoted();
  text += ": ";
  for (std::size_t i = 0; i < groups.size(); ++i)
    text += (i ? "; " : "") + groups[i].first + " undefined: " + groups[i].second;
  return text;
}

std::string JsonNumber(double Value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", Value);
  return text;
}

std::string JsonText(const std::string& Text) {
  std::string out = "\"";
  for (char c : EscapeControls(Text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

TFigures FiguresOf(TKestrelTable& Table, const TFigureOptions& Options) {
  TFigures f = Collect(Table, Options);
  f.Heading = SummaryHeading(Table);
  return f;
}

TFigures FiguresOf(TKestrelQuery& Query, const TFigureOptions& Options) {
  TFigures f = Collect(Query, Options);
  f.Heading = SummaryHeading(Query);
  return f;
}

TFigures detail::CollectSubject(TSubjectStatistics& Subject, const TFigureOptions& Options) {
  return Collect(Subject, Options);
}

void detail::IdentifyData(TFigures& Figures, TKestrelTable& Table) {
  Figures.DataKind = KindOf(Table);
  Figures.DataSource = FirstLine(Table);
  Figures.Heading = SummaryHeading(Table);
}

void detail::IdentifyData(TFigures& Figures, TKestrelQuery& Query) {
  Figures.DataKind = KindOf(Query);
  Figures.DataSource = FirstLine(Query);
  Figures.Heading = SummaryHeading(Query);
}

TFigures SummarizeValues(std::span<const double> Values) {
  TValueStatistics stats(Values);
  return Collect(stats, TFigureOptions{true});
}

std::vector<TFigureValue> FigureValues(const TFigures& F) {
  auto num = [](const char* name, const std::optional<double>& v) {
    return v ? TFigureValue{name, JsonNumber(*v), TFigureValue::Number}
             : TFigureValue{name, "", TFigureValue::Null};
  };
  auto whole = [](const char* name, long long v) {
    return TFigureValue{name, std::to_string(v), TFigureValue::Number};
  };
  std::vector<TFigureValue> values;
  if (!F.DataKind.empty()) values.push_back({F.DataKind, F.DataSource, TFigureValue::Text});
  if (!F.GroupColumn.empty()) {
    const TGroupValue& g = F.Group;
    const bool number = g.Kind == TGroupValue::Integer || g.Kind == TGroupValue::Real;
    values.push_back({"group", g.Shown,
                      g.Kind == TGroupValue::Null ? TFigureValue::Null
                          : number                ? TFigureValue::Number
                                                  : TFigureValue::Text});
  }
  const std::vector<TFigureValue> figures = {
      {"field", F.Field, TFigureValue::Text},
      whole("count", F.Count),
      num("total", F.Total),
      num("mean", F.Mean),
      num("minimum", F.Minimum),
      num("maximum", F.Maximum),
      num("range", F.Range),
      num("variance", F.Variance),
      num("std_dev", F.StdDev),
      num("coeff_variation", F.CoeffVariation),
      num("mu3", F.Mu3),
      num("mu4", F.Mu4),
      num("skewness", F.Skewness),
      F.SkewSign.empty() ? TFigureValue{"skew_sign", "", TFigureValue::Null}
                         : TFigureValue{"skew_sign", F.SkewSign, TFigureValue::Text},
      num("kurtosis", F.Kurtosis),
      num("median", F.Median),
      whole("median_values", F.MedianValues),
      num("mode", F.Mode),
      whole("records", F.Records),
      whole("nulls", F.Records - F.Count),
      // Added after the first names, whose places scripts may know.
      num("skewness_signed", F.SkewnessSigned),
      num("excess_kurtosis", F.ExcessKurtosis),
      num("scale", F.Scale),
  };
  values.insert(values.end(), figures.begin(), figures.end());
  if (F.ExactMedian) values.push_back(num("median_all", F.MedianAll));
  return values;
}

std::vector<std::string> SummaryLinesOf(const TFigures& Figures) {
  TSummaryFigures s;
  s.Heading = Figures.Heading;
  s.Field = Figures.Field;
  s.Count = Figures.Count;
  s.Mean = Figures.Mean;
  s.Minimum = Figures.Minimum;
  s.Maximum = Figures.Maximum;
  s.Mode = Figures.Mode;
  s.Median = Figures.Median;
  s.Total = Figures.Total;
  s.CoeffVariation = Figures.CoeffVariation;
  s.Range = Figures.Range;
  s.Variance = Figures.Variance;
  s.StdDev = Figures.StdDev;
  s.Skew = Figures.Skewness;
  s.SkewSign = Figures.SkewSign;
  s.Kurtosis = Figures.Kurtosis;
  return SummaryLines(s);
}

std::string FiguresJson(const TFigures& Figures) {
  const std::vector<TFigureValue> values = FigureValues(Figures);
  std::string out = "{\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TFigureValue& v = values[i];
    out += "  \"" + v.Name + "\": " +
        (v.Kind == TFigureValue::Null       ? std::string("null")
             : v.Kind == TFigureValue::Text ? JsonText(v.Shown)
                                            : v.Shown) +
        (i + 1 < values.size() ? ",\n" : "\n");
  }
  return out + "}";
}

} // namespace kes
