// Writes the bundled sample database: a deterministic table of readings
// with a numeric column and a few nulls, so the host application has data to
// summarise out of the box. Usage: kestrel-make-sample OUTPUT.db
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A fixed 64-bit linear congruential generator: the file must come out the
// same on every machine and every build.
struct TLcg {
  std::uint64_t State = 0x4B657374726C3031ull;
  double Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(State >> 11) / 9007199254740992.0;
  }
};

void Check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "kestrel-make-sample: %s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
  std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrel-make-sample OUTPUT.db\n");
    return 2;
  }
  const std::string path = argv[1];
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=DELETE;"
                     "CREATE TABLE readings (id INTEGER PRIMARY KEY, station TEXT, "
                     "amount REAL, batch INTEGER);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr),
        db, "create");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO readings VALUES (?, ?, ?, ?)", -1, &insert, nullptr),
        db, "prepare");
  static const char* const stations[] = {"North", "East", "South", "West"};
  TLcg rng;
  const int rows = 4000;
  for (int i = 1; i <= rows; ++i) {
    // Sum of twelve uniforms: close to normal, mean 50, sd 10, in cents.
    double s = 0;
    for (int k = 0; k < 12; ++k) s += rng.Next();
    const double amount =
        static_cast<double>(static_cast<long long>((50 + 10 * (s - 6)) * 100 + 0.5)) / 100;
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, stations[i % 4], -1, SQLITE_STATIC);
    if (i % 97 == 0)
      sqlite3_bind_null(insert, 3);
    else
      sqlite3_bind_double(insert, 3, amount);
    sqlite3_bind_int(insert, 4, 1 + (i - 1) / 500);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
  Check(sqlite3_close(db), nullptr, "close");
  return 0;
}
