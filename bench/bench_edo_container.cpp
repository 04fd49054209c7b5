// Loading a takeoff model of about 10,000 elements into an element container: every
// element built from its rows, prepared in calculation order and put into the box tree.
// The model is the large sample of samplegen (written once per run into a temporary folder).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/zeb_data_source.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_factory.h"
#include "platform/engine_loader.h"

namespace {

namespace fs = std::filesystem;

const fs::path& LargeSample() {
  static const fs::path file = [] {
    const fs::path out = fs::temp_directory_path() / "zeb_bench_large_sample";
    fs::remove_all(out);
    const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "samplegen";
    const std::string command = tool.string() + " --large --seed 1 " + out.string();
    if (std::system(command.c_str()) != 0) std::abort();
    return out / "A" / "ProjData.ZEB";
  }();
  return file;
}

void BM_LoadLargeSample(benchmark::State& state) {
  mxt::TEdgeInfoFactroy::RegisterEdgeInfos();
  mxt::TFaceElevInfoFactroy::RegisterFaceElevInfos();
  mxt::MXTShape::RegisterShapeFactories();
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  const fs::path& file = LargeSample();
  std::int64_t elements = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = engine->CreateModel(false);
    engine->GetLoader()->Load(file.string(), *model);
    model->SetState(zeb::TZEBState::Ready);
    mxt::TMXTZEBDataSource source;
    source.Model = model;
    state.ResumeTiming();
    {
      mxt::TMXTEDOContainer container(source, true, nullptr, file.string(), nullptr);
      elements = model->FindTable("Business", "ElementDrawObj")->Count();
      state.PauseTiming();  // freeing the elements is not part of loading
    }
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_LoadLargeSample)->Unit(benchmark::kMillisecond);

}  // namespace
