#include "apps/kestrel/Terminal.h"

#include <kestrel/components/KesGaugeLazy.h>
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

void AppendHex(std::string& Out, const char* Prefix, unsigned Value, int Digits) {
  static const char kHex[] = "0123456789abcdef";
  Out += Prefix;
  for (int shift = (Digits - 1) * 4; shift >= 0; shift -= 4) Out += kHex[(Value >> shift) & 0xf];
}

// Length of the well-formed UTF-8 sequence at Text[I], or 0.
std::size_t Utf8Length(std::string_view Text, std::size_t I, unsigned& CodePoint) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(Text[k]); };
  const unsigned lead = b(I);
  std::size_t n;
  unsigned min;
  if (lead >= 0xc2 && lead <= 0xdf) {
    n = 2;
    CodePoint = lead & 0x1f;
    min = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    n = 3;
    CodePoint = lead & 0x0f;
    min = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    n = 4;
    CodePoint = lead & 0x07;
    min = 0x10000;
  } else
    return 0;
  if (I + n > Text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(I + k) & 0xc0) != 0x80) return 0;
    CodePoint = (CodePoint << 6) | (b(I + k) & 0x3f);
  }
  if (CodePoint < min || CodePoint > 0x10ffff || (CodePoint >= 0xd800 && CodePoint <= 0xdfff))
    return 0;
  return n;
}

// One line for a message box: its line breaks become blanks.
std::string OneLine(const std::string& Msg) {
  std::string line;
  for (char c : PlainLines(Msg)) {
    if (c == '\n') c = ' ';
    if (c == ' ' && !line.empty() && line.back() == ' ') continue;
    line += c;
  }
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

std::string EscapeControls(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size();) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    if (c < 0x20 || c == 0x7f) {
      AppendHex(out, "\\x", c, 2);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      unsigned cp = 0;
      const std::size_t n = Utf8Length(Text, i, cp);
      if (n == 0) {
        AppendHex(out, "\\x", c, 2);
        ++i;
      } else if (cp >= 0x80 && cp <= 0x9f) {
        AppendHex(out, "\\u", cp, 4);
        i += n;
      } else {
        out.append(Text.substr(i, n));
        i += n;
      }
    }
  }
  return out;
}

TTerminalMessages::TTerminalMessages(bool Quiet, TProgressBar* Bar) {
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
  if (gWaitBar == this) {
    TDataSet::SetWaitObserver(nullptr);
    gWaitBar = nullptr;
  }
}

void TProgressBar::Finish() {
  if (!FDrawn) return;
  std::cerr << "\n" << std::flush;
  FDrawn = false;
  FPercent = -1;
  FText.clear();
}

void Flush() {
  std::cout.flush();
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
