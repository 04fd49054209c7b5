#include "model/geometry/bedding_edges.h"

#include <gtest/gtest.h>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// A 4000 x 3000 rectangle running counter-clockwise from (0, 0), every edge a bedding edge.
std::unique_ptr<TMXTFaceShape> Bedding() {
  RegisterShapeClasses();
  auto values = std::make_shared<TMapPropValues>();
  values->Floats = {{"TopElev", -1500}, {"Thickness", 100}};
  auto face = std::make_unique<TMXTFaceShape>();
  face->SetPropValues(values);
  geom::THVNMultiPolygon2d outline;
  outline.Add(geom::THVNPolygon2d::FromBox({0, 0, 4000, 3000}));
  face->SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(outline));
  face->SyncEdgeInfoCount();
  for (int i = 0; i < 4; ++i) face->SetEdgeInfo(i, std::make_unique<TBeddingEdgeInfo>());
  return face;
}

TEST(BeddingEdges, EdgeMovesInwardAndGrowsToTheCornerBisectors) {
  auto shape = Bedding();
  ASSERT_EQ(shape->Outline().GetItems(0).GetEdge(0)->EndPt().X, 4000);  // edge 0 runs along y = 0
  auto moved = MXTEDOCommon::OffsetEdgeLine(*shape, 0, 0, 100);
  ASSERT_NE(moved, nullptr);
  EXPECT_NEAR(moved->StartPt().Y, 100, 1e-9);
  EXPECT_EQ(MXTEDOCommon::OffsetEdgeLine(*shape, 0, 9, 100), nullptr);

  // Both edges at the corner are bedding edges: the cut runs inward along the bisector.
  auto cut = MXTEDOCommon::CutDirectionLine(*shape, 0, 0, 1);
  ASSERT_NE(cut, nullptr);
  EXPECT_NEAR(cut->StartPt().X, 4000, 1e-9);
  EXPECT_NEAR(cut->EndPt().X - 4000, -1000 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(cut->EndPt().Y, -1000 / std::sqrt(2.0), 1e-6);

  // Edge 0 lengthened so that the edge moved by 100 meets both corner lines.
  geom::THVNLine2d q(THVNVector2d(0, 0), THVNVector2d(4000, 0));
  bool startMoved = false, endMoved = false;
  MXTEDOCommon::ExtendBeddingEdge(q, 0, 0, 100, 3, 1, *shape, startMoved, endMoved);
  EXPECT_TRUE(startMoved);
  EXPECT_TRUE(endMoved);
  EXPECT_NEAR(q.StartPt().X, -100, 1e-6);
  EXPECT_NEAR(q.EndPt().X, 4100, 1e-6);
  // Moved outward instead, the corner lines cross inside the edge: nothing grows.
  geom::THVNLine2d r(THVNVector2d(0, 0), THVNVector2d(4000, 0));
  MXTEDOCommon::ExtendBeddingEdge(r, 0, 0, -100, 3, 1, *shape, startMoved, endMoved);
  EXPECT_FALSE(startMoved || endMoved);
  EXPECT_NEAR(r.EndPt().X, 4000, 1e-9);
}

// The corner (4000, 0) between edges 0 and 1, their strips 100 wide inside the outline. The
// corner line of two bedding edges is y = x - 4000; the moved edge meets it 141.42 from the
// corner, so it is lengthened back to (4100, 100). Side set: edge 0's strip, lengthened to
// x = 4100, loses the triangle right of the reversed line, (4000, 0) (4100, 0) (4100, 100).
// Side clear: the line runs down-left from (4100, 100) and takes what lies left-up of it
// along its 1141.42, from edge 1's strip: y from x - 4000 to 4200 - x, 300 on average.
TEST(BeddingEdges, CornerCutTakesOneSideOfTheCornerLine) {
  struct TCase {
    bool Side;
    geom::THVNBox2d Strip;
    double Volume;
  };
  for (const TCase& c : {TCase{true, {-100, 0, 4100, 100}, (4200.0 * 100 - 5000) * 100},
                         TCase{false, {3900, -100, 4000, 3100}, (3200.0 * 100 - 30000) * 100}}) {
    SCOPED_TRACE(c.Side);
    auto shape = Bedding();
    auto solid = geom::MakePrism(geom::THVNPolygon2d::FromBox(c.Strip), 0, 100);
    MXTEDOCommon::CutBeddingCorner(solid, 0, 0, 1, c.Side, 100, *shape, 1);
    EXPECT_NEAR(solid.GetVolume(), c.Volume, 1);
  }
  // Indices outside the outline leave the solid alone.
  auto shape = Bedding();
  auto solid = geom::MakePrism(geom::THVNPolygon2d::FromBox({0, 0, 100, 100}), 0, 100);
  MXTEDOCommon::CutBeddingCorner(solid, 1, 0, 1, true, 100, *shape, 1);
  MXTEDOCommon::CutBeddingCorner(solid, 0, 7, 1, true, 100, *shape, 1);
  EXPECT_NEAR(solid.GetVolume(), 1e6, 1e-6);
}

}  // namespace
}  // namespace mxt::test
