// An area stair and a straight flight in a small model written like the samples: each loads as
// its own class with its hand figures, and the flight keeps its start edge through save and
// open.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/stair_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_writer.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;
using samplegen::TSampleElement;
using samplegen::TShapeKind;

// Both elements go on floor 2, whose elevation is 3.0 m, so their bottoms must read 3000 mm. On
// floor 1 they would read 0, and a lost storey elevation would not show.
samplegen::TSamplePlan Stairs() {
  samplegen::TSamplePlan plan;
  plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}, {2, "2", "二层", 3.0, 3.0, 1}};
  plan.Extent = {20000, 20000};
  // Captures the plan by reference, so each call adds one closed outline in mm straight to it. The
  // points run in order round the outline, and edge numbers in the test follow them: edge 0 joins
  // points 0 and 1.
  auto face = [&plan](int type, const std::string& name, std::vector<samplegen::TPoint> points,
                      std::map<std::string, std::string> geo) {
    TSampleElement e;
    e.TypeID = type;
    e.FloorID = 2;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    e.Points = std::move(points);
    e.Geo = std::move(geo);
    plan.Add(std::move(e));
  };
  // No geometry values are written here, so the 20 mm between the stair's bottom and top in the
  // test does not come from this plan.
  face(29, "楼梯", {{0, 0}, {3000, 0}, {3000, 1200}, {0, 1200}}, {});
  // Only the height is given, no top: 3000 + 1650 makes the 4650 the test expects.
  face(30, "梯段", {{5000, 0}, {6200, 0}, {6200, 2800}, {5000, 2800}},
       {{"Height", "1650"},
        {"StepHeight", "150"},
        {"Thickness", "120"},
        {"BottomElev", "层底标高"}});
  return plan;
}

class StairFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }
  void SetUp() override { ::ZEBCreateEngine(&FEngine); }
  void TearDown() override {
    for (const auto& f : FFiles) fs::remove(f);
  }
  // The name takes the list's size before the new entry is pushed, so calls within one test end in
  // 0, 1 and so on. The process id keeps parallel runs apart. Every name is recorded for TearDown,
  // which tolerates a file that was never written.
  std::string NewFile() {
    const std::string file =
        (fs::temp_directory_path() /
         ("zeb_stairs_" + std::to_string(getpid()) + "_" + std::to_string(FFiles.size()) + ".ZEB"))
            .string();
    FFiles.push_back(file);
    return file;
  }
  std::unique_ptr<samplegen::TSampleSide> Open(const std::string& file) {
    return std::make_unique<samplegen::TSampleSide>(
        *FEngine, file, (BinDir() / "data" / "SysInfo.ZEB").string(), false);
  }
  // Keyed by the record's description, so of two live elements with one name the later one
  // replaces the earlier. The pointers are not owned by the map: keep the side alive while using
  // them.
  static std::map<std::string, TMXTElementDrawObj*> ByName(samplegen::TSampleSide& side) {
    std::map<std::string, TMXTElementDrawObj*> found;
    auto it = side.Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current(); edo && !edo->IsDeleted())
        found[edo->GetElementRecord()->GetAsString("Description")] = edo;
    return found;
  }

  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::vector<std::string> FFiles;
};

TEST_F(StairFixture, StairsAndFlightsLoadAsTheirClassesWithTheirFigures) {
  const std::string file = NewFile();
  auto model = samplegen::BuildTakeoffModel(
      *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), Stairs());
  samplegen::SaveModel(*FEngine, *model, file);
  auto side = Open(file);
  auto all = ByName(*side);

  ASSERT_EQ(all.count("楼梯"), 1u);
  auto* stair = dynamic_cast<TMXTStairEDO*>(all["楼梯"]);
  ASSERT_NE(stair, nullptr);
  EXPECT_FALSE(stair->HasInsertPoint());
  EXPECT_DOUBLE_EQ(stair->GetPropValues()->GetFloat("BottomElev"), 3000);
  EXPECT_DOUBLE_EQ(stair->GetPropValues()->GetFloat("TopElev"), 3020);
  auto body = stair->Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  // 3.0 x 1.2 m in plan by 0.02 m thick: 0.072 m³.
  EXPECT_NEAR(body->GetVolume() / 1e9, 0.072, 1e-9);

  ASSERT_EQ(all.count("梯段"), 1u);
  auto* flight = dynamic_cast<TMXTFlightEDO*>(all["梯段"]);
  ASSERT_NE(flight, nullptr);
  EXPECT_DOUBLE_EQ(flight->GetBottomElev(), 3000);
  EXPECT_DOUBLE_EQ(flight->GetPropValues()->GetFloat("TopElev"), 4650);
  body = flight->Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume() / 1e9, 0.700247, 1e-5);
  // Must follow Build3DBody, which sets the mark. Edge 0 runs from (5000, 0) to (6200, 0).
  EXPECT_EQ(flight->FindStartEdge(), 0) << "guessed and marked while building";

  // A mark moved to the far edge comes back from the file once the shape is saved.
  auto* face = dynamic_cast<TMXTFaceShape*>(flight->GetShape());
  // The old mark is cleared first so that edge 2, from (6200, 2800) to (5000, 2800), is left as
  // the start.
  dynamic_cast<IRecStairsStartEdgeInfo*>(face->GetEdgeInfo(0))->SetIsStart(0);
  dynamic_cast<IRecStairsStartEdgeInfo*>(face->GetEdgeInfo(2))->SetIsStart(1);
  flight->SaveGeoData();
  const std::string second = NewFile();
  samplegen::SaveModel(*FEngine, *side->Model(), second);
  auto again = Open(second);
  // A missing name yields null from the map, and the cast keeps it null, so the next assertion
  // catches it.
  auto* reread = dynamic_cast<TMXTFlightEDO*>(ByName(*again)["梯段"]);
  ASSERT_NE(reread, nullptr);
  // The edge differs from the guessed 0, so a mark lost in the file and guessed afresh would fail
  // here.
  EXPECT_EQ(reread->FindStartEdge(), 2);
}

}  // namespace
}  // namespace mxt::test
