// The display operator's hooks in the element model, on a room inside four walls: a piece a
// room's split hands on shows or hides by the current type's list, and a wall being drawn
// has the scene objects of the elements in its box rebuilt, each once.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/display_operator.h"
#include "edit/edo_operator.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "geom/curve.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/attached_elements.h"
#include "model/elements/draw_operations.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/model_wiring.h"
#include "model/elements/room_element.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/param/element_section_builder.h"
#include "projects/layer_setting.h"
#include "projects/project_fixture.h"
#include "projects/project_state.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_writer.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;
using samplegen::TPoint;
using samplegen::TSampleElement;
using samplegen::TShapeKind;

// Taken from the running binary's own location, so the data folder beside it is found whatever the
// working directory is. The path is resolved once and kept.
const fs::path& DisplayHooksBinDir() {
  static const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
  return dir;
}

// One floor 0..3 m; a room inside walls on the axes x = 0, 6000 and y = 0, 4000.
samplegen::TSamplePlan DisplayHooksPlan() {
  samplegen::TSamplePlan plan;
  plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}};
  plan.Extent = {40000, 40000};
  // Adds one wall along its axis from a to b. The length is worked out from the end points, 6000
  // for the lower and upper walls and 4000 for the sides, so it cannot disagree with the drawn
  // line.
  const auto wall = [&](const std::string& name, TPoint a, TPoint b) {
    TSampleElement e;
    e.TypeID = 0;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {a, b};
    e.Geo = {{"Thickness", "240"},
             {"AxisOffset", "120"},
             {"Width", "240"},
             {"Len", std::to_string(std::hypot(b.X - a.X, b.Y - a.Y))},
             {"Type", "0"},
             {"StartPtTopElev", "层顶标高"},
             {"EndPtTopElev", "层顶标高"},
             {"StartPtBottomElev", "层底标高"},
             {"EndPtBottomElev", "层底标高"}};
    e.Mxt = {{"Material", "加气混凝土砌块"}, {"ConcreteGrade", ""}};
    plan.Add(std::move(e));
  };
  // The walls run in one closed loop, each starting where the one before ended.
  wall("下", {0, 0}, {6000, 0});
  wall("右", {6000, 0}, {6000, 4000});
  wall("上", {6000, 4000}, {0, 4000});
  wall("左", {0, 4000}, {0, 0});
  TSampleElement room;
  room.TypeID = 32;
  room.Name = "房";
  room.Kind = TShapeKind::Face;
  // The outline follows the walls' inner faces. Half of the 240 thickness is 120, so it runs from
  // 120 to 6000 - 120 = 5880 across and to 4000 - 120 = 3880 up.
  room.Points = {{120, 120}, {5880, 120}, {5880, 3880}, {120, 3880}};
  room.Geo = {{"Thickness", "3000"}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}};
  plan.Add(std::move(room));
  return plan;
}

