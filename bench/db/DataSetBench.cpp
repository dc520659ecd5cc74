// A statistics pass through TTable against a bare sqlite3_step loop over the
// statement that pass walks (the one column it reads, a plain table scan),
// in one run: one REAL column of 1,000,000 rows (1% null) beside an integer
// key, FirstReading/Next until Eof, IsNull, AsFloat and RecordCount at
// every value.
// Target: the dataset loop takes at most 1.3 times the bare loop, with no
// allocation per record.
//
// Then what keeping the rows of a query costs: a summary's reads (the
// count, two one-field passes over a REAL column) of the five-column,
// 65,535-row table of the process benchmark, through the table (whose
// passes read the file again) and through "SELECT * FROM orders" (whose
// one run is kept) with the kept rows' memory bound at 64 KiB, 1 MiB and
// 16 MiB (the default): time per summary and the most memory SQLite held.

#include "bench/db/DataSetPass.h"
#include "bench/support/PeerTable.h"
#include "tests/support/SqliteFixture.h"
#include <kestrel/platform/db/DB.h>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// Counts C++ allocations, to show that a pass allocates nothing per record.
// GCC takes the free() in a replaced operator delete for a mismatch with
// new; here the pair is malloc/free by construction.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<long long> gAllocations{0};
}
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr std::size_t kRows = 1'000'000;

struct TData {
  kes::test::TTempDir Dir;
  std::string Path;
  TData() {
    Path = Dir.File("bench.db");
    kes::test::TSqliteBuilder builder(Path);
    builder.Exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, amount REAL)");
    unsigned long long state = 12345;
    builder.Insert("sales", 2, kRows, [&](std::size_t row, kes::test::TSqlRow& values) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      values[0] = static_cast<long long>(row + 1);
      if (row % 100 == 7)
        values[1] = std::monostate{};
      else
        values[1] = static_cast<double>(state >> 11) / 9007199254740992.0 * 1000.0;
    });
  }
};

TData& Data() {
  static TData data;
  return data;
}

using kes::bench::DataSetPass;
using kes::bench::TResult;

// The same work straight on SQLite; the count is known beforehand.
TResult BarePass(sqlite3_stmt* stmt, int recordCount) {
  TResult r;
  sqlite3_reset(stmt);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
      r.Sum += sqlite3_column_double(stmt, 0);
      r.Counted += recordCount;
    }
  }
  return r;
}

struct TBare {
  sqlite3* Db = nullptr;
  sqlite3_stmt* Stmt = nullptr;
  int Count = 0;
  explicit TBare(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &Db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(Db, "SELECT \"amount\" FROM \"sales\" NOT INDEXED", -1, &Stmt,
                           nullptr) != SQLITE_OK)
      std::abort();
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(Db, "SELECT count(*) FROM \"sales\"", -1, &count, nullptr);
    sqlite3_step(count);
    Count = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
  }
  ~TBare() {
    sqlite3_finalize(Stmt);
    sqlite3_close_v2(Db);
  }
};

void OpenTable(kes::TTable& table) {
  table.SetDatabaseName(Data().Path);
  table.SetTableName("sales");
  table.Open();
}

