// Starting a whole program as a user would and timing it, for the benchmarks
// that compare kestrel with a bare program: both run in turn, many times,
// so that both see the same machine.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kes::bench {

struct TRun {
  double Seconds;
  long PeakKiB;
};

// Runs Argv with standard output and error on /dev/null, and standard input
// from Input ("/dev/null" unless told); a program that fails ends the
// benchmark, since its time would mean nothing.
inline TRun Spawn(const std::vector<std::string>& Argv, const char* Input = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& a : Argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, Input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string line;
    for (const std::string& a : Argv) line += a + " ";
    std::fprintf(stderr, "failed: %s\n", line.c_str());
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Medians of A and B run alternately Rounds times, after one warm-up each.
struct TPair {
  double A, B;
  long PeakA, PeakB;
};

inline TPair Alternate(int Rounds, const std::vector<std::string>& A,
                       const std::vector<std::string>& B) {
  Spawn(A);
  Spawn(B);
  std::vector<double> a, b;
  TPair r{0, 0, 0, 0};
  for (int i = 0; i < Rounds; ++i) {
    const TRun ra = Spawn(A);
    const TRun rb = Spawn(B);
    a.push_back(ra.Seconds);
    b.push_back(rb.Seconds);
    r.PeakA = std::max(r.PeakA, ra.PeakKiB);
    r.PeakB = std::max(r.PeakB, rb.PeakKiB);
  }
  r.A = Median(a);
  r.B = Median(b);
  return r;
}

} // namespace kes::bench
