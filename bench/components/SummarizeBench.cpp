// Summarize on a 65,535-row table against two bare sqlite3_step passes over
// the same column, in one run. The figure that matters is the ratio printed
// at the end: a summary makes two passes over the records, so it should cost
// little more than two bare passes.

#include "components/KesQuery.h"
#include "tests/support/SqliteFixture.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace {

constexpr int kRows = 65535;

const std::string& Database() {
  static kes::test::TTempDir dir;
  static const std::string path = [] {
    const std::string p = dir.File("bench.sqlite");
    kes::test::TSqliteBuilder b(p);
    b.Exec("CREATE TABLE data (amount REAL)");
    unsigned long long x = 12345;
    b.Insert("data", 1, kRows, [&](std::size_t, kes::test::TSqlRow& row) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      row[0] = static_cast<double>(x >> 11) / 9007199254740992.0 * 1000.0;
    });
    return p;
  }();
  return path;
}

void BM_Summarize(benchmark::State& state) {
  kes::TKestrelQuery q(nullptr);
  q.SetDatabaseName(Database());
  q.SQL().Add("SELECT * FROM data");
  q.SetStatFieldName("amount");
  q.SetShowCalcProgress(kes::TBoolPlus::Never);
  q.Open();
  for (auto _ : state) {
    q.Summarize();
    benchmark::DoNotOptimize(q.GetdsStdDev());
  }
}

void BM_TwoBarePasses(benchmark::State& state) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open the benchmark database");
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM data", -1, &stmt, nullptr);
  for (auto _ : state) {
    double sum = 0;
    for (int pass = 0; pass < 2; ++pass) {
      sqlite3_reset(stmt);
      while (sqlite3_step(stmt) == SQLITE_ROW)
        if (sqlite3_column_type(stmt, 0) != SQLITE_NULL) sum += sqlite3_column_double(stmt, 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

BENCHMARK(BM_Summarize)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TwoBarePasses)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each benchmark's time per iteration for the ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& r : Runs)
      if (r.run_type == Run::RT_Iteration) Times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Database();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto time = [&](const std::string& Prefix) {
    for (const auto& [name, t] : reporter.Times)
      if (name.rfind(Prefix, 0) == 0) return t;
    return 0.0;
  };
  const double summary = time("BM_Summarize"), bare = time("BM_TwoBarePasses");
  if (summary > 0 && bare > 0)
    std::printf("Summarize / two bare passes: %.2f (target: at most 2)\n", summary / bare);
  benchmark::Shutdown();
  return 0;
}
