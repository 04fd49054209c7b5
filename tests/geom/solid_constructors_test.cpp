#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "geom/plane_test_util.h"
#include "geom/solid_constructors.h"
#include "geom/solid_tessellation.h"
#include "geom/solid_test_util.h"

namespace geom {
namespace {

using test::CornerRect;
using test::Multi;

THVNPolygon2d Reversed(THVNPolygon2d p) {
  p.Reverse();
  return p;
}

// Relative error of the inscribed polygon of a round shape: chords of at most 5 degrees
// lose 1 - sin(x)/x of a sector's area, about 0.13 %.
constexpr double kRoundRel = 0.0015;

struct TVolumeCase {
  std::string Name;
  std::function<THVNPolyhedron3d()> Build;
  double Expected;
  double RelTol;
};

class SolidVolume : public ::testing::TestWithParam<TVolumeCase> {};

TEST_P(SolidVolume, MatchesClosedFormAndIsClosed) {
  const TVolumeCase& c = GetParam();
  THVNPolyhedron3d s = c.Build();
  ASSERT_FALSE(s.IsEmpty());
  EXPECT_TRUE(s.IsClosed());
  EXPECT_NEAR(s.GetVolume(), c.Expected, std::fabs(c.Expected) * c.RelTol + 1e-6);
  // Every face looks outwards: the faces' area vectors sum to zero and each face's
  // triangles run the way its normal says.
  THVNTrigon3dArray tris;
  s.GetTrigons(tris);
  double area = 0;
  for (const auto& t : tris) {
    THVNPoint3d n = (t.P2 - t.P1).CrossProduct(t.P3 - t.P1);
    EXPECT_GE(n.InnerProduct(t.Normal), 0);
    area += n.Length() / 2;
  }
  EXPECT_NEAR(area, s.GetSurfaceArea(), s.GetSurfaceArea() * 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Builders, SolidVolume,
    ::testing::Values(
        TVolumeCase{"PrismWithHole",
                    [] {
                      return MakePrism(
                          Multi({CornerRect(0, 0, 4000, 3000), Reversed(CornerRect(1000, 1000, 2000, 2000))}),
                          100, 250);
                    },
                    (12e6 - 1e6) * 250, 1e-12},
        TVolumeCase{"PrismOfClockwiseOutline",
                    [] { return MakePrism(Reversed(CornerRect(0, 0, 10, 20)), -5, 3); }, 600, 1e-12},
        TVolumeCase{"PrismWithArcEdge",
                    [] {
                      // A 2000 x 1000 rectangle whose top edge bulges out as a half circle.
                      THVNPolygon2d p;
                      p.AddLinePoint({0, 0});
                      p.AddLinePoint({2000, 0});
                      p.AddArcPoint({2000, 1000}, THVNArcType::CCW, 1000);
                      p.AddLinePoint({0, 1000});
                      return MakePrism(p, 0, 100);
                    },
                    (2e6 + kPi * 1e6 / 2) * 100, kRoundRel},
        TVolumeCase{"SlopedTopPrism",
                    [] {
                      // Flat bottom at 0, top z = 3000 + 0.1 x over x in [0, 6000].
                      THVNPlane3d bottom({0, 0, 0}, {0, 0, 1});
                      THVNPlane3d top({0, 0, 3000}, {-0.1, 0, 1});
                      return MakePrismBetweenPlanes(Multi({CornerRect(0, 0, 6000, 200)}), bottom, top);
                    },
                    6000 * 200 * (3000 + 0.1 * 3000), 1e-12},
        TVolumeCase{"LayerUnderSlopedPlane",
                    [] {
                      // Thickness across the plane: the vertical span is t / cos(slope).
                      THVNPlane3d top({0, 0, 3000}, {-0.5, 0, 1});
                      return MakePlaneLayer(Multi({CornerRect(0, 0, 1000, 1000)}), top, 120);
                    },
                    1e6 * 120 * std::sqrt(1.25), 1e-12},
        TVolumeCase{
            "StraightWallWithFourElevations",
            [] {
              return MakeLineWall(THVNLine2d({0, 0}, {5000, 0}), 240, 120, 0, 3000, 500, 2800);
            },
            5000.0 * 240 * (3000 + 2300) / 2, 1e-12},
        TVolumeCase{"ArcWall",
                    [] {
                      // A quarter circle of radius 5000, the wall centred on it.
                      THVNArc2d arc({5000, 0}, 5000, THVNArcType::CCW, {0, 5000});
                      return MakeLineWall(arc, 240, 120, 0, 3000, 0, 3000);
                    },
                    kPi / 2 * 5000 * 240 * 3000, kRoundRel},
        TVolumeCase{"SweepAlongArc",
                    [] {
                      // A 300 x 600 section swept a half turn round radius 4000, its left
                      // side on the path: the section's centroid runs at radius 4150.
                      THVNArc2d arc({4000, 0}, 4000, THVNArcType::CCW, {-4000, 0});
                      return MakeSweep(Multi({CornerRect(0, 0, 300, 600)}), arc, {0, 0}, 1000, 1000);
                    },
                    300 * 600 * kPi * 4150, kRoundRel},
        TVolumeCase{"SweepWithRisingElevation",
                    [] {
                      // Rising elevation shears the section along the path: volume unchanged.
                      return MakeSweep(Multi({CornerRect(-100, 0, 100, 400)}),
                                       THVNLine2d({0, 0}, {0, 3000}), {0, 0}, 0, 1500);
                    },
                    200 * 400 * 3000, 1e-12},
        TVolumeCase{"SweepAlongMitredPolyline",
                    [] {
                      THVNLines2d path;
                      path.AddLinePoint({0, 0});
                      path.AddLinePoint({3000, 0});
                      path.AddLinePoint({3000, 2000});
                      // Centred section: the mitre keeps the width, so volume = area x axis length.
                      return MakeSweep(Multi({CornerRect(-100, 0, 100, 500)}), path, {0, 0}, 0, 0);
                    },
                    200 * 500 * 5000.0, 1e-12},
        TVolumeCase{"HollowSectionSweep",
                    [] {
                      // A 400 x 600 box section with 20 walls along 5 m.
                      return MakeSweep(
                          Multi({CornerRect(-200, 0, 200, 600), Reversed(CornerRect(-180, 20, 180, 580))}),
                          THVNLine2d({0, 0}, {3000, 4000}), {0, 0}, 0, 0);
                    },
                    (400.0 * 600 - 360.0 * 560) * 5000, 1e-12},
        TVolumeCase{"RevolvedSphereFromArcProfile",
                    [] {
                      THVNLines2d profile;  // the right half circle, closed along the axis
                      profile.AddArcPoint({0, -1000}, THVNArcType::CCW, 1000);
                      profile.AddLinePoint({0, 1000});
                      return MakeRevolution(profile, {0, 0});
                    },
                    4.0 / 3 * kPi * 1e9, 3 * kRoundRel},
        TVolumeCase{"PileWithPyramidTip",
                    [] { return MakeTaperedPrism(CornerRect(-200, -200, 200, 200), 0, 0, 600, 2000, 0); },
                    160000.0 * 2000 + 160000.0 * 600 / 3, 1e-9},
        TVolumeCase{"Trench",
                    [] {
                      // Bottom 1000 wide at -2000 everywhere, top at 0, slopes 0.5 both sides:
                      // trapezoid (1000 + 3000) / 2 x 2000 over 10 m.
                      return MakeTrench(THVNLine2d({0, 0}, {10000, 0}), -2000, -2000, 0, 500, 1000,
                                        0.5, 0.5);
                    },
                    4000.0 / 2 * 2000 * 10000, 1e-12},
        TVolumeCase{"RevolvedCylinderFromOpenProfile",
                    [] {
                      THVNLines2d profile;  // the outer side only; closed along the axis
                      profile.AddLinePoint({500, 0});
                      profile.AddLinePoint({500, 2000});
                      return MakeRevolution(profile, {100, 100});
                    },
                    kPi * 500 * 500 * 2000, kRoundRel},
        TVolumeCase{"ConeShellOverItsBaseCircle",
                    [] {
                      // Vertical span of the thickness: 100 * sqrt(1 + (1000/2000)^2).
                      return MakeConeShell(Multi({THVNPolygon2d::FromCircle({0, 0}, 2000)}), {0, 0},
                                           100, 3000, 2000, 1000);
                    },
                    kPi * 2000 * 2000 * 100 * std::sqrt(1.25), kRoundRel},
        TVolumeCase{"SphereDomeShell",
                    [] {
                      // The whole upper half shell between radii 4900 and 5000.
                      return MakeSphereShell(Multi({CornerRect(-6000, -6000, 6000, 6000)}), {0, 0}, 100,
                                             0, 5000, 0);
                    },
                    2.0 / 3 * kPi*(std::pow(5000, 3) - std::pow(4900, 3)), 3 * kRoundRel},
        TVolumeCase{"ArchShellOverRectangle",
                    [] {
                      // Half cylinder shell, radii 2880..3000, cut to 4000 along the axis.
                      return MakeArchShell(Multi({CornerRect(0, -3500, 4000, 3500)}),
                                           THVNLine2d({0, 0}, {1, 0}), 120, 0, 3000, 0);
                    },
                    kPi / 2 * (3000.0 * 3000 - 2880.0 * 2880) * 4000, kRoundRel},
        TVolumeCase{"Frustum",
                    [] {
                      return MakeConvexLoft(THVNPolygon2d::FromCircle({0, 0}, 1000), 0,
                                            THVNPolygon2d::FromCircle({0, 0}, 500), 900);
                    },
                    kPi * 900 / 3 * (1000.0 * 1000 + 1000 * 500 + 500 * 500), 2 * kRoundRel},
        TVolumeCase{"RectangleToSquarePyramidFrustum",
                    [] {
                      return MakeConvexLoft(CornerRect(-1000, -1000, 1000, 1000), 0,
                                            CornerRect(-500, -500, 500, 500), 600);
                    },
                    600.0 / 3 * (4e6 + 1e6 + 2e6), 1e-12},
        TVolumeCase{"OffsetPrismWithStraightEdges",
                    [] {
                      // Every edge out by 300 at the top: 2000 x 1000 at the bottom, 2600 x
                      // 1600 at the top over 1000 (prismatoid: h / 6 (A0 + 4 Amid + A1)).
                      bool failed = true;
                      THVNPolyhedron3d s = MakeOffsetPrism(CornerRect(0, 0, 2000, 1000), 0, 1000,
                                                           {300, 300, 300, 300}, true, failed);
                      EXPECT_FALSE(failed);
                      return s;
                    },
                    1000.0 / 6 * (2e6 + 4 * 2300.0 * 1300 + 2600.0 * 1600), 1e-9},
        TVolumeCase{"SpiralSlab",
                    [] {
                      return MakeSpiralSlab(0, kPi, 0, 1500, 1000, 2000, 150, {0, 0});
                    },
                    kPi / 2 * (2000.0 * 2000 - 1000.0 * 1000) * 150, kRoundRel}),
    [](const auto& info) { return info.param.Name; });

TEST(SolidConstructors, DegenerateInputGivesTheEmptySolid) {
  const double nan = std::nan("");
  THVNMultiPolygon2d square = Multi({CornerRect(0, 0, 100, 100)});
  THVNPolygon2d line;  // three collinear points: no area
  line.AddLinePoint({0, 0});
  line.AddLinePoint({10, 0});
  line.AddLinePoint({20, 0});
  std::vector<std::pair<std::string, THVNPolyhedron3d>> cases = {
      {"zero height", MakePrism(square, 0, 0)},
      {"negative height", MakePrism(square, 0, -10)},
      {"NaN bottom", MakePrism(square, nan, 10)},
      {"empty outline", MakePrism(THVNMultiPolygon2d{}, 0, 10)},
      {"outline without area", MakePrism(line, 0, 10)},
      {"vertical layer plane", MakePlaneLayer(square, THVNPlane3d({0, 0, 0}, {1, 0, 0}), 10)},
      {"zero wall width", MakeLineWall(THVNLine2d({0, 0}, {100, 0}), 0, 0, 0, 100, 0, 100)},
      {"wall without height", MakeLineWall(THVNLine2d({0, 0}, {100, 0}), 10, 0, 100, 50, 100, 100)},
      {"zero-length wall", MakeLineWall(THVNLine2d({5, 5}, {5, 5}), 10, 0, 0, 100, 0, 100)},
      {"arc wall past its centre",
       MakeLineWall(THVNArc2d({100, 0}, 100, THVNArcType::CCW, {0, 100}), 300, 200, 0, 100, 0,
                    100)},
      {"sweep of an empty profile",
       MakeSweep(THVNMultiPolygon2d{}, THVNLine2d({0, 0}, {1, 0}), {0, 0}, 0, 0)},
      {"trench sides crossing",
       MakeTrench(THVNLine2d({0, 0}, {100, 0}), -100, -100, 0, 0, 10, -1, -1)},
      {"profile on the wrong side of the axis",
       MakeRevolution(THVNLines2d({THVNVertex2d::Line({-10, 0}), THVNVertex2d::Line({-10, 10})}),
                      {0, 0})},
      {"cone of zero radius", MakeConeShell(square, {0, 0}, 10, 0, 0, 100)},
      {"loft with a short map",
       MakeLoft(THVNPlane3d(), 10, CornerRect(0, 0, 1, 1), CornerRect(0, 0, 1, 1), {0, 1})},
      {"loft with a map out of order",
       MakeLoft(THVNPlane3d(), 10, CornerRect(0, 0, 1, 1), CornerRect(0, 0, 1, 1), {0, 2, 1, 3})},
      {"flight over a triangle",
       MakeFlight(THVNPolygon2d({THVNVertex2d::Line({0, 0}), THVNVertex2d::Line({1, 0}),
                                 THVNVertex2d::Line({0, 1})}),
                  true, 150, 1500, 0, 100, 0)},
      {"spiral with no rise", MakeSpiralFlight(0, 1, 0, 0, 100, 200, 50, 150, {0, 0})},
  };
  for (const auto& [name, s] : cases) {
    EXPECT_TRUE(s.IsEmpty()) << name;
    EXPECT_EQ(s.GetVolume(), 0) << name;
  }
}

TEST(SolidConstructors, PrismSideFacesCarryTheirOutlineEdge) {
  // Outer square (edges 0..3) and a clockwise hole (edges 4..7).
  THVNPolyhedron3d s =
      MakePrism(Multi({CornerRect(0, 0, 100, 100), Reversed(CornerRect(40, 40, 60, 60))}), 0, 10);
  ASSERT_EQ(s.FaceCount(), 10);
  int sides = 0, caps = 0;
  for (const THVNFace3d& f : s.Faces()) {
    if (std::fabs(f.Plane.Normal().Z) > 0.5) {
      EXPECT_EQ(f.Index, kNoFaceIndex);
      EXPECT_EQ(f.Loops.size(), 2u);  // outer and hole
      ++caps;
      continue;
    }
    ASSERT_GE(f.Index, 0);
    ASSERT_LT(f.Index, 8);
    // The face's plane holds its source edge: the edge's middle lies in it.
    THVNMultiPolygon2d mp = Multi({CornerRect(0, 0, 100, 100), Reversed(CornerRect(40, 40, 60, 60))});
    THVNVector2d mid = mp.GetEdge(f.Index)->MiddlePt();
    EXPECT_NEAR(f.Plane.GetDistance({mid, 5}), 0, 1e-9) << f.Index;
    ++sides;
  }
  EXPECT_EQ(sides, 8);
  EXPECT_EQ(caps, 2);
}

// An arch over a rectangle with its sides along and across the axis gives the solid the
// Boolean cut of the swept band by the outline's prism gives: the same volume and, face number
// by face number, the same areas. The same rectangle with a point in the middle of its last
// side is cut by the kernel; that side's wall then gives faces numbered 3 and 4.
TEST(SolidConstructors, ArchOverAnAlignedRectangleIsTheKernelsCut) {
  struct TCase {
    const char* Name;
    double X0, Y0, X1, Y1;  // the rectangle; the axis runs along y = 0
    double Radius, Offset;
  };
  const TCase cases[] = {
      {"both sides cut through the band", 0, -1500, 6000, 1500, 1875, 0},
      {"sides cut the springing", 0, -1800, 6000, 1800, 1875, 0},
      {"band within the sides", 0, -2500, 4000, 2500, 1875, 0},
      {"off the axis, one side cut", 500, -1000, 4000, 2500, 1875, 0},
      {"downward arch", 0, -1500, 6000, 1500, -1875, 0},
      {"a covering off the vault", 0, -1500, 6000, 1500, 1875, 120},
  };
  const THVNLine2d axis({-100, 0}, {100, 0});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const THVNPolyhedron3d direct =
        MakeArchShell(Multi({CornerRect(c.X0, c.Y0, c.X1, c.Y1)}), axis, 120, 3000, c.Radius,
                      c.Offset);
    THVNPolygon2d five = CornerRect(c.X0, c.Y0, c.X1, c.Y1);
    five.AddLinePoint({c.X0, (c.Y0 + c.Y1) / 2});
    const THVNPolyhedron3d kernel = MakeArchShell(Multi({five}), axis, 120, 3000, c.Radius, c.Offset);
    ASSERT_FALSE(direct.IsEmpty());
    ASSERT_FALSE(kernel.IsEmpty());
    EXPECT_TRUE(direct.IsClosed());
    EXPECT_NEAR(direct.GetVolume(), kernel.GetVolume(), kernel.GetVolume() * 1e-9);
    EXPECT_NEAR(direct.GetSurfaceArea(), kernel.GetSurfaceArea(), kernel.GetSurfaceArea() * 1e-9);
    std::map<int, double> directAreas, kernelAreas;
    for (int f = 0; f < direct.FaceCount(); ++f) directAreas[direct.Face(f).Index] += direct.FaceArea(f);
    for (int f = 0; f < kernel.FaceCount(); ++f)
      kernelAreas[std::min(kernel.Face(f).Index, 3)] += kernel.FaceArea(f);
    ASSERT_EQ(directAreas.size(), kernelAreas.size());
    for (const auto& [index, area] : kernelAreas)
      EXPECT_NEAR(directAreas[index], area, 1e-6 * (1 + area)) << "faces numbered " << index;
  }
  // A rectangle turned off the axis, however little, is the kernel's to cut.
  THVNPolygon2d turned;
  for (const THVNVector2d& p : {THVNVector2d{0, -1500}, THVNVector2d{6000, -1499.999},
                                THVNVector2d{6000, 1500.001}, THVNVector2d{0, 1500}})
    turned.AddLinePoint(p);
  const THVNPolyhedron3d slanted = MakeArchShell(Multi({turned}), axis, 120, 3000, 1875, 0);
  EXPECT_NEAR(slanted.GetVolume(),
              MakeArchShell(Multi({CornerRect(0, -1500, 6000, 1500)}), axis, 120, 3000, 1875, 0)
                  .GetVolume(),
              slanted.GetVolume() * 1e-5);
}

TEST(SolidConstructors, LoftClosesVanishedAndCreatedEdges) {
  // Top: the bottom square with edge 1 gone (a triangle) and a created edge between the
  // images of edges 2 and 3, as a per-edge offset leaves them.
  THVNPolygon2d bottom = CornerRect(0, 0, 1000, 1000);
  THVNPolygon2d top;
  top.AddLinePoint({100, 100});  // edge 0 from bottom 0
  top.AddLinePoint({900, 900});  // edge 1 from bottom 2
  top.AddLinePoint({100, 900});  // edge 2 created (-1)
  top.AddLinePoint({100, 850});  // edge 3 from bottom 3
  THVNPolyhedron3d s = MakeLoft(THVNPlane3d({0, 0, 0}, {0, 0, 1}), 500, bottom, top, {0, 2, -1, 3});
  ASSERT_FALSE(s.IsEmpty());
  EXPECT_TRUE(s.IsClosed());
  EXPECT_GT(s.GetVolume(), 0);
  bool vanishedEdgeHasFace = false;
  for (const THVNFace3d& f : s.Faces()) vanishedEdgeHasFace |= f.Index == 1;
  EXPECT_TRUE(vanishedEdgeHasFace);
}

TEST(SolidConstructors, FlightsHaveTheirSteps) {
  // 3000 run, 1500 rise in 10 steps of 150, 1200 wide.
  THVNPolygon2d outline = CornerRect(0, 0, 3000, 1200);
  THVNPolyhedron3d flight = MakeFlight(outline, true, 150, 1500, 0, 100, 3);  // start edge 3: x = 0
  ASSERT_FALSE(flight.IsEmpty());
  EXPECT_TRUE(flight.IsClosed());
  const HVNBox3d& b = flight.Box();
  EXPECT_NEAR(b.MinX, 0, 1e-6);
  EXPECT_NEAR(b.MaxX, 3000, 1e-6);
  EXPECT_NEAR(b.MaxZ, 1500, 1e-6);
  EXPECT_NEAR(b.MinZ, 0, 1e-6);
  // Steps: sum of the step blocks above the inner-corner line, plus the slab below it.
  double g = 300, h = 150, tv = 100 * std::sqrt(1 + 0.25);
  double stepsAboveLine = 10 * (g * h / 2);
  double slab = 3000 * tv - (tv * g / h) * tv / 2;  // the part under the bottom is cut off
  EXPECT_NEAR(flight.GetVolume(), (stepsAboveLine + slab) * 1200, 1);

  THVNPolyhedron3d spiral = MakeSpiralFlight(0, kPi, 0, 1800, 1000, 2200, 120, 150, {0, 0});
  ASSERT_FALSE(spiral.IsEmpty());
  EXPECT_TRUE(spiral.IsClosed());
  EXPECT_NEAR(spiral.Box().MaxZ, 1800, 1e-6);
  EXPECT_NEAR(spiral.Box().MinZ, 0, 1e-6);
}

TEST(SolidConstructors, RoundRectLoftPutsTheRectangleWhereAsked) {
  THVNPolyhedron3d base = MakeRoundRectLoft({0, 0}, 300, 1000, 800, 0, 0, 500, true);
  THVNPolyhedron3d cap = MakeRoundRectLoft({0, 0}, 300, 1000, 800, 0, 0, 500, false);
  ASSERT_FALSE(base.IsEmpty());
  ASSERT_FALSE(cap.IsEmpty());
  EXPECT_NEAR(base.GetVolume(), cap.GetVolume(), 1e-6 * base.GetVolume());
  // The bottom face of the base is the rectangle (area 1000 x 800).
  for (const auto* s : {&base, &cap}) {
    double bottomArea = 0;
    for (int i = 0; i < s->FaceCount(); ++i)
      if (s->FaceNormal(i).Z < -0.99) bottomArea += s->FaceArea(i);
    EXPECT_NEAR(bottomArea, s == &base ? 8e5 : kPi * 300 * 300,
                s == &base ? 1e-6 : kPi * 9e4 * kRoundRel);
  }
}

TEST(SolidTessellation, ArcRuleAndAngles) {
  EXPECT_EQ(SolidArcPieces(100, 2 * kPi), 72);  // 5 degree steps rule small circles
  EXPECT_GT(SolidArcPieces(1e6, 2 * kPi), 72);  // the chord error rules big ones
  EXPECT_EQ(SolidArcPieces(std::nan(""), 1), 1);
  EXPECT_LE(SolidArcPieces(1e300, 2 * kPi), kSolidArcMaxPieces);
  double a0, a1;
  Hvnsurface3d::StartAndEndAngle({0, 0}, {1, 0}, {0, 1}, THVNArcType::CW, a0, a1);
  EXPECT_NEAR(a0, 0, 1e-12);
  EXPECT_NEAR(a1, -1.5 * kPi, 1e-12);
  std::vector<THVNVector2d> pts = Hvnsurface3d::BreakArc2d({0, 0}, a0, a1, 1000);
  ASSERT_GE(pts.size(), 3u);
  EXPECT_NEAR(pts.front().DistanceTo({1000, 0}), 0, 1e-9);
  EXPECT_NEAR(pts.back().DistanceTo({0, 1000}), 0, 1e-9);
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    // No chord strays more than the chord error from the arc.
    double sagitta = 1000 - pts[i].MiddlePoint(pts[i + 1]).Length();
    EXPECT_LE(sagitta, kSolidChordError + 1e-9);
  }
}

}  // namespace
}  // namespace geom
