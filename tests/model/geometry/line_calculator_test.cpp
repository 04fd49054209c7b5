// Line calculators on hand-placed lines: join kinds, edge lines cut at right-angle and
// flat joins, precedence by height, and the extension lengths.

#include "model/geometry/line_calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "geom/plane_common.h"

namespace mxt {
namespace {

using geom::THVNVector2d;

// A line element by its axis, width and axis offset, with a top for precedence.
class TFakeLine : public IMXTLineEdoInfo, public IMXTLineEdoInfoProvider {
 public:
  TFakeLine(std::int32_t id, THVNVector2d a, THVNVector2d b, double width, double offset,
            double top = 3000)
      : Top(top), FID(id), FAxis(a, b), FWidth(width), FOffset(offset) {}

  std::int32_t GetEDOID() const override { return FID; }
  const geom::THVNCustomLine2d* GetLine() const override { return &FAxis; }
  double GetWidth() const override { return FWidth; }
  double GetAxisOffset() const override { return FOffset; }
  bool IsEave() const override { return true; }
  TMXTLineShape* GetLineShape() const override { return nullptr; }
  std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const override { return nullptr; }
  std::vector<IMXTLineEdoInfo*> GetConnectedInfos(const TMXTElementTypeSet&) const override {
    return {};
  }
  std::vector<IMXTLineEdoInfo*> GetConnectedAtStart() override { return AtStart; }
  std::vector<IMXTLineEdoInfo*> GetConnectedAtEnd() override { return AtEnd; }

  std::vector<IMXTLineEdoInfo*> AtStart, AtEnd;
  double Top;

