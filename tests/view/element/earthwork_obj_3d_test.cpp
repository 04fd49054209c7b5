/*
 * Checks which triangles excavations and spiral slabs give for their solids, mostly by calling
 * GetBodyTriangles directly and counting, locating or comparing the result. Each pit is a box
 * solid that is also entered in the fixture's box tree, which the model code reaches through a
 * static resolver installed for the length of a test. Whether one pit cuts another therefore
 * depends on what was inserted before the triangles are asked for. The spiral objects need no
 * element at all, and the region is checked through a recorded drawing.
 */
#include <gtest/gtest.h>

#include "model/core/box_tree_service.h"
#include "view/element/polyhedron_test_fixture.h"

namespace view::test {
namespace {

class EarthworkObjects : public TPolyhedronFixture {
 protected:
  void SetUp() override {
    TPolyhedronFixture::SetUp();
    // The resolver is static and captures this fixture, so TearDown has to take it out again;
    // otherwise it would outlive the box tree it refers to.
    mxt::TMXTCustomModelEdo::SetBoxTreeResolver(
        [this](const mxt::TMXTElementDrawObj&) { return &BoxTree; });
  }
  void TearDown() override { mxt::TMXTCustomModelEdo::SetBoxTreeResolver(nullptr); }

  // An excavation of the type over the plan rectangle from bottom up to 0, in the box tree.
  TSolidEDO& Pit(int type, double x1, double y1, double x2, double y2, double bottom) {
    TSolidEDO& edo = Element(type, BoxSolid(x1, y1, bottom, x2, y2, 0), false, 1,
                             std::make_unique<TRectShape>(x1, y1, x2, y2));
    // A pit can only be found as a neighbour once it is in the tree, so tests create both pits of
    // a pair before taking triangles.
    BoxTree.Insert(edo.GetBox(), edo.GetEDOID());
    return edo;
  }
  TMXTTriangleList Triangles(TSolidEDO& edo, bool secondary = false) {
    auto object = Object(edo);
    TMXTTriangleList triangles;
    object->GetBodyTriangles(edo.Solid, secondary, triangles);
    return triangles;
  }
  // Triangles whose centre lies strictly inside the plan rectangle.
  static int Inside(const TMXTTriangleList& triangles, double x1, double y1, double x2, double y2) {
    int count = 0;
    for (const TMXTTriangle& t : triangles) {
      const double x = (t.P1.X + t.P2.X + t.P3.X) / 3, y = (t.P1.Y + t.P2.Y + t.P3.Y) / 3;
      // The margin of 1 leaves out triangles lying on the rectangle's edge: a wall left at x =
      // 1000 after a cut is not inside 1000..3000.
      if (x > x1 + 1 && x < x2 - 1 && y > y1 + 1 && y < y2 - 1) ++count;
    }
    return count;
  }

