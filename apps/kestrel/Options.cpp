/*
 * Turns the command line into a TOptions and writes the usage, help and version texts. Two tables
 * drive this: kCommands holds each command's name and help, and kOptionRows says which commands
 * take an option and how its value is stored. ParseCommandLine settles the command first, because
 * options are looked up per command, then stores the arguments one by one and checks their
 * combinations last. Bad input leaves through Fail, which throws TUsageError with the usage of the
 * command in UsageOf. HelpText also reads the raw arguments, so SetCommandLineArguments has to run
 * before it for a named command to be recognised.
 */
#include "apps/kestrel/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

#ifndef KES_VERSION
#error "KES_VERSION names the project's version"
#endif

namespace kes::app {

namespace {

// Name is matched exactly against the first argument. UsageText joins Synopsis and Text, while
// ProgramUsage shows Name and Summary only.
struct TCommandInfo {
  TCommand Command;
  const char* Name;
  const char* Synopsis;
  const char* Summary; // one sentence, for the program's list of commands
  const char* Text;
};

// Shared by UsageText and ProgramUsage. The limits quoted here, such as 1 to 50 classes, are
// enforced separately in kOptionRows and kSmallestScale, so a change there has to be repeated in
// this text.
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
    "  --timeout SECONDS    Stop reading when the database has worked on the data\n"
    "                       for SECONDS without finishing (opening it, or one\n"
    "                       pass over it); by default there is no limit.\n"
    "  --progress MODE      prompt (ask above 1000 records), always or never.\n"
    "                       Text asks by default; CSV and JSON never ask unless\n"
    "                       this option says prompt.\n";

// The order of the rows is the order of the list in ProgramUsage, and summary stays first because
// Info falls back to the first row. A new command needs a row here to be recognised, and its bit
// in the command sets further down to accept more than --help, -h and --version.
const TCommandInfo kCommands[] = {
    {TCommand::Summary, "summary",
     "kestrel [summary] [DATA OPTIONS] [--exact-median] [--group-by COLUMN [--max-groups N]] "
     "[--format text|csv|json] [--output FILE]",
     "Prints the summary statistics of each field.",
     "Prints the summary statistics of each field, as the summary window shows\n"
     "them, and the records read. csv and json give every statistic with 17\n"
     "significant digits under a stable name. A statistic that cannot be\n"
     "computed is undefined in text, null in JSON and an empty field in CSV,\n"
     "and one warning on standard error says which and why. --output writes\n"
     "the results to FILE, whole or not at all (- is standard output).\n"
     "--exact-median also gives the median of every value (median_all), not\n"
     "only of the first 10,000; it keeps every value of the field in memory.\n"
     "--group-by COLUMN gives one summary per value of COLUMN (NULL is a group\n"
     "of its own), in the order the values first appear, with a group column\n"
     "in CSV and a \"group\" in each JSON object; values the database holds\n"
     "equal are one group (on SQLite, 1 and 1.0; not '1'). --max-groups N\n"
     "stops with an error past N groups (default 10000).\n"},
    {TCommand::Classes, "classes",
     "kestrel classes [DATA OPTIONS] [--entry default|5|10|15|20|25|35|50] "
     "[--group-by COLUMN [--max-groups N]] [--format text|csv|json] [--output FILE]",
     "Prints the frequency classes of the field.",
     "Summarises the field, then prints its frequency classes as the class\n"
     "table window shows them, for the class count chosen with --entry (by\n"
     "default, the --classes count). --output writes them to FILE, whole or\n"
     "not at all (- is standard output). --group-by COLUMN gives one table per\n"
     "value of COLUMN, as summary does.\n"},
    {TCommand::Plot, "plot",
     "kestrel plot [DATA OPTIONS] --kind order|histogram|polygon|cumulative [--set N] "
     "[--entry E] (--png FILE | --terminal [--ascii])",
     "Saves a plot of the field as a PNG picture, or draws it in the terminal.",
     "Summarises the field, draws the plot window with the chosen plot (record\n"
     "set N of the input-order plot; class count E of the class plots) and saves\n"
     "the whole window as a PNG picture, whole or not at all (- is standard\n"
     "output). --terminal (the default without --png when standard output is a\n"
     "terminal) draws the plot as text instead, fitted to the terminal (COLUMNS\n"
     "and LINES, else its own size), its axes labelled with the bounds and the\n"
     "highest count; --ascii draws it in plain characters.\n"},
    {TCommand::Window, "window",
     "kestrel window summary|classes|plot|main [DATA OPTIONS] [plot options] --png FILE",
     "Saves a window of the package as a PNG picture.",
     "Saves the named window of the package, filled, as a PNG picture, whole or\n"
     "not at all (- is standard output); main is the main window of kestrel\n"
     "gui, opened on --db.\n"},
    {TCommand::Report, "report",
     "kestrel report [DATA OPTIONS] [--exact-median] --html FILE | --pdf FILE",
     "Writes the summary, classes and plots of the field to one file.",
     "Summarises the field and writes one file with the data read, every figure\n"
     "of the summary window, the class table at every class count the class\n"
     "table window offers and the four plots as pictures: a self-contained HTML\n"
     "document (--html) or a PDF document (--pdf), whole or not at all (- is\n"
     "standard output). --exact-median adds the median of every value.\n"},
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

// A command without a row gets summary's row instead of an error, so the reference returned is
// valid for any value.
const TCommandInfo& Info(TCommand Command) {
  for (const TCommandInfo& c : kCommands)
    if (c.Command == Command) return c;
  return kCommands[0];
}

// Names the exceptions, so a command added later gets the data options in its usage unless it is
// excluded here.
bool UsesData(TCommand C) { return C != TCommand::Palette && C != TCommand::Gui; }

// The command whose usage a usage error prints; none before one is known.
std::optional<TCommand> UsageOf;

// The statistics take no divisor this close to zero.
constexpr double kSmallestScale = 0.0001;

// Because it does not return, callers such as ParseEntry can end on it without a return value. The
// usage is chosen at the moment of the throw: before a command is known, as for an unknown first
// word, it is the whole program's.
[[noreturn]] void Fail(const std::string& Text) {
  throw TUsageError{Text, UsageOf ? UsageText(*UsageOf) : ProgramUsage()};
}

// A plain decimal number, as a numeric cell is read: a sign, digits with a
// point and an exponent; no hexadecimal, inf or nan, no blanks.
bool IsPlainDecimal(const std::string& Text) {
  // Skips one leading sign. Empty text starts at 0, finds no digits and is refused below.
  std::size_t i = Text.empty() || (Text[0] != '+' && Text[0] != '-') ? 0 : 1;
  // Moves the shared index i past a run of digits and returns the length of the run, so the calls
  // have to follow the order of the text.
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < Text.size() && Text[i] >= '0' && Text[i] <= '9') ++i;
    return i - from;
  };
  std::size_t mantissa = digits();
  if (i < Text.size() && Text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits on either side of the point are enough: "5." and ".5" both count one and pass, while
  // "." and "-" count none.
  if (mantissa == 0) return false;
  if (i < Text.size() && (Text[i] == 'e' || Text[i] == 'E')) {
    ++i;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) ++i;
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (digits() == 0) return false;
  }
  // Text left over means it was no plain number: "0x10" stops at the x with i at 1 of 4, and "12 "
  // stops at the blank.
  return i == Text.size();
}

// The divisor of --scale. The statistics refuse one within 0.0001 of zero,
// and a number too small for a double is such a divisor too.
double ParseScale(const std::string& Option, const std::string& Text) {
  // The form is checked first because strtod by itself also takes hexadecimal, inf, nan and
  // leading blanks, and silently stops at trailing text. After this check it reads the whole text,
  // so no end pointer is needed.
  if (!IsPlainDecimal(Text)) Fail(Option + " needs a number, not '" + Text + "'");
  errno = 0;
  const double v = std::strtod(Text.c_str(), nullptr);
  // An overflowing number has a valid form but no finite value: "1e999" becomes infinity and is
  // refused here.
  if (!std::isfinite(v)) Fail(Option + " needs a number, not '" + Text + "'");
  // The limit itself is refused too: 0.0001 and -0.0001 fail, while 0.0002 and -0.5 pass. "1e-400"
  // underflows to zero and ends here as well.
  if (std::fabs(v) <= kSmallestScale)
    Fail(Option + " needs a number further than 0.0001 from zero, not '" + Text + "'");
  return v;
}

// Min and Max are both allowed values. They have to fit an int, because the result is narrowed to
// one at the end.
int ParseInteger(const std::string& Option, const std::string& Text, long Min, long Max) {
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(Text.c_str(), &end, 10);
  // Empty text needs its own test, since strtol then leaves end on the terminating zero as it does
  // after a complete number. "12x" leaves end on the x and is refused.
  if (Text.empty() || *end != '\0' || errno == ERANGE || v < Min || v > Max)
    Fail(Option + " needs a whole number from " + std::to_string(Min) + " to " +
         std::to_string(Max) + ", not '" + Text + "'");
  return static_cast<int>(v);
}

// Returns the position in the list, not the class count: "default" gives 0 and "20" gives 4. The
// comparison is by text, so "05" is refused. The loop bound has to match the number of names.
int ParseEntry(const std::string& Text) {
  static const char* const names[] = {"default", "5", "10", "15", "20", "25", "35", "50"};
  for (int i = 0; i < 8; ++i)
    if (Text == names[i]) return i;
  Fail("--entry must be default, 5, 10, 15, 20, 25, 35 or 50, not '" + Text + "'");
}

// Accepts the word tab because a real tab is awkward to type in a shell. The length is counted in
// bytes, so a character that UTF-8 writes in several bytes is refused.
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

// Keeps the pointer without copying the array, so the array has to outlive every later use.
// HandOffToDesktop passes the same array to execv, which gives the desktop program the same
// arguments.
void SetCommandLineArguments(char** Argv) { Arguments = Argv; }
char** CommandLineArguments() { return Arguments; }

const char* CommandName(TCommand Command) { return Info(Command).Name; }

std::string VersionText() { return std::string("kestrel ") + KES_VERSION + "\n"; }

std::string UsageText(TCommand Command) {
  const TCommandInfo& c = Info(Command);
  std::string text = std::string("usage: ") + c.Synopsis + "\n\n" + c.Text;
  // fields reads data but is left out, because the block describes options it refuses, such as
  // --scale, --classes and --progress.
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
    // Pads the name to ten characters so the summaries line up: "plot" gets six blanks. A name
    // longer than ten would be cut.
    name.resize(10, ' ');
    text += "  " + name + c.Summary + "\n";
  }
  text += "\n'kestrel COMMAND --help' describes a command; 'kestrel --version' prints the\n"
          "version.\n\n";
  text += kDataOptions;
  return text;
}

