// Shared element bases: the side of a wall-attached element against its host, and the plan
// band and climbing direction of spirals.

#include "model/elements/element_bases.h"
#include "model/elements/generic_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/stream.h"
#include "geom/curve.h"
#include "model/core/edo_validation.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

// A horizontal axis from x = 0 to 4000 at height y in plan. Its top falls from 3000 to 2800 and
// its bottom rises from 0 to 100, so the vertical extent is 0 to 3000; the box test relies on
// that.
std::unique_ptr<TMXTLineShape> Line(double y, double width, double axisOffset) {
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(
      std::make_unique<geom::THVNLine2d>(geom::THVNVector2d(0, y), geom::THVNVector2d(4000, y)));
  auto props = std::make_shared<TMapPropValues>();
  props->Floats = {{"Width", width},       {"AxisOffset", axisOffset}, {"StartPtTopElev", 3000},
                   {"EndPtTopElev", 2800}, {"StartPtBottomElev", 0},   {"EndPtBottomElev", 100}};
  shape->SetPropValues(props);
  return shape;
}

// Adds nothing, so the tests see the behaviour of the base class itself.
class TAttached : public TMXTWallAssociateLineEDO {};

// The element hands its own (here absent) property values to a new shape: give the shape
// its values back.
void Attach(TMXTElementDrawObj& edo, std::unique_ptr<TMXTLineShape> shape) {
  // Fetched before the move, because the shape pointer is null afterwards.
  auto props = shape->GetLineInfo().GetPropValues();
  edo.SetShape(std::move(shape));
  edo.GetShape()->SetPropValues(props);
  // A cached box would still describe the shape that was just replaced.
  edo.SetBoxDirty(true);
}

// A host wall 240 wide on y = 0, faces at y = 120 and -120, with a finish 20 thick attached to it.
// Host is declared first because Finish keeps a pointer to it: members are destroyed in reverse
// order, so the host outlives the finish. A copy of the fixture would still point at the old host.
struct TSideFixture {
  TMXTPlainModelEdo Host;
  TAttached Finish;
  TSideFixture() {
    Host.SetElementTypeID(0);
    Attach(Host, Line(0, 240, 120));  // centre line on the axis
    Finish.SetElementTypeID(36);
    Finish.SetParentEDO(&Host);
    MoveTo(0);
  }
  // y < 0 lies on the host's right, y > 0 on its left.
  void MoveTo(double y) { Attach(Finish, Line(y, 20, 0)); }
};

// The codes seen here are 0 for unknown, 1 for left, 2 for on the centre line and 3 for right.
// GetSide can store what it computes: in the second row it finds 3 at y = -100 and still answers 3
// after the line has moved to y = 100.
TEST(WallAssociate, StoredSideKeptOrRecomputed) {
  struct TCase {
    std::uint8_t Stored;
    double FirstY, SecondY;
    std::uint8_t First, Second;
  };
  for (auto c : std::vector<TCase>{
           {2, 0, 100, 2, 1},      // on the centre line: computed again at every call
           {0, -100, 100, 3, 3},   // unknown: computed once, then kept
           {1, -100, -100, 1, 1},  // a stored side wins over the geometry
           {3, 100, 100, 3, 3},
       }) {
    // A new fixture for each row, since a side stored by one row would decide the next.
    TSideFixture f;
    f.Finish.SetSide(c.Stored);
    f.MoveTo(c.FirstY);
    // Cast to int because a std::uint8_t would be printed as a character.
    EXPECT_EQ(f.Finish.GetSide(), c.First) << int(c.Stored);
    f.MoveTo(c.SecondY);
    EXPECT_EQ(f.Finish.GetSide(), c.Second) << int(c.Stored);
  }
}

TEST(WallAssociate, PlacementAndGeoDataSideByte) {
  TSideFixture f;
  f.MoveTo(100);
  f.Finish.SetSide(3);
  // Placement goes by the geometry and overrules the stored side: the line at y = 100 lies left,
  // so the 3 set above is replaced.
  f.Finish.PlacementHook();
  EXPECT_EQ(f.Finish.GetStoredSide(), kSideLeft);
  base::TMemoryStream stream;
  f.Finish.SaveShapeToStream(stream);
  EXPECT_GT(stream.Size(), 1);
  // The side is the last byte written, so reading starts right at it.
  stream.SetPosition(stream.Size() - 1);
  // Set to the other side first; the left side found after loading can then only come from the
  // stream.
  f.Finish.SetSide(3);
  f.Finish.LoadShapeFromStream(&stream);
  EXPECT_EQ(f.Finish.GetStoredSide(), kSideLeft);
  // A side byte of 0 is computed from the geometry; no host gives 0.
  TAttached orphan;
  orphan.SetShape(Line(0, 20, 0));
  orphan.LoadShapeFromStream(nullptr);
  EXPECT_EQ(orphan.GetStoredSide(), kSideUnknown);
}

