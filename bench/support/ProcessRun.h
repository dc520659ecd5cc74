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
  double Seconds; // wall time
  double CpuSeconds; // user and system time of the process, whatever it execs included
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
    // Again, with its messages shown, so that the log says why.
    std::string command;
    for (const std::string& a : Argv) command += "'" + a + "' ";
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::fflush(stderr);
    (void)std::system((command + "<" + Input + " >&2").c_str());
    std::exit(1);
  }
  const auto cpu = [](const timeval& T) {
    return static_cast<double>(T.tv_sec) + T.tv_usec * 1e-6;
  };
  return {seconds, cpu(usage.ru_utime) + cpu(usage.ru_stime), usage.ru_maxrss};
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Medians of A and B run alternately Rounds times, after one warm-up each.
// On a busy machine the times wander with the load of the moment; the
// ratio of the two runs of one round, taken back to back, wanders much
// less, so the median of those ratios is given too.
struct TPair {
  double A, B; // median wall times
  double CpuA, CpuB; // median processor times
  double PairedRatio; // median of the rounds' wall time ratios A / B
  long PeakA, PeakB;
};

inline TPair Alternate(int Rounds, const std::vector<std::string>& A,
                       const std::vector<std::string>& B, const char* InputB = "/dev/null") {
  Spawn(A);
  Spawn(B, InputB);
  std::vector<double> a, b, cpuA, cpuB, ratios;
  TPair r{0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < Rounds; ++i) {
    const TRun ra = Spawn(A);
    const TRun rb = Spawn(B, InputB);
    a.push_back(ra.Seconds);
    b.push_back(rb.Seconds);
    cpuA.push_back(ra.CpuSeconds);
    cpuB.push_back(rb.CpuSeconds);
    ratios.push_back(ra.Seconds / rb.Seconds);
    r.PeakA = std::max(r.PeakA, ra.PeakKiB);
    r.PeakB = std::max(r.PeakB, rb.PeakKiB);
  }
  r.A = Median(a);
  r.B = Median(b);
  r.CpuA = Median(cpuA);
  r.CpuB = Median(cpuB);
  r.PairedRatio = Median(ratios);
  return r;
}

} // namespace kes::bench
