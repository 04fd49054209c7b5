// Wall face finishes, dados and skirtings on small hand-drawn models written like the samples:
// width and axis offset, sloping skirtings, the calculation body less a door, and the split
// of a finish at the rooms it runs along.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/edo_validation.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/room_element.h"
#include "model/elements/wall_finish_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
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

// One floor 0..3 m.
struct TFinishPlan {
  samplegen::TSamplePlan Plan;
  TFinishPlan() {
    Plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}};
    Plan.Extent = {20000, 20000};
  }
  int Wall(const std::string& name, TPoint a, TPoint b, const char* type = "0") {
    TSampleElement e;
    e.TypeID = 0;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {a, b};
    e.Geo = {{"Thickness", "240"},
             {"AxisOffset", "120"},
             {"Width", "240"},
             {"Len", std::to_string(std::hypot(b.X - a.X, b.Y - a.Y))},
             {"Type", type},
             {"StartPtTopElev", "层顶标高"},
             {"EndPtTopElev", "层顶标高"},
             {"StartPtBottomElev", "层底标高"},
             {"EndPtBottomElev", "层底标高"}};
    e.Mxt = {{"Material", "加气混凝土砌块"}, {"ConcreteGrade", ""}};
    return Plan.Add(std::move(e)).Key;
  }
  int Finish(int type, const std::string& name, int wall, TPoint a, TPoint b,
             const std::string& thickness, std::map<std::string, std::string> extra = {}) {
    TSampleElement e;
    e.TypeID = type;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {a, b};
    e.ParentKey = wall;
    e.Geo = {{"Thickness", thickness},
             {"AxisOffset", "0"},
             {"Width", thickness},
             {"Len", "1"},
             {"StartPtTopElev", "层顶标高"},
             {"EndPtTopElev", "层顶标高"},
             {"StartPtBottomElev", "层底标高"},
             {"EndPtBottomElev", "层底标高"}};
    for (auto& [k, v] : extra) e.Geo[k] = v;
    e.Mxt = {{"Material", "混合砂浆"}};
    return Plan.Add(std::move(e)).Key;
  }
  void Room(const std::string& name, double x1, double y1, double x2, double y2) {
    TSampleElement e;
    e.TypeID = 32;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    e.Points = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    e.Geo = {{"Thickness", "3000"}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}};
    Plan.Add(std::move(e));
  }
  // A door 1000 x 2100 standing on the floor at the distance along the wall's axis.
  void Door(int wall, TPoint at) {
    TSampleElement e;
    e.TypeID = 4;
    e.Name = "M1021";
    e.Kind = TShapeKind::Point;
    e.Points = {at};
    e.ParentKey = wall;
    e.Geo = {{"SectionTypeID", "0"},     {"OpeningWidth", "1000"},   {"OpeningHeight", "2100"},
             {"OpeningArea", "2100000"}, {"AboveFloorHeight", "0"},  {"FrameThickness", "60"},
             {"FrameOffset", "0"},       {"BottomElev", "层底标高"}, {"TopElev", "层底标高+2.1"}};
    e.Mxt = {{"Material", "木质夹板门"}};
    Plan.Add(std::move(e));
  }
};

class WallFinishFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }

  void Open(const TFinishPlan& plan) {
    ::ZEBCreateEngine(&FEngine);
    FFile = fs::temp_directory_path() /
            ("zeb_finish_" + std::to_string(getpid()) + "_" + std::to_string(++FCount) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), plan.Plan);
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    FSide = std::make_unique<samplegen::TSampleSide>(
        *FEngine, FFile.string(), (BinDir() / "data" / "SysInfo.ZEB").string(), false);
  }
  void TearDown() override {
    FSide.reset();
    fs::remove(FFile);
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
  TMXTWallFinishBaseEDO& Finish(const std::string& name) {
    auto found = AllNamed(name);
    if (found.size() != 1) throw std::runtime_error("not one element " + name);
    return dynamic_cast<TMXTWallFinishBaseEDO&>(*found[0]);
  }

  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::unique_ptr<samplegen::TSampleSide> FSide;
  fs::path FFile;
  static inline int FCount = 0;
};

