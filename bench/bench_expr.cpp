// The expression engine against SQLite on the same work, reported side by side, on a table of
// 1,000,000 records (ID, FloorID -> Floor with 1,000 rows, Name, Code, Qty):
//   Indexed   "FloorID = <key>" on the indexed foreign key, 200 different keys (1,000 rows
//             each): the engine compiles each filter text and looks the key up in its index;
//             SQLite binds the key to a prepared statement over an index
//   IndexedKeys  the same reading only the keys of the rows (for SQLite the index alone
//             answers: it holds the row ids)
//   PosScan   "Pos('abc', Name) > 0" (1% of the rows match) against instr(Name, 'abc') > 0
//   AndScan   "Code = 7 and Qty > 500.5" against the same WHERE
//   Arith     "(a + b) * 2 - c / 4" compiled once and evaluated 10,000,000 times with new
//             values each time: the engine's parser with a value callback against a prepared
//             "SELECT (?1 + ?2) * 2 - ?3 / 4" stepped with bound values
// Apart from IndexedKeys both sides read a field (Qty) of every matching row: the engine through
// the record handles its selection hands out, SQLite through the statement's column. SQLite runs in
// memory with prepared statements; the engine is loaded the way the program loads it
// (libZEBEngine.so beside this binary).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir.h"
#include "platform/engine_loader.h"

namespace {

using namespace zeb;

constexpr int kRows = 1000000;
constexpr int kFloors = 1000;
// The indexed cases query keys 1 to 200, so this must not exceed kFloors, or the extra keys would
// match no rows.
constexpr int kKeys = 200;
constexpr int kEvaluations = 10000000;

struct TRow {
  int FloorID;
  std::string Name;
  int Code;
  double Qty;
};

TRow MakeRow(int i) {
  TRow row;
  // 7919 and 1000 share no factor, so any 1,000 consecutive rows hit each floor once and each
  // floor gets exactly 1,000 rows. For i = 3 the product 23,757 leaves 757, which is floor 758.
  // The product needs 64 bits for large i.
  row.FloorID = 1 + static_cast<int>((static_cast<std::int64_t>(i) * 7919) % kFloors);
  // One row in a hundred contains "abc", so the text search matches 10,000 of the 1,000,000 rows.
  row.Name = (i % 100 == 0 ? "墙abc-" : "KZ-") + std::to_string(i);
  row.Code = i % 10;
  // Gives values from 0.5 to 999.5 in steps of 1; i = 17 gives 629 + 0.5 = 629.5.
  row.Qty = (i * 37 % 1000) + 0.5;
  return row;
}

// ---- engine
// ---------------------------------------------------------------------------------------

struct TEngineTable {
  std::shared_ptr<IZEBModel> Model;
  std::shared_ptr<IZEBTable> Table;
};

// Built on the first call and shared by the engine cases. They call it ahead of their loops, so
// the fill is not part of their times.
const TEngineTable& EngineTable() {
  static const TEngineTable table = [] {
    auto model = ZEBEngineUtils::GetEngine("")->CreateModel(false);
    auto db = model->CreateDatabase("DB");
    auto floor = db->CreateTable("Floor");
    floor->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    auto element = db->CreateTable("Element");
    auto& fields = element->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    auto fk = fields.Add(TZEBFieldKind::fkForeignKey, "FloorID");
    // The properties are taken out, changed and handed back with SetProps. The referenced table is
    // created before the field that names it.
    auto props = fk->Props();
    props.RefTableName = "Floor";
    fk->SetProps(props);
    fields.Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
    fields.Add(TZEBFieldKind::fkNormalData, "Code", TZEBDataType::dtInteger);
    fields.Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtFloat);
    // The records go in while the model is in the Load state, and it becomes Ready after the last
    // one. The floors are appended first, so each element's FloorID refers to a record that is
    // already there.
    model->SetState(TZEBState::Load);
    for (int i = 1; i <= kFloors; ++i) {
      auto record = floor->NewRecord();
      record->SetID(i);
      floor->Append(record);
    }
    for (int i = 0; i < kRows; ++i) {
      TRow row = MakeRow(i);
      auto record = element->NewRecord();
      record->SetID(i + 1);
      // Field indexes follow the order of the Add calls: FloorID 1, Name 2, Code 3, Qty 4. SumQty
      // depends on Qty staying at 4.
      record->SetAsInteger(1, row.FloorID);
      record->SetAsString(2, row.Name);
      record->SetAsInteger(3, row.Code);
      record->SetAsFloat(4, row.Qty);
      element->Append(record);
    }
    model->SetState(TZEBState::Ready);
    return TEngineTable{model, element};
  }();
  return table;
}

