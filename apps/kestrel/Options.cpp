#include "apps/kestrel/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

namespace kes::app {

namespace {

struct TCommandInfo {
  TCommand Command;
  const char* Name;
  const char* Synopsis;
  const char* Text;
};

const char* const kDataOptions =
    "Data options:\n"
    "  --db FILE            SQLite database, or a postgresql:// connection URI\n"
    "                       (default: the bundled sample)\n"
    "  --table NAME         analyse a table (default: the database's only table;\n"
    "                       for the sample, the query SELECT * FROM readings)\n"
    "  --sql TEXT           analyse the result of a query instead\n"
    "  --field NAME         the numeric field (default: the only numeric field;\n"
    "                       for the sample, amount)\n"
    "  --scale X            divide every value by X (ScaleBy)\n"
    "  --classes N          number of frequency classes, at most 50 (FreqClasses)\n"
    "  --progress MODE      prompt (ask above 1000 records), always or never\n";

const TCommandInfo kCommands[] = {
    {TCommand::Summary, "summary", "kestrel [summary] [DATA OPTIONS] [--format text|csv|json]",
     "Prints the summary statistics of the field, as the summary window shows\n"
     "them, and the records read. csv and json give every statistic with 17\n"
     "significant digits under a stable name.\n"},
    {TCommand::Classes, "classes",
     "kestrel classes [DATA OPTIONS] [--entry default|5|10|15|20|25|35|50] [--format text|csv|json]",
     "Summarises the field, then prints its frequency classes as the class\n"
     "table window shows them, for the class count chosen with --entry\n"
     "(default: the --classes count).\n"},
    {TCommand::Plot, "plot",
     "kestrel plot [DATA OPTIONS] --kind order|histogram|polygon|cumulative [--set N] "
     "[--entry E] --png FILE",
     "Summarises the field, draws the plot window with the chosen plot (record\n"
     "set N of the input-order plot; class count E of the class plots) and saves\n"
     "the whole window as a PNG picture.\n"},
    {TCommand::Window, "window",
     "kestrel window summary|classes|plot|main [DATA OPTIONS] [plot options] --png FILE",
     "Saves the named window of the package, filled, as a PNG picture; main is\n"
     "the main window of kestrel gui, opened on --db.\n"},
    {TCommand::Fields, "fields", "kestrel fields [--db FILE] [--table NAME | --sql TEXT]",
     "Lists the numeric fields that the StatFieldName editor offers, one a line.\n"},
    {TCommand::Palette, "palette", "kestrel palette",
     "Lists the components registered on the palette page and their property\n"
     "editors.\n"},
    {TCommand::Gui, "gui", "kestrel gui [--db FILE] [--screenshot FILE]",
     "Opens the main window on the desktop. --screenshot saves a picture of it\n"
     "and exits.\n"},
};

const TCommandInfo& Info(TCommand Command) {
  for (const TCommandInfo& c : kCommands)
    if (c.Command == Command) return c;
  return kCommands[0];
}

bool UsesData(TCommand C) {
  return C != TCommand::Palette && C != TCommand::Gui;
}

[[noreturn]] void Fail(const std::string& Text) { throw TUsageError{Text}; }

double ParseNumber(const std::string& Option, const std::string& Text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(Text.c_str(), &end);
  if (Text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    Fail(Option + " needs a number, not '" + Text + "'");
  return v;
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

} // namespace

namespace {
char** Arguments = nullptr;
} // namespace

void SetCommandLineArguments(char** Argv) { Arguments = Argv; }
char** CommandLineArguments() { return Arguments; }

const char* CommandName(TCommand Command) { return Info(Command).Name; }

std::string UsageText(TCommand Command) {
  const TCommandInfo& c = Info(Command);
  std::string text = std::string("usage: ") + c.Synopsis + "\n\n" + c.Text;
  if (UsesData(Command) && Command != TCommand::Fields) text += std::string("\n") + kDataOptions;
  return text;
}

std::string ProgramUsage() {
  std::string text =
      "usage: kestrel [COMMAND] [OPTIONS]\n\n"
      "Statistics of one numeric field of an SQLite database. With no arguments,\n"
      "summarises the field amount of the bundled sample database.\n\n"
      "Commands:\n";
  for (const TCommandInfo& c : kCommands) {
    std::string name = c.Name;
    name.resize(10, ' ');
    std::string first = c.Text;
    first = first.substr(0, first.find('\n'));
    text += "  " + name + first + "\n";
  }
  text += "\n'kestrel COMMAND --help' describes a command.\n\n";
  text += kDataOptions;
  return text;
}

TOptions ParseCommandLine(int argc, char** argv) {
  TOptions o;
  int i = 1;
  if (argc > 1) {
    const std::string first = argv[1];
    for (const TCommandInfo& c : kCommands)
      if (first == c.Name) {
        o.Command = c.Command;
        i = 2;
      }
    if (i == 1 && !first.empty() && first[0] != '-') Fail("unknown command '" + first + "'");
  }
  const TCommand cmd = o.Command;
  const bool data = UsesData(cmd);
  const bool plotting = cmd == TCommand::Plot || cmd == TCommand::Window;
  bool kindGiven = false;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.Help = true;
      return o;
    }
    if (cmd == TCommand::Window && o.Window.empty() && !arg.empty() && arg[0] != '-') {
      if (arg != "summary" && arg != "classes" && arg != "plot" && arg != "main")
        Fail("window must be summary, classes, plot or main, not '" + arg + "'");
      o.Window = arg;
      continue;
    }
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(arg + " needs a value");
      return argv[++i];
    };
    const bool fieldsOnly = cmd == TCommand::Fields;
    if (arg == "--db" && (data || cmd == TCommand::Gui)) o.Database = value();
    else if (arg == "--table" && data) o.Table = value();
    else if (arg == "--sql" && data) o.Sql = value();
    else if (arg == "--field" && data && !fieldsOnly) o.Field = value();
    else if (arg == "--scale" && data && !fieldsOnly) o.Scale = ParseNumber(arg, value());
    else if (arg == "--classes" && data && !fieldsOnly) o.Classes = ParseInteger(arg, value(), 0, 65535);
    else if (arg == "--progress" && data && !fieldsOnly) {
      const std::string v = value();
      if (v == "prompt") o.Progress = TProgressMode::Prompt;
      else if (v == "always") o.Progress = TProgressMode::Always;
      else if (v == "never") o.Progress = TProgressMode::Never;
      else Fail("--progress must be prompt, always or never, not '" + v + "'");
    } else if (arg == "--format" && (cmd == TCommand::Summary || cmd == TCommand::Classes)) {
      const std::string v = value();
      if (v == "text") o.Format = TFormat::Text;
      else if (v == "csv") o.Format = TFormat::Csv;
      else if (v == "json") o.Format = TFormat::Json;
      else Fail("--format must be text, csv or json, not '" + v + "'");
    } else if (arg == "--entry" && (cmd == TCommand::Classes || plotting)) o.Entry = ParseEntry(value());
    else if (arg == "--kind" && plotting) {
      o.Kind = value();
      kindGiven = true;
      if (o.Kind != "order" && o.Kind != "histogram" && o.Kind != "polygon" && o.Kind != "cumulative")
        Fail("--kind must be order, histogram, polygon or cumulative, not '" + o.Kind + "'");
    } else if (arg == "--set" && plotting) o.Set = ParseInteger(arg, value(), 1, 10000);
    else if (arg == "--png" && plotting) o.Png = value();
    else if (arg == "--screenshot" && cmd == TCommand::Gui) o.Screenshot = value();
    else Fail("unknown option '" + arg + "' for " + CommandName(cmd));
  }
  if (!o.Table.empty() && !o.Sql.empty()) Fail("give --table or --sql, not both");
  if (plotting && o.Png.empty()) Fail(std::string(CommandName(cmd)) + " needs --png FILE");
  if (cmd == TCommand::Window && o.Window.empty()) Fail("window needs summary, classes, plot or main");
  if (o.Set && o.Kind != "order") Fail("--set belongs to --kind order");
  if (cmd == TCommand::Window && o.Window != "plot" && (kindGiven || o.Set))
    Fail("--kind and --set belong to the plot window");
  return o;
}

} // namespace kes::app
