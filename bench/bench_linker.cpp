// The multi-view linker rebuilding its row list over 100,000 records: 1,000 masters, and below
// each 9 tree roots of a detail table with 10 children each (99 detail rows per master). Over
// whole-table views (lookups through the tables' index files) and over ordered views (lookups
// in derived sorted views). Beside it SQLite produces the same depth-first order from the same
// rows with a recursive query (masters, their detail roots, then each root's children).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "ui/grids/multi_view_linker.h"

#include "sqlite_exec.h"

namespace {

using namespace zeb;

constexpr int kMasters = 1000;
constexpr int kRoots = 9;
constexpr int kChildren = 10;
// 1000 * (1 + 9 * (1 + 10)) = 100,000. Both benchmarks compare the rows they produce with this
// number, so a change to the loops in Fixture has to be matched here.
constexpr int kRows = kMasters * (1 + kRoots * (1 + kChildren));

struct TFixture {
  std::shared_ptr<IZEBModel> Model;
  std::shared_ptr<IZEBTable> Master;
  std::shared_ptr<IZEBTable> Item;
  sqlite3* Db = nullptr;
};

using benchsql::Exec;

// Built on the first call and then shared by both benchmarks, so loading the rows stays outside
// the timed loops and both sides read the same data. The static holds the model, the tables and
// the SQLite handle until the process ends.
TFixture& Fixture() {
  static TFixture f = [] {
    TFixture f;
    f.Model = ZEBEngineUtils::GetEngine("")->CreateModel(false);
    auto db = f.Model->CreateDatabase("DB");
    f.Master = db->CreateTable("Master");
    f.Master->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    f.Master->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Name",
                                     TZEBDataType::dtShortString);
    f.Item = db->CreateTable("Item");
    f.Item->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    for (const char* name : {"MasterID", "ParentID"}) {
      auto key = f.Item->Schema()->Fields().Add(TZEBFieldKind::fkForeignKey, name);
      auto props = key->Props();
      // ParentID refers back to Item itself, which is what makes the detail table a tree. The
      // properties are changed in a local copy, so SetProps has to hand them back.
      props.RefTableName = std::string(name) == "MasterID" ? "Master" : "Item";
      key->SetProps(props);
    }
    f.Item->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Name",
                                   TZEBDataType::dtShortString);

    sqlite3_open(":memory:", &f.Db);
    // The two indexes serve the two recursive steps of the query: item_master finds the roots of a
    // master, item_parent the children of an item. One transaction spans all inserts, up to the
    // commit below.
    Exec(f.Db,
         "create table master(id integer primary key, name text);"
         "create table item(id integer primary key, master_id integer, parent_id integer,"
         " name text);"
         "create index item_master on item(master_id, parent_id);"
         "create index item_parent on item(parent_id);"
         "begin;");
    sqlite3_stmt* addMaster = nullptr;
    sqlite3_stmt* addItem = nullptr;
    sqlite3_prepare_v2(f.Db, "insert into master values(?, ?)", -1, &addMaster, nullptr);
    sqlite3_prepare_v2(f.Db, "insert into item values(?, ?, ?, ?)", -1, &addItem, nullptr);

