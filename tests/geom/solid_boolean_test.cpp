#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "geom/impl/solid_mesh.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_test_util.h"

namespace geom {
namespace {

using test::Box;
using test::CornerRect;
using test::Multi;

THVNPolyhedron3d LineWall() {
  return MakeLineWall(THVNLine2d({0, 0}, {5000, 0}), 240, 120, 0, 3000, 0, 3000);
}

// Volumes are sums of products of millimetre coordinates: exact to far below the tolerance.
constexpr double kVolumeTol = 1e-3;

struct TBoolCase {
  std::string Name;
  THVNPolyhedron3d A, B;
  TBoolOp Op;
  double Expected;
};

class SolidBoolean : public ::testing::TestWithParam<TBoolCase> {};

TEST_P(SolidBoolean, GivesTheHandComputedVolume) {
  const TBoolCase& c = GetParam();
  THVNPolyhedron3d a = c.A;
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(a, c.B, c.Op));
  EXPECT_NEAR(a.GetVolume(), c.Expected, kVolumeTol);
  if (c.Expected > 0) {
    EXPECT_TRUE(a.IsClosed());
  } else {
    EXPECT_TRUE(a.IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolidBoolean,
    ::testing::Values(
        // A door 900 x 2100 piercing the wall, standing on the wall's bottom face.
        TBoolCase{"WallMinusPiercingDoor", LineWall(), Box(1000, -200, 0, 1900, 200, 2100),
                  TBoolOp::Subtract, 5000.0 * 240 * 3000 - 900.0 * 240 * 2100},
        // The same door flush with both wall faces: every side coplanar.
        TBoolCase{"WallMinusFlushDoor", LineWall(), Box(1000, -120, 0, 1900, 120, 2100),
                  TBoolOp::Subtract, 5000.0 * 240 * 3000 - 900.0 * 240 * 2100},
        // A window not reaching either face: a closed cavity inside the wall.
        TBoolCase{"WallMinusInnerPocket", LineWall(), Box(1000, -50, 900, 1900, 50, 2100),
                  TBoolOp::Subtract, 5000.0 * 240 * 3000 - 900.0 * 100 * 1200},
        // A column through the slab, its top flush with the slab's top.
        TBoolCase{"SlabMinusColumn", Box(0, 0, 2880, 6000, 6000, 3000),
                  Box(2750, 2750, 0, 3250, 3250, 3000), TBoolOp::Subtract,
                  36e6 * 120 - 250000.0 * 120},
        // Two beams crossing at different depths.
        TBoolCase{"BeamsUnion", Box(0, -150, 2400, 6000, 150, 3000),
                  Box(2850, -3000, 2500, 3150, 3000, 3000), TBoolOp::Union,
                  6000.0 * 300 * 600 + 300.0 * 6000 * 500 - 300.0 * 300 * 500},
        TBoolCase{"BeamsIntersection", Box(0, -150, 2400, 6000, 150, 3000),
                  Box(2850, -3000, 2500, 3150, 3000, 3000), TBoolOp::Intersect, 300.0 * 300 * 500},
        TBoolCase{"BeamMinusBeam", Box(0, -150, 2400, 6000, 150, 3000),
                  Box(2850, -3000, 2500, 3150, 3000, 3000), TBoolOp::Subtract,
                  6000.0 * 300 * 600 - 300.0 * 300 * 500},
        // Sharing a face: one solid; the common part has no volume.
        TBoolCase{"TouchingUnion", Box(0, 0, 0, 1000, 1000, 1000),
                  Box(1000, 0, 0, 2000, 1000, 1000), TBoolOp::Union, 2e9},
        TBoolCase{"TouchingIntersection", Box(0, 0, 0, 1000, 1000, 1000),
                  Box(1000, 0, 0, 2000, 1000, 1000), TBoolOp::Intersect, 0},
        TBoolCase{"TouchingDifference", Box(0, 0, 0, 1000, 1000, 1000),
                  Box(1000, 0, 0, 2000, 1000, 1000), TBoolOp::Subtract, 1e9},
        // Apart: no kernel work, and the union keeps both.
        TBoolCase{"ApartUnion", Box(0, 0, 0, 1, 1, 1), Box(5, 5, 5, 7, 7, 7), TBoolOp::Union, 9},
        TBoolCase{"ApartIntersection", Box(0, 0, 0, 1, 1, 1), Box(5, 5, 5, 7, 7, 7),
                  TBoolOp::Intersect, 0},
        TBoolCase{"EmptyMinuend", THVNPolyhedron3d{}, Box(0, 0, 0, 1, 1, 1), TBoolOp::Subtract, 0},
        TBoolCase{"EmptySubtrahend", Box(0, 0, 0, 1, 1, 1), THVNPolyhedron3d{}, TBoolOp::Subtract,
                  1},
        TBoolCase{"UnionWithEmpty", THVNPolyhedron3d{}, Box(0, 0, 0, 2, 1, 1), TBoolOp::Union, 2},
        TBoolCase{"IntersectionWithEmpty", Box(0, 0, 0, 1, 1, 1), THVNPolyhedron3d{},
                  TBoolOp::Intersect, 0},
        // Everything taken away.
        TBoolCase{"SubtractContainer", Box(1, 1, 1, 2, 2, 2), Box(0, 0, 0, 3, 3, 3),
                  TBoolOp::Subtract, 0}),
    [](const auto& info) { return info.param.Name; });

TEST(SolidBooleanOperator, KeepsFaceIndicesOfTheOperandFaces) {
  THVNPolyhedron3d wall = LineWall();
  THVNPolyhedron3d door = Box(1000, -200, 0, 1900, 200, 2100);
  for (int i = 0; i < door.FaceCount(); ++i) door.SetFaceIndex(i, 100 + i);
  THVNPolyhedron3d result = wall;
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(result, door, 2));
  bool doorFaceSeen = false;
  for (const THVNFace3d& f : result.Faces()) {
    const THVNPolyhedron3d& from = f.Index >= 100 ? door : wall;
    // The result face lies in a face of its source with the same index (a door face turned
    // round, as it bounds the opening from the other side).
    bool found = false;
    for (const THVNFace3d& g : from.Faces()) {
      if (g.Index != f.Index) continue;
      bool on = true;
      for (int v : f.Loops[0]) on &= std::fabs(g.Plane.GetDistance(result.Vertex(v))) < 1e-6;
      if (on && std::fabs(std::fabs(g.Plane.Normal().InnerProduct(f.Plane.Normal())) - 1) < 1e-9)
        found = true;
    }
    EXPECT_TRUE(found) << "face index " << f.Index;
    doorFaceSeen |= f.Index >= 100;
    // Door faces bound the hole: their normals now point into the door's space.
    if (f.Index >= 100) {
      const THVNFace3d& g = door.Face(f.Index - 100);
      EXPECT_LT(g.Plane.Normal().InnerProduct(f.Plane.Normal()), 0);
    }
  }
  EXPECT_TRUE(doorFaceSeen);
}

TEST(SolidBooleanOperator, RefusesWhatItCannotDo) {
  THVNPolyhedron3d a = Box(0, 0, 0, 10, 10, 10);
  const THVNPolyhedron3d before = a;
  // An unknown kind.
  EXPECT_FALSE(THVNNewPolyBooleanOperator::BooleanOperate(a, Box(5, 5, 5, 20, 20, 20), 3));
  EXPECT_TRUE(a == before);
  // An open surface bounds no volume.
  THVNPolyhedron3d open = Box(5, 5, 5, 20, 20, 20);
  THVNPolyhedron3d shell;
  for (int i = 0; i < open.FaceCount() - 1; ++i) {
    std::vector<THVNPoint3d> pts;
    for (int v : open.Face(i).Loops[0]) pts.push_back(open.Vertex(v));
    shell.AddPlanarFace(pts);
  }
  shell.BuildBox();
  EXPECT_FALSE(THVNNewPolyBooleanOperator::BooleanOperate(a, shell, TBoolOp::Subtract));
  EXPECT_TRUE(a == before);
  // The same faces complete (hand-built, vertices repeated per face) are a solid.
  std::vector<THVNPoint3d> last;
  for (int v : open.Face(open.FaceCount() - 1).Loops[0]) last.push_back(open.Vertex(v));
  shell.AddPlanarFace(last);
  shell.BuildBox();
  EXPECT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(a, shell, TBoolOp::Subtract));
  EXPECT_NEAR(a.GetVolume(), 1000 - 125, kVolumeTol);
}

// Faces that cross each other far from the other operand: the kernel itself only looks near
// where the operands meet, so the operand's own check must refuse it, whichever number form
// the check runs in (plain coordinates here, as most operands have).
TEST(SolidBooleanOperator, RefusesAnOperandCrossingItselfAwayFromTheOther) {
  THVNPolyhedron3d crossing = Box(0, 0, 0, 10, 10, 10);
  crossing.Append(Box(100, 0, 0, 110, 10, 10));
  crossing.Append(Box(105, 5, 5, 115, 15, 15));
  crossing.BuildBox();
  THVNPolyhedron3d a = Box(5, 5, 5, 20, 20, 20);
  const THVNPolyhedron3d before = a;
  EXPECT_FALSE(THVNNewPolyBooleanOperator::BooleanOperate(a, crossing, TBoolOp::Intersect));
  EXPECT_TRUE(a == before);
  // Apart instead of crossing, the same boxes are a sound operand.
  THVNPolyhedron3d apart = Box(0, 0, 0, 10, 10, 10);
  apart.Append(Box(100, 0, 0, 110, 10, 10));
  apart.Append(Box(120, 5, 5, 130, 15, 15));
  apart.BuildBox();
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(a, apart, TBoolOp::Intersect));
  EXPECT_NEAR(a.GetVolume(), 125, kVolumeTol);
}

