/*
 * Runs a child process with its three standard streams tied to files and gathers the results once
 * it has ended. Input is complete on disk before the start and output is read only after the wait,
 * so no pipe can fill up and block either side.
 */
#include "tests/support/Run.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kes::test {

namespace {

std::string TempFile(const char* Stem) {
  std::string path = std::string("/tmp/kestrel-app-test-") + Stem + "-XXXXXX";
  // mkstemp fills in the X's in place, hence the writable buffer, and creates the file, so the
  // child's opens need no O_CREAT.
  const int fd = mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  close(fd);
  return path;
}

std::string Slurp(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

TRunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                      const std::string& Input, const std::string& OutPath) {
  const std::string in = TempFile("in"), out = TempFile("out"), err = TempFile("err");
  {
    // The inner scope closes the stream, which flushes Input before the child opens the file.
    std::ofstream f(in, std::ios::binary);
    f << Input;
  }
  std::vector<std::string> all = {Program};
  all.insert(all.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  // These pointers borrow from the strings in all, which must stay unchanged until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  // Without O_CREAT, a given OutPath must already exist.
  posix_spawn_file_actions_addopen(&actions, 1, OutPath.empty() ? out.c_str() : OutPath.c_str(),
                                   O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_TRUNC, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + Program);
  int status = 0;
  waitpid(pid, &status, 0);
  TRunResult r;
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Out = OutPath.empty() ? Slurp(out) : std::string();
  r.Err = Slurp(err);
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

} // namespace kes::test
