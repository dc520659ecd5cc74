// A statistics pass through TTable on a PostgreSQL server against a bare
// libpq loop over the same rows with the same batching (a cursor fetched
// kFetchRows rows at a time, in the same read-only transaction and session
// settings), in one run: one float8 column of 1,000,000 rows (1% null)
// beside an integer key, FirstReading/Next until Eof, IsNull, AsFloat and
// RecordCount at every value. The dataset's passes after its first replay
// the rows it kept (most of them from its temporary file, past the memory
// bound), so this is the cost of a later pass against a pass over the
// server. Target: the dataset loop takes at most 1.3 times the bare loop.
// (The whole process against a bare reader is ServerProcessBench.cpp.)
//
// Then the memory of the load pass of a summary (TKestrelTable, up to its
// mean) over 200,000 and over 2,000,000 rows: the peak resident memory of
// the process during each, above what it held before; the bound on the
// kept rows keeps the two alike. (The later passes count the values of
// each class in 16 bits, so a whole summary of 2,000,000 values ends in
// the components' range error, not for want of memory.)
//
// The server is the tests' own (tests/support/PostgresFixture.h); without
// one the benchmark says why and does nothing.

#include "bench/db/DataSetPass.h"
#include "platform/db/internal/ServerCursor.h"
#include "tests/support/PostgresFixture.h"
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/Dialogs.h>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kRows = 1'000'000;

struct TData {
  std::unique_ptr<kes::test::TPgServer> Server;
  std::string Uri;
  std::string Why;
};

TData& Data() {
  static TData data = [] {
    TData d;
    try {
      d.Server = std::make_unique<kes::test::TPgServer>();
    } catch (const std::exception& e) {
      d.Why = e.what();
      return d;
    }
    d.Uri = d.Server->NewDatabase();
    kes::test::TPgBuilder builder(d.Uri);
    const auto fill = [](std::size_t rows, const std::string& table, kes::test::TPgBuilder& b) {
      b.Exec("CREATE TABLE " + table + " (id int4, amount float8)");
      unsigned long long state = 12345;
      b.Insert(table, 2, rows, [&](std::size_t row, kes::test::TSqlRow& values) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        values[0] = static_cast<long long>(row + 1);
        if (row % 100 == 7)
          values[1] = std::monostate{};
        else
          values[1] = static_cast<double>(state >> 11) / 9007199254740992.0 * 1000.0;
      });
      b.Exec("VACUUM ANALYZE " + table);
    };
    fill(kRows, "sales", builder);
    fill(200'000, "small", builder);
    fill(2'000'000, "large", builder);
    return d;
  }();
  return data;
}

using kes::bench::DataSetPass;
using kes::bench::TResult;

// The same work straight on libpq; the count is known beforehand.
struct TBare {
  PGconn* Conn = nullptr;
  long long Count = 0;

