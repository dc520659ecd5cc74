/*
 * Each request runs the tmux client as a new process, and the shared socket path leads them all to
 * the same server.
 */
#include "tests/app/Tmux.h"

#include "tests/support/Run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace kes::test {

TTmux::TTmux(int Columns, int Lines, const std::string& Command) : FSocket(FDir.File("tmux.sock")) {
  // The sleep keeps the session open once Command has ended, so its last screen can still be
  // captured.
  Tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(Columns), "-y",
        std::to_string(Lines), Command + "; printf '[exit %d]' $?; sleep 3600"});
}

// Bypasses Tmux(), which throws on a non-zero status, as a destructor must not.
TTmux::~TTmux() { RunProgram("/usr/bin/tmux", {"-S", FSocket, "kill-server"}); }

std::string TTmux::Tmux(const std::vector<std::string>& Args) const {
  std::vector<std::string> all = {"-u", "-S", FSocket};
  all.insert(all.end(), Args.begin(), Args.end());
  const TRunResult r = RunProgram("/usr/bin/tmux", all);
  if (r.Status != 0) throw std::runtime_error("tmux failed: " + r.Err);
  return r.Out;
}

std::string TTmux::Screen() const { return Tmux({"capture-pane", "-p"}); }

bool TTmux::WaitFor(const std::string& Text) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // Text that wraps onto a second terminal line is not found, since the capture breaks it there.
  while (Screen().find(Text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void TTmux::Type(const std::string& Keys) const { Tmux({"send-keys", Keys}); }

} // namespace kes::test
