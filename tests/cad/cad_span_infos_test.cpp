/*
 * Feeds small hand-made sets of parallel lines and arcs to the beam and wall span collections and
 * checks which edges pair up. A test adds edges with their ids, calls Normalize, then reads the
 * centre lines, widths and outlines left in the collection; a log that was passed in as callback
 * shows which ids were paired. The serializer tests check the ordering of curves along a common
 * direction on its own, and the last tests cover compacting and copying without any pairing.
 * Lengths and positions are plain drawing units.
 */
#include "cad/cad_span_infos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "geom/curve.h"
#include "geom/plane_common.h"

namespace mxt::test {
namespace {

using geom::THVNArc2d;
using geom::THVNLine2d;
using geom::THVNVector2d;

TSpanInfo SpanTestOf(const geom::THVNCustomLine2d& curve, std::int32_t edoID) {
  TSpanInfo span;
  // The span gets its own copy, so callers may pass a temporary line or arc.
  span.Line = curve.Clone();
  span.CadEdoID = edoID;
  return span;
}

void SpanTestAddLine(TSpanInfos& spans, THVNVector2d a, THVNVector2d b, std::int32_t edoID) {
  spans.Add(SpanTestOf(THVNLine2d(a, b), edoID));
}

// Records the pair callbacks.
struct TSpanPairLog {
  // Pairs of (edge id, tag) in the order of the calls; both edges of a span report the same tag.
  std::vector<std::pair<std::int32_t, std::int32_t>> Calls;
  TSpanPairFormed Callback() {
    // The lambda holds a pointer to this log, so the log has to be declared before the collection
    // that keeps the callback.
    return [this](std::int32_t id, std::int32_t tag) { Calls.emplace_back(id, tag); };
  }
};

void SpanTestExpectPoint(const THVNVector2d& actual, double x, double y) {
  EXPECT_NEAR(actual.X, x, 1e-6);
  EXPECT_NEAR(actual.Y, y, 1e-6);
}

struct TBeamOverlapCase {
  const char* Name;
  double PartnerStart;
  double PartnerEnd;
  // Expected number of spans; where it is 0, SpanEnd is not looked at.
  int Spans;
  double SpanEnd;
};

TEST(SpanPairing, BeamPairsOverlapsOfFiftyAndRunsToTheFartherEnd) {
  // The first edge ends at x = 1000, so a partner starting at 960 overlaps it by 40 and is
  // refused, while one starting at 950 overlaps by exactly 50 and pairs.
  const TBeamOverlapCase cases[] = {
      {"overlap 40", 960, 3000, 0, 0},
      {"overlap 50", 950, 3000, 1, 3000},
      {"partner 2000 beyond", 0, 3000, 1, 3000},
      {"partner inside", 200, 800, 1, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSpanPairLog log;
    TBeamSpanInfos spans(log.Callback(), 310);
    SpanTestAddLine(spans, {0, 0}, {1000, 0}, 1);
    SpanTestAddLine(spans, {c.PartnerStart, 300}, {c.PartnerEnd, 300}, 2);
    spans.Normalize();
    ASSERT_EQ(spans.Count(), c.Spans);
    if (c.Spans == 0) {
      EXPECT_TRUE(log.Calls.empty());
      continue;
    }
    const TSpanInfo& span = spans.Items(0);
    EXPECT_DOUBLE_EQ(span.Width, 300);
    EXPECT_EQ(span.SpanCount, 1);
    // Halfway between y = 0 and y = 300. The span covers both edges together: with a partner from
    // 950 to 3000 it still starts at 0 and ends at 3000.
    SpanTestExpectPoint(span.Line->StartPt(), 0, 150);
    SpanTestExpectPoint(span.Line->EndPt(), c.SpanEnd, 150);
    ASSERT_TRUE(span.Outline);
    EXPECT_EQ(log.Calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {2, 1}}));
  }
}

TEST(SpanPairing, BeamPartnerFartherThanTheMaximumWidthIsIgnored) {
  TBeamSpanInfos spans(nullptr, 250);
  SpanTestAddLine(spans, {0, 0}, {1000, 0}, 1);
  SpanTestAddLine(spans, {0, 300}, {1000, 300}, 2);
  spans.Normalize();
  EXPECT_EQ(spans.Count(), 0);
}

TEST(SpanPairing, WallOverALongerEdgeLeavesItsRestOpenForTheNextPartner) {
  // A runs 3000 beyond B; its rest pairs with C on its other side.
  TSpanPairLog log;
  // The maximum of 205 lies just above the chosen thickness of 200, the distance of both partners.
  TWallSpanInfos spans(log.Callback(), 205);
  spans.Thicknesses = {200};
  SpanTestAddLine(spans, {0, 0}, {6000, 0}, 1);
  SpanTestAddLine(spans, {0, 200}, {3000, 200}, 2);
  SpanTestAddLine(spans, {3000, -200}, {6000, -200}, 3);
  spans.Normalize();
  ASSERT_EQ(spans.Count(), 2);
  SpanTestExpectPoint(spans.Items(0).Line->StartPt(), 0, 100);
  SpanTestExpectPoint(spans.Items(0).Line->EndPt(), 3000, 100);
  SpanTestExpectPoint(spans.Items(1).Line->StartPt(), 3000, -100);
  SpanTestExpectPoint(spans.Items(1).Line->EndPt(), 6000, -100);
  EXPECT_DOUBLE_EQ(spans.Items(1).Width, 200);
  // Two calls for each of the two spans; edge 1 takes part in both.
  EXPECT_EQ(log.Calls.size(), 4u);
}

TEST(SpanPairing, WallEdgeStretchesToAPartnerEndWithinAWallWidth) {
  TWallSpanInfos spans(nullptr, 205);
  SpanTestAddLine(spans, {0, 0}, {3000, 0}, 1);
  // Starts 100 after the first edge and ends 150 beyond it, both less than the 200 between them,
  // so the span takes the outer end on either side: 0 and 3150. No callback is needed for a pair
  // to form.
  SpanTestAddLine(spans, {100, 200}, {3150, 200}, 2);
  spans.Normalize();
  ASSERT_EQ(spans.Count(), 1);
  SpanTestExpectPoint(spans.Items(0).Line->StartPt(), 0, 100);
  SpanTestExpectPoint(spans.Items(0).Line->EndPt(), 3150, 100);
}

TEST(SpanPairing, WallCollinearContinuationExtendsTheOpenEdge) {
  // B continues A; the partner C lies beside the continued edge only. With a partner at a
  // chosen thickness A stays the open edge (extended over B), without one B takes over.
  struct TCase {
    std::vector<std::int32_t> Thicknesses;
    std::int32_t EdgeID;
  };
  for (const TCase& c : {TCase{{200}, 1}, TCase{{}, 2}}) {
    SCOPED_TRACE(c.EdgeID);
    TSpanPairLog log;
    TWallSpanInfos spans(log.Callback(), 205);
    spans.Thicknesses = c.Thicknesses;
    SpanTestAddLine(spans, {0, 0}, {2000, 0}, 1);
    SpanTestAddLine(spans, {1900, 0}, {4000, 0}, 2);
    // Starts at 2100, past the end of A at 2000, so it can only face A once A is extended over B.
    SpanTestAddLine(spans, {2100, 200}, {4000, 200}, 3);
    spans.Normalize();
    ASSERT_EQ(spans.Count(), 1);
    EXPECT_EQ(log.Calls,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{c.EdgeID, 1}, {3, 1}}));
    SpanTestExpectPoint(spans.Items(0).Line->EndPt(), 4000, 100);
  }
}