  PGresult* Exec(const char* sql, ExecStatusType expected) {
    PGresult* r = PQexec(Conn, sql);
    if (PQresultStatus(r) != expected) {
      std::fprintf(stderr, "bare loop: %s", PQerrorMessage(Conn));
      std::abort();
    }
    return r;
  }
  explicit TBare(const std::string& uri) {
    Conn = PQconnectdb(uri.c_str());
    if (PQstatus(Conn) != CONNECTION_OK) std::abort();
    PQclear(Exec("SET default_transaction_read_only = on; SET extra_float_digits = 3; "
                 "SET synchronize_seqscans = off",
                 PGRES_COMMAND_OK));
    PQclear(Exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", PGRES_COMMAND_OK));
    PGresult* count = Exec("SELECT count(*) FROM \"sales\"", PGRES_TUPLES_OK);
    Count = std::atoll(PQgetvalue(count, 0, 0));
    PQclear(count);
    PQclear(Exec("DECLARE c NO SCROLL CURSOR FOR SELECT * FROM \"sales\"", PGRES_COMMAND_OK));
  }
  ~TBare() { PQfinish(Conn); }

  TResult Pass() {
    TResult r;
    PQclear(Exec("CLOSE c", PGRES_COMMAND_OK));
    PQclear(Exec("DECLARE c NO SCROLL CURSOR FOR SELECT * FROM \"sales\"", PGRES_COMMAND_OK));
    const std::string fetch =
        "FETCH FORWARD " + std::to_string(kes::detail::kFetchRows) + " FROM c";
    for (;;) {
      PGresult* batch = Exec(fetch.c_str(), PGRES_TUPLES_OK);
      const int rows = PQntuples(batch);
      for (int i = 0; i < rows; ++i) {
        if (!PQgetisnull(batch, i, 1)) {
          const char* text = PQgetvalue(batch, i, 1);
          double v = 0;
          std::from_chars(text, text + PQgetlength(batch, i, 1), v);
          r.Sum += v;
          r.Counted += Count;
        }
      }
      PQclear(batch);
      if (rows < kes::detail::kFetchRows) break;
    }
    return r;
  }
};

void OpenTable(kes::TTable& table, const char* name) {
  table.SetDatabaseName(Data().Uri);
  table.SetTableName(name);
  table.Open();
}

double gRatio = 0;

// Both loops in turn within each iteration, so drift of the machine hits
// both alike; the ratio is of the summed times.
void BM_ServerDataSetOverBare(benchmark::State& state) {
  if (!Data().Server) {
    state.SkipWithError(("no PostgreSQL server: " + Data().Why).c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  TBare bare(Data().Uri);
  kes::TTable table(nullptr);
  OpenTable(table, "sales");
  (void)table.RecordCount(); // the one counting query belongs to the open, not to the pass

  double bareSeconds = 0, dataSetSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const TResult b = bare.Pass();
    const auto t1 = Clock::now();
    const TResult d = DataSetPass(table);
    const auto t2 = Clock::now();
    if (b.Sum != d.Sum || b.Counted != d.Counted) state.SkipWithError("loops disagree");
    bareSeconds += std::chrono::duration<double>(t1 - t0).count();
    dataSetSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  gRatio = dataSetSeconds / bareSeconds;
  state.counters["bare_ms"] = bareSeconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["dataset_ms"] = dataSetSeconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = gRatio;
}
BENCHMARK(BM_ServerDataSetOverBare)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// kB of the process's resident memory: now, and at its peak since the last
// reset of the peak.
long ProcStatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

// The peak resident memory of one load pass above the memory before it.
long LoadPeakKb(const char* table, int& count, long& peak) {
  kes::TScriptedMessages messages;
  kes::TKestrelTable t(nullptr);
  t.SetDatabaseName(Data().Uri);
  t.SetTableName(table);
  t.SetStatFieldName("amount");
  t.SetShowCalcProgress(kes::TBoolPlus::Never);
  t.Open();
  const long before = ProcStatusKb("VmRSS:");
  if (!ResetPeak()) return -1;
  benchmark::DoNotOptimize(t.GetdsMean());
  count = t.GetdsDataCount();
  peak = ProcStatusKb("VmHWM:");
  return peak - before;
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!Data().Server) {
    std::printf("no PostgreSQL server, nothing measured: %s\n", Data().Why.c_str());
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gRatio > 0)
    std::printf("server dataset loop / bare libpq loop = %.3f (target <= 1.3)\n", gRatio);

  int smallCount = 0, largeCount = 0;
  long smallPeak = 0, largePeak = 0;
  (void)LoadPeakKb("small", smallCount, smallPeak); // warms up what a first load allocates once
  const long small = LoadPeakKb("small", smallCount, smallPeak);
  const long large = LoadPeakKb("large", largeCount, largePeak);
  std::printf("load pass, peak resident memory: %ld kB (%+ld kB during the pass) for %d values; "
              "%ld kB (%+ld kB) for %d values\n",
              smallPeak, small, smallCount, largePeak, large, largeCount);
  return 0;
}