// Curved solids cut again with the very same operands (an element's body built a second
// time) give the same solid bit for bit; a change of an operand or of the operation gives
// that operation's own answer.
TEST(SolidBooleanOperator, RepeatedKernelOperationsAnswerForTheirOwnOperands) {
  const THVNLine2d axis({0, 0}, {1, 0});
  const THVNPolyhedron3d first =
      MakeArchShell(Multi({CornerRect(0, -3500, 4000, 3500)}), axis, 120, 0, 3000, 0);
  const THVNPolyhedron3d again =
      MakeArchShell(Multi({CornerRect(0, -3500, 4000, 3500)}), axis, 120, 0, 3000, 0);
  ASSERT_FALSE(first.IsEmpty());
  EXPECT_TRUE(again == first);
  const THVNPolyhedron3d longer =
      MakeArchShell(Multi({CornerRect(0, -3500, 4000.001, 3500)}), axis, 120, 0, 3000, 0);
  EXPECT_FALSE(longer == first);
  EXPECT_GT(longer.GetVolume(), first.GetVolume());

  const THVNPolyhedron3d rod = MakeSweep(Multi({THVNPolygon2d::FromCircle({0, 500}, 300)}),
                                         THVNLine2d({0, 0}, {2000, 0}), {0, 0}, 0, 0);
  ASSERT_GT(rod.FaceCount(), 64);
  const THVNPolyhedron3d cutter = Box(500, -1000, -1000, 1000, 1000, 2000);
  THVNPolyhedron3d common = rod, common2 = rod, rest = rod;
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(common, cutter, TBoolOp::Intersect));
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(common2, cutter, TBoolOp::Intersect));
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(rest, cutter, TBoolOp::Subtract));
  EXPECT_TRUE(common2 == common);
  EXPECT_NEAR(common.GetVolume(), rod.GetVolume() / 4, rod.GetVolume() * 1e-9);
  EXPECT_NEAR(rest.GetVolume(), rod.GetVolume() * 3 / 4, rod.GetVolume() * 1e-9);
}

