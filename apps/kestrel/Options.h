#pragma once
// The command line: subcommands, their options and their help texts.

#include <optional>
#include <string>
#include <vector>

namespace kes::app {

enum class TCommand { Summary, Classes, Plot, Window, Fields, Palette, Gui };
enum class TFormat { Text, Csv, Json };
enum class TProgressMode { Prompt, Always, Never };

struct TOptions {
  TCommand Command = TCommand::Summary;
  bool Help = false;
  // Data options; empty means the default.
  std::string Database;
  std::string Table;
  std::string Sql;
  std::string Field;
  std::optional<double> Scale;
  std::optional<int> Classes;
  TProgressMode Progress = TProgressMode::Prompt;
  // Output.
  TFormat Format = TFormat::Text;
  // Class-cache entry 0..7 ("default", 5, 10, 15, 20, 25, 35, 50).
  std::optional<int> Entry;
  // plot / window.
  std::string Window;         // summary | classes | plot
  std::string Kind = "order"; // order | histogram | polygon | cumulative
  std::optional<int> Set;
  std::string Png;
  // gui.
  std::string Screenshot;
};

// Raised for a command line that cannot be run as written; main prints the
// text and the usage and exits with status 2.
struct TUsageError {
  std::string Text;
};

// Parses argv[1..]. The first argument may name the subcommand; without one
// the command is summary. Raises TUsageError.
TOptions ParseCommandLine(int argc, char** argv);

// The program's own argv, as main received it (for a hand-off to another
// program with the same arguments).
void SetCommandLineArguments(char** Argv);
char** CommandLineArguments();

// The usage of Command, or of the whole program.
std::string UsageText(TCommand Command);
std::string ProgramUsage();
const char* CommandName(TCommand Command);

} // namespace kes::app
