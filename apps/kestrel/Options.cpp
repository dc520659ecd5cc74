#include "apps/kestrel/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#ifndef KES_VERSION
#error "KES_VERSION names the project's version"
#endif

namespace kes::app {

namespace {

struct TCommandInfo {
  TCommand Command;
  const char* Name;
  const char* Synopsis;
  const char* Summary; // one sentence, for the program's list of commands
  const char* Text;
};

const char* const kDataOptions =
    "Data options (each also as --option=value):\n"
    "  --db FILE            An SQLite database, a PostgreSQL connection\n"
    "                       (postgresql://...), or delimited text (.csv, .tsv,\n"
    "                       or - for standard input). Without it, the bundled\n"
    "                       sample is read.\n"
    "  --table NAME         The table to analyse. Without it, the database's\n"
    "                       only table (for the sample, SELECT * FROM readings).\n"
    "  --sql TEXT           The query whose result is analysed, instead of a table.\n"
    "  --field NAME         The numeric field. Give it more than once for several\n"
    "                       fields. Without it, the only numeric field (for the\n"
    "                       sample, amount).\n"
    "  --all-fields         Every numeric field that the StatFieldName editor\n"
    "                       offers (summary only).\n"
    "  --scale X            Every value is divided by X (ScaleBy).\n"
    "  --classes N          The number of frequency classes, from 1 to 50\n"
    "                       (FreqClasses).\n"
    "  --separator C        The separator of delimited text, one character or\n"
    "                       'tab' (default: tab for .tsv, comma otherwise).\n"
    "  --progress MODE      prompt (ask above 1000 records), always or never.\n"
    "                       Text asks by default; CSV and JSON never ask unless\n"
    "                       this option says prompt.\n";

const TCommandInfo kCommands[] = {
    {TCommand::Summary, "summary",
     "kestrel [summary] [DATA OPTIONS] [--exact-median] [--format text|csv|json] "
     "[--output FILE]",
     "Prints the summary statistics of each field.",
     "Prints the summary statistics of each field, as the summary window shows\n"
     "them, and the records read. csv and json give every statistic with 17\n"
     "significant digits under a stable name. A statistic that cannot be\n"
     "computed is undefined in text, null in JSON and an empty field in CSV,\n"
     "and one warning on standard error says which and why. --output writes\n"
     "the results to FILE, whole or not at all (- is standard output).\n"
     "--exact-median also gives the median of every value (median_all), not\n"
     "only of the first 10,000; it keeps every value of the field in memory.\n"},
    {TCommand::Classes, "classes",
     "kestrel classes [DATA OPTIONS] [--entry default|5|10|15|20|25|35|50] "
     "[--format text|csv|json] [--output FILE]",
     "Prints the frequency classes of the field.",
     "Summarises the field, then prints its frequency classes as the class\n"
     "table window shows them, for the class count chosen with --entry (by\n"
     "default, the --classes count). --output writes them to FILE, whole or\n"
     "not at all (- is standard output).\n"},
    {TCommand::Plot, "plot",
     "kestrel plot [DATA OPTIONS] --kind order|histogram|polygon|cumulative [--set N] "
     "[--entry E] --png FILE",
     "Saves a plot of the field as a PNG picture.",
     "Summarises the field, draws the plot window with the chosen plot (record\n"
     "set N of the input-order plot; class count E of the class plots) and saves\n"
     "the whole window as a PNG picture, whole or not at all (- is standard\n"
     "output).\n"},
    {TCommand::Window, "window",
     "kestrel window summary|classes|plot|main [DATA OPTIONS] [plot options] --png FILE",
     "Saves a window of the package as a PNG picture.",
     "Saves the named window of the package, filled, as a PNG picture, whole or\n"
     "not at all (- is standard output); main is the main window of kestrel\n"
     "gui, opened on --db.\n"},
    {TCommand::Report, "report", "kestrel report [DATA OPTIONS] --html FILE | --pdf FILE",
     "Writes the summary, classes and plots of the field to one file.",
     "Summarises the field and writes one file with the data read, every figure\n"
     "of the summary window, the class table at every class count the class\n"
     "table window offers and the four plots as pictures: a self-contained HTML\n"
     "document (--html) or a PDF document (--pdf), whole or not at all (- is\n"
     "standard output).\n"},
    {TCommand::Fields, "fields", "kestrel fields [--db FILE] [--table NAME | --sql TEXT]",
     "Lists the numeric fields of the data.",
     "Lists the numeric fields that the StatFieldName editor offers, one a line.\n"},
    {TCommand::Palette, "palette", "kestrel palette", "Lists the components of the palette page.",
     "Lists the components registered on the palette page and their property\n"
     "editors.\n"},
    {TCommand::Gui, "gui", "kestrel gui [--db FILE] [--screenshot FILE]",
     "Opens the main window on the desktop.",
     "Opens the main window on the desktop. --screenshot saves a picture of it\n"
     "and exits.\n"},
};

const TCommandInfo& Info(TCommand Command) {
  for (const TCommandInfo& c : kCommands)
    if (c.Command == Command) return c;
  return kCommands[0];
}

bool UsesData(TCommand C) { return C != TCommand::Palette && C != TCommand::Gui; }

// The command whose usage a usage error prints; none before one is known.
std::optional<TCommand> UsageOf;

[[noreturn]] void Fail(const std::string& Text) {
  throw TUsageError{Text, UsageOf ? UsageText(*UsageOf) : ProgramUsage()};
}

double ParseNumber(const std::string& Option, const std::string& Text) {
  const std::optional<double> v = ScaleNumber(Text);
  if (!v) Fail(Option + " needs a number, not '" + Text + "'");
  return *v;
}

int ParseInteger(const std::string& Option, const std::string& Text, long Min, long Max) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(Text.c_str(), &end, 10);
  if (Text.empty() || *end != '\0' || errno == ERANGE || v < Min || v > Max)
    Fail(Option + " needs a whole number from " + std::to_string(Min) + " to " +
         std::to_string(Max) + ", not '" + Text + "'");
  return static_cast<int>(v);
}

int ParseEntry(const std::string& Text) {
  static const char* const names[] = {"default", "5", "10", "15", "20", "25", "35", "50"};
  for (int i = 0; i < 8; ++i)
    if (Text == names[i]) return i;
  Fail("--entry must be default, 5, 10, 15, 20, 25, 35 or 50, not '" + Text + "'");
}

char ParseSeparator(const std::string& Text) {
  if (Text == "tab" || Text == "\t") return '\t';
  if (Text.size() != 1 || Text == "\"" || Text == "\n" || Text == "\r")
    Fail("--separator needs one character other than a quote or a line break, or 'tab', not '" +
         Text + "'");
  return Text[0];
}

} // namespace

