// The classified quantities of 10,000 walls, the first of the huge sample's side A as the
// comparison opens it:
// one row per wall and shown bill quantity with the rule library's wall terms (floor,
// material, thickness range), then grouped by floor, material, thickness and quantity with
// subtotals at every level and a total, built into pages by our report engine; beside it
// SQLite grouping and summing the same rows in the same binary. The quantities are made up
// from each wall's id (the same for both), so the quantity files are not read.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "large_sample_side.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/element_model_startup.h"
#include "platform/engine_loader.h"
#include "platform/heap_policy.h"
#include "report/classified_qty_data.h"
#include "report/classified_qty_report.h"
#include "report/lur_engine.h"
#include "report/lur_template.h"
#include "report/lur_zeb_data_source.h"
#include "samplegen/sample_side.h"
#include "sqlite_exec.h"

namespace {

// Set during static initialization, so the heap choice is made before the sample is opened. The &&
// skips KeepFreedHeap when BENCH_DEFAULT_HEAP exists at all, even with an empty value; the flag
// then reads false and kept_heap reports 0.
const bool kHeapPolicy = std::getenv("BENCH_DEFAULT_HEAP") == nullptr && base::KeepFreedHeap();

constexpr std::size_t kClassifiedWalls = 10000;

// Side A of the huge sample, opened once; its first 10,000 walls.
struct TClassifiedSide {
  // Declared before Side, whose initializer reads Sample.Side; members are built in declaration
  // order. Side only borrows the pointer, so Sample must live as long as it.
  bench::TLargeSampleSide Sample{"zeb_bench_classified_", "--huge"};
  samplegen::TSampleSide* Side = Sample.Side.get();
  std::vector<mxt::TMXTElementDrawObj*> Walls;

  TClassifiedSide() {
    // Takes undeleted elements of type 0 in iterator order and stops at kClassifiedWalls. A sample
    // with fewer walls gives a shorter list without an error, which the walls counter shows.
    auto it = Side->Container().CreateIteratorAll();
    for (it->First(); !it->Eof() && Walls.size() < kClassifiedWalls; it->Next())
      if (auto* edo = it->Current(); edo && !edo->IsDeleted() && edo->GetElementTypeID() == 0)
        Walls.push_back(edo);
  }
};

TClassifiedSide& Sample() {
  // Built on the first call and shared by every benchmark here. That call comes from a
  // TClassifiedFill made ahead of a timed loop, so opening the sample is not measured.
  static TClassifiedSide side;
  return side;
}

// Gives each wall and quantity code a repeatable value in eighths: id 100 gives 100 % 97 = 3, so
// 0.375, or 0.875 for code TJ. Eighths are exact in binary, so the sums do not depend on the order
// in which rows are added. Internal quantities get an empty list.
std::vector<double> MadeUpQty(bool, std::int32_t edoID, const std::string& code, bool internal) {
  if (internal) return {};
  return {static_cast<double>(edoID % 97) / 8 + (code == "TJ" ? 0.5 : 0)};
}

// Settings comes first because Table's constructor takes it. Making a fill only hands over the
// walls; the rows need a call to Build, which each benchmark makes itself.
struct TClassifiedFill {
  lur::TQtyGroupRecordList Settings;
  lur::TClassifiedEDOQtyTable Table;
  TClassifiedFill()
      : Settings(Sample().Side->Model()->DatabaseByName("Business"), 1),
        Table(Settings, Sample().Side->Model()->DatabaseByName("Business"), MadeUpQty) {
    Table.SetEDOList(Sample().Walls, &Sample().Side->Container());
  }
};

void BM_ClassifiedRowsOfWalls(benchmark::State& state) {
  TClassifiedFill fill;
  // Repeats Build on one table, so creating the settings and handing over the walls stay outside
  // the measurement.
  for (auto _ : state) fill.Table.Build(0, true, true);
  state.counters["walls"] = static_cast<double>(Sample().Walls.size());
  state.counters["rows"] = fill.Table.Table()->Count();
  state.counters["kept_heap"] = kHeapPolicy;
}
BENCHMARK(BM_ClassifiedRowsOfWalls)->Unit(benchmark::kMillisecond);

// Floor, material, thickness and quantity groups, subtotals at every level and the total.
const char* const kClassifiedTemplate =
    R"X(<LURReport version="1" dataSource="ClassifiedEDOQtyTempTable">
  <Page rowsPerPage="50" width="190"/>
  <Matrix rows="6" cols="5">
    <Cell row="0" col="0" text="=FloorID" expand="group"/>
    <Cell row="0" col="1" text="=Material" expand="group" rowParent="0,0"/>
    <Cell row="0" col="2" text="=Thickness" expand="group" rowParent="0,1"/>
    <Cell row="0" col="3" text="=QtyCode" expand="group" rowParent="0,2"/>
    <Cell row="0" col="4" text="=Sum(QtyValue)" rowParent="0,3"/>
    <Cell row="1" col="4" text="=Sum(QtyValue)" rowParent="0,2"/>
    <Cell row="2" col="4" text="=Sum(QtyValue)" rowParent="0,1"/>
    <Cell row="3" col="4" text="=Sum(QtyValue)" rowParent="0,0"/>
    <Cell row="4" col="4" text="=Sum(QtyValue)"/>
  </Matrix>
</LURReport>)X";

