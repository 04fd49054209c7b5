// The model database engine against SQLite on the same work, reported side by side:
//   Insert  1,000,000 records of 10 fields (key, 3 integers, 3 doubles, 3 texts)
//   Lookup  1,000,000 records by their integer key (reading one field)
//   Locate  100,000 searches by a text field on a 10,000-record table; the engine has no index
//           on the field, SQLite runs once without and once with one
//   Scan    every record of the 1,000,000, reading two fields
// SQLite runs in memory with prepared statements, inserting inside one transaction. The
// engine is loaded the way the program loads it (libZEBEngine.so beside this binary).
// The insert cases also report the resident memory the table took (MB).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"

namespace {

using namespace zeb;

constexpr int kRows = 1000000;
// Must not exceed kRows, because the small tables are filled from the first rows of the same data.
constexpr int kLocateRows = 10000;
constexpr int kLocates = 100000;

struct TRow {
  std::int32_t Ints[3];
  double Doubles[3];
  std::string Texts[3];
};

// The row depends on i alone, so both databases receive identical data. For i = 10 the integers
// are 10, 70 and -10, the doubles 5, 3.333 and 999990, and the first text is "KZ-10".
TRow MakeRow(int i) {
  TRow row;
  row.Ints[0] = i;
  row.Ints[1] = i * 7 % 1000;
  row.Ints[2] = -i;
  row.Doubles[0] = i * 0.5;
  row.Doubles[1] = i / 3.0;
  row.Doubles[2] = 1e6 - i;
  row.Texts[0] = "KZ-" + std::to_string(i);
  row.Texts[1] = "C30";
  // The product is taken in 64 bits because 999,999 * 7919 is far beyond a 32-bit int. For i = 100
  // it is 791,900, and the remainder 91,879 goes into the text.
  row.Texts[2] = "构件 " + std::to_string(static_cast<std::int64_t>(i) * 7919 % 100003);
  return row;
}

// The rows are generated once and kept until the program ends. FillSQLite relies on that lifetime
// when it binds the texts without a copy.
const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = [] {
    std::vector<TRow> all;
    all.reserve(kRows);
    for (int i = 0; i < kRows; ++i) all.push_back(MakeRow(i));
    return all;
  }();
  return rows;
}

// Reads the second number of statm, the resident pages of this process, and counts 4 KB for each,
// so 256 pages make 1 MB. Returns 0 if the file cannot be opened or read.
double ResidentMB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096.0 / (1024 * 1024);
}

// ---- engine -------------------------------------------------------------------------------------

struct TEngineTable {
  // The model is held next to its table so that it lives as long as the table is in use. Members
  // are destroyed in reverse order, so the table handle is released first.
  std::shared_ptr<IZEBModel> Model;
  std::shared_ptr<IZEBTable> Table;
};

// Builds a new model on each call and fills it with the first rows of Rows(). The schema is
// completed before the model is set to Ready and records are appended.
TEngineTable FillEngine(int rows) {
  auto model = ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto table = model->CreateDatabase("DB")->CreateTable("Element");
  auto& fields = table->Schema()->Fields();
  // The order of the Add calls fixes the field indexes used further down: ID is 0, the integers
  // are 1 to 3, the doubles 4 to 6 and the texts 7 to 9. A field inserted in between shifts the
  // later ones.
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  for (const char* name : {"I1", "I2", "I3"}) {
    fields.Add(TZEBFieldKind::fkNormalData, name, TZEBDataType::dtInteger);
  }
  for (const char* name : {"D1", "D2", "D3"}) {
    fields.Add(TZEBFieldKind::fkNormalData, name, TZEBDataType::dtFloat);
  }
  for (const char* name : {"S1", "S2", "S3"}) {
    fields.Add(TZEBFieldKind::fkNormalData, name, TZEBDataType::dtShortString);
  }
  model->SetState(TZEBState::Ready);
  const auto& data = Rows();
  for (int i = 0; i < rows; ++i) {
    const TRow& row = data[i];
    auto record = table->NewRecord();
    // IDs start at 1 while the rows start at 0, so row i has ID i + 1. LocateTargets and
    // RandomKeys count on this.
    record->SetID(i + 1);
    for (int f = 0; f < 3; ++f) record->SetAsInteger(1 + f, row.Ints[f]);
    for (int f = 0; f < 3; ++f) record->SetAsFloat(4 + f, row.Doubles[f]);
    for (int f = 0; f < 3; ++f) record->SetAsString(7 + f, row.Texts[f]);
    table->Append(record);
  }
  return {model, table};
}

