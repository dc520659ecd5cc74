// summary and classes: the statistics and the class table as text, CSV or
// JSON, from the figure set (components/KesFigures.h).

#include "apps/kestrel/Summary.h"

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Terminal.h"
#include <kestrel/components/KesFigures.h>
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

// A summary that failed, told from the figure set of the same field: which
// figures are undefined and why, after the field and what was read of it.
template <class TStats> [[noreturn]] void Explain(TStats& Stats, const Exception& Error) {
  if (Stats.FreqClasses() == 0)
    throw Exception("there are no frequency classes to count into (--classes 0)");
  // The figure set summarises again: quietly, and failing the same way.
  Stats.SetShowCalcProgress(TBoolPlus::Never);
  const TFigures f = FiguresOf(Stats); // a field that cannot be read throws here
  if (f.Undefined.empty()) throw Exception(Error.Message());
  std::string text = "field '" + f.Field + "' (" + std::to_string(f.Records) + " records read, " +
      std::to_string(f.Records - f.Count) + " nulls skipped): ";
  for (std::size_t i = 0; i < f.Undefined.size(); ++i)
    text += (i ? "; " : "") + f.Undefined[i].first + " undefined: " + f.Undefined[i].second;
  throw Exception(text);
}

// ---- Output helpers --------------------------------------------------------------

