// The element difference table of a wall type with 10,000 elements a side: the element-level
// difference filter, the amplitude sort and the table build (BuildData with both), beside a
// plain depth-first walk over the same groups that tests the same rounded condition and
// collects the rows to show. The comparison run that builds the groups from the samples is
// not in the program yet, so the groups are generated: 20 floors of 500 elements with two
// drawn elements each, three quantities per drawn element.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "compare/report_rules.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "ui/results/sort_controllers.h"
#include "ui/results/visible_controllers.h"

namespace {

using namespace vpq::results;
using vpq::TVPQEDOCompareQtyRecord;
namespace VPQCommon = vpq::VPQCommon;

// Both the table's filter and the plain walk read this value, so changing it here keeps the two
// sides testing the same condition.
constexpr double kThreshold = 1;

std::shared_ptr<zeb::IZEBModel> ComparisonModel() {
  std::shared_ptr<zeb::IZEBEngine> engine;
  ZEBCreateEngine(&engine);
  auto model = engine->CreateModel(true);
  engine->GetLoader()->Load(base::GetExePath() + "data/VPQ/ProjData.ZEB", *model);
  model->SetState(zeb::TZEBState::Ready);
  model->TakePendingCommand();
  return model;
}

// EDOs owns the drawn-element groups, while the element groups above them hold plain pointers to
// them. EDOs is declared before Provider, so it is destroyed after it and those pointers stay
// valid while the provider is torn down.
struct TWall {
  std::vector<std::unique_ptr<TVPQEDOCompareReportQtys>> EDOs;
  TVPQEntReportQtyGridProvider Provider{ComparisonModel(),
                                        [](auto&, auto&, auto&) { return true; }};
  TVPQEntTypeCompareReportQtys* Root = nullptr;

  // Returns one group holding three records that differ only in quantity. Both sides carry the
  // same element name and ID, so each row describes a matched pair with two amounts to compare.
  std::unique_ptr<TVPQEDOCompareReportQtys> MakeEDO(int floor, int element, int n) {
    const char* codes[] = {"TJ", "MB", "CD"};
    const char* names[] = {"体积", "模板面积", "长度"};
    std::vector<TVPQEDOCompareQtyRecord> rows;
    for (int q = 0; q < 3; ++q) {
      TVPQEDOCompareQtyRecord r;
      r.IsBill = true;
      r.ElementTypeID = 1;
      r.ElementTypeName = "墙";
      r.FloorID = floor;
      r.FloorKey = std::to_string(floor);
      r.ElementNameA = r.ElementNameB = "Q" + std::to_string(element);
      r.ElementIDA = r.ElementIDB = element;
      // The group uses two IDs, n and n + 1, which is why the constructor advances n by 2 per
      // drawn element: no ID is used twice.
      r.EDOIDsA = std::to_string(n);
      r.EDOIDsB = std::to_string(n + 1);
      r.SortNoA = r.SortNoB = element;
      r.QtyKey = codes[q];
      r.QtyName = names[q];
      r.QtyID = q;
      // The remainder lies in 0..96, so the amount lies between 0 and about 13.71. The divisor is
      // a double on purpose: n = 2, q = 0 gives 27 / 7.0 = 3.857, where an integer division would
      // give 3.
      r.AuditQty = (n * 7919 + q) % 97 / 7.0;
      r.SubmittedQty = (n * 104729 + q) % 89 / 7.0;
      r.Key = r.EDOIDsA + "/" + r.EDOIDsB;
      // The row key extends the group key with the quantity code, so the three rows of one group
      // stay distinct: n = 4 gives "4/5;TJ", "4/5;MB" and "4/5;CD".
      r.RowKey = r.Key + ";" + codes[q];
      rows.push_back(r);
    }
    auto edo = std::make_unique<TVPQEDOCompareReportQtys>(rows);
    edo->Visible = true;
    return edo;
  }

  TWall() {
    std::unique_ptr<TVPQEntTypeCompareReportQtys> type;
    int n = 0;
    for (int f = 0; f < 20; ++f) {
      TVPQFloorCompareReportQtys* floor = nullptr;
      for (int e = 0; e < 500; ++e) {
        TVPQElementCompareReportQtys* element = nullptr;
        for (int d = 0; d < 2; ++d, n += 2) {
          // The reference is to the heap object, not to the vector's slot, so it stays valid when
          // EDOs grows and moves its pointers.
          auto& edo = *EDOs.emplace_back(MakeEDO(f, f * 500 + e, n));
          // At each level the first drawn element creates the group and later ones are added to
          // it. The creating one is already passed in, so adding it again would count it twice.
          if (!type)
            type = TVPQEntTypeCompareReportQtys::CreateFrom(edo);
          else
            type->AddEDOGroup(edo);
          if (!floor)
            floor = type->AddChild(std::make_unique<TVPQFloorCompareReportQtys>(edo));
          else if (d > 0 || e > 0)
            floor->AddEDOGroup(edo);
          if (!element)
            element = floor->AddChild(std::make_unique<TVPQElementCompareReportQtys>(edo, nullptr));
          else
            element->AddEDOGroup(edo, nullptr);
          // The owner can be set only here, once the element group is sure to exist.
          edo.SetOwner(element);
        }
      }
    }
    // The plain pointer is taken before the move, which leaves type empty. The provider owns the
    // tree from then on.
    Root = type.get();
    Provider.AddGroup(std::move(type));
    Provider.SetEntTypeGroup(Root);
  }

