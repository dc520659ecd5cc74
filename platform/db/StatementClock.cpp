#include "internal/StatementClock.h"

#include <sqlite3.h>

namespace kes::detail {

namespace {

// SQLite calls the handler every this many virtual-machine steps: a few
// microseconds of work, so a reading of the clock costs nothing that shows.
constexpr int kStepsPerTick = 1000;
constexpr auto kTellAfter = std::chrono::seconds(1);

// The connection whose call a clock interrupted last on this thread, and
// its timeout: the interrupted call's error is read on the same thread.
thread_local sqlite3* tInterrupted = nullptr;
thread_local int tInterruptedSeconds = 0;

} // namespace

void TStatementClock::Attach(sqlite3* Db, int Seconds, const std::uint64_t* Landed) {
  FDb = Db;
  FLanded = Landed;
  FLandedSeen = *Landed;
  FSeconds = Seconds > 0 ? Seconds : 0;
  FObserver = TDataSet::WaitObserver();
  Restart();
  if (FSeconds > 0 || FObserver) sqlite3_progress_handler(Db, kStepsPerTick, &Tick, this);
}

void TStatementClock::Restart() noexcept {
  const auto now = TClock::now();
  FDeadline = now + std::chrono::seconds(FSeconds);
  FWaitStart = FLastTold = now;
  if (tInterrupted == FDb) tInterrupted = nullptr;
}

bool TStatementClock::TimedOut(sqlite3* Db, int& Seconds) noexcept {
  if (Db == nullptr || tInterrupted != Db || (sqlite3_errcode(Db) & 0xff) != SQLITE_INTERRUPT)
    return false;
  Seconds = tInterruptedSeconds;
  return true;
}

int TStatementClock::Tick(void* Self) {
  TStatementClock& c = *static_cast<TStatementClock*>(Self);
  const auto now = TClock::now();
  if (c.FSeconds > 0 && now >= c.FDeadline) {
    tInterrupted = c.FDb;
    tInterruptedSeconds = c.FSeconds;
    return 1;
  }
  if (!c.FObserver) return 0;
  // Records flowing to the walk are a pass's progress, which the
  // statistics show; only a wait without them is told here.
  if (*c.FLanded != c.FLandedSeen) {
    c.FLandedSeen = *c.FLanded;
    c.FWaitStart = now;
  }
  if (now - c.FWaitStart >= kTellAfter && now - c.FLastTold >= kTellAfter) {
    c.FLastTold = now;
    c.FObserver(std::chrono::duration<double>(now - c.FWaitStart).count());
  }
  return 0;
}

} // namespace kes::detail