TEST_F(WallFinishFixture, WidthAndAxisOffsetBySideAndDirection) {
  // The wall runs +x with its faces at y = 120 (left) and y = -120 (right).
  struct TCase {
    const char* Name;
    const char* Thickness;
    TPoint A, B;
    double Width, AxisOffset;
  };
  const std::vector<TCase> cases{
      {"左同0", "0", {0, 120}, {6000, 120}, 50, 50},  // left, with the wall: its width
      {"左同20", "20", {0, 120}, {6000, 120}, 50, 50},
      {"左同80", "80", {0, 120}, {6000, 120}, 80, 80},
      {"左反", "80", {6000, 120}, {0, 120}, 80, 0},     // left, against the wall: 0
      {"右同", "80", {0, -120}, {6000, -120}, 80, 0},   // right, with the wall: 0
      {"右反", "80", {6000, -120}, {0, -120}, 80, 80},  // right, against: its width
  };
  TFinishPlan plan;
  const int wall = plan.Wall("墙", {0, 0}, {6000, 0});
  for (const auto& c : cases) plan.Finish(36, c.Name, wall, c.A, c.B, c.Thickness);
  Open(plan);
  for (const auto& c : cases) {
    auto& finish = Finish(c.Name);
    EXPECT_EQ(finish.GetWidth(), c.Width) << c.Name;
    EXPECT_EQ(finish.GetAxisOffset(), c.AxisOffset) << c.Name;
    EXPECT_EQ(finish.GetPropValues()->GetFloat("Width"), c.Width) << c.Name;
    EXPECT_EQ(finish.GetPropValues()->GetFloat("AxisOffset"), c.AxisOffset) << c.Name;
    EXPECT_FALSE(finish.IsSelectable());
  }
}

TEST_F(WallFinishFixture, SkirtingFollowsASlopingBottom) {
  TFinishPlan plan;
  const int wall = plan.Wall("墙", {0, 0}, {4000, 0});
  plan.Finish(38, "踢", wall, {0, 120}, {4000, 120}, "20",
              {{"Height", "100"}, {"EndPtBottomElev", "层底标高+0.3"}});
  plan.Finish(38, "平", wall, {0, 120}, {4000, 120}, "20", {{"Height", "100"}});
  Open(plan);
  // 100 square to a bottom rising 300 over 4000: 100 x 4000.0112 / 4000 high.
  const double e = 100 * std::hypot(4000.0, 300.0) / 4000;
  auto& sloping = Finish("踢");
  EXPECT_NEAR(sloping.GetStartTop() - sloping.GetStartBottom(), e, 1e-9);
  EXPECT_NEAR(sloping.GetEndTop(), 300 + e, 1e-9);
  EXPECT_NEAR(e, 100.28, 0.005);
  auto& flat = Finish("平");
  EXPECT_DOUBLE_EQ(flat.GetEndTop() - flat.GetEndBottom(), 100);
}

