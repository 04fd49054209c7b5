// A two-level grouped report (floor, kind) with subtotals over 100,000 rows, built into
// pages, beside SQLite computing the same groups and sums from the same rows.
// Both run under the heap policy the program sets at start (freed memory kept for the next
// use); BENCH_DEFAULT_HEAP=1 measures with the C library's own.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <random>

#include "platform/heap_policy.h"
#include "report/lur_engine.h"
#include "report/lur_mxt_data_source.h"

namespace {

// Times a report engine building a grouped, paged report and SQLite running the matching GROUP BY
// queries. Both draw on one static set of generated rows: TRowData serves them to the engine cell
// by cell, while the SQLite side copies them into an in-memory table. Generating rows, loading the
// table and reading the template happen before the timed loops.
constexpr int kRows = 100000;

// Set during static initialization, before the rows are allocated. The mere presence of the
// variable counts, so BENCH_DEFAULT_HEAP=0 also skips the call to KeepFreedHeap.
const bool kHeapPolicy = std::getenv("BENCH_DEFAULT_HEAP") == nullptr && base::KeepFreedHeap();

struct TRow {
  std::string Floor, Kind;
  double Qty;
};

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = [] {
    std::mt19937 random(7);
    std::vector<TRow> out;
    out.reserve(kRows);
    // Braces evaluate left to right, so the draws go to floor, kind and quantity in that order.
    // This gives up to 20 x 10 = 200 groups of about 500 rows; a draw of 1234 becomes 12.34.
    for (int i = 0; i < kRows; ++i)
      out.push_back({"F" + std::to_string(random() % 20), "K" + std::to_string(random() % 10),
                     static_cast<double>(random() % 10000) / 100});
    return out;
  }();
  return rows;
}

class TRowData : public lur::TBaseData {
 public:
  // Inside a constructor the virtual call resolves to this class's BuildFields, so the fields
  // exist before the object is handed to a data source.
  TRowData() : TBaseData(nullptr, nullptr) { BuildFields(); }
  int RowCount() const override { return kRows; }
  // The order of the fields sets the column numbers that GetCellValue answers to, and the template
  // refers to them by these names.
  void BuildFields() override {
    FFields.push_back(std::make_unique<lur::TReportField>("Floor", lur::kLURTypeText, ""));
    FFields.push_back(std::make_unique<lur::TReportField>("Kind", lur::kLURTypeText, ""));
    FFields.push_back(std::make_unique<lur::TReportField>("Qty", lur::kLURTypeFloat, ""));
  }
  base::Variant GetCellValue(int row, int column) const override {
    auto& r = Rows()[row];
    if (column == 2) return base::Variant(r.Qty);
    return base::Variant(column == 0 ? r.Floor : r.Kind);
  }
};

// rowParent sets the nesting: Kind repeats within Floor and Qty within Kind. The sum under "1,1"
// is therefore per kind, the one under "0,0" per floor, and the one without a parent is the grand
// total.
const char* const kTemplate = R"X(<LURReport version="1" dataSource="Rows">
  <Page rowsPerPage="50" width="190"/>
  <Matrix rows="5" cols="3">
    <Cell row="0" col="0" text="=Floor" expand="group"/>
    <Cell row="1" col="1" text="=Kind" expand="group" rowParent="0,0"/>
    <Cell row="1" col="2" text="=Qty" expand="list" rowParent="1,1"/>
    <Cell row="2" col="2" text="=Sum(Qty)" rowParent="1,1"><Format index="0" value="0.00"/></Cell>
    <Cell row="3" col="2" text="=Sum(Qty)" rowParent="0,0"><Format index="0" value="0.00"/></Cell>
    <Cell row="4" col="2" text="=Sum(Qty)"/>
  </Matrix>
</LURReport>)X";

void BM_ReportTwoLevelGroups(benchmark::State& state) {
  // Generates the rows now; otherwise the first cell read would do it inside the timed loop.
  Rows();
  auto engine = lur::LUREngineUtils::GetEngine("");
  auto store = engine->CreateDataStore();
  // The name must match the template's dataSource.
  store->Add(std::make_shared<lur::TLURMXTDataSource>(std::make_unique<TRowData>(), "Rows"),
             "Rows");
  auto meta = engine->CreateMetaData();
  meta->LoadFromString(kTemplate, "bench.lur");
  auto builder = engine->CreatePageBuilder();
  builder->SetDataStore(store);
  builder->SetTemplate(meta);
  int pages = 0;
  for (auto _ : state) {
    auto container = builder->CreatePageContainer();
    builder->Build(*container);
    pages = container->PageCount();
    benchmark::DoNotOptimize(container);
  }
  state.counters["pages"] = pages;
  state.counters["kept_heap"] = kHeapPolicy;
}
BENCHMARK(BM_ReportTwoLevelGroups)->Unit(benchmark::kMillisecond);

void BM_SQLiteTwoLevelGroups(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t(floor TEXT, kind TEXT, qty REAL)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?)", -1, &insert, nullptr);
  for (auto& r : Rows()) {
    // SQLITE_STATIC avoids a copy; the strings sit in a static vector that is not changed after it
    // is built.
    sqlite3_bind_text(insert, 1, r.Floor.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, r.Kind.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_double(insert, 3, r.Qty);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // Both levels of subtotals and the grand total, in one pass each.
  const char* queries[] = {"SELECT floor, kind, SUM(qty), COUNT(*) FROM t GROUP BY floor, kind",
                           "SELECT floor, SUM(qty) FROM t GROUP BY floor",
                           "SELECT SUM(qty) FROM t"};
  for (auto _ : state) {
    double total = 0;
    for (const char* sql : queries) {
      sqlite3_stmt* stmt = nullptr;
      // Prepared anew in each round, so parsing and planning are part of the measured time.
      sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
      while (sqlite3_step(stmt) == SQLITE_ROW)
        total += sqlite3_column_double(stmt, sqlite3_column_count(stmt) - 1);
      sqlite3_finalize(stmt);
    }
    // total just keeps the results in use and is no meaningful figure: the first query adds its
    // row counts, the other two their sums.
    benchmark::DoNotOptimize(total);
  }
  state.counters["kept_heap"] = kHeapPolicy;
  sqlite3_close(db);
}
BENCHMARK(BM_SQLiteTwoLevelGroups)->Unit(benchmark::kMillisecond);

}  // namespace
