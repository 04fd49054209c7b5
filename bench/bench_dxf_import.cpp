// Reading the large sample drawing plan_huge.dxf (the --huge plan's first floor fourteen times
// side by side: about 100,000 entities, 15 MB, R2000 with GBK texts):
//   DxflibEmptyHandler  the peer: dxflib parsing the file into a handler that keeps nothing
//   ReadPlan            our reader: the refusal checks, the sanitised pairs through dxflib, the
//                       entity records in world coordinates
//   ImportPlan          the whole import: read, converted into a drawing without index (as
//                       the import command builds it)
//   SaveCADI/<xml>      the imported drawing written as a drawing file (".CADI"), binary (0)
//                       or XML (1), through the atomic replace of a file
//   LoadCADI/<xml>      that file read into an indexed drawing, as a comparison's side takes
//                       it back

#include <benchmark/benchmark.h>
#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/dialogs.h"
#include "cad/cad_container.h"
#include "cad/cad_converter.h"
#include "cad/cadi_file.h"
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

// The imported plan, made once for the drawing-file benchmarks.
mxt::TMXTCADEdoContainer& ImportedPlan() {
  static mxt::TMXTCADEdoContainer drawing(nullptr, true, nullptr, nullptr);
  static const bool imported = [] {
    mxt::TMXTCADConverter converter(&drawing, 1, 1);
    return mxt::MXTCADConverterImpl::ImportCADFile(converter, kPlan, false);
  }();
  (void)imported;
  return drawing;
}

std::string CADIFile(bool asXML) {
  return (std::filesystem::temp_directory_path() /
          (asXML ? "bench_plan_huge_xml.CADI" : "bench_plan_huge.CADI"))
      .string();
}

void SaveCADI(benchmark::State& state) {
  const bool asXML = state.range(0) != 0;
  mxt::TMXTCADEdoContainer& drawing = ImportedPlan();
  if (drawing.GetEdoCount() == 0) state.SkipWithError("plan_huge.dxf did not import");
  for (auto _ : state)
    if (!mxt::TMXTCADIOperator::SaveToFile(CADIFile(asXML), asXML, drawing))
      state.SkipWithError("the drawing file was not written");
  state.counters["objects"] = drawing.GetEdoCount();
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(CADIFile(asXML))) / 1e6;
}
BENCHMARK(SaveCADI)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void LoadCADI(benchmark::State& state) {
  const bool asXML = state.range(0) != 0;
  if (!std::filesystem::exists(CADIFile(asXML)) &&
      !mxt::TMXTCADIOperator::SaveToFile(CADIFile(asXML), asXML, ImportedPlan()))
    state.SkipWithError("the drawing file was not written");
  int objects = 0;
  for (auto _ : state) {
    mxt::TMXTCADEdoContainer drawing(nullptr, false, nullptr, nullptr);
    if (!mxt::TMXTCADIOperator::LoadFromFile(CADIFile(asXML), drawing, 1))
      state.SkipWithError("the drawing file was not read");
    objects = drawing.GetEdoCount();
    state.PauseTiming();
    drawing.Clear();
    state.ResumeTiming();
  }
  state.counters["objects"] = objects;
}
BENCHMARK(LoadCADI)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