class DisplayHooks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MXTElementModelStartup::Initialize();
    orva::TORVASysModelManager::InstallSysModels();
  }

  // The model opened as a project opens it, its container keeping the project's model state.
  void SetUp() override {
    // The hooks are held outside the fixture and TearDown clears them, so they are put in again
    // for each test.
    TMXTRoomOperator::InstallRoomCollector();
    TMXTEDODisplayOperator::InstallHooks();
    ::ZEBCreateEngine(&FEngine);
    // The process id keeps test processes running side by side apart, and the counter does the
    // same for the tests within one process.
    FFile = fs::temp_directory_path() / ("zeb_display_hooks_" + std::to_string(getpid()) + "_" +
                                         std::to_string(++FCount) + ".ZEB");
    auto written = samplegen::BuildTakeoffModel(
        *FEngine, (DisplayHooksBinDir() / "data" / "MXT" / "ProjData.ZEB").string(),
        DisplayHooksPlan());
    samplegen::SaveModel(*FEngine, *written, FFile.string());
    FModel = FEngine->CreateModel(true);
    // The model is read back from the file just saved, so the tests work on loaded records and not
    // on those the generator holds. It is marked ready only after loading.
    FEngine->GetLoader()->Load(FFile.string(), *FModel);
    FModel->SetState(zeb::TZEBState::Ready);
    FSource.Model = FModel;
    FSource.SysInfoModel = FEngine->CreateModel(false);
    FEngine->GetLoader()->Load((DisplayHooksBinDir() / "data" / "SysInfo.ZEB").string(),
                               *FSource.SysInfoModel);
    FSource.SysInfoModel->SetState(zeb::TZEBState::Ready);
    ASSERT_TRUE(MXTElementSectionBuilder::BuildAllSections(FSource).empty());
    FProject = std::make_unique<TTestProject>(FModel);
    // Takes a plain pointer to the project, which therefore has to outlive it. The members are
    // declared in that order, so they are destroyed in the reverse one.
    FState = std::make_shared<TMXTProjectModelState>(FProject.get());
    FContainer = std::make_unique<TMXTEDOContainer>(FSource, true, nullptr, "", FState);
    FWiring = std::make_unique<TMXTModelWiring>(FModel, *FContainer);
    auto it = FContainer->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next()) {
      auto object = std::make_unique<TCountingSceneObject>();
      // The plain pointer is noted before ownership moves to the element. The map only observes,
      // and its entries are valid as long as the container keeps the elements.
      FObjects[it->Current()] = object.get();
      it->Current()->SetSceneObject(std::move(object));
    }
  }
  // Takes things down against the order of SetUp: the wiring refers to the container and goes
  // first, and the sections are freed once no element is left. The hooks must be cleared because
  // one test installs a function that refers to its own local variables.
  void TearDown() override {
    FWiring.reset();
    FContainer.reset();
    MXTElementSectionBuilder::FreeSections(FSource);
    MXTRoomElements::SetRoomCollector(nullptr);
    MXTRoomElements::SetWallFinishBreaker(nullptr);
    MXTRoomElements::SetUpdateEDOVisibleHook(nullptr);
    MXTLayerSetting::SetCanShowElementTypeHook(nullptr);
    MXTAttachedEDOs::SetLayerTypeVisibleHook(nullptr);
    fs::remove(FFile);
  }

  // Finds an element by its record's description, the first match winning. An unknown name gives
  // null, which ObjectOf turns into an out_of_range exception because null is not a key of the
  // map.
  TMXTElementDrawObj* Named(const std::string& name) {
    auto it = FContainer->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current();
          edo && edo->GetElementRecord()->GetAsString("Description") == name)
        return edo;
    return nullptr;
  }
  TCountingSceneObject& ObjectOf(const std::string& name) { return *FObjects.at(Named(name)); }

  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::shared_ptr<zeb::IZEBModel> FModel;
  TMXTZEBDataSource FSource;
  std::unique_ptr<TTestProject> FProject;
  std::shared_ptr<TMXTProjectModelState> FState;
  std::unique_ptr<TMXTEDOContainer> FContainer;
  std::unique_ptr<TMXTModelWiring> FWiring;
  std::map<TMXTElementDrawObj*, TCountingSceneObject*> FObjects;
  fs::path FFile;
  static inline int FCount = 0;
};