TEST_F(WallFinishFixture, CalculationBodyLessADoor) {
  TFinishPlan plan;
  const int wall = plan.Wall("墙", {0, 0}, {6000, 0});
  plan.Door(wall, {3000, 0});
  plan.Finish(36, "面", wall, {0, 120}, {6000, 120}, "20");
  Open(plan);
  auto& finish = Finish("面");
  auto plain = finish.BuildCalcBody(true, false, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_NEAR(plain->GetVolume() * 1e-9, 6.0 * 0.05 * 3.0, 1e-9);
  auto body = finish.BuildCalcBody(false, false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume() * 1e-9, 6.0 * 0.05 * 3.0 - 1.0 * 0.05 * 2.1, 1e-6);  // 0.795
}

TEST_F(WallFinishFixture, OnAVirtualWallLessTheFinishOfAType253WallThere) {
  TFinishPlan plan;
  const int virtualWall = plan.Wall("虚", {0, 0}, {6000, 0}, "255");
  const int wall253 = plan.Wall("砌", {0, 0}, {6000, 0}, "253");
  plan.Finish(36, "虚面", virtualWall, {0, 120}, {6000, 120}, "20");
  plan.Finish(36, "砌面", wall253, {2000, 120}, {4000, 120}, "20");
  Open(plan);
  auto body = Finish("虚面").Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume() * 1e-9, (6.0 - 2.0) * 0.05 * 3.0, 1e-6);
  auto plain = Finish("虚面").Build3DBody(true, 0);
  EXPECT_NEAR(plain->GetVolume() * 1e-9, 6.0 * 0.05 * 3.0, 1e-6);
  // The Type-253 wall's own finish keeps its body.
  EXPECT_NEAR(Finish("砌面").Build3DBody(false, 0)->GetVolume() * 1e-9, 2.0 * 0.05 * 3.0, 1e-6);
  // A finish on a virtual wall is itself at fault.
  TMXTElementDrawObj* other = nullptr;
  EXPECT_TRUE(Finish("虚面").CheckOwnValidity(other).Contains(kErrFinishOnVirtualWall));
  // The two finishes overlap in plan, yet do not relate either way.
  EXPECT_TRUE(MXTEDOValidation::CommonRelation(Finish("虚面"), Finish("砌面")));
  EXPECT_FALSE(MXTEDOValidation::GetRelation(Finish("虚面"), Finish("砌面")));
  EXPECT_FALSE(MXTEDOValidation::GetRelation(Finish("砌面"), Finish("虚面")));
  // The Type-253 wall's finish shows a plate 5 thick, its top 60 above the virtual wall's
  // top 3000, over its plan 2000 x 50; the virtual wall's finish shows none.
  auto plate = Finish("砌面").BuildAuxBody();
  ASSERT_NE(plate, nullptr);
  EXPECT_NEAR(plate->Box().MinZ, 3055, 1e-6);
  EXPECT_NEAR(plate->Box().MaxZ, 3060, 1e-6);
  EXPECT_NEAR(plate->GetVolume(), 2000.0 * 50 * 5, 1);
  EXPECT_EQ(Finish("虚面").BuildAuxBody(), nullptr);
}

// Rooms and room finishes of another floor are no related elements of a finish; walls, and
// finishes of the same floor, are left to the common rule.
TEST_F(WallFinishFixture, FinishesOfOtherFloorsAreExcludedFromRelations) {
  TFinishPlan plan;
  plan.Plan.Floors = {{2, "2", "二层", 3.0, 3.0, 1}, {1, "1", "首层", 0.0, 3.0, 1}};
  const int wall = plan.Wall("墙", {0, 0}, {6000, 0});
  plan.Finish(36, "面1", wall, {0, 120}, {6000, 120}, "20");
  plan.Finish(38, "踢1", wall, {0, 120}, {6000, 120}, "20", {{"Height", "150"}});
  plan.Finish(36, "面1b", wall, {0, -120}, {6000, -120}, "20");
  samplegen::TSampleElement upper = plan.Plan.Elements.back();
  upper.Name = "面2";
  upper.FloorID = 2;
  plan.Plan.Add(std::move(upper));
  plan.Room("房2", 0, 0, 6000, 4000);
  plan.Plan.Elements.back().FloorID = 2;
  Open(plan);
  TMXTWallFinishBaseEDO& finish = Finish("面1");
  struct TCase {
    const char* Other;
    bool Excluded;
  };
  for (const auto& c : {TCase{"面2", true}, TCase{"房2", true}, TCase{"踢1", false},
                        TCase{"面1b", false}, TCase{"墙", false}}) {
    auto found = AllNamed(c.Other);
    ASSERT_EQ(found.size(), 1u) << c.Other;
    EXPECT_EQ(finish.ExcludesRelatedEDO(*found[0]), c.Excluded) << c.Other;
  }
}

