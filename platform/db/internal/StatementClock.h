#pragma once
// The clock of the statements of one SQLite connection: interrupts the
// database call under way once the run (an open, or one pass from First)
// has lasted the dataset's Timeout, and tells the wait observer, about once
// a second, how long the database has worked without a record reaching the
// dataset's walk. Used on the connection's thread only.

#include <kestrel/platform/db/DataSet.h>

#include <chrono>
#include <cstdint>

struct sqlite3;

namespace kes::detail {

class TStatementClock {
public:
  // Watches Db's calls: with a timeout (Seconds > 0), with the process's
  // wait observer, or both; with neither it costs nothing. Landed counts
  // the records the walk has stepped onto (TDataSet::StepCount); it must
  // outlive the clock.
  void Attach(sqlite3* Db, int Seconds, const std::uint64_t* Landed);
  // A run starts now: its deadline is Seconds from now.
  void Restart() noexcept;
  // Whether Db's last call was interrupted by its clock, and its timeout.
  static bool TimedOut(sqlite3* Db, int& Seconds) noexcept;

private:
  using TClock = std::chrono::steady_clock;
  static int Tick(void* Self);

  sqlite3* FDb = nullptr;
  int FSeconds = 0;
  TDataSet::TWaitObserver FObserver = nullptr;
  TClock::time_point FDeadline{};
  const std::uint64_t* FLanded = nullptr;
  std::uint64_t FLandedSeen = 0;
  TClock::time_point FWaitStart{}; // since the last record landed, or the run started
  TClock::time_point FLastTold{};
};

} // namespace kes::detail
