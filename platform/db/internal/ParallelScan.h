#pragma once
// The numeric columns of a rowid table read on several threads at once, for
// a walk of the whole table that reads them and nothing else. A thread
// reads a range of rowids at a time through a read-only connection of its
// own; the ranges follow each other in rowid order, which is the order of
// the table's plain scan, and the walk takes them in that order.
//
// Provably the data of the walk's own connection, the dataset's, only
// where that connection holds a read transaction that has read the file in
// rollback-journal mode (see TDataSet::ReadInParallel): its shared lock
// lets nobody commit until it ends, so every connection opened meanwhile
// reads the very state it reads. A connection that cannot take its own
// shared lock at once (a writer waits to commit) fails its range rather
// than wait on a writer that waits on the dataset.
//
// Threading: the threads write a range's values, then publish it under the
// mutex; the walk reads a range only once Range gave it, and a range it
// released is written no more. The destructor stops the threads and joins
// them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kes::detail {

// The values of the records of a range, record by record, a value of each
// column side by side: a kind (a TWalkKind as a byte) and, for a number,
// its value as a field reads it.
struct TScanRange {
  std::vector<unsigned char> Kinds;
  std::vector<double> Values;
  std::size_t Records = 0;
  bool Failed = false; // the read stopped: what it holds is not all
};

class TParallelScan {
public:
  using TRange = TScanRange;

  // Reads Sql (the columns of the records whose rowids lie between ?1 and
  // ?2, in rowid order) of the database FileName from rowid First to Last,
  // Columns values a record, on Threads threads.
  TParallelScan(const std::string& FileName, const std::string& Sql, std::size_t Columns,
                long long First, long long Last, unsigned Threads);
  ~TParallelScan();
  TParallelScan(const TParallelScan&) = delete;
  TParallelScan& operator=(const TParallelScan&) = delete;

  std::size_t Columns() const noexcept { return FColumns; }
  std::size_t Ranges() const noexcept { return FBounds.size(); }
  // Waits for range I (below Ranges()) to be read.
  const TRange& Range(std::size_t I);
  // Range I is read no more: its memory goes, and the threads may read on.
  void Release(std::size_t I);

private:
  void Serve();
  void Read(void* Stmt, std::size_t I);

  const std::string FFileName, FSql;
  const std::size_t FColumns;
  std::vector<std::pair<long long, long long>> FBounds;
  std::vector<std::unique_ptr<TRange>> FRanges;
  std::vector<unsigned char> FDone; // under FMutex
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::size_t FNext = 0; // the next range to read, under FMutex
  std::size_t FReleased = 0; // ranges released, under FMutex
  std::size_t FAhead = 0; // the most ranges read before the walk takes them
  bool FStop = false; // under FMutex
  std::vector<std::thread> FThreads;
};

} // namespace kes::detail
