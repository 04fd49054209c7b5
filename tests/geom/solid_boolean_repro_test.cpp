#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "geom/impl/solid_mesh.h"
#include "geom/openings_walls.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_test_util.h"

namespace geom {
namespace {

using test::Box;
using test::CornerRect;

class Repro : public test::TOnBothPaths {};

// A piece of a wall axis between two stations.
THVNPolyhedron3d AxisPiece(THVNVector2d start, double angle, double s0, double s1, double width,
                           double offset, double z0, double z1) {
  THVNVector2d d{std::cos(angle), std::sin(angle)};
  THVNLine2d line(start + d * s0, start + d * s1);
  return MakeLineWall(line, width, offset, z0, z1, z0, z1);
}

TEST_P(Repro, WallMinusFlushOpenings) {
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

TEST_P(Repro, CutOfBooleanResult) {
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

TEST_P(Repro, TouchingPrisms) {
  THVNPolyhedron3d a = Box(0, 0, 0, 1000, 1000, 1000);
  THVNPolyhedron3d b = Box(1000, 200, 200, 1700, 700, 1300);
  THVNPolyhedron3d i = a;
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(i, b, TBoolOp::Intersect));
  EXPECT_TRUE(i.IsEmpty());
}

TEST_P(Repro, NearCoincidentBottoms) {
  THVNPolyhedron3d a = Box(0, 0, 0, 1000, 1000, 1000);
  THVNPolyhedron3d b = Box(300, 300, 0.0011, 1700, 700, 1300);
  for (TBoolOp op : {TBoolOp::Intersect, TBoolOp::Union, TBoolOp::Subtract}) {
    THVNPolyhedron3d r = a;
    ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(r, b, op));
    EXPECT_TRUE(r.IsClosed()) << int(op);
  }
}

TEST_P(Repro, SharedVertexTriangles) {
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
TEST_P(Repro, WallCutIntoPiecesByOpenings) {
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

TEST_P(Repro, OpeningsSharingPlanesWithEarlierOnes) {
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

// A wall along an axis less openings given by stations s, lateral intervals l (negative is
// left of the axis) and heights z, in that order; the volume that is left worked out by
// hand. Every case runs on an axis along x and on a turned one.
struct TOpeningsCase {
  const char* Name;
  struct TOpening {
    double S0, S1, L0, L1, Z0, Z1;
  };
  std::vector<TOpening> Openings;
  double Removed;  // by hand
};

TEST_P(Repro, WallMinusOpeningsGivesTheHandComputedVolume) {
  // 7983 long, lateral [-185, 185], 2800 high.
  const double length = 7983, wall = 7983.0 * 370 * 2800;
  const std::vector<TOpeningsCase> cases = {
      {"niche on one face, then a flush half on the other meeting it at a corner",
       {{2361.846, 3758.846, 0, 235, 0, 751}, {3758.846, 4972.846, -185, 0, 0, 2800}},
       1397.0 * 185 * 751 + 1214.0 * 185 * 2800},
      {"the same the other way round",
       {{3758.846, 4972.846, -185, 0, 0, 2800}, {2361.846, 3758.846, 0, 235, 0, 751}},
       1397.0 * 185 * 751 + 1214.0 * 185 * 2800},
      {"adjacent: a door and a window sharing an end plane",
       {{1000, 2000, -285, 285, 0, 2100}, {2000, 2900, -185, 185, 900, 2400}},
       1000.0 * 370 * 2100 + 900.0 * 370 * 1500},
      {"opposite niches over the same stretch",
       {{1000, 2000, -185, -50, 0, 1000}, {1000, 2000, 50, 185, 500, 1500}},
       2 * 1000.0 * 135 * 1000},
      {"opposite halves touching along a level edge at the axis",
       {{1000, 2000, -185, 0, 0, 1000}, {1000, 2000, 0, 185, 1000, 2000}},
       2 * 1000.0 * 185 * 1000},
      {"openings touching along an edge across the wall, one above the other's end",
       {{1000, 2000, -185, 185, 0, 1000}, {2000, 3000, -185, 185, 1000, 2000}},
       2 * 1000.0 * 370 * 1000},
      {"through the top", {{3000, 3500, -100, 300, 2000, 3500}}, 500.0 * 285 * 800},
      {"full height, cutting the wall in two, then a niche in one piece",
       {{4000, 4900, -185, 185, 0, 2800}, {4900, 5300, -185, -85, 0, 751}},
       900.0 * 370 * 2800 + 400.0 * 100 * 751},
      {"overlapping openings",
       {{5000, 6000, -300, 300, 0, 2100}, {5500, 6500, -300, 300, 900, 2400}},
       370.0 * (500 * 2100 + 500 * 2400 + 500 * 1500)},
      {"past the wall's end", {{7500, 8500, -300, 300, 0, 2100}}, 483.0 * 370 * 2100},
      {"five openings of all kinds, some meeting at corners",
       {{300, 1100, -185, 185, 0, 2100},
        {1100, 1900, -185, 0, 900, 2400},
        {1900, 2700, 0, 185, 900, 2400},
        {2700, 3500, -285, 285, 2000, 2900},
        {3500, 4300, -185, 0, 0, 2800}},
       800.0 * (370 * 2100 + 185 * 1500 + 185 * 1500 + 370 * 800 + 185 * 2800)},
  };
  struct TAxis {
    THVNVector2d Start;
    double Angle;
  };
  for (const TAxis& axis : {TAxis{{0, 0}, 0.0}, TAxis{{1234.5, -987.6}, 0.7}}) {
    for (const TOpeningsCase& c : cases) {
      auto piece = [&](double s0, double s1, double l0, double l1, double z0, double z1) {
        return AxisPiece(axis.Start, axis.Angle, s0, s1, l1 - l0, -l0, z0, z1);
      };
      const std::string what = std::string(c.Name) + " at angle " + std::to_string(axis.Angle);
      THVNPolyhedron3d w = piece(0, length, -185, 185, 0, 2800);
      for (const auto& o : c.Openings)
        ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
            w, piece(o.S0, o.S1, o.L0, o.L1, o.Z0, o.Z1), TBoolOp::Subtract))
            << what << " at " << o.S0;
      EXPECT_NEAR(w.GetVolume(), wall - c.Removed, 1) << what;
      EXPECT_TRUE(w.IsClosed()) << what;
    }
  }
}

// The faces of the first case by hand: the niche adds its two end faces, the flush half its
// two end faces less its strips of bottom and top; the faces meeting at the shared corner
// are there once each.
TEST_P(Repro, WallMinusOpeningsMeetingAtACornerHasTheHandComputedFaces) {
  THVNPolyhedron3d w = AxisPiece({0, 0}, 0, 0, 7983, 370, 185, 0, 2800);
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
      w, AxisPiece({0, 0}, 0, 2361.846, 3758.846, 235, 0, 0, 751), TBoolOp::Subtract));
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
      w, AxisPiece({0, 0}, 0, 3758.846, 4972.846, 185, 185, 0, 2800), TBoolOp::Subtract));
  const double box = 2 * (7983.0 * 370 + 7983.0 * 2800 + 370.0 * 2800);
  EXPECT_NEAR(w.GetSurfaceArea(), box + 2 * 185.0 * 751 + 2 * 185.0 * 2800 - 2 * 1214.0 * 185,
              1e-3);
  EXPECT_NEAR(w.GetVolume(), 7983.0 * 370 * 2800 - 1397.0 * 185 * 751 - 1214.0 * 185 * 2800, 1e-2);
  EXPECT_TRUE(w.IsClosed());
  // A further opening cuts the result like any other.
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(
      w, AxisPiece({0, 0}, 0, 6000, 7000, 570, 285, 900, 2400), TBoolOp::Subtract));
  EXPECT_NEAR(w.GetVolume(),
              7983.0 * 370 * 2800 - 1397.0 * 185 * 751 - 1214.0 * 185 * 2800 - 1000.0 * 370 * 1500,
              1e-2);
}