std::string CsvField(const std::string& Text) {
  const std::string safe = EscapeControls(Text);
  // Line breaks are already written as escapes here, so only a comma or a quote can force quoting.
  // A quote inside is doubled: a"b becomes "a""b".
  if (safe.find_first_of(",\"") == std::string::npos) return safe;
  std::string out = "\"";
  for (char c : safe) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string AsCsv(const TFigureValue& V) {
  return V.Kind == TFigureValue::Text ? CsvField(V.Shown) : V.Shown;
}

// Every line of Text after the first begins with Indent.
std::string Indented(const std::string& Text, const std::string& Indent) {
  std::string out = Indent;
  for (char c : Text) {
    out += c;
    if (c == '\n') out += Indent;
  }
  return out;
}

// One field: name,value rows, or an object. Several: one CSV row per field
// under one header, or an array of the objects.
// Groups are always rows: a header alone, or [], when there are none
// (Layout gives the names then).
void WriteFigures(std::ostream& Out, TFormat Format, const std::vector<TFigures>& Rows,
                  const TFigures* Layout = nullptr) {
  const bool single = Rows.size() == 1 && Rows.front().GroupColumn.empty();
  if (Format == TFormat::Csv) {
    const std::vector<TFigureValue> first = FigureValues(Rows.empty() ? *Layout : Rows.front());
    if (single) {
      Out << "name,value\n";
      for (const TFigureValue& v : first) Out << v.Name << ',' << AsCsv(v) << '\n';
      return;
    }
    for (std::size_t i = 0; i < first.size(); ++i) Out << (i ? "," : "") << first[i].Name;
    Out << '\n';
    for (const TFigures& figures : Rows) {
      const std::vector<TFigureValue> row = FigureValues(figures);
      for (std::size_t i = 0; i < row.size(); ++i) Out << (i ? "," : "") << AsCsv(row[i]);
      Out << '\n';
    }
    return;
  }
  if (single) {
    Out << FiguresJson(Rows.front()) << "\n";
    return;
  }
  if (Rows.empty()) {
    Out << "[]\n";
    return;
  }
  Out << "[\n";
  for (std::size_t i = 0; i < Rows.size(); ++i)
    Out << Indented(FiguresJson(Rows[i]), "  ") << (i + 1 < Rows.size() ? ",\n" : "\n");
  Out << "]\n";
}

std::string F(const std::string& Pattern, double Value) { return FormatFloat(Pattern, Value); }

// The class table window's identification of the data.
template <class TStats> std::string DataId(TStats& Stats) {
  return DataName(Stats) + ": " + Stats.StatFieldName();
}

// Why a field or a group could not be summarised, the group named.
std::string Failure(const TFigures& F) {
  if (F.GroupColumn.empty()) return F.Failure;
  return "in the group " + F.GroupColumn + " = " + F.Group.Quoted() + ": " + F.Failure;
}

void PrintGroup(std::ostream& Out, const TFigures& F) {
  if (!F.GroupColumn.empty())
    Out << EscapeControls("Group " + F.GroupColumn + " = " + F.Group.Quoted()) << "\n";
}

// The figures of several fields or groups, made at once; the first that
// could not be summarised ends the command, as it would alone.
template <class TStats>
std::vector<TFigures> SummariesOf(TStats& Stats, const TOptions& Options,
                                  const std::vector<std::string>& Fields,
                                  const TFigureOptions& FigureOptions) {
  if (Options.GroupBy.empty() && Fields.size() == 1) {
    // One field alone takes the component's own passes, which read its
    // column alone.
    Stats.SetStatFieldName(Fields.front());
    return {FiguresOf(Stats, FigureOptions)};
  }
  if (Options.GroupBy.empty()) return FiguresOf(Stats, Fields, FigureOptions);
  try {
    return GroupFiguresOf(Stats, Options.GroupBy, Fields, FigureOptions);
  } catch (const Exception& e) {
    const std::string text = e.Message();
    if (text.find("groups, the most a summary takes") == std::string::npos) throw;
    throw Exception(text + "; --max-groups N takes more");
  }
}

const char* DataKindOf(const TKestrelTable&) { return "table"; }
const char* DataKindOf(const TKestrelQuery&) { return "query"; }

void PrintText(std::ostream& Out, const TFigures& F) {
  PrintGroup(Out, F);
  for (const std::string& line : SummaryLinesOf(F)) Out << EscapeControls(line) << "\n";
  if (F.ExactMedian)
    Out << "Median of All Values: "
        << (F.MedianAll ? FormatFloat("#.000", *F.MedianAll) : std::string(UndefinedText)) << "\n";
  Out << "Records read: " << F.Records << ", values: " << F.Count
      << ", nulls skipped: " << F.Records - F.Count << "\n";
}

// One class table (Table null: undefined, and only the headings are
// written).
// A group's table is one of several: its CSV rows begin with the group, under
// one header (Header), and its JSON object names the group.
template <class TStats>
void PrintClasses(std::ostream& Out, TStats& Stats, const TFigures& Figures,
                  const TClassTableFigures* Table, TFormat Format, bool Header = true) {
  const std::size_t classes = Table ? Table->Classes.size() : 0;
  auto at = [&](std::size_t i) -> const TClassFigures& { return Table->Classes[i - 1]; };
  const bool grouped = !Figures.GroupColumn.empty();
  std::string group;
  if (grouped) {
    const TFigureValue g = FigureValues(Figures).at(1);
    group = g.Kind == TFigureValue::Null ? (Format == TFormat::Json ? "null" : "")
        : g.Kind == TFigureValue::Number ? g.Shown
        : Format == TFormat::Json        ? JsonText(g.Shown)
                                         : CsvField(g.Shown);
  }
  if (Format == TFormat::Text) {
    PrintGroup(Out, Figures);
    std::string id = DataId(Stats);
    if (std::fabs(Figures.Scale - 1) >= 0.0001)
      id += " (Scaled by " + FloatToStr(Figures.Scale) + ")";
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
    for (std::size_t i = 1; i <= classes; ++i) {
      const TClassFigures& k = at(i);
      const std::string cells[] = {std::to_string(i),       F("000.000", k.Start),
                                   F("000.000", k.End),     std::to_string(k.Count),
                                   F("#000.00", k.Percent), F("000.000", k.CumPercent)};
      for (int c = 0; c < 6; ++c) Out << (c ? "  " : "") << cell(cells[c], widths[c]);
      Out << "\n";
    }
    return;
  }
  if (Format == TFormat::Csv) {
    if (Header)
      Out << (grouped ? "group," : "")
          << "class,class_min,class_max,class_freq,percentage,cumulative_percent\n";
    for (std::size_t i = 1; i <= classes; ++i) {
      const TClassFigures& k = at(i);
      if (grouped) Out << group << ',';
      Out << i << ',' << JsonNumber(k.Start) << ',' << JsonNumber(k.End) << ',' << k.Count << ','
          << JsonNumber(k.Percent) << ',' << JsonNumber(k.CumPercent) << '\n';
    }
    return;
  }
  Out << "{\n  \"" << Figures.DataKind << "\": " << JsonText(Figures.DataSource) << ",\n";
  if (grouped) Out << "  \"group\": " << group << ",\n";
  Out << "  \"field\": " << JsonText(Figures.Field) << ",\n"
      << "  \"scale\": " << JsonNumber(Figures.Scale) << ",\n";
  if (!Table) {
    Out << "  \"classes\": null\n}\n";
    return;
  }
  Out << "  \"classes\": [\n";
  for (std::size_t i = 1; i <= classes; ++i) {
    const TClassFigures& k = at(i);
    Out << "    {\"class\": " << i << ", \"class_min\": " << JsonNumber(k.Start)
        << ", \"class_max\": " << JsonNumber(k.End) << ", \"class_freq\": " << k.Count
        << ", \"percentage\": " << JsonNumber(k.Percent)
        << ", \"cumulative_percent\": " << JsonNumber(k.CumPercent) << "}"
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
  // A path of "-" is not empty, so those results are buffered too and reach standard output only
  // in Finish.
  std::ostream& Stream() { return FPath.empty() ? std::cout : FBuffer; }
  // Must be called once everything is written. If an exception leaves the command earlier, the
  // buffer is dropped and nothing is written to the output path.
  void Finish() {
    if (FPath.empty()) return Flush();
    // The database goes along as a protected path, since --output could name the very file the
    // data come from.
    WriteOutputFile(FPath, FBuffer.str(), "output", {FDatabase});
  }

private:
  std::string FPath;
  std::string FDatabase;
  std::ostringstream FBuffer;
};

void Warn(const TFigures& Figures, bool WithClassTables = false) {
  const std::string warning = Figures.Warning(WithClassTables);
  if (!warning.empty()) std::cerr << "kestrel: warning: " << EscapeControls(warning) << std::endl;
}

} // namespace

template <class TStats> double CoeffVariationExplained(TStats& Stats) {
  try {
    return Stats.GetdsCoeffVariation();
  } catch (const EMathError&) {
    // The mean is looked at only after the failure. Any other cause is rethrown as the same
    // object, so a caller can still tell its kind.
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
    Source.Visit([&](auto& stats) { Explain(stats, e); });
  } catch (const ERangeError& e) {
    Source.Visit([&](auto& stats) { Explain(stats, e); });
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
  TFigureOptions options;
  options.ExactMedian = Options.ExactMedian;
  options.MaxGroups = Options.MaxGroups;
  source.Visit([&](auto& stats) {
    std::vector<TFigures> rows = SummariesOf(stats, Options, fields, options);
    bar.Finish();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].Failure.empty()) throw Exception(Failure(rows[i]));
      Warn(rows[i]);
      if (Options.Format == TFormat::Text) {
        if (i) results.Stream() << "\n";
        PrintText(results.Stream(), rows[i]);
      }
    }
    TFigures layout;
    layout.GroupColumn = Options.GroupBy;
    layout.ExactMedian = Options.ExactMedian;
    layout.DataKind = DataKindOf(stats);
    if (Options.Format != TFormat::Text)
      WriteFigures(results.Stream(), Options.Format, rows, &layout);
  });
  results.Finish();
  return 0;
}

