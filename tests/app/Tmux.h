#pragma once
// A real terminal for a test: a tmux server of the test's own (its socket in
// a temporary folder, no configuration read) with one window of a given
// size, running a shell command; the screen as the terminal shows it.

#include "tests/support/SqliteFixture.h"

#include <string>
#include <vector>

namespace kes::test {

class TTmux {
public:
  // Runs Command under sh in a terminal of Columns × Lines; when it ends,
  // the screen reads "[exit STATUS]" after what it wrote (no line end, so that
  // a screen it fills does not scroll).
  TTmux(int Columns, int Lines, const std::string& Command);
  ~TTmux();
  TTmux(const TTmux&) = delete;
  TTmux& operator=(const TTmux&) = delete;

  // The visible screen, one line per terminal line, trailing blanks cut.
  std::string Screen() const;
  // Waits until the screen holds Text; false after a minute.
  bool WaitFor(const std::string& Text) const;
  // Types Keys (tmux's key names: "n", "Enter").
  void Type(const std::string& Keys) const;

private:
  std::string Tmux(const std::vector<std::string>& Args) const;
  TTempDir FDir;
  std::string FSocket;
};

} // namespace kes::test
