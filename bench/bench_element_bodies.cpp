// The calculation bodies of every beam, slab, door and window of the large sample's side A
// (about 10,000 elements): each element's solid less the neighbours the shipped dictionary
// deducts, built by the element classes (box query, deduction rules, partner bodies,
// subtraction; slabs cut their through-going partners in the plan and build the slab once).
// Beside it, in the same run, the same subtractions done directly with the geometry layer:
// every element's own solid and the solids of its deducted partners, found once beforehand,
// subtracted one by one with the Boolean operator. Both report the summed volume, so a
// figure with wrong bodies shows as such.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/record.h"
#include "engine/table.h"
#include "geom/solid_boolean.h"
#include "geom/solid_polyhedron.h"
#include "large_sample_side.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/list_wrapper.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/deduction.h"
#include "model/elements/element_model_startup.h"
#include "platform/engine_loader.h"
#include "samplegen/sample_side.h"

namespace {

bool Measured(int type) {
  return type == 4 || type == 5 || type == 15 || type == 19;
}

// The large sample's side A, opened once with its elements.
struct TSide {
  bench::TLargeSampleSide Sample{"zeb_bench_bodies_"};
  std::vector<mxt::TMXTCustomModelEdo*> Elements;  // beams, slabs, doors and windows

  TSide() {
    auto it = Sample.Side->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (auto* edo = dynamic_cast<mxt::TMXTCustomModelEdo*>(it->Current());
          edo && Measured(edo->GetElementTypeID()))
        Elements.push_back(edo);
  }
};

TSide& Large() {
  static TSide side;
  return side;
}

// One element's own solid and the solids of the partners deducted from it.
struct TSubtraction {
  std::unique_ptr<geom::THVNPolyhedron3d> Own;
  std::vector<std::unique_ptr<geom::THVNPolyhedron3d>> Cuts;
};

std::vector<TSubtraction> CollectSubtractions(TSide& side) {
  std::vector<TSubtraction> all;
  auto reference = mxt::MXTElementDrawObj::GetReferenceManager();
  for (mxt::TMXTCustomModelEdo* edo : side.Elements) {
    TSubtraction s;
    s.Own = edo->Build3DBody(false, 0);
    auto* boxTree = mxt::TMXTCustomModelEdo::BoxTreeOf(*edo);
    auto table = edo->GetEDORecord()->Table();
    const auto types = reference->GetDeductTypes(edo->GetElementTypeID());
    auto ids = boxTree->Query(edo->GetBox(), true);
    for (int i = 0; ids && i < ids->Count(); ++i) {
      auto row = table->ByID(static_cast<std::int32_t>(ids->Get(i)));
      mxt::TMXTElementDrawObj* partner = row ? mxt::MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
      auto* model = dynamic_cast<mxt::TMXTCustomModelEdo*>(partner);
      if (!model || !types.Contains(partner->GetElementTypeID()) || partner->GetTag() == -1 ||
          !mxt::MXTDeduction::DeductionApplies(*edo, *partner, nullptr))
        continue;
      if (auto cut = model->BuildCalcBody(true, false, mxt::MXTDeduction::GetHostThickness(edo, 0)))
        s.Cuts.push_back(std::move(cut));
    }
    all.push_back(std::move(s));
  }
  return all;
}

void BM_ElementClassBodies(benchmark::State& state) {
  TSide& side = Large();
  double volume = 0;
  std::int64_t failed = 0;
  std::map<int, double> seconds;  // by element type, over the iterations
  for (auto _ : state) {
    volume = 0;
    failed = 0;
    for (mxt::TMXTCustomModelEdo* edo : side.Elements) {
      const auto start = std::chrono::steady_clock::now();
      edo->RebuildSceneObject(edo);  // forgets the cached body: every one is built again
      auto body = edo->BuildCalcBody(false, false, 0);
      if (body)
        volume += body->GetVolume();
      else
        ++failed;
      seconds[edo->GetElementTypeID()] +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  // Where the time goes, per iteration: beams, slabs, doors and windows.
  for (auto [type, name] :
       {std::pair{15, "beams_ms"}, {19, "slabs_ms"}, {4, "doors_ms"}, {5, "windows_ms"}})
    state.counters[name] = seconds[type] * 1e3 / static_cast<double>(state.iterations());
  state.counters["elements"] = static_cast<double>(side.Elements.size());
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["m3"] = volume * 1e-9;
}
BENCHMARK(BM_ElementClassBodies)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GeometrySubtractions(benchmark::State& state) {
  TSide& side = Large();
  static const std::vector<TSubtraction> subtractions = CollectSubtractions(side);
  double volume = 0;
  std::int64_t cuts = 0, failed = 0;
  for (auto _ : state) {
    volume = 0;
    cuts = failed = 0;
    for (const TSubtraction& s : subtractions) {
      if (!s.Own) continue;
      auto body = s.Own->Clone();
      bool ok = true;
      for (const auto& cut : s.Cuts) {
        ++cuts;
        ok = ok && geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut,
                                                                    geom::TBoolOp::Subtract, 1);
      }
      if (ok)
        volume += body->GetVolume();
      else
        ++failed;
    }
  }
  state.counters["elements"] = static_cast<double>(subtractions.size());
  state.counters["cuts"] = static_cast<double>(cuts);
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["m3"] = volume * 1e-9;
}
BENCHMARK(BM_GeometrySubtractions)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
