/*
 * Runs a program on a pseudo-terminal of its own and collects what it writes there and how it
 * ends. The child adjusts its environment and becomes the program; the parent reads until the
 * terminal closes, then waits for the exit. One deadline covers both phases, and a program that
 * outlasts it is killed.
 */
#include "tests/host/embedding/Pty.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kes::test {

TPtyRun RunOnPty(const std::string& Program, const std::vector<std::string>& Args,
                 const std::vector<std::string>& Env, int DeadlineSeconds) {
  std::vector<std::string> argv = {Program};
  argv.insert(argv.end(), Args.begin(), Args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    // "DISPLAY=:97" sets the variable, split at the first equals sign; a bare "DISPLAY" removes
    // it.
    for (const std::string& e : Env) {
      const auto eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    execv(Program.c_str(), cargs.data());
    // Reached only if execv failed. _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  TPtyRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(DeadlineSeconds);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{master, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break; // EIO once the program and its children closed the terminal
    run.Output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  pid_t done = 0;
  // A closed terminal does not prove that the program has ended, so its exit is polled every 10
  // ms.
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    usleep(10000);
  if (done == 0) {
    // Still running: it hangs, or waits at a prompt.
    kill(pid, SIGKILL);
    // Collects the killed child, so no zombie stays behind.
    waitpid(pid, &status, 0);
    close(master);
    return run;
  }
  close(master);
  run.Exited = true;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

} // namespace kes::test
