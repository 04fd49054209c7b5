// The automatic column run on the large sample drawing plan_huge.dxf (the --huge plan's first
// floor fourteen times side by side): the drawing is read at its own coordinates into the
// first floor of the sample's side A, stripped of its columns, opened as the identify tests
// open it; each iteration closes every column outline, finds its label, finds or creates the
// type and places and validates the column, as one undo step. The step is undone between
// iterations, untimed, so every iteration starts from the same floor.
//   AutoColumnsOnHugePlan  counters: columns placed per run, column border lines read

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/dialogs.h"
#include "cad/cad_column_identifier.h"
#include "cad/cad_container.h"
#include "cad/cad_converter.h"
#include "cad/cad_layers.h"
#include "cad/cad_wiring.h"
#include "cad/dxf_reader.h"
#include "edit/log/command_logger.h"
#include "engine/model.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/model_change.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"

namespace {

const std::string kHugePlan = std::string(ZEB_PLANS_DIR) + "/plan_huge.dxf";

// Side A of the sample with the huge plan on its first floor's drawing.
struct TIdentifyPlanSide {
  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::unique_ptr<mxt::TMXT2008Project4VPQ> Project;
  mxt::TMXTCADEdoContainer* Drawing = nullptr;
  std::shared_ptr<zeb::IZEBModel> Model;
  int BorderLines = 0;

  TIdentifyPlanSide() {
    mxt::test::StartSampleClasses();
    mxt::test::StartSampleSides(Box, Dialogs);
    mxt::MXTCADWiring::InstallCADContainerHook();
    mxt::MXTCommandLogger::InstallWiringLogSource();
    // No view to refresh.
    mxt::TMXTCADLayers::SetRefreshDisplay(
        [](view::scene::IMXTEdoEditorService*, mxt::TMXT2008Project&) {});
    const std::filesystem::path file = std::filesystem::path(Box.Root()) / "A.MXT9";
    std::filesystem::copy_file(mxt::test::SampleOutput().ContainerFile("A"), file);
    Project = mxt::TMXT2008Project4VPQ::Create(file, nullptr, nullptr, false);
    if (!Project) return;
    Drawing = mxt::MXTCADWiring::CADContainerOf(*Project);
    Model = Project->GetModel();
    Model->SetReadOnly(false);
    if (!Drawing) return;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        Drawing->GetFloorID(), {mxt::kColumnTypeID, mxt::kTieColumnTypeID}, false);
    std::vector<mxt::TMXTElementDrawObj*> columns;
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current()) columns.push_back(it->Current());
    for (auto* column : columns) column->Delete(0);
    Drawing->FindOrCreateLayer("COLU", mxt::cadlt::ColumnBorder);
    Drawing->FindOrCreateLayer("COLU_TEXT", mxt::cadlt::ColumnLabel);
    mxt::TMXTCADConverter converter(Drawing, 1, 1);
    if (!mxt::MXTCADConverterImpl::ImportCADFile(converter, kHugePlan, false)) Drawing = nullptr;
    if (Drawing) BorderLines = Drawing->FindOrCreateLayer("COLU", 0)->GetCount();
  }
  ~TIdentifyPlanSide() {
    Project.reset();
    mxt::TMXTCADLayers::SetRefreshDisplay(nullptr);
    mxt::test::StopSampleSides();
    mxt::test::StopSampleClasses();
  }
};

void AutoColumnsOnHugePlan(benchmark::State& state) {
  TIdentifyPlanSide side;
  if (!side.Drawing) {
    state.SkipWithError("the sample side or plan_huge.dxf could not be opened");
    return;
  }
  auto log = mxt::CommandLogger().GetCommandLog(side.Model);
  int placed = 0;
  for (auto _ : state) {
    {
      mxt::TMXTModelChange change(side.Model, "自动识别柱");
      auto identifier = mxt::TMXTCadIdentifier::Create<mxt::TMXTCADColumnIdentifier>(
          nullptr, side.Project.get(), side.Drawing);
      identifier->AutoIdentify(std::string(), 0);
      placed = identifier->GetCount();
    }
    state.PauseTiming();
    log->Undo();
    state.ResumeTiming();
  }
  state.counters["columns"] = placed;
  state.counters["border_lines"] = side.BorderLines;
}
BENCHMARK(AutoColumnsOnHugePlan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
