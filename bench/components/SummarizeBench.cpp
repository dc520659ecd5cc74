// Summarize on a 65,535-row table against two bare sqlite3_step passes over
// the same column, in one run. The figures that matter are the ratios printed
// at the end: a summary makes two passes over the records, so it should cost
// little more than two bare passes; and with WideCounts on it should cost
// what it costs with 16-bit counts, at the largest field both can class.

#include "tests/support/SqliteFixture.h"
#include <kestrel/components/KesQuery.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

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

// The statistics query over the table, as an application sets it up.
struct TSummary {
  kes::TKestrelQuery Query{nullptr};
  explicit TSummary(bool WideCounts = false) {
    Query.SetWideCounts(WideCounts);
    Query.SetDatabaseName(Database());
    Query.SQL().Add("SELECT * FROM data");
    Query.SetStatFieldName("amount");
    Query.SetShowCalcProgress(kes::TBoolPlus::Never);
    Query.Open();
  }
  void Run() {
    Query.Summarize();
    benchmark::DoNotOptimize(Query.GetdsStdDev());
  }
};

// Two passes over the same statement with nothing but SQLite's own calls,
// on a connection opened the way the datasets open theirs.
struct TBarePasses {
  sqlite3* Db = nullptr;
  sqlite3_stmt* Stmt = nullptr;
  TBarePasses() {
    if (sqlite3_open_v2(Database().c_str(), &Db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(Db, "SELECT * FROM data", -1, &Stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open the benchmark database");
  }
  ~TBarePasses() {
    sqlite3_finalize(Stmt);
    sqlite3_close(Db);
  }
  void Run() {
    double sum = 0;
    for (int pass = 0; pass < 2; ++pass) {
      sqlite3_reset(Stmt);
      while (sqlite3_step(Stmt) == SQLITE_ROW)
        if (sqlite3_column_type(Stmt, 0) != SQLITE_NULL) sum += sqlite3_column_double(Stmt, 0);
    }
    benchmark::DoNotOptimize(sum);
  }
};

void BM_Summarize(benchmark::State& state) {
  TSummary s;
  for (auto _ : state) s.Run();
}

void BM_SummarizeWide(benchmark::State& state) {
  TSummary s(true);
  for (auto _ : state) s.Run();
}

void BM_TwoBarePasses(benchmark::State& state) {
  TBarePasses b;
  for (auto _ : state) b.Run();
}

// Two pieces of work in turn, many times, so that both see the same
// machine: the ratio of the medians is the figure to quote.
template <class A, class B> double MedianRatio(A& First, B& Second, int Rounds) {
  std::vector<double> first, second;
  auto time = [](auto& Work) {
    const auto start = std::chrono::steady_clock::now();
    Work.Run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (int i = 0; i < Rounds; ++i) {
    first.push_back(time(First));
    second.push_back(time(Second));
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  return median(first) / median(second);
}

BENCHMARK(BM_Summarize)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SummarizeWide)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TwoBarePasses)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Database();
  benchmark::RunSpecifiedBenchmarks();
  {
    TSummary s;
    TBarePasses b;
    std::printf(
        "Summarize / two bare passes (median of 41 alternating runs): %.2f (target: at most 2)\n",
        MedianRatio(s, b, 41));
  }
  {
    TSummary wide(true), narrow;
    std::printf("Summarize, WideCounts on / off (median of 41 alternating runs): %.3f (target: at "
                "most 1.05)\n",
                MedianRatio(wide, narrow, 41));
  }
  benchmark::Shutdown();
  return 0;
}