TEST(SpanPairing, WallPartnersCloserThanTenOrBeyondTheWidthFormNothing) {
  // 5 is under the lower limit of ten, 240 is over the maximum of 205.
  for (double gap : {5.0, 240.0}) {
    SCOPED_TRACE(gap);
    TWallSpanInfos spans(nullptr, 205);
    SpanTestAddLine(spans, {0, 0}, {3000, 0}, 1);
    SpanTestAddLine(spans, {0, gap}, {3000, gap}, 2);
    spans.Normalize();
    EXPECT_EQ(spans.Count(), 0);
  }
}

TEST(LineSerializer, EqualStartsOrderByYBelowFortyFiveDegreesAndByXAbove) {
  struct TCase {
    double Degrees;
    bool UpperFirst;
  };
  for (const TCase& c : {TCase{30, false}, TCase{60, true}, TCase{150, true}}) {
    SCOPED_TRACE(c.Degrees);
    const double a = c.Degrees * geom::kPi / 180;
    const THVNVector2d dir{std::cos(a), std::sin(a)};
    // Moving a line along its normal leaves its position along dir unchanged, so both lines start
    // level and only the tie rule decides. At 30 degrees the shift is (-150, 260) and the base
    // line is lower in y; at 60 it is (-260, 150) and at 150 it is (-150, -260), so the shifted
    // line has the smaller x.
    const THVNVector2d normal{-dir.Y, dir.X};  // to the upper left
    int base = 0, upper = 0;
    TLineSerializer serializer;
    // Added first, so the 30 degree case cannot pass by mere insertion order.
    serializer.Add(THVNLine2d(normal * 300, normal * 300 + dir * 1000), &upper);
    serializer.Add(THVNLine2d({0, 0}, dir * 1000), &base);
    serializer.Serialize(kSpanSerializeGap);
    EXPECT_NEAR(serializer.Items(0).StartPos, serializer.Items(1).StartPos, 1e-9);
    EXPECT_EQ(serializer.Items(0).Data, c.UpperFirst ? &upper : &base);
  }
}