// Reads Qty through each selected record, so the cost of reaching the records is timed along with
// the selection. An empty list gives 0.
double SumQty(const IZEBRecordList& list) {
  double sum = 0;
  for (int i = 0; i < list.Count(); ++i) sum += list.Item(i)->GetAsFloat(4);
  return sum;
}

// ---- SQLite
// ---------------------------------------------------------------------------------------

void Check(int rc, sqlite3* db) {
  // Stops the run on a real error, while OK, row and done pass as normal results.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

sqlite3* SQLiteTable() {
  static sqlite3* db = [] {
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db);
    Check(sqlite3_exec(db,
                       "CREATE TABLE Element(ID INTEGER PRIMARY KEY, FloorID INTEGER, Name TEXT, "
                       "Code INTEGER, Qty REAL)",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO Element VALUES(?,?,?,?,?)", -1, &insert, nullptr),
          db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (int i = 0; i < kRows; ++i) {
      TRow row = MakeRow(i);
      sqlite3_bind_int(insert, 1, i + 1);
      sqlite3_bind_int(insert, 2, row.FloorID);
      // The row is a local of this loop pass, so SQLite is told to make its own copy of the text.
      sqlite3_bind_text(insert, 3, row.Name.data(), static_cast<int>(row.Name.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 4, row.Code);
      sqlite3_bind_double(insert, 5, row.Qty);
      Check(sqlite3_step(insert), db);
      sqlite3_reset(insert);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(insert);
    // Creating the index after the fill builds it in one go instead of updating it on each insert.
    // It also exists before a query is prepared, because Prepare gets its connection from this
    // function.
    Check(sqlite3_exec(db, "CREATE INDEX ElementFloor ON Element(FloorID)", nullptr, nullptr,
                       nullptr),
          db);
    return db;
  }();
  return db;
}

// The caller has to finalize the statement. The first call also builds the table, which is why the
// cases prepare ahead of their loops.
sqlite3_stmt* Prepare(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(SQLiteTable(), sql, -1, &stmt, nullptr), SQLiteTable());
  return stmt;
}

// Adds up the first column, so the query must select the wanted field first. The reset at the end
// lets the next iteration run the same statement again.
double SumRows(sqlite3_stmt* stmt) {
  double sum = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) sum += sqlite3_column_double(stmt, 0);
  sqlite3_reset(stmt);
  return sum;
}

// ---- cases
// ------------------------------------------------------------------------------------------

void Indexed_Engine(benchmark::State& state) {
  const auto& table = *EngineTable().Table;
  std::int64_t rows = 0;
  for (auto _ : state) {
    for (int key = 1; key <= kKeys; ++key) {
      // Each key makes a different text, such as "FloorID = 5", so the cost of handling the filter
      // text is part of every query.
      auto list = table.Select("FloorID = " + std::to_string(key));
      rows += list->Count();
      benchmark::DoNotOptimize(SumQty(*list));
    }
  }
  // Counts the rows found, 200 * 1,000 = 200,000 per iteration. The scan cases count the rows
  // tested instead, so the two rates are not comparable.
  state.SetItemsProcessed(rows);
}

void Indexed_SQLite(benchmark::State& state) {
  sqlite3_stmt* stmt = Prepare("SELECT Qty FROM Element WHERE FloorID = ?");
  std::int64_t rows = 0;
  for (auto _ : state) {
    for (int key = 1; key <= kKeys; ++key) {
      sqlite3_bind_int(stmt, 1, key);
      std::int64_t count = 0;
      double sum = 0;
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        sum += sqlite3_column_double(stmt, 0);
        ++count;
      }
      // Needed before the next key can be bound, since SQLite refuses to bind to a statement that
      // is still in use.
      sqlite3_reset(stmt);
      rows += count;
      benchmark::DoNotOptimize(sum);
    }
  }
  sqlite3_finalize(stmt);
  state.SetItemsProcessed(rows);
}

void IndexedKeys_Engine(benchmark::State& state) {
  const auto& table = *EngineTable().Table;
  std::int64_t rows = 0;
  for (auto _ : state) {
    for (int key = 1; key <= kKeys; ++key) {
      auto list = table.Select("FloorID = " + std::to_string(key));
      std::int64_t sum = 0;
      // Takes the ID from the record and reads no other field, to match the SQLite query that
      // selects ID alone.
      for (int i = 0; i < list->Count(); ++i) sum += list->Item(i)->ID();
      rows += list->Count();
      benchmark::DoNotOptimize(sum);
    }
  }
  state.SetItemsProcessed(rows);
}

void IndexedKeys_SQLite(benchmark::State& state) {
  sqlite3_stmt* stmt = Prepare("SELECT ID FROM Element WHERE FloorID = ?");
  std::int64_t rows = 0;
  for (auto _ : state) {
    for (int key = 1; key <= kKeys; ++key) {
      sqlite3_bind_int(stmt, 1, key);
      std::int64_t sum = 0;
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        sum += sqlite3_column_int64(stmt, 0);
        ++rows;
      }
      sqlite3_reset(stmt);
      benchmark::DoNotOptimize(sum);
    }
  }
  sqlite3_finalize(stmt);
  state.SetItemsProcessed(rows);
}

