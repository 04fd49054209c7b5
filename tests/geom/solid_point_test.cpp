/*
 * Checks boxes, matrices, planes and their streaming against values that can be worked out by
 * hand. The box test runs a table of second boxes against one fixed box, while the others build a
 * few values and query them directly. Computed lengths, heights and distances get a small
 * allowance for rounding, but streamed numbers must come back equal. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/stream.h"
#include "geom/solid_plane.h"
#include "geom/solid_point.h"

namespace geom {
namespace {

TEST(SolidBox, IntersectionWithAndWithoutTouching) {
  const HVNBox3d a{0, 0, 0, 10, 10, 10};
  struct TCase {
    const char* Name;
    HVNBox3d B;
    bool Inclusive;
    bool NotInclusive;
  };
  // The pairs around x = 10 pin down the tolerance: a gap of 0.001 still counts as touching and
  // 0.002 does not, while an overlap of 0.001 is too thin for the non-inclusive test.
  const TCase cases[] = {
      {"overlapping", {5, 5, 5, 15, 15, 15}, true, true},
      {"inside", {2, 2, 2, 3, 3, 3}, true, true},
      {"sharing a face", {10, 0, 0, 20, 10, 10}, true, false},
      {"sharing a corner", {10, 10, 10, 20, 20, 20}, true, false},
      {"gap within the tolerance", {10.001, 0, 0, 20, 10, 10}, true, false},
      {"overlap within the tolerance", {9.999, 0, 0, 20, 10, 10}, true, false},
      {"gap beyond the tolerance", {10.002, 0, 0, 20, 10, 10}, false, false},
      {"apart on one axis only", {0, 0, 11, 10, 10, 20}, false, false},
      {"empty", HVNBox3d::Empty(), false, false},
      {"min above max on one axis", {0, 5, 0, 10, 4, 10}, false, false},
      {"NaN", {std::nan(""), 0, 0, 1, 1, 1}, false, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(a.Intersects(c.B, true), c.Inclusive) << c.Name;
    EXPECT_EQ(c.B.Intersects(a, true), c.Inclusive) << c.Name;
    EXPECT_EQ(a.Intersects(c.B, false), c.NotInclusive) << c.Name;
  }
  EXPECT_FALSE(HVNBox3d::Missing().IsEmpty());
  // The empty box is the neutral start for a union, and growing it by 5 must not turn it into a
  // real box.
  HVNBox3d u = HVNBox3d::Empty().Union(a);
  EXPECT_EQ(u, a);
  EXPECT_TRUE(HVNBox3d::Empty().OffsetBox(5).IsEmpty());
  HVNBox3d big = a.VeryBigBox();
  EXPECT_TRUE(big.Intersects({0, 0, 1e12, 1, 1, 1e12 + 1}));
  EXPECT_EQ(a.Box3dTo2d().X2, 10);
}

TEST(SolidMatrix, InverseAndRotation) {
  // The determinant is 21, so an inverse exists; further down, a second axis twice the first makes
  // it 0 and Inverse() has to return false.
  THVNMatrix m = THVNMatrix::FromAxes({2, 0, 1}, {0, 3, 0}, {1, 1, 4});
  THVNMatrix inv;
  ASSERT_TRUE(m.Inverse(inv));
  THVNMatrix id = m * inv;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(id.At(r, c), r == c ? 1 : 0, 1e-12);
  EXPECT_FALSE(THVNMatrix::FromAxes({1, 2, 3}, {2, 4, 6}, {0, 0, 1}).Inverse(inv));
  // A quarter turn about z takes x to y.
  THVNPoint3d p = THVNMatrix::Rotation({0, 0, 5}, 0, 1).Apply({1, 0, 0});
  // The axis passed in is 5 long, yet the turned point keeps length 1: the axis gives a direction
  // only, with the angle as cosine 0 and sine 1.
  EXPECT_TRUE(p.IsEqualTo({0, 1, 0}, 1e-15));
}

TEST(SolidPlane, DistancesElevationsAndLines) {
  THVNPlane3d p({0, 0, 100}, {0, -1, 2});  // rises along y by 0.5
  EXPECT_NEAR(p.Normal().Length(), 1, 1e-15);
  double z = 0;
  ASSERT_TRUE(p.ZAt(7, 40, z));
  EXPECT_NEAR(z, 120, 1e-12);
  // Going up by sqrt(5) moves 2 along the normal, whose z part is 2 / sqrt(5).
  EXPECT_NEAR(p.GetDistance({0, 0, 100 + std::sqrt(5.0)}), 2, 1e-12);
  // A vertical plane has no single height over a plan point, so ZAt() reports failure.
  EXPECT_FALSE(THVNPlane3d({0, 0, 0}, {1, 0, 0}).ZAt(1, 1, z));
  THVNPoint3d hit;
  ASSERT_TRUE(p.IntersectLine({3, 40, -50}, {0, 0, 1}, hit));
  EXPECT_TRUE(hit.IsEqualTo({3, 40, 120}, 1e-12));
  EXPECT_FALSE(p.IntersectLine({0, 0, 0}, {1, 0, 0}, hit));  // runs along the plane
  EXPECT_FALSE(THVNPlane3d({0, 0, 0}, {0, 0, 0}).IsValid());
  // Parallel with either sense, within the plane tolerance.
  EXPECT_TRUE(p.IsParallelism(p.Reversed()));
  // These normals differ by about 0.0002 radians, which is already too much to count as parallel.
  EXPECT_FALSE(p.IsParallelism(THVNPlane3d({0, 0, 0}, {0, -1, 2.001})));
  // The plane's frame: x horizontal and in the plane, y = n x x.
  EXPECT_NEAR(p.XAxis().Z, 0, 1e-15);
  EXPECT_NEAR(p.XAxis().InnerProduct(p.Normal()), 0, 1e-15);
  EXPECT_NEAR(p.YAxis().InnerProduct(p.Normal()), 0, 1e-15);
  EXPECT_TRUE(THVNPlane3d().XAxis().IsEqualTo({1, 0, 0}, 0));
  THVNPlane3d moved = p;
  // MovePoint() shifts the plane along its normal, which leaves the old point 10 behind it, at a
  // negative distance.
  moved.MovePoint(10);
  EXPECT_NEAR(moved.GetDistance(p.Point()), -10, 1e-12);
}

TEST(SolidPlane, StreamsReadBackExactly) {
  base::TMemoryStream s;
  // Thirds and sevenths have no finite binary form, so rounding while saving or loading would show
  // in the comparisons.
  THVNPlane3d p({0.1, 0.2, 0.3}, {1.0 / 3, 2.0 / 7, 0.9}, 0.5, 1e-5);
  p.SaveToStream(s);
  SavePointToStream(s, THVNPoint3d{1.0 / 3, -0.0, 1e300});
  s.SetPosition(0);
  THVNPlane3d q;
  q.LoadFromStream(s);
  EXPECT_EQ(q.Point(), p.Point());
  EXPECT_EQ(q.Normal(), p.Normal());
  EXPECT_EQ(q.Error2(), 1e-5);
  THVNPoint3d pt = LoadPoint3dFromStream(s);
  EXPECT_EQ(pt, (THVNPoint3d{1.0 / 3, -0.0, 1e300}));
  // Nothing left over means both loaders read just as many bytes as were saved.
  EXPECT_EQ(s.Remaining(), 0);
}

}  // namespace
}  // namespace geom
