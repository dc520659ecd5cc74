// The table the whole-process benchmarks read, over SQLite and over a
// server alike: five columns (id, customer, quantity, amount, note), the
// analysed one, amount, a double with 2 % nulls, the same values in every
// build and run.
#pragma once

#include "tests/support/SqliteFixture.h"

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <variant>

namespace kes::bench {

inline constexpr std::size_t kPeerRows = 65535;

// Fills the row cells of TSqlRow in order; call it for rows 0, 1, 2, ...
class TPeerRows {
public:
  void operator()(std::size_t Row, kes::test::TSqlRow& R) {
    R[0] = static_cast<long long>(Row + 1);
    R[1] = "customer " + std::to_string(Row % 977);
    R[2] = static_cast<long long>(1 + Row % 40);
    if (Next() < 0.02)
      R[3] = std::monostate{};
    else
      R[3] = Next() * 1000.0;
    R[4] = std::string(Row % 3 == 0 ? "express" : "standard");
  }

private:
  // A 64-bit linear congruential generator: no library's generator, whose
  // sequence may change between versions.
  double Next() {
    FState = FState * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(FState >> 11) / 9007199254740992.0;
  }
  unsigned long long FState = 12345;
};

// The first Rows peer rows as CSV under a header, Times over (each time
// from the first row), an empty cell for a null; %.17g gives every double
// back exactly.
inline void WritePeerCsv(const std::string& Path, std::size_t Rows, int Times = 1) {
  std::ofstream out(Path, std::ios::binary);
  out << "id,customer,quantity,amount,note\n";
  kes::test::TSqlRow row(5);
  char amount[32];
  for (int t = 0; t < Times; ++t) {
    TPeerRows fill;
    for (std::size_t i = 0; i < Rows; ++i) {
      fill(i, row);
      amount[0] = '\0';
      if (const double* v = std::get_if<double>(&row[3]))
        std::snprintf(amount, sizeof amount, "%.17g", *v);
      out << std::get<long long>(row[0]) << ',' << std::get<std::string>(row[1]) << ','
          << std::get<long long>(row[2]) << ',' << amount << ',' << std::get<std::string>(row[4])
          << '\n';
    }
  }
}

} // namespace kes::bench