void PosScan_Engine(benchmark::State& state) {
  const auto& table = *EngineTable().Table;
  for (auto _ : state) {
    auto list = table.Select("Pos('abc', Name) > 0");
    benchmark::DoNotOptimize(SumQty(*list));
  }
  // The whole table counts as processed, because the condition has to be tested on all rows
  // although 1% of them match.
  state.SetItemsProcessed(state.iterations() * kRows);
}

void PosScan_SQLite(benchmark::State& state) {
  sqlite3_stmt* stmt = Prepare("SELECT Qty FROM Element WHERE instr(Name, 'abc') > 0");
  for (auto _ : state) benchmark::DoNotOptimize(SumRows(stmt));
  sqlite3_finalize(stmt);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void AndScan_Engine(benchmark::State& state) {
  const auto& table = *EngineTable().Table;
  for (auto _ : state) {
    // One row in ten has Code 7, and half of those have a Qty above 500.5, so 50,000 rows match: i
    // = 7 gives 259.5 and is left out, i = 17 gives 629.5 and is taken.
    auto list = table.Select("Code = 7 and Qty > 500.5");
    benchmark::DoNotOptimize(SumQty(*list));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void AndScan_SQLite(benchmark::State& state) {
  sqlite3_stmt* stmt = Prepare("SELECT Qty FROM Element WHERE Code = 7 AND Qty > 500.5");
  for (auto _ : state) benchmark::DoNotOptimize(SumRows(stmt));
  sqlite3_finalize(stmt);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void Arith_Engine(benchmark::State& state) {
  auto parser = ZEBEngineUtils::GetEngine("")->GetExpressionEngine()->CreateParser();
  TXIRCompileOptions options;
  // Called for the identifiers during compilation. It stores a slot number in each node, a = 0, b
  // = 1, c = 2, so that evaluation can index an array instead of comparing names. This works for
  // one-letter names from a onward.
  options.OnType = [](IXIRIdentifierNode& node, int& type) {
    type = 11;
    node.SetCode(node.Name()[0] - 'a');
  };
  parser->Compile("(a + b) * 2 - c / 4", options);
  double values[3];
  // The callback refers to values directly, so writing new numbers into the array is enough to
  // change what the next Evaluate computes.
  parser->SetValueCallback(
      [&](IXIRIdentifierNode& node, IXIRData& value) { value.SetAsFloat(values[node.Code()]); });
  // Fetched once and read again after each Evaluate, so the loop depends on the parser updating
  // this same result object.
  auto result = parser->Result();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kEvaluations; ++i) {
      values[0] = i;
      values[1] = 1.5;
      // Cycles through 0 to 7, so c changes with each evaluation. For i = 3 the expression is (3 +
      // 1.5) * 2 - 3 / 4 = 8.25.
      values[2] = i & 7;
      parser->Evaluate();
      sum += result->GetAsFloat();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEvaluations);
}

void Arith_SQLite(benchmark::State& state) {
  // The numbered parameters take the places of a, b and c, and the loop binds the same values as
  // the engine case, so both sums are built from the same terms.
  sqlite3_stmt* stmt = Prepare("SELECT (?1 + ?2) * 2 - ?3 / 4.0");
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kEvaluations; ++i) {
      sqlite3_bind_double(stmt, 1, i);
      sqlite3_bind_double(stmt, 2, 1.5);
      sqlite3_bind_double(stmt, 3, i & 7);
      sqlite3_step(stmt);
      // The column has to be read before the reset, which ends the current row.
      sum += sqlite3_column_double(stmt, 0);
      sqlite3_reset(stmt);
    }
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(stmt);
  state.SetItemsProcessed(state.iterations() * kEvaluations);
}

}  // namespace

BENCHMARK(Indexed_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Indexed_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexedKeys_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexedKeys_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(PosScan_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(PosScan_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(AndScan_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(AndScan_SQLite)->Unit(benchmark::kMillisecond);
// One iteration already holds 10,000,000 evaluations, so a single one is enough for a steady time.
BENCHMARK(Arith_Engine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Arith_SQLite)->Unit(benchmark::kMillisecond)->Iterations(1);