TEST(LineSerializer, ReversesLinesRunningAgainstTheFirst) {
  int a = 0, b = 0;
  TLineSerializer serializer;
  serializer.Add(THVNLine2d({500, 0}, {1500, 0}), &a);
  serializer.Add(THVNLine2d({1000, 300}, {0, 300}), &b);
  serializer.Serialize(kSpanSerializeGap);
  ASSERT_EQ(serializer.Items(0).Data, &b);
  SpanTestExpectPoint(serializer.Items(0).Line->StartPt(), 0, 300);
  // Positions count from the start of the line added first, x = 500: the reversed line runs from 0
  // - 500 to 1000 - 500.
  EXPECT_DOUBLE_EQ(serializer.Items(0).StartPos, -500);
  EXPECT_DOUBLE_EQ(serializer.Items(0).EndPos, 500);
}

TEST(SpanPairing, ConcentricArcsOrderByAngleAndPairAroundTheirCentre) {
  TSpanPairLog log;
  TBeamSpanInfos spans(log.Callback(), 310);
  const THVNVector2d centre{0, 0};
  const auto deg = [](double d) { return d * geom::kPi / 180; };
  // A short piece (35 along the arc), the outer border, and the inner border drawn clockwise.
  spans.Add(SpanTestOf(THVNArc2d::FromAngles(centre, 2000, deg(100), deg(1)), 7));
  spans.Add(SpanTestOf(THVNArc2d::FromAngles(centre, 2000, deg(10), deg(80)), 1));
  spans.Add(SpanTestOf(THVNArc2d::FromAngles(centre, 1700, deg(90), -deg(80)), 2));
  // Called alone first to see the order before pairing removes anything: the short piece at 100
  // degrees was added first but comes last.
  spans.Serialize();
  ASSERT_EQ(spans.Count(), 3);
  EXPECT_EQ(spans.Items(2).CadEdoID, 7);
  EXPECT_LT(spans.Items(0).StartPos, spans.Items(2).StartPos);

  spans.Normalize();
  ASSERT_EQ(spans.Count(), 1);
  const auto& arc = static_cast<const THVNArc2d&>(*spans.Items(0).Line);
  // The mean of the radii 2000 and 1700; the width is their difference.
  EXPECT_NEAR(arc.Radius(), 1850, 1e-6);
  EXPECT_NEAR(spans.Items(0).Width, 300, 1e-6);
  EXPECT_FALSE(arc.Clockwise());
  EXPECT_EQ(log.Calls.size(), 2u);
}

TEST(SpanInfos, CompactDropsUnpairedSpansAndRebuildsOutlines) {
  TBeamSpanInfos spans(nullptr, 310);
  SpanTestAddLine(spans, {0, 0}, {1000, 0}, 11);
  SpanTestAddLine(spans, {0, 500}, {1000, 500}, 12);
  SpanTestAddLine(spans, {0, 900}, {1000, 900}, 13);
  EXPECT_EQ(spans.IndexOfEdo(12), 1);
  EXPECT_EQ(spans.IndexOfEdo(99), -1);
  // Set by hand instead of through Normalize. Compact keeps spans with a non-zero SpanCount, so 11
  // and 13 go.
  spans.Items(1).SpanCount = 1;
  spans.Items(1).Width = 200;
  spans.Compact(true);
  ASSERT_EQ(spans.Count(), 1);
  EXPECT_EQ(spans.Items(0).CadEdoID, 12);
  ASSERT_TRUE(spans.Items(0).Outline);
  // The sign of the area depends on the direction of the outline, hence the absolute value.
  EXPECT_NEAR(std::fabs(spans.Items(0).Outline->Area()), 200 * 1000, 1e-6);

  spans.Items(0).SpanCount = 0;
  spans.Compact(true);
  EXPECT_EQ(spans.Count(), 0);
}

TEST(SpanInfos, AddAllCopiesSpansWithTheirOwnCurves) {
  TBeamSpanInfos source(nullptr, 310);
  SpanTestAddLine(source, {0, 0}, {1000, 0}, 1);
  source.Items(0).LabelText = "KL1";
  TBeamSpanInfos target(nullptr, 310);
  target.AddAll(source);
  // Moving the source's end point must reach neither the copied span nor the curve in the target's
  // serializer.
  source.Items(0).Line->SetEndPt({5, 5});
  ASSERT_EQ(target.Count(), 1);
  EXPECT_EQ(target.Items(0).LabelText, "KL1");
  SpanTestExpectPoint(target.Items(0).Line->EndPt(), 1000, 0);
  SpanTestExpectPoint(target.GetSerializer().Items(0).Line->EndPt(), 1000, 0);
}

}  // namespace
}  // namespace mxt::test
