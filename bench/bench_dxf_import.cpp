// Reading the large sample drawing plan_huge.dxf (the --huge plan's first floor fourteen times
// side by side: about 100,000 entities, 15 MB, R2000 with GBK texts):
//   DxflibEmptyHandler  the peer: dxflib parsing the file into a handler that keeps nothing
//   ReadPlan            our reader: the refusal checks, the sanitised pairs through dxflib, the
//                       entity records in world coordinates
//   ImportPlan          the whole import: read, converted into a drawing without index (as
//                       the import command builds it)

#include <benchmark/benchmark.h>
#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <string>

#include "cad/cad_container.h"
#include "cad/cad_converter.h"
#include "cad/dxf_reader.h"

namespace {

const std::string kPlan = std::string(ZEB_PLANS_DIR) + "/plan_huge.dxf";

void DxflibEmptyHandler(benchmark::State& state) {
  for (auto _ : state) {
    DL_CreationAdapter handler;
    DL_Dxf dxf;
    if (!dxf.in(kPlan, &handler)) state.SkipWithError("plan_huge.dxf is missing");
  }
}
BENCHMARK(DxflibEmptyHandler)->Unit(benchmark::kMillisecond);

void ReadPlan(benchmark::State& state) {
  std::size_t entities = 0;
  for (auto _ : state) entities = mxt::MXTDXFReader::ReadFile(kPlan, false).Entities.size();
  state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(ReadPlan)->Unit(benchmark::kMillisecond);

void ImportPlan(benchmark::State& state) {
  int objects = 0;
  for (auto _ : state) {
    mxt::TMXTCADEdoContainer drawing(nullptr, true, nullptr, nullptr);
    mxt::TMXTCADConverter converter(&drawing, 1, 1);
    if (!mxt::MXTCADConverterImpl::ImportCADFile(converter, kPlan, false))
      state.SkipWithError("the import failed");
    objects = drawing.GetEdoCount();
    state.PauseTiming();
    drawing.Clear();
    state.ResumeTiming();
  }
  state.counters["objects"] = objects;
}
BENCHMARK(ImportPlan)->Unit(benchmark::kMillisecond);

}  // namespace
