/*
 * Checks the cross-section polygons built for a strip element from a section type and a parameter
 * text. The tables compare complete vertex lists, so the starting vertex and the direction count
 * as well as the shape. Success and polygon are separate answers: an unknown type succeeds without
 * a polygon, while an unsuitable row is a failure.
 */
#include "model/param/param_poly_builder.h"

#include <gtest/gtest.h>

#include "model/param/section_fixture.h"

namespace mxt::test {
namespace {

using TPoints = std::vector<geom::THVNVector2d>;

TPoints PointsOf(const geom::THVNPolygon2d& polygon) {
  TPoints points;
  for (int i = 0; i < polygon.Count(); ++i) points.push_back(polygon.Point(i));
  return points;
}

class StripSection : public ::testing::Test {
 protected:
  // Declared before Strip, whose initializer adds a row to this model.
  std::shared_ptr<zeb::IZEBModel> Model = SectionModel();
  TElementRows Strip = AddSectionElement(*Model, 1, 51, "TJ1", {});
};

// Each step widens the footing by 62.5 per stepped side: three steps on a 240 wall reach 120 + 3 ·
// 62.5 = 307.5. For type 16 the gap between the walls is D - (B1 + B2) / 2 and is centred on x =
// 0. With D=1000 and two 240 walls it is 760, so the inner faces lie at ±380; with 240, 360 and
// D=300 it is 0 and the notch disappears.
TEST_F(StripSection, SectionsOfTheTypes) {
  struct TCase {
    const char* Case;
    int Type;
    const char* Params;
    TPoints Expected;
  } cases[] = {
      {"trapezoid", 6, "B1=400;B2=1000;H=300", {{500, 0}, {200, 300}, {-200, 300}, {-500, 0}}},
      {"brick footing without steps is the wall",
       9,
       "B=240;H=1000;N=0",
       {{120, 0}, {120, 1000}, {-120, 1000}, {-120, 0}}},
      {"alternate steps rise 126, 63, 126",
       10,
       "B=240;H=1000;N=3",
       {{307.5, 0},
        {307.5, 126},
        {245, 126},
        {245, 189},
        {182.5, 189},
        {182.5, 315},
        {120, 315},
        {120, 1000},
        {-120, 1000},
        {-120, 315},
        {-182.5, 315},
        {-182.5, 189},
        {-245, 189},
        {-245, 126},
        {-307.5, 126},
        {-307.5, 0}}},
      {"one-sided, a count written 2.0 is no count",
       14,
       "B=240;H=1000;N=2.0",
       {{240, 0}, {240, 1000}, {0, 1000}, {0, 0}}},
      {"one-sided with one step",
       14,
       "B=240;H=1000;N=1",
       {{302.5, 0}, {302.5, 126}, {240, 126}, {240, 1000}, {0, 1000}, {0, 0}}},
      {"two walls touching: no notch",
       16,
       "B1=240;B2=360;H=1000;N=0;D=300",
       {{360, 0}, {360, 1000}, {-240, 1000}, {-240, 0}}},
      {"two walls apart with a step",
       16,
       "B1=240;B2=240;H=1000;N=1;D=1000",
       {{682.5, 0},
        {682.5, 126},
        {620, 126},
        {620, 1000},
        {380, 1000},
        {380, 126},
        {-380, 126},
        {-380, 1000},
        {-620, 1000},
        {-620, 126},
        {-682.5, 126},
        {-682.5, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    std::unique_ptr<geom::THVNPolygon2d> polygon;
    ASSERT_TRUE(
        MXTParamPolyBuilder::BuildStripSectionPolygon(Strip.Element, c.Type, c.Params, polygon));
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(PointsOf(*polygon), c.Expected);
  }
}

// A caller has to look at both the result and the polygon. Type 999 returns true and leaves the
// polygon null, whereas a _GEO row, an element of type 15 and a null row return false.
TEST_F(StripSection, WhatGetsNoSection) {
  std::unique_ptr<geom::THVNPolygon2d> polygon;
  EXPECT_TRUE(MXTParamPolyBuilder::BuildStripSectionPolygon(Strip.Element, 999, "B=1", polygon));
  EXPECT_EQ(polygon, nullptr) << "a type outside the tables";
  EXPECT_FALSE(MXTParamPolyBuilder::BuildStripSectionPolygon(Strip.Geo, 6, "B=1", polygon))
      << "the _GEO row is no Element row";
  auto beam = AddSectionElement(*Model, 2, 15, "KL1", {});
  EXPECT_FALSE(MXTParamPolyBuilder::BuildStripSectionPolygon(beam.Element, 6, "B=1", polygon));
  EXPECT_FALSE(MXTParamPolyBuilder::BuildStripSectionPolygon(nullptr, 6, "B=1", polygon));
}

}  // namespace
}  // namespace mxt::test
