#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_test_util.h"

namespace geom {
namespace {

using test::CornerRect;
using test::Box;

// A piece of a wall axis between two stations.
THVNPolyhedron3d AxisPiece(THVNVector2d start, double angle, double s0, double s1, double width,
                           double offset, double z0, double z1) {
  THVNVector2d d{std::cos(angle), std::sin(angle)};
  THVNLine2d line(start + d * s0, start + d * s1);
  return MakeLineWall(line, width, offset, z0, z1, z0, z1);
}

TEST(Repro, WallMinusFlushOpenings) {
  THVNVector2d p0{204.19787171856478, 9419.05185728917};
  double ang = 2.074895678269506;
  THVNPolyhedron3d w = AxisPiece(p0, ang, 0, 5335, 240, 120, 0, 2800);
  double v = 5335.0 * 240 * 2800;
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
      w, AxisPiece(p0, ang, 750.157, 2040.157, 240, 120, 0, 2800), TBoolOp::Subtract));
  v -= 1290.0 * 240 * 2800;
  EXPECT_NEAR(w.GetVolume(), v, 1);
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
      w, AxisPiece(p0, ang, 2040.157, 3327.157, 170, 0, 0, 2800), TBoolOp::Subtract));
  v -= 1287.0 * 120 * 2800;
  EXPECT_NEAR(w.GetVolume(), v, 1);
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
      w, AxisPiece(p0, ang, 3379.157, 4396.157, 240, 120, -100, 2900), TBoolOp::Subtract));
  v -= 1017.0 * 240 * 2800;
  EXPECT_NEAR(w.GetVolume(), v, 1);
  EXPECT_TRUE(w.IsClosed());
}

TEST(Repro, CutOfBooleanResult) {
  THVNVector2d e{5723.714819726507, 2559.6852662862984};
  double len = e.Length(), ang = std::atan2(e.Y, e.X);
  THVNPolyhedron3d w = AxisPiece({0, 0}, ang, 0, len, 240, 120, 0, 3300);
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
      w, AxisPiece({0, 0}, ang, 5273.376863993382, 6475.376863993382, 240, 120, 0, 3300),
      TBoolOp::Subtract));
  double v = 5273.376863993382 * 240 * 3300;
  EXPECT_NEAR(w.GetVolume(), v, 1);
  EXPECT_TRUE(w.IsClosed());
  THVNVector2d mid = e * 0.5;
  THVNPolyhedron3d neg, pos;
  ASSERT_TRUE(w.Cut(THVNPlane3d({mid, 0}, {e.X, e.Y, 0}), 1e-5, neg, pos));
  EXPECT_NEAR(neg.GetVolume(), len / 2 * 240 * 3300, 1);
  EXPECT_NEAR(pos.GetVolume(), v - len / 2 * 240 * 3300, 1);
}

TEST(Repro, TouchingPrisms) {
  THVNPolyhedron3d a = Box(0, 0, 0, 1000, 1000, 1000);
  THVNPolyhedron3d b = Box(1000, 200, 200, 1700, 700, 1300);
  THVNPolyhedron3d i = a;
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(i, b, TBoolOp::Intersect));
  EXPECT_TRUE(i.IsEmpty());
}

TEST(Repro, NearCoincidentBottoms) {
  THVNPolyhedron3d a = Box(0, 0, 0, 1000, 1000, 1000);
  THVNPolyhedron3d b = Box(300, 300, 0.0011, 1700, 700, 1300);
  for (TBoolOp op : {TBoolOp::Intersect, TBoolOp::Union, TBoolOp::Subtract}) {
    THVNPolyhedron3d r = a;
    ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(r, b, op));
    EXPECT_TRUE(r.IsClosed()) << int(op);
  }
}

TEST(Repro, SharedVertexTriangles) {
  THVNPolygon2d ta, tb;
  ta.AddLinePoint({0, 0});
  ta.AddLinePoint({1000, 0});
  ta.AddLinePoint({0, 1000});
  tb.AddLinePoint({1000, 0});
  tb.AddLinePoint({2000, 500});
  tb.AddLinePoint({1500, 1500});
  THVNPolyhedron3d a = MakePrism(ta, 0, 1000), b = MakePrism(tb, 0, 1000);
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(a, b, TBoolOp::Subtract));
  EXPECT_NEAR(a.GetVolume(), 5e8, 1e-3);
}