void BM_BareLoop(benchmark::State& state) {
  TBare bare(Data().Path);
  for (auto _ : state) benchmark::DoNotOptimize(BarePass(bare.Stmt, bare.Count));
  state.SetItemsProcessed(static_cast<long long>(state.iterations() * kRows));
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

void BM_DataSetLoop(benchmark::State& state) {
  kes::TTable table(nullptr);
  OpenTable(table);
  for (auto _ : state) benchmark::DoNotOptimize(DataSetPass(table));
  state.SetItemsProcessed(static_cast<long long>(state.iterations() * kRows));
}
BENCHMARK(BM_DataSetLoop)->Unit(benchmark::kMillisecond);

double gRatio = 0;
double gAllocationsPerRecord = -1;

// Both loops in turn within each iteration, so drift of the machine hits
// both alike; the ratio is of the summed times.
void BM_DataSetOverBare(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TBare bare(Data().Path);
  kes::TTable table(nullptr);
  OpenTable(table);
  (void)table.RecordCount(); // the one counting query belongs to the open, not to the pass

  double bareSeconds = 0, dataSetSeconds = 0;
  long long allocations = 0, records = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const TResult b = BarePass(bare.Stmt, bare.Count);
    const auto t1 = Clock::now();
    const long long before = gAllocations.load();
    const TResult d = DataSetPass(table);
    allocations += gAllocations.load() - before;
    const auto t2 = Clock::now();
    if (b.Sum != d.Sum || b.Counted != d.Counted) state.SkipWithError("loops disagree");
    records += static_cast<long long>(kRows);
    bareSeconds += std::chrono::duration<double>(t1 - t0).count();
    dataSetSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  gRatio = dataSetSeconds / bareSeconds;
  gAllocationsPerRecord = static_cast<double>(allocations) / static_cast<double>(records);
  state.counters["bare_ms"] = bareSeconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["dataset_ms"] = dataSetSeconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = gRatio;
  state.counters["allocs_per_record"] = gAllocationsPerRecord;
}
BENCHMARK(BM_DataSetOverBare)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

constexpr std::size_t kOrders = kes::bench::kPeerRows;

// The table of the process benchmark: five columns, the analysed one REAL
// with 2 % nulls.
struct TOrders {
  kes::test::TTempDir Dir;
  std::string Path;
  TOrders() {
    Path = Dir.File("orders.db");
    kes::test::TSqliteBuilder b(Path);
    b.Exec("CREATE TABLE orders (id INTEGER PRIMARY KEY, customer TEXT, quantity INTEGER, amount "
           "REAL, "
           "note TEXT)");
    b.Insert("orders", 5, kOrders, kes::bench::TPeerRows());
  }
};

TOrders& Orders() {
  static TOrders orders;
  return orders;
}

// Open, count, the load pass and the moments pass of a summary, close;
// Held is the heap that the open dataset held at the end, before Close.
double SummaryReads(kes::TDataSet& Ds, long long& Held, std::size_t& Kept) {
  const std::size_t before = mallinfo2().uordblks;
  Ds.Open();
  kes::TField& amount = Ds.FieldByName("amount");
  double sum = Ds.RecordCount();
  for (int pass = 0; pass < 2; ++pass)
    for (Ds.FirstReading(amount); !Ds.Eof(); Ds.Next())
      if (!amount.IsNull()) sum += amount.AsFloat() * Ds.RecordCount();
  Held = static_cast<long long>(mallinfo2().uordblks) - static_cast<long long>(before);
  Kept = Ds.KeptRowsInMemory();
  Ds.Close();
  return sum;
}

// Arg: the memory bound in KiB, or 0 for the table. The heap held counts
// SQLite's page cache of the file too (some 2 MiB), in every case.
void BM_KeptRows(benchmark::State& state) {
  const std::size_t previous = kes::TDataSet::KeptRowsMemory();
  const long long kib = state.range(0);
  if (kib > 0) kes::TDataSet::SetKeptRowsMemory(static_cast<std::size_t>(kib) * 1024);
  long long held = 0, most = 0;
  std::size_t kept = 0;
  double check = 0;
  for (auto _ : state) {
    double sum;
    if (kib == 0) {
      kes::TTable table(nullptr);
      table.SetDatabaseName(Orders().Path);
      table.SetTableName("orders");
      sum = SummaryReads(table, held, kept);
    } else {
      kes::TQuery query(nullptr);
      query.SetDatabaseName(Orders().Path);
      query.SQL().SetText("SELECT * FROM orders");
      sum = SummaryReads(query, held, kept);
    }
    most = std::max(most, held);
    if (check != 0 && sum != check) state.SkipWithError("summaries disagree");
    check = sum;
  }
  kes::TDataSet::SetKeptRowsMemory(previous);
  state.counters["heap_held_KiB"] = static_cast<double>(most) / 1024;
  state.counters["kept_in_memory_KiB"] = static_cast<double>(kept) / 1024;
  state.SetItemsProcessed(static_cast<long long>(state.iterations() * kOrders));
}
BENCHMARK(BM_KeptRows)
    ->ArgName("bound_KiB")
    ->Arg(0)
    ->Arg(64)
    ->Arg(1024)
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Data(); // build the tables before any timing
  Orders();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gRatio > 0)
    std::printf("dataset loop / bare loop = %.3f (target <= 1.3); allocations per record = %.6f\n",
                gRatio, gAllocationsPerRecord);
  return 0;
}
