#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/param/param_element_utils.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_quantities.h"
#include "samplegen/sample_stairs.h"
#include "view/element/param_stair_edo_3d.h"
#include "view/gl/gl_canvas.h"

namespace view::test {
namespace {

// A baluster or a rail as recorded: its plan centre (balusters) or extent, and its heights.
struct TRailingPart {
  double X = 0, Y = 0;        // centre of a baluster
  double MinX = 0, MaxX = 0;  // extent of a rail
  double MinY = 0, MaxY = 0;
  double Bottom = 0, Top = 0;
};

struct TRailing {
  std::vector<TRailingPart> Balusters, Rails;
  bool Drawn = false;
  int MatrixDepthChange = 0;
};

TRailing DrawRailing(const std::string& type, const std::string& params) {
  const mxt::TParamPolyInfo info("section+" + type + "+" + params + "+0,0");
  gl::TGLCanvas canvas;
  canvas.BeginRecord();
  const int depth = canvas.ModelViewDepth();
  TRailing out;
  out.Drawn = DrawStairRailing(info, canvas);
  out.MatrixDepthChange = canvas.ModelViewDepth() - depth;
  const gl::TGLRecording rec = canvas.EndRecord();
  for (int p = 0; p < static_cast<int>(rec.Primitives.size()); ++p) {
    const auto points = rec.IssuedPoints(p);
    TRailingPart part;
    part.MinX = part.MinY = part.Bottom = 1e300;
    part.MaxX = part.MaxY = part.Top = -1e300;
    for (const auto& v : points) {
      part.MinX = std::min<double>(part.MinX, v[0]);
      part.MaxX = std::max<double>(part.MaxX, v[0]);
      part.MinY = std::min<double>(part.MinY, v[1]);
      part.MaxY = std::max<double>(part.MaxY, v[1]);
      part.Bottom = std::min<double>(part.Bottom, v[2]);
      part.Top = std::max<double>(part.Top, v[2]);
    }
    part.X = (part.MinX + part.MaxX) / 2;
    part.Y = (part.MinY + part.MaxY) / 2;
    const gl::TGLPrimitive kind = rec.Primitives[p].Issued;
    if (kind == gl::TGLPrimitive::TriangleStrip) out.Balusters.push_back(part);
    if (kind == gl::TGLPrimitive::Triangles) out.Rails.push_back(part);
  }
  return out;
}

TEST(StairRailing, StraightFlightHasABalusterPerTreadUnderItsRail) {
  const TRailing r = DrawRailing("261", "N1=10;TB1KD=280;TB1GD=150;LTKD=1200;LGJB=60");
  ASSERT_TRUE(r.Drawn);
  EXPECT_EQ(r.MatrixDepthChange, 0);
  ASSERT_EQ(r.Balusters.size(), 11u);
  for (int i = 0; i < 11; ++i) {
    const TRailingPart& b = r.Balusters[i];
    EXPECT_NEAR(b.X, 140 + 280 * i, 1e-3) << i;
    EXPECT_NEAR(b.Y, 1200 - 60, 1e-3) << i;
    EXPECT_NEAR(b.Bottom, 150 * (i + 1), 1e-3) << "each a step above the one before: " << i;
    EXPECT_NEAR(b.Top - b.Bottom, 1065, 1e-3) << i;
  }
  ASSERT_EQ(r.Rails.size(), 1u);
  EXPECT_NEAR(r.Rails[0].MinX, -140, 1e-3);
  EXPECT_NEAR(r.Rails[0].MaxX, 2940, 1e-3);
  // The rail rises with the flight: its top over the first baluster is 10 above it.
  const TRailingPart& rail = r.Rails[0];
  const double slope = (2725.0 - 1075.0) / 3080.0;
  EXPECT_NEAR(rail.Top, 1075 + slope * 3080, 1e-3);
  EXPECT_NEAR(1075 + slope * (140 + 140) - (r.Balusters[0].Top), 10, 1e-3);
}

TEST(StairRailing, EachLayoutDrawsItsRunsAndLandingsHaveThreeBalusters) {
  struct TCase {
    const char* Type;
    const char* Params;
    int Rails;
    int Balusters;
  } cases[] = {
      // Two flights of 4 treads and two landings.
      {"255", "N1=4;TBKD=300;TBGD=160;LTKD=2400;TJKD=100;LGJB=60", 4, 5 + 3 + 5 + 3},
      // Three flights of 3, 2 and 2 treads with one landing at the top.
      {"262",
       "N1=3;N2=2;N3=2;TB1KD=300;TB1GD=150;TB2KD=300;TB2GD=150;TB3KD=300;TB3GD=150;T1KD=1200;"
       "LGJB=60",
       4, 4 + 3 + 3 + 3},
      // Both sides: two flights and the landing between them, each twice.
      {"260", "N1=3;N2=2;TB1KD=300;TB1GD=150;TB2KD=300;TB2GD=150;PT1CD=1200;LTKD=1500;LGJB=60", 6,
       2 * (4 + 3 + 3)},
      {"256", "N1=3", 0, 0},
  };
  for (const TCase& c : cases) {
    const TRailing r = DrawRailing(c.Type, c.Params);
    EXPECT_TRUE(r.Drawn) << c.Type;
    EXPECT_EQ(r.MatrixDepthChange, 0) << c.Type;
    EXPECT_EQ(static_cast<int>(r.Rails.size()), c.Rails) << c.Type;
    EXPECT_EQ(static_cast<int>(r.Balusters.size()), c.Balusters) << c.Type;
  }

  // Type 255's first landing: three balusters at the start, middle and end of its rail, all
  // at the landing's level.
  const TRailing r = DrawRailing("255", "N1=4;TBKD=300;TBGD=160;LTKD=2400;TJKD=100;LGJB=60");
  const double y1 = (2400 + 100) / 2.0 + 60, y2 = (2400 - 100) / 2.0 - 60;
  for (int i = 0; i < 3; ++i) {
    const TRailingPart& b = r.Balusters[5 + i];
    EXPECT_NEAR(b.X, 300 * 4.5, 1e-3);
    EXPECT_NEAR(b.Y, y1 + (y2 - y1) * i / 2, 1e-3);
    EXPECT_NEAR(b.Bottom, 160 * 5, 1e-3);
    EXPECT_NEAR(b.Top - b.Bottom, 1000 + 80 - 10, 1e-3);
  }

  // Type 260: the second side mirrors the first at LTKD - LGJB.
  const TRailing both = DrawRailing(
      "260", "N1=3;N2=2;TB1KD=300;TB1GD=150;TB2KD=300;TB2GD=150;PT1CD=1200;LTKD=1500;LGJB=60");
  ASSERT_EQ(both.Rails.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const double y = i % 2 == 0 ? 60 : 1500 - 60;
    EXPECT_LE(both.Rails[i].MinY, y) << i;
    EXPECT_GE(both.Rails[i].MaxY, y) << i;
    EXPECT_NEAR(both.Rails[i].MaxY - both.Rails[i].MinY, 60, 1e-3) << i;
  }
}

TEST(StairRailing, AMissingParameterStopsAfterTheRunsDrawn) {
  // N3 is missing: the first two flights are drawn, the third and the landing are not.
  const TRailing r = DrawRailing(
      "262",
      "N1=3;N2=2;TB1KD=300;TB1GD=150;TB2KD=300;TB2GD=150;TB3KD=300;TB3GD=150;T1KD=1200;LGJB=60");
  EXPECT_FALSE(r.Drawn);
  EXPECT_EQ(r.MatrixDepthChange, 0);
  EXPECT_EQ(r.Rails.size(), 2u);
  EXPECT_EQ(r.Balusters.size(), 4u + 3u);

  // A tread count that is no whole number reads as none: the rail and one baluster.
  const TRailing odd = DrawRailing("261", "N1=2.5;TB1KD=280;TB1GD=150;LTKD=1200;LGJB=60");
  EXPECT_TRUE(odd.Drawn);
  EXPECT_EQ(odd.Rails.size(), 1u);
  EXPECT_EQ(odd.Balusters.size(), 1u);
}

// Every stair of the sample draws its whole railing: two flights and three landing runs, none
// left out for a parameter the stair lacks, and its rails measure the railing length the
// sample books for it (each rail's plan run along its slope).
TEST(StairRailing, TheSamplesStairsDrawTheirWholeRailingAsTheyBookIt) {
  const samplegen::TSamplePlan plan = samplegen::BuildCommonPlan({});
  int stairs = 0;
  for (const auto& e : plan.Elements) {
    if (e.TypeID != samplegen::kStair) continue;
    SCOPED_TRACE(e.Name);
    const mxt::TParamPolyInfo info(e.Geo.at("SectionInfo"));
    gl::TGLCanvas canvas;
    canvas.BeginRecord();
    EXPECT_TRUE(DrawStairRailing(info, canvas));
    const gl::TGLRecording rec = canvas.EndRecord();
    double length = 0;
    int rails = 0;
    for (int p = 0; p < static_cast<int>(rec.Primitives.size()); ++p) {
      if (rec.Primitives[p].Issued != gl::TGLPrimitive::Triangles) continue;
      double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300, low = 1e300, high = -1e300;
      for (const auto& v : rec.IssuedPoints(p)) {
        minX = std::min<double>(minX, v[0]);
        maxX = std::max<double>(maxX, v[0]);
        minY = std::min<double>(minY, v[1]);
        maxY = std::max<double>(maxY, v[1]);
        low = std::min<double>(low, v[2]);
        high = std::max<double>(high, v[2]);
      }
      // The rail's section is 60 across its run and 70 high.
      length += std::hypot(std::max(maxX - minX, maxY - minY), high - low - 70);
      ++rails;
    }
    EXPECT_EQ(rails, 5);
    double booked = -1;
    const auto main = samplegen::QuantityOf(e);
    for (const auto& q : samplegen::PropertyQuantitiesOf(e, plan, main))
      if (q.Code == "LGCD") booked = q.Value;
    EXPECT_NEAR(length / 1000, booked, 1e-6);
    ++stairs;
  }
  EXPECT_EQ(stairs, 2);
}

}  // namespace
}  // namespace view::test
