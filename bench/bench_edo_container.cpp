// Loading the large sample takeoff model (about 10,000 elements a side) into element
// containers: every element built from its rows, prepared in calculation order and put into
// the box tree; then both sides side by side, as a comparison opens them, with every
// element's quantity body built (its solid less the neighbours the shipped dictionary
// deducts), once through the exact solid kernel alone (prism_path 0) and once with upright
// prisms subtracted in the plane (prism_path 1). The models are the large sample of samplegen,
// written once per run into a temporary folder; reading the model files is not timed in the first,
// timed in the second. The second checks its figures (untimed): every body asked for again
// comes from the element's cache with the same volume to the bit (cache_mismatches), and when
// both paths ran, the prism path's volume of every body equals the exact path's to the bit
// (differ_from_exact).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/table.h"
#include "geom/solid_polyhedron.h"
#include "geom/solid_prism.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/generic_elements.h"
#include "platform/engine_loader.h"
#include "platform/heap_policy.h"
#include "samplegen/sample_side.h"

namespace {

namespace fs = std::filesystem;

// The heap policy the program sets at start (freed memory kept for the next use);
// BENCH_DEFAULT_HEAP=1 measures with the C library's own.
const bool kHeapPolicy = std::getenv("BENCH_DEFAULT_HEAP") == nullptr && base::KeepFreedHeap();

const fs::path& BinDir() {
  static const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
  return dir;
}

const fs::path& LargeSample() {
  static const fs::path folder = [] {
    const fs::path out =
        fs::temp_directory_path() / ("zeb_bench_large_sample_" + std::to_string(getpid()));
    fs::remove_all(out);
    const std::string command =
        (BinDir() / "samplegen").string() + " --large --seed 1 " + out.string();
    if (std::system(command.c_str()) != 0) std::abort();
    return out;
  }();
  static const struct TCleanUp {
    ~TCleanUp() { fs::remove_all(folder); }
  } cleanUp;
  return folder;
}

// CPU time of the calling thread: on a shared machine it varies far less than the clock.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::shared_ptr<zeb::IZEBModel> Load(zeb::IZEBEngine& engine, const fs::path& file) {
  auto model = engine.CreateModel(false);
  engine.GetLoader()->Load(file.string(), *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

void BM_LoadLargeSample(benchmark::State& state) {
  mxt::MXTElementModelStartup::Initialize();
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  const fs::path file = LargeSample() / "A" / "ProjData.ZEB";
  std::int64_t elements = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = Load(*engine, file);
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

// The volume of every element's body of the last run of each path, in iteration order (0
// without a body): the prism path's bodies are checked against the exact path's when both ran.
std::vector<double> gPathVolumes[2];

void BM_LoadLargePairWithBodies(benchmark::State& state) {
  mxt::MXTElementModelStartup::Initialize();
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  std::int64_t elements = 0, bodies = 0, failed = 0, cacheMismatches = 0;
  double volume = 0, bodySeconds = 0, bodyCpuSeconds = 0, openCpuSeconds = 0;
  std::vector<double>& volumes = gPathVolumes[state.range(0) != 0];
  const std::string sysInfo = (BinDir() / "data" / "SysInfo.ZEB").string();
  geom::SetPrismBooleans(state.range(0) != 0);
  for (auto _ : state) {
    elements = bodies = failed = cacheMismatches = 0;
    volume = bodySeconds = bodyCpuSeconds = openCpuSeconds = 0;
    volumes.clear();
    std::unique_ptr<samplegen::TSampleSide> sides[2];
    for (int s = 0; s < 2; ++s) {
      const fs::path file = LargeSample() / (s == 0 ? "A" : "B") / "ProjData.ZEB";
      const double openStart = ThreadCpuSeconds();
      sides[s] = std::make_unique<samplegen::TSampleSide>(*engine, file.string(), sysInfo, s == 0);
      openCpuSeconds += ThreadCpuSeconds() - openStart;
      auto it = sides[s]->Container().CreateIteratorAll();
      for (it->First(); !it->Eof(); it->Next()) {
        ++elements;
        auto* edo = dynamic_cast<mxt::TMXTCustomModelEdo*>(it->Current());
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        double v = 0;
        try {
          if (auto body = edo ? edo->BuildCalcBody(false, false, 0) : nullptr) {
            ++bodies;
            v = body->GetVolume();
          }
        } catch (const std::exception&) {
          ++failed;  // counted, so that a figure without real bodies shows as such
        }
        bodySeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bodyCpuSeconds += ThreadCpuSeconds() - cpuStart;
        volume += v;
        volumes.push_back(v);
      }
    }
    state.PauseTiming();  // not part of loading: the check of the kept bodies, freeing
    // Asked again, every body comes from the element's cache, the same to the bit.
    std::size_t k = 0;
    for (auto& side : sides) {
      auto it = side->Container().CreateIteratorAll();
      for (it->First(); !it->Eof(); it->Next(), ++k) {
        auto* edo = dynamic_cast<mxt::TMXTCustomModelEdo*>(it->Current());
        double again = 0;  // a body that failed fails again, as 0
        try {
          auto body = edo ? edo->BuildCalcBody(false, false, 0) : nullptr;
          again = body ? body->GetVolume() : 0;
        } catch (const std::exception&) {
        }
        if (std::memcmp(&again, &volumes[k], sizeof again) != 0) ++cacheMismatches;
      }
    }
    for (auto& side : sides) side.reset();
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["bodies"] = static_cast<double>(bodies);
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["m3"] = volume * 1e-9;
  state.counters["cache_mismatches"] = static_cast<double>(cacheMismatches);
  // Bodies of the prism path whose volume differs from the exact path's (bit for bit) and
  // the largest difference, when both paths ran in this process.
  if (state.range(0) != 0 && gPathVolumes[0].size() == volumes.size()) {
    std::int64_t differ = 0;
    double largest = 0;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      if (std::memcmp(&volumes[i], &gPathVolumes[0][i], sizeof(double)) != 0) ++differ;
      largest = std::max(largest, std::fabs(volumes[i] - gPathVolumes[0][i]));
    }
    state.counters["differ_from_exact"] = static_cast<double>(differ);
    state.counters["largest_diff_mm3"] = largest;
  }
  // The share of the time spent building the bodies (solids and their deductions), apart
  // from opening the two sides; and the thread's CPU time for the bodies and for opening:
  // their ratio stays put when other work slows the whole machine.
  state.counters["bodies_ms"] = bodySeconds * 1e3;
  state.counters["bodies_cpu_ms"] = bodyCpuSeconds * 1e3;
  state.counters["open_cpu_ms"] = openCpuSeconds * 1e3;
  state.counters["kept_heap"] = kHeapPolicy;
  geom::SetPrismBooleans(true);
}
BENCHMARK(BM_LoadLargePairWithBodies)
    ->ArgName("prism_path")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Every wall and column body of the large sample's two sides (types 0, 1, 3, 25 to 28 and
// 86: walls, piers, insulating walls and layers, columns, tie columns, caps and bases), built
// by their own classes (real:1) and by the placeholder class that stood in for them before
// (real:0) on the same elements. Only building the bodies is timed; opening the sides is not.
void BM_WallAndColumnBodies(benchmark::State& state) {
  mxt::MXTElementModelStartup::Initialize();
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  const std::string sysInfo = (BinDir() / "data" / "SysInfo.ZEB").string();
  static constexpr int kTypes[] = {0, 1, 3, 25, 26, 27, 28, 86};
  const bool real = state.range(0) != 0;
  // The placeholders stand in for the real classes while this run lasts.
  std::vector<std::pair<int, std::unique_ptr<mxt::TMXTEDOClass>>> previous;
  if (!real)
    for (int type : kTypes)
      previous.emplace_back(
          type, mxt::MXTElementDrawObj::ExchangeEDOClass(
                    type, std::make_unique<mxt::TMXTEDOClass>(
                              mxt::MXTElementDrawObj::EDOClassOf<mxt::TMXTPlainModelEdo>(
                                  "TMXTPlainModelEdo"))));
  std::int64_t bodies = 0, failed = 0, walls = 0, columns = 0;
  double volume = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bodies = failed = walls = columns = 0;
    volume = 0;
    std::unique_ptr<samplegen::TSampleSide> sides[2];
    std::vector<mxt::TMXTCustomModelEdo*> elements;
    for (int s = 0; s < 2; ++s) {
      const fs::path file = LargeSample() / (s == 0 ? "A" : "B") / "ProjData.ZEB";
      sides[s] = std::make_unique<samplegen::TSampleSide>(*engine, file.string(), sysInfo, s == 0);
      auto it = sides[s]->Container().CreateIteratorAll();
      for (it->First(); !it->Eof(); it->Next()) {
        const int type = it->Current()->GetElementTypeID();
        if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) continue;
        if (auto* edo = dynamic_cast<mxt::TMXTCustomModelEdo*>(it->Current())) {
          elements.push_back(edo);
          (type <= 3 || type == 86 ? walls : columns)++;
        }
      }
    }
    state.ResumeTiming();
    for (mxt::TMXTCustomModelEdo* edo : elements) {
      try {
        if (auto body = edo->BuildCalcBody(false, false, 0)) {
          ++bodies;
          volume += body->GetVolume();
        }
      } catch (const std::exception&) {
        ++failed;
      }
    }
    state.PauseTiming();  // freeing the elements is not part of building
    for (auto& side : sides) side.reset();
    state.ResumeTiming();
  }
  for (auto& [type, edoClass] : previous)
    mxt::MXTElementDrawObj::ExchangeEDOClass(type, std::move(edoClass));
  state.counters["walls"] = static_cast<double>(walls);
  state.counters["columns"] = static_cast<double>(columns);
  state.counters["bodies"] = static_cast<double>(bodies);
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["m3"] = volume * 1e-9;
}
BENCHMARK(BM_WallAndColumnBodies)
    ->ArgName("real")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
