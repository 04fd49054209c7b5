// Lintels over their openings, alcoves in their walls and rooflights in their slabs, with
// rows in a takeoff model.

#include "model/elements/lintel_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/xir.h"
#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/check_error_list.h"
#include "model/core/elevation_checks.h"
#include "model/core/multi_select_data.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/shape_intf.h"
#include "model/elements/arch_profiles.h"
#include "model/elements/opening_elements.h"
#include "model/elements/wall_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

class LintelsInModel : public TElementsInModel<TRowPropValues> {
 protected:
  LintelsInModel() : TElementsInModel({5, 8, 12, 13, 14}) {}
  void TearDown() override {
    TMXTCustomModelEdo::SetElevCalculatorResolver(nullptr);
    TElementsInModel::TearDown();
  }

  template <class T>
  T& Add(int type, TElementProps props, std::unique_ptr<TMXTShape> shape,
         TMXTElementDrawObj* parent = nullptr) {
    std::shared_ptr<TRowPropValues> values;
    return Make<T>(type, std::move(props), std::move(shape), parent, false, 1, values);
  }
  std::unique_ptr<TMXTLineShape> Line(THVNVector2d a, THVNVector2d b,
                                      const geom::THVNMultiPolygon2d* section = nullptr) {
    auto shape = std::make_unique<TMXTLineShape>(section);
    shape->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    return shape;
  }
  // A 240 wall along x from 0 to 6000, 0 to 3.0 m unless other elevations are given.
  TMXTWallEDO& Wall(double y = 0, const char* startBottom = "0", const char* endBottom = "0",
                    const char* startTop = "3", const char* endTop = "3") {
    return Add<TMXTWallEDO>(0,
                            {{{"StartPtBottomElev", startBottom},
                              {"EndPtBottomElev", endBottom},
                              {"StartPtTopElev", startTop},
                              {"EndPtTopElev", endTop}},
                             {{"Thickness", 240}},
                             {}},
                            Line({0, y}, {6000, y}));
  }
  std::unique_ptr<TMXTPointShape> Point(double width, double height, THVNVector2d at) {
    auto shape = std::make_unique<TMXTPointShape>(
        Keep(RectOutline(-width / 2, -height / 2, width / 2, height / 2)), THVNVector2d(0, 0));
    shape->SetInsertPoint3d({at.X, at.Y, 0});
    return shape;
  }
  // A 1000 x 1500 window at x = 3000, its sill 900 above the floor at 0.
  TMXTWindowEDO& Window(TMXTElementDrawObj& wall, double y = 0) {
    return Add<TMXTWindowEDO>(5, {{}, {{"FrameThickness", 60}}, {{"AboveFloorHeight", 900}}},
                              Point(1000, 1500, {3000, y}), &wall);
  }
  // A lintel 120 high over the host, its top at 2.4 m, 250 into the wall at each end; its
  // own section is 200 wide, and it has no "SectionWidth" unless sectionWidth is set.
  TMXTLintelEDO& Lintel(TMXTElementDrawObj& host, std::optional<int> sectionWidth,
                        std::optional<double> centerOffset = std::nullopt, double y = 0) {
    TElementProps props{{{"TopElev", "2.4"}},
                        {{"StartPtLenInWall", 250},
                         {"EndPtLenInWall", 250},
                         {"SectionHeight", 120},
                         {"WallWidth", 0}},
                        {}};
    if (sectionWidth)
      props.Integers["SectionWidth"] = *sectionWidth;
    else
      props.Texts["SectionWidth"] = "";  // the field, null
    if (centerOffset) props.Floats["CenterAxisOffset"] = *centerOffset;
    return Add<TMXTLintelEDO>(
        12, std::move(props),
        Line({2000, y + 50}, {4000, y + 50}, Keep(RectOutline(-100, -60, 100, 60))), &host);
  }
  // An arched-top window: its section named as that kind, its arch 1000 wide rising 300.
  TMXTWindowEDO& ArchedWindow(TMXTElementDrawObj& wall, bool named = true) {
    auto& window = Window(wall);
    auto& values = static_cast<TRowPropValues&>(*window.GetPropValues());
    values.Texts["SectionInfo"] = " M1+101++w=1000;x=0;h=300 ";
    ArchedSections.push_back(std::make_unique<TMXTMultiPolygon2dEx>(
        std::make_unique<geom::THVNMultiPolygon2d>(RectOutline(-500, -750, 500, 750)),
        THVNVector2d(0, 0)));
    if (named) ArchedSections.back()->SetName(kArchedTopOpeningName);
    values.ElementRecord->SetUserObject(ArchedSections.back().get());
    return window;
  }
  void Index() {
    for (auto& item : Items) item->SetBoxDirty(true);
    for (auto& item : Items) BoxTree.Insert(item->GetBox(), item->GetEDOID());
  }

