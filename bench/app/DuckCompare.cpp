// CSV summarised by kestrel against DuckDB on one thread over the same
// file, by hand (bench/app/duckdb-compare.sh installs the npm package and
// runs this): `kestrel summary --db FILE.csv --field amount` against a Node
// process computing with DuckDB the figures of that summary which it has
// (bench/app/duckdb-summary.cjs), over the peer rows written as CSV.
//
// First both run once and their figures are set side by side: a count,
// minimum or maximum that differs, or a mean, variance or median further
// apart than rounding, ends the run, since the two would not be doing the
// same work. Then they run in alternated pairs over the large file and over
// a file of ten rows. A Node process loads the DuckDB library and a
// JavaScript engine before it reads a byte, which kestrel does not need, so
// the start-up of each side (the ten-row file) is given too, and the ratio
// with each side's start-up taken off its time.
//
// Usage: kes_duckdb_compare --modules DIR [--rows N] [--pairs P]
//                           [--exact-median] [--node PROGRAM]
//   DIR: the node_modules folder holding @duckdb/node-api; default
//   10,000,000 rows, 7 pairs; --exact-median: the median of every value on
//   both sides, not only of the first 10,000.

#include "bench/support/PeerTable.h"
#include "bench/support/ProcessRun.h"
#include "tests/support/SqliteFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using kes::bench::Alternate;
using kes::bench::TPair;
using TArgs = std::vector<std::string>;
using TFigures = std::map<std::string, std::string>;

std::string Quote(const std::string& S) {
  std::string q = "'";
  for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The name,value lines a run prints, by name; a failed run ends the
// benchmark with its messages on standard error.
TFigures Figures(const TArgs& Argv) {
  std::string command;
  for (const std::string& a : Argv) command += Quote(a) + " ";
  FILE* pipe = popen((command + "</dev/null").c_str(), "r");
  if (!pipe) {
    std::fprintf(stderr, "cannot start %s\n", Argv[0].c_str());
    std::exit(1);
  }
  TFigures figures;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const std::size_t comma = s.find(',');
    if (comma != std::string::npos) figures[s.substr(0, comma)] = s.substr(comma + 1);
  }
  if (pclose(pipe) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return figures;
}

// Prints the figures both sides give and whether they agree: Exact ones
// must be the same double, the others within Tolerance of each other
// (the two sum in different orders and precisions). False when any differ.
bool Agree(const TFigures& K, const TFigures& D, bool ExactMedian) {
  struct TCheck {
    const char* Name;
    double Tolerance;
  };
  std::vector<TCheck> checks = {{"records", 0},
                                {"count", 0},
                                {"nulls", 0},
                                {"minimum", 0},
                                {"maximum", 0},
                                {"range", 0},
                                {"total", 1e-9},
                                {"mean", 1e-9},
                                {"variance", 1e-9},
                                {"std_dev", 1e-9},
                                {"coeff_variation", 1e-9},
                                {"median_values", 0},
                                {"median", 1e-12}};
  if (ExactMedian) checks.push_back({"median_all", 1e-12});
  bool same = true;
  std::printf("%-24s %-24s %-24s\n", "figure", "kestrel", "DuckDB");
  for (const TCheck& c : checks) {
    const auto k = K.find(c.Name);
    const auto d = D.find(c.Name);
    const std::string ks = k == K.end() ? "(none)" : k->second;
    const std::string ds = d == D.end() ? "(none)" : d->second;
    bool ok = k != K.end() && d != D.end() && !ks.empty() && !ds.empty();
    if (ok) {
      const double a = std::strtod(ks.c_str(), nullptr);
      const double b = std::strtod(ds.c_str(), nullptr);
      ok = c.Tolerance == 0
          ? a == b
          : std::fabs(a - b) <= c.Tolerance * std::max(std::fabs(a), std::fabs(b));
    }
    std::printf("%-24s %-24s %-24s%s\n", c.Name, ks.c_str(), ds.c_str(), ok ? "" : "  DIFFERS");
    same = same && ok;
  }
  for (const char* name : {"sample_skewness", "sample_excess_kurtosis", "mode", "threads"})
    if (D.count(name)) std::printf("%-24s %-24s %-24s\n", name, "", D.at(name).c_str());
  for (const char* name : {"skewness", "kurtosis", "mode"})
    if (K.count(name)) std::printf("%-24s %-24s\n", name, K.at(name).c_str());
  return same;
}

} // namespace

