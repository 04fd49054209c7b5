// The data source over 100,000 records in two tree levels (1,000 roots with 99 children each):
//   Open     resolve keys, register with the view and build all rows
//   Refresh  one record moves to another parent: the data source rebuilds its rows
// Both over a whole-table view (key lookups through the table's indexes) and over an ordered
// view (key lookups through hashes of the view's records). The engine is loaded the way the
// program loads it (libZEBEngine.so beside this binary).

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/data_source.h"
#include "platform/engine_loader.h"

namespace {

using namespace zeb;

constexpr int kRoots = 1000;
constexpr int kChildren = 99;

std::shared_ptr<IZEBModel> TreeModel() {
  static std::shared_ptr<IZEBModel> model = [] {
    auto model = ZEBEngineUtils::GetEngine("")->CreateModel(false);
    auto schema = model->CreateDatabase("DB")->CreateTable("Node")->Schema();
    schema->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    auto parent = schema->Fields().Add(TZEBFieldKind::fkForeignKey, "PID");
    auto props = parent->Props();
    props.RefTableName = "Node";
    parent->SetProps(props);
    schema->Fields().Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
    schema->Fields().Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtFloat);
    model->SetState(TZEBState::Load);
    auto table = model->FindTable("DB", "Node");
    int id = 1;
    for (int r = 0; r < kRoots; ++r) {
      const int rootId = id++;
      auto root = table->NewRecord();
      root->SetID(rootId);
      root->SetAsString(2, "R" + std::to_string(r));
      table->Append(root);
      for (int c = 0; c < kChildren; ++c) {
        auto child = table->NewRecord();
        child->SetID(id++);
        child->SetAsInteger(1, rootId);
        child->SetAsString(2, "C" + std::to_string(c));
        child->SetAsFloat(3, c * 0.5);
        table->Append(child);
      }
    }
    model->SetState(TZEBState::Ready);
    return model;
  }();
  return model;
}

std::shared_ptr<IZEBView> ViewOf(bool hashed) {
  return TreeModel()->FindTable("DB", "Node")->View("", nullptr, hashed ? "ID" : "");
}

void BM_Open(benchmark::State& state) {
  auto view = ViewOf(state.range(0) != 0);
  for (auto _ : state) {
    TZEBDataSource ds;
    ds.GetViewNodes().AddByForeignKey(view);
    ds.Open();
    benchmark::DoNotOptimize(ds.GetRowNodes().GetCount());
    ds.Close();
  }
  state.SetItemsProcessed(state.iterations() * kRoots * (kChildren + 1));
}

void BM_RefreshAfterOneChange(benchmark::State& state) {
  auto view = ViewOf(state.range(0) != 0);
  TZEBDataSource ds;
  ds.GetViewNodes().AddByForeignKey(view);
  ds.Open();
  auto record = TreeModel()->FindTable("DB", "Node")->ByID(2);  // a child of root 1
  int parent = 1;
  for (auto _ : state) {
    parent = parent == 1 ? 101 : 1;  // roots have ids 1, 101, 201, ...
    record->SetAsInteger(1, parent);
    benchmark::DoNotOptimize(ds.GetRowNodes().GetCount());
  }
  if (ds.GetRowNodes().GetCount() != kRoots * (kChildren + 1)) state.SkipWithError("rows lost");
  ds.Close();
}

BENCHMARK(BM_Open)->ArgName("hashed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAfterOneChange)
    ->ArgName("hashed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
