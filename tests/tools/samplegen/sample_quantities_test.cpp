// The sample's quantities of walls and wall finishes against hand-computed takeoffs: masonry
// loses its doors, windows and openings (area, and volume through its thickness), a finish
// the part of its wall's openings that lies in its face, and the texts show the deductions.

#include "samplegen/sample_quantities.h"

#include <gtest/gtest.h>

#include <string>

namespace samplegen {
namespace {

constexpr int kWall = 0, kDoor = 4, kWindow = 5, kWallFaceFinish = 36, kSkirting = 38;

TSampleElement StoreyLine(int key, int type, int parent, TPoint a, TPoint b,
                          const std::string& top) {
  return {.Key = key,
          .TypeID = type,
          .Name = {},
          .Kind = TShapeKind::Line,
          .Points = {a, b},
          .ParentKey = parent,
          .Geo = {{"Thickness", type == kWall ? "200" : "20"}, {"StartPtTopElev", top}},
          .Mxt = {}};
}

TSampleElement Opening(int key, int type, int host, TPoint at, double width, double height,
                       double sill) {
  return {.Key = key,
          .TypeID = type,
          .Name = {},
          .Points = {at},
          .ParentKey = host,
          .Geo = {{"OpeningWidth", std::to_string(width)},
                  {"OpeningHeight", std::to_string(height)},
                  {"AboveFloorHeight", std::to_string(sill)}},
          .Mxt = {}};
}

// A storey of 3 m. Wall 1 (6 m along y = 0) holds a door 900 x 2100 centred at x = 1000 and
// a window 1500 x 1500 over a 900 sill centred at x = 4000; wall 4 beside it has none; the low
// wall 5 (top 1.1 m) a window whose upper 1.3 m rise above it.
TSamplePlan Storey() {
  TSamplePlan plan;
  plan.Floors = {{1, "1", "首层", 0, 3.0, 1}};
  plan.Elements = {
      StoreyLine(1, kWall, 0, {0, 0}, {6000, 0}, "层顶标高"),
      Opening(2, kDoor, 1, {1000, 0}, 900, 2100, 0),
      Opening(3, kWindow, 1, {4000, 0}, 1500, 1500, 900),
      StoreyLine(4, kWall, 0, {0, 3000}, {6000, 3000}, "层顶标高"),
      StoreyLine(5, kWall, 0, {0, -3000}, {6000, -3000}, "层底标高+1.1"),
      Opening(6, kWindow, 5, {3000, -3000}, 1500, 1500, 900),
      // On wall 1's face from x 500 to 3000: the whole door, none of the window.
      StoreyLine(7, kWallFaceFinish, 1, {500, 100}, {3000, 100}, "层顶标高"),
      // The skirting (150) from the door's middle on: half the door; the window lies above it.
      StoreyLine(8, kSkirting, 1, {1000, 100}, {5000, 100}, "层底标高+0.15"),
      // A finish on wall 4 over the same stretch keeps all its area.
      StoreyLine(9, kWallFaceFinish, 4, {500, 2900}, {3000, 2900}, "层顶标高"),
  };
  return plan;
}

TEST(SampleQuantities, WallsAndFinishesLoseTheirOpenings) {
  TSamplePlan plan = Storey();
  const struct {
    int Key;
    const char* Main;  // the shape's expression; empty: its own
    const char* Code;
    double Value;
    const char* Expression;
  } cases[] = {
      {1, "", "MJ", 6 * 3 - 0.9 * 2.1 - 1.5 * 1.5, "6.000*3.000-0.900*2.100-1.500*1.500"},
      {1, "", "TJ", (6 * 3 - 0.9 * 2.1 - 1.5 * 1.5) * 0.2,
       "(6.000*3.000-0.900*2.100-1.500*1.500)*0.200"},
      // A length booked with another expression keeps its bracket before the deductions.
      {1, "6.000+0.500", "MJ", 6.5 * 3 - 0.9 * 2.1 - 1.5 * 1.5,
       "(6.000+0.500)*3.000-0.900*2.100-1.500*1.500"},
      {1, "6.000+0.500", "TJ", (6.5 * 3 - 0.9 * 2.1 - 1.5 * 1.5) * 0.2,
       "((6.000+0.500)*3.000-0.900*2.100-1.500*1.500)*0.200"},
      {4, "", "MJ", 6 * 3, "6.000*3.000"},
      {4, "", "TJ", 6 * 0.2 * 3, "6.000*0.200*3.000"},
      // The window from 0.9 m up, in the wall only to its top at 1.1 m.
      {5, "", "MJ", 6 * 1.1 - 1.5 * 0.2, "6.000*1.100-1.500*0.200"},
      {5, "", "TJ", (6 * 1.1 - 1.5 * 0.2) * 0.2, "(6.000*1.100-1.500*0.200)*0.200"},
      {7, "", "MJ", 2.5 * 3 - 0.9 * 2.1, "2.500*3.000-0.900*2.100"},
      {8, "", "MJ", 4 * 0.15 - 0.45 * 0.15, "4.000*0.150-0.450*0.150"},
      {9, "", "MJ", 2.5 * 3, "2.500*3.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Key) + " " + c.Main + " " + c.Code);
    const TSampleElement& element = *plan.Find(c.Key);
    TSampleQuantity main = QuantityOf(element);
    if (*c.Main) {
      main.Expression = c.Main;
      main.Value += 0.5;
    }
    int found = 0;
    for (const TSampleQuantity& q : PropertyQuantitiesOf(element, plan, main)) {
      if (q.Code != c.Code) continue;
      ++found;
      EXPECT_NEAR(q.Value, c.Value, 1e-9);
      EXPECT_EQ(q.Expression, c.Expression);
    }
    EXPECT_EQ(found, 1);
  }
}

}  // namespace
}  // namespace samplegen
