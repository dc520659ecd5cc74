/* The floor that a summary over a server is measured against: the two
 * passes of a summary over one column with nothing but libpq's own calls,
 * each through a binary cursor over that column alone, in one read-only
 * transaction. Pass one counts the values and sums them (with minimum and
 * maximum); pass two sums the second, third and fourth powers of the
 * deviations from the mean. The column must be float8.
 * Usage: kes_bare_server_passes CONNECTION TABLE COLUMN */
#include <libpq-fe.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static PGresult* Run(PGconn* conn, const char* sql, ExecStatusType expected) {
  PGresult* result = PQexec(conn, sql);
  if (PQresultStatus(result) != expected) {
    fprintf(stderr, "kes_bare_server_passes: %s", PQerrorMessage(conn));
    exit(1);
  }
  return result;
}

static double Float8(const char* bytes) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | (unsigned char)bytes[i];
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: kes_bare_server_passes CONNECTION TABLE COLUMN\n");
    return 2;
  }
  PGconn* conn = PQconnectdb(argv[1]);
  if (PQstatus(conn) != CONNECTION_OK) {
    fprintf(stderr, "kes_bare_server_passes: %s", PQerrorMessage(conn));
    return 1;
  }
  char declare[512];
  snprintf(declare, sizeof declare,
           "DECLARE c NO SCROLL BINARY CURSOR FOR SELECT \"%s\" FROM \"%s\"", argv[3], argv[2]);
  PQclear(Run(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", PGRES_COMMAND_OK));
  long long n = 0;
  double sum = 0, min = 0, max = 0, mean = 0, s2 = 0, s3 = 0, s4 = 0;
  for (int pass = 0; pass < 2; ++pass) {
    PQclear(Run(conn, declare, PGRES_COMMAND_OK));
    for (;;) {
      PGresult* batch = Run(conn, "FETCH FORWARD 10000 FROM c", PGRES_TUPLES_OK);
      const int rows = PQntuples(batch);
      for (int i = 0; i < rows; ++i) {
        if (PQgetisnull(batch, i, 0)) continue;
        const double v = Float8(PQgetvalue(batch, i, 0));
        if (pass == 0) {
          if (n == 0 || v < min) min = v;
          if (n == 0 || v > max) max = v;
          sum += v;
          ++n;
        } else {
          const double d = v - mean;
          s2 += d * d;
          s3 += d * d * d;
          s4 += d * d * d * d;
        }
      }
      PQclear(batch);
      if (rows < 10000) break;
    }
    PQclear(Run(conn, "CLOSE c", PGRES_COMMAND_OK));
    mean = n ? sum / (double)n : 0;
  }
  printf("count %lld mean %.17g min %.17g max %.17g variance %.17g mu3 %.17g mu4 %.17g\n", n, mean,
         min, max, n > 1 ? s2 / (double)(n - 1) : 0, n > 1 ? s3 / (double)(n - 1) : 0,
         n > 1 ? s4 / (double)(n - 1) : 0);
  PQfinish(conn);
  return 0;
}
