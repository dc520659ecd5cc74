/* The floor that a summary is measured against: the two passes of a
 * summary over one column, with nothing but SQLite's own calls. Pass one
 * counts the values and sums them (with minimum and maximum); pass two sums
 * the second, third and fourth powers of the deviations from the mean.
 * The connection is opened without its mutex, as the datasets open theirs
 * (one thread uses it): with the mutex, every column read locks it, which
 * costs this floor a quarter of its instructions and makes it unfair.
 * Usage: kes_bare_passes FILE TABLE COLUMN */
#include <sqlite3.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: kes_bare_passes FILE TABLE COLUMN\n");
    return 2;
  }
  sqlite3* db = NULL;
  sqlite3_stmt* stmt = NULL;
  char sql[512];
  snprintf(sql, sizeof sql, "SELECT \"%s\" FROM \"%s\"", argv[3], argv[2]);
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, NULL) !=
          SQLITE_OK ||
      sqlite3_prepare_v2(db, sql, -1, &stmt, NULL) != SQLITE_OK) {
    fprintf(stderr, "kes_bare_passes: %s\n", sqlite3_errmsg(db));
    return 1;
  }
  long long n = 0;
  double sum = 0, min = 0, max = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (sqlite3_column_type(stmt, 0) == SQLITE_NULL) continue;
    const double v = sqlite3_column_double(stmt, 0);
    if (n == 0 || v < min) min = v;
    if (n == 0 || v > max) max = v;
    sum += v;
    ++n;
  }
  const double mean = n ? sum / (double)n : 0;
  double s2 = 0, s3 = 0, s4 = 0;
  sqlite3_reset(stmt);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (sqlite3_column_type(stmt, 0) == SQLITE_NULL) continue;
    const double d = sqlite3_column_double(stmt, 0) - mean;
    s2 += d * d;
    s3 += d * d * d;
    s4 += d * d * d * d;
  }
  printf("count %lld mean %.17g min %.17g max %.17g variance %.17g mu3 %.17g mu4 %.17g\n", n, mean,
         min, max, n > 1 ? s2 / (double)(n - 1) : 0, n > 1 ? s3 / (double)(n - 1) : 0,
         n > 1 ? s4 / (double)(n - 1) : 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return 0;
}