// The benchmark's 200 turned walls with seven openings each. Through the kernel first, a
// few used to fail: rounding a result tilted the triangles of a face snapped flush, leaving
// faces of no width, and corners passing along an edge at a layer's middle height kept the
// plane path from reading a result the kernel then refused to cut further.
//
// On the exact path each wall takes a quarter of a second: the openings flush with the
// wall's faces make every predicate on their shared planes degenerate, so the kernel's
// interval filters fail and it evaluates them in exact rationals (two thirds of the time
// goes to rational arithmetic and its allocations), on exact meshes carried from cut to cut.
// The walls are independent, so they are cut on several threads (the program builds
// element bodies on worker threads too); every wall is still checked.
TEST_P(Repro, SevenOpeningWallsGiveTheHandComputedVolume) {
  const auto& walls = test::OpeningsWalls();
  struct TOutcome {
    int FailedCut = -1;  // the first opening whose subtraction answered false
    double Volume = 0;
    bool Closed = false;
  };
  std::vector<TOutcome> outcomes(walls.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < walls.size();) {
      const test::TOpeningsWall& w = walls[i];
      THVNPolyhedron3d body = w.Wall;
      TOutcome& o = outcomes[i];
      for (std::size_t k = 0; k < w.Cuts.size() && o.FailedCut < 0; ++k)
        if (!THVNNewPolyBooleanOperator::BooleanOperate(body, w.Cuts[k], TBoolOp::Subtract))
          o.FailedCut = static_cast<int>(k);
      o.Volume = body.GetVolume();
      o.Closed = body.IsClosed();
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const TOutcome& o = outcomes[i];
    EXPECT_EQ(o.FailedCut, -1) << "wall " << i;
    if (o.FailedCut >= 0) continue;
    EXPECT_NEAR(o.Volume, walls[i].Volume, 1e-9 * walls[i].Volume + 1) << "wall " << i;
    EXPECT_TRUE(o.Closed) << "wall " << i;
  }
}