struct TTouchCase {
  std::string Name;
  THVNPolyhedron3d B;
  bool SharesVolume;
  bool Touches;
};

TEST(SolidBooleanOperator, IsIntersectantWithAndWithoutTouching) {
  const THVNPolyhedron3d a = Box(0, 0, 0, 1000, 1000, 1000);
  const std::vector<TTouchCase> cases = {
      {"overlapping", Box(500, 500, 500, 1500, 1500, 1500), true, true},
      {"inside", Box(100, 100, 100, 200, 200, 200), true, true},
      {"containing", Box(-100, -100, -100, 2000, 2000, 2000), true, true},
      {"sharing a face", Box(1000, 0, 0, 2000, 1000, 1000), false, true},
      {"sharing part of a face", Box(1000, 500, 500, 2000, 700, 700), false, true},
      {"sharing an edge", Box(1000, 1000, 0, 2000, 2000, 1000), false, true},
      {"sharing a corner", Box(1000, 1000, 1000, 2000, 2000, 2000), false, true},
      {"overlap thinner than the tolerance", Box(999.9995, 0, 0, 2000, 1000, 1000), false, true},
      {"gap thinner than the tolerance", Box(1000.0005, 200, 200, 2000, 800, 800), false, true},
      {"apart", Box(1000.5, 0, 0, 2000, 1000, 1000), false, false},
      {"boxes meet, solids do not",
       MakePrism(THVNPolygon2d({THVNVertex2d::Line({1500, 0}), THVNVertex2d::Line({2000, 0}),
                                THVNVertex2d::Line({2000, 1500})}),
                 0, 1000),
       false, false},
  };
  for (const TTouchCase& c : cases) {
    EXPECT_EQ(a.IsIntersectant(c.B, false), c.SharesVolume) << c.Name;
    EXPECT_EQ(a.IsIntersectant(c.B, true), c.Touches) << c.Name;
    EXPECT_EQ(c.B.IsIntersectant(a, true), c.Touches) << c.Name << " (swapped)";
  }
  EXPECT_FALSE(a.IsIntersectant(THVNPolyhedron3d{}, true));
}

