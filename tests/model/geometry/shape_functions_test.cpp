/*
 * Checks the free geometry functions on faces, mostly against results worked out by hand. The
 * cases start from the same level rectangular slab, then change its elevation kind or outline to
 * reach sloped, curved and degenerate tops. The elevation kind has to be set before the matching
 * elevation model is fetched and cast, because those casts are unchecked. Null faces and empty
 * outlines are covered too, with the fallback each function returns.
 */
#include "model/geometry/shape_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/geometry/face_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt {
namespace {

using geom::THVNMultiPolygon2d;
using geom::THVNPolygon2d;
using geom::THVNVector2d;

// Points become vertices in the order given. The tests rely on this, since they address vertices
// and edges by index.
std::unique_ptr<THVNMultiPolygon2d> FuncOutline(std::initializer_list<THVNVector2d> points) {
  auto outline = std::make_unique<THVNMultiPolygon2d>();
  THVNPolygon2d polygon;
  for (const auto& p : points) polygon.AddLinePoint(p);
  outline->Add(polygon);
  return outline;
}

class ShapeFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::RegisterShapeClasses(); }

  std::unique_ptr<TMXTFaceShape> Flat(double top, double thickness = 120) {
    auto values = std::make_shared<test::TMapPropValues>();
    // The bottom is derived from the other two values: a top of 3000 and a thickness of 120 give
    // 2880.
    values->Floats = {{"TopElev", top}, {"Thickness", thickness}, {"BottomElev", top - thickness}};
    values->Integers = {{"ElementTypeID", 33}};
    auto face = std::make_unique<TMXTFaceShape>();
    face->SetPropValues(values);
    face->SetOutline(FuncOutline({{0, 0}, {4000, 0}, {4000, 3000}, {0, 3000}}));
    return face;
  }
};

TEST_F(ShapeFunctionsTest, TopAndBottomPlanes) {
  auto face = Flat(3000);
  // Passing false asks for the bottom plane, whose normal points down, out of the slab.
  auto bottom = MXTShapeFunc::GetFaceTopPlane(*face, false);
  EXPECT_NEAR(bottom->Point().Z, 2880, 1e-9);
  EXPECT_NEAR(bottom->Normal().Z, -1, 1e-12);

  // A three-point top whose points stand on one plan line (vertices 0, 1 and the midpoint 4
  // of the bottom edge) defines no slope across that line: the first vertex off the line, vertex 2,
  // spans the plane, level from vertex 0 to it, instead of at the model's undefined elevation
  // there.
  auto sloped = Flat(3000);
  sloped->SetOutline(FuncOutline({{0, 0}, {4000, 0}, {4000, 3000}, {0, 3000}, {2000, 0}}));
  sloped->SetElevKind(1);
  auto& model = static_cast<TMXT3PtElevInfo&>(sloped->GetFaceElevInfo());
  // Each point is a vertex index followed by the elevation there.
  model.GetPoint1() = {0, 3000};
  model.GetPoint2() = {1, 3000};
  model.GetPoint3() = {4, 3000};
  auto top = MXTShapeFunc::GetFaceTopPlane(*sloped, true);
  ASSERT_TRUE(top->IsValid());
  double z = 0;
  ASSERT_TRUE(top->ZAt(1000, 1000, z));
  EXPECT_NEAR(z, 3000, 1e-6);
  EXPECT_GT(top->Normal().Z, 0);
  // Vertex 1 at (4000, 0) now stands at 3400, while vertices 0 and 2 give 3000. The plane passes
  // 3200 at (2000, 0), so the 3000 held for vertex 4 has no influence.
  model.GetPoint2().Elevation = 3400;  // rising along the line, level towards vertex 2
  top = MXTShapeFunc::GetFaceTopPlane(*sloped, true);
  ASSERT_TRUE(top->ZAt(4000, 0, z));
  EXPECT_NEAR(z, 3400, 1e-6);
  ASSERT_TRUE(top->ZAt(4000, 3000, z));
  EXPECT_NEAR(z, 3000, 1e-6);

  // The bottom of the sloped top lies the thickness below it, across the slope.
  sloped->SetElevKind(3);
  auto& slope = static_cast<TMXTEdgeElevInfo&>(sloped->GetFaceElevInfo());
  slope.SetEdgeIndex(0);
  slope.SetSlope(0.75);
  slope.SetElev(3000);
  auto upper = MXTShapeFunc::GetFaceTopPlane(*sloped, true);
  auto lower = MXTShapeFunc::GetFaceTopPlane(*sloped, false);
  // The thickness is measured at right angles to the plane. With slope 0.75 the factor is sqrt(1 +
  // 0.5625) = 1.25, so the planes lie 150 apart vertically but 120 in distance.
  EXPECT_NEAR(std::fabs(upper->GetDistance(lower->Point())), 120, 1e-6);
  const geom::THVNPoint3d n = MXTShapeFunc::GetFaceTopNormal(sloped.get());
  // Edge 0 runs along X and the top rises with Y by 0.75 per unit, so the normal is proportional
  // to (0, -0.75, 1).
  EXPECT_NEAR(n.Y / n.Z, -0.75, 1e-9);
  EXPECT_EQ(MXTShapeFunc::GetFaceTopNormal(nullptr).Z, 1);
  // Downhill: away from the rising side of edge 0, dropping 0.75 per unit.
  const geom::THVNPoint3d d = MXTShapeFunc::CalcSlabEdge(sloped.get());
  EXPECT_NEAR(d.X, 0, 1e-9);
  // With the length 1.25 the unit direction is (0, -0.8, -0.6).
  EXPECT_NEAR(d.Y, -1 / std::sqrt(1 + 0.75 * 0.75), 1e-9);
  EXPECT_NEAR(d.Z, -0.75 / std::sqrt(1 + 0.75 * 0.75), 1e-9);
  auto flat = Flat(3000);
  // A level face and a null face have no downhill direction, and both get the default with Y = -1.
  for (const TMXTFaceShape* level :
       {static_cast<const TMXTFaceShape*>(flat.get()), static_cast<const TMXTFaceShape*>(nullptr)})
    EXPECT_EQ(MXTShapeFunc::CalcSlabEdge(level).Y, -1);
}

