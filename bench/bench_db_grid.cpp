// The database grid building its row list over a 100,000-record two-level view: 1,000 masters
// with 99 details each, a header and a total row per band (2,002 rows added), and the total
// rows' aggregate texts. Beside it SQLite computes the same group totals (sum of Qty per
// master and over all masters) from the same rows.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/xml.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/data_components.h"
#include "platform/data_source_expr.h"
#include "platform/engine_loader.h"
#include "ui/grids/db_grid.h"
#include "ui/grids/db_grid_rows.h"
#include "ui/grids/db_grid_setting.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/grid_control.h"

#include "sqlite_exec.h"

namespace {

using namespace zeb;

// With these values a run has 1000 * (1 + 99) = 100,000 records. LayoutText, the fixture and the
// row count check all depend on the same shape, so a change here must keep them in step.
constexpr int kMasters = 1000;
constexpr int kDetails = 99;
constexpr int kRecords = kMasters * (1 + kDetails);
// The master band adds one header and one total row (the 2), and each master's detail band adds
// its own pair: 100,000 + 2 + 2,000 = 102,002 rows.
constexpr int kRows = kRecords + 2 + 2 * kMasters;

using benchsql::Exec;

// Builds the layout in memory and returns it as XML text, so the fixture's setting and TBenchGrid
// load the same two-band layout. Band 0 is Master and band 1 is Detail.
std::string LayoutText() {
  grids::TZEBDBGridLayout layout;
  for (const char* name : {"Master", "Detail"}) {
    grids::TZEBTableSetting* table = layout.TableSettings().Add();
    table->SetRefDatabaseName("DB");
    table->SetRefTableName(name);
  }
  // Two columns for both bands. The loop below fetches field items 0 and 1 without adding them, so
  // the columns are put in first.
  for (int c = 0; c < 2; ++c) layout.ColSettings().Add();
  for (int b = 0; b < 2; ++b) {
    grids::TZEBTableSetting* table = layout.TableSettings().GetItem(b);
    table->FieldSettings().GetItem(0)->SetEditFieldName("Name");
    table->FieldSettings().GetItem(1)->SetEditFieldName("Qty");
    // Column 0 carries the fixed labels of the header and total rows, while column 1 carries the
    // aggregate over Qty.
    table->AddHeaderRow()->GetItem(0)->SetValue("'头'");
    grids::TZEBExpandRowFieldSettings* total = table->AddTotalRow();
    total->GetItem(0)->SetValue("'合计'");
    total->GetItem(1)->SetValue("=grid.sum(Qty)");
  }
  base::TXmlDocument document;
  grids::TZEBDBGridSettingXMLWriter::WriteDocument(document, layout);
  return document.SaveToString();
}

// Members are destroyed in reverse order, so Form goes before Model, whose views its proxies show.
// Ds and Setting are plain pointers to objects created with Form as their owner argument.
struct TFixture {
  std::shared_ptr<IZEBModel> Model;
  std::unique_ptr<TZEBForm> Form;
  TZEBDBDataSource* Ds = nullptr;
  grids::TZEBDBGridSetting* Setting = nullptr;
  sqlite3* Db = nullptr;
};

TFixture& Fixture() {
  // The lambda runs once, at the first call, and every benchmark then shares the result. The
  // callers reach it before their timed loops, so filling the tables is not measured.
  static TFixture f = [] {
    TFixture f;
    ZEBDataExprs::SetExpressionEngine(ZEBEngineUtils::GetEngine("")->GetExpressionEngine());
    f.Model = ZEBEngineUtils::GetEngine("")->CreateModel(false);
    auto db = f.Model->CreateDatabase("DB");
    auto master = db->CreateTable("Master");
    auto detail = db->CreateTable("Detail");
    for (auto& table : {master, detail}) {
      auto& fields = table->Schema()->Fields();
      fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
      fields.Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
      fields.Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtFloat);
    }
    auto key = detail->Schema()->Fields().Add(TZEBFieldKind::fkForeignKey, "MasterID");
    // props is a local copy, so the reference to Master reaches the field only through SetProps.
    auto props = key->Props();
    props.RefTableName = "Master";
    key->SetProps(props);

    sqlite3_open(":memory:", &f.Db);
    // SQLite gets only the keys and quantities, since its queries read no names. The transaction
    // opened here stays open until the commit after the fill, which spares a separate transaction
    // for each of the 100,000 inserts.
    Exec(f.Db,
         "create table master(id integer primary key, qty real);"
         "create table detail(id integer primary key, master_id integer, qty real);"
         "create index detail_master on detail(master_id);"
         "begin;");
    sqlite3_stmt* addMaster = nullptr;
    sqlite3_stmt* addDetail = nullptr;
    sqlite3_prepare_v2(f.Db, "insert into master values(?, ?)", -1, &addMaster, nullptr);
    sqlite3_prepare_v2(f.Db, "insert into detail values(?, ?, ?)", -1, &addDetail, nullptr);
    f.Model->SetState(TZEBState::Load);
    // Runs on across masters and is not restarted: master 1 gets details 1 to 99, master 2 starts
    // at 100, and the last ID is 99,000.
    int detailId = 1;
    for (int m = 1; m <= kMasters; ++m) {
      auto row = master->NewRecord();
      row->SetID(m);
      // The fields are set on the record that Append returns, not on the one passed in.
      row = master->Append(row);
      row->SetAsString("Name", "M" + std::to_string(m));
      // Masters hold 1 to 1000, so their total is 500,500. Details hold 0 to 98, so each master's
      // group sums to 4,851. Both stores get the same numbers.
      row->SetAsFloat("Qty", m);
      sqlite3_bind_int(addMaster, 1, m);
      sqlite3_bind_double(addMaster, 2, m);
      sqlite3_step(addMaster);
      // A stepped statement must be reset before new values can be bound to it.
      sqlite3_reset(addMaster);
      for (int d = 0; d < kDetails; ++d, ++detailId) {
        auto item = detail->NewRecord();
        item->SetID(detailId);
        item = detail->Append(item);
        item->SetAsString("Name", "D" + std::to_string(detailId));
        item->SetAsFloat("Qty", d);
        item->SetAsInteger("MasterID", m);
        sqlite3_bind_int(addDetail, 1, detailId);
        sqlite3_bind_int(addDetail, 2, m);
        sqlite3_bind_double(addDetail, 3, d);
        sqlite3_step(addDetail);
        sqlite3_reset(addDetail);
      }
    }
    f.Model->SetState(TZEBState::Ready);
    sqlite3_finalize(addMaster);
    sqlite3_finalize(addDetail);
    Exec(f.Db, "commit; analyze;");

    f.Form = std::make_unique<TZEBForm>(nullptr, "frmBench");
    auto* masterProxy = new TZEBViewProxy(f.Form.get(), "pxMaster");
    masterProxy->SetView(master->View(""));
    auto* detailProxy = new TZEBViewProxy(f.Form.get(), "pxDetail");
    detailProxy->SetView(detail->View(""));
    f.Ds = new TZEBDBDataSource(f.Form.get(), "dsMain");
    // The order of the providers matters: the master is added first and so has index 0, which the
    // detail provider names in SetMasterIndex(0).
    f.Ds->Providers().Add()->SetView(masterProxy);
    auto* item = f.Ds->Providers().Add();
    item->SetView(detailProxy);
    item->SetMasterIndex(0);
    f.Setting = new grids::TZEBDBGridSetting(f.Form.get(), "gsMain");
    f.Setting->SetPersistentStyle(grids::TPersistentStyle::psFromDFM);
    f.Setting->SetPersistentValue(LayoutText());
    return f;
  }();
  return f;
}

