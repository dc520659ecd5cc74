/*
 * Carries messages, questions, progress and results between the commands and the terminal. The
 * message and progress objects work through hooks that they set when constructed or activated and
 * clear when destroyed, so their lifetimes bound the hooks. A Yes typed at a prompt goes from the
 * message handler to the bar, which then follows the passes. Messages and progress go to standard
 * error, which keeps standard output for results; a failed write there becomes an Exception.
 */
#include "apps/kestrel/Terminal.h"

#include <kestrel/components/KesGaugeLazy.h>
#include <kestrel/components/KesText.h>
#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/Files.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace kes::app {

namespace {

// One line for a message box: its line breaks become blanks.
std::string OneLine(const std::string& Msg) {
  std::string line;
  for (char c : PlainLines(Msg)) {
    if (c == '\n') c = ' ';
    if (c == ' ' && !line.empty() && line.back() == ' ') continue;
    line += c;
  }
  // Escaping comes last: done first, it would turn a line break into the text \x0a before the loop
  // could make it a blank.
  return EscapeControls(line);
}

const char* KindWord(TMsgDlgType Type) {
  switch (Type) {
  case TMsgDlgType::mtError: return "error";
  case TMsgDlgType::mtWarning: return "warning";
  default: return "note";
  }
}

} // namespace

std::string EscapeControls(std::string_view Text) { return kes::EscapeControls(Text); }

TTerminalMessages::TTerminalMessages(bool Quiet, TProgressBar* Bar) {
  // The handler keeps the raw Bar pointer, so the bar must outlive this object.
  SetMessageHandler([Quiet, Bar](const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) {
    const bool question = (Buttons & mbYes) && (Buttons & (mbNo | mbCancel));
    if (!question) {
      if (!Quiet) std::cerr << "kestrel: " << KindWord(Type) << ": " << OneLine(Msg) << std::endl;
      return DefaultAnswer(Buttons);
    }
    // Nobody to ask: no question, the answer nobody gave.
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return DefaultAnswer(Buttons);
    for (;;) {
      std::cerr << OneLine(Msg) << " [y/n] " << std::flush;
      std::string line;
      if (!std::getline(std::cin, line)) {
        std::cerr << '\n';
        return DefaultAnswer(Buttons);
      }
      if (line == "y" || line == "Y" || line == "yes") {
        if (Bar) Bar->Accept();
        return mrYes;
      }
      // A box with Yes and Cancel but no No button takes "n" as Cancel.
      if (line == "n" || line == "N" || line == "no") return (Buttons & mbNo) ? mrNo : mrCancel;
    }
  });
}

TTerminalMessages::~TTerminalMessages() { SetMessageHandler(nullptr); }

namespace {
// The bar that shows the database's long calls; one at a time.
TProgressBar* gWaitBar = nullptr;
} // namespace

TProgressBar::TProgressBar(TProgressMode Mode) : FTerminal(isatty(STDERR_FILENO) != 0) {
  if (Mode == TProgressMode::Always) Follow();
  // The first bar alive takes the wait observer and a later one leaves it alone. Prompt gets the
  // wait line too, even before a Yes.
  if (FTerminal && Mode != TProgressMode::Never && !gWaitBar) {
    gWaitBar = this;
    TDataSet::SetWaitObserver(&ShowWait);
  }
}

void TProgressBar::ShowWait(double Seconds) {
  TProgressBar* bar = gWaitBar;
  if (!bar) return;
  std::cerr << "\rThe statement is still running (" << static_cast<long long>(Seconds)
            << " s)\x1b[K" << std::flush;
  bar->FDrawn = true;
  // The bar draws itself again over this line.
  bar->FPercent = -1;
  bar->FText.clear();
}

void TProgressBar::Accept() { Follow(); }

void TProgressBar::Follow() {
  if (FActive || !FTerminal) return;
  FActive = true;
  SetGaugeReportHook(
      [this](const TKESGaugeDlg& Dialog, GaugeKind Kind, double, const std::string& Text) {
        if (!GaugeDlgVisible(Dialog)) return;
        const int percent = GaugeDlgProgress(Dialog, Kind);
        if (percent == FPercent && Text == FText) return;
        FPercent = percent;
        FText = Text;
        const int width = 30;
        // 42% fills 42 * 30 / 100 = 12 of the 30 places. The limits keep width - filled from going
        // negative, which the cast to size_t would turn into a huge count.
        const int filled = percent < 0 ? 0 : percent > 100 ? width : percent * width / 100;
        std::string bar = "\r" + EscapeControls(Text) + " [";
        bar.append(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), ' ');
        char tail[16];
        std::snprintf(tail, sizeof tail, "] %3d%%", percent);
        bar += tail;
        bar += "\x1b[K";
        std::cerr << bar << std::flush;
        FDrawn = true;
      });
}

TProgressBar::~TProgressBar() {
  Finish();
  if (FActive) SetGaugeReportHook(nullptr);
  // Only the bar that holds the observer removes it, so the end of another bar leaves the wait
  // line working.
  if (gWaitBar == this) {
    TDataSet::SetWaitObserver(nullptr);
    gWaitBar = nullptr;
  }
}

void TProgressBar::Finish() {
  if (!FDrawn) return;
  std::cerr << "\n" << std::flush;
  FDrawn = false;
  // Forgets the last state, so that a next pass draws even if it starts with the same step and
  // percentage.
  FPercent = -1;
  FText.clear();
}

void Flush() {
  std::cout.flush();
  // std::cout normally hands its bytes to the C stdout buffer, so a full disk may show only when
  // fflush writes them.
  const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!failed) return;
  const int err = errno;
  throw Exception(std::string("cannot write to standard output: ") +
                  (err ? std::strerror(err) : "write error"));
}

namespace {} // namespace

void WriteOutputFile(const std::string& Path, std::string_view Bytes, const std::string& What,
                     const std::vector<std::string>& Protected) {
  if (Path == "-") {
    std::cout.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    Flush();
    return;
  }
  kes::WriteWholeFile(Path, Bytes, What, Protected);
}

} // namespace kes::app
