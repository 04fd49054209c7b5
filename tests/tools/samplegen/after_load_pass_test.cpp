// The repairs that run on the loaded elements of an upgraded project, on small models written
// like the samples: wall finishes split at the rooms they run along, and composite parts whose
// drawn row stands on another floor than their element moved to the element's floor.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/wall_finish_elements.h"
#include "projects/takeoff_project.h"
#include "projects/upgrade_edo_loaded.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_writer.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;
using samplegen::TPoint;
using samplegen::TSampleElement;
using samplegen::TShapeKind;

TSampleElement PassLine(int type, const std::string& name, TPoint a, TPoint b,
                        std::map<std::string, std::string> geo) {
  TSampleElement e;
  e.TypeID = type;
  e.Name = name;
  e.Kind = TShapeKind::Line;
  e.Points = {a, b};
  e.Geo = std::move(geo);
  return e;
}

int PassWall(samplegen::TSamplePlan& plan, const std::string& name, TPoint a, TPoint b) {
  auto e = PassLine(0, name, a, b,
                    {{"Thickness", "240"},
                     {"AxisOffset", "120"},
                     {"Width", "240"},
                     {"Len", "1"},
                     {"Type", "0"},
                     {"StartPtTopElev", "层顶标高"},
                     {"EndPtTopElev", "层顶标高"},
                     {"StartPtBottomElev", "层底标高"},
                     {"EndPtBottomElev", "层底标高"}});
  e.Mxt = {{"Material", "加气混凝土砌块"}, {"ConcreteGrade", ""}};
  return plan.Add(std::move(e)).Key;
}

void PassRoom(samplegen::TSamplePlan& plan, const std::string& name, double x1, double y1,
              double x2, double y2) {
  TSampleElement e;
  e.TypeID = 32;
  e.Name = name;
  e.Kind = TShapeKind::Face;
  e.Points = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
  e.Geo = {{"Thickness", "3000"}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}};
  plan.Add(std::move(e));
}

// Two rooms side by side in a box of walls; a wall face finish runs along both.
samplegen::TSamplePlan PassRooms() {
  samplegen::TSamplePlan plan;
  plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}};
  plan.Extent = {20000, 20000};
  const int bottom = PassWall(plan, "下", {0, 0}, {12000, 0});
  PassWall(plan, "右", {12000, 0}, {12000, 6000});
  PassWall(plan, "上", {12000, 6000}, {0, 6000});
  PassWall(plan, "左", {0, 6000}, {0, 0});
  PassWall(plan, "隔", {6000, 0}, {6000, 6000});
  auto finish = PassLine(36, "面", {120, 120}, {11880, 120},
                         {{"Thickness", "20"},
                          {"AxisOffset", "0"},
                          {"Width", "20"},
                          {"Len", "1"},
                          {"StartPtTopElev", "层顶标高"},
                          {"EndPtTopElev", "层顶标高"},
                          {"StartPtBottomElev", "层底标高"},
                          {"EndPtBottomElev", "层底标高"}});
  finish.ParentKey = bottom;
  finish.Mxt = {{"Material", "混合砂浆"}};
  plan.Add(std::move(finish));
  PassRoom(plan, "甲", 120, 120, 5880, 5880);
  PassRoom(plan, "乙", 6120, 120, 11880, 5880);
  return plan;
}

class AfterLoadPass : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }
  void SetUp() override { ::ZEBCreateEngine(&FEngine); }
  void TearDown() override {
    FSide.reset();
    TMXTUpgradeProjectResultInfo::Instance().OldVersion = -1;
    for (const auto& f : FFiles) fs::remove(f);
  }
  // Writes the plan (edit changes the written model before it is saved) and opens it.
  void Open(const samplegen::TSamplePlan& plan,
            const std::function<void(zeb::IZEBModel&)>& edit = {}) {
    FSide.reset();
    const fs::path file =
        fs::temp_directory_path() / ("zeb_after_load_" + std::to_string(getpid()) + "_" +
                                     std::to_string(FFiles.size()) + ".ZEB");
    FFiles.push_back(file);
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), plan);
    if (edit) edit(*model);
    samplegen::SaveModel(*FEngine, *model, file.string());
    FSide = std::make_unique<samplegen::TSampleSide>(
        *FEngine, file.string(), (BinDir() / "data" / "SysInfo.ZEB").string(), false);
  }
  // The pass as the comparison runs it: no packer, no files.
  void RunPass(int oldVersion) {
    TMXTUpgradeProjectResultInfo::Instance().OldVersion = oldVersion;
    TMXTUpgradeProjectEdoLoaded pass(nullptr, "", "", *FSide->Model(), FSide->Container());
    pass.Execute();
  }
  std::vector<TMXTElementDrawObj*> AllNamed(const std::string& name) {
    std::vector<TMXTElementDrawObj*> found;
    auto it = FSide->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current();
          edo && !edo->IsDeleted() && edo->GetElementRecord()->GetAsString("Description") == name)
        found.push_back(edo);
    return found;
  }

  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::unique_ptr<samplegen::TSampleSide> FSide;
  std::vector<fs::path> FFiles;
};