const TEngineTable& EngineTable() {
  static const TEngineTable table = FillEngine(kRows);
  return table;
}

// ---- SQLite -------------------------------------------------------------------------------------

void Check(int rc, sqlite3* db) {
  // Row and done are normal answers of a step, so they pass along with OK. Anything else ends the
  // run, since a failed statement would otherwise give a meaningless time.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// The caller owns the returned connection and has to close it, unless it is kept for the whole run
// as in SQLiteTable.
sqlite3* FillSQLite(int rows) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(":memory:", &db), db);
  Check(sqlite3_exec(db,
                     "CREATE TABLE Element(ID INTEGER PRIMARY KEY, I1 INTEGER, I2 INTEGER, "
                     "I3 INTEGER, D1 REAL, D2 REAL, D3 REAL, S1 TEXT, S2 TEXT, S3 TEXT)",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO Element VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr),
        db);
  // One transaction covers the whole fill. Without it each insert would be a transaction of its
  // own, and that overhead would dominate the time.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  const auto& data = Rows();
  for (int i = 0; i < rows; ++i) {
    const TRow& row = data[i];
    // SQLite numbers parameters from 1, so these positions are one higher than the engine's field
    // indexes: the integers start at 2, the doubles at 5 and the texts at 8.
    sqlite3_bind_int(insert, 1, i + 1);
    for (int f = 0; f < 3; ++f) sqlite3_bind_int(insert, 2 + f, row.Ints[f]);
    for (int f = 0; f < 3; ++f) sqlite3_bind_double(insert, 5 + f, row.Doubles[f]);
    for (int f = 0; f < 3; ++f) {
      sqlite3_bind_text(insert, 8 + f, row.Texts[f].data(), static_cast<int>(row.Texts[f].size()),
                        SQLITE_STATIC);
    }
    Check(sqlite3_step(insert), db);
    // A stepped statement has to be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_finalize(insert);
  return db;
}

sqlite3* SQLiteTable() {
  static sqlite3* db = FillSQLite(kRows);
  return db;
}

// The same seed gives the same keys, so the engine and SQLite look up the same records in the same
// order. Keys lie in 1..range and can repeat: a remainder of 0 gives key 1, and range - 1 gives
// range.
std::vector<int> RandomKeys(int count, int range, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int> keys(count);
  for (int& key : keys) key = 1 + static_cast<int>(rng() % range);
  return keys;
}

// ---- cases
// ----------------------------------------------------------------------------------------

void Insert_Engine(benchmark::State& state) {
  // Generates the source rows ahead of the loop, so neither the time nor the memory difference
  // includes them.
  Rows();
  double mb = 0;
  for (auto _ : state) {
    double before = ResidentMB();
    auto table = FillEngine(kRows);
    // Measured while the table is still alive. Each iteration overwrites the value, so the last
    // one is reported.
    mb = ResidentMB() - before;
    benchmark::DoNotOptimize(table.Table->Count());
  }
  state.counters["MB"] = mb;
  state.SetItemsProcessed(state.iterations() * kRows);
}

void Insert_SQLite(benchmark::State& state) {
  Rows();
  double mb = 0;
  for (auto _ : state) {
    double before = ResidentMB();
    sqlite3* db = FillSQLite(kRows);
    mb = ResidentMB() - before;
    // Closing is part of the timed body, just as the engine's table handles are released at the
    // end of its loop body.
    sqlite3_close(db);
  }
  state.counters["MB"] = mb;
  state.SetItemsProcessed(state.iterations() * kRows);
}