  std::vector<std::unique_ptr<TMXTMultiPolygon2dEx>> ArchedSections;
};

TEST_F(LintelsInModel, ALintelFollowsItsOpeningAndSpansItsWall) {
  auto& wall = Wall();
  auto& window = Window(wall);
  auto& lintel = Lintel(window, std::nullopt);
  Index();
  EXPECT_DOUBLE_EQ(lintel.GetHostOpeningWidth(), 1000);
  EXPECT_DOUBLE_EQ(lintel.GetHostWallThickness(), 240);
  EXPECT_DOUBLE_EQ(lintel.GetLen(), 1500);
  // Without "SectionWidth" the section spans the wall ("WallWidth" 0 counts as 240).
  EXPECT_DOUBLE_EQ(lintel.GetWidth(), 240);
  EXPECT_DOUBLE_EQ(lintel.GetCenterAxisOffset(), 120);
  ASSERT_TRUE(lintel.UpdateShapeFromHost());
  auto* axis = dynamic_cast<TMXTLineShape*>(lintel.GetShape())->GetLine();
  // 1500 long, centred on the window, on the wall's centre line.
  EXPECT_NEAR(axis->StartPt().X, 2250, 1e-6);
  EXPECT_NEAR(axis->EndPt().X, 3750, 1e-6);
  EXPECT_NEAR(axis->StartPt().Y, 0, 1e-6);
  EXPECT_NEAR(axis->EndPt().Y, 0, 1e-6);
  EXPECT_DOUBLE_EQ(lintel.GetTop(), 2400);
  EXPECT_DOUBLE_EQ(lintel.GetBottom(), 2280);
  auto body = lintel.Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume(), 1500.0 * 240 * 120, 1);
  EXPECT_NEAR(body->Box().MaxZ, 2400, 1e-6);
  EXPECT_NEAR(body->Box().MinZ, 2280, 1e-6);
  // Over its window and in its wall: valid.
  TMXTElementDrawObj* other = nullptr;
  EXPECT_TRUE(lintel.CheckOwnValidity(other).IsEmpty());
  // A lintel of its own width keeps it; its axis sits CenterAxisOffset from the wall's left
  // face, a value outside (-width/2, wall + width/2) falling back to the middle.
  struct TCase {
    std::optional<double> Offset;
    double Expected;
  };
  for (const auto& c : std::vector<TCase>{
           {std::nullopt, 120}, {300, 300}, {-99, -99}, {-100, 120}, {340, 120}, {339, 339}}) {
    auto& own = Lintel(window, 200, c.Offset);
    EXPECT_DOUBLE_EQ(own.GetWidth(), 200);
    EXPECT_DOUBLE_EQ(own.GetCenterAxisOffset(), c.Expected) << c.Offset.value_or(-1);
  }
}