// Openings that cut the wall into pieces, one starting where the last one ended.
TEST(Repro, WallCutIntoPiecesByOpenings) {
  THVNVector2d p0{-6256.6600757383567, -6605.4413120481877};
  double ang = 2.5500908589319584, w = 250.54569891127642, o = 125.27284945563821;
  double h = 3115.9009087433192, len = 4731.5044264150347;
  double s1 = 1053.3592874257884, s2 = 2500.1551770659612, s3 = 3380.9141313500318;
  double head = 2390.6519430759317;
  THVNPolyhedron3d wall = AxisPiece(p0, ang, 0, len, w, o, 0, h);
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
      wall, AxisPiece(p0, ang, 0, s1, w, o, 0, head), TBoolOp::Subtract));
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
      wall, AxisPiece(p0, ang, s1, s2, w, o, 0, h), TBoolOp::Subtract));
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
      wall, AxisPiece(p0, ang, s2, s3, w + 200, o + 100, 0, h), TBoolOp::Subtract));
  EXPECT_NEAR(wall.GetVolume(), (s1 * (h - head) + (len - s3) * h) * w, 1);
  EXPECT_TRUE(wall.IsClosed());
}

// Openings along a wall's axis, each given by its stations, its lateral interval [l, r]
// of the axis and its heights; neighbouring ones share their end planes.
struct TWallCase {
  const char* Name;
  THVNVector2d Start;
  double Angle, Length, Left, Right, Height;
  struct TOpening {
    double S0, S1, L, R, Z0, Z1;
  };
  std::vector<TOpening> Openings;
};

TEST(Repro, OpeningsSharingPlanesWithEarlierOnes) {
  const std::vector<TWallCase> cases = {
      // A slot from the top ends where a notch along the bottom starts; vertices of the notch
      // lie near the far extension of other faces of the wall, and must not be pulled there.
      {"notch after slot",
       {-20.222995843223543, -5628.266085786051},
       1.9560817591078161,
       3804.7300689826629,
       -115.74347666270212,
       118.68132046259733,
       3188.5352836661245,
       {{-0.0, 1374.3511804034049, -115.74347666270212, 118.68132046259733, 0, 3188.5352836661245},
        {1374.3511804034049, 3153.7317973441018, 0, 77.335596386054263, 166.40969879028822,
         3288.5352836661245},
        {3153.7317973441018, 4018.0574193933853, 0, 35.419957673293816, 0, 2125.3671009196873}}},
      // Full-height openings cut the wall into pieces; the last starts at the end face the
      // one before left, and leaves a hair-thin wedge there that meets the rest at a point.
      {"pieces",
       {5372.9057029848227, -7880.3315427627422},
       5.7477581175483214,
       6985.7561292910814,
       -133.59199285622091,
       106.40800714377909,
       2865.820183083551,
       {{-0.0, 819.28717040818265, 0, 24.893444908086156, 0, 2965.820183083551},
        {933.04244453967715, 2180.1935639314943, -233.59199285622091, 206.40800714377909, -100,
         2865.820183083551},
        {2675.4307666285686, 3502.0796872808946, -133.59199285622091, 106.40800714377909, 0,
         2160.3838109339722},
        {3940.0380873837526, 4542.9443435138437, -133.59199285622091, 106.40800714377909, 0,
         2865.820183083551},
        {4542.9443435138437, 5609.6377804278573, -133.59199285622091, 106.40800714377909, -100,
         2865.820183083551}}},
  };
  auto overlap = [](double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
  };
  for (const TWallCase& c : cases) {
    auto piece = [&](double a, double b, double l, double r, double z0, double z1) {
      return AxisPiece(c.Start, c.Angle, a, b, r - l, -l, z0, z1);
    };
    THVNPolyhedron3d wall = piece(0, c.Length, c.Left, c.Right, 0, c.Height);
    double v = c.Length * (c.Right - c.Left) * c.Height;
    for (const auto& o : c.Openings) {
      ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
          wall, piece(o.S0, o.S1, o.L, o.R, o.Z0, o.Z1), TBoolOp::Subtract))
          << c.Name << " at " << o.S0;
      v -= overlap(0, c.Length, o.S0, o.S1) * overlap(c.Left, c.Right, o.L, o.R) *
           overlap(0, c.Height, o.Z0, o.Z1);
    }
    EXPECT_NEAR(wall.GetVolume(), v, 1) << c.Name;
    EXPECT_TRUE(wall.IsClosed()) << c.Name;
  }
}

}  // namespace
}  // namespace geom