TEST_F(WallFinishFixture, HeightChecksAgainstTheHost) {
  TFinishPlan plan;
  const int wall = plan.Wall("墙", {0, 0}, {6000, 0});
  plan.Finish(36, "面", wall, {0, 120}, {6000, 120}, "20");
  // Inside the wall's height, but no height of its own.
  plan.Finish(36, "零", wall, {0, 120}, {6000, 120}, "20",
              {{"StartPtTopElev", "层底标高+1"},
               {"EndPtTopElev", "层底标高+1"},
               {"StartPtBottomElev", "层底标高+1"},
               {"EndPtBottomElev", "层底标高+1"}});
  Open(plan);
  auto& finish = Finish("面");
  auto field = finish.FindPropField("StartPtTopElev");
  ASSERT_NE(field, nullptr);
  struct TEdit {
    const char* Value;
    bool Passes;
  };
  // Within the wall; below the wall's bottom at the start while the end top stays above the
  // end bottom passes the host rule, then fails the finish's own top-over-bottom rule.
  for (auto c : std::vector<TEdit>{{"1.5", true}, {"-0.5", false}}) {
    std::string message;
    EXPECT_EQ(finish.CheckPropValue(*field, base::Variant(std::string(c.Value)), message), c.Passes)
        << c.Value << " " << message;
  }
  TMXTElementDrawObj* other = nullptr;
  EXPECT_TRUE(finish.CheckOwnValidity(other).IsEmpty());
  auto& zero = Finish("零");
  EXPECT_TRUE(zero.CheckOwnValidity(other).Contains(kErrFinishBodyHeight));
  auto body = zero.Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetVolume(), 0);
}

TEST_F(WallFinishFixture, FinishAlongTwoRoomsSplitsAtTheDividingWall) {
  TFinishPlan plan;
  const int bottom = plan.Wall("下", {0, 0}, {12000, 0});
  plan.Wall("右", {12000, 0}, {12000, 6000});
  plan.Wall("上", {12000, 6000}, {0, 6000});
  plan.Wall("左", {0, 6000}, {0, 0});
  plan.Wall("隔", {6000, 0}, {6000, 6000});
  plan.Finish(36, "面", bottom, {120, 120}, {11880, 120}, "20");
  plan.Room("甲", 120, 120, 5880, 5880);
  plan.Room("乙", 6120, 120, 11880, 5880);
  Open(plan);
  auto& finish = Finish("面");
  const auto points = TMXTBreakWallFinishByRoomOperator::CrossingPoints(finish);
  ASSERT_EQ(points.size(), 2u);
  std::vector<double> xs{points[0].X, points[1].X};
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], 5880, 1e-6);
  EXPECT_NEAR(xs[1], 6120, 1e-6);
  std::vector<TMXTElementDrawObj*> pieces;
  ASSERT_TRUE(TMXTBreakWallFinishByRoomOperator::BreakWallFinish(finish, pieces));
  ASSERT_EQ(pieces.size(), 2u);
  // The finish keeps the last stretch; the pieces are the earlier ones, in order.
  auto span = [](TMXTElementDrawObj& edo) {
    const auto* line = dynamic_cast<TMXTLineShape*>(edo.GetShape())->GetLine();
    return std::pair{std::min(line->StartPt().X, line->EndPt().X),
                     std::max(line->StartPt().X, line->EndPt().X)};
  };
  EXPECT_EQ(span(*pieces[0]), (std::pair{120.0, 5880.0}));
  EXPECT_EQ(span(*pieces[1]), (std::pair{5880.0, 6120.0}));
  EXPECT_EQ(span(finish), (std::pair{6120.0, 11880.0}));
  EXPECT_EQ(AllNamed("面").size(), 3u);
  for (auto* piece : pieces) {
    EXPECT_EQ(piece->GetParentEDO(), finish.GetParentEDO());
    EXPECT_EQ(dynamic_cast<TMXTWallFinishBaseEDO&>(*piece).GetSide(), finish.GetSide());
  }
  // Its end now lies on a room boundary: no further split.
  pieces.clear();
  EXPECT_FALSE(TMXTBreakWallFinishByRoomOperator::BreakWallFinish(finish, pieces));
}