// The answer of the common part itself: formed, then judged by its thickness 2 V / S.
bool CommonPartThick(const THVNPolyhedron3d& a, const THVNPolyhedron3d& b) {
  THVNPolyhedron3d common = a;
  if (!THVNNewPolyBooleanOperator::BooleanOperate(common, b, TBoolOp::Intersect)) return true;
  const double v = common.GetVolume(), s = common.GetSurfaceArea();
  return v > 0 && s > 0 && 2 * v / s > kTolerance;
}

THVNPolyhedron3d ArchedSlab(double x0, double x1) {
  // A half-cylinder shell 120 thick, its axis along x, cut to a rectangle in plan.
  return MakeArchShell(Multi({CornerRect(x0, -2500, x1, 2500)}), THVNLine2d({0, 0}, {1, 0}), 120,
                       0, 3000, 0);
}

THVNPolyhedron3d Hollow() {
  THVNPolyhedron3d s = Box(0, 0, 0, 3000, 3000, 3000);
  EXPECT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(s, Box(500, 500, 500, 2500, 2500, 2500),
                                                         TBoolOp::Subtract));
  return s;
}

struct TThickCase {
  std::string Name;
  THVNPolyhedron3d A, B;
  bool Thick;    // the common part's own answer
  bool Decided;  // found thick without forming it
};