namespace {
char** Arguments = nullptr;
} // namespace

void SetCommandLineArguments(char** Argv) { Arguments = Argv; }
char** CommandLineArguments() { return Arguments; }

const char* CommandName(TCommand Command) { return Info(Command).Name; }

std::string VersionText() { return std::string("kestrel ") + KES_VERSION + "\n"; }

std::string UsageText(TCommand Command) {
  const TCommandInfo& c = Info(Command);
  std::string text = std::string("usage: ") + c.Synopsis + "\n\n" + c.Text;
  if (UsesData(Command) && Command != TCommand::Fields) text += std::string("\n") + kDataOptions;
  return text;
}

std::string ProgramUsage() {
  std::string text = "usage: kestrel [COMMAND] [OPTIONS]\n\n"
                     "Statistics of numeric fields of an SQLite database, a PostgreSQL server or\n"
                     "delimited text. With no arguments, summarises the field amount of the\n"
                     "bundled sample database.\n\n"
                     "Commands:\n";
  for (const TCommandInfo& c : kCommands) {
    std::string name = c.Name;
    name.resize(10, ' ');
    text += "  " + name + c.Summary + "\n";
  }
  text += "\n'kestrel COMMAND --help' describes a command; 'kestrel --version' prints the\n"
          "version.\n\n";
  text += kDataOptions;
  return text;
}

std::string HelpText(const TOptions& Options) {
  if (Options.Version) return VersionText();
  const char** argv = const_cast<const char**>(CommandLineArguments());
  const bool named =
      argv && argv[0] && argv[1] && std::string(argv[1]) == CommandName(Options.Command);
  return named ? UsageText(Options.Command) : ProgramUsage();
}

TProgressMode EffectiveProgress(const TOptions& Options) {
  if (Options.ProgressGiven) return Options.Progress;
  const bool table = Options.Command == TCommand::Summary || Options.Command == TCommand::Classes;
  return table && Options.Format != TFormat::Text ? TProgressMode::Never : TProgressMode::Prompt;
}

namespace {

// The command that the first argument names, if it names one; Next is
// then the index of the first option.
TCommand ParseCommandName(int argc, char** argv, int& Next) {
  Next = 1;
  if (argc < 2) return TCommand::Summary;
  const std::string first = argv[1];
  for (const TCommandInfo& c : kCommands)
    if (first == c.Name) {
      UsageOf = c.Command;
      Next = 2;
      return c.Command;
    }
  if (!first.empty() && first[0] != '-') Fail("unknown command '" + first + "'");
  return TCommand::Summary;
}

// What no single option can tell: options that exclude or need each other.
void CheckCombinations(const TOptions& o, bool KindGiven) {
  const TCommand cmd = o.Command;
  const bool plotting = cmd == TCommand::Plot || cmd == TCommand::Window;
  if (!o.Table.empty() && !o.Sql.empty()) Fail("give --table or --sql, not both");
  if (o.AllFields && !o.Fields.empty()) Fail("give --field or --all-fields, not both");
  if (cmd == TCommand::Classes && o.Fields.size() > 1) Fail("classes takes one --field");
  if (plotting && o.Fields.size() > 1) Fail(std::string(CommandName(cmd)) + " takes one --field");
  if (cmd == TCommand::Report && o.Fields.size() > 1) Fail("report takes one --field");
  if (cmd == TCommand::Report && o.Html.empty() == o.Pdf.empty())
    Fail("report needs --html FILE or --pdf FILE");
  if (plotting && o.Png.empty()) Fail(std::string(CommandName(cmd)) + " needs --png FILE");
  if (cmd == TCommand::Window && o.Window.empty())
    Fail("window needs summary, classes, plot or main");
  if (o.Set && o.Kind != "order") Fail("--set belongs to --kind order");
  if (cmd == TCommand::Window && o.Window != "plot" && (KindGiven || o.Set))
    Fail("--kind and --set belong to the plot window");
}

} // namespace

