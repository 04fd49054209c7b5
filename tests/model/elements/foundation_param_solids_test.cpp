#include "model/elements/foundation_param_solids.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geom/solid_polyhedron.h"
#include "model/elements/element_test_helpers.h"

namespace mxt::test {
namespace {

// A square outline 400 x 400 about the origin, as a section's vertex text.
constexpr char kSquare400[] = "-200,-200,0,0;200,-200,0,0;200,200,0,0;-200,200,0,0";

template <class TBuilder>
std::unique_ptr<geom::THVNPolyhedron3d> BuildOf(const std::string& info, double base = 0) {
  TBuilder builder(nullptr);
  builder.SetSectionInfo(info);
  builder.BaseElev = base;
  return builder.BuildSolid();
}

TEST(FoundationParamSolids, ParametersAreReadByPosition) {
  TMXTIsolatedFDParamPolyhedron3dBuilder builder(nullptr);
  builder.SetSectionInfo("o+1+a=2000;b=1 200;\"x y\";abc;1500+10,20");
  EXPECT_EQ(builder.GetSectionType(), 1);
  EXPECT_EQ(builder.Param(1), 2000);
  EXPECT_EQ(builder.Param(2), 1);         // a blank inside the value ends it
  EXPECT_EQ(builder.GetParam(3), "x y");  // a quoted run is one piece
  EXPECT_EQ(builder.Param(4), 0);         // no number
  EXPECT_EQ(builder.Param(5), 1500);      // one piece: the whole entry
  EXPECT_EQ(builder.Param(9), 0);         // missing
  EXPECT_EQ(builder.GetInsertPoint().X, 10);
  EXPECT_EQ(builder.GetInsertPoint().Y, 20);
  // Two fields are too few: no type, no solid.
  builder.SetSectionInfo("o+1");
  EXPECT_EQ(builder.GetSectionType(), -1);
  EXPECT_TRUE(builder.BuildSolid()->IsEmpty());
  EXPECT_NEAR(TMXTParamPolyhedron3dBuilder::ArcRadius(250, 1000), 625, 1e-9);
  const auto negative = TMXTParamPolyhedron3dBuilder::MakeRect(-300, -200).Box();
  const auto positive = TMXTParamPolyhedron3dBuilder::MakeRect(300, 200).Box();
  EXPECT_EQ(negative.X2, positive.X2);
  EXPECT_EQ(negative.Y2, positive.Y2);
  EXPECT_EQ(negative.X1, 0);
}

TEST(FoundationParamSolids, IsolatedUnitsByType) {
  struct TCase {
    const char* Info;
    double Volume;  // m³
    double SizeX, SizeY;
  };
  const std::vector<TCase> cases = {
      // Slab 2000² x 300 under a 400 high frustum to 1000²: 1.2 + 0.4 / 3 (4 + 1 + 2).
      {"+1+2000;2000;1000;1000;300;400+1000,1000", 1.2 + 0.4 / 3 * 7, 2000, 2000},
      // A top as large as the bottom: the frustum is a prism.
      {"+1+2000;2000;2000;2000;300;400+1000,1000", 2.8, 2000, 2000},
      // Type 3 swaps every pair: the bottom step is 2000 along x, 1000 along y.
      {"+3+1000;2000;600;800;0;0;300;200;0+1000,500", 0.6 + 0.096, 2000, 1000},
      // Three steps with a socket of 400² x 500 straight down cut from the top.
      {"+4+2000;2000;1200;1200;800;800;400;400;400;400;500;300;300;600+1000,1000",
       1.2 + 0.432 + 0.384 - 0.08, 2000, 2000},
      {"+24+2000;2000;1000;1000;300;400;500+1000,1000", 1.2 + 0.4 / 3 * 7 + 0.5, 2000, 2000},
      {"+99+2000;2000+0,0", 0, 0, 0},  // not a listed type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Info);
    auto solid = BuildOf<TMXTIsolatedFDParamPolyhedron3dBuilder>(c.Info, -1500);
    ASSERT_NE(solid, nullptr);
    if (c.Volume == 0) {
      EXPECT_TRUE(solid->IsEmpty());
      continue;
    }
    EXPECT_NEAR(VolumeM3(solid), c.Volume, 1e-6);
    EXPECT_NEAR(solid->Box().MaxX - solid->Box().MinX, c.SizeX, 1e-6);
    EXPECT_NEAR(solid->Box().MaxY - solid->Box().MinY, c.SizeY, 1e-6);
    EXPECT_NEAR(solid->Box().MinZ, -1500, 1e-6);
  }
}

TEST(FoundationParamSolids, PileCapLayersFollowTheirConditions) {
  struct TCase {
    std::string Info;
    double Volume;
  };
  const std::vector<TCase> cases = {
      // 55: slab p2 x p1 of p6, frustum to p4 x p3 of p5.
      {"+55+1000;2000;500;1000;400;300+0,0", 0.6 + 0.4 / 3 * 3.5},
      {"+55+1000;2000;500;1000;400;0+0,0", 0.4 / 3 * 3.5},  // p6 = 0: the frustum alone
      {"+55+1000;2000;500;1000;0;0+0,0", 0},                // nothing at all
      // 57: square slab p1² of p5, frustum to p3 x p2 of p4.
      {"+57+1000;500;500;300;200+0,0", 0.2 + 0.3 / 3 * 1.75},
      {"+57+1000;500;500;0;200+0,0", 0.2},
      // 50: the section outline as a prism of p3.
      {std::string(kSquare400) + "+50+0;0;1000+0,0", 0.16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Info);
    auto solid = BuildOf<TMXTPileCapParamPolyhedron3dBuilder>(c.Info);
    ASSERT_NE(solid, nullptr);
    EXPECT_NEAR(VolumeM3(solid), c.Volume, 1e-6);
  }
}

TEST(FoundationParamSolids, PileCapTransitionsLieBetweenTheirOutlineAndTop) {
  // Type 58 over a five-sided outline (a 2000 square with one corner cut), rising 500 to a
  // 1000 x 800 top centred on (1000, 1000) over a 300 slab.
  const std::string outline = "0,0,0,0;2000,0,0,0;2000,2000,0,0;500,2000,0,0;0,1500,0,0";
  auto solid =
      BuildOf<TMXTPileCapParamPolyhedron3dBuilder>(outline + "+58+0;800;1000;500;300+1000,1000");
  ASSERT_NE(solid, nullptr);
  const double slab = (4.0 - 0.125) * 0.3;
  EXPECT_GT(VolumeM3(solid), slab + 0.8 * 0.5);
  EXPECT_LT(VolumeM3(solid), slab + 3.875 * 0.5);
  EXPECT_NEAR(solid->Box().MaxZ, 800, 1e-6);
}

TEST(FoundationParamSolids, PilesByType) {
  const double r1 = 400, r2 = 600;
  const double shaft = kPi * r1 * r1 * 10000 / kM3;
  const double taper = kPi * 600 / 3 * (r1 * r1 + r2 * r2 + r1 * r2) / kM3;
  const double base = kPi * r2 * r2 * 500 / kM3;
  // Tip of height 200 under a 1200 chord: radius 1000, cap π h² (3R - h) / 3.
  const double cap = kPi * 200 * 200 * (3 * 1000 - 200) / 3 / kM3;
  // Round piles within the arc tessellation's loss (about 0.13% here).
  struct TCase {
    std::string Info;
    double Volume, RelTol;
    double MinZ;
  };
  const std::vector<TCase> cases = {
      {std::string(kSquare400) + "+42+0;0;12000;600+0,0", 1.92 + 0.032, 1e-9, -13500},
      {std::string(kSquare400) + "+42+0;0;12000;0+0,0", 1.92, 1e-9, -13500},
      // Bored pile: shaft 800 x 10000 on a 600 taper to a 1200 base of 500 and a 200 tip.
      {std::string(kSquare400) + "+142+800;1200;10000;600;500;200+0,0", shaft + taper + base + cap,
       0.002, -13500},
      {std::string(kSquare400) + "+142+800;1200;10000;600;500;0+0,0", shaft + taper + base, 0.002,
       -13500},
      // Plain round pile: p1 800, p2 length 12000, p3 = 0 (flat end).
      {std::string(kSquare400) + "+43+800;12000;0+0,0", kPi * r1 * r1 * 12000 / kM3, 0.002, -13500},
      {std::string(kSquare400) + "+143+0;0;12000+0,0", 1.92, 1e-9, -13500},
      // 47: the shaft p4 under the top over a taper p3 down to a p1 x p2 end (a point here).
      {std::string(kSquare400) + "+47+0;0;600;12000+0,0", 1.92 + 0.032, 1e-9, -13500},
      // 48: a ring of wall p2 outside a p1 core, closed to the axis at its ends: a cylinder.
      {std::string(kSquare400) + "+48+600;100;12000;0+0,0", kPi * r1 * r1 * 12000 / kM3, 0.002,
       -13500},
      {std::string(kSquare400) + "+41+0+0,0", 0, 0, 0},  // not a listed type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Info);
    auto solid = BuildOf<TMXTPileParamPolyhedron3dBuilder>(c.Info, -13500);
    ASSERT_NE(solid, nullptr);
    if (c.Volume == 0) {
      EXPECT_TRUE(solid->IsEmpty());
      continue;
    }
    EXPECT_NEAR(VolumeM3(solid), c.Volume, c.Volume * c.RelTol + 1e-9);
    EXPECT_NEAR(solid->Box().MinZ, c.MinZ, 1e-6);
    EXPECT_TRUE(solid->IsClosed());
  }
}

TEST(FoundationParamSolids, DegenerateSizesGiveFiniteSolids) {
  for (const char* info : {"+1+0;0;0;0;0;0+0,0", "+1+-2000;2000;1000;1000;-300;400+0,0",
                           "+2+2000;2000;1000;1000;600;600;400;400;0;0;0;0+0,0"}) {
    SCOPED_TRACE(info);
    auto solid = BuildOf<TMXTIsolatedFDParamPolyhedron3dBuilder>(info);
    if (!solid || solid->IsEmpty()) continue;
    const auto& box = solid->Box();
    EXPECT_TRUE(std::isfinite(box.MinX) && std::isfinite(box.MaxZ));
    EXPECT_TRUE(std::isfinite(solid->GetVolume()));
  }
  for (const char* info : {"-200,-200,0,0+142+0;0;0;0;0;0+0,0", "+146+0;0;0;0;0;0;0;0;0;0;0+0,0",
                           "+42+0;0;12000;600+0,0"}) {
    SCOPED_TRACE(info);
    auto solid = BuildOf<TMXTPileParamPolyhedron3dBuilder>(info);
    ASSERT_NE(solid, nullptr);
    if (solid->IsEmpty()) continue;
    EXPECT_TRUE(std::isfinite(solid->Box().MinX) && std::isfinite(solid->GetVolume()));
  }
}

}  // namespace
}  // namespace mxt::test
