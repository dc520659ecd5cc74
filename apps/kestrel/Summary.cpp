// summary and classes: the statistics and the class table as text, CSV or
// JSON, from the package's getters.

#include "apps/kestrel/Summary.h"

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Terminal.h"
#include "platform/rtl/Format.h"
#include "toolkit/KesTools.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace kes::app {

namespace {

// ---- What went wrong, in words -----------------------------------------------

template <class TStats> [[noreturn]] void ExplainMath(TStats& Stats, const EMathError& Error) {
  if (Stats.FreqClasses() == 0)
    throw Exception("there are no frequency classes to count into (--classes 0)");
  // A failed load loads again when asked for its count: quietly.
  Stats.SetShowCalcProgress(TBoolPlus::Never);
  if (Stats.GetdsDataCount() < 2) throw Exception("the field has fewer than two values");
  if (Stats.dsMinimum == Stats.dsMaximum)
    throw Exception("all values are equal, so the skewness and kurtosis are undefined");
  if (dynamic_cast<const EOverflow*>(&Error))
    throw Exception("the values are too large: their fourth powers exceed the range of numbers");
  throw Exception(Error.Message());
}

template <class TStats> [[noreturn]] void ExplainRange(TStats& Stats, const ERangeError& Error) {
  Stats.SetShowCalcProgress(TBoolPlus::Never);
  if (Stats.GetdsLoaded() && Stats.GetdsDataCount() > 65535)
    throw Exception("more than 65,535 values fall into the frequency classes");
  throw Exception(Error.Message());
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

// One named value of the machine-readable forms: a number, or text.
struct TValue {
  std::string Name;
  std::string Text;
  bool Number;
};

void WriteValues(TFormat Format, const std::vector<TValue>& Values) {
  if (Format == TFormat::Csv) {
    std::cout << "name,value\n";
    for (const TValue& v : Values) std::cout << v.Name << ',' << (v.Number ? v.Text : CsvField(v.Text)) << '\n';
    return;
  }
  std::cout << "{\n";
  for (std::size_t i = 0; i < Values.size(); ++i) {
    const TValue& v = Values[i];
    std::cout << "  \"" << v.Name << "\": " << (v.Number ? v.Text : JsonString(v.Text))
              << (i + 1 < Values.size() ? ",\n" : "\n");
  }
  std::cout << "}\n";
}

std::string F(const std::string& Pattern, double Value) { return FormatFloat(Pattern, Value); }

template <class TStats> std::string FirstLine(TStats& Stats);
template <> std::string FirstLine(TKestrelTable& Stats) { return Stats.TableName(); }
template <> std::string FirstLine(TKestrelQuery& Stats) {
  return Stats.SQL().Count() > 0 ? Stats.SQL()[0] : std::string();
}
std::string Heading(TKestrelTable& Stats) { return "Table: " + Stats.TableName(); }
std::string Heading(TKestrelQuery& Stats) { return "Dataset Query: " + FirstLine(Stats); }
// The class table window's identification of the data.
std::string DataId(TKestrelTable& Stats) {
  return ExtractFileName(Stats.TableName()) + ": " + Stats.StatFieldName();
}
std::string DataId(TKestrelQuery& Stats) {
  return deleteStr(FirstLine(Stats), 1, 13) + ": " + Stats.StatFieldName();
}
const char* KindOf(TKestrelTable&) { return "table"; }
const char* KindOf(TKestrelQuery&) { return "query"; }

template <class TStats> void PrintSummary(TStats& Stats, TFormat Format, TProgressBar& Bar) {
  const double coeff = CoeffVariationExplained(Stats);
  const int values = Stats.GetdsDataCount();
  // What the passes read; counted again only when no pass ended (never
  // after a summary, whose passes walk every record).
  const long long walked = Stats.WalkedRecords();
  const long long records = walked >= 0 ? walked : Stats.RecordCount();
  Bar.Finish();
  if (Format == TFormat::Text) {
    std::cout << EscapeControls(Heading(Stats)) << "\n"
              << "Field Analyzed: " << EscapeControls(Stats.StatFieldName()) << "\n"
              << "Record Count: " << values << "\n"
              << "Mean: " << F("#.000", Stats.GetdsMean()) << "\n"
              << "Minimum: " << F("#.000", Stats.dsMinimum) << "\n"
              << "Maximum: " << F("#.000", Stats.dsMaximum) << "\n"
              << "Mode: " << F("#.000", Stats.GetdsMode()) << "\n"
              << "Median: " << F("#.000", Stats.GetdsMedian()) << "\n"
              << "Total: " << F("#.000", Stats.GetdsTotal()) << "\n"
              << "Coeff of Variation: " << F("#.000", coeff) << "\n"
              << F("Range: #.000", Stats.GetdsRange()) << "\n"
              << F("Variance: #.000", Stats.GetdsVariance()) << "\n"
              << F("Standard Deviation: #.000", Stats.GetdsStdDev()) << "\n"
              << F("Skewness: #.000", Stats.GetdsSkew()) << " " << Stats.GetdsSkewSign() << "\n"
              << F("Kurtosis: #.000", Stats.GetdsKurtosis()) << "\n"
              << "Records read: " << records << ", values: " << values
              << ", nulls skipped: " << records - values << "\n";
    return;
  }
  auto num = [](const char* name, double v) { return TValue{name, RoundTrip(v), true}; };
  auto whole = [](const char* name, long long v) { return TValue{name, std::to_string(v), true}; };
  WriteValues(Format, {
      {KindOf(Stats), FirstLine(Stats), false},
      {"field", Stats.StatFieldName(), false},
      whole("count", values),
      num("total", Stats.GetdsTotal()),
      num("mean", Stats.GetdsMean()),
      num("minimum", Stats.dsMinimum),
      num("maximum", Stats.dsMaximum),
      num("range", Stats.GetdsRange()),
      num("variance", Stats.GetdsVariance()),
      num("std_dev", Stats.GetdsStdDev()),
      num("coeff_variation", coeff),
      num("mu3", Stats.GetdsMu3()),
      num("mu4", Stats.GetdsMu4()),
      num("skewness", Stats.GetdsSkew()),
      {"skew_sign", Stats.GetdsSkewSign(), false},
      num("kurtosis", Stats.GetdsKurtosis()),
      num("median", Stats.GetdsMedian()),
      whole("median_values", values < StoreCapacity ? values : StoreCapacity),
      num("mode", Stats.GetdsMode()),
      whole("records", records),
      whole("nulls", records - values),
  });
}

template <class TStats> void PrintClasses(TStats& Stats, TFormat Format) {
  const int classes = Stats.FreqClasses();
  if (Format == TFormat::Text) {
    std::string id = DataId(Stats);
    if (std::fabs(Stats.ScaleBy() - 1) >= 0.0001) id += " (Scaled by " + FloatToStr(Stats.ScaleBy()) + ")";
    std::cout << EscapeControls(id) << "\n";
    static const char* const headings[] = {"Class", "Class Min", "Class Max", "Class Freq",
                                           "Percentage", "Cumulative %"};
    static const int widths[] = {5, 10, 10, 10, 10, 12};
    auto cell = [](const std::string& text, int width) {
      return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0, ' ') + text;
    };
    for (int c = 0; c < 6; ++c) std::cout << (c ? "  " : "") << cell(headings[c], widths[c]);
    std::cout << "\n";
    for (int i = 1; i <= classes; ++i) {
      const Word k = static_cast<Word>(i);
      const std::string cells[] = {IntToStr(i),
                                   F("000.000", Stats.GetdsClassStart(k)),
                                   F("000.000", Stats.GetdsClassEnd(k)),
                                   IntToStr(Stats.GetdsClassCountWide(k)),
                                   F("#000.00", Stats.GetdsClassPercent(k)),
                                   F("000.000", Stats.GetdsClassCumPercent(k))};
      for (int c = 0; c < 6; ++c) std::cout << (c ? "  " : "") << cell(cells[c], widths[c]);
      std::cout << "\n";
    }
    return;
  }
  if (Format == TFormat::Csv) {
    std::cout << "class,class_min,class_max,class_freq,percentage,cumulative_percent\n";
    for (int i = 1; i <= classes; ++i) {
      const Word k = static_cast<Word>(i);
      std::cout << i << ',' << RoundTrip(Stats.GetdsClassStart(k)) << ','
                << RoundTrip(Stats.GetdsClassEnd(k)) << ',' << Stats.GetdsClassCountWide(k) << ','
                << RoundTrip(Stats.GetdsClassPercent(k)) << ','
                << RoundTrip(Stats.GetdsClassCumPercent(k)) << '\n';
    }
    return;
  }
  std::cout << "{\n  \"" << KindOf(Stats) << "\": " << JsonString(FirstLine(Stats)) << ",\n"
            << "  \"field\": " << JsonString(Stats.StatFieldName()) << ",\n"
            << "  \"scale\": " << RoundTrip(Stats.ScaleBy()) << ",\n"
            << "  \"classes\": [\n";
  for (int i = 1; i <= classes; ++i) {
    const Word k = static_cast<Word>(i);
    std::cout << "    {\"class\": " << i << ", \"class_min\": " << RoundTrip(Stats.GetdsClassStart(k))
              << ", \"class_max\": " << RoundTrip(Stats.GetdsClassEnd(k))
              << ", \"class_freq\": " << Stats.GetdsClassCountWide(k)
              << ", \"percentage\": " << RoundTrip(Stats.GetdsClassPercent(k))
              << ", \"cumulative_percent\": " << RoundTrip(Stats.GetdsClassCumPercent(k)) << "}"
              << (i < classes ? ",\n" : "\n");
  }
  std::cout << "  ]\n}\n";
}

} // namespace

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
  TProgressBar bar(Options.Progress);
  TTerminalMessages messages(Options.Format != TFormat::Text, &bar);
  TDataSource source(Options);
  SummarizeExplained(source);
  source.Visit([&](auto& stats) { PrintSummary(stats, Options.Format, bar); });
  Flush();
  return 0;
}

int RunClasses(const TOptions& Options) {
  TProgressBar bar(Options.Progress);
  TTerminalMessages messages(true, &bar);
  TDataSource source(Options);
  SummarizeExplained(source);
  bar.Finish();
  source.Visit([&](auto& stats) {
    stats.SetClassDataFromCache(Options.Entry.value_or(0));
    PrintClasses(stats, Options.Format);
  });
  Flush();
  return 0;
}

} // namespace kes::app
