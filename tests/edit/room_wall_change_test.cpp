// A room closed by four walls follows its walls when one of them moves, with the room
// operator installed as the room collector as the program installs it: moved away, the wall
// leaves the room unclosed and the room goes in the same undo step; undone, both are back;
// moved along itself, the room still closes and stays.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/edo_operator.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/model_change.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/draw_operations.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/model_wiring.h"
#include "model/elements/room_element.h"
#include "model/geometry/line_shape.h"
#include "model/param/element_section_builder.h"
#include "platform/command_log.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_writer.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;
using samplegen::TPoint;
using samplegen::TSampleElement;
using samplegen::TShapeKind;

const fs::path& RoomChangeBinDir() {
  static const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
  return dir;
}

// One floor 0..3 m; a room inside walls on the axes x = 0, 6000 and y = 0, 4000. The bottom
// wall runs on past both corners, so that it can slide along itself and still close the room.
samplegen::TSamplePlan RoomChangePlan() {
  samplegen::TSamplePlan plan;
  plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}};
  plan.Extent = {40000, 40000};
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
  wall("下", {-1000, 0}, {7000, 0});
  wall("右", {6000, 0}, {6000, 4000});
  wall("上", {6000, 4000}, {0, 4000});
  wall("左", {0, 4000}, {0, 0});
  TSampleElement room;
  room.TypeID = 32;
  room.Name = "房";
  room.Kind = TShapeKind::Face;
  room.Points = {{120, 120}, {5880, 120}, {5880, 3880}, {120, 3880}};
  room.Geo = {{"Thickness", "3000"}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}};
  plan.Add(std::move(room));
  return plan;
}

class RoomWallChange : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }

  // The sample model opened for change with its command log, as a project opens it.
  void SetUp() override {
    TMXTRoomOperator::InstallRoomCollector();
    ::ZEBCreateEngine(&FEngine);
    FFile = fs::temp_directory_path() / ("zeb_room_change_" + std::to_string(getpid()) + "_" +
                                         std::to_string(++FCount) + ".ZEB");
    auto written = samplegen::BuildTakeoffModel(
        *FEngine, (RoomChangeBinDir() / "data" / "MXT" / "ProjData.ZEB").string(),
        RoomChangePlan());
    samplegen::SaveModel(*FEngine, *written, FFile.string());
    FModel = FEngine->CreateModel(true);
    FEngine->GetLoader()->Load(FFile.string(), *FModel);
    FModel->SetState(zeb::TZEBState::Ready);
    FSource.Model = FModel;
    FSource.SysInfoModel = FEngine->CreateModel(false);
    FEngine->GetLoader()->Load((RoomChangeBinDir() / "data" / "SysInfo.ZEB").string(),
                               *FSource.SysInfoModel);
    FSource.SysInfoModel->SetState(zeb::TZEBState::Ready);
    ASSERT_TRUE(MXTElementSectionBuilder::BuildAllSections(FSource).empty());
    FLog = std::make_shared<zeb::TZEBStreamCommandLog>(FModel);
    FContainer = std::make_unique<TMXTEDOContainer>(FSource, true, nullptr, "", nullptr);
    FWiring = std::make_unique<TMXTModelWiring>(FModel, *FContainer, FLog);
  }
  void TearDown() override {
    FWiring.reset();
    FContainer.reset();
    MXTElementSectionBuilder::FreeSections(FSource);
    MXTRoomElements::SetRoomCollector(nullptr);
    fs::remove(FFile);
  }

  TMXTElementDrawObj* Named(const std::string& name) {
    auto it = FContainer->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current();
          edo && !edo->IsDeleted() && edo->GetElementRecord()->GetAsString("Description") == name)
        return edo;
    return nullptr;
  }
  // Moves the wall's axis by the vector through the elements' own line move, one undo step.
  void MoveWall(const std::string& name, geom::THVNVector2d by) {
    TMXTElementDrawObj* wall = Named(name);
    ASSERT_NE(wall, nullptr);
    auto* shape = dynamic_cast<TMXTLineShape*>(wall->GetShape());
    ASSERT_NE(shape, nullptr);
    auto line = shape->GetLine()->Clone();
    line->SetExactVertex(line->StartPt() + by, line->EndPt() + by);
    TMXTModelChange change(FModel, "移动");
    TMXTEDODrawOperator::MoveLineShape(wall, std::move(line));
  }
  TMXTRoomEDO* Room() { return dynamic_cast<TMXTRoomEDO*>(Named("房")); }

  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::shared_ptr<zeb::IZEBModel> FModel;
  TMXTZEBDataSource FSource;
  std::shared_ptr<zeb::TZEBStreamCommandLog> FLog;
  std::unique_ptr<TMXTEDOContainer> FContainer;
  std::unique_ptr<TMXTModelWiring> FWiring;
  fs::path FFile;
  static inline int FCount = 0;
};

// The moved wall's new place is far from the room: only where it stood finds the room. The
// room's row records no bounding walls: loading finds them among the walls, and so must undo
// when it brings the room back.
TEST_F(RoomWallChange, AWallMovedAwayTakesTheRoomAndUndoBringsBothBack) {
  ASSERT_NE(Room(), nullptr);
  const std::int32_t roomID = Room()->GetEDOID();
  ASSERT_TRUE(Room()->IsRegionClosed());
  MoveWall("右", {2000, 0});
  EXPECT_EQ(FContainer->LoadEDOByID(roomID), nullptr);
  EXPECT_EQ(Room(), nullptr);

  FLog->Undo();
  TMXTRoomEDO* back = Room();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetEDOID(), roomID);
  const auto* axis = dynamic_cast<TMXTLineShape*>(Named("右")->GetShape())->GetLine();
  EXPECT_EQ(axis->StartPt(), geom::THVNVector2d(6000, 0));
  EXPECT_TRUE(back->IsRegionClosed());
  // Back as it was loaded, the room knows its walls again and goes with the next move.
  MoveWall("右", {2000, 0});
  EXPECT_EQ(FContainer->LoadEDOByID(roomID), nullptr);
}

TEST_F(RoomWallChange, AWallMovedAlongItselfKeepsTheRoomItStillCloses) {
  const std::int32_t roomID = Room()->GetEDOID();
  MoveWall("下", {500, 0});
  ASSERT_NE(FContainer->LoadEDOByID(roomID), nullptr);
  EXPECT_TRUE(Room()->IsRegionClosed());
  // Across, it no longer closes the room.
  MoveWall("下", {0, -2000});
  EXPECT_EQ(FContainer->LoadEDOByID(roomID), nullptr);
}

}  // namespace
}  // namespace mxt::test