// The class table of each group: a group with no table (fewer than two
// values, say) is said on standard error and shown empty, and the others
// still shown.
template <class TStats>
void PrintGroupClasses(std::ostream& Out, TStats& Stats, const TOptions& Options,
                       TProgressBar& Bar) {
  TFigureOptions options;
  options.MaxGroups = Options.MaxGroups;
  const std::vector<TFigures> groups =
      SummariesOf(Stats, Options, {Stats.StatFieldName()}, options);
  Bar.Finish();
  for (const TFigures& f : groups)
    if (!f.Failure.empty()) throw Exception(Failure(f));
  const std::size_t entry = static_cast<std::size_t>(Options.Entry.value_or(0));
  if (Options.Format == TFormat::Json) Out << (groups.empty() ? "[]\n" : "[\n");
  if (Options.Format == TFormat::Csv && groups.empty())
    Out << "group,class,class_min,class_max,class_freq,percentage,cumulative_percent\n";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const TFigures& f = groups[i];
    Warn(f, true);
    const TClassTableFigures* table = f.ClassTables.empty() ? nullptr : &f.ClassTables.at(entry);
    if (Options.Format == TFormat::Json) {
      std::ostringstream object;
      PrintClasses(object, Stats, f, table, Options.Format);
      std::string text = object.str();
      text.pop_back(); // the line end, after the separator
      Out << Indented(text, "  ") << (i + 1 < groups.size() ? ",\n" : "\n]\n");
    } else {
      if (i && Options.Format == TFormat::Text) Out << "\n";
      PrintClasses(Out, Stats, f, table, Options.Format, i == 0);
    }
  }
}

int RunClasses(const TOptions& Options) {
  TProgressBar bar(EffectiveProgress(Options));
  TTerminalMessages messages(true, &bar);
  TDataSource source(Options);
  TResults results(Options, source.DatabasePath());
  source.Visit([&](auto& stats) {
    if (!Options.GroupBy.empty()) return PrintGroupClasses(results.Stream(), stats, Options, bar);
    const TFigures figures = FiguresOf(stats);
    bar.Finish();
    // Classes of width 0 are a table, but no count: said, not shown.
    const bool allEqual = figures.ClassTablesReason == "all values are equal";
    if (figures.ClassTables.empty() && !allEqual)
      throw Exception(
          "the classes cannot be counted" +
          (figures.ClassTablesReason.empty() ? std::string() : ": " + figures.ClassTablesReason));
    Warn(figures, true);
    const std::size_t entry = static_cast<std::size_t>(Options.Entry.value_or(0));
    PrintClasses(results.Stream(), stats, figures,
                 figures.ClassTables.empty() ? nullptr : &figures.ClassTables.at(entry),
                 Options.Format);
  });
  results.Finish();
  return 0;
}

} // namespace kes::app