std::string HelpText(const TOptions& Options) {
  // Comes first because --version sets Help as well as Version.
  if (Options.Version) return VersionText();
  const char** argv = const_cast<const char**>(CommandLineArguments());
  // Options.Command is Summary both when summary was typed and when no command was, so only the
  // first argument tells them apart: "kestrel summary --help" prints summary's usage, "kestrel
  // --help" the program's. argv[0] is tested before argv[1] because an empty list already ends
  // there.
  const bool named =
      argv && argv[0] && argv[1] && std::string(argv[1]) == CommandName(Options.Command);
  return named ? UsageText(Options.Command) : ProgramUsage();
}

// An explicit --progress wins. Otherwise "kestrel --format json" gives Never, so no question
// interrupts machine-readable output, and text output and the remaining commands give Prompt.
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
      // Set at once, so that an error in any later argument prints this command's usage.
      UsageOf = c.Command;
      Next = 2;
      return c.Command;
    }
  // A word that looks like neither a command nor an option is refused here. A first argument that
  // starts with a dash leaves Next at 1, so it is parsed as an option of summary.
  if (!first.empty() && first[0] != '-') Fail("unknown command '" + first + "'");
  return TCommand::Summary;
}

// What no single option can tell: options that exclude or need each other.
void CheckCombinations(const TOptions& o, bool KindGiven) {
  // Runs on the finished options, so the order in which they were typed does not matter, and the
  // first rule broken is the one reported. An empty string stands for "not given" in these tests,
  // which works because ParseArgument refuses empty values.
  const TCommand cmd = o.Command;
  const bool plotting = cmd == TCommand::Plot || cmd == TCommand::Window;
  if (!o.Table.empty() && !o.Sql.empty()) Fail("give --table or --sql, not both");
  if (o.AllFields && !o.Fields.empty()) Fail("give --field or --all-fields, not both");
  if (cmd == TCommand::Classes && o.Fields.size() > 1) Fail("classes takes one --field");
  if (plotting && o.Fields.size() > 1) Fail(std::string(CommandName(cmd)) + " takes one --field");
  if (cmd == TCommand::Report && o.Fields.size() > 1) Fail("report takes one --field");
  if (o.MaxGroupsGiven && o.GroupBy.empty()) Fail("--max-groups belongs to --group-by");
  // The two sides are equal when both files or neither were given, so exactly one of them passes.
  if (cmd == TCommand::Report && o.Html.empty() == o.Pdf.empty())
    Fail("report needs --html FILE or --pdf FILE");
  if (cmd == TCommand::Plot && o.Terminal && !o.Png.empty())
    Fail("give --png or --terminal, not both");
  // Terminal may have been set by ParseCommandLine rather than typed, so --ascii alone is enough
  // when standard output is a terminal and no --png was given.
  if (o.Ascii && !o.Terminal) Fail("--ascii belongs to a plot in the terminal (--terminal)");
  if (cmd == TCommand::Plot && o.Png.empty() && !o.Terminal)
    Fail("plot needs --png FILE, or --terminal (standard output is not a terminal)");
  // Only window can still fail here, since a plot with neither a file nor a terminal was refused
  // just above.
  if (plotting && o.Png.empty() && !o.Terminal)
    Fail(std::string(CommandName(cmd)) + " needs --png FILE");
  if (cmd == TCommand::Window && o.Window.empty())
    Fail("window needs summary, classes, plot or main");
  if (o.Set && o.Kind != "order") Fail("--set belongs to --kind order");
  if (cmd == TCommand::Window && o.Window != "plot" && (KindGiven || o.Set))
    Fail("--kind and --set belong to the plot window");
}

} // namespace