TEST_F(AfterLoadPass, WallFinishesOfOlderProjectsAreSplitByRoom) {
  // Up to 9.27 finishes were not split by room; later projects and unupgraded ones keep theirs.
  for (auto [version, pieces] : {std::pair{9027, 3u}, std::pair{9028, 1u}, std::pair{-1, 1u}}) {
    SCOPED_TRACE(version);
    Open(PassRooms());
    ASSERT_EQ(AllNamed("面").size(), 1u);
    RunPass(version);
    const auto finishes = AllNamed("面");
    EXPECT_EQ(finishes.size(), pieces);
    if (pieces > 1) {
      for (auto* finish : finishes)
        EXPECT_TRUE(dynamic_cast<TMXTWallFinishBaseEDO&>(*finish).GetAutoBreakByRoom());
    }
  }
}

// A balcony on the second floor whose wall part was drawn on the first: the part's row moves to
// its element's floor with its elevations kept as figures.
TEST_F(AfterLoadPass, CompositePartsMoveToTheirElementsFloor) {
  for (auto [version, moves] : {std::pair{9048, true}, std::pair{9049, false}}) {
    SCOPED_TRACE(version);
    samplegen::TSamplePlan plan;
    plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}, {2, "2", "二层", 3.0, 3.0, 1}};
    plan.Extent = {20000, 20000};
    TSampleElement composite;
    composite.TypeID = 66;
    composite.Geo = {{"BalconyIsClosed", "0"}};
    composite.FloorID = 2;
    composite.Name = "阳台";
    composite.Kind = TShapeKind::Face;
    composite.Points = {{0, 0}, {3000, 0}, {3000, 1200}, {0, 1200}};
    const int balconyKey = plan.Add(std::move(composite)).Key;
    PassWall(plan, "阳台墙", {0, 1320}, {3000, 1320});
    // The wall is a part of the balcony, stored as the program stores one: under the balcony
    // and naming it as its composite.
    plan.Elements.back().FloorID = 2;
    plan.Elements.back().ParentKey = balconyKey;
    plan.Elements.back().CompositeKey = balconyKey;
    // The wall's drawn row stands on the first floor.
    Open(plan, [](zeb::IZEBModel& model) {
      auto elements = model.FindTable("Business", "Element");
      auto edos = model.FindTable("Business", "ElementDrawObj");
      for (int i = 0; i < edos->Count(); ++i) {
        auto row = edos->Item(i);
        if (elements->ByID(row->GetAsInteger("ElementID"))->GetAsString("Description") == "阳台墙")
          row->SetValue("FloorID", 1);
      }
      model.TakePendingCommand();
    });
    auto walls = AllNamed("阳台墙");
    ASSERT_EQ(walls.size(), 1u);
    TMXTElementDrawObj& wall = *walls[0];
    auto* balcony = AllNamed("阳台").at(0);
    // Loading linked the part to its composite.
    ASSERT_EQ(wall.GetCompositeParent(), balcony);
    const double bottom = wall.GetPropValues()->GetFloat("StartPtBottomElev");
    const double top = wall.GetPropValues()->GetFloat("StartPtTopElev");
    RunPass(version);
    auto row = wall.GetEDORecord();
    EXPECT_EQ(row->GetAsInteger("FloorID"), moves ? 2 : 1);
    EXPECT_DOUBLE_EQ(wall.GetPropValues()->GetFloat("StartPtBottomElev"), bottom);
    EXPECT_DOUBLE_EQ(wall.GetPropValues()->GetFloat("StartPtTopElev"), top);
    EXPECT_EQ(wall.GetPropValues()->GetString("StartPtBottomElev") == "层底标高", !moves);
  }
}

}  // namespace
}  // namespace mxt::test
