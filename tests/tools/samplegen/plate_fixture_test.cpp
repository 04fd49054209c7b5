// Plates, foot steps, eaves, roofs, insulating layers and balconies in a small model written
// like the samples: each loads as its own class with the figures worked out by hand, what
// they keep in their geometry (step widths, rolled edges) comes back through save and open,
// and the generated samples still load with the registry answering the real classes.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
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
#include "model/elements/generic_elements.h"
#include "model/elements/insulating_layer_elements.h"
#include "model/elements/plate_elements.h"
#include "model/elements/roof_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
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

// The first floor 0..3 m (ground at -0.45 m), floor 2 from 3 m.
struct TPlatePlan {
  samplegen::TSamplePlan Plan;
  TPlatePlan() {
    Plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}, {2, "2", "二层", 3.0, 3.0, 1}};
    Plan.Extent = {20000, 20000};
  }
  int Face(int type, int floor, const std::string& name, double x1, double y1, double x2, double y2,
           std::map<std::string, std::string> geo = {}) {
    TSampleElement e;
    e.TypeID = type;
    e.FloorID = floor;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    e.Points = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    e.Geo = std::move(geo);
    return Plan.Add(std::move(e)).Key;
  }
  int Line(int type, int floor, const std::string& name, TPoint a, TPoint b,
           std::map<std::string, std::string> geo, int parent = 0) {
    TSampleElement e;
    e.TypeID = type;
    e.FloorID = floor;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {a, b};
    e.ParentKey = parent;
    e.Geo = std::move(geo);
    return Plan.Add(std::move(e)).Key;
  }
};

TPlatePlan Plates() {
  TPlatePlan p;
  p.Face(58, 2, "建筑面积", 0, 0, 6000, 4000, {{"BottomElev", "层底标高"}});
  p.Face(59, 2, "天井", 1000, 1000, 2000, 2000);
  p.Face(85, 2, "楼梯井", 3000, 1000, 4000, 3000);
  p.Face(61, 1, "散水", 0, -1000, 6000, 0);
  p.Face(60, 1, "平整场地", -2000, -2000, 8000, 6000);
  p.Face(65, 2, "雨篷", 0, -1500, 3000, 0, {{"TopElev", "3.6"}, {"Thickness", "100"}});
  p.Face(62, 1, "台阶", 7000, 0, 10000, 2000,
         {{"TopElev", "0.45"}, {"Height", "450"}, {"StepCount", "3"}});
  p.Face(64, 2, "挑檐", 0, 4000, 6000, 4600, {{"TopElev", "层底标高"}, {"Thickness", "120"}});
  p.Face(67, 2, "屋面", 0, 0, 6000, 4000, {{"TopElev", "层顶标高"}});
  p.Face(66, 2, "阳台", 0, -3000, 3000, -1500, {{"BalconyIsClosed", "0"}});
  const int wall = p.Line(0, 1, "墙", {0, 0}, {6000, 0},
                          {{"Thickness", "240"},
                           {"AxisOffset", "120"},
                           {"Width", "240"},
                           {"Len", "6000"},
                           {"Type", "0"},
                           {"StartPtTopElev", "层顶标高"},
                           {"EndPtTopElev", "层顶标高"},
                           {"StartPtBottomElev", "层底标高"},
                           {"EndPtBottomElev", "层底标高"}});
  p.Line(68, 1, "保温层", {0, 120}, {6000, 120}, {{"Thickness", "50"}}, wall);
  return p;
}

class PlateFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }

  std::string NewFile() {
    return (fs::temp_directory_path() /
            ("zeb_plates_" + std::to_string(getpid()) + "_" + std::to_string(++FCount) + ".ZEB"))
        .string();
  }
  std::unique_ptr<samplegen::TSampleSide> Open(const std::string& file) {
    FFiles.push_back(file);
    return std::make_unique<samplegen::TSampleSide>(
        *FEngine, file, (BinDir() / "data" / "SysInfo.ZEB").string(), false);
  }
  void SetUp() override { ::ZEBCreateEngine(&FEngine); }
  void TearDown() override {
    for (const auto& f : FFiles) fs::remove(f);
  }

  static std::map<std::string, TMXTElementDrawObj*> ByName(samplegen::TSampleSide& side) {
    std::map<std::string, TMXTElementDrawObj*> found;
    auto it = side.Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current(); edo && !edo->IsDeleted())
        found[edo->GetElementRecord()->GetAsString("Description")] = edo;
    return found;
  }
  static double Volume(TMXTElementDrawObj& edo) {
    auto* model = dynamic_cast<TMXTCustomModelEdo*>(&edo);
    auto body = model ? model->Build3DBody(true, 0) : nullptr;
    return body ? body->GetVolume() / 1e9 : -1;
  }

  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::vector<std::string> FFiles;
  static inline int FCount = 0;
};

TEST_F(PlateFixture, EachLoadsAsItsOwnClassWithItsFigures) {
  const std::string file = NewFile();
  auto model = samplegen::BuildTakeoffModel(
      *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), Plates().Plan);
  samplegen::SaveModel(*FEngine, *model, file);
  auto side = Open(file);
  auto all = ByName(*side);
  struct TCase {
    const char* Name;
    const char* ClassName;
    double Bottom, Top;     // elevations
    double BoxLow, BoxTop;  // box
    double Volume;          // m³ of the body as the calculation builds it
  };
  for (const auto& c : std::vector<TCase>{
           {"建筑面积", "TMXTFloorAreaEDO", 3000, 3002, 3000, 5999.99, 0.048},
           {"天井", "TMXTCourtyardEDO", 3000, 3002, 3000, 6000, 0.002},
           {"楼梯井", "TMXTStairWellEDO", 3000, 3020, 3000, 3020, 0.04},
           {"散水", "TMXTApronEDO", -450, -448, -450, 2, 0.012},
           {"平整场地", "TMXTSiteLevelingEDO", -450, -448, -450, -448, 0.16},
           {"雨篷", "TMXTCanopyEDO", 3500, 3600, 3500, 3600, 0.45},
           {"台阶", "TMXTFootStepEDO", 0, 450, 0, 900, 2.7},
           {"挑檐", "TMXTEaveEDO", 2880, 3000, 2880, 3000, 0.432},
           {"屋面", "TMXTRoofEDO", 5998, 6000, 5998, 6000, 0.048},
       }) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(all.count(c.Name), 1u);
    TMXTElementDrawObj& edo = *all[c.Name];
    const TMXTEDOClass* edoClass = MXTElementDrawObj::EDOClassOfType(edo.GetElementTypeID());
    ASSERT_NE(edoClass, nullptr);
    EXPECT_EQ(edoClass->Name, c.ClassName);
    EXPECT_EQ(dynamic_cast<TMXTPlainModelEdo*>(&edo), nullptr);
    const auto& values = *edo.GetPropValues();
    EXPECT_NEAR(values.GetFloat("BottomElev"), c.Bottom, 1e-9);
    EXPECT_NEAR(values.GetFloat("TopElev"), c.Top, 1e-9);
    edo.SetBoxDirty(true);
    const TMXTBox3d box = edo.GetBox();
    EXPECT_NEAR(box.MinZ, c.BoxLow, 1e-9);
    EXPECT_NEAR(box.MaxZ, c.BoxTop, 1e-9);
    EXPECT_NEAR(Volume(edo), c.Volume, 1e-6);
  }
  // The registry answers a class of its own for every type of the family.
  for (int type : {58, 59, 60, 61, 62, 64, 65, 66, 67, 68, 85}) {
    const TMXTEDOClass* edoClass = MXTElementDrawObj::EDOClassOfType(type);
    ASSERT_NE(edoClass, nullptr) << type;
    EXPECT_NE(edoClass->Name, "TMXTPlainModelEdo") << type;
  }
  ASSERT_EQ(all.count("阳台"), 1u);
  EXPECT_NE(dynamic_cast<TMXTBalconyEDO*>(all["阳台"]), nullptr);
  ASSERT_EQ(all.count("保温层"), 1u);
  auto* layer = dynamic_cast<TMXTInsulatingLayerEDO*>(all["保温层"]);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetParentEDO(), all["墙"]);
  EXPECT_DOUBLE_EQ(layer->GetAxisOffset(), 50);
  EXPECT_DOUBLE_EQ(layer->GetStartBottom(), 0);
  EXPECT_DOUBLE_EQ(layer->GetEndTop(), 3000);
  EXPECT_NEAR(Volume(*layer), 6000 * 50 * 3000 / 1e9, 1e-6);
}