 private:
  std::int32_t FID;
  geom::THVNLine2d FAxis;
  double FWidth, FOffset;
};

int CompareFakeTops(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b, const THVNVector2d&) {
  const double ta = static_cast<const TFakeLine&>(a).Top, tb = static_cast<const TFakeLine&>(b).Top;
  return ta > tb ? 1 : ta < tb ? -1 : 0;
}
int EqualBottoms(const IMXTLineEdoInfo&, const IMXTLineEdoInfo&, const THVNVector2d&) {
  return 0;
}

TMXTLineResult Compute(TFakeLine& line) {
  TMXTMidlineCalculator calculator(line, false, false, EqualBottoms, CompareFakeTops, nullptr,
                                   line);
  TMXTLineResult result;
  EXPECT_TRUE(calculator.ComputeLines(result));
  return result;
}

// Where the line through p with direction d meets y = c.
double XAtY(THVNVector2d p, THVNVector2d d, double c) {
  return p.X + (c - p.Y) / d.Y * d.X;
}

TEST(LineCalculator, JoinKinds) {
  // A along x from 0 to 1000, 200 wide about its axis; the others placed against it.
  TFakeLine a(1, {0, 0}, {1000, 0}, 200, 100);
  const struct {
    const char* Name;
    TFakeLine B;
    int AB, BA;
  } cases[] = {
      // B starts where A ends, at a right angle: only A's end section meets one of B's.
      {"corner", TFakeLine(2, {1000, 0}, {1000, 1000}, 200, 100), 2, 1},
      // B ends where A starts.
      {"corner at A's start", TFakeLine(2, {0, -1000}, {0, 0}, 200, 100), 1, 2},
      // A runs into B's side: A's end section crosses B's band.
      {"tee", TFakeLine(2, {1000, -1000}, {1000, 1000}, 200, 100), 6, 4},
      // Straight on: both sections meet at one point each way.
      {"straight on", TFakeLine(2, {1000, 0}, {2000, 0}, 200, 100), 2, 1},
      // Crossing in the middles: the axes' own shape code (crossing).
      {"crossing", TFakeLine(2, {500, -1000}, {500, 1000}, 200, 100), 4, 4},
      {"apart", TFakeLine(2, {0, 5000}, {1000, 5000}, 200, 100), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TMXTLineCalculator::JoinKind(a, c.B, false), c.AB);
    EXPECT_EQ(TMXTLineCalculator::JoinKind(c.B, a, false), c.BA);
  }
}

// Parallel elements whose edge lines lie on one line are side by side (9), in each of the
// four cases of direction and side, with widths and offsets that differ; 1 apart they are not.
TEST(LineCalculator, ParallelSideBySideGiveNine) {
  TFakeLine a(1, {0, 0}, {1000, 0}, 300, 100);
  const geom::THVNBox2d boxA = MXTLineCalculatorImpl::Band(a).Box();
  for (const bool sameWay : {true, false}) {
    for (const bool above : {true, false}) {
      SCOPED_TRACE(std::string(sameWay ? "same way, " : "opposite way, ") +
                   (above ? "above" : "below"));
      const THVNVector2d s = sameWay ? THVNVector2d{0, 0} : THVNVector2d{1000, 0};
      const THVNVector2d e = sameWay ? THVNVector2d{1000, 0} : THVNVector2d{0, 0};
      // B moved across until an edge line of it lies on A's edge line of that side.
      const geom::THVNBox2d boxB = MXTLineCalculatorImpl::Band(TFakeLine(2, s, e, 240, 40)).Box();
      const double shift = above ? boxA.Y2 - boxB.Y1 : boxA.Y1 - boxB.Y2;
      for (const double gap : {0.0, 1.0}) {
        const double dy = shift + (above ? gap : -gap);
        TFakeLine b(2, {s.X, s.Y + dy}, {e.X, e.Y + dy}, 240, 40);
        if (gap == 0) {
          EXPECT_EQ(TMXTLineCalculator::JoinKind(a, b, false), 9);
          EXPECT_EQ(TMXTLineCalculator::JoinKind(b, a, false), 9);
        } else {
          EXPECT_NE(TMXTLineCalculator::JoinKind(a, b, false), 9);
        }
      }
    }
  }
}

TEST(LineCalculator, AnElementWithoutNeighboursKeepsItsOffsetLines) {
  TFakeLine a(1, {0, 0}, {1000, 0}, 200, 50);
  const TMXTLineResult r = Compute(a);
  ASSERT_TRUE(r.Left && r.Right && r.Center && r.Connected);
  EXPECT_NEAR(std::fabs(r.Left->StartPt().Y), 50, 1e-9);
  EXPECT_NEAR(std::fabs(r.Right->StartPt().Y), 150, 1e-9);
  EXPECT_NEAR(r.Center->StartPt().Y, (r.Left->StartPt().Y + r.Right->StartPt().Y) / 2, 1e-9);
  for (const auto* line : {r.Left.get(), r.Right.get(), r.Center.get()}) {
    EXPECT_NEAR(line->StartPt().X, 0, 1e-9);
    EXPECT_NEAR(line->EndPt().X, 1000, 1e-9);
  }
  EXPECT_TRUE(r.Connected->StartIDs.empty());
  EXPECT_TRUE(r.Connected->EndIDs.empty());
  EXPECT_TRUE(r.Connected->IsStartOpen());
  EXPECT_TRUE(r.Connected->IsEndOpen());
}

// Two elements of equal height meeting end to end at a right angle: the edge line on the
// side the neighbour turns to stops at its near edge line, the other runs to its far one,
// and the centre line ends between them; the end is closed with both ids.
TEST(LineCalculator, RightAngleCornerJoinsBothEdgeLines) {
  TFakeLine a(1, {0, 0}, {1000, 0}, 200, 100);
  TFakeLine b(2, {1000, 0}, {1000, 1000}, 200, 100);
  a.AtEnd = {&b};
  const TMXTLineResult r = Compute(a);
  // B turns to the side of A's edge line at y = +100.
  const auto* inner = r.Left->EndPt().Y > 0 ? r.Left.get() : r.Right.get();
  const auto* outer = inner == r.Left.get() ? r.Right.get() : r.Left.get();
  EXPECT_NEAR(inner->EndPt().X, 900, 1e-6);
  EXPECT_NEAR(inner->EndPt().Y, 100, 1e-6);
  EXPECT_NEAR(outer->EndPt().X, 1100, 1e-6);
  EXPECT_NEAR(outer->EndPt().Y, -100, 1e-6);
  EXPECT_NEAR(r.Center->EndPt().X, 1000, 1e-6);
  EXPECT_NEAR(r.Left->StartPt().X, 0, 1e-9);  // the start has no neighbour
  EXPECT_EQ(r.Connected->EndIDs, (std::vector<std::int32_t>{1, 2}));
  EXPECT_FALSE(r.Connected->IsEndOpen());
  EXPECT_TRUE(r.Connected->IsStartOpen());
  EXPECT_EQ(r.Connected->OtherEndID(1), 2);
  EXPECT_EQ(r.Connected->OtherStartID(1), -1);

  // Ending inside the neighbour's span, both edge lines stop at its near edge line.
  TFakeLine c(3, {1000, -100}, {1000, 1000}, 200, 100);
  a.AtEnd = {&c};
  const TMXTLineResult t = Compute(a);
  EXPECT_NEAR(t.Left->EndPt().X, 900, 1e-6);
  EXPECT_NEAR(t.Right->EndPt().X, 900, 1e-6);
  EXPECT_NEAR(t.Center->EndPt().X, 900, 1e-6);
  EXPECT_EQ(t.Connected->EndIDs, (std::vector<std::int32_t>{1, 3}));
}

// A higher element runs its edge lines across the lower neighbour to its far side; the
// lower one leaves its end for the higher to take. At a flat angle (5 degrees) a far
// intersection counts only within three widths of the end; at 20 degrees it counts anyway.
TEST(LineCalculator, PrecedenceAndFlatJoins) {
  for (const double degrees : {5.0, 20.0}) {
    SCOPED_TRACE(degrees);
    const double t = degrees * geom::kPi / 180;
    const THVNVector2d d{std::cos(t), std::sin(t)};
    TFakeLine a(1, {0, 0}, {1000, 0}, 200, 100, 3000);
    TFakeLine k(2, {1000, 0}, THVNVector2d{1000, 0} + d * 1000.0, 200, 100, 2800);
    a.AtEnd = {&k};
    const TMXTLineResult r = Compute(a);
    // K's edge lines run through its axis start moved 100 to either side.
    const THVNVector2d n{-d.Y, d.X};
    const THVNVector2d kUpper = THVNVector2d{1000, 0} + n * 100.0,
                       kLower = THVNVector2d{1000, 0} - n * 100.0;
    const auto* upper = r.Left->EndPt().Y > 0 ? r.Left.get() : r.Right.get();
    const auto* lower = upper == r.Left.get() ? r.Right.get() : r.Left.get();
    // Farthest intersections: A's upper edge with K's lower edge line, A's lower edge with
    // K's upper edge line (this one lies behind A's start: never taken).
    const double far = XAtY(kLower, d, 100), near = XAtY(kUpper, d, 100);
    if (degrees < 10) {
      ASSERT_GT(far - 1000, 600);  // beyond three widths
      EXPECT_NEAR(upper->EndPt().X, near, 1e-6);
    } else {
      EXPECT_NEAR(upper->EndPt().X, far, 1e-6);
    }
    EXPECT_NEAR(lower->EndPt().X, XAtY(kLower, d, -100), 1e-6);
    EXPECT_TRUE(r.Connected->EndIDs.empty());  // run across, not joined

    // The lower one: its end stays where it was.
    TFakeLine lowA(1, {0, 0}, {1000, 0}, 200, 100, 2500);
    lowA.AtEnd = {&k};
    const TMXTLineResult low = Compute(lowA);
    EXPECT_NEAR(low.Left->EndPt().X, 1000, 1e-9);
    EXPECT_NEAR(low.Right->EndPt().X, 1000, 1e-9);
    EXPECT_TRUE(low.Connected->IsEndOpen());
  }
}

// At a joint of several neighbours: when two higher ones meet there, the joint is theirs
// (their ids) and Info's end stays; of equal height, Info meeting a straight pair at its
// side leaves its end too, the pair naming the joint.
TEST(LineCalculator, JointsOfSeveralNeighbours) {
  for (const double top : {3500.0, 3000.0}) {
    SCOPED_TRACE(top);
    TFakeLine a(1, {0, 0}, {1000, 0}, 200, 100, 3000);
    TFakeLine k1(2, {1000, -1000}, {1000, 0}, 200, 100, top);
    TFakeLine k2(3, {1000, 0}, {1000, 1000}, 200, 100, top);
    a.AtEnd = {&k1, &k2};
    const TMXTLineResult r = Compute(a);
    EXPECT_EQ(r.Connected->EndIDs, (std::vector<std::int32_t>{2, 3}));
    EXPECT_NEAR(r.Left->EndPt().X, 1000, 1e-9);
    EXPECT_NEAR(r.Right->EndPt().X, 1000, 1e-9);
    EXPECT_TRUE(r.Connected->IsEndOpen());
  }
}

TEST(LineCalculator, ExtensionLengths) {
  double s = 0, e = 0;
  const struct {
    double Length;
    int Type;
    double Expected;
  } cases[] = {{1500, 64, 2000}, {1500, 55, 4000}, {5000, 64, 5000}, {5000, 55, 5000}};
  for (const auto& c : cases) {
    MXTLineCalculatorImpl::GetExtendLength(geom::THVNLine2d({0, 0}, {c.Length, 0}), s, e, c.Type);
    EXPECT_EQ(s, c.Expected);
    EXPECT_EQ(e, c.Expected);
  }
  // A half circle of radius 1000: the gap to a full circle is pi * 1000 long, half of it on
  // each side, less a margin; at most 2000.
  const auto arc = geom::THVNArc2d::FromCenter({0, 0}, {1000, 0}, {-1000, 0}, true);
  MXTLineCalculatorImpl::GetExtendLength(arc, s, e, 64);
  const double gap = (2 * geom::kPi * 1000 - arc.Length()) / 2;
  EXPECT_NEAR(s, std::min({2000.0, 0.9 * gap, gap - 1}), 1e-9);
  EXPECT_NEAR(s, 0.9 * gap, 1e-9);
}

}  // namespace
}  // namespace mxt