// "TopElev" is read at both ends of the host's width along the lintel: the higher value,
// or the lower one when the text names a bottom elevation ("底标高").
TEST_F(LintelsInModel, ATopNamingABottomElevationTakesTheLowerEnd) {
  // The names answer the tops and bottoms of the wall under the point being evaluated.
  TMXTWallEDO* under = nullptr;
  TPropExprParserManager evaluator{Engine()->GetExpressionEngine()};
  evaluator.SetTypeCallback(
      [](zeb::IXIRIdentifierNode&, int& type) { type = MXTPropExprParser::kFloatType; });
  evaluator.SetValueCallback([&](zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
    if (!under) return;
    const auto* line = under->GetShape();
    if (node.Name() == "墙顶标高")
      value.SetAsFloat(line->GetTopElevAt(evaluator.GetPoint()) / 1000);
    if (node.Name() == "墙底标高")
      value.SetAsFloat(line->GetBottomElevAt(evaluator.GetPoint()) / 1000);
  });
  TMXTCustomModelEdo::SetElevCalculatorResolver(
      [&](const TMXTElementDrawObj&, const zeb::IZEBModel*) -> IPropExprParserManager* {
        return &evaluator;
      });

  struct TCase {
    const char* Text;
    double Rising, Falling;
  };
  // Rising wall: top 3000 + x / 10, bottom x / 10; falling: top 3600 - x / 10, bottom
  // 600 - x / 10. The ribbon under the lintel runs from x = 1200 to 4200.
  const std::vector<TCase> cases{{"墙顶标高", 3420, 3480},
                                 {"墙顶标高-0.6", 2820, 2880},
                                 {"墙底标高+2.1", 2220, 2280},
                                 {"2.4", 2400, 2400}};
  for (bool rising : {true, false}) {
    auto& wall = rising ? Wall(0, "0", "0.6", "3", "3.6") : Wall(0, "0.6", "0", "3.6", "3");
    under = &wall;
    auto& ribbon = Add<TMXTRibbonWinEDO>(8, {{}, {{"FrameThickness", 100}}, {}},
                                         Line({1200, 0}, {4200, 0}), &wall);
    for (const auto& c : cases) {
      auto& lintel = Add<TMXTLintelEDO>(
          12, {{{"TopElev", c.Text}}, {{"SectionWidth", 200}, {"SectionHeight", 120}}, {}},
          Line({1000, 50}, {4400, 50}, Keep(RectOutline(-100, -60, 100, 60))), &ribbon);
      EXPECT_NEAR(lintel.GetTopElev(), rising ? c.Rising : c.Falling, 1e-6)
          << c.Text << (rising ? " rising" : " falling");
    }
  }
}