// Returns nothing instead of throwing, so it suits text that does not come from the command line.
// Unlike ParseScale it has no lower limit: "0" gives 0.0, and keeping divisors away from zero is
// left to the caller.
std::optional<double> ScaleNumber(const std::string& Text) {
  if (!IsPlainDecimal(Text)) return std::nullopt;
  errno = 0;
  const double v = std::strtod(Text.c_str(), nullptr);
  // ERANGE also covers underflow, so "1e-400" gives nothing here instead of a zero.
  if (errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

namespace {

// Which commands accept an option: one bit per command.
using TCommandSet = unsigned;
// The bit is chosen by the enumerator's value, 3 giving 8 for instance, so the values have to stay
// below the number of bits in unsigned.
constexpr TCommandSet Of(TCommand C) { return 1u << static_cast<unsigned>(C); }
// Has all bits set, so commands added later accept these options without a change here.
constexpr TCommandSet kEvery = ~0u;
constexpr TCommandSet kReading = Of(TCommand::Summary) | Of(TCommand::Classes) |
    Of(TCommand::Plot) | Of(TCommand::Window) | Of(TCommand::Report) | Of(TCommand::Fields);
// fields only lists names and computes nothing, so options that shape the figures are not offered
// to it.
constexpr TCommandSet kFigures = kReading & ~Of(TCommand::Fields);
constexpr TCommandSet kTables = Of(TCommand::Summary) | Of(TCommand::Classes);
constexpr TCommandSet kPictures = Of(TCommand::Plot) | Of(TCommand::Window);

// What the options parsed so far have said.
struct TParse {
  TOptions Options;
  // Records that --kind was typed, whatever its value, so that even "--kind order" is refused for
  // a window other than plot.
  bool KindGiven = false;
  bool Done = false; // --help or --version: nothing after it counts
};

// Stores the option's value (empty for an option that takes none); Option
// is its name, for a message.
using TStore = void (*)(TParse& P, const std::string& Option, const std::string& Value);

// FindOption matches the name and the command together. ParseArgument uses TakesValue to decide
// whether the next argument belongs to the option, and calls Store only after its own checks, so a
// Store that takes a value does not see an empty one.
struct TOptionRow {
  const char* Name;
  bool TakesValue;
  TCommandSet Commands;
  TStore Store;
};

void StoreProgress(TParse& P, const std::string&, const std::string& V) {
  if (V == "prompt")
    P.Options.Progress = TProgressMode::Prompt;
  else if (V == "always")
    P.Options.Progress = TProgressMode::Always;
  else if (V == "never")
    P.Options.Progress = TProgressMode::Never;
  else
    Fail("--progress must be prompt, always or never, not '" + V + "'");
  // Lets EffectiveProgress tell a typed "prompt" from the default. It is reached only for an
  // accepted mode, since Fail throws.
  P.Options.ProgressGiven = true;
}

void StoreFormat(TParse& P, const std::string&, const std::string& V) {
  if (V == "text")
    P.Options.Format = TFormat::Text;
  else if (V == "csv")
    P.Options.Format = TFormat::Csv;
  else if (V == "json")
    P.Options.Format = TFormat::Json;
  else
    Fail("--format must be text, csv or json, not '" + V + "'");
}

void StoreKind(TParse& P, const std::string&, const std::string& V) {
  if (V != "order" && V != "histogram" && V != "polygon" && V != "cumulative")
    Fail("--kind must be order, histogram, polygon or cumulative, not '" + V + "'");
  P.Options.Kind = V;
  P.KindGiven = true;
}

// One row per option, in the order of the help text.
const TOptionRow kOptionRows[] = {
    {"--help", false, kEvery,
     [](TParse& P, const std::string&, const std::string&) { P.Options.Help = P.Done = true; }},
    {"-h", false, kEvery,
     [](TParse& P, const std::string&, const std::string&) { P.Options.Help = P.Done = true; }},
    {"--version", false, kEvery,
     [](TParse& P, const std::string&, const std::string&) {
       // Help is set too, so a caller that tests only Help still reaches HelpText, which then
       // answers with the version.
       P.Options.Help = P.Options.Version = P.Done = true;
     }},
    {"--db", true, kReading | Of(TCommand::Gui),
     [](TParse& P, const std::string&, const std::string& V) { P.Options.Database = V; }},
    {"--table", true, kReading,
     [](TParse& P, const std::string&, const std::string& V) { P.Options.Table = V; }},
    {"--sql", true, kReading,
     [](TParse& P, const std::string&, const std::string& V) { P.Options.Sql = V; }},
    {"--field", true, kFigures,
     [](TParse& P, const std::string&, const std::string& V) { P.Options.Fields.push_back(V); }},
    {"--all-fields", false, Of(TCommand::Summary),
     [](TParse& P, const std::string&, const std::string&) { P.Options.AllFields = true; }},
    {"--exact-median", false, Of(TCommand::Summary) | Of(TCommand::Report),
     [](TParse& P, const std::string&, const std::string&) { P.Options.ExactMedian = true; }},
    {"--group-by", true, kTables,
     [](TParse& P, const std::string&, const std::string& V) { P.Options.GroupBy = V; }},
    {"--max-groups", true, kTables,
     [](TParse& P, const std::string& O, const std::string& V) {
       P.Options.MaxGroups = ParseInteger(O, V, 1, 100000000);
       P.Options.MaxGroupsGiven = true;
     }},
    {"--scale", true, kFigures,
     [](TParse& P, const std::string& O, const std::string& V) {
       P.Options.Scale = ParseScale(O, V);
     }},
    {"--classes", true, kFigures,
     [](TParse& P, const std::string& O, const std::string& V) {
       P.Options.Classes = ParseInteger(O, V, 1, 50);
     }},
    {"--separator", true, kReading,
     [](TParse& P, const std::string&, const std::string& V) {
       P.Options.Separator = ParseSeparator(V);
     }},
    {"--timeout", true, kReading,
     [](TParse& P, const std::string& O, const std::string& V) {
       // In milliseconds it still fits an int, as a server takes it.
       P.Options.Timeout = ParseInteger(O, V, 1, 2147483);
     }},
    {"--progress", true, kFigures, &StoreProgress},
    {"--format", true, kTables, &StoreFormat},
    {"--output", true, kTables,
     [](TParse& P, const std::string&, const std::string& V) { P.Options.Output = V; }},
    {"--entry", true, Of(TCommand::Classes) | kPictures,
     [](TParse& P, const std::string&, const std::string& V) { P.Options.Entry = ParseEntry(V); }},
    {"--kind", true, kPictures, &StoreKind},
    {"--set", true, kPictures,
     [](TParse& P, const std::string& O, const std::string& V) {
       P.Options.Set = ParseInteger(O, V, 1, 10000);
     }},
    {"--png", true, kPictures,
     [](TParse& P, const std::string&, const std::string& V) { P.Options.Png = V; }},
    {"--terminal", false, Of(TCommand::Plot),
     [](TParse& P, const std::string&, const std::string&) { P.Options.Terminal = true; }},
    {"--ascii", false, Of(TCommand::Plot),
     [](TParse& P, const std::string&, const std::string&) { P.Options.Ascii = true; }},
    {"--html", true, Of(TCommand::Report),
     [](TParse& P, const std::string&, const std::string& V) { P.Options.Html = V; }},
    {"--pdf", true, Of(TCommand::Report),
     [](TParse& P, const std::string&, const std::string& V) { P.Options.Pdf = V; }},
    {"--screenshot", true, Of(TCommand::Gui),
     [](TParse& P, const std::string&, const std::string& V) { P.Options.Screenshot = V; }},
};

// An option that exists only for other commands gives null as well, so --html after summary is
// reported as unknown for summary. The pointer refers to the static table and stays valid.
const TOptionRow* FindOption(const std::string& Name, TCommand Command) {
  for (const TOptionRow& row : kOptionRows)
    if (Name == row.Name && (row.Commands & Of(Command))) return &row;
  return nullptr;
}

// Parses the argument at argv[I], and the value after it when it takes
// one (I then moves on to that value).
void ParseArgument(TParse& P, int argc, char** argv, int& I) {
  const TCommand cmd = P.Options.Command;
  std::string arg = argv[I];
  // --option=value: the value is the text after the first "=".
  std::optional<std::string> inlineValue;
  // Only long options are split, so "-h=x" is looked up whole and refused.
  if (arg.rfind("--", 0) == 0) {
    // Later equal signs stay in the value: "--sql=SELECT a=1" gives "SELECT a=1".
    const auto eq = arg.find('=');
    if (eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg.resize(eq);
    }
  }
  const TOptionRow* row = FindOption(arg, cmd);
  // window's first word that is not an option names the window.
  if (!row && cmd == TCommand::Window && P.Options.Window.empty() && !arg.empty() &&
      arg[0] != '-') {
    if (arg != "summary" && arg != "classes" && arg != "plot" && arg != "main")
      Fail("window must be summary, classes, plot or main, not '" + arg + "'");
    // Taken once only: with Window filled, a second bare word falls through to the unknown option
    // error.
    P.Options.Window = arg;
    return;
  }
  if (!row) Fail("unknown option '" + arg + "' for " + CommandName(cmd));
  if (!row->TakesValue) {
    // Tests for the presence of "=", not for text after it, so "--all-fields=" is refused like
    // "--all-fields=yes".
    if (inlineValue) Fail(arg + " takes no value");
    row->Store(P, arg, std::string());
    return;
  }
  std::string v;
  if (inlineValue) {
    v = *inlineValue;
  } else {
    if (I + 1 >= argc) Fail(arg + " needs a value");
    v = argv[++I];
  }
  // An unset shell variable must not quietly become the default.
  if (v.empty()) Fail(arg + " needs a value, not an empty text");
  // Most options overwrite, so the last of a repeated option counts: "--format csv --format json"
  // leaves Json. --field appends instead.
  row->Store(P, arg, v);
}

} // namespace

TOptions ParseCommandLine(int argc, char** argv) {
  TParse p;
  // Forgets the command of an earlier call, which would otherwise choose the usage for an unknown
  // command in this one.
  UsageOf.reset();
  int i = 1;
  p.Options.Command = ParseCommandName(argc, argv, i);
  // Without a command named, the options are summary's, and so is the usage.
  UsageOf = p.Options.Command;
  for (; i < argc; ++i) {
    ParseArgument(p, argc, argv, i);
    // Returns before the combination checks, so "kestrel plot --help" works without --png.
    // Arguments before --help have still been checked.
    if (p.Done) return p.Options;
  }
  // A plot without a file goes to the terminal that shows it.
  if (p.Options.Command == TCommand::Plot && p.Options.Png.empty() && isatty(STDOUT_FILENO))
    p.Options.Terminal = true;
  // Has to follow the terminal default above, because the rules for plot and --ascii read
  // Terminal.
  CheckCombinations(p.Options, p.KindGiven);
  // Field repeats the first of Fields for code that handles a single field. Without --field it
  // keeps its initial value.
  if (!p.Options.Fields.empty()) p.Options.Field = p.Options.Fields.front();
  return p.Options;
}

} // namespace kes::app
