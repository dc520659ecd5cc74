#pragma once
// What the command line writes to the terminal: text from the data made
// harmless, the package's message boxes as lines and prompts, the progress
// dialog as a bar, and standard output whose write errors are not lost.

#include "apps/kestrel/Options.h"

#include <string>
#include <string_view>
#include <vector>

namespace kes::app {

// Text with every control character shown as an escape, so that text from a
// database (a table name, a stored value in an error message) can never
// drive the terminal: C0 controls and DEL as \xHH (ESC is \x1b), C1
// controls as \u00HH, bytes that are not UTF-8 as \xHH. Printable text,
// UTF-8 included, is left as it is.
std::string EscapeControls(std::string_view Text);

class TProgressBar;

// Installs the command line's message handler for the life of the object:
// a question is asked on the terminal when standard input and standard
// error are one (and answered No, silently, when either is not), and a Yes to the large-dataset
// question starts Bar; other boxes become one line on standard error,
// "kestrel: warning: …", unless Quiet.
class TTerminalMessages {
public:
  explicit TTerminalMessages(bool Quiet, TProgressBar* Bar = nullptr);
  ~TTerminalMessages();
  TTerminalMessages(const TTerminalMessages&) = delete;
  TTerminalMessages& operator=(const TTerminalMessages&) = delete;
};

// Mirrors every progress dialog that a pass shows as a bar on standard
// error, "<step> [#####     ]  42%", redrawn in place when the percentage
// or the step changes. Follows the passes from the start for Always, from
// a Yes to the large-dataset question (Accept) for Prompt, never for Never;
// and never when standard error is not a terminal. A pass that nothing
// follows builds no dialog. Unless Never, a call into the database that has
// run for a second (a statement that sorts or counts before its first row)
// shows "The statement is still running (N s)" in the bar's place, once a
// second, until the bar or the results come.
class TProgressBar {
public:
  explicit TProgressBar(TProgressMode Mode);
  // The user asked to see the progress.
  void Accept();
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;
  // Ends the bar's line, so that what follows starts on a line of its own.
  void Finish();

private:
  void Follow();
  static void ShowWait(double Seconds);

  bool FTerminal = false;
  bool FActive = false;
  bool FDrawn = false;
  int FPercent = -1;
  std::string FText;
};

// Standard output as the commands write it. Fails when standard output
// cannot take what was written: Flush raises an Exception naming the
// system's reason ("cannot write to standard output: No space left on
// device").
void Flush();

// Writes Bytes to Path as WriteWholeFile (platform/rtl/Files.h) does; "-"
// is standard output.
void WriteOutputFile(const std::string& Path, std::string_view Bytes, const std::string& What,
                     const std::vector<std::string>& Protected = {});

} // namespace kes::app