std::optional<double> ScaleNumber(const std::string& Text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(Text.c_str(), &end);
  if (Text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

TOptions ParseCommandLine(int argc, char** argv) {
  TOptions o;
  UsageOf.reset();
  int i = 1;
  o.Command = ParseCommandName(argc, argv, i);
  const TCommand cmd = o.Command;
  // Without a command named, the options are summary's, and so is the usage.
  UsageOf = cmd;
  const bool data = UsesData(cmd);
  const bool plotting = cmd == TCommand::Plot || cmd == TCommand::Window;
  const bool table = cmd == TCommand::Summary || cmd == TCommand::Classes;
  const bool fieldsOnly = cmd == TCommand::Fields;
  bool kindGiven = false;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    // --option=value: the value is the text after the first "=".
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    auto flag = [&] {
      if (inlineValue) Fail(arg + " takes no value");
    };
    if (arg == "--help" || arg == "-h") {
      flag();
      o.Help = true;
      return o;
    }
    if (arg == "--version") {
      flag();
      o.Help = o.Version = true;
      return o;
    }
    if (cmd == TCommand::Window && o.Window.empty() && !arg.empty() && arg[0] != '-') {
      if (arg != "summary" && arg != "classes" && arg != "plot" && arg != "main")
        Fail("window must be summary, classes, plot or main, not '" + arg + "'");
      o.Window = arg;
      continue;
    }
    auto value = [&]() -> std::string {
      std::string v;
      if (inlineValue) {
        v = *inlineValue;
      } else {
        if (i + 1 >= argc) Fail(arg + " needs a value");
        v = argv[++i];
      }
      // An unset shell variable must not quietly become the default.
      if (v.empty()) Fail(arg + " needs a value, not an empty text");
      return v;
    };
    if (arg == "--db" && (data || cmd == TCommand::Gui))
      o.Database = value();
    else if (arg == "--table" && data)
      o.Table = value();
    else if (arg == "--sql" && data)
      o.Sql = value();
    else if (arg == "--field" && data && !fieldsOnly)
      o.Fields.push_back(value());
    else if (arg == "--all-fields" && cmd == TCommand::Summary) {
      flag();
      o.AllFields = true;
    } else if (arg == "--exact-median" && cmd == TCommand::Summary) {
      flag();
      o.ExactMedian = true;
    } else if (arg == "--scale" && data && !fieldsOnly)
      o.Scale = ParseNumber(arg, value());
    else if (arg == "--classes" && data && !fieldsOnly)
      o.Classes = ParseInteger(arg, value(), 1, 50);
    else if (arg == "--separator" && data)
      o.Separator = ParseSeparator(value());
    else if (arg == "--progress" && data && !fieldsOnly) {
      const std::string v = value();
      if (v == "prompt")
        o.Progress = TProgressMode::Prompt;
      else if (v == "always")
        o.Progress = TProgressMode::Always;
      else if (v == "never")
        o.Progress = TProgressMode::Never;
      else
        Fail("--progress must be prompt, always or never, not '" + v + "'");
      o.ProgressGiven = true;
    } else if (arg == "--format" && table) {
      const std::string v = value();
      if (v == "text")
        o.Format = TFormat::Text;
      else if (v == "csv")
        o.Format = TFormat::Csv;
      else if (v == "json")
        o.Format = TFormat::Json;
      else
        Fail("--format must be text, csv or json, not '" + v + "'");
    } else if (arg == "--output" && table)
      o.Output = value();
    else if (arg == "--entry" && (cmd == TCommand::Classes || plotting))
      o.Entry = ParseEntry(value());
    else if (arg == "--kind" && plotting) {
      o.Kind = value();
      kindGiven = true;
      if (o.Kind != "order" && o.Kind != "histogram" && o.Kind != "polygon" &&
          o.Kind != "cumulative")
        Fail("--kind must be order, histogram, polygon or cumulative, not '" + o.Kind + "'");
    } else if (arg == "--set" && plotting)
      o.Set = ParseInteger(arg, value(), 1, 10000);
    else if (arg == "--png" && plotting)
      o.Png = value();
    else if (arg == "--html" && cmd == TCommand::Report)
      o.Html = value();
    else if (arg == "--pdf" && cmd == TCommand::Report)
      o.Pdf = value();
    else if (arg == "--screenshot" && cmd == TCommand::Gui)
      o.Screenshot = value();
    else
      Fail("unknown option '" + arg + "' for " + CommandName(cmd));
  }
  CheckCombinations(o, kindGiven);
  if (!o.Fields.empty()) o.Field = o.Fields.front();
  return o;
}

} // namespace kes::app
