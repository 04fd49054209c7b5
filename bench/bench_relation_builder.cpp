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
#include "model/core/edo_container.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/takeoff_project.h"

namespace {

namespace fs = std::filesystem;

struct TLargeComparison {
  fs::path Folder;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs;
  std::shared_ptr<vpq::TVPQProject> Project;
  std::vector<std::string> Captions;

  TLargeComparison() {
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    Folder = fs::temp_directory_path() / ("zeb_bench_relations_" + std::to_string(getpid()));
    fs::remove_all(Folder);
    const fs::path sample = Folder / "sample";
    const std::string command =
        (bin / "samplegen").string() + " --large --seed 1 " + sample.string();
    if (std::system(command.c_str()) != 0) std::abort();
    // The program's folders in the temporary folder; the sample's installed rules.
    for (const char* dir : {"config", "data", "docs", "tmp"}) fs::create_directories(Folder / dir);
    ::setenv("TAVELORIX_CONFIG_DIR", (Folder / "config/").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Folder / "data/").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (Folder / "docs/").c_str(), 1);
    ::setenv("TMPDIR", (Folder / "tmp/").c_str(), 1);
    fs::copy_file(sample / "config" / "HKEY_LOCAL_MACHINE.ini",
                  Folder / "config" / "HKEY_LOCAL_MACHINE.ini");
    mxt::MXTElementModelStartup::Initialize();
    mxt::MXTParamModelStartup::Initialize();
    orva::TORVASysModelManager::InstallSysModels();
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
    Dialogs = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Dialogs);
    fs::copy_file(sample / "Sample.KVT", Folder / "S.KVT");
    Project = std::make_shared<vpq::TVPQProject>();
    Project->Open((Folder / "S.KVT").string(), nullptr, true, true);
    vpq::ShiftContainer(Project->GetOriginOffset(), *Project->GetProjectA()->GetEDOContainer(),
                        nullptr);
    Project->GetEdoContainerA();
    Project->GetEdoContainerB();
    for (int i = 0; i < Project->GetFloorContainer()->Count(); ++i)
      Captions.push_back(Project->GetFloorContainer()->GetItem(i)->GetCaption());
  }
  ~TLargeComparison() {
    try {
      Project->Close();
    } catch (...) {
    }
    Project.reset();
    base::SetDialogService(nullptr);
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
};

TLargeComparison& Large() {
  static TLargeComparison comparison;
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