void BM_GridRowsWithHeaderAndTotalRows(benchmark::State& state) {
  TFixture& f = Fixture();
  grids::TZEBGridDataSource source;
  for (auto _ : state) {
    // The source lives outside the loop, so each iteration binds the same object again and the
    // timing includes replacing the previous row list.
    source.Bind(f.Ds, f.Setting);
    benchmark::DoNotOptimize(source.RowNodes().GetCount());
  }
  // Checked once after the loop, on the rows left by the last bind, so the check costs no measured
  // time.
  if (source.RowNodes().GetCount() != kRows) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The bound grid read as its paint does: the texts of the first 210 rows (two masters). Each
// total row's aggregate is compiled at its first read after a bind (the "first" run binds
// again every time); later reads evaluate the compiled aggregate ("again").
void ReadScreen(grids::TZEBDBGridCore& grid, int& totals) {
  totals = 0;
  // One master brings 102 rows: itself, 99 details, and its band's header and total. Two masters
  // take 204, which leaves a few rows for the outer header and the next master.
  for (int row = 0; row < 210; ++row) {
    benchmark::DoNotOptimize(grid.QueryCellValue(1, row));
    if (grid.DBHandler().IsTotalRow(1, row)) ++totals;
  }
}

// A headless grid over the fixture's data source.
struct TBenchGrid {
  // Control is declared before Grid because Grid's constructor takes its address; it also outlives
  // Grid on destruction.
  grids::TFakeGridControl Control;
  grids::TZEBDBGridCore Grid{&Control, "dgBench"};
  TBenchGrid() {
    Control.SetSource(&Grid);
    Grid.GridSetting().SetPersistentStyle(grids::TPersistentStyle::psFromDFM);
    Grid.GridSetting().SetPersistentValue(LayoutText());
    // The constructor leaves activation to the benchmarks, which call SetActive themselves.
    Grid.SetDataSource(Fixture().Ds);
  }
};

void BM_GridScreenOfTotalsFirstRead(benchmark::State& state) {
  TBenchGrid bench;
  grids::TZEBDBGridCore& grid = bench.Grid;
  int totals = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Switching off and on again drops the compiled aggregates. It runs with the timer paused, so
    // only the reading that follows is measured.
    grid.SetActive(false);
    grid.SetActive(true);
    state.ResumeTiming();
    ReadScreen(grid, totals);
  }
  if (totals == 0) state.SkipWithError("no total row on screen");
  state.counters["total_rows"] = totals;
}