    f.Model->SetState(TZEBState::Load);
    int itemId = 1;
    // Writes one detail row to both stores and returns its ID, which the caller passes as the
    // parent of the children. Parent 0 marks a root. IDs run on across masters: master 1 takes 1
    // to 99, master 2 starts at 100.
    auto addItemRow = [&](int master, int parent, const std::string& name) {
      auto row = f.Item->NewRecord();
      row->SetID(itemId);
      // Engine fields count from 0 in the order they were added (ID, MasterID, ParentID, Name),
      // SQLite parameters from 1, hence the shift by one between the two halves.
      row->SetAsInteger(1, master);
      if (parent != 0) row->SetAsInteger(2, parent);
      row->SetAsString(3, name);
      f.Item->Append(row);
      sqlite3_bind_int(addItem, 1, itemId);
      sqlite3_bind_int(addItem, 2, master);
      // A reset keeps earlier bindings, so a root must bind NULL explicitly; otherwise it would
      // inherit the parent of the child inserted before it.
      parent != 0 ? sqlite3_bind_int(addItem, 3, parent) : sqlite3_bind_null(addItem, 3);
      sqlite3_bind_text(addItem, 4, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(addItem);
      sqlite3_reset(addItem);
      return itemId++;
    };
    for (int m = 1; m <= kMasters; ++m) {
      auto row = f.Master->NewRecord();
      row->SetID(m);
      row->SetAsString(1, "M" + std::to_string(m));
      f.Master->Append(row);
      sqlite3_bind_int(addMaster, 1, m);
      // The text is a temporary that dies with this statement, before the step runs, so SQLite has
      // to take its own copy.
      sqlite3_bind_text(addMaster, 2, ("M" + std::to_string(m)).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(addMaster);
      sqlite3_reset(addMaster);
      for (int r = 0; r < kRoots; ++r) {
        const int root = addItemRow(m, 0, "R" + std::to_string(r));
        for (int c = 0; c < kChildren; ++c) addItemRow(m, root, "C" + std::to_string(c));
      }
    }
    f.Model->SetState(TZEBState::Ready);
    sqlite3_finalize(addMaster);
    sqlite3_finalize(addItem);
    // Statistics are gathered once the rows are in, so the query planner sees the real
    // distribution.
    Exec(f.Db, "commit; analyze;");
    return f;
  }();
  return f;
}

void BM_LinkerRebuild(benchmark::State& state) {
  TFixture& f = Fixture();
  // Argument 0 passes an empty sort order, argument 1 sorts both views by ID.
  const bool ordered = state.range(0) != 0;
  auto master = f.Master->View("", nullptr, ordered ? "ID" : "");
  auto item = f.Item->View("", nullptr, ordered ? "ID" : "");
  grids::TZEBMultiViewLinker linker;
  linker.Bind({master, item}, nullptr);
  for (auto _ : state) {
    linker.Rebuild();
    benchmark::DoNotOptimize(linker.RowNodes().GetCount());
  }
  // Checks the last rebuild only, outside the timing.
  if (linker.RowNodes().GetCount() != kRows) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * kRows);
  linker.DetachObservers();
}

// The same order from SQLite: every master, its detail roots, each root's children, sorted
// by the path of keys.
void BM_SqliteRecursiveOrder(benchmark::State& state) {
  TFixture& f = Fixture();
  sqlite3_stmt* query = nullptr;
  // Kind separates masters (0) from items (1), whose IDs overlap. Zero padding makes text order
  // equal numeric order, and a parent's path is a prefix of its children's, so it sorts first:
  // master 1 is 00000001, its second root 00000001.00000012, that root's first child
  // 00000001.00000012.00000013.
  sqlite3_prepare_v2(f.Db,
                     "with recursive walk(kind, id, depth, path) as ("
                     " select 0, id, 0, printf('%08d', id) from master"
                     " union all"
                     " select 1, item.id, 1, walk.path || printf('.%08d', item.id)"
                     "  from walk join item on item.master_id = walk.id and item.parent_id is null"
                     "  where walk.kind = 0"
                     " union all"
                     " select 1, item.id, walk.depth + 1, walk.path || printf('.%08d', item.id)"
                     "  from walk join item on item.parent_id = walk.id where walk.kind = 1)"
                     " select kind, id, depth from walk order by path",
                     -1, &query, nullptr);
  int rows = 0;
  for (auto _ : state) {
    rows = 0;
    // The final sort needs the whole walk before the first row can come out; the reset below makes
    // the next iteration run it again.
    while (sqlite3_step(query) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(query, 1));
      ++rows;
    }
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  if (rows != kRows) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_LinkerRebuild)->ArgName("ordered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteRecursiveOrder)->Unit(benchmark::kMillisecond);

}  // namespace
