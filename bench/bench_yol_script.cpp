// Parsing and printing a large script of Select, Insert, Update and Delete statements (joins,
// nested selects, long field lists), beside SQLite preparing the same statements against the
// same tables in this binary.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "query/yol_map_infos.h"
#include "query/yol_parser.h"
#include "sqlite_exec.h"

namespace {

// Statements both languages read alike, about 1 MB of them.
const std::string& YolBenchScript() {
  static const std::string script = [] {
    std::string text;
    std::string fields;
    // Gives "A.c0, A.c1" and so on up to A.c23; table A in the SQLite benchmark must have these
    // same 24 columns, or its prepare fails.
    for (int f = 0; f < 24; ++f) fields += (f ? ", A.c" : "A.c") + std::to_string(f);
    for (int i = 0; text.size() < 1'000'000; ++i) {
      const std::string n = std::to_string(i);
      text += "SELECT " + fields + ", B.y FROM A A INNER JOIN (SELECT k, y FROM B WHERE y > " + n +
              " AND k IN (SELECT k FROM B WHERE y < 10)) B ON A.k = B.k LEFT OUTER JOIN C ON "
              "C.k = A.k WHERE A.c1 > " +
              n + " ORDER BY A.c2 DESC, A.k;\n";
      // The semicolon inside 'a;b' must not end the statement.
      text += "SELECT k, y FROM B WHERE y = 'a;b' UNION ALL SELECT k, c1 FROM A;\n";
      text += "INSERT INTO A (k, c0, c1) VALUES (" + n + ", 1, 'x');\n";
      text += "INSERT INTO B (k, y) SELECT k, c1 FROM A WHERE c2 > " + n + ";\n";
      text += "UPDATE A SET c0 = c0 + 1, c1 = 'y', c2 = c3 * 2 WHERE k = " + n + ";\n";
      text += "DELETE FROM B WHERE y < " + n + ";\n";
    }
    return text;
  }();
  return script;
}

void BM_YolParsePrint(benchmark::State& state) {
  const std::string& script = YolBenchScript();
  for (auto _ : state) {
    // A new map for each pass keeps names from an earlier parse out of this one; its construction
    // is part of the measured time.
    query::TYOLMapInfos map;
    auto statements = query::TYOLParser::Parse(script, &map, 1);
    std::string printed = statements->GetText(0);
    benchmark::DoNotOptimize(printed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_YolParsePrint)->Unit(benchmark::kMillisecond);

void BM_SqlitePrepare(benchmark::State& state) {
  const std::string& script = YolBenchScript();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // SQLite resolves table and column names while preparing, so the tables must exist first. They
  // stay empty, because the statements are compiled but never stepped.
  std::string create = "CREATE TABLE A(k";
  for (int f = 0; f < 24; ++f) create += ", c" + std::to_string(f);
  benchsql::Exec(db, (create + ")").c_str());
  benchsql::Exec(db, "CREATE TABLE B(k, y)");
  benchsql::Exec(db, "CREATE TABLE C(k)");
  for (auto _ : state) {
    const char* tail = script.c_str();
    while (*tail) {
      sqlite3_stmt* statement = nullptr;
      // Each call compiles one statement and moves tail just past it. After the last semicolon a
      // newline remains: that call succeeds with a null statement, which finalize accepts, and
      // tail reaches the terminating zero.
      if (sqlite3_prepare_v2(db, tail, -1, &statement, &tail) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        break;
      }
      // Each statement is released here, since sqlite3_close refuses a connection that still has
      // unfinalized ones.
      sqlite3_finalize(statement);
    }
  }
  sqlite3_close(db);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_SqlitePrepare)->Unit(benchmark::kMillisecond);

}  // namespace