void BM_GridScreenOfTotalsAgain(benchmark::State& state) {
  TBenchGrid bench;
  grids::TZEBDBGridCore& grid = bench.Grid;
  grid.SetActive(true);
  int totals = 0;
  // This untimed read compiles the aggregates, leaving only their evaluation to the loop.
  ReadScreen(grid, totals);
  for (auto _ : state) ReadScreen(grid, totals);
  if (totals == 0) state.SkipWithError("no total row on screen");
  state.counters["total_rows"] = totals;
}

// The group totals: Qty per master over its details, and over all masters.
void BM_SqliteGroupTotals(benchmark::State& state) {
  TFixture& f = Fixture();
  sqlite3_stmt* groups = nullptr;
  sqlite3_stmt* all = nullptr;
  sqlite3_prepare_v2(f.Db, "select master_id, sum(qty) from detail group by master_id", -1, &groups,
                     nullptr);
  sqlite3_prepare_v2(f.Db, "select sum(qty) from master", -1, &all, nullptr);
  int rows = 0;
  for (auto _ : state) {
    rows = 0;
    // Stepping through all the rows makes SQLite compute every group, as a single step would
    // deliver only the first.
    while (sqlite3_step(groups) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_double(groups, 1));
      ++rows;
    }
    sqlite3_reset(groups);
    while (sqlite3_step(all) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_double(all, 0));
    sqlite3_reset(all);
  }
  sqlite3_finalize(groups);
  sqlite3_finalize(all);
  if (rows != kMasters) state.SkipWithError("wrong group count");
  // The two queries together read 99,000 details and 1,000 masters, so the item rate has the same
  // base as the grid's row benchmark.
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_GridRowsWithHeaderAndTotalRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScreenOfTotalsFirstRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScreenOfTotalsAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteGroupTotals)->Unit(benchmark::kMillisecond);

}  // namespace
