#include <gtest/gtest.h>

#include "model/core/edo_reference_manager.h"
#include "model/elements/slab_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_test_support.h"
#include "view/element/polyhedron_test_fixture.h"

namespace view::test {
namespace {

using gl::TGLPrimitive;

class PolyhedronObjects : public TPolyhedronFixture {};

TEST_F(PolyhedronObjects, AStandardFloorSlabIsDrawnOncePerFloorOneFloorHeightApart) {
  auto object = Object(Element(19, BoxSolid(0, 0, 2800, 1000, 1000, 3000), true, kStdFloor));
  const auto rec = Record(*object);
  EXPECT_EQ(Heights(rec, TGLPrimitive::Triangles),
            (std::set<long>{2800, 3000, 5800, 6000, 8800, 9000}));
  EXPECT_EQ(rec.PrimitiveCount[static_cast<int>(TGLPrimitive::Triangles)], 3);

  // On a floor of its own it is drawn once.
  auto single = Object(Element(19, BoxSolid(0, 0, 2800, 1000, 1000, 3000), true));
  EXPECT_EQ(Heights(Record(*single), TGLPrimitive::Triangles), (std::set<long>{2800, 3000}));

  // An attached element whose host stands on another floor is drawn once: the host repeats.
  TSolidEDO& host = Element(0, BoxSolid(0, 0, 0, 3000, 200, 3000));
  TSolidEDO& attached = Element(4, BoxSolid(0, 0, 2000, 900, 200, 2100), false, kStdFloor);
  attached.Parent = &host;
  attached.SetRefKind(mxt::erk::Attached);
  EXPECT_EQ(Heights(Record(*Object(attached)), TGLPrimitive::Triangles),
            (std::set<long>{2000, 2100}));
}

TEST_F(PolyhedronObjects, ALintelOverAnAlcoveInAWallIsLeftToItsWall) {
  TSolidEDO& wall = Element(0, BoxSolid(0, 0, 0, 3000, 200, 3000));
  TSolidEDO& alcove = Element(13, BoxSolid(500, 0, 0, 1500, 100, 2000));
  TSolidEDO& lintel = Element(12, BoxSolid(400, 0, 2000, 1600, 200, 2200));
  lintel.Parent = &alcove;
  EXPECT_TRUE(Object(lintel)->IsDrawnPerFloor()) << "an alcove standing alone";
  alcove.Parent = &wall;
  auto object = Object(lintel);
  EXPECT_FALSE(object->IsDrawnPerFloor());
  EXPECT_EQ(Record(*object).VertexTotal(), 0);
}

TEST_F(PolyhedronObjects, TopViewShowsUpwardFacesLiftedByTheTypesRank) {
  struct TCase {
    int Type;
    double Lift;
  } cases[] = {{19, 20}, {15, 40}, {0, 28}, {2, 0}};
  for (const TCase& c : cases) {
    auto object = Object(Element(c.Type, BoxSolid(0, 0, 0, 1000, 1000, 300)));
    const auto rec = Record(*object, true);
    EXPECT_EQ(Heights(rec, TGLPrimitive::Triangles), (std::set<long>{std::lround(300 + c.Lift)}))
        << "type " << c.Type;
    EXPECT_EQ(VertexCount(rec, TGLPrimitive::Triangles), 6) << "the top's two triangles";
  }
}

TEST_F(PolyhedronObjects, FrameModeHatchesSelectedElementsWithTheGridAndFacesDiagonally) {
  auto wall = Object(Element(0, BoxSolid(0, 0, 0, 3000, 200, 3000)));
  wall->SetFrameMode(true);
  auto edgesOnly = Record(*wall);
  EXPECT_EQ(VertexCount(edgesOnly, TGLPrimitive::Triangles), 0) << "an unselected line element";
  EXPECT_EQ(VertexCount(edgesOnly, TGLPrimitive::Lines), 6 * 4 * 2) << "four edges per face";

  wall->SetSelected(true);
  const auto selected = Record(*wall);
  EXPECT_EQ(VertexCount(selected, TGLPrimitive::Triangles), 6 * 2 * 3);
  const auto grid = Canvas.CurrentPolygonStipple();
  EXPECT_EQ(grid[0], 0xFF);
  EXPECT_EQ(grid[4 * 1], 0x80);
  EXPECT_EQ(grid[4 * 8 + 3], 0xFF);

  auto slab = Object(Element(19, BoxSolid(0, 0, 2800, 1000, 1000, 3000), true));
  slab->SetFrameMode(true);
  const auto faces = Record(*slab);
  EXPECT_EQ(VertexCount(faces, TGLPrimitive::Triangles), 6 * 2 * 3);
  const auto diagonal = Canvas.CurrentPolygonStipple();
  for (int row = 0; row < 32; ++row)
    EXPECT_EQ(diagonal[static_cast<std::size_t>(row * 4 + 2)], 0x80 >> (row % 8)) << row;
  // The edges take the material's colour: the style's border colour, white without one.
  EXPECT_EQ(faces.Colors[0], 1.0F);
}

TEST_F(PolyhedronObjects, AFlightsPlanComesFromItsPlanFormBody) {
  TSolidEDO& flight = Element(30, BoxSolid(0, 0, 0, 1200, 3000, 1800));
  flight.PlainSolid = BoxSolid(0, 0, 0, 1200, 3000, 750);
  auto object = Object(flight);
  const auto rec = Record(*object, true);
  EXPECT_EQ(Heights(rec, TGLPrimitive::Triangles), (std::set<long>{750}));
  EXPECT_EQ(flight.Plains, (std::vector<bool>{false, true}));

  // A tie column shows its plain body in plan only.
  TSolidEDO& column = Element(26, BoxSolid(0, 0, 0, 300, 300, 3000));
  column.PlainSolid = BoxSolid(50, 50, 0, 250, 250, 3000);
  auto tie = Object(column);
  Record(*tie);
  tie->StructureChanged();
  const auto plan = Record(*tie, true);
  EXPECT_EQ(column.Plains, (std::vector<bool>{false, true}));
  std::set<long> xs;
  for (int i = 0; i < plan.VertexTotal(); ++i) xs.insert(std::lround(plan.Vertex(i)[0]));
  EXPECT_EQ(xs, (std::set<long>{50, 250})) << "drawn from the plain body";
  EXPECT_EQ(VertexCount(plan, TGLPrimitive::Triangles), 6);
}

TEST_F(PolyhedronObjects, SolidsAreBuiltOncePerChangeAndFreedWithAList) {
  TSolidEDO& slab = Element(19, BoxSolid(0, 0, 0, 1000, 1000, 200), true);
  auto object = Object(slab);
  Record(*object);
  Record(*object);
  EXPECT_EQ(slab.Builds, 1) << "drawn without a list, the triangles are kept";
  object->StructureChanged();
  Record(*object);
  EXPECT_EQ(slab.Builds, 2);
  EXPECT_FALSE(object->BuildPending());
}

TEST_F(PolyhedronObjects, AnElementWithoutABodyDrawsNothingAndKeepsItsElementsBox) {
  TSolidEDO& empty = Element(19, geom::THVNPolyhedron3d{}, true);
  empty.AssignBox({0, 0, 0, 500, 500, 100});
  auto object = Object(empty);
  EXPECT_EQ(Record(*object).VertexTotal(), 0);
  geom::THVNPoint3d low, high;
  EXPECT_TRUE(object->GetBox3D(low, high));
  EXPECT_EQ(high.X, 500);
}

TEST_F(PolyhedronObjects, TheClassFollowsTheElementType) {
  struct TCase {
    int Type;
    const char* Kind;
  } cases[] = {{40, "box"},         {41, "box"},    {42, "box"},  {31, "spiral flight"},
               {21, "spiral slab"}, {78, "region"}, {32, "room"}, {19, "plain"}};
  for (const TCase& c : cases) {
    auto made = CreatePolyhedronObj3D(Element(c.Type, BoxSolid(0, 0, 0, 1, 1, 1)));
    const std::string kind =
        dynamic_cast<TMXTBoxPolyhedronObj3D*>(made.get())            ? "box"
        : dynamic_cast<TMXTSpiralFlightPolyhedronObj3D*>(made.get()) ? "spiral flight"
        : dynamic_cast<TMXTSpiralSlabPolyhedronObj3D*>(made.get())   ? "spiral slab"
        : dynamic_cast<TMXTRegionPolyhedronObj3D*>(made.get())       ? "region"
        : dynamic_cast<TMXTRoom3D*>(made.get())                      ? "room"
                                                                     : "plain";
    EXPECT_EQ(kind, c.Kind) << c.Type;
  }
}

TEST_F(PolyhedronObjects, ALineElementShowsItsDirectionOnTheLastQuarterOfItsAxis) {
  auto axis = std::make_unique<mxt::TMXTLineShape>();
  axis->SetLine(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d(0, 100),
                                                   geom::THVNVector2d(4000, 100)));
  TSolidEDO& wall = Element(0, BoxSolid(0, -20, 0, 4000, 220, 3000), false, 1, std::move(axis));
  // The axis reads its width and heights from values of its own.
  auto values = std::make_shared<mxt::test::TMapPropValues>();
  values->Floats = {{"Width", 240}, {"StartPtTopElev", 3000}, {"EndPtTopElev", 3000}};
  static_cast<mxt::TMXTLineShape*>(wall.GetShape())->SetPropValues(values);
  auto object = Object(wall);
  object->SetShowDirection(true);
  const auto rec = Record(*object);
  std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>> black;
  for (const auto& p : rec.Primitives) {
    if (p.Kind != TGLPrimitive::Lines) continue;
    for (int i = 0; i + 1 < p.Count; i += 2) {
      const int v = p.First + i;
      if (rec.Colors[4 * v] == 0 && rec.Colors[4 * v + 1] == 0 && rec.Colors[4 * v + 2] == 0)
        black.push_back({rec.Vertex(v), rec.Vertex(v + 1)});
    }
  }
  ASSERT_EQ(black.size(), 3U) << "the shaft and the head's two strokes";
  EXPECT_NEAR(black[0].first[0], 3000, 1e-3);
  EXPECT_NEAR(black[0].second[0], 4000, 1e-3);
  const double head = 240.0 / 2 / std::sin(0.52359876) * 0.7;
  for (int i : {1, 2}) {
    EXPECT_NEAR(black[i].first[0], 4000, 1e-3);
    EXPECT_NEAR(
        std::hypot(black[i].second[0] - black[i].first[0], black[i].second[1] - black[i].first[1]),
        head, 1e-2);
    EXPECT_LT(black[i].second[0], 4000) << "the head points along the axis";
  }
}

// A slab hole whose void is the box a test gives it.
class TTestHoleEDO : public mxt::TMXTSlabHoleEDO {
 public:
  std::unique_ptr<geom::THVNPolyhedron3d> BuildOpeningBody() override {
    return std::make_unique<geom::THVNPolyhedron3d>(Void);
  }
  geom::THVNPolyhedron3d Void;
};

TEST_F(PolyhedronObjects, AHoleDrawsItsOwnVoidsEdgesWideAndItsVoidForPickingOnly) {
  auto rows = mxt::test::AddElement(*Project, 90, 19, 1, "H");
  TTestHoleEDO hole;
  hole.Create(nullptr, std::make_unique<TPlanShape>(1000, 200), mxt::test::PropValuesOf(rows));
  hole.SetElementTypeID(24);
  hole.Void = BoxSolid(100, 100, 2800, 600, 600, 3000);
  hole.AssignBox({100, 100, 2800, 600, 600, 3000});
  auto object = Object(hole);
  EXPECT_TRUE(object->GetFrameMode());
  const auto rec = Record(*object);
  EXPECT_EQ(VertexCount(rec, TGLPrimitive::Lines), 6 * 4 * 2) << "the void's edges";
  EXPECT_EQ(rec.Primitives.front().LineWidth, 3);
  EXPECT_EQ(VertexCount(rec, TGLPrimitive::Triangles), 6 * 2 * 3)
      << "the void, drawn without colour or depth, for picking";
  EXPECT_TRUE(Canvas.ColorWrites()) << "writes are back on";
}

}  // namespace
}  // namespace view::test
