// The whole comparison run on the large sample comparison (about 10,000 elements a side, two
// floor pairs): relations with side A moved and back, evaluation of every pair, element
// groups, the bill difference table, reasons, report rows and merges, as the run entry
// starts it (the floors' earlier results dropped first). Beside it, loading both sides'
// takeoff containers, the step every comparison starts with: opening the comparison
// project.

#include <benchmark/benchmark.h>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/run_entry.h"
#include "large_comparison.h"

namespace {

using bench::TLargeComparison;

TLargeComparison& Large() {
  static TLargeComparison comparison("zeb_bench_run_");
  return comparison;
}

void BM_ComparisonRun(benchmark::State& state) {
  auto& large = Large();
  std::string message;
  for (auto _ : state) {
    vpq::VPQCommon::PrepareRecompute(*large.Project, large.Captions);
    if (!vpq::VPQCollectCalc::RunCollectCalc(*large.Project, nullptr, true, large.Captions,
                                             message))
      state.SkipWithError(message.c_str());
  }
  auto* pool = large.Project->GetCompareDataPool();
  state.counters["elementsA"] = large.Project->GetEdoContainerA()->Count();
  state.counters["elementsB"] = large.Project->GetEdoContainerB()->Count();
  state.counters["billGroups"] = static_cast<double>(pool->ReportGroups(true).size());
  state.counters["billRows"] = pool->Array(vpq::TVPQPoolArray::Bill).GetCount();
}
BENCHMARK(BM_ComparisonRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenBothSides(benchmark::State& state) {
  auto& large = Large();
  const std::string file = (large.Folder / "S.KVT").string();
  for (auto _ : state) {
    auto project = std::make_shared<vpq::TVPQProject>();
    project->Open(file, nullptr, true, true);
    project->GetEdoContainerA();
    project->GetEdoContainerB();
    state.PauseTiming();
    project->Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenBothSides)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
