// summary and classes: the statistics and the class table as text, CSV or
// JSON, from the package's getters.

#include "apps/kestrel/Summary.h"

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Terminal.h"
#include <kestrel/components/KesText.h>
#include <kestrel/platform/rtl/Format.h>
#include <kestrel/toolkit/KesTools.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kes::app {

namespace {

// ---- What went wrong, in words -----------------------------------------------

std::string Quoted(const std::string& Field) { return "field '" + Field + "'"; }

// " after dividing by the scale 1e-300", when a scale takes part.
template <class TStats> std::string ScaleNote(TStats& Stats) {
  if (Stats.ScaleBy() == 1) return {};
  return " after dividing by the scale " + FloatToStr(Stats.ScaleBy());
}

template <class TStats> [[noreturn]] void ExplainLoad(TStats& Stats, const EMathError& Error);

template <class TStats> [[noreturn]] void ExplainMath(TStats& Stats, const EMathError& Error) {
  if (Stats.FreqClasses() == 0)
    throw Exception("there are no frequency classes to count into (--classes 0)");
  // A failed load loads again when asked for its count: quietly, and
  // failing again the same way.
  Stats.SetShowCalcProgress(TBoolPlus::Never);
  int count = 0;
  try {
    count = Stats.GetdsDataCount();
  } catch (const EMathError& e) {
    ExplainLoad(Stats, e);
  }
  if (count < 2) throw Exception("the field has fewer than two values");
  if (Stats.dsMinimum == Stats.dsMaximum)
    throw Exception("all values are equal, so the skewness and kurtosis are undefined");
  if (dynamic_cast<const EOverflow*>(&Error))
    throw Exception("the values are too large: their fourth powers exceed the range of numbers");
  throw Exception(Quoted(Stats.StatFieldName()) + ": the statistics cannot be computed" +
                  ScaleNote(Stats) +
                  ": the deviations from the mean are so small that their "
                  "powers vanish below the smallest number");
}

template <class TStats> [[noreturn]] void ExplainRange(TStats& Stats, const ERangeError& Error) {
  Stats.SetShowCalcProgress(TBoolPlus::Never);
  if (Stats.GetdsLoaded() && Stats.GetdsDataCount() > 65535)
    throw Exception("more than 65,535 values fall into the frequency classes");
  throw Exception(Error.Message());
}

// A load that did not finish: there is no count, so no figure.
template <class TStats> [[noreturn]] void ExplainLoad(TStats& Stats, const EMathError& Error) {
  const std::string field = Quoted(Stats.StatFieldName());
  if (dynamic_cast<const EInvalidOp*>(&Error))
    throw Exception(field + " cannot be summarised: it holds a value that is not a number (NaN)");
  if (dynamic_cast<const EOverflow*>(&Error)) {
    if (Stats.ScaleBy() != 1)
      throw Exception(field + " cannot be summarised: a value divided by the scale " +
                      FloatToStr(Stats.ScaleBy()) +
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

// What a failed step of the summary says, for the figures it leaves
// undefined. Figure names the step ("variance", "skewness", …).
template <class TStats>
std::string Why(TStats& Stats, const std::string& Figure, const TStepError& Error,
                std::optional<double> Variance) {
  if (Error.Kind == TStepError::Range)
    return Stats.GetdsDataCount() > 65535
        ? "more than 65,535 values fall into the frequency classes"
        : Error.Message();
  if (Stats.dsMinimum == Stats.dsMaximum) return "all values are equal";
  if (Error.Kind == TStepError::Overflow)
    return "the " + Figure +
        " takes powers of the deviations from the mean beyond the range of "
        "numbers" +
        ScaleNote(Stats);
  if (Variance && *Variance == 0)
    return "the deviations from the mean are so small that their squares vanish below the "
           "smallest number" +
        ScaleNote(Stats);
  return "the " + Figure +
      " divides by a power of the variance that vanishes below the smallest "
      "number" +
      ScaleNote(Stats);
}

void Undefine(TFieldFigures& F, const std::string& Figures, const std::string& Reason) {
  for (auto& [names, why] : F.Undefined)
    if (why == Reason) {
      names += ", " + Figures;
      return;
    }
  F.Undefined.emplace_back(Figures, Reason);
}

// The values of the analysed field, when the load found fewer than two:
// the package keeps no count then.
int CountValues(TDataSet& Data, const std::string& Field) {
  int n = 0;
  const TField& field = Data.FieldByName(Field);
  for (Data.First(); !Data.Eof() && n < 2; Data.Next())
    if (!field.IsNull()) ++n;
  Data.First();
  return n;
}

// ---- Output helpers --------------------------------------------------------------

// 17 significant digits: the double reads back exactly.
std::string RoundTrip(double Value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", Value);
  return text;
}

// A JSON string of the text as the terminal shows it: controls and bytes
// that are not UTF-8 written as escapes (a literal "\x1b"), so the value
// reads the same as the text form and holds no control character.
std::string JsonString(const std::string& Text) {
  std::string out = "\"";
  for (char c : EscapeControls(Text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string CsvField(const std::string& Text) {
  const std::string safe = EscapeControls(Text);
  if (safe.find_first_of(",\"") == std::string::npos) return safe;
  std::string out = "\"";
  for (char c : safe) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// One named value of the machine-readable forms: a number, text, or none
// (JSON null, an empty CSV field).
struct TValue {
  enum TKind { Number, Text, Null };
  std::string Name;
  std::string Shown;
  TKind Kind;
};

std::string AsJson(const TValue& V) {
  return V.Kind == TValue::Null ? "null" : V.Kind == TValue::Text ? JsonString(V.Shown) : V.Shown;
}
std::string AsCsv(const TValue& V) { return V.Kind == TValue::Text ? CsvField(V.Shown) : V.Shown; }

void WriteJsonObject(std::ostream& Out, const std::vector<TValue>& Values,
                     const std::string& Indent) {
  Out << Indent << "{\n";
  for (std::size_t i = 0; i < Values.size(); ++i)
    Out << Indent << "  \"" << Values[i].Name << "\": " << AsJson(Values[i])
        << (i + 1 < Values.size() ? ",\n" : "\n");
  Out << Indent << "}";
}

// One field: name,value rows, or an object. Several: one CSV row per field
// under one header, or an array of the objects.
void WriteValues(std::ostream& Out, TFormat Format, const std::vector<std::vector<TValue>>& Rows) {
  if (Format == TFormat::Csv) {
    if (Rows.size() == 1) {
      Out << "name,value\n";
      for (const TValue& v : Rows.front()) Out << v.Name << ',' << AsCsv(v) << '\n';
      return;
    }
    for (std::size_t i = 0; i < Rows.front().size(); ++i)
      Out << (i ? "," : "") << Rows.front()[i].Name;
    Out << '\n';
    for (const auto& row : Rows) {
      for (std::size_t i = 0; i < row.size(); ++i) Out << (i ? "," : "") << AsCsv(row[i]);
      Out << '\n';
    }
    return;
  }
  if (Rows.size() == 1) {
    WriteJsonObject(Out, Rows.front(), "");
    Out << "\n";
    return;
  }
  Out << "[\n";
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    WriteJsonObject(Out, Rows[i], "  ");
    Out << (i + 1 < Rows.size() ? ",\n" : "\n");
  }
  Out << "]\n";
}

std::string F(const std::string& Pattern, double Value) { return FormatFloat(Pattern, Value); }

template <class TStats> std::string FirstLine(TStats& Stats);
template <> std::string FirstLine(TKestrelTable& Stats) { return Stats.TableName(); }
template <> std::string FirstLine(TKestrelQuery& Stats) {
  return Stats.SQL().Count() > 0 ? Stats.SQL()[0] : std::string();
}
// The class table window's identification of the data.
template <class TStats> std::string DataId(TStats& Stats) {
  return DataName(Stats) + ": " + Stats.StatFieldName();
}
const char* KindOf(TKestrelTable&) { return "table"; }
const char* KindOf(TKestrelQuery&) { return "query"; }

template <class TStats> void PrintText(std::ostream& Out, TStats& Stats, const TFieldFigures& F) {
  TSummaryFigures s;
  s.Heading = SummaryHeading(Stats);
  s.Field = F.Field;
  s.Count = F.Count;
  s.Mean = F.Mean;
  s.Minimum = F.Minimum;
  s.Maximum = F.Maximum;
  s.Mode = F.Mode;
  s.Median = F.Median;
  s.Total = F.Total;
  s.CoeffVariation = F.CoeffVariation;
  s.Range = F.Range;
  s.Variance = F.Variance;
  s.StdDev = F.StdDev;
  s.Skew = F.Skew;
  s.SkewSign = F.SkewSign;
  s.Kurtosis = F.Kurtosis;
  for (const std::string& line : SummaryLines(s)) Out << EscapeControls(line) << "\n";
  Out << "Records read: " << F.Records << ", values: " << F.Count
      << ", nulls skipped: " << F.Records - F.Count << "\n";
}

template <class TStats> std::vector<TValue> MachineValues(TStats& Stats, const TFieldFigures& F) {
  auto num = [](const char* name, const std::optional<double>& v) {
    return v ? TValue{name, RoundTrip(*v), TValue::Number} : TValue{name, "", TValue::Null};
  };
  auto whole = [](const char* name, long long v) {
    return TValue{name, std::to_string(v), TValue::Number};
  };
  return {
      {KindOf(Stats), FirstLine(Stats), TValue::Text},
      {"field", F.Field, TValue::Text},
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
      num("skewness", F.Skew),
      F.SkewSign.empty() ? TValue{"skew_sign", "", TValue::Null}
                         : TValue{"skew_sign", F.SkewSign, TValue::Text},
      num("kurtosis", F.Kurtosis),
      num("median", F.Median),
      whole("median_values", F.MedianValues),
      num("mode", F.Mode),
      whole("records", F.Records),
      whole("nulls", F.Records - F.Count),
      // Added after the first names, whose places scripts may know.
      num("skewness_signed", F.SkewnessSigned),
      num("excess_kurtosis", F.ExcessKurtosis),
      num("scale", Stats.ScaleBy()),
  };
}

template <class TStats> void PrintClasses(std::ostream& Out, TStats& Stats, TFormat Format) {
  const int classes = Stats.FreqClasses();
  if (Format == TFormat::Text) {
    std::string id = DataId(Stats);
    if (std::fabs(Stats.ScaleBy() - 1) >= 0.0001)
      id += " (Scaled by " + FloatToStr(Stats.ScaleBy()) + ")";
    Out << EscapeControls(id) << "\n";
    static const char* const headings[] = {"Class",      "Class Min",  "Class Max",
                                           "Class Freq", "Percentage", "Cumulative %"};
    static const int widths[] = {5, 10, 10, 10, 10, 12};
    auto cell = [](const std::string& text, int width) {
      const auto column = static_cast<std::size_t>(width);
      return std::string(text.size() < column ? column - text.size() : 0, ' ') + text;
    };
    for (int c = 0; c < 6; ++c) Out << (c ? "  " : "") << cell(headings[c], widths[c]);
    Out << "\n";
    for (int i = 1; i <= classes; ++i) {
      const Word k = static_cast<Word>(i);
      const std::string cells[] = {IntToStr(i),
                                   F("000.000", Stats.GetdsClassStart(k)),
                                   F("000.000", Stats.GetdsClassEnd(k)),
                                   IntToStr(Stats.GetdsClassCountWide(k)),
                                   F("#000.00", Stats.GetdsClassPercent(k)),
                                   F("000.000", Stats.GetdsClassCumPercent(k))};
      for (int c = 0; c < 6; ++c) Out << (c ? "  " : "") << cell(cells[c], widths[c]);
      Out << "\n";
    }
    return;
  }
  if (Format == TFormat::Csv) {
    Out << "class,class_min,class_max,class_freq,percentage,cumulative_percent\n";
    for (int i = 1; i <= classes; ++i) {
      const Word k = static_cast<Word>(i);
      Out << i << ',' << RoundTrip(Stats.GetdsClassStart(k)) << ','
          << RoundTrip(Stats.GetdsClassEnd(k)) << ',' << Stats.GetdsClassCountWide(k) << ','
          << RoundTrip(Stats.GetdsClassPercent(k)) << ','
          << RoundTrip(Stats.GetdsClassCumPercent(k)) << '\n';
    }
    return;
  }
  Out << "{\n  \"" << KindOf(Stats) << "\": " << JsonString(FirstLine(Stats)) << ",\n"
      << "  \"field\": " << JsonString(Stats.StatFieldName()) << ",\n"
      << "  \"scale\": " << RoundTrip(Stats.ScaleBy()) << ",\n"
      << "  \"classes\": [\n";
  for (int i = 1; i <= classes; ++i) {
    const Word k = static_cast<Word>(i);
    Out << "    {\"class\": " << i << ", \"class_min\": " << RoundTrip(Stats.GetdsClassStart(k))
        << ", \"class_max\": " << RoundTrip(Stats.GetdsClassEnd(k))
        << ", \"class_freq\": " << Stats.GetdsClassCountWide(k)
        << ", \"percentage\": " << RoundTrip(Stats.GetdsClassPercent(k))
        << ", \"cumulative_percent\": " << RoundTrip(Stats.GetdsClassCumPercent(k)) << "}"
        << (i < classes ? ",\n" : "\n");
  }
  Out << "  ]\n}\n";
}

// The results go to standard output as they are made, or to --output
// whole at the end.
class TResults {
public:
  explicit TResults(const TOptions& Options, std::string Database)
      : FPath(Options.Output), FDatabase(std::move(Database)) {}
  std::ostream& Stream() { return FPath.empty() ? std::cout : FBuffer; }
  void Finish() {
    if (FPath.empty()) return Flush();
    WriteOutputFile(FPath, FBuffer.str(), "output", {FDatabase});
  }

private:
  std::string FPath;
  std::string FDatabase;
  std::ostringstream FBuffer;
};

void Warn(const TFieldFigures& Figures) {
  const std::string warning = Figures.Warning();
  if (!warning.empty()) std::cerr << "kestrel: warning: " << EscapeControls(warning) << std::endl;
}

} // namespace

std::string TFieldFigures::Warning() const {
  if (Undefined.empty()) return {};
  std::string text = Quoted(Field) + ": ";
  for (std::size_t i = 0; i < Undefined.size(); ++i)
    text += (i ? "; " : "") + Undefined[i].first + " undefined: " + Undefined[i].second;
  return text;
}

template <class TStats> TFieldFigures CollectFigures(TStats& Stats) {
  TFieldFigures f;
  f.Field = Stats.StatFieldName();
  Stats.Initialize();
  bool loaded = false;
  try {
    loaded = Stats.GetdsLoaded();
  } catch (const EMathError& e) {
    ExplainLoad(Stats, e);
  }
  // What the passes read; counted again only when no pass ended.
  auto records = [&] {
    const long long walked = Stats.WalkedRecords();
    return walked >= 0 ? walked : static_cast<long long>(Stats.RecordCount());
  };
  if (!loaded) {
    // The package summarises two values or more; of one value it keeps the
    // value, which is its own total, mean, minimum, maximum and median.
    f.Count = CountValues(Stats, f.Field);
    f.Records = records();
    f.MedianValues = f.Count;
    if (f.Count == 0) {
      f.Total = 0;
      Undefine(f,
               "mean, minimum, maximum, range, median, variance, standard deviation, "
               "coefficient of variation, skewness, kurtosis, mode",
               "the field has no values");
      return f;
    }
    f.Total = f.Mean = f.Minimum = f.Maximum = f.Median = Stats.dsMinimum;
    f.Range = Stats.GetdsRange();
    Undefine(f, "variance, standard deviation, coefficient of variation, skewness, kurtosis, mode",
             "the field has fewer than two values");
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
  // One pass for all moments; when a division after it fails, each moment
  // is asked for alone, and each keeps what it can.
  const bool moments = Try([&] { Stats.CalculateMoments(); }, error);
  // The variance's own pass counts the classes too: after too many values
  // for them it would only fail again.
  const bool classesFull = !moments && error->Kind == TStepError::Range;
  if (!classesFull && Try([&] { f.Variance = Stats.GetdsVariance(); }, error)) {
    if (moments || Try([&] { f.Skew = Stats.GetdsSkew(); }, error)) {
      f.Skew = Stats.GetdsSkew();
      f.Mu3 = Stats.GetdsMu3();
    } else {
      // A third moment divided by a variance of 0 is there; one that
      // overflowed is not.
      if (*f.Variance == 0) f.Mu3 = Stats.GetdsMu3();
      Undefine(f, "skewness", Why(Stats, "skewness", *error, f.Variance));
    }
    if (moments || Try([&] { f.Kurtosis = Stats.GetdsKurtosis(); }, error)) {
      f.Kurtosis = Stats.GetdsKurtosis();
      f.Mu4 = Stats.GetdsMu4();
    } else {
      if (*f.Variance == 0) f.Mu4 = Stats.GetdsMu4();
      Undefine(f, "kurtosis", Why(Stats, "kurtosis", *error, f.Variance));
    }
    f.StdDev = Stats.GetdsStdDev();
    if (!f.Mean)
      Undefine(f, "coefficient of variation", "the mean is undefined");
    else if (*f.Mean == 0)
      Undefine(f, "coefficient of variation", "the mean is 0");
    else if (!Try([&] { f.CoeffVariation = Stats.GetdsCoeffVariation(); }, error))
      Undefine(f, "coefficient of variation",
               "the standard deviation divided by the mean exceeds the range of numbers");
    if (!Try([&] { f.Mode = Stats.GetdsMode(); }, error)) Undefine(f, "mode", error->Message());
  } else {
    Undefine(f, "variance, standard deviation, coefficient of variation, skewness, kurtosis, mode",
             Why(Stats, "variance", *error, std::nullopt));
  }
  if (!Try([&] { f.Range = Stats.GetdsRange(); }, error))
    Undefine(f, "range", "the maximum less the minimum exceeds the range of numbers");
  if (f.Mu3) f.SkewSign = Stats.GetdsSkewSign();
  // The conventional forms beside the package's: the sign kept, and the
  // kurtosis of a normal distribution at 0.
  if (f.Mu3 && f.Variance && *f.Variance > 0) {
    const long double v = *f.Variance;
    const long double s = static_cast<long double>(*f.Mu3) / (v * std::sqrt(v));
    if (std::isfinite(static_cast<double>(s))) f.SkewnessSigned = static_cast<double>(s);
  }
  if (f.Kurtosis) f.ExcessKurtosis = *f.Kurtosis - 3;
  f.Records = records();
  return f;
}
template TFieldFigures CollectFigures(TKestrelTable&);
template TFieldFigures CollectFigures(TKestrelQuery&);

template <class TStats> double CoeffVariationExplained(TStats& Stats) {
  try {
    return Stats.GetdsCoeffVariation();
  } catch (const EMathError&) {
    if (Stats.GetdsMean() == 0)
      throw Exception("the mean is 0, so the coefficient of variation is undefined");
    throw;
  }
}
template double CoeffVariationExplained(TKestrelTable&);
template double CoeffVariationExplained(TKestrelQuery&);

void RunExplained(const TDataSource& Source, const std::function<void()>& Operation) {
  try {
    Operation();
  } catch (const EMathError& e) {
    Source.Visit([&](auto& stats) { ExplainMath(stats, e); });
  } catch (const ERangeError& e) {
    Source.Visit([&](auto& stats) { ExplainRange(stats, e); });
  }
}

void SummarizeExplained(const TDataSource& Source) {
  RunExplained(Source, [&] { Source.Visit([](auto& stats) { stats.Summarize(); }); });
}

int RunSummary(const TOptions& Options) {
  TProgressBar bar(EffectiveProgress(Options));
  TTerminalMessages messages(Options.Format != TFormat::Text, &bar);
  TDataSource source(Options);
  const std::vector<std::string> fields = source.ChosenFields(Options);
  TResults results(Options, source.DatabasePath());
  source.Visit([&](auto& stats) {
    std::vector<std::vector<TValue>> rows;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      stats.SetStatFieldName(fields[i]);
      const TFieldFigures figures = CollectFigures(stats);
      bar.Finish();
      Warn(figures);
      if (Options.Format == TFormat::Text) {
        if (i) results.Stream() << "\n";
        PrintText(results.Stream(), stats, figures);
      } else {
        rows.push_back(MachineValues(stats, figures));
      }
    }
    if (Options.Format != TFormat::Text) WriteValues(results.Stream(), Options.Format, rows);
  });
  results.Finish();
  return 0;
}

int RunClasses(const TOptions& Options) {
  TProgressBar bar(EffectiveProgress(Options));
  TTerminalMessages messages(true, &bar);
  TDataSource source(Options);
  TResults results(Options, source.DatabasePath());
  source.Visit([&](auto& stats) {
    const TFieldFigures figures = CollectFigures(stats);
    bar.Finish();
    // The classes are counted by the variance's pass: without it there are
    // no counts to show.
    if (!figures.Variance) {
      for (const auto& [names, why] : figures.Undefined)
        if (names.rfind("variance", 0) == 0)
          throw Exception("the classes cannot be counted: " + why);
      throw Exception("the classes cannot be counted");
    }
    Warn(figures);
    stats.SetClassDataFromCache(Options.Entry.value_or(0));
    PrintClasses(results.Stream(), stats, Options.Format);
  });
  results.Finish();
  return 0;
}

} // namespace kes::app