// The box spans the host, y -120 to 120, plus the 20 of the finish on its outer side: 120 + 20 =
// 140 on the left, -120 - 20 = -140 on the right. The reversed row must give the same box, because
// the side is judged from the host and not from the direction of the finish line.
TEST(WallAssociate, BoxOverTheHostAndTheLayerOnItsSide) {
  struct TCase {
    double Y;  // the finish's line: 120 the host's left face, -120 its right face
    bool Reversed;
    double MinY, MaxY;
  };
  for (auto c : std::vector<TCase>{
           {120, false, -120, 140}, {120, true, -120, 140}, {-120, false, -140, 120}}) {
    TSideFixture f;
    auto line = Line(c.Y, 20, 0);
    if (c.Reversed) {
      auto axis = line->GetLine()->Clone();
      axis->Reverse();
      line->SetLine(std::move(axis));
    }
    Attach(f.Finish, std::move(line));
    const TMXTBox3d box = f.Finish.GetBox();
    EXPECT_NEAR(box.MinY, c.MinY, 1e-6) << c.Y << c.Reversed;
    EXPECT_NEAR(box.MaxY, c.MaxY, 1e-6) << c.Y << c.Reversed;
    EXPECT_NEAR(box.MinX, 0, 1e-6);
    EXPECT_NEAR(box.MaxX, 4000, 1e-6);
    EXPECT_NEAR(box.MinZ, 0, 1e-6);
    EXPECT_NEAR(box.MaxZ, 3000, 1e-6);
  }
}

// A finish line from (x1, y1) to (x2, y2), 20 thick.
std::unique_ptr<TMXTLineShape> Segment(double x1, double y1, double x2, double y2) {
  // Takes over the width and the elevations of Line and replaces only the axis.
  auto shape = Line(0, 20, 0);
  shape->SetLine(
      std::make_unique<geom::THVNLine2d>(geom::THVNVector2d(x1, y1), geom::THVNVector2d(x2, y2)));
  return shape;
}

// After a change of the host the line is shifted square to the host onto the face of its side, for
// example from y = 100 to 120, and keeps its direction. A line on the centre goes to the right
// face, but its stored side remains on the centre.
TEST(WallAssociate, HostChangeMovesTheLineOntoTheFaceOfItsSide) {
  // The host runs 0 -> 4000 on y = 0, 240 wide: left face y = 120, right face y = -120.
  struct TCase {
    double X1, Y1, X2, Y2;
    std::uint8_t Kind;
    double FaceY;  // where the line ends up; its ends keep their x
    std::uint8_t Side;
  };
  for (auto c : std::vector<TCase>{
           {500, 100, 3500, 100, eck::ParentChanged, 120, kSideLeft},
           {3500, 100, 500, 100, eck::ParentChanged, 120, kSideLeft},   // against the host
           {500, 0, 3500, 0, eck::ParentChanged, -120, kSideOnCentre},  // centre: right face
           {3500, -50, 500, -50, eck::ParentChanged, -120, kSideRight},
           {500, 100, 3500, 100, eck::Refresh, 100, kSideLeft},  // other kinds: stays
       }) {
    TSideFixture f;
    Attach(f.Finish, Segment(c.X1, c.Y1, c.X2, c.Y2));
    // Called directly, with the finish itself as the sender, so no real change of the host is
    // needed.
    f.Finish.Changed(&f.Finish, eck::Kind(c.Kind));
    const auto* line = f.Finish.GetLine();
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->StartPt().X, c.X1, 1e-9) << c.X1 << "," << c.Y1;
    EXPECT_NEAR(line->EndPt().X, c.X2, 1e-9) << c.X1 << "," << c.Y1;
    EXPECT_NEAR(line->StartPt().Y, c.FaceY, 1e-9) << c.X1 << "," << c.Y1;
    EXPECT_NEAR(line->EndPt().Y, c.FaceY, 1e-9) << c.X1 << "," << c.Y1;
    EXPECT_EQ(f.Finish.GetStoredSide(), c.Side) << c.X1 << "," << c.Y1;
    // Notification must be on again when the handler returns, or later changes of this element
    // would go unreported.
    EXPECT_TRUE(f.Finish.GetNotifyEnabled());
  }
}