TEST_F(WallFinishFixture, ARoomSplitsTheFinishesOnItsSideOfItsWalls) {
  TFinishPlan plan;
  const int bottom = plan.Wall("下", {0, 0}, {12000, 0});
  plan.Wall("右", {12000, 0}, {12000, 6000});
  plan.Wall("上", {12000, 6000}, {0, 6000});
  plan.Wall("左", {0, 6000}, {0, 0});
  plan.Wall("隔", {6000, 0}, {6000, 6000});
  plan.Finish(36, "面", bottom, {120, 120}, {11880, 120}, "20");
  plan.Finish(36, "外", bottom, {11880, -120}, {120, -120}, "20");  // the far side
  plan.Room("甲", 120, 120, 5880, 5880);
  plan.Room("乙", 6120, 120, 11880, 5880);
  Open(plan);
  auto& first = dynamic_cast<TMXTRoomEDO&>(*AllNamed("甲").at(0));
  auto& second = dynamic_cast<TMXTRoomEDO&>(*AllNamed("乙").at(0));
  // A finish whose flag is cleared stays whole.
  Finish("面").SetAutoBreakByRoom(false);
  std::vector<TMXTElementDrawObj*> pieces;
  EXPECT_TRUE(TMXTBreakWallFinishByRoomOperator::BreakRoomWallFinishes(&first, pieces));
  EXPECT_TRUE(pieces.empty());
  Finish("面").SetAutoBreakByRoom(true);
  ASSERT_TRUE(TMXTBreakWallFinishByRoomOperator::BreakRoomWallFinishes(&first, pieces));
  EXPECT_EQ(pieces.size(), 2u);  // the new piece and the finish itself
  EXPECT_EQ(AllNamed("面").size(), 2u);
  EXPECT_EQ(AllNamed("外").size(), 1u);
  // The second room's new outline splits again through the rooms' hook: at 6120.
  auto* face = dynamic_cast<TMXTFaceShape*>(second.GetShape());
  face->SetOutline(face->Outline().Clone());
  EXPECT_EQ(AllNamed("面").size(), 3u);
  // A room with an edge that records nothing processes nothing.
  second.ResetEdgeInfos();
  pieces.clear();
  EXPECT_FALSE(TMXTBreakWallFinishByRoomOperator::BreakRoomWallFinishes(&second, pieces));
}

TEST_F(WallFinishFixture, ANewLineSplitsTheFinishUnlessTheFlagIsCleared) {
  for (bool flag : {false, true}) {
    TFinishPlan plan;
    const int bottom = plan.Wall("下", {0, 0}, {12000, 0});
    plan.Wall("右", {12000, 0}, {12000, 6000});
    plan.Wall("上", {12000, 6000}, {0, 6000});
    plan.Wall("左", {0, 6000}, {0, 0});
    plan.Wall("隔", {6000, 0}, {6000, 6000});
    plan.Finish(36, "面", bottom, {120, 120}, {5000, 120}, "20");
    plan.Room("甲", 120, 120, 5880, 5880);
    plan.Room("乙", 6120, 120, 11880, 5880);
    Open(plan);
    ASSERT_TRUE(FSide->Model()->IsOpenForChange());
    auto& finish = Finish("面");
    finish.SetAutoBreakByRoom(flag);
    // Drawn on across the dividing wall into the second room.
    dynamic_cast<TMXTLineShape*>(finish.GetShape())
        ->SetLine(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{120, 120},
                                                     geom::THVNVector2d{11880, 120}));
    EXPECT_EQ(AllNamed("面").size(), flag ? 3u : 1u) << flag;
    EXPECT_EQ(finish.GetAutoBreakByRoom(), flag);  // restored after the split
  }
}

}  // namespace
}  // namespace mxt::test