// Over an arched-top window a lintel's record is refilled from the window's arch; when the
// arch spans the whole lintel its side view follows it, its ends lowered by the rise.
TEST_F(LintelsInModel, ALintelOverAnArchedTopWindowFollowsItsArch) {
  MXTEDOCommon::InstallArchSectionBuilder();
  auto& wall = Wall();
  auto& arched = ArchedWindow(wall);
  auto& plain = ArchedWindow(wall, false);
  // A stale record: rise 100 over the same span.
  const std::array<std::int32_t, 13> stale = {1, 1, 0, 1000, 1, 100, 0, 2, 0, 1000, 1, 100, 0};
  auto lintel = [&](TMXTElementDrawObj& host, int bearing) -> TMXTLintelEDO& {
    auto& edo = Add<TMXTLintelEDO>(
        12,
        {{{"TopElev", "2.4"}, {"SectionWidth", ""}},
         {{"StartPtLenInWall", bearing},
          {"EndPtLenInWall", bearing},
          {"SectionHeight", 120},
          {"WallWidth", 0}},
         {}},
        Line({2500.0 - bearing, 0}, {3500.0 + bearing, 0}, Keep(RectOutline(-100, -60, 100, 60))),
        &host);
    dynamic_cast<TMXTLineShape*>(edo.GetShape())->SetArchInfo(stale);
    return edo;
  };
  struct TCase {
    const char* Name;
    TMXTElementDrawObj* Host;
    int Bearing;
    double Top;                 // the top it reports (its ends)
    double Length, MinZ, MaxZ;  // of its body
    std::int32_t Rise;          // of its record after the body is built
  };
  // a = 0, t = 120 under w = 1000, h = 300: the upper arch would start before the lintel,
  // so both arches span 0..1000 and rise 300; the lintel's ends sit 300 below 2400.
  const std::vector<TCase> cases{
      {"arched over the whole lintel", &arched, 0, 2100, 1000, 2100 - 120, 2400, 300},
      // The stored arch (1000) is shorter than the lintel (1500): swept straight at
      // TopElev, not refilled; its ends still report the top lowered by its own rise.
      {"bearing beyond the arch", &arched, 250, 2300, 1500, 2400 - 120, 2400, 100},
      // Not the arched-top kind: its stored arch is followed, nothing lowered or refilled.
      {"another window", &plain, 0, 2400, 1000, 2400 - 120, 2500, 100},
  };
  for (const auto& c : cases) {
    auto& edo = lintel(*c.Host, c.Bearing);
    EXPECT_DOUBLE_EQ(edo.GetLen(), c.Length) << c.Name;
    auto body = edo.Build3DBody(false, 0);
    ASSERT_NE(body, nullptr) << c.Name;
    const auto* shape = dynamic_cast<TMXTLineShape*>(edo.GetShape());
    EXPECT_EQ(shape->GetArchInfo()->Words[arch_word::kRise1], c.Rise) << c.Name;
    EXPECT_DOUBLE_EQ(edo.GetTop(), c.Top) << c.Name;
    EXPECT_DOUBLE_EQ(edo.GetBottom(), c.Top - 120) << c.Name;
    // Both arches bulge alike: the band keeps the straight lintel's volume.
    EXPECT_NEAR(body->GetVolume(), c.Length * 240 * 120, c.Length * 240 * 120 * 0.01) << c.Name;
    EXPECT_NEAR(body->Box().MinZ, c.MinZ, 1) << c.Name;
    EXPECT_NEAR(body->Box().MaxZ, c.MaxZ, 5) << c.Name;
    EXPECT_NEAR(body->Box().MaxX - body->Box().MinX, c.Length, 1) << c.Name;
  }
}

TEST_F(LintelsInModel, WriteBacksOnlyIntoAModelOpenForChange) {
  auto& wall = Wall();
  auto& window = Window(wall);
  auto& lintel = Lintel(window, std::nullopt);
  auto& values = static_cast<TRowPropValues&>(*lintel.GetPropValues());
  EXPECT_EQ(values.Integers["WallWidth"], 240);  // written when it was made
  values.Integers["WallWidth"] = 0;
  Model->SetReadOnly(true);
  MXTElementDrawObj::ReloadProps(lintel);
  EXPECT_EQ(values.Integers["WallWidth"], 0);
  Model->SetReadOnly(false);
  MXTElementDrawObj::ReloadProps(lintel);
  EXPECT_EQ(values.Integers["WallWidth"], 240);
}

// Elements of a compared side are built while its model loads: a lintel then keeps what its
// row holds, however its opening and wall disagree.
TEST_F(LintelsInModel, NoWriteBackWhileItsModelLoads) {
  auto& wall = Wall();
  auto& window = Window(wall);
  auto& lintel = Lintel(window, std::nullopt);
  auto& values = static_cast<TRowPropValues&>(*lintel.GetPropValues());
  values.Integers["WallWidth"] = 0;
  Model->SetState(zeb::TZEBState::Load);
  MXTElementDrawObj::ReloadProps(lintel);
  EXPECT_EQ(values.Integers["WallWidth"], 0);
  Model->SetState(zeb::TZEBState::Ready);
  MXTElementDrawObj::ReloadProps(lintel);
  EXPECT_EQ(values.Integers["WallWidth"], 240);
}