TEST(SolidBooleanOperator, ThickOverlapsAreDecidedWithoutTheCommonPartAndOnlyThey) {
  const THVNPolyhedron3d box = Box(0, 0, 0, 1000, 1000, 1000);
  const std::vector<TThickCase> cases = {
      {"coincident", box, Box(0, 0, 0, 1000, 1000, 1000), true, true},
      {"nested", box, Box(200, 200, 200, 800, 800, 800), true, true},
      {"half over", box, Box(500, 0, 0, 1500, 1000, 1000), true, true},
      {"sharing a face", box, Box(1000, 0, 0, 2000, 1000, 1000), false, false},
      {"overlap thinner than the tolerance", box, Box(999.9995, 0, 0, 2000, 1000, 1000), false,
       false},
      // Thick by its own measure, but too thin for any ball to clear the kernel's margins.
      {"overlap a few tolerances deep", box, Box(999.995, 0, 0, 2000, 1000, 1000), true, false},
      {"sheet inside", box, Box(100, 100, 500, 900, 900, 500.0015), true, false},
      {"box in a hollow", Hollow(), Box(1000, 1000, 1000, 2000, 2000, 2000), false, false},
      {"box through a hollow", Hollow(), Box(1000, 1000, -500, 2000, 2000, 3500), true, true},
      {"arched slabs overlapping", ArchedSlab(0, 4000), ArchedSlab(2000, 6000), true, true},
      {"the same arched slab", ArchedSlab(0, 4000), ArchedSlab(0, 4000), true, true},
      {"arched slabs end to end", ArchedSlab(0, 4000), ArchedSlab(4000, 8000), false, false},
  };
  for (const TThickCase& c : cases) {
    ASSERT_FALSE(c.A.IsEmpty()) << c.Name;
    ASSERT_FALSE(c.B.IsEmpty()) << c.Name;
    EXPECT_EQ(CommonPartThick(c.A, c.B), c.Thick) << c.Name;
    EXPECT_EQ(c.A.IsIntersectant(c.B, false), c.Thick) << c.Name;
    EXPECT_EQ(c.B.IsIntersectant(c.A, false), c.Thick) << c.Name << " (swapped)";
    detail::TTriMesh ma, mb;
    ASSERT_TRUE(detail::SolidToMesh(c.A, ma)) << c.Name;
    ASSERT_TRUE(detail::SolidToMesh(c.B, mb)) << c.Name;
    EXPECT_EQ(detail::CommonPartSurelyThicker(ma, mb, kTolerance), c.Decided) << c.Name;
    EXPECT_EQ(detail::CommonPartSurelyThicker(mb, ma, kTolerance), c.Decided)
        << c.Name << " (swapped)";
  }
}

// A random simple polygon: one point in each of n equal sectors round a centre, so the
// outline winds once round it.
THVNPolygon2d RandomPolygon(std::mt19937& rng, double cx, double cy) {
  std::uniform_real_distribution<double> jitter(0.1, 0.9), radius(300, 1500);
  int n = std::uniform_int_distribution<int>(3, 7)(rng);
  THVNPolygon2d p;
  for (int k = 0; k < n; ++k) {
    double a = 2 * 3.141592653589793 * (k + jitter(rng)) / n;
    double r = radius(rng);
    p.AddLinePoint({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

TEST(SolidBooleanOperator, RandomPrismsSatisfyInclusionExclusion) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> shift(-800, 800), z(-500, 500), h(200, 1500);
    for (int round = 0; round < 6; ++round) {
      THVNPolygon2d pa = RandomPolygon(rng, 0, 0);
      double za = z(rng), ha = h(rng), cx = shift(rng), cy = shift(rng);
      THVNPolygon2d pb = RandomPolygon(rng, cx, cy);
      double zb = z(rng), hb = h(rng);
      THVNPolyhedron3d a = MakePrism(pa, za, ha), b = MakePrism(pb, zb, hb);
      if (a.IsEmpty() || b.IsEmpty()) continue;
      THVNPolyhedron3d u = a, i = a, d = a;
      ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(u, b, TBoolOp::Union))
          << seed << "/" << round;
      ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(i, b, TBoolOp::Intersect))
          << seed << "/" << round;
      ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(d, b, TBoolOp::Subtract))
          << seed << "/" << round;
      double va = a.GetVolume(), vb = b.GetVolume();
      double tol = 1e-9 * (va + vb);
      EXPECT_NEAR(u.GetVolume() + i.GetVolume(), va + vb, tol) << seed << "/" << round;
      EXPECT_NEAR(d.GetVolume() + i.GetVolume(), va, tol) << seed << "/" << round;
      EXPECT_EQ(a.IsIntersectant(b, false), i.GetVolume() > tol) << seed << "/" << round;
    }
  }
}