// Rows, data store and parsed template are prepared once, untimed; each iteration measures only a
// fresh page container and the build into it.
void BM_ClassifiedGroupsThroughReport(benchmark::State& state) {
  TClassifiedFill fill;
  fill.Table.Build(0, true, true);
  auto engine = lur::LUREngineUtils::GetEngine("");
  auto store = engine->CreateDataStore();
  // The name must match the dataSource attribute of kClassifiedTemplate.
  store->Add(std::make_shared<lur::TLURZEBDataSource>(fill.Table.Table()->View("")),
             "ClassifiedEDOQtyTempTable");
  auto meta = engine->CreateMetaData();
  meta->LoadFromString(kClassifiedTemplate, "classified.lur");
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
  state.counters["rows"] = fill.Table.Table()->Count();
  state.counters["pages"] = pages;
  state.counters["kept_heap"] = kHeapPolicy;
}
BENCHMARK(BM_ClassifiedGroupsThroughReport)->Unit(benchmark::kMillisecond);

// The cross table the quantity window shows: the library's wall terms down, one column per
// quantity to the right, subtotals per term and the total, built by our report engine.
void BM_ClassifiedCrossTableThroughReport(benchmark::State& state) {
  TClassifiedFill fill;
  fill.Table.Build(0, true, true);
  const auto& table = fill.Table.Table();
  auto engine = lur::LUREngineUtils::GetEngine("");
  auto store = engine->CreateDataStore();
  store->Add(std::make_shared<lur::TLURZEBDataSource>(table->View("")), "", 0);
  auto meta = std::make_shared<lur::TLURMetaData>();
  std::vector<lur::TClassifiedTerm> terms;
  // The terms come from the loaded group settings, so the template follows the library's grouping
  // instead of a fixed list of columns.
  for (const auto& term : fill.Settings.GetGroupSettings(0))
    terms.push_back({term->GetAsString("GroupTerm"), term->GetAsString("GroupFieldName")});
  // Must follow Build: the quantity count and the no-rows flag are read from the filled table.
  lur::FillClassifiedTemplate(*meta, table->Name(), terms, fill.Table.MaxQtyCount(), false,
                              table->Count() == 0);
  auto builder = engine->CreatePageBuilder();
  builder->SetDataStore(store);
  builder->SetTemplate(meta);
  builder->SetParameters(engine->CreateParameters());
  int pages = 0, cells = 0;
  for (auto _ : state) {
    auto container = builder->CreatePageContainer();
    builder->Build(*container);
    pages = container->PageCount();
    // Reset in each iteration so that the counter holds the cells of one build, not a running sum.
    cells = 0;
    for (int p = 0; p < pages; ++p) cells += static_cast<int>(container->Page(p).Cells.size());
    benchmark::DoNotOptimize(container);
  }
  state.counters["rows"] = table->Count();
  state.counters["terms"] = static_cast<double>(terms.size());
  state.counters["pages"] = pages;
  state.counters["cells"] = cells;
  state.counters["kept_heap"] = kHeapPolicy;
}
BENCHMARK(BM_ClassifiedCrossTableThroughReport)->Unit(benchmark::kMillisecond);

// Copies the built rows into an in-memory database untimed, then measures five grouping queries,
// including their preparation.
void BM_ClassifiedGroupsThroughSQLite(benchmark::State& state) {
  TClassifiedFill fill;
  fill.Table.Build(0, true, true);
  const auto& table = *fill.Table.Table();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  benchsql::Exec(db,
                 "CREATE TABLE t(floor TEXT, material TEXT, thickness TEXT, code TEXT, qty REAL)");
  // One transaction around all the inserts spares a commit per row.
  benchsql::Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &insert, nullptr);
  for (int i = 0; i < table.Count(); ++i) {
    auto row = table.Item(i);
    const std::string texts[] = {row->GetAsString("FloorID"), row->GetAsString("Material"),
                                 row->GetAsString("Thickness"), row->GetAsString("QtyCode")};
    // Parameters count from 1, hence c + 1. SQLITE_TRANSIENT makes SQLite copy each text, since
    // texts is gone after this pass.
    for (int c = 0; c < 4; ++c)
      sqlite3_bind_text(insert, c + 1, texts[c].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 5, row->GetAsFloat("QtyValue"));
    sqlite3_step(insert);
    // A stepped statement must be reset before it can take new bindings for the next row.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  benchsql::Exec(db, "COMMIT");
  // One query per level of the report template, from the finest groups to the grand total, because
  // SQLite has no ROLLUP.
  const char* queries[] = {
      "SELECT floor, material, thickness, code, SUM(qty) FROM t GROUP BY floor, material, "
      "thickness, code",
      "SELECT floor, material, thickness, SUM(qty) FROM t GROUP BY floor, material, thickness",
      "SELECT floor, material, SUM(qty) FROM t GROUP BY floor, material",
      "SELECT floor, SUM(qty) FROM t GROUP BY floor", "SELECT SUM(qty) FROM t"};
  for (auto _ : state) {
    double total = 0;
    for (const char* sql : queries) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
      while (sqlite3_step(stmt) == SQLITE_ROW)
        total += sqlite3_column_double(stmt, sqlite3_column_count(stmt) - 1);
      // Every statement is finalized before sqlite3_close, which refuses to close while one is
      // still open.
      sqlite3_finalize(stmt);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["rows"] = table.Count();
  state.counters["kept_heap"] = kHeapPolicy;
  sqlite3_close(db);
}
BENCHMARK(BM_ClassifiedGroupsThroughSQLite)->Unit(benchmark::kMillisecond);

}  // namespace