// A valid finish lies on a face of the host and does not reach past its ends; touching the end, x
// = 0 to 4000, is allowed. The refused rows each break one condition: 4200 passes the end at 4000,
// the askew line leaves the face at its second end, and y = 50 is parallel but inside the wall.
TEST(WallAssociate, PlacedAlongTheFaceOfItsSideWithinTheHost) {
  struct TCase {
    const char* Name;
    double X1, Y1, X2, Y2;
    bool Valid;
  };
  for (auto c : std::vector<TCase>{
           {"left face", 500, 120, 3500, 120, true},
           {"right face, against the host", 3500, -120, 500, -120, true},
           {"up to the host's end", 0, 120, 4000, 120, true},
           {"past the host's end", 500, 120, 4200, 120, false},
           {"askew", 500, 120, 3500, 300, false},
           {"inside the host", 500, 50, 3500, 50, false},
       }) {
    TSideFixture f;
    Attach(f.Finish, Segment(c.X1, c.Y1, c.X2, c.Y2));
    // Starts as null for each row; a failed check names the element in conflict here, which is the
    // host.
    TMXTElementDrawObj* other = nullptr;
    const auto set = MXTEDOValidation::CheckValidity(f.Finish, other);
    EXPECT_EQ(set.IsEmpty(), c.Valid) << c.Name;
    if (!c.Valid) {
      EXPECT_TRUE(set.Contains(1)) << c.Name;
      EXPECT_EQ(other, &f.Host) << c.Name;
    }
  }
}

// The host is a square column with a face outline here, so its sides come from a polygon and not
// from an axis. The line from x = 100 to 500 lies on the lower side at y = 0; at y = -20 it is
// parallel but off the side.
TEST(WallAssociate, SkirtingOfAColumnLiesAlongOneOfItsSides) {
  TMXTPlainModelEdo column;
  column.SetElementTypeID(25);
  auto face = std::make_unique<TMXTFaceShape>();
  geom::THVNMultiPolygon2d square;
  square.Add(geom::THVNPolygon2d::FromBox({0, 0, 600, 600}));
  face->SetOutline(square.Clone());
  column.SetShape(std::move(face));
  for (auto [y, valid] : std::vector<std::pair<double, bool>>{{0, true}, {-20, false}}) {
    TAttached skirting;
    skirting.SetElementTypeID(38);
    skirting.SetParentEDO(&column);
    Attach(skirting, Segment(100, y, 500, y));
    TMXTElementDrawObj* other = nullptr;
    EXPECT_EQ(MXTEDOValidation::CheckValidity(skirting, other).IsEmpty(), valid) << y;
    if (!valid) {
      EXPECT_EQ(other, &column);
    }
  }
}

// Fixed elevations, 3000 and 0, stand in place of property values; the heights expected in the
// tests below come from them.
class TSpiral : public TMXTSpiralBaseEdo {
 public:
  void GetSpiralElevations(double& first, double& second) const override {
    first = 3000;
    second = 0;
  }
};

// From 360 degrees on, the outline is a ring of two circles; below that it is one band with four
// vertices, two on each radius. Width 200 and inner radius 1000 give the outer radius 1200.
TEST(Spiral, OutlineRingOrBand) {
  constexpr double kPi = std::numbers::pi;
  const double r1 = 1000, r2 = 1200;
  struct TCase {
    double Degrees;
    bool ClockWise;
    int Polygons;
  };
  for (auto c : std::vector<TCase>{
           {360, false, 2}, {400, true, 2}, {359, false, 1}, {359, true, 1}, {90, true, 1}}) {
    TSpiral spiral;
    spiral.SetSpiral(200, 1000, c.Degrees, c.ClockWise);
    const auto& outline = spiral.BuildSpiralOutline();
    ASSERT_EQ(outline.GetCount(), c.Polygons) << c.Degrees;
    // More than a full turn covers the same plan area: 400 degrees counts as 360.
    const double sweep = std::min(c.Degrees, 360.0) / 360.0;
    EXPECT_NEAR(outline.Area(), (r2 * r2 - r1 * r1) * kPi * sweep, 1) << c.Degrees;
    // The first polygon runs counterclockwise even when the spiral climbs clockwise.
    EXPECT_FALSE(outline.GetItems(0).IsClockwise());
    if (c.Polygons == 1) {
      EXPECT_EQ(outline.GetItems(0).Count(), 4);
    }
    // The getter returns the very outline that was built, not a copy.
    EXPECT_EQ(spiral.GetSpiralOutline(), &outline);
  }
}