TEST_F(ShapeFunctionsTest, Coplanarity) {
  struct TCase {
    double A, B;
    bool Coplanar;
  };
  // The tolerance lies between the last two cases: tops 0.0005 apart still count as coplanar, tops
  // 0.01 apart do not.
  for (const TCase& c :
       {TCase{3000, 3000, true}, TCase{3000, 3000.0005, true}, TCase{3000, 3000.01, false}}) {
    EXPECT_EQ(MXTShapeFunc::AreFaceTopsCoplanar(*Flat(c.A), *Flat(c.B)), c.Coplanar) << c.B;
  }
}

TEST_F(ShapeFunctionsTest, CurvedTopsAndReferencePoints) {
  auto a = Flat(3000), b = Flat(3000);
  // Two equal flat tops are not a shared curved top.
  EXPECT_FALSE(MXTShapeFunc::SameCurvedTop(*a, *b));
  for (auto* face : {a.get(), b.get()}) {
    face->SetElevKind(5);
    auto& dome = static_cast<TMXTSphereElevInfo&>(face->GetFaceElevInfo());
    dome.SetCenter({2000, 1500});
    dome.SetSpanOrRadius(1000);
    dome.SetByRadius(true);
  }
  EXPECT_TRUE(MXTShapeFunc::SameCurvedTop(*a, *b));
  // One differing base elevation is enough to tell the domes apart, and so is a different kind
  // below.
  static_cast<TMXTSphereElevInfo&>(b->GetFaceElevInfo()).SetBaseElev(10);
  EXPECT_FALSE(MXTShapeFunc::SameCurvedTop(*a, *b));
  b->SetElevKind(6);
  EXPECT_FALSE(MXTShapeFunc::SameCurvedTop(*a, *b));

  // Starts at values no case expects, so the result shows that the call wrote the point.
  geom::THVNPoint3d p{9, 9, 9};
  auto face = Flat(3000);
  ASSERT_TRUE(MXTShapeFunc::GetShapeRefPoint3d(*face, p));
  // The reference point is the first vertex at the bottom elevation, 3000 - 120.
  EXPECT_EQ(p, geom::THVNPoint3d(0, 0, 2880));
  face->SetOutline(FuncOutline({{50, 50}}));  // a single edge
  ASSERT_TRUE(MXTShapeFunc::GetShapeRefPoint3d(*face, p));
  // With too few edges the call still succeeds but gives the origin, not the point (50, 50).
  EXPECT_EQ(p, geom::THVNPoint3d(0, 0, 0));

  EXPECT_EQ(MXTShapeFunc::GetFaceElevRefPoint3d(nullptr, 7), geom::THVNPoint3d(0, 0, 7));
  auto edgeFace = Flat(3000);
  edgeFace->SetElevKind(3);
  static_cast<TMXTEdgeElevInfo&>(edgeFace->GetFaceElevInfo()).SetEdgeIndex(2);
  static_cast<TMXTEdgeElevInfo&>(edgeFace->GetFaceElevInfo()).SetElev(3300);
  // Edge 2 starts at vertex 2, (4000, 3000). Its own elevation 3300 wins over the 7 passed in,
  // which serves as the fallback for a null face.
  EXPECT_EQ(MXTShapeFunc::GetFaceElevRefPoint3d(edgeFace.get(), 7),
            geom::THVNPoint3d(4000, 3000, 3300));
}

TEST_F(ShapeFunctionsTest, OutlineCopiesAndValidity) {
  auto none = MXTShapeFunc::CloneWorldOutline(nullptr);
  // A null face yields one empty polygon, so callers can read item 0 without a check.
  ASSERT_EQ(none->GetCount(), 1);
  EXPECT_TRUE(none->GetItems(0).IsEmpty());
  auto face = Flat(3000);
  EXPECT_EQ(*MXTShapeFunc::CloneWorldOutline(face.get()), face->Outline());

  EXPECT_FALSE(MXTShapeFunc::IsValidMultiPolygon(nullptr));
  EXPECT_FALSE(MXTShapeFunc::IsValidMultiPolygon(std::make_unique<THVNMultiPolygon2d>().get()));
  EXPECT_TRUE(MXTShapeFunc::IsValidMultiPolygon(&face->Outline()));
  // A bow tie crosses itself.
  EXPECT_FALSE(MXTShapeFunc::IsValidPolygon(
      FuncOutline({{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}})->GetItems(0)));
}

}  // namespace
}  // namespace mxt