TEST_F(LintelsInModel, ALintelWithoutHostOrOffItIsFlagged) {
  auto& wall = Wall();
  auto& window = Window(wall);
  auto& far = Add<TMXTLintelEDO>(
      12, {{{"TopElev", "2.4"}}, {{"SectionWidth", 200}}, {}},
      Line({0, 5000}, {1000, 5000}, Keep(RectOutline(-100, -60, 100, 60))), &window);
  auto& orphan = Add<TMXTLintelEDO>(12, {{{"TopElev", "2.4"}}, {{"SectionWidth", 200}}, {}},
                                    Line({0, 0}, {1000, 0}, Keep(RectOutline(-100, -60, 100, 60))));
  Index();
  TMXTElementDrawObj* other = nullptr;
  EXPECT_TRUE(far.CheckOwnValidity(other).Contains(kErrLintelOffHost));
  EXPECT_EQ(other, &window);
  EXPECT_TRUE(orphan.CheckOwnValidity(other).Contains(kErrLintelOffHost));
  EXPECT_EQ(other, nullptr);
  // Without a host it stands on the floor's height: 0 to 3.6 m.
  EXPECT_DOUBLE_EQ(orphan.GetTop(), 3600);
  EXPECT_DOUBLE_EQ(orphan.GetBottom(), 0);
}

TEST_F(LintelsInModel, AnAlcoveMustBeShallowerThanItsWall) {
  auto& wall = Wall();
  struct TCase {
    int Depth;
    bool Passes;
  };
  for (const auto& c : std::vector<TCase>{{200, true}, {240, false}, {300, false}}) {
    auto& alcove = Add<TMXTAlcoveEDO>(13, {{}, {{"Depth", c.Depth}}, {{"AboveFloorHeight", 900}}},
                                      Point(1000, 1500, {3000, 60}), &wall);
    TMXTCheckEDOErrList errors;
    EXPECT_EQ(alcove.CheckOwnParent(&errors), c.Passes) << c.Depth;
    EXPECT_EQ(errors.Count(), c.Passes ? 0 : 1) << c.Depth;
    if (!c.Passes) {
      EXPECT_EQ(errors.GetMessage(0), kMsgAlcoveTooDeep);
    }
  }
  // A 200 deep alcove on the wall's left side: from 900 to 2400, its outline 200 deep in the
  // wall's left face (y 120 down to -80), 1000 wide.
  auto& alcove = Add<TMXTAlcoveEDO>(13, {{}, {{"Depth", 200}}, {{"AboveFloorHeight", 900}}},
                                    Point(1000, 1500, {3000, 60}), &wall);
  EXPECT_EQ(alcove.GetAlcoveSide(), 1);
  EXPECT_DOUBLE_EQ(alcove.GetBottomElev(), 900);
  EXPECT_DOUBLE_EQ(alcove.GetTopElev(), 2400);
  auto outline = alcove.GetOutline2d();
  ASSERT_NE(outline, nullptr);
  const auto box = outline->Box();
  EXPECT_NEAR(box.Y2, 120, 1e-6);
  EXPECT_NEAR(box.Y1, -80, 1e-6);
  EXPECT_NEAR(box.X2 - box.X1, 1000, 1e-6);
  // Its cut reaches from the back of the recess out through the face.
  auto cut = alcove.Build3DBody(true, 0);
  ASSERT_NE(cut, nullptr);
  EXPECT_NEAR(cut->Box().MinY, -80, 1e-6);
  EXPECT_NEAR(cut->GetVolume(), 1000.0 * 1500 * (240 - (120 - 200)), 1);
}

TEST_F(LintelsInModel, ARooflightCutsAFrameRingFortyWide) {
  auto shape = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({0, 0, 2000, 1000}));
  shape->SetOutline(std::move(outline));
  auto& rooflight = Add<TMXTRooflightEDO>(14, {{}, {{"FrameThickness", 0}}, {}}, std::move(shape));
  EXPECT_DOUBLE_EQ(rooflight.GetThickness(), 1);
  auto cut = rooflight.GetCutOutline();
  ASSERT_NE(cut, nullptr);
  ASSERT_EQ(cut->GetCount(), 2);
  EXPECT_NEAR(std::fabs(cut->Area()), 2000.0 * 1000 - 1920.0 * 920, 1e-6);
  const auto hole = cut->GetItems(1).Box();
  EXPECT_NEAR(hole.X1, 40, 1e-6);
  EXPECT_NEAR(hole.Y2, 960, 1e-6);
}

}  // namespace
}  // namespace mxt::test