  // Resets the visible flags on all four levels, so that a filter pass starts from the full table
  // and not from what the previous pass left hidden.
  void ShowAll() {
    Root->Visible = true;
    for (auto& floor : Root->Children) {
      floor->Visible = true;
      for (auto& element : floor->Children) {
        element->Visible = true;
        for (auto* edo : element->Children) edo->Visible = true;
      }
    }
  }
};

// The tree is built once, on the first call, and shared by the benchmarks. Flags and row order
// that one of them changes are therefore seen by the next.
TWall& Wall() {
  static TWall wall;
  return wall;
}

// The frame's lists and parameters: |体积| > 1 at element level, amplitude sort of 体积.
struct TTable {
  TVPQQtyVisibleControllers Filters;
  TVPQFilterParamsContainer FilterParams;
  TVPQQtySortControllers Sorts;
  TVPQSortParamsContainer SortParams;

  TTable() {
    RegisterElementVisibleControllers(Filters, nullptr);
    auto& diff = *FilterParams.QtyDiff;
    diff.Active = true;
    diff.QtyName = "体积";
    diff.DiffLevel = 2;
    diff.DiffValue = kThreshold;
    // Comes after the parameters are filled in, because it sets up the registered controllers from
    // them.
    PrepareElementVisibleControllers(Filters, FilterParams);
    RegisterQtySortControllers(Sorts);
    SortParams.AmpSort.Active = true;
    SortParams.AmpSort.QtyName = "体积";
  }
  void Sort(bool descending) {
    // The direction is written before PrepareQtySort runs, since the sort is prepared afresh from
    // SortParams on each call.
    SortParams.AmpSort.Descending = descending;
    Sorts.SortElementTable(Wall().Provider, PrepareQtySort(Sorts, SortParams));
  }
};

void ElementDiffFilter(benchmark::State& state) {
  auto& wall = Wall();
  TTable table;
  for (auto _ : state) {
    wall.ShowAll();
    table.Filters.ApplyToGroups(wall.Provider);
  }
  state.counters["rows"] = wall.Root->GetRowCount();
}

void AmplitudeSort(benchmark::State& state) {
  TTable table;
  bool descending = false;
  // The direction flips on each pass, so a sort does not simply meet rows already in the order it
  // wants.
  for (auto _ : state) table.Sort(descending = !descending);
}

void FilterSortAndBuild(benchmark::State& state) {
  auto& wall = Wall();
  TTable table;
  bool descending = false;
  for (auto _ : state) {
    wall.Provider.BuildData(
        "墙", [&] { table.Filters.ApplyToGroups(wall.Provider); },
        [&] { table.Sort(descending = !descending); });
    benchmark::DoNotOptimize(wall.Provider.GetRowCount());
  }
  state.counters["rows"] = wall.Provider.GetRowCount();
}

// The peer: one walk testing each element's rounded difference of 体积 and collecting the
// groups of the rows to show.
void PlainWalk(benchmark::State& state) {
  auto& wall = Wall();
  std::vector<const void*> rows;
  for (auto _ : state) {
    rows.clear();
    rows.push_back(wall.Root);
    for (const auto& floor : wall.Root->Children) {
      // Remembers where the floor's row goes. The row is added before it is known whether one of
      // the floor's elements will pass.
      const std::size_t floorAt = rows.size();
      rows.push_back(floor.get());
      for (const auto& element : floor->Children) {
        // Starts as true, so an element without a 体积 record is kept.
        bool passes = true;
        for (const auto& item : element->Records)
          if (item->Rec.QtyName == "体积") {
            // The difference is formatted to text and read back, so the test sees the rounded
            // value. Text that does not parse counts as 0 and fails the test.
            const double diff = base::StrToFloatDef(
                VPQCommon::FormatQty(item->Rec.AuditQty - item->Rec.SubmittedQty), 0);
            // The small margin keeps a difference equal to the threshold out: 1.0 leaves 0 and
            // fails, -2.0 leaves 1 and passes.
            passes = passes && std::fabs(diff) - kThreshold > 1e-5;
          }
        if (!passes) continue;
        rows.push_back(element.get());
        for (const auto* edo : element->Children) rows.push_back(edo);
      }
      // If nothing followed the floor's own row, that row is taken back: with floorAt = 1 and a
      // size of 2, the list shrinks to 1.
      if (rows.size() == floorAt + 1) rows.resize(floorAt);
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}

BENCHMARK(ElementDiffFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(AmplitudeSort)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterSortAndBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace
