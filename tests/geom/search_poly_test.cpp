/*
 * Feeds loose lines and arcs, each with an integer id, to the plane polygon search and checks the
 * closed outlines that come back. A test adds its segments first, then asks for the smallest cells
 * or the big outlines, which land in a caller's container that later searches refill. The optional
 * id output runs parallel to it: polygon, then edge, then the ids of the segments lying on that
 * edge. Further cases cover gap closing, wall axes with widths, and cutting one polygon by lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "geom/plane_test_util.h"
#include "geom/search_poly.h"

namespace geom {
namespace {

using test::CheckOutlines;
using test::Rect;

void AddLine(THVNSearchPoly2d& s, double x1, double y1, double x2, double y2, int id) {
  s.Add(THVNLine2d({x1, y1}, {x2, y2}), id);
}

// Sorted, so a test doesn't depend on the order in which polygons are found, and rounded to six
// decimals, so whole vectors can be compared with ==. The sign of the area stays: a clockwise
// outline counts as negative.
std::vector<double> Areas(const THVNMultiPolygon2d& m) {
  std::vector<double> a;
  for (int i = 0; i < m.GetCount(); ++i) a.push_back(std::round(m.GetItems(i).Area() * 1e6) / 1e6);
  std::sort(a.begin(), a.end());
  return a;
}

TEST(PlaneSearchPoly, AGridGivesItsCellsAndItsOutline) {
  THVNSearchPoly2d s;
  AddLine(s, 0, 0, 30, 0, 1);
  AddLine(s, 30, 0, 30, 30, 2);
  AddLine(s, 30, 30, 0, 30, 3);
  AddLine(s, 0, 30, 0, 0, 4);
  AddLine(s, 10, 0, 10, 30, 5);
  AddLine(s, 20, 30, 20, 0, 6);
  AddLine(s, 0, 10, 30, 10, 7);
  AddLine(s, 0, 20, 30, 20, 8);
  THVNMultiPolygon2d cells;
  TPolyEdgeIds ids;
  s.FindSmallestPolys(cells, &ids);
  EXPECT_EQ(Areas(cells), std::vector<double>(9, 100));
  EXPECT_EQ(CheckOutlines(cells), "");
  // The middle cell is bounded by the four inner lines only.
  bool middle = false;
  for (int i = 0; i < cells.GetCount(); ++i) {
    std::vector<int> all;
    // Repeats are kept, so the match with 5, 6, 7, 8 also requires that each inner line occurs
    // exactly once around the cell.
    for (const auto& edgeIds : ids[i]) all.insert(all.end(), edgeIds.begin(), edgeIds.end());
    std::sort(all.begin(), all.end());
    if (all == std::vector<int>{5, 6, 7, 8}) middle = true;
    EXPECT_FALSE(cells.GetItems(i).IsClockwise());
  }
  EXPECT_TRUE(middle);

  THVNMultiPolygon2d big;
  s.FindBigPolys(big, &ids);
  ASSERT_EQ(big.GetCount(), 1);
  EXPECT_NEAR(big.GetItems(0).Area(), 900, 1e-9);
  // Pieces of one curve along the outline are one edge again.
  EXPECT_EQ(big.GetItems(0).Count(), 4);
  for (const auto& edgeIds : ids[0]) EXPECT_EQ(edgeIds.size(), 1u);
}

TEST(PlaneSearchPoly, DanglingPiecesBridgesAndNestedParts) {
  THVNSearchPoly2d s;
  for (const THVNPolygon2d& p :
       {Rect(0, 0, 10, 10), Rect(30, 0, 40, 10), Rect(100, 0, 200, 100), Rect(140, 40, 160, 60)})
    for (int k = 0; k < 4; ++k) s.Add(*p.GetEdge(k), 0);
  AddLine(s, 10, 5, 20, 5, 1);  // dangling
  AddLine(s, 10, 2, 30, 2, 2);  // a bridge between the first two squares
  AddLine(s, 0, 0, 0, 0, 3);    // nothing
  // A segment with a NaN coordinate must neither add an outline nor disturb the others.
  s.Add(THVNLine2d({std::numeric_limits<double>::quiet_NaN(), 0}, {1, 1}), 4);
  THVNMultiPolygon2d found;
  s.FindSmallestPolys(found);
  // The 100 by 100 square counts its full 10000, not 9600: the unconnected square inside it is a
  // cell of its own and isn't subtracted.
  EXPECT_EQ(Areas(found), (std::vector<double>{100, 100, 400, 10000}));
  s.FindBigPolys(found);
  EXPECT_EQ(Areas(found), (std::vector<double>{100, 100, 10000}));
  s.FindBigPolys(found, nullptr, nullptr, true);
  ASSERT_EQ(found.GetCount(), 4);  // three outers and the inner square as a hole
  int holes = 0;
  for (int i = 0; i < found.GetCount(); ++i)
    if (found.GetItems(i).IsClockwise()) {
      ++holes;
      EXPECT_NEAR(found.GetItems(i).Area(), -400, 1e-9);
      EXPECT_NEAR(found.GetItems(i - 1).Area(), 10000, 1e-9);  // right after its outer
    }
  EXPECT_EQ(holes, 1);
}

TEST(PlaneSearchPoly, ArcsOverlapsAndRepeatsAreHandled) {
  THVNSearchPoly2d s;
  s.Add(THVNArc2d({10, 0}, 10, THVNArcType::CCW, {-10, 0}), 1);
  s.Add(THVNArc2d({-10, 0}, 10, THVNArcType::CCW, {10, 0}), 2);
  AddLine(s, -10, 0, 10, 0, 3);
  AddLine(s, 10, 0, -10, 0, 4);     // the same diameter backwards
  AddLine(s, 0, 0, 10, 0.0005, 5);  // overlapping half of it within tol
  THVNMultiPolygon2d found;
  TPolyEdgeIds ids;
  // The three straight lines must collapse into one diameter, leaving two half discs of 100 * pi /
  // 2 = 50 * pi, each with a single arc.
  s.FindSmallestPolys(found, &ids);
  EXPECT_EQ(Areas(found), (std::vector<double>{std::round(50 * kPi * 1e6) / 1e6,
                                               std::round(50 * kPi * 1e6) / 1e6}));
  EXPECT_EQ(CheckOutlines(found), "");
  for (int i = 0; i < found.GetCount(); ++i) {
    int arcs = 0;
    for (const THVNVertex2d& v : found.GetItems(i).Vertices()) arcs += v.IsArc() ? 1 : 0;
    EXPECT_EQ(arcs, 1);
  }

  THVNSearchPoly2d r;
  AddLine(r, 0, 0, 10, 0, 7);
  AddLine(r, 10, 0.0005, 0, 0, 8);
  AddLine(r, 0, 0, 5, 0, 9);
  r.RemoveEqualSeg();
  // 7 and 8 match within the tolerance though drawn in opposite directions, so they merge and pool
  // their ids; 9 covers only half their length and stays separate.
  ASSERT_EQ(r.Count(), 2);
  EXPECT_EQ(r.SegmentIds(0), (TEdgeIdList{7, 8}));
  // Splitting cuts 0-10 at 5, where 9 ends. That leaves 0-5 twice and 5-10 once, and only then can
  // the second removal merge the equal halves.
  r.SplitAll();
  r.RemoveEqualSeg();
  EXPECT_EQ(r.Count(), 2);  // 0-5 (ids 7, 8, 9) and 5-10 (ids 7, 8)
}

TEST(PlaneSearchPoly, AutoCloseClosesSmallGaps) {
  THVNSearchPoly2d s;
  AddLine(s, 0, 0, 10, 0, 1);
  AddLine(s, 10, 0, 10, 10, 2);
  AddLine(s, 10, 10, 0, 10, 3);
  AddLine(s, 0, 10, 0, 0.5, 4);
  THVNMultiPolygon2d found;
  s.FindSmallestPolys(found);
  EXPECT_EQ(found.GetCount(), 0);
  // The gap from (0, 0.5) to (0, 0) is 0.5 long, so a reach of 0.4 must leave it open and 1.0 must
  // close it.
  s.AutoClose(0.4);
  s.FindSmallestPolys(found);
  EXPECT_EQ(found.GetCount(), 0);
  s.AutoClose(1.0);
  s.FindSmallestPolys(found);
  ASSERT_EQ(found.GetCount(), 1);
  // Moving the corner (0, 0) up to (0, 0.5) would cut off a triangle of 10 * 0.5 / 2 = 2.5, the
  // most the area may differ.
  EXPECT_NEAR(found.GetItems(0).Area(), 100, 0.5 * 10 * 0.5);  // one end moved onto the other
}

TEST(PlaneSearchPoly, WallAxesWithWidthsBoundARoom) {
  THVNSmartSearchPolyEx2d s;
  const THVNVector2d c[4] = {{0, 0}, {6000, 0}, {6000, 4000}, {0, 4000}};
  for (int k = 0; k < 4; ++k) s.Add(THVNLine2d(c[k], c[(k + 1) % 4]), 240, 120, 10 + k);
  THVNMultiPolygon2d rooms;
  TPolyEdgeIds ids;
  TPolyEdgeSides sides;
  s.FindSmallestPolys(rooms, &ids, &sides);
  ASSERT_EQ(rooms.GetCount(), 1);
  // The axes enclose 6000 by 4000, and half of each 240 wide wall lies inside: 6000 - 2 * 120 =
  // 5760 and 4000 - 2 * 120 = 3760.
  EXPECT_NEAR(rooms.GetItems(0).Area(), 5760.0 * 3760, 1e-6);
  std::vector<int> walls;
  for (int e = 0; e < rooms.GetItems(0).Count(); ++e) {
    ASSERT_EQ(ids[0][e].size(), 1u);
    walls.push_back(ids[0][e][0]);
    EXPECT_EQ(sides[0][e], 1);  // each wall's left edge line faces the room
  }
  std::sort(walls.begin(), walls.end());
  EXPECT_EQ(walls, (std::vector<int>{10, 11, 12, 13}));
  // With the end cuts the wall bands close too.
  THVNSmartSearchPolyEx2d closed;
  closed.Add(THVNLine2d({0, 0}, {6000, 0}), 240, 120, 1, true);
  closed.FindSmallestPolys(rooms);
  ASSERT_EQ(rooms.GetCount(), 1);
  EXPECT_NEAR(rooms.GetItems(0).Area(), 6000.0 * 240, 1e-6);
}

// Only the lines at x = 10 and x = 20 divide the 30 by 10 rectangle. One stops halfway up the last
// cell, one misses the rectangle, and the null entry must be skipped.
TEST(PlaneSearchPoly, CutPolygonByLinesKeepsTheCellsInside) {
  THVNLine2d a({10, -5}, {10, 15}), b({20, 15}, {20, -5}), partial({25, 0}, {25, 5}),
      outside({50, 0}, {50, 10});
  THVNMultiPolygon2d cells =
      CutPolygonByLines(Rect(0, 0, 30, 10), {&a, &b, &partial, &outside, nullptr});
  EXPECT_EQ(Areas(cells), (std::vector<double>{100, 100, 100}));
}

}  // namespace
}  // namespace geom
