/*
 * Checks what polyhedron scene objects draw for elements with hand-made solids. Most tests make an
 * element through the fixture, wrap it in a 3D object, record one frame and compare heights,
 * vertex counts or stipple bytes with numbers worked out from a box. A box has 6 faces, so it
 * gives 6 * 2 * 3 triangle vertices and 6 * 4 * 2 line vertices. The frames share the fixture's
 * canvas, so state read from it afterwards, such as the stipple, is what the latest frame left
 * there.
 */
#include <gtest/gtest.h>

#include "model/elements/slab_elements.h"
#include "view/element/polyhedron_test_fixture.h"

namespace view::test {
namespace {

using gl::TGLPrimitive;

class PolyhedronObjects : public TPolyhedronFixture {};

TEST_F(PolyhedronObjects, AStandardFloorSlabIsDrawnOncePerFloorOneFloorHeightApart) {
  auto object = Object(Element(19, BoxSolid(0, 0, 2800, 1000, 1000, 3000), true, kStdFloor));
  const auto rec = Record(*object);
  // The floor stands for three storeys of 3000, so the slab's 2800 and 3000 come back 3000 and
  // 6000 higher, with one triangle primitive per storey.
  EXPECT_EQ(Heights(rec, TGLPrimitive::Triangles),
            (std::set<long>{2800, 3000, 5800, 6000, 8800, 9000}));
  EXPECT_EQ(rec.PrimitiveCount[static_cast<int>(TGLPrimitive::Triangles)], 3);

  // On a floor of its own it is drawn once.
  auto single = Object(Element(19, BoxSolid(0, 0, 2800, 1000, 1000, 3000), true));
  EXPECT_EQ(Heights(Record(*single), TGLPrimitive::Triangles), (std::set<long>{2800, 3000}));
}

TEST_F(PolyhedronObjects, ALintelOverAnAlcoveInAWallIsLeftToItsWall) {
  // The references stay valid while later calls add elements, because the fixture's list holds
  // pointers to them.
  TSolidEDO& wall = Element(0, BoxSolid(0, 0, 0, 3000, 200, 3000));
  TSolidEDO& alcove = Element(13, BoxSolid(500, 0, 0, 1500, 100, 2000));
  TSolidEDO& lintel = Element(12, BoxSolid(400, 0, 2000, 1600, 200, 2200));
  lintel.Parent = &alcove;
  EXPECT_TRUE(Object(lintel)->IsDrawnPerFloor()) << "an alcove standing alone";
  alcove.Parent = &wall;
  // The parents now lead from lintel to alcove to wall, so a fresh object has to give up its own
  // drawing.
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
    // With the box top at 300, type 19 must show at 320 and type 2 at 300. A single height also
    // shows that no side or bottom face was drawn.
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
  // An edge shared by two faces is recorded once for each, so the box's 12 edges give 24 lines and
  // 48 vertices.
  EXPECT_EQ(VertexCount(edgesOnly, TGLPrimitive::Lines), 6 * 4 * 2) << "four edges per face";

  wall->SetSelected(true);
  const auto selected = Record(*wall);
  EXPECT_EQ(VertexCount(selected, TGLPrimitive::Triangles), 6 * 2 * 3);
  const auto grid = Canvas.CurrentPolygonStipple();
  // A pattern has 32 rows of 4 bytes. Row 0 starts full, row 1 has only the leftmost bit of its
  // first byte, and row 8 ends full, as in a grid with a pitch of 8.
  EXPECT_EQ(grid[0], 0xFF);
  EXPECT_EQ(grid[4 * 1], 0x80);
  EXPECT_EQ(grid[4 * 8 + 3], 0xFF);

  // This slab has a face shape and is hatched without being selected, unlike the wall above.
  auto slab = Object(Element(19, BoxSolid(0, 0, 2800, 1000, 1000, 3000), true));
  slab->SetFrameMode(true);
  const auto faces = Record(*slab);
  EXPECT_EQ(VertexCount(faces, TGLPrimitive::Triangles), 6 * 2 * 3);
  const auto diagonal = Canvas.CurrentPolygonStipple();
  // The set bit moves one place right per row and wraps after eight: 0x80 in row 0, 0x10 in row 3,
  // 0x80 again in row 8.
  for (int row = 0; row < 32; ++row)
    EXPECT_EQ(diagonal[static_cast<std::size_t>(row * 4 + 2)], 0x80 >> (row % 8)) << row;
  // The edges take the material's colour: the style's border colour, white without one.
  EXPECT_EQ(faces.Colors[0], 1.0F);
}

TEST_F(PolyhedronObjects, AFlightsPlanComesFromItsPlanFormBody) {
  TSolidEDO& flight = Element(30, BoxSolid(0, 0, 0, 1200, 3000, 1800));
  // The two bodies differ in height, so a top at 750 instead of 1800 tells which one was drawn.
  flight.PlainSolid = BoxSolid(0, 0, 0, 1200, 3000, 750);
  auto object = Object(flight);
  const auto rec = Record(*object, true);
  EXPECT_EQ(Heights(rec, TGLPrimitive::Triangles), (std::set<long>{750}));
  // One top-view frame asks for both bodies, the full one first and the plan form second.
  EXPECT_EQ(flight.Plains, (std::vector<bool>{false, true}));
}

TEST_F(PolyhedronObjects, SolidsAreBuiltOncePerChangeAndFreedWithAList) {
  TSolidEDO& slab = Element(19, BoxSolid(0, 0, 0, 1000, 1000, 200), true);
  auto object = Object(slab);
  Record(*object);
  Record(*object);
  EXPECT_EQ(slab.Builds, 1) << "drawn without a list, the triangles are kept";
  // Only this call makes the kept triangles stale; the next frame then builds again and clears the
  // pending mark.
  object->StructureChanged();
  Record(*object);
  EXPECT_EQ(slab.Builds, 2);
  EXPECT_FALSE(object->BuildPending());
}

TEST_F(PolyhedronObjects, AnElementWithoutABodyDrawsNothingAndKeepsItsElementsBox) {
  TSolidEDO& empty = Element(19, geom::THVNPolyhedron3d{}, true);
  // Replaces the box the fixture took from the empty solid, so the 500 read below can only come
  // from the element.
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
    // The first cast that succeeds names the class; "plain" means that none of the five did.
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

// A slab hole whose void is the box a test gives it.
class TTestHoleEDO : public mxt::TMXTSlabHoleEDO {
 public:
  // Hands out a new copy on each call, so the caller may change or free it while Void stays as
  // set.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildOpeningBody() override {
    return std::make_unique<geom::THVNPolyhedron3d>(Void);
  }
  geom::THVNPolyhedron3d Void;
};

TEST_F(PolyhedronObjects, AHoleDrawsItsOwnVoidsEdgesWideAndItsVoidForPickingOnly) {
  auto rows = mxt::test::AddElement(*Project, 90, 19, 1, "H");
  // Declared before its object, so the hole is destroyed after it.
  TTestHoleEDO hole;
  hole.Create(nullptr, std::make_unique<TPlanShape>(1000, 200), mxt::test::PropValuesOf(rows));
  hole.SetElementTypeID(24);
  hole.Void = BoxSolid(100, 100, 2800, 600, 600, 3000);
  hole.AssignBox({100, 100, 2800, 600, 600, 3000});
  auto object = Object(hole);
  EXPECT_TRUE(object->GetFrameMode());
  const auto rec = Record(*object);
  EXPECT_EQ(VertexCount(rec, TGLPrimitive::Lines), 6 * 4 * 2) << "the void's edges";
  // The edges come first in the recording, ahead of the triangles for picking.
  EXPECT_EQ(rec.Primitives.front().LineWidth, 3);
  EXPECT_EQ(VertexCount(rec, TGLPrimitive::Triangles), 6 * 2 * 3)
      << "the void, drawn without colour or depth, for picking";
  EXPECT_TRUE(Canvas.ColorWrites()) << "writes are back on";
}

}  // namespace
}  // namespace view::test