// Through the exact kernel, the exact form a result keeps for the next operation bounds the
// solid's volume and, nearly everywhere, holds only the solid's corners: the vertices the
// kernel leaves inside flat faces and along straight edges (carried on, they made the
// numbers of every later cut longer, and the seventh cut of a wall some twenty times slower
// than the first) are gone. Walls cut opening by opening, and boxes united along flush faces
// then cut across the seams.
TEST(ExactForm, KeepsTheVolumeAndHardlyMoreThanTheSolidsCorners) {
  struct TPathGuard {
    bool Was = PrismBooleans();
    TPathGuard() { SetPrismBooleans(false); }
    ~TPathGuard() { SetPrismBooleans(Was); }
  } guard;
  int checked = 0;
  std::size_t exactVertices = 0, solidVertices = 0;
  auto check = [&](const THVNPolyhedron3d& body, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(body.IsClosed());
    if (!body.ExactForm()) return;  // formed in the plane where the kernel could not
    ++checked;
    detail::TTriMesh mesh;
    detail::ExactTriangles(*body.ExactForm(), mesh);
    const double v = body.GetVolume();
    EXPECT_NEAR(detail::MeshVolume(mesh), v, 1e-9 * v);
    exactVertices += mesh.Points.size();
    solidVertices += body.Vertices().size();
  };
  const auto& walls = test::OpeningsWalls();
  for (std::size_t i = 0; i < 40; ++i) {
    THVNPolyhedron3d body = walls[i].Wall;
    for (std::size_t k = 0; k < walls[i].Cuts.size(); ++k) {
      ASSERT_TRUE(
          THVNNewPolyBooleanOperator::BooleanOperate(body, walls[i].Cuts[k], TBoolOp::Subtract));
      check(body, "wall " + std::to_string(i) + " cut " + std::to_string(k));
    }
    EXPECT_NEAR(body.GetVolume(), walls[i].Volume, 1e-9 * walls[i].Volume + 1) << "wall " << i;
  }
  // Three boxes in a row, tops and sides flush, then a channel across both seams.
  THVNPolyhedron3d row = Box(0, 0, 0, 1000, 600, 500);
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(row, Box(1000, 0, 0, 2000, 600, 500),
                                                         TBoolOp::Union));
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(row, Box(2000, 0, 0, 3000, 600, 500),
                                                         TBoolOp::Union));
  check(row, "row");
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(row, Box(500, 200, 300, 2500, 400, 600),
                                                         TBoolOp::Subtract));
  check(row, "row less a channel");
  EXPECT_NEAR(row.GetVolume(), 3000.0 * 600 * 500 - 2000.0 * 200 * 200, 1e-3);
  EXPECT_GT(checked, 200);
  // The kernel's own results held about two and a half times the solids' vertices.
  EXPECT_LE(exactVertices, solidVertices * 11 / 10);
}