int main(int argc, char** argv) {
  std::size_t rows = 10'000'000;
  int pairs = 7;
  bool exactMedian = false;
  std::string modules, node = "node";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
      rows = static_cast<std::size_t>(std::atoll(argv[++i]));
    else if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
      pairs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--modules") == 0 && i + 1 < argc)
      modules = argv[++i];
    else if (std::strcmp(argv[i], "--node") == 0 && i + 1 < argc)
      node = argv[++i];
    else if (std::strcmp(argv[i], "--exact-median") == 0)
      exactMedian = true;
    else {
      modules.clear();
      break;
    }
  }
  if (modules.empty()) {
    std::fprintf(stderr,
                 "usage: kes_duckdb_compare --modules DIR [--rows N] [--pairs P] "
                 "[--exact-median] [--node PROGRAM]\n");
    return 2;
  }
  rows = std::max<std::size_t>(rows, 10);
  kes::test::TTempDir dir;
  const std::string csv = dir.File("orders.csv");
  const std::string tiny = dir.File("tiny.csv");
  kes::bench::WritePeerCsv(csv, rows);
  kes::bench::WritePeerCsv(tiny, 10);

  const auto kestrel = [&](const std::string& File, const TArgs& More) {
    TArgs a = {KES_KESTREL, "summary", "--db", File, "--field", "amount", "--progress", "never"};
    if (exactMedian) a.push_back("--exact-median");
    a.insert(a.end(), More.begin(), More.end());
    return a;
  };
  const auto duck = [&](const std::string& File) {
    TArgs a = {node, KES_DUCKDB_SCRIPT, modules, File};
    if (exactMedian) a.push_back("--exact-median");
    return a;
  };

  std::printf("%zu rows of CSV%s\n\n", rows,
              exactMedian ? ", the median of every value on both sides" : "");
  if (!Agree(Figures(kestrel(csv, {"--format", "csv"})), Figures(duck(csv)), exactMedian)) {
    std::fprintf(stderr, "the two sides' figures differ: their times would not compare\n");
    return 1;
  }
  const TPair big = Alternate(pairs, kestrel(csv, {}), duck(csv));
  const TPair start = Alternate(pairs, kestrel(tiny, {}), duck(tiny));
  std::printf("\nthe median of %d alternated pairs each (A: kestrel, B: DuckDB on one thread)\n\n",
              pairs);
  std::printf(
      "| run | ratio | CPU ratio | medians (A / B) | CPU (A / B) | peak resident (A / B) |\n"
      "|---|---|---|---|---|---|\n");
  const auto row = [](const char* Name, const TPair& R) {
    std::printf("| %s | %.2f | %.2f | %.1f / %.1f ms | %.1f / %.1f ms | %ld / %ld KiB |\n", Name,
                R.PairedRatio, R.CpuA / R.CpuB, R.A * 1e3, R.B * 1e3, R.CpuA * 1e3, R.CpuB * 1e3,
                R.PeakA, R.PeakB);
  };
  row("summary of the CSV", big);
  row("start-up (10 rows)", start);
  std::printf("\nwith each side's start-up taken off: ratio %.2f, CPU ratio %.2f\n",
              (big.A - start.A) / (big.B - start.B),
              (big.CpuA - start.CpuA) / (big.CpuB - start.CpuB));
  return 0;
}