TEST_F(PlateFixture, StepWidthsAndRolledEdgesComeBackThroughSaveAndOpen) {
  const std::string first = NewFile();
  auto model = samplegen::BuildTakeoffModel(
      *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), Plates().Plan);
  samplegen::SaveModel(*FEngine, *model, first);
  std::map<std::string, double> before;
  const std::string second = NewFile();
  {
    auto side = Open(first);
    auto all = ByName(*side);
    for (auto& [name, edo] : all) before[name] = Volume(*edo);
    // Steps of 300 along the long edge at y = 0, a 250 rolled edge along the roof's.
    auto* step = dynamic_cast<TMXTFootStepEDO*>(all.at("台阶"));
    auto* roof = dynamic_cast<TMXTRoofEDO*>(all.at("屋面"));
    ASSERT_NE(step, nullptr);
    ASSERT_NE(roof, nullptr);
    step->RebuildFaceShape();
    roof->RebuildFaceShape();
    for (TMXTElementDrawObj* edo :
         {static_cast<TMXTElementDrawObj*>(step), static_cast<TMXTElementDrawObj*>(roof)}) {
      auto* face = dynamic_cast<TMXTFaceShape*>(edo->GetShape());
      auto outline = edo->GetOutline2d();
      for (int i = 0; i < outline->GetEdgeCount(); ++i) {
        auto e = outline->GetEdge(i);
        if (std::fabs(e->StartPt().Y) > 1e-9 || std::fabs(e->EndPt().Y) > 1e-9) continue;
        if (auto* steps = dynamic_cast<IFootStepEdgeInfo*>(face->GetEdgeInfo(i)))
          steps->SetValue(300);
        if (auto* rolled = dynamic_cast<IRolledEdgeFactorEdgeInfo*>(face->GetEdgeInfo(i)))
          rolled->SetFactor(250);
      }
      edo->SaveGeoData();
    }
    EXPECT_NEAR(Volume(*step), 2.295, 1e-6);
    EXPECT_NEAR(Volume(*roof), 0.054, 1e-6);
    samplegen::SaveModel(*FEngine, *side->Model(), second);
  }
  auto side = Open(second);
  auto all = ByName(*side);
  ASSERT_EQ(all.size(), before.size());
  for (auto& [name, edo] : all) {
    SCOPED_TRACE(name);
    const double expected = name == "台阶" ? 2.295 : name == "屋面" ? 0.054 : before[name];
    EXPECT_NEAR(Volume(*edo), expected, 1e-6);
  }
  auto* step = dynamic_cast<TMXTFootStepEDO*>(all.at("台阶"));
  ASSERT_NE(step, nullptr);
  double elevation = 0;
  auto lines = step->GetAuxOutlineAt(elevation);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->GetCount(), 2);
  EXPECT_DOUBLE_EQ(elevation, 451);
  TMXTElementDrawObj* other = nullptr;
  EXPECT_TRUE(step->CheckOwnValidity(other).IsEmpty());
}

}  // namespace
}  // namespace mxt::test