// Turned walls with two openings meeting end to end, each on its own side of a line along
// the wall (the axis or off it), of overlapping heights: the wall left meets itself along the
// upright edge where the openings' corners meet. The subtractions answer true with the volume
// by hand, and so do cuts of the result by a level plane and by an upright plane through
// the place the openings meet.
TEST_P(Repro, WallsWhoseOpeningsMeetEndToEndSubtractAndCut) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> u(0, 1);
  auto overlap = [](double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
  };
  for (int i = 0; i < 60; ++i) {
    const double angle = u(rng) * 6.283185307179586;
    const THVNVector2d d{std::cos(angle), std::sin(angle)};
    const THVNVector2d p0{u(rng) * 1e5 - 5e4, u(rng) * 1e5 - 5e4};
    const double width = std::round(100 + 300 * u(rng)), height = 2800, left = -width / 2;
    auto piece = [&](double s0, double s1, double l0, double l1, double z0, double z1) {
      return MakeLineWall(THVNLine2d(p0 + d * s0, p0 + d * s1), l1 - l0, -l0, z0, z1, z0, z1);
    };
    const double s0 = 500 + 1000 * u(rng), s1 = s0 + 300 + 1000 * u(rng),
                 s2 = s1 + 300 + 1000 * u(rng), length = s2 + 500;
    auto level = [&] { return std::round(u(rng) * 3) * 300; };
    const double z0a = level(), z1a = std::min(z0a + 600 + level(), height + 200 * (i % 3 == 0));
    const double z0b = level(), z1b = std::min(z0b + 600 + level(), height);
    const double mid = i % 2 ? 0 : (u(rng) - 0.5) * width * 0.5;
    const bool firstLeft = u(rng) < 0.5;
    const double past = i % 4 == 1 ? 50 : 0;  // an opening may reach past the face
    const double la0 = firstLeft ? left - past : mid, la1 = firstLeft ? mid : -left + past;
    const double lb0 = firstLeft ? mid : left, lb1 = firstLeft ? -left : mid;
    const double volume =
        length * width * height -
        (s1 - s0) * overlap(left, -left, la0, la1) * overlap(0, height, z0a, z1a) -
        (s2 - s1) * overlap(left, -left, lb0, lb1) * overlap(0, height, z0b, z1b);
    const std::string what = "wall " + std::to_string(i);
    THVNPolyhedron3d w = piece(0, length, left, -left, 0, height);
    ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(w, piece(s0, s1, la0, la1, z0a, z1a),
                                                           TBoolOp::Subtract))
        << what;
    ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(w, piece(s1, s2, lb0, lb1, z0b, z1b),
                                                           TBoolOp::Subtract))
        << what;
    EXPECT_NEAR(w.GetVolume(), volume, 1e-9 * volume + 1) << what;
    const THVNPlane3d planes[] = {
        THVNPlane3d({0, 0, 1234.5}, {0, 0, 1}),
        THVNPlane3d({p0.X + d.X * s1, p0.Y + d.Y * s1, 0}, {d.X, d.Y, 0})};
    for (const THVNPlane3d& plane : planes) {
      THVNPolyhedron3d neg, pos;
      ASSERT_TRUE(w.Cut(plane, 1.0123456789e-05, neg, pos)) << what;
      EXPECT_NEAR(neg.GetVolume() + pos.GetVolume(), volume, 1e-9 * volume + 1) << what;
      EXPECT_GT(neg.GetVolume(), 0) << what;
      EXPECT_GT(pos.GetVolume(), 0) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Repro, ::testing::Bool(), test::PathName);

}  // namespace
}  // namespace geom