  mxt::TMXTEDOBoxTreeService BoxTree{Project};
};

TEST_F(EarthworkObjects, TheOpenTopIsLeftOutAndEveryFaceDrawnFromBothSides) {
  TSolidEDO& pit = Pit(42, 0, 0, 2000, 2000, -1500);
  const auto triangles = Triangles(pit);
  // Five faces of two triangles, twice.
  ASSERT_EQ(triangles.size(), 20U);
  // The second half holds the same triangles turned round: number 10 is number 0 with P2 and P3
  // swapped and the normal reversed. Only the first half is tested for upward normals, because the
  // reversed floor does face up.
  for (std::size_t i = 0; i < 10; ++i) {
    const TMXTTriangle& a = triangles[i];
    const TMXTTriangle& b = triangles[i + 10];
    EXPECT_EQ(b.P2, a.P3);
    EXPECT_EQ(b.Normal, -a.Normal);
    EXPECT_LT(a.Normal.Z, 0.5) << "no upward face: the top is open";
  }
}

TEST_F(EarthworkObjects, AnExcavationWithoutATopDrawsEveryFaceTwiceFromEachSide) {
  geom::THVNPolyhedron3d tilted = BoxSolid(0, 0, -1000, 1000, 1000, 0);
  // Turned about the X axis, the box has no face left that looks straight up, so none can be taken
  // for the open top.
  tilted.Rotate(geom::THVNPoint3d(0, 0, 0), geom::THVNPoint3d(1, 0, 0), std::cos(0.3),
                std::sin(0.3));
  TSolidEDO& pit = Pit(42, 0, 0, 1000, 1000, -1000);
  pit.Solid = tilted;
  // Six faces of two triangles are 12, doubled for the two sides and doubled again: 48.
  EXPECT_EQ(Triangles(pit).size(), 6U * 2 * 2 * 2);
}

TEST_F(EarthworkObjects, OverlappingPitsOfOneTypeCutEachOtherAndNoOthersDo) {
  TSolidEDO& pit = Pit(42, 0, 0, 2000, 2000, -1500);
  // Same type, deeper (-2000 against -1500) and overlapping the first from x = 1000 to 2000, so it
  // cuts that half away.
  Pit(42, 1000, 0, 3000, 2000, -2000);
  EXPECT_EQ(Inside(Triangles(pit), 1000, 0, 3000, 2000), 0)
      << "nothing of the first pit inside the second";
  EXPECT_GT(Inside(Triangles(pit, true), 1000, 0, 3000, 2000), 0)
      << "an element being drawn is not cut";

  // Each further pair stands 10000 along X from the last, out of reach of the pairs already in the
  // tree.
  TSolidEDO& beside = Pit(42, 10000, 0, 12000, 2000, -1500);
  Pit(41, 11000, 0, 13000, 2000, -2000);
  EXPECT_EQ(Triangles(beside).size(), 20U) << "a ditch does not cut a pit";

  TSolidEDO& equal = Pit(42, 20000, 0, 22000, 2000, -1500);
  // Deeper than its partner, so only the identical plan rectangle keeps it from cutting.
  Pit(42, 20000, 0, 22000, 2000, -2000);
  EXPECT_EQ(Triangles(equal).size(), 20U) << "equal plan boxes are not cut";

  TSolidEDO& deeper = Pit(42, 30000, 0, 32000, 2000, -2500);
  Pit(42, 31000, 0, 33000, 2000, -1000);
  EXPECT_EQ(Triangles(deeper).size(), 20U) << "a shallower pit does not cut a deeper one";
}

TEST_F(EarthworkObjects, SpiralSlabsAndFlightsFaceTheirUndersidesDown) {
  // Eight faces: two below, two above, the rest their own.
  geom::THVNPolyhedron3d body = BoxSolid(0, 0, 0, 1000, 1000, 200);
  body.Append(BoxSolid(2000, 0, 0, 3000, 1000, 200));
  ASSERT_EQ(body.FaceCount(), 12);
  TMXTSpiralSlabPolyhedronObj3D slab;
  TMXTTriangleList triangles;
  slab.GetBodyTriangles(body, false, triangles);
  // n = (12 - 2) / 3 = 3: faces 0..2 down, 3..5 up.
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const geom::THVNPoint3d& n = triangles[i].Normal;
    const geom::THVNPoint3d expected = i < 6    ? geom::THVNPoint3d(0, 0, -1)
                                       : i < 12 ? geom::THVNPoint3d(0, 0, 1)
                                                : body.FaceNormal(static_cast<int>(i / 2));
    EXPECT_EQ(n, expected) << i;
  }

  geom::THVNPolyhedron3d flightBody = BoxSolid(0, 0, 0, 1000, 1000, 200);
  geom::THVNSpiralFlightData data;
  data.UndersideFirst = 2;
  data.UndersideLast = 3;
  flightBody.SetSpiralFlightData(data);
  TMXTSpiralFlightPolyhedronObj3D flight;
  triangles.clear();
  flight.GetBodyTriangles(flightBody, false, triangles);
  ASSERT_EQ(triangles.size(), 12U);
  // Faces 2 and 3 move to the front as triangles 0..3. The others follow in their old order, so
  // triangle 4 starts face 0 and triangle 8 starts face 4.
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(triangles[i].Normal, geom::THVNPoint3d(0, 0, -1)) << "the underside first";
  EXPECT_EQ(triangles[4].Normal, flightBody.FaceNormal(0));
  EXPECT_EQ(triangles[8].Normal, flightBody.FaceNormal(4));
}

TEST_F(EarthworkObjects, ARegionStaysInFrameModeAndDrawsOnlyEdges) {
  TSolidEDO& area = Element(78, BoxSolid(0, 0, 0, 5000, 5000, 100), true);
  auto object = Object(area);
  object->SetFrameMode(false);
  EXPECT_TRUE(object->GetFrameMode());
  const auto rec = Record(*object);
  EXPECT_EQ(VertexCount(rec, gl::TGLPrimitive::Triangles), 0);
  EXPECT_GT(VertexCount(rec, gl::TGLPrimitive::Lines), 0);
  EXPECT_EQ(rec.Primitives.front().LineWidth, 3);
}

}  // namespace
}  // namespace view::test