// The path starts 10 degrees after the beginning and ends 10 degrees before the end, followed by
// two points for the arrow head. At 26 degrees that leaves path points at 10 and 16, so four in
// total; at 25 degrees there are none.
TEST(Spiral, DirectionPointsNeedMoreThan25Degrees) {
  struct TCase {
    double Degrees;
    std::size_t Points;
  };
  for (auto c : std::vector<TCase>{{19, 0}, {25, 0}, {26, 4}, {90, 16}}) {
    TSpiral spiral;
    spiral.SetSpiral(200, 1000, c.Degrees, false);
    const auto points = spiral.GetDirectionPoints();
    ASSERT_EQ(points.size(), c.Points) << c.Degrees;
    if (points.empty()) continue;
    // The path follows the middle of the band, (1000 + 1200) / 2 = 1100.
    const double radius = 1100, deg = std::numbers::pi / 180;
    EXPECT_NEAR(points[0].X, radius * std::cos(10 * deg), 1e-6);
    EXPECT_NEAR(points[0].Y, radius * std::sin(10 * deg), 1e-6);
    // Height grows evenly with the angle: for 90 degrees 3000 / 90 * 10 = 333.3 at the first point
    // and 2666.7 at the last one, at 80 degrees.
    EXPECT_NEAR(points[0].Z, 3000 / c.Degrees * 10, 1e-6);
    // The last two entries are the arrow head, so the path ends at the third from the back.
    const auto& last = points[c.Points - 3];
    EXPECT_NEAR(last.Z, 3000 / c.Degrees * (c.Degrees - 10), 1e-6);
    // The arrow head lies behind the last point, below it, symmetric about the path.
    const auto& a = points[c.Points - 2];
    const auto& b = points[c.Points - 1];
    EXPECT_NEAR(a.Z, b.Z, 1e-9);
    EXPECT_LT(a.Z, last.Z);
    EXPECT_NEAR(std::hypot(a.X - last.X, a.Y - last.Y), 70, 1e-6);
    EXPECT_NEAR(std::hypot(b.X - last.X, b.Y - last.Y), 70, 1e-6);
  }
}

TEST(Spiral, ChangedValuesRebuildTheBandAndItsBox) {
  TSpiral spiral;
  auto props = std::make_shared<TMapPropValues>();
  props->Integers = {{"Width", 200}, {"InternalRadius", 1000}, {"ClockWise", 0}};
  props->Floats = {{"SpiralAngle", 90}};
  spiral.Create(nullptr, std::make_unique<TMXTFaceShape>(), props);
  // The spiral owns the face; this pointer is used again after the second rebuild, which changes
  // the outline inside the same shape.
  auto* face = dynamic_cast<TMXTFaceShape*>(spiral.GetShape());
  spiral.Changed(face, nullptr);
  ASSERT_EQ(face->Outline().GetCount(), 1);
  // A quarter of the ring between radii 1000 and 1200.
  EXPECT_NEAR(std::abs(face->Outline().Area()), std::numbers::pi * (1200 * 1200 - 1000 * 1000) / 4,
              1e-6);
  EXPECT_TRUE(face->GetNotifyEnabled());
  // Makes GetBox compute again from the new outline.
  spiral.SetBoxDirty(true);
  const TMXTBox3d box = spiral.GetBox();
  // The quarter lies between angles 0 and 90 degrees, so x and y both run from 0 to 1200; z comes
  // from the two spiral elevations.
  const double expected[] = {0, 0, 0, 1200, 1200, 3000};
  const double actual[] = {box.MinX, box.MinY, box.MinZ, box.MaxX, box.MaxY, box.MaxZ};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
  // Another sweep in the values: a full turn is the ring of two circles.
  props->Floats["SpiralAngle"] = 360;
  // The values are shared with the spiral, so the edited angle takes effect with this call.
  spiral.Changed(face, nullptr);
  EXPECT_EQ(face->Outline().GetCount(), 2);
}

}  // namespace
}  // namespace mxt::test
