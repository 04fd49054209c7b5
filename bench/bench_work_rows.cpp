// The floor-level work-quantity filter followed by the rebuild of the bill rows, beside a
// plain depth-first walk over the same records that tests the same condition and collects
// row pointers. The comparison run that fills the bill trees from the samples is not in the
// program yet, so the trees are generated: 1,000 bill items, 5 floors each, 4 elements per
// floor and 2 drawn elements per element (67,000 records).

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>

#include "ui/results/row_bind.h"
#include "ui/results/work_filter.h"

namespace {

using namespace vpq;

struct TTrees {
  TVPQTempWorkDataPool Pool;
  std::deque<TVPQBillCompareWorkQtyRecord> Items;
  std::deque<TVPQFloorCompareBQWorkQtyRecord> Floors;
  std::deque<TVPQEntCompareBQWorkQtyRecord> Ents;
  std::deque<TVPQEDOCompareBQWorkQtyRecord> EDOs;

  template <class R>
  static R& Fill(R& r, int n) {
    r.Key = std::to_string(n);
    r.AuditQty = (n * 7919) % 97 / 3.0;
    r.SubmittedQty = (n * 104729) % 89 / 3.0;
    return r;
  }

  TTrees() {
    int n = 0;
    for (int i = 0; i < 1000; ++i) {
      auto& item = Fill(Items.emplace_back(), n++);
      Pool.Array(TVPQPoolArray::Bill).Add(&item);
      for (int f = 0; f < 5; ++f) {
        auto& floor = Fill(Floors.emplace_back(), n++);
        item.ModelA.Children.push_back(&floor);
        for (int e = 0; e < 4; ++e) {
          auto& ent = Fill(Ents.emplace_back(), n++);
          floor.Children.push_back(&ent);
          for (int d = 0; d < 2; ++d) ent.Children.push_back(&Fill(EDOs.emplace_back(), n++));
        }
      }
    }
  }
};

TTrees& Trees() {
  static TTrees trees;
  return trees;
}

constexpr double kThreshold = 10;

void FloorFilterAndRebuild(benchmark::State& state) {
  auto& trees = Trees();
  TVPQWorkRowFlags flags;
  TVPQWorkQtyFilter filter(trees.Pool, true, flags);
  filter.Params() = {.Active = true, .DiffLevel = 1, .DiffValue = kThreshold};
  TVPQBillBindData bind(trees.Pool, flags);
  for (auto _ : state) {
    flags.ShowAll();
    filter.Apply();
    bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
    benchmark::DoNotOptimize(bind.Rows().size());
  }
  state.counters["rows"] = static_cast<double>(bind.Rows().size());
}

// The two halves alone: the filter, and the rebuild of every row.
void FloorFilterOnly(benchmark::State& state) {
  auto& trees = Trees();
  TVPQWorkRowFlags flags;
  TVPQWorkQtyFilter filter(trees.Pool, true, flags);
  filter.Params() = {.Active = true, .DiffLevel = 1, .DiffValue = kThreshold};
  for (auto _ : state) filter.Apply();
}

void RebuildOnly(benchmark::State& state) {
  auto& trees = Trees();
  TVPQWorkRowFlags flags;
  TVPQBillBindData bind(trees.Pool, flags);
  for (auto _ : state) {
    bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
    benchmark::DoNotOptimize(bind.Rows().size());
  }
  state.counters["rows"] = static_cast<double>(bind.Rows().size());
}

// The peer: one walk that tests each floor's rounded difference and collects the records of
// the rows to show.
void PlainWalk(benchmark::State& state) {
  auto& trees = Trees();
  std::vector<const void*> rows;
  for (auto _ : state) {
    rows.clear();
    for (const auto& item : trees.Items) {
      const std::size_t itemAt = rows.size();
      rows.push_back(&item);
      rows.push_back(&item.ModelA);
      bool any = false;
      for (const auto* floor : item.ModelA.Children) {
        const double diff = std::round((floor->AuditQty - floor->SubmittedQty) * 1e4) / 1e4;
        if (!(std::fabs(diff) - kThreshold > 1e-5)) continue;
        any = true;
        rows.push_back(floor);
        for (const auto* ent : floor->Children) {
          rows.push_back(ent);
          for (const auto* edo : ent->Children) rows.push_back(edo);
        }
      }
      if (!any) rows.resize(itemAt);
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}

BENCHMARK(FloorFilterAndRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorFilterOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(RebuildOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace
