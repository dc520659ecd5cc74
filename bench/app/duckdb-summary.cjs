// The peer side of kes_duckdb_compare: DuckDB, on one thread, reading a CSV
// file and computing the figures of `kestrel summary` that it has over its
// amount column, typed DOUBLE. Prints them as name,value lines, under
// kestrel's names where the definition is the same, so that the figures of
// the two sides can be set against each other before they are timed.
//
// Usage: node duckdb-summary.cjs NODE_MODULES CSV [--exact-median]
//
// The median and mode are of the first 10,000 values, as kestrel's are;
// with --exact-median the median of every value is given too (median_all),
// as `kestrel summary --exact-median` gives it. The package is loaded from
// NODE_MODULES, a folder outside the repository (duckdb-compare.sh installs
// it there).
'use strict';

const path = require('node:path');

const args = process.argv.slice(2);
if (args.length < 2 || args.slice(2).some((a) => a !== '--exact-median')) {
  process.stderr.write('usage: node duckdb-summary.cjs NODE_MODULES CSV [--exact-median]\n');
  process.exit(2);
}
const [modules, csv] = args;
const exactMedian = args.includes('--exact-median');
const { DuckDBInstance } = require(path.join(path.resolve(modules), '@duckdb', 'node-api'));

// The scan a user of DuckDB would write: the header, the sniffer for the
// other columns, an empty cell a null.
const source = `read_csv('${csv.replaceAll("'", "''")}', header = true, types = {'amount': 'DOUBLE'})`;

async function main() {
  // Set when the instance is made, so that no worker threads are started
  // only to be stopped by a later SET threads = 1.
  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const connection = await instance.connect();
  const whole = await connection.runAndReadAll(
    `SELECT count(*) AS records, count(amount) AS count, count(*) - count(amount) AS nulls,
            sum(amount) AS total, avg(amount) AS mean, min(amount) AS minimum,
            max(amount) AS maximum, max(amount) - min(amount) AS range,
            var_samp(amount) AS variance, stddev_samp(amount) AS std_dev,
            100 * stddev_samp(amount) / avg(amount) AS coeff_variation,
            skewness(amount) AS sample_skewness, kurtosis(amount) AS sample_excess_kurtosis
            ${exactMedian ? ', median(amount) AS median_all' : ''}
     FROM ${source}`,
  );
  // Insertion order is kept by default, so with one thread LIMIT takes the
  // file's first values, the ones kestrel's median reads.
  const first = await connection.runAndReadAll(
    `SELECT median(amount) AS median, count(*) AS median_values, mode(amount) AS mode
     FROM (SELECT amount FROM ${source} WHERE amount IS NOT NULL LIMIT 10000)`,
  );
  const threads = await connection.runAndReadAll(`SELECT current_setting('threads') AS threads`);
  const lines = ['name,value'];
  for (const reader of [whole, first, threads]) {
    for (const [name, value] of Object.entries(reader.getRowObjectsJS()[0]))
      lines.push(`${name},${value === null ? '' : String(value)}`);
  }
  process.stdout.write(lines.join('\n') + '\n');
  connection.closeSync();
  instance.closeSync();
}

main().catch((e) => {
  process.stderr.write(`${e && e.stack ? e.stack : e}\n`);
  process.exit(1);
});
