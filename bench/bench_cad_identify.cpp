// The automatic runs on the large sample drawing plan_huge.dxf (the --huge plan's first floor
// fourteen times side by side): the drawing is read at its own coordinates into the first
// floor of the sample's side A, opened as the identify tests open it. Each iteration is one
// undo step, undone between iterations, untimed, so every iteration starts from the same floor.
//   AutoColumnsOnHugePlan  the floor stripped of its columns; each run closes every column
//                          outline, finds its label, finds or creates the type and places and
//                          validates the column. Counters: columns placed per run, column
//                          border lines read.
//   AutoWallsOnHugePlan    the floor stripped of its columns, walls, beams, doors and windows,
//   AutoBeamsOnHugePlan    then the plan's columns identified once (the linear runs fit their
//                          ends into columns); each run pairs the border lines into spans and
//                          creates, joins, fits and validates the walls (with the sample's wall
//                          types, bridging gaps up to 1500, then sorting them into exterior and
//                          interior types) or the labelled beams. Counters: elements placed per
//                          run, border lines read.
// With ZEB_IDENTIFY_DUMP set to a file name, the linear runs write the elements of their first
// iteration there (type name, section, line ends to 0.01, width), one a line, in the floor's
// order, so that a change meant only to speed the runs up can be checked to give the same
// result; ZEB_IDENTIFY_PLAN names another drawing of the plans folder (plan.dxf) to read.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "cad/cad_beam_identifier.h"
#include "cad/cad_column_identifier.h"
#include "cad/cad_container.h"
#include "cad/cad_converter.h"
#include "cad/cad_identifier_base.h"
#include "cad/cad_identifiers.h"
#include "cad/cad_layers.h"
#include "cad/cad_wall_identifier.h"
#include "cad/cad_wiring.h"
#include "cad/dxf_reader.h"
#include "edit/log/command_logger.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/model_change.h"
#include "model/core/model_db_utils.h"
#include "model/geometry/line_shape.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"

namespace {

std::string IdentifyPlanFile() {
  const char* other = std::getenv("ZEB_IDENTIFY_PLAN");
  return std::string(ZEB_PLANS_DIR) + "/" + (other && *other ? other : "plan_huge.dxf");
}

// What the floor is stripped of before the plan is read.
enum class TPlanStrip { Columns, LinearElements };

// Side A of the sample with the huge plan on its first floor's drawing.
struct TIdentifyPlanSide {
  orva::test::TSandbox Box;
  // The wall and beam runs ask before they start.
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>(base::kMrYes);
  std::unique_ptr<mxt::TMXT2008Project4VPQ> Project;
  mxt::TMXTCADEdoContainer* Drawing = nullptr;
  std::shared_ptr<zeb::IZEBModel> Model;
  int BorderLines = 0;
  int Columns = 0;  // placed before the linear runs

