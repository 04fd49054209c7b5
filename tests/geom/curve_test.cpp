/*
 * Checks plane geometry on lines and arcs: scalar and vector helpers first, then arcs, offsets,
 * positions, intersections, splitting, merging, text and binary forms. Most tests walk a table of
 * small cases whose answers can be worked out by hand, often on a line of length 10 or a circle of
 * radius 10. Curves are mostly built from text through C(), so a fault in the parser shows up in
 * many tests at once. Positive means to the right of the direction of travel, and angles grow
 * counter-clockwise. Several operations change the curve in place, so the order of statements
 * inside a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/str_utils.h"
#include "base/stream.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/plane_test_util.h"
#include "geom/position.h"

namespace geom {
namespace {

using test::ExpectNear;

// Allows only for rounding in the arithmetic; it is far finer than the geometric tolerance, so a
// result that is merely within tolerance does not pass by accident.
constexpr double kEps = 1e-9;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Text is (start x, start y, end x, end y, radius, kind). The caller owns the curve; in a call
// such as IntShape(*C(a), *C(b)) the temporaries live until the full expression ends, so don't
// keep a reference to one beyond that.
std::unique_ptr<THVNCustomLine2d> C(const char* text) {
  return CurveFromString(text);
}

// NaN gives 1 on either side, so swapping the arguments does not always flip the sign, and a sort
// must not rely on that. The first case does not fix what happens exactly at the limit: in binary,
// 1.0 + 0.001 - 1.0 comes out slightly below 0.001.
TEST(PlaneScalars, CompareValueHonoursToleranceAndNeverCallsNaNEqual) {
  struct {
    double A, B;
    int Expected;
  } cases[] = {{1.0, 1.0 + 0.001, 0},
               {1.0, 1.0 + 0.0011, -1},
               {1.0011, 1.0, 1},
               {kNaN, 1.0, 1},
               {1.0, kNaN, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(Hvncommon2d::CompareValue(c.A, c.B), c.Expected) << c.A << " vs " << c.B;
  EXPECT_FALSE(Hvncommon2d::SameValue(kNaN, kNaN));
  // Halves go to the even neighbour: 2.5 to 2 and 3.5 to 4, where rounding away from zero would
  // give 3 and 4. NaN has a defined result, 0.
  EXPECT_EQ(Hvncommon2d::Round(2.5), 2);
  EXPECT_EQ(Hvncommon2d::Round(3.5), 4);
  EXPECT_EQ(Hvncommon2d::Round(-2.5), -2);
  EXPECT_EQ(Hvncommon2d::Round(kNaN), 0);
  EXPECT_NEAR(Hvncommon2d::NormalAngle2PI_max2PI(-kHalfPi), 1.5 * kPi, kEps);
  // An angle just short of a full turn snaps to exactly 0.0, so a direction along +x is not
  // reported as nearly 2 pi because of noise.
  EXPECT_EQ(Hvncommon2d::NormalAngle2PI_max2PI(kTwoPi - 1e-6), 0.0);
  EXPECT_TRUE(Hvncommon2d::IsSameAnglePI(0.1, 0.1 + kPi));
  EXPECT_FALSE(Hvncommon2d::IsSameAngle2PI(0.1, 0.1 + kPi));
  // Counter-clockwise from 0.5 to 0.25 goes almost all the way round, 2 pi - 0.25; with the flag
  // set the same pair is measured clockwise, giving 0.25.
  EXPECT_NEAR(Hvncommon2d::GetSpanAngle(0.5, 0.25), kTwoPi - 0.25, kEps);
  EXPECT_NEAR(Hvncommon2d::GetSpanAngle(0.5, 0.25, true), 0.25, kEps);
}

TEST(PlaneVector, TurnsAndAnglesFollowTheCounterClockwiseConvention) {
  THVNVector2d x{1, 0};
  ExpectNear(x.RotateHalfPi(), {0, 1});
  ExpectNear(x.RotateHalfPi(true), {0, -1});
  // AngleTo is directed, so the same pair gives 1.5 pi one way and half pi the other; AngleBetween
  // below takes no direction.
  EXPECT_NEAR(x.AngleTo({0, -1}), 1.5 * kPi, kEps);
  EXPECT_NEAR(x.AngleTo({0, -1}, true), kHalfPi, kEps);
  EXPECT_NEAR(x.AngleBetween({-1, 0}), kPi, kEps);
  // The zero vector has no direction; it stays zero rather than turning into NaN through a
  // division by its length.
  ExpectNear(THVNVector2d{0, 0}.Normal(), {0, 0});
  // Opposite directions count as parallel, and a small slant is forgiven: 0.001 over 5 is an angle
  // of about 0.0002.
  EXPECT_TRUE(THVNVector2d(1, 0).IsParallelTo({-5, 0.001}));
  EXPECT_TRUE(THVNVector2d(1, 0).IsApeakTo({0.0005, 3}));
  EXPECT_FALSE(THVNVector2d(kNaN, 0).IsEqualTo({kNaN, 0}));
}

TEST(PlaneVector, TextFormReadsBackExactlyAndRejectsBadNumbers) {
  for (THVNVector2d p : {THVNVector2d{0.1, -2.5e-7}, THVNVector2d{123456789.125, 1.0 / 3.0}}) {
    THVNVector2d q = THVNVector2d::ParseString(p.UnParseString());
    EXPECT_EQ(q, p) << p.UnParseString();
  }
  EXPECT_EQ(THVNVector2d(100, -5).UnParseString(), "100,-5");
  ExpectNear(THVNVector2d::ParseString(" 1.5 , 2 "), {1.5, 2});
  // In turn: empty, too few numbers, too many, not a number, and a value too large for a double.
  // Each must throw rather than yield a partial or infinite vector.
  for (const char* bad : {"", "1", "1,2,3", "1,x", "1e999999,0"})
    EXPECT_THROW(THVNVector2d::ParseString(bad), base::EConvertError) << bad;
}

// Two circles of radius 10 pass through (10,0) and (0,10), centred on (0,0) and (10,10), and each
// is cut into a short and a long piece. The kind picks one of the four: CCW is the quarter about
// (0,0), while CCWMajor also turns counter-clockwise but takes the three quarters about (10,10).
// With s about 7.07, the CW middle is near (2.93, 2.93).
TEST(PlaneArc, KindsPlaceTheCentreAndTheSweep) {
  const double s = std::sqrt(0.5) * 10;
  struct {
    THVNArcType Kind;
    THVNVector2d Centre;
    double Sweep;  // signed
    THVNVector2d Mid;
    THVNArcType Reversed;
  } cases[] = {
      {THVNArcType::CCW, {0, 0}, kHalfPi, {s, s}, THVNArcType::CW},
      {THVNArcType::CW, {10, 10}, -kHalfPi, {10 - s, 10 - s}, THVNArcType::CCW},
      {THVNArcType::CCWMajor, {10, 10}, 1.5 * kPi, {10 + s, 10 + s}, THVNArcType::CWMajor},
      {THVNArcType::CWMajor, {0, 0}, -1.5 * kPi, {-s, -s}, THVNArcType::CCWMajor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ArcTypeToString(c.Kind));
    THVNArc2d arc({10, 0}, 10, c.Kind, {0, 10});
    EXPECT_TRUE(arc.IsValidateArc());
    ExpectNear(arc.CenterPt(), c.Centre);
    EXPECT_NEAR(arc.Seg().Sweep, c.Sweep, kEps);
    EXPECT_NEAR(arc.Length(), 10 * std::fabs(c.Sweep), kEps);
    ExpectNear(arc.MiddlePt(), c.Mid);
    EXPECT_EQ(arc.Clockwise(), c.Sweep < 0);
    // Reversing swaps the sense and keeps the shape.
    THVNArc2d back = arc;
    // Reversing must change the kind along with the ends. Swapping the ends alone would keep the
    // turning sense and so move the centre to the other circle.
    back.Reverse();
    EXPECT_EQ(back.Kind(), c.Reversed);
    ExpectNear(back.CenterPt(), c.Centre);
    EXPECT_NEAR(back.Seg().Sweep, -c.Sweep, kEps);
  }
}

TEST(PlaneArc, HalfCirclesAreMinorAndImpossibleArcsActStraight) {
  // A sweep of exactly pi lies on the border between minor and major; it is reported as plain CCW,
  // so code that switches on the kind meets one form only.
  THVNArc2d half = THVNArc2d::FromCenter({0, 0}, {10, 0}, {-10, 0}, true);
  EXPECT_EQ(half.Kind(), THVNArcType::CCW);
  EXPECT_NEAR(half.Length(), 10 * kPi, kEps);

  // A chord of 30 needs a radius of at least 15. With 10 no circle fits, so the arc behaves as its
  // chord: length 30, and a segment not marked as an arc.
  THVNArc2d tooSmall({0, 0}, 10, THVNArcType::CCW, {30, 0});
  EXPECT_FALSE(tooSmall.IsValidateArc());
  EXPECT_NEAR(tooSmall.Length(), 30, kEps);
  EXPECT_FALSE(tooSmall.Seg().Arc);
  // Within the tolerance of half the chord it is still a half circle.
  THVNArc2d justValid({0, 0}, 15 - kTolerance / 2, THVNArcType::CW, {30, 0});
  EXPECT_TRUE(justValid.IsValidateArc());
  // If the tolerance is 0.001, using the given radius of 14.9995 would miss 15 pi by about 0.0016
  // and fail here, so the length has to follow the half circle on the chord.
  EXPECT_NEAR(justValid.Length(), 15 * kPi, 1e-3);
  // A radius of 0.001 could span this chord, which needs only 0.0005, but an arc of this size is
  // still not valid.
  EXPECT_FALSE(THVNArc2d({0, 0}, 0.001, THVNArcType::CCW, {0.001, 0}).IsValidateArc());
  EXPECT_FALSE(ArcFromTwoPoints({0, 0}, {20, 0}, THVNArcType::CW, 5)->IsArc());
  EXPECT_TRUE(ArcFromTwoPoints({0, 0}, {20, 0}, THVNArcType::CW, 10)->IsArc());

  auto through = ArcFromThreePoints({10, 0}, {0, 10}, {-10, 0});
  ASSERT_TRUE(through->IsArc());
  auto& arc = static_cast<THVNArc2d&>(*through);
  ExpectNear(arc.CenterPt(), {0, 0});
  EXPECT_EQ(arc.Kind(), THVNArcType::CCW);
  // The middle point is only 0.0005 off the chord, so the three points count as collinear and give
  // a line instead of an arc with a huge radius.
  EXPECT_FALSE(ArcFromThreePoints({0, 0}, {5, 0.0005}, {10, 0})->IsArc());
}

// A line heading along +x has its right side at negative y. For arcs the offset changes the radius
// about a fixed centre: 10 + 2 = 12 for CCW, 10 - 2 = 8 for CW. Where the radius would be zero or
// less, the call returns false and the curve keeps its old ends, as the two failing rows expect.
TEST(PlaneCurve, OffsetMovesRightForPositiveDistances) {
  struct {
    const char* Curve;
    double D;
    bool Ok;
    THVNVector2d Start, End;
  } cases[] = {
      {"(0,0,10,0,0,None)", 2, true, {0, -2}, {10, -2}},
      {"(0,0,10,0,0,None)", -2, true, {0, 2}, {10, 2}},
      {"(10,0,0,10,10,CCW)", 2, true, {12, 0}, {0, 12}},  // right of a CCW arc is outside
      {"(10,0,0,10,10,CCW)", -2, true, {8, 0}, {0, 8}},
      {"(0,10,10,0,10,CW)", 2, true, {0, 8}, {8, 0}},        // right of a CW arc is inside
      {"(10,0,0,10,10,CCW)", -10, false, {10, 0}, {0, 10}},  // radius would reach zero
      {"(0,10,10,0,10,CW)", 12, false, {0, 10}, {10, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Curve) + " by " + std::to_string(c.D));
    auto curve = C(c.Curve);
    EXPECT_EQ(THVNOffsetFunc2d::Offset(*curve, c.D), c.Ok);
    ExpectNear(curve->StartPt(), c.Start);
    ExpectNear(curve->EndPt(), c.End);
    if (auto* arc = dynamic_cast<THVNArc2d*>(curve.get())) {
      ExpectNear(arc->CenterPt(), {0, 0});
      // The curve has been moved in place by now, so the kind is compared with a fresh copy parsed
      // from the same text.
      EXPECT_EQ(arc->Kind(), CurveFromString(c.Curve)->Seg().Kind());
    }
  }
  auto line = C("(0,0,10,0,0,None)");
  EXPECT_FALSE(THVNOffsetFunc2d::Offset(*line, kNaN));
}

// Without extension, (13,-4) is measured to the end (10,0), a 3-4-5 triangle giving 5; with
// extension it is measured to the endless line, giving 4. The distance keeps its sign and size
// inside the tolerance, -0.0005, while the side already reads On.
TEST(PlaneCurve, SignedDistanceAndSideArePositiveOnTheRight) {
  struct {
    const char* Curve;
    THVNVector2d P;
    bool Extend;
    double Signed;
    TPointSide Side;
  } cases[] = {
      {"(0,0,10,0,0,None)", {5, -3}, false, 3, TPointSide::Right},
      {"(0,0,10,0,0,None)", {5, 3}, false, -3, TPointSide::Left},
      {"(0,0,10,0,0,None)", {5, 0.0005}, false, -0.0005, TPointSide::On},
      {"(0,0,10,0,0,None)", {13, -4}, false, 5, TPointSide::Right},  // nearest is the end
      {"(0,0,10,0,0,None)", {13, -4}, true, 4, TPointSide::Right},
      {"(10,0,0,10,10,CCW)", {0, 0}, true, -10, TPointSide::Left},
      {"(10,0,0,10,10,CCW)", {20, 0}, true, 10, TPointSide::Right},
      {"(0,10,10,0,10,CW)", {0, 0}, true, 10, TPointSide::Right},
  };
  for (const auto& c : cases) {
    auto curve = C(c.Curve);
    EXPECT_NEAR(THVNPositionFunc2d::SignedDistanceTo(c.P, *curve, c.Extend), c.Signed, 1e-9)
        << c.Curve;
    EXPECT_EQ(THVNPositionFunc2d::PointSegSide(c.P, *curve), c.Side) << c.Curve;
  }
}

// An end wins over the interior within tolerance, so (10, 0.0005) is AtEnd. (11,0) lies on the
// line's extension but is Off, as the curve is not extended here; NaN is Off too.
TEST(PlaneCurve, PointOnCurveCodesSeparateEndsFromTheExtension) {
  auto line = C("(0,0,10,0,0,None)");
  struct {
    THVNVector2d P;
    TPointCurvePosition Expected;
  } cases[] = {{{5, 0}, TPointCurvePosition::Within},
               {{10, 0.0005}, TPointCurvePosition::AtEnd},
               {{11, 0}, TPointCurvePosition::Off},
               {{5, 1}, TPointCurvePosition::Off},
               {{kNaN, 0}, TPointCurvePosition::Off}};
  for (const auto& c : cases) EXPECT_EQ(THVNPositionFunc2d::PointPosition(c.P, *line), c.Expected);
}

// Which curves may be run on past their ends: neither, both, or only the first argument.
enum class TMode { Bounded, Both, First };

TEST(PlaneIntersect, CodesAndPointsOfCurvePairs) {
  // Half chord of a radius 10 circle at distance 5 from its centre: sqrt(100 - 25), about 8.66. It
  // serves both the lines at y = 5 and y = -5 and the two circles whose centres are 10 apart.
  const double h = std::sqrt(75.0);
  struct {
    const char* A;
    const char* B;
    TMode Mode;
    TIntersectResult Code;
    // In order along curve A, which callers can rely on; left empty, the points are not compared,
    // as for an overlap of endless lines.
    std::vector<THVNVector2d> Pts;
  } cases[] = {
      {"(0,0,10,10,0,None)",
       "(0,10,10,0,0,None)",
       TMode::Bounded,
       TIntersectResult::OnePoint,
       {{5, 5}}},
      {"(0,0,10,0,0,None)", "(0,1,10,1,0,None)", TMode::Both, TIntersectResult::None, {}},
      {"(0,0,10,0,0,None)",
       "(5,0,15,0,0,None)",
       TMode::Bounded,
       TIntersectResult::Overlap,
       {{5, 0}, {10, 0}}},
      {"(0,0,10,0,0,None)",
       "(10,0,20,0,0,None)",
       TMode::Bounded,
       TIntersectResult::OnePoint,
       {{10, 0}}},
      {"(0,0,10,0,0,None)",
       "(5,0.0005,5,10,0,None)",
       TMode::Bounded,
       TIntersectResult::OnePoint,
       {{5, 0}}},
      {"(0,0,10,0,0,None)", "(0,0,20,0,0,None)", TMode::Both, TIntersectResult::Overlap, {}},
      {"(0,0,1,0,0,None)", "(5,1,5,2,0,None)", TMode::Bounded, TIntersectResult::None, {}},
      {"(0,0,1,0,0,None)", "(5,1,5,2,0,None)", TMode::Both, TIntersectResult::OnePoint, {{5, 0}}},
      {"(0,0,1,0,0,None)", "(5,1,5,2,0,None)", TMode::First, TIntersectResult::None, {}},
      {"(5,1,5,2,0,None)", "(0,0,10,0,0,None)", TMode::First, TIntersectResult::OnePoint, {{5, 0}}},
      // line against the upper half circle
      {"(-20,5,20,5,0,None)",
       "(-10,0,10,0,10,CW)",
       TMode::Bounded,
       TIntersectResult::TwoPoints,
       {{-h, 5}, {h, 5}}},
      {"(-20,10,20,10,0,None)",
       "(-10,0,10,0,10,CW)",
       TMode::Bounded,
       TIntersectResult::OnePoint,
       {{0, 10}}},
      {"(-20,-5,20,-5,0,None)", "(-10,0,10,0,10,CW)", TMode::Bounded, TIntersectResult::None, {}},
      {"(-20,-5,20,-5,0,None)", "(-10,0,10,0,10,CW)", TMode::First, TIntersectResult::None, {}},
      {"(-20,-5,20,-5,0,None)",
       "(-10,0,10,0,10,CW)",
       TMode::Both,
       TIntersectResult::TwoPoints,
       {{-h, -5}, {h, -5}}},
      // along the arc's circle the point just before its start comes first
      {"(-10,0,10,0,10,CW)",
       "(-20,-5,20,-5,0,None)",
       TMode::First,
       TIntersectResult::TwoPoints,
       {{-h, -5}, {h, -5}}},
      // two upper half circles 10 apart, and their full circles
      {"(10,0,-10,0,10,CCW)",
       "(20,0,0,0,10,CCW)",
       TMode::Bounded,
       TIntersectResult::OnePoint,
       {{5, h}}},
      {"(10,0,-10,0,10,CCW)",
       "(20,0,0,0,10,CCW)",
       TMode::Both,
       TIntersectResult::TwoPoints,
       {{5, -h}, {5, h}}},
      // one circle: the upper half and the left half share a quarter
      {"(10,0,-10,0,10,CCW)",
       "(0,10,0,-10,10,CCW)",
       TMode::Bounded,
       TIntersectResult::Overlap,
       {{0, 10}, {-10, 0}}},
      {"(10,0,-10,0,10,CCW)",
       "(-10,0,10,0,10,CCW)",
       TMode::Bounded,
       TIntersectResult::TwoPoints,
       {{10, 0}, {-10, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " x " + c.B);
    auto a = C(c.A), b = C(c.B);
    THVNVector2d p1, p2;
    // First is not symmetric: in the rows with the segment from (5,1) to (5,2), the meeting at
    // (5,0) is found only when that segment is passed first.
    TIntersectResult code =
        c.Mode == TMode::Bounded ? THVNIntersectFunc2d::Intersect(*a, *b, kTolerance, p1, p2)
        : c.Mode == TMode::Both
            ? THVNIntersectFunc2d::ExtIntersect(*a, *b, kTolerance, p1, p2)
            : THVNIntersectFunc2d::FirstExtIntersect(*a, *b, kTolerance, p1, p2);
    EXPECT_EQ(code, c.Code);
    if (c.Pts.size() >= 1) ExpectNear(p1, c.Pts[0], 1e-6);
    if (c.Pts.size() == 1) ExpectNear(p2, c.Pts[0], 1e-6);  // the one point in both
    if (c.Pts.size() == 2) ExpectNear(p2, c.Pts[1], 1e-6);
  }
}

// The result is told from the first curve's point of view, so swapping the arguments turns
// EndOnInterior into OtherEndOnInterior. BothEnds does not need the curves to run the same way:
// the arc there starts where the line ends.
TEST(PlaneIntersect, IntShapeNamesHowTwoAxesMeet) {
  struct {
    const char* A;
    const char* B;
    TIntShape Expected;
  } cases[] = {
      {"(0,0,10,0,0,None)", "(0,5,10,5,0,None)", TIntShape::Apart},
      {"(0,0,10,0,0,None)", "(0,0,0,10,0,None)", TIntShape::StartMeets},
      {"(0,0,10,0,0,None)", "(10,0,10,10,0,None)", TIntShape::EndMeets},
      {"(0,0,10,0,0,None)", "(10,0,0,0,5,CCW)", TIntShape::BothEnds},
      {"(0,0,10,10,0,None)", "(0,10,10,0,0,None)", TIntShape::Crossing},
      {"(5,-5,5,0,0,None)", "(0,0,10,0,0,None)", TIntShape::EndOnInterior},
      {"(0,0,10,0,0,None)", "(5,-5,5,0,0,None)", TIntShape::OtherEndOnInterior},
      {"(0,0,10,0,0,None)", "(5,0,15,0,0,None)", TIntShape::Overlap},
  };
  for (const auto& c : cases)
    EXPECT_EQ(THVNIntersectFunc2d::IntShape(*C(c.A), *C(c.B)), c.Expected) << c.A << " " << c.B;
}

TEST(PlaneCurve, LengthsSubSegmentsAndExtension) {
  auto line = C("(0,0,10,0,0,None)");
  // The point is projected onto the curve and the length is not clamped, so it is negative before
  // the start and may exceed the curve's length.
  EXPECT_NEAR(THVNPositionFunc2d::LengthAtPoint(*line, {-3, 5}), -3, kEps);
  EXPECT_NEAR(THVNPositionFunc2d::LengthAtPoint(*line, {13, 1}), 13, kEps);
  auto arc = C("(10,0,0,10,10,CCW)");
  THVNVector2d before{10 * std::cos(-0.2), 10 * std::sin(-0.2)};
  // A point 0.2 rad before the start gives -0.2 * 10 = -2, not nearly a full circumference.
  EXPECT_NEAR(THVNPositionFunc2d::LengthAtPoint(*arc, before), -2, 1e-9);
  ExpectNear(THVNPositionFunc2d::PointAtLength(*arc, 10 * kPi / 4),
             {std::sqrt(50.0), std::sqrt(50.0)});

  // Lengths given in falling order yield a piece that runs against the source curve; a piece
  // shorter than the tolerance yields null.
  auto sub = THVNPositionFunc2d::SubSeg(*line, 7, 2);
  ASSERT_TRUE(sub);
  ExpectNear(sub->StartPt(), {7, 0});
  ExpectNear(sub->EndPt(), {2, 0});
  EXPECT_FALSE(THVNPositionFunc2d::SubSeg(*line, 5, 5.0005));
  // Points off the arc are carried onto it along the radius: (20,0) to (10,0) and (10,10) to the
  // 45 degree point, which leaves an eighth of a circle.
  auto subArc = THVNPositionFunc2d::SubSeg(*arc, THVNVector2d{20, 0}, THVNVector2d{10, 10});
  ASSERT_TRUE(subArc && subArc->IsArc());
  EXPECT_EQ(static_cast<THVNArc2d&>(*subArc).Kind(), THVNArcType::CCW);
  EXPECT_NEAR(subArc->Length(), 10 * kPi / 4, 1e-9);
  EXPECT_TRUE(THVNPositionFunc2d::IsSubSeg(*subArc, *arc));
  EXPECT_FALSE(THVNPositionFunc2d::IsSubSeg(*arc, *subArc));

  line->ExtendBoth(5);
  ExpectNear(line->StartPt(), {-5, 0});
  ExpectNear(line->EndPt(), {15, 0});
  // The line is now 20 long, from -5 to 15. Taking 12 off each end would make the ends cross, so
  // both stop at x = 5.
  line->ExtendBoth(-12);  // shortening past the middle leaves the middle point
  ExpectNear(line->StartPt(), {5, 0});
  ExpectNear(line->EndPt(), {5, 0});
  // A quarter circle plus an eighth at each end is exactly a half, which must still be the minor
  // kind; the later growth past pi has to switch it to CCWMajor.
  arc->ExtendBoth(10 * kPi / 4);
  EXPECT_NEAR(arc->Length(), 10 * kPi, 1e-9);
  EXPECT_EQ(static_cast<THVNArc2d&>(*arc).Kind(), THVNArcType::CCW);
  arc->ExtendForward(1e6);  // an arc grows at most to just under a full turn
  EXPECT_LT(arc->Length(), 10 * kTwoPi);
  EXPECT_GT(arc->Length(), 10 * kTwoPi - 1e-6);
  EXPECT_EQ(static_cast<THVNArc2d&>(*arc).Kind(), THVNArcType::CCWMajor);
}

TEST(PlaneCurve, BreakAtSplitsOnlyAtInteriorPoints) {
  std::unique_ptr<THVNCustomLine2d> first, second;
  auto arc = C("(10,0,-10,0,10,CCW)");
  // The break point is 0.0005 off the arc but both pieces end on the arc itself, at (0,10), so
  // they join without a gap and their lengths add up.
  ASSERT_TRUE(THVNBreakFunc2d::BreakAt(*arc, {0, 10.0005}, first, second));
  ASSERT_TRUE(first->IsArc() && second->IsArc());
  ExpectNear(first->EndPt(), {0, 10});
  ExpectNear(second->StartPt(), {0, 10});
  EXPECT_NEAR(first->Length() + second->Length(), arc->Length(), 1e-9);
  EXPECT_EQ(static_cast<THVNArc2d&>(*second).Kind(), THVNArcType::CCW);
  // In turn: within tolerance of the start, off the circle, and on the circle but outside the
  // arc's sweep.
  for (THVNVector2d off : {THVNVector2d{10, 0.0005}, THVNVector2d{0, 11}, THVNVector2d{0, -10}}) {
    EXPECT_FALSE(THVNBreakFunc2d::BreakAt(*arc, off, first, second)) << off.UnParseString();
    // Both pointers still held pieces from the successful break, so a refused break has to clear
    // them.
    EXPECT_FALSE(first || second);
  }
}

TEST(PlaneCurve, ParallelMergeAndConnect) {
  // The limit lies between the slants of these two rows: 0.01 over 10 passes, 0.1 over 10 does
  // not.
  EXPECT_TRUE(THVNPositionFunc2d::IsParallel(*C("(0,0,10,0,0,None)"), *C("(0,5,10,5.01,0,None)")));
  EXPECT_FALSE(THVNPositionFunc2d::IsParallel(*C("(0,0,10,0,0,None)"), *C("(0,5,10,5.1,0,None)")));
  // Arcs count as parallel when they share a centre, here (0,0), even though these two cover
  // different quarters.
  EXPECT_TRUE(THVNPositionFunc2d::IsParallel(*C("(10,0,0,10,10,CCW)"), *C("(0,20,-20,0,20,CCW)")));
  EXPECT_FALSE(
      THVNPositionFunc2d::IsSameDirection(*C("(0,0,10,0,0,None)"), *C("(10,5,0,5,0,None)")));
  EXPECT_TRUE(THVNPositionFunc2d::IsApeak(*C("(0,0,10,0,0,None)"), *C("(3,3,3,9,0,None)")));

  // Set to true when the second curve must be turned round to carry on from the first. The next
  // call must write false again, not just leave the flag alone.
  bool reverse = false;
  EXPECT_TRUE(
      THVNPositionFunc2d::CanMerge(*C("(0,0,10,0,0,None)"), *C("(20,0,10,0,0,None)"), reverse));
  EXPECT_TRUE(reverse);
  EXPECT_TRUE(
      THVNPositionFunc2d::CanMerge(*C("(10,0,0,10,10,CCW)"), *C("(0,10,-10,0,10,CCW)"), reverse));
  EXPECT_FALSE(reverse);
  // Merging needs curves that meet end to end: these two lie on one line but overlap from 5 to 10.
  // The next pair does meet, but at a slant of 1 in 10.
  EXPECT_FALSE(
      THVNPositionFunc2d::CanMerge(*C("(0,0,10,0,0,None)"), *C("(5,0,20,0,0,None)"), reverse));
  EXPECT_FALSE(
      THVNPositionFunc2d::CanMerge(*C("(0,0,10,0,0,None)"), *C("(10,0,20,1,0,None)"), reverse));

  // Neither segment reaches the other; the point is where their extensions cross. Parallel lines
  // have no such point and give an empty result.
  auto p =
      THVNPositionFunc2d::ConnectPoint(*C("(0,0,4,0,0,None)"), *C("(10,2,10,8,0,None)"), {7, 1});
  ASSERT_TRUE(p);
  ExpectNear(*p, {10, 0});
  EXPECT_FALSE(
      THVNPositionFunc2d::ConnectPoint(*C("(0,0,4,0,0,None)"), *C("(0,2,4,2,0,None)"), {0, 0}));
}

TEST(PlaneCurve, SectionLineSpansFromLeftEdgeToRightEdge) {
  // Width 240 with the axis 40 from the left edge: left edge at +40 (y), right edge at -200.
  THVNLine2d s =
      THVNIntersectFunc2d::BuildSectionLineAtPoint(*C("(0,0,1000,0,0,None)"), {300, 77}, 40, 240);
  ExpectNear(s.StartPt(), {300, 40});
  ExpectNear(s.EndPt(), {300, -200});
  // With the axis on the left edge the section starts on the curve itself and its whole width of 5
  // lies to the right.
  THVNLine2d r =
      THVNIntersectFunc2d::BuildSectionLineAtPoint(*C("(10,0,0,10,10,CCW)"), {20, 0}, 0, 5);
  ExpectNear(r.StartPt(), {10, 0});
  ExpectNear(r.EndPt(), {15, 0});  // right of a CCW arc is outward
}

TEST(PlaneCurveText, ReadsBackWhatItWritesAndRejectsMalformedText) {
  for (const char* text :
       {"(0,0,10,0,0,None)", "(10,0,0,10,10,CCW)", "(0.1,-3,7e-05,2,4.5,CWMajor)"}) {
    auto c = CurveFromString(text);
    EXPECT_EQ(CurveToString(*c), text);
  }
  // A kind of none makes a line whatever the radius says, and letter case is ignored.
  EXPECT_FALSE(CurveFromString("(0,0,1,0,5,none)")->IsArc());
  EXPECT_TRUE(CurveFromString(" (0,0,1,0,5,2) ")->IsArc());
  // In turn: empty, too few fields, no brackets, a bad number, and an unknown kind.
  for (const char* bad : {"", "(1,2,3)", "0,0,1,1,0,None", "(a,0,1,1,0,None)", "(0,0,1,1,0,Arc)"})
    EXPECT_THROW(CurveFromString(bad), base::EConvertError) << bad;
  struct {
    const char* Text;
    THVNArcType Kind;
  } names[] = {{"None", THVNArcType::None},
               {"ccwmajor", THVNArcType::CCWMajor},
               {"2", THVNArcType::CW},
               {" CWMajor ", THVNArcType::CWMajor}};
  for (const auto& n : names) EXPECT_EQ(StringToArcType(n.Text), n.Kind) << n.Text;
  // A number is accepted as a kind only if it stands for one, as "2" does above.
  EXPECT_THROW(StringToArcType("5"), base::EConvertError);
}

TEST(PlaneCurveStream, RoundTripsAndRefusesTruncatedOrBadData) {
  THVNArc2d arc({10, 0}, 10, THVNArcType::CWMajor, {0, 10});
  base::TMemoryStream ms;
  arc.SaveToStream(ms);
  // The size fits five 8-byte doubles and one byte for the kind, so changing it would break data
  // already saved.
  EXPECT_EQ(ms.Size(), 41);
  // Saving leaves the position at the end, so reading needs a rewind.
  ms.SetPosition(0);
  THVNArc2d back;
  back.LoadFromStream(ms);
  EXPECT_EQ(CurveToString(back), CurveToString(arc));
  ExpectNear(back.CenterPt(), arc.CenterPt());

  std::string bytes = ms.ToString();
  // One byte short: the coordinates are all present but the kind is missing, and the load must
  // throw instead of assuming one.
  base::TMemoryStream cut(bytes.substr(0, 40));
  EXPECT_THROW(back.LoadFromStream(cut), base::EReadError);
  bytes[40] = 9;  // no such arc kind
  base::TMemoryStream bad(bytes);
  EXPECT_THROW(back.LoadFromStream(bad), base::EReadError);
}

}  // namespace
}  // namespace geom
