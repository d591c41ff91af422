// The database engine's side of bench/district: DuckDB (the npm package
// @duckdb/node-api, installed in MODULES) reads the report's per-test CSV and
// writes each player's count, mean percent and best score at each bound.
//
//     node bench/district_query.mjs MODULES TESTS.csv OUT.csv [THREADS]
//
// Without THREADS, DuckDB's own default (every core). The query's own
// seconds, without node's and the engine's start, go to standard error.
import { createRequire } from 'node:module';
import { join } from 'node:path';

const [modules, csv, out, threads] = process.argv.slice(2);
const { DuckDBInstance } = createRequire(join(modules, 'package.json'))('@duckdb/node-api');

const quoted = (text) => `'${text.replaceAll("'", "''")}'`;
const options = threads ? { threads } : {};
const instance = await DuckDBInstance.create(':memory:', options);
const connection = await instance.connect();
const began = process.hrtime.bigint();
await connection.run(
  `COPY (SELECT player, bound, count(*) AS tests, avg(percent) AS percent, max(score) AS best
         FROM read_csv(${quoted(csv)}) GROUP BY player, bound)
   TO ${quoted(out)} (HEADER)`);
const seconds = Number(process.hrtime.bigint() - began) / 1e9;
process.stderr.write(`query ${seconds.toFixed(3)} s\n`);
