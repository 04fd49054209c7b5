// Opening a side of the large sample pair written at data level 9.40: upgraded in memory (the
// template of its rule, the preparation steps, the schema difference, the refresh, the version
// steps with the factual elements, the after-load pass) beside the plain open of the same file
// without the open check. The ratio of the two is the cost of the upgrade.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "base/dialogs.h"
#include "large_comparison.h"
#include "framework/project_file_mgr.h"
#include "framework/sys_model_manager.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/project_upgrader.h"
#include "projects/takeoff_project.h"

namespace {

namespace fs = std::filesystem;

struct TOlderSample {
  fs::path Folder;
  fs::path SideA;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs;

  TOlderSample() {
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    Folder = fs::temp_directory_path() / ("bench_upgrade_" + std::to_string(getpid()));
    fs::remove_all(Folder);
    const fs::path sample = Folder / "sample";
    const std::string command = (bin / "samplegen").string() +
                                " --large --seed 1 --level 9.040 --build 752 " + sample.string();
    if (std::system(command.c_str()) != 0) std::abort();
    SideA = sample / "A.MXT9";
    Dialogs = bench::StartProgramIn(Folder, sample);
    // The rules' templates the program ships (no archive of templates).
    mxt::TMXTProjectUpgrader::SetTemplateArchive((Folder / "no-archive.cr").string());
    mxt::InstallUpgradeHooks();
  }
  ~TOlderSample() {
    base::SetDialogService(nullptr);
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
};

TOlderSample& Sample() {
  static TOlderSample sample;
  return sample;
}

void OpenSide(benchmark::State& state, bool upgrade) {
  auto& sample = Sample();
  for (auto _ : state) {
    auto project =
        mxt::TMXT2008Project4VPQ::Create(sample.SideA.string(), nullptr, nullptr, upgrade);
    benchmark::DoNotOptimize(project.get());
    state.PauseTiming();
    project.reset();
    state.ResumeTiming();
  }
}

void BM_OlderSidePlainOpen(benchmark::State& state) {
  OpenSide(state, false);
}
BENCHMARK(BM_OlderSidePlainOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OlderSideUpgradedOpen(benchmark::State& state) {
  OpenSide(state, true);
}
BENCHMARK(BM_OlderSideUpgradedOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
