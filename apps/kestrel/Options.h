#pragma once
// The command line: subcommands, their options and their help texts.

#include <optional>
#include <string>
#include <vector>

namespace kes::app {

enum class TCommand { Summary, Classes, Plot, Window, Report, Fields, Palette, Gui };
enum class TFormat { Text, Csv, Json };
enum class TProgressMode { Prompt, Always, Never };

struct TOptions {
  TCommand Command = TCommand::Summary;
  // --help or --version: HelpText(*this) is all there is to print.
  bool Help = false;
  bool Version = false;
  // Data options; empty means the default (an option given empty is a
  // usage error, never the default).
  std::string Database;
  std::string Table;
  std::string Sql;
  // The field the dataset opens with: the first of Fields, else chosen.
  std::string Field;
  // Every --field in order; AllFields takes those the StatFieldName editor
  // offers instead.
  std::vector<std::string> Fields;
  bool AllFields = false;
  bool ExactMedian = false; // summary and report: also the median of every value
  // summary and classes: one summary per value of this column.
  std::string GroupBy;
  int MaxGroups = 10000;
  bool MaxGroupsGiven = false;
  std::optional<double> Scale;
  std::optional<int> Classes; // 1..50
  TProgressMode Progress = TProgressMode::Prompt;
  bool ProgressGiven = false; // --progress was on the command line
  // --timeout: seconds the open or a pass may take in the database; 0 none.
  int Timeout = 0;
  // The separator of a delimited-text --db; 0: tab for .tsv, comma otherwise.
  char Separator = 0;
  // Output.
  TFormat Format = TFormat::Text;
  std::string Output; // --output FILE: the results to FILE, "-" standard output
  // Class-cache entry 0..7 ("default", 5, 10, 15, 20, 25, 35, 50).
  std::optional<int> Entry;
  // plot / window.
  std::string Window; // summary | classes | plot | main
  std::string Kind = "order"; // order | histogram | polygon | cumulative
  std::optional<int> Set;
  std::string Png; // "-": standard output
  // plot as text on standard output (--terminal, or no --png on a
  // terminal); Ascii: in plain characters.
  bool Terminal = false;
  bool Ascii = false;
  // report: one of the two, "-" for standard output.
  std::string Html;
  std::string Pdf;
  // gui.
  std::string Screenshot;
};

// Raised for a command line that cannot be run as written; main prints the
// text and Usage (the command's usage, or the program's when no command
// was recognised) and exits with status 2.
struct TUsageError {
  std::string Text;
  std::string Usage;
};

// Parses argv[1..]. The first argument may name the subcommand; without one
// the command is summary. Every option that takes a value takes it as the
// next argument or after "=" ("--field=amount"). Raises TUsageError.
TOptions ParseCommandLine(int argc, char** argv);

// Text as a number to divide by, the rule of --scale and of the main
// window's scale box: the whole text a plain decimal number, as a numeric
// cell is read (0x10, nan, inf are not), finite and within the range of a
// double (1e999 and 1e-999 are not), or nothing. --scale also refuses a
// number within 0.0001 of zero, as the statistics do.
std::optional<double> ScaleNumber(const std::string& Text);

// What --help or --version prints: "kestrel 1.0.0", the usage of the
// command named, or the program's usage.
std::string HelpText(const TOptions& Options);

// The progress mode a run uses: the one given, else Prompt for text and
// the windows, Never for CSV and JSON (a pipe is never stopped by a
// question it did not ask for).
TProgressMode EffectiveProgress(const TOptions& Options);

// The program's own argv, as main received it (for a hand-off to another
// program with the same arguments).
void SetCommandLineArguments(char** Argv);
char** CommandLineArguments();

// The usage of Command, or of the whole program.
std::string UsageText(TCommand Command);
std::string ProgramUsage();
const char* CommandName(TCommand Command);
// "kestrel 1.0.0".
std::string VersionText();

} // namespace kes::app
