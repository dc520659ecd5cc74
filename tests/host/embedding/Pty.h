#pragma once
// Runs a program on a pseudo-terminal of its own, as from a user's shell:
// standard input, output and error are the terminal.

#include <string>
#include <vector>

namespace kes::test {

struct TPtyRun {
  bool Exited = false; // false: still running at the deadline, and killed
  int Status = -1; // exit status; -1 when it did not exit normally
  std::string Output; // everything it wrote to the terminal
};

// Runs Program with Args (Env: NAME=VALUE settings, and NAME alone to
// unset) and waits at most DeadlineSeconds for it to end.
TPtyRun RunOnPty(const std::string& Program, const std::vector<std::string>& Args,
                 const std::vector<std::string>& Env = {}, int DeadlineSeconds = 60);

} // namespace kes::test