TEST_F(DisplayHooks, APieceOfARoomsSplitShowsOrHidesByTheCurrentTypesList) {
  TMXTElementDrawObj* piece = Named("左");
  auto* room = dynamic_cast<TMXTRoomEDO*>(Named("房"));
  ASSERT_NE(piece, nullptr);
  ASSERT_NE(room, nullptr);
  // Stands in for the real split: whatever the room, the left wall is handed on as its one piece,
  // so the test can watch a scene object it already knows.
  MXTRoomElements::SetWallFinishBreaker(
      [&](TMXTRoomEDO&) { return std::vector<TMXTElementDrawObj*>{piece}; });
  FState->SetCurFloor(FModel->FindTable("Business", "Floor")->ByID(1));
  FState->SetCurElementType(32);
  const auto redraw = [&] {
    // Gives the shape the outline it already has. The geometry stays the same, but setting it
    // makes the room go through its split again.
    dynamic_cast<TMXTFaceShape*>(room->GetShape())->SetOutline(room->GetOutline2d());
  };
  // The entry belongs to the list of type 32, the room, and concerns type 0, the walls. It is set
  // before the redraw because the piece's visibility is decided during it.
  FState->SetDisplayListEntry(32, 0, false);
  redraw();
  EXPECT_FALSE(ObjectOf("左").Visible);
  FState->SetDisplayListEntry(32, 0, true);
  redraw();
  EXPECT_TRUE(ObjectOf("左").Visible);
}

// Finishes a room's definition places, drawn by the layer setting, show as the current type's
// list and the current floor show their type.
TEST_F(DisplayHooks, AttachedElementsDrawnByTheLayerSettingAskTheListAndTheFloor) {
  const auto floor = FModel->FindTable("Business", "Floor")->ByID(1);
  struct TCase {
    bool Listed, OnFloor, Expected;
  };
  // Each condition is dropped once while the other holds, so neither the list nor the floor is
  // enough alone.
  for (const TCase& c :
       {TCase{true, true, true}, TCase{false, true, false}, TCase{true, false, false}}) {
    FState->SetCurElementType(32);
    FState->SetDisplayListEntry(32, 38, c.Listed);
    FState->SetCurFloor(c.OnFloor ? floor : nullptr);
    EXPECT_EQ(MXTAttachedEDOs::IsLayerTypeVisible(*FContainer, 38), c.Expected)
        << c.Listed << c.OnFloor;
  }
}

TEST_F(DisplayHooks, AWallBeingDrawnRebuildsTheObjectsInItsBoxOnce) {
  TMXTElementDrawObj* left = Named("左");
  ASSERT_NE(left, nullptr);
  // A new element made from the left wall's record and a copy of its shape, so moving it leaves
  // the stored wall where it is. The test owns it and deletes it before TearDown frees the
  // container.
  std::unique_ptr<TMXTElementDrawObj> fresh(
      FContainer->CreateEDO(left->GetElementRecord()->ID(), 1, left->GetShape()->Clone(), nullptr));
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(fresh->IsNewEDO());
  // Building the fixture may already have rebuilt some objects, so counting starts from zero here.
  for (auto& [edo, object] : FObjects) object->Rebuilt = 0;
  // Across the left wall into the room, clear of the other walls.
  auto line = dynamic_cast<TMXTLineShape*>(left->GetShape())->GetLine()->Clone();
  // At y = 2000 the line crosses the left axis at x = 0 and stops at 3000, halfway to the right
  // wall. The lower and upper axes are each 2000 away, far more than a wall's half thickness of
  // 120.
  line->SetExactVertex({-500, 2000}, {3000, 2000});
  TMXTEDODrawOperator::MoveLineShape(fresh.get(), std::move(line));
  EXPECT_EQ(ObjectOf("左").Rebuilt, 1);
  EXPECT_EQ(ObjectOf("房").Rebuilt, 1);
  for (const char* name : {"下", "右", "上"}) EXPECT_EQ(ObjectOf(name).Rebuilt, 0) << name;
  // A stored wall's own changes leave the others to their own relations.
  for (auto& [edo, object] : FObjects) object->Rebuilt = 0;
  // The left wall comes from the model and is not new, so the same refresh that served the drawn
  // wall must rebuild nothing, not even the wall's own object.
  TMXTEDODrawOperator::RefreshDependentAxisObjects(left);
  for (auto& [edo, object] : FObjects) EXPECT_EQ(object->Rebuilt, 0);
}

}  // namespace
}  // namespace mxt::test