  explicit TIdentifyPlanSide(TPlanStrip strip = TPlanStrip::Columns) {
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
    const bool linear = strip == TPlanStrip::LinearElements;
    // Openings first: they stand in the walls.
    if (linear) Strip({4, 5});
    if (linear) Strip({0, 15});
    Strip({mxt::kColumnTypeID, mxt::kTieColumnTypeID});
    Drawing->FindOrCreateLayer("COLU", mxt::cadlt::ColumnBorder);
    Drawing->FindOrCreateLayer("COLU_TEXT", mxt::cadlt::ColumnLabel);
    Drawing->FindOrCreateLayer("WALL", mxt::cadlt::MasonryWallBorder);
    Drawing->FindOrCreateLayer("BEAM", mxt::cadlt::BeamBorder);
    Drawing->FindOrCreateLayer("BEAM_TEXT", mxt::cadlt::BeamLabel);
    mxt::TMXTCADConverter converter(Drawing, 1, 1);
    if (!mxt::MXTCADConverterImpl::ImportCADFile(converter, IdentifyPlanFile(), false))
      Drawing = nullptr;
    if (!Drawing) return;
    BorderLines = Drawing->FindOrCreateLayer("COLU", 0)->GetCount();
    if (!linear) return;
    // The plan's columns, as the user identifies them before the walls and beams.
    auto identifier = mxt::TMXTCadIdentifier::Create<mxt::TMXTCADColumnIdentifier>(
        nullptr, Project.get(), Drawing);
    identifier->AutoIdentify(std::string(), 0);
    Columns = identifier->GetCount();
    Model->TakePendingCommand();
    mxt::MXTCadIdentifierClasses::UnregisterAll();
    mxt::RegisterWallIdentifiers();
    mxt::RegisterBeamIdentifiers();
    mxt::MXTCadIdentifierClasses::InstallIdentifierMaker();
  }
  // Deletes the floor's elements of the types that no composite holds.
  void Strip(const mxt::TMXTElementTypeSet& types) {
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(Drawing->GetFloorID(),
                                                                        types, false);
    std::vector<mxt::TMXTElementDrawObj*> edos;
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && !it->Current()->GetCompositeParent()) edos.push_back(it->Current());
    for (auto* edo : edos) edo->Delete(0);
    Model->TakePendingCommand();
  }
  // The ElementIDs of the floor's wall types, as the wall type choice passes them.
  std::string WallTypeIDs() const {
    std::vector<std::string> ids;
    auto elements = Model->FindTable("Business", "Element");
    for (int i = 0; i < elements->Count(); ++i) {
      auto row = elements->Item(i);
      if (row->GetAsInteger("ElementTypeID") == 0 &&
          row->GetAsInteger("FloorID") == Drawing->GetFloorID())
        ids.push_back(std::to_string(row->ID()));
    }
    return base::Join(ids, ",");
  }
  // One line per element of the types on the floor: type name, section, line ends, width.
  void Dump(const mxt::TMXTElementTypeSet& types, const std::string& fileName) const {
    std::ofstream out(fileName);
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(Drawing->GetFloorID(),
                                                                        types, false);
    auto elements = Model->FindTable("Business", "Element");
    const auto fixed = [](double v) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", std::round(v * 100) / 100 + 0.0);
      return std::string(text);
    };
    for (it->First(); !it->Eof(); it->Next()) {
      mxt::TMXTElementDrawObj* edo = it->Current();
      if (!edo || edo->GetCompositeParent()) continue;
      const mxt::TElementRecords type = mxt::MXTModelDBUtils::GetElementPropRecords(
          elements->ByID(mxt::MXTElementDrawObj::GetElementID(*edo)));
      out << (type[0] ? type[0]->GetAsString("Description") : std::string("?"));
      for (const char* field : {"SectionWidth", "SectionHeight", "Thickness"})
        if (type[1] && type[1]->HasField(field)) out << ' ' << type[1]->GetAsString(field);
      const auto* shape = dynamic_cast<const mxt::TMXTLineShape*>(edo->GetShape());
      if (shape && shape->GetLine())
        out << " (" << fixed(shape->GetLine()->StartPt().X) << ','
            << fixed(shape->GetLine()->StartPt().Y) << ")-(" << fixed(shape->GetLine()->EndPt().X)
            << ',' << fixed(shape->GetLine()->EndPt().Y) << ") " << fixed(shape->GetWidth());
      out << '\n';
    }
  }
  int CountOnFloor(const mxt::TMXTElementTypeSet& types) const {
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(Drawing->GetFloorID(),
                                                                        types, false);
    int count = 0;
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && !it->Current()->GetCompositeParent()) ++count;
    return count;
  }
  ~TIdentifyPlanSide() {
    mxt::MXTCadIdentifierClasses::UnregisterAll();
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

// One automatic run of the identify kind through the identify states' entry, as one undo step,
// undone untimed after each iteration.
void RunLinearOnHugePlan(benchmark::State& state, std::int32_t kind, const char* caption,
                         const char* borderLayer, int elementType) {
  TIdentifyPlanSide side(TPlanStrip::LinearElements);
  if (!side.Drawing) {
    state.SkipWithError("the sample side or plan_huge.dxf could not be opened");
    return;
  }
  const bool walls = elementType == 0;
  const std::string text = walls ? side.WallTypeIDs() : std::string();
  const std::int32_t gap = walls ? 1500 : 0;
  const int borderLines = side.Drawing->FindOrCreateLayer(borderLayer, 0)->GetCount();
  auto log = mxt::CommandLogger().GetCommandLog(side.Model);
  int placed = 0;
  bool dumped = false;
  for (auto _ : state) {
    {
      mxt::TMXTModelChange change(side.Model, caption);
      if (!mxt::TMXTIdentifyCADOpter::AutoIdentify(nullptr, side.Project.get(), gap, text, kind)) {
        state.SkipWithError("no identifier of the kind");
        return;
      }
    }
    state.PauseTiming();
    placed = side.CountOnFloor({elementType});
    if (const char* dump = std::getenv("ZEB_IDENTIFY_DUMP"); dump && *dump && !dumped) {
      side.Dump({elementType}, dump);
      dumped = true;
    }
    log->Undo();
    state.ResumeTiming();
  }
  state.counters[walls ? "walls" : "beams"] = placed;
  state.counters["border_lines"] = borderLines;
  state.counters["columns"] = side.Columns;
}

void AutoWallsOnHugePlan(benchmark::State& state) {
  RunLinearOnHugePlan(state, 5, "自动识别墙", "WALL", 0);
}
BENCHMARK(AutoWallsOnHugePlan)->Unit(benchmark::kMillisecond)->Iterations(3);

void AutoBeamsOnHugePlan(benchmark::State& state) {
  RunLinearOnHugePlan(state, 19, "自动识别梁", "BEAM", 15);
}
// One iteration: a beam run on this plan takes minutes.
BENCHMARK(AutoBeamsOnHugePlan)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
