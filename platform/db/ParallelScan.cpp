#include "internal/ParallelScan.h"

#include <kestrel/platform/db/DataSet.h>

#include <sqlite3.h>

#include <algorithm>
#include <system_error>

namespace kes::detail {

namespace {

// Rowids a range holds at most: enough that its statement's start costs
// little beside its reads, few enough that the walk can start soon.
constexpr unsigned long long kRangeRowids = 16384;
// Ranges at most: rowids far apart make wider ranges, not more of them.
constexpr unsigned long long kMostRanges = 4096;

} // namespace

TParallelScan::TParallelScan(const std::string& FileName, const std::string& Sql,
                             std::size_t Columns, long long First, long long Last, unsigned Threads)
    : FFileName(FileName), FSql(Sql), FColumns(Columns) {
  // In unsigned arithmetic: the rowids may span the whole of a long long.
  const unsigned long long span =
      static_cast<unsigned long long>(Last) - static_cast<unsigned long long>(First);
  const unsigned long long width = std::max(kRangeRowids, span / kMostRanges + 1);
  for (unsigned long long from = 0;; from += width) {
    const unsigned long long to = span - from < width ? span : from + width - 1;
    FBounds.emplace_back(static_cast<long long>(static_cast<unsigned long long>(First) + from),
                         static_cast<long long>(static_cast<unsigned long long>(First) + to));
    if (to == span) break;
  }
  FRanges.resize(FBounds.size());
  FDone.assign(FBounds.size(), 0);
  FAhead = 2 * static_cast<std::size_t>(Threads);
  // A thread that cannot start leaves its ranges to the others; with none,
  // the walk finds its first range failed.
  try {
    for (unsigned t = 0; t < Threads; ++t) FThreads.emplace_back([this] { Serve(); });
  } catch (const std::system_error&) {}
  if (FThreads.empty()) {
    FRanges[0] = std::make_unique<TRange>();
    FRanges[0]->Failed = true;
    FDone[0] = 1;
  }
}

TParallelScan::~TParallelScan() {
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
  }
  FChanged.notify_all();
  for (std::thread& t : FThreads) t.join();
}

const TParallelScan::TRange& TParallelScan::Range(std::size_t I) {
  std::unique_lock<std::mutex> lock(FMutex);
  FChanged.wait(lock, [&] { return FDone[I] != 0; });
  return *FRanges[I];
}

void TParallelScan::Release(std::size_t I) {
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    FRanges[I].reset();
    FReleased = std::max(FReleased, I + 1);
  }
  FChanged.notify_all();
}

void TParallelScan::Serve() {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  // Read-only: the connection writes nothing, no journal beside the file.
  bool usable = sqlite3_open_v2(FFileName.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, FSql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && stmt != nullptr;
  for (;;) {
    std::size_t i;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FChanged.wait(lock,
                    [&] { return FStop || FNext >= FBounds.size() || FNext < FReleased + FAhead; });
      if (FStop || FNext >= FBounds.size()) break;
      i = FNext++;
    }
    auto range = std::make_unique<TRange>();
    if (usable) {
      FRanges[i] = std::move(range);
      Read(stmt, i);
      usable = !FRanges[i]->Failed;
    } else {
      range->Failed = true;
      FRanges[i] = std::move(range);
    }
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      FDone[i] = 1;
    }
    FChanged.notify_all();
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
}

void TParallelScan::Read(void* Stmt, std::size_t I) {
  auto* stmt = static_cast<sqlite3_stmt*>(Stmt);
  TRange& range = *FRanges[I];
  sqlite3_reset(stmt);
  sqlite3_bind_int64(stmt, 1, FBounds[I].first);
  sqlite3_bind_int64(stmt, 2, FBounds[I].second);
  const int columns = static_cast<int>(FColumns);
  const unsigned long long rowids = static_cast<unsigned long long>(FBounds[I].second) -
      static_cast<unsigned long long>(FBounds[I].first) + 1;
  const std::size_t records = static_cast<std::size_t>(std::min(rowids, kRangeRowids));
  range.Kinds.reserve(records * FColumns);
  range.Values.reserve(records * FColumns);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      sqlite3_value* value = sqlite3_column_value(stmt, c);
      double v = 0;
      TWalkKind kind;
      switch (sqlite3_value_type(value)) {
      case SQLITE_NULL: kind = TWalkKind::Null; break;
      case SQLITE_FLOAT:
        kind = TWalkKind::Real;
        v = sqlite3_value_double(value);
        break;
      case SQLITE_INTEGER:
        kind = TWalkKind::Integer;
        v = static_cast<double>(static_cast<long long>(sqlite3_value_int64(value)));
        break;
      default: kind = TWalkKind::Other; break;
      }
      range.Kinds.push_back(static_cast<unsigned char>(kind));
      range.Values.push_back(v);
    }
    ++range.Records;
  }
  // Reset at once: a statement left at its end would keep its read open.
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) range.Failed = true;
}

} // namespace kes::detail
