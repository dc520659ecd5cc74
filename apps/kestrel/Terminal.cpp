#include "apps/kestrel/Terminal.h"

#include "components/KesGaugeLazy.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/SysUtils.h"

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
  if (lead >= 0xc2 && lead <= 0xdf) { n = 2; CodePoint = lead & 0x1f; min = 0x80; }
  else if (lead >= 0xe0 && lead <= 0xef) { n = 3; CodePoint = lead & 0x0f; min = 0x800; }
  else if (lead >= 0xf0 && lead <= 0xf4) { n = 4; CodePoint = lead & 0x07; min = 0x10000; }
  else return 0;
  if (I + n > Text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(I + k) & 0xc0) != 0x80) return 0;
    CodePoint = (CodePoint << 6) | (b(I + k) & 0x3f);
  }
  if (CodePoint < min || CodePoint > 0x10ffff || (CodePoint >= 0xd800 && CodePoint <= 0xdfff)) return 0;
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

TProgressBar::TProgressBar(TProgressMode Mode) : FTerminal(isatty(STDERR_FILENO) != 0) {
  if (Mode == TProgressMode::Always) Follow();
}

void TProgressBar::Accept() { Follow(); }

void TProgressBar::Follow() {
  if (FActive || !FTerminal) return;
  FActive = true;
  SetGaugeReportHook([this](const TKESGaugeDlg& Dialog, GaugeKind Kind, double,
                            const std::string& Text) {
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

namespace {

[[noreturn]] void CannotWrite(const std::string& What, const std::string& Path, int Error) {
  throw Exception("cannot write " + What + " '" + Path + "': " + std::strerror(Error));
}

// Writes all of Bytes to Fd; false with errno set on the first failure
// (a short write that makes no progress is a full disk).
bool WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t n = ::write(Fd, Bytes.data(), Bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    Bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A device or a pipe cannot be replaced, only written.
void WriteInPlace(const std::string& Path, std::string_view Bytes, const std::string& What) {
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) CannotWrite(What, Path, errno);
  if (!WriteAll(fd, Bytes)) {
    const int err = errno;
    ::close(fd);
    CannotWrite(What, Path, err);
  }
  // A terminal or a pipe has nothing to sync: only real failures count.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    ::close(fd);
    CannotWrite(What, Path, err);
  }
  if (::close(fd) != 0) CannotWrite(What, Path, errno);
}

} // namespace

void WriteWholeFile(const std::string& Path, std::string_view Bytes, const std::string& What,
                    const std::vector<std::string>& Protected) {
  if (Path == "-") {
    std::cout.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    Flush();
    return;
  }
  struct stat target {};
  const bool exists = ::stat(Path.c_str(), &target) == 0;
  if (exists) {
    for (const std::string& p : Protected) {
      struct stat other {};
      if (!p.empty() && ::stat(p.c_str(), &other) == 0 && other.st_dev == target.st_dev &&
          other.st_ino == target.st_ino)
        throw Exception("cannot write " + What + " '" + Path + "': it is the database being read");
    }
    if (!S_ISREG(target.st_mode)) return WriteInPlace(Path, Bytes, What);
  }
  // The file a link names is the one replaced; the link stays.
  std::string file = Path;
  struct stat link {};
  if (::lstat(Path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = ::realpath(Path.c_str(), nullptr)) {
      file = real;
      std::free(real);
    }
  }
  const auto slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  std::string temp = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) CannotWrite(What, Path, errno);
  auto fail = [&](int Error) {
    ::close(fd);
    ::unlink(temp.c_str());
    CannotWrite(What, Path, Error);
  };
  // The mode a new file would have, or the one the replaced file had.
  mode_t mode = target.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) fail(errno);
  if (!WriteAll(fd, Bytes)) fail(errno);
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    CannotWrite(What, Path, err);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    CannotWrite(What, Path, err);
  }
  // The rename lasts once the folder is on the disk too; a folder that
  // cannot be synced (some file systems) has still renamed.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

} // namespace kes::app