void Lookup_Engine(benchmark::State& state) {
  const auto& table = *EngineTable().Table;
  auto keys = RandomKeys(kRows, kRows, 1);
  for (auto _ : state) {
    double sum = 0;
    // The record is used without a null check, which holds because the keys stay within 1..kRows
    // and each of those IDs was appended. Field 4 is D1, the column the SQLite case selects.
    for (int key : keys) sum += table.ByID(key)->GetAsFloat(4);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void Lookup_SQLite(benchmark::State& state) {
  sqlite3* db = SQLiteTable();
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT D1 FROM Element WHERE ID=?", -1, &select, nullptr), db);
  auto keys = RandomKeys(kRows, kRows, 1);
  for (auto _ : state) {
    double sum = 0;
    for (int key : keys) {
      sqlite3_bind_int(select, 1, key);
      if (sqlite3_step(select) == SQLITE_ROW) sum += sqlite3_column_double(select, 0);
      sqlite3_reset(select);
    }
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(select);
  state.SetItemsProcessed(state.iterations() * kRows);
}

std::vector<std::string> LocateTargets() {
  std::vector<std::string> targets;
  // Key k names the row at index k - 1. The keys stop at kLocateRows, so each target text is
  // present in the small table and a search finds a record.
  for (int key : RandomKeys(kLocates, kLocateRows, 2)) targets.push_back(Rows()[key - 1].Texts[0]);
  return targets;
}

void Locate_Engine(benchmark::State& state) {
  auto table = FillEngine(kLocateRows);
  auto targets = LocateTargets();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& text : targets) sum += table.Table->Locate("S1", base::Variant(text))->ID();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLocates);
}

void LocateSQLite(benchmark::State& state, bool indexed) {
  sqlite3* db = FillSQLite(kLocateRows);
  // The index is created before the query is prepared, so the plan can use it.
  if (indexed)
    Check(sqlite3_exec(db, "CREATE INDEX ElementS1 ON Element(S1)", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* select = nullptr;
  // The limit lets SQLite stop at the first match, since Locate too hands back a single record.
  Check(sqlite3_prepare_v2(db, "SELECT ID FROM Element WHERE S1=? LIMIT 1", -1, &select, nullptr),
        db);
  auto targets = LocateTargets();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& text : targets) {
      // The text is bound without a copy, which works because targets is not changed while the
      // statement uses it.
      sqlite3_bind_text(select, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      if (sqlite3_step(select) == SQLITE_ROW) sum += sqlite3_column_int(select, 0);
      sqlite3_reset(select);
    }
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kLocates);
}

void Locate_SQLite(benchmark::State& state) {
  LocateSQLite(state, false);
}

void Locate_SQLiteIndexed(benchmark::State& state) {
  LocateSQLite(state, true);
}

void Scan_Engine(benchmark::State& state) {
  const auto& table = *EngineTable().Table;
  for (auto _ : state) {
    double sum = 0;
    int count = table.Count();
    for (int i = 0; i < count; ++i) {
      auto record = table.Item(i);
      // Fields 1 and 4 are I1 and D1, the same two columns that Scan_SQLite reads.
      sum += record->GetAsInteger(1) + record->GetAsFloat(4);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void Scan_SQLite(benchmark::State& state) {
  sqlite3* db = SQLiteTable();
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT I1, D1 FROM Element", -1, &select, nullptr), db);
  for (auto _ : state) {
    double sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      sum += sqlite3_column_int(select, 0) + sqlite3_column_double(select, 1);
    }
    // After the last row the statement is put back to its start, so the next iteration scans the
    // table again.
    sqlite3_reset(select);
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(select);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The count is fixed at three because each iteration fills a whole table. The insert cases are
// registered first, so in a full run they measure memory before the shared tables of the later
// cases exist.
BENCHMARK(Insert_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Insert_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Lookup_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Lookup_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(Locate_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Locate_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(Locate_SQLiteIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan_SQLite)->Unit(benchmark::kMillisecond);

}  // namespace
