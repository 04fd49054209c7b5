// Relating the elements of the two sides of the large sample comparison (about 10,000
// elements a side, two floor pairs): the relation builder's passes over the adapters'
// spatial queries, beside a brute-force pairing that scans every element of the other side's
// floors for a box of the same type that overlaps. The comparison project is opened once per
// run from the large sample's ".KVT" (written into a temporary folder), side A moved onto
// side B's base point and both adapter containers built before timing.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/dialogs.h"
#include "compare/edo_adapter_intf.h"
#include "compare/edo_relation_builder.h"
#include "compare/floor_pairs.h"
#include "compare/shape_compare.h"
#include "compare/vpq_project.h"
#include "framework/sys_model_manager.h"
#include "large_comparison.h"
#include "model/core/edo_container.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/takeoff_project.h"

namespace {

using bench::TLargeComparison;

// Side A is moved onto side B's base point once, as the run does before relating.
TLargeComparison& Large() {
  static TLargeComparison comparison("zeb_bench_relations_");
  static const bool shifted = [] {
    vpq::ShiftContainer(comparison.Project->GetOriginOffset(),
                        *comparison.Project->GetProjectA()->GetEDOContainer(), nullptr);
    return true;
  }();
  (void)shifted;
  return comparison;
}

bool BoxesMeet(const mxt::TMXTBox3d& a, const mxt::TMXTBox3d& b) {
  return a.MinX < b.MaxX && b.MinX < a.MaxX && a.MinY < b.MaxY && b.MinY < a.MaxY &&
         a.MinZ < b.MaxZ && b.MinZ < a.MaxZ;
}

void BM_RelationBuilder(benchmark::State& state) {
  auto& large = Large();
  int results = 0, paired = 0;
  for (auto _ : state) {
    auto container = vpq::TVPQEdoRelationBuilder::Build(
        *large.Project, vpq::TVPQEdoRelationBuilder::PlainResult, nullptr, large.Captions);
    results = container->Count();
    paired = 0;
    for (int i = 0; i < results; ++i)
      if (!container->GetItem(i)->GetItemA()->IsEmpty() &&
          !container->GetItem(i)->GetItemB()->IsEmpty())
        ++paired;
  }
  state.counters["elementsA"] = large.Project->GetEdoContainerA()->Count();
  state.counters["elementsB"] = large.Project->GetEdoContainerB()->Count();
  state.counters["results"] = results;
  state.counters["paired"] = paired;
}
BENCHMARK(BM_RelationBuilder)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every element of A against every element of B on the pair's floors: same type, boxes
// overlapping; with the argument 1 such pairs must also pass the builder's same-kind test.
void BM_BruteForceBoxPairing(benchmark::State& state) {
  const bool match = state.range(0) != 0;
  auto& large = Large();
  auto a = large.Project->GetEdoContainerA();
  auto b = large.Project->GetEdoContainerB();
  std::int64_t pairs = 0;
  for (auto _ : state) {
    pairs = 0;
    for (const std::string& caption : large.Captions) {
      auto pair = large.Project->GetFloorContainer()->FindByCaption(caption);
      const vpq::TVPQAdapterList listA = a->GetAdaptersOnFloors(pair->NamesA(), {});
      const vpq::TVPQAdapterList listB = b->GetAdaptersOnFloors(pair->NamesB(), {});
      std::vector<mxt::TMXTBox3d> boxesB;
      boxesB.reserve(listB.size());
      for (const auto& y : listB) boxesB.push_back(y->GetBox());
      for (const auto& x : listA) {
        const mxt::TMXTBox3d box = x->GetBox();
        const int type = x->GetElementTypeID();
        for (std::size_t j = 0; j < listB.size(); ++j)
          if (listB[j]->GetElementTypeID() == type && BoxesMeet(box, boxesB[j]) &&
              (!match || x->IsMatch(listB[j].get(), false)))
            ++pairs;
      }
    }
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_BruteForceBoxPairing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