TEST(SolidBooleanOperator, ResultsChainIntoFurtherOperations) {
  // A wall with two openings cut one after the other, then united with a pier: the result
  // of each step is a valid operand of the next.
  THVNPolyhedron3d w = LineWall();
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(w, Box(500, -200, 0, 1400, 200, 2100),
                                                         TBoolOp::Subtract));
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(w, Box(2000, -200, 900, 3500, 200, 2400),
                                                         TBoolOp::Subtract));
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(w, Box(4800, -300, 0, 5200, 300, 3000),
                                                         TBoolOp::Union));
  double expected = 5000.0 * 240 * 3000 - 900.0 * 240 * 2100 - 1500.0 * 240 * 1500 +
                    400.0 * 600 * 3000 - 200.0 * 240 * 3000;
  EXPECT_NEAR(w.GetVolume(), expected, kVolumeTol);
  EXPECT_TRUE(w.IsClosed());
}

}  // namespace
}  // namespace geom
namespace geom {
namespace {

// A gable wall half (a sloped top) less a window whose top corner lies on that top: the wedge
// of wall over the window meets the rest along that corner's edge only, which the kernel
// cannot form. Both are prisms across the wall, and across it the difference is a plane
// one; a further opening is then taken from the result the same way. The wall runs 510 long
// and 120 thick, its top from startTop to endTop; the window stands 300 to 1200 high over the
// stretch [from, to] of the wall's line (beyond its end where the window reaches into the
// other half), 960 deep; the further opening is 30 by 200 at 470 to 500 along, 50 high.
struct TGableCase {
  std::string Name;
  THVNVector2d Direction;  // unit
  double StartTop, EndTop, From, To;
};

class GableWallLessWindow : public ::testing::TestWithParam<TGableCase> {};

TEST_P(GableWallLessWindow, TakesTheWindowWhoseCornerTouchesTheSlopedTop) {
  const TGableCase& c = GetParam();
  auto along = [&](double s) { return THVNVector2d(c.Direction.X * s, c.Direction.Y * s); };
  THVNPolyhedron3d wall =
      MakeLineWall(THVNLine2d(along(0), along(510)), 120, 60, 0, c.StartTop, 0, c.EndTop);
  const double plain = 510.0 * 120 * (c.StartTop + c.EndTop) / 2;
  ASSERT_NEAR(wall.GetVolume(), plain, kVolumeTol);
  const THVNPolyhedron3d window =
      MakeLineWall(THVNLine2d(along(c.From), along(c.To)), 960, 480, 300, 1200, 300, 1200);
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(wall, window, TBoolOp::Subtract));
  EXPECT_TRUE(wall.IsClosed());
  EXPECT_NEAR(wall.GetVolume(), plain - 450.0 * 120 * 900, kVolumeTol);
  const THVNPolyhedron3d hole =
      MakeLineWall(THVNLine2d(along(470), along(500)), 960, 480, 50, 250, 50, 250);
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(wall, hole, TBoolOp::Subtract));
  EXPECT_NEAR(wall.GetVolume(), plain - 450.0 * 120 * 900 - 30.0 * 120 * 200, kVolumeTol);
}

INSTANTIATE_TEST_SUITE_P(
    Halves, GableWallLessWindow,
    ::testing::Values(
        // The half rising from the side wall to the ridge, the window reaching on past it.
        TGableCase{"RisingHalf", {1, 0}, 1140, 1650, 60, 960},
        // The half falling from the ridge, the window ending under the slope.
        TGableCase{"FallingHalf", {1, 0}, 1650, 1140, 0, 450},
        // The same on a wall turned in plan.
        TGableCase{"TurnedRisingHalf", {0.6, 0.8}, 1140, 1650, 60, 960},
        TGableCase{"TurnedFallingHalf", {0, -1}, 1650, 1140, 0, 450}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace geom
