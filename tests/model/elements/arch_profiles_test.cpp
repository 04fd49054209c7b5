#include "model/elements/arch_profiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/core/shape_intf.h"
#include "model/core/takeoff_fixture.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

TEST(ArchProfile, DirectionAndRadius) {
  EXPECT_DOUBLE_EQ(MXTEDOCommon::ArcRadius(250, 1000), 625);
  EXPECT_DOUBLE_EQ(MXTEDOCommon::ArcRadius(-250, 1000), 625);
  struct TCase {
    int Value;
    bool Upper;
    int Direction;
  };
  const TCase cases[] = {{300, true, 2},  {-300, true, 1},  {0, true, 0},
                         {300, false, 1}, {-300, false, 2}, {0, false, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(MXTEDOCommon::ArcDirection(c.Value, c.Upper), c.Direction) << c.Value;
}

std::shared_ptr<zeb::IZEBRecord> OpeningRow(const std::string& sectionInfo) {
  auto model = Engine()->CreateModel(true);
  auto table = model->CreateDatabase("Business")->CreateTable("Door_GEO");
  Key(*table->Schema(), "ElementID");
  Data(*table->Schema(), "SectionInfo", kShort);
  model->SetState(zeb::TZEBState::Ready);
  static std::vector<std::shared_ptr<zeb::IZEBModel>> keep;  // rows live as long as the test
  keep.push_back(model);
  return AddRow(*table, {{"SectionInfo", base::Variant(sectionInfo)}});
}

TEST(ArchProfile, LintelArchFromTheOpeningBelow) {
  struct TCase {
    int A;
    int Start1, End1, Start2, End2;
  };
  // s = sqrt(1200^2 / 4 + 2 * 300 * 120) = 657.27: the upper arch spans 2 s about the middle.
  const TCase cases[] = {{200, 143, 1458, 200, 1400}, {0, 0, 1200, 0, 1200}};
  auto row = OpeningRow(" M1+101++w=1200;x=0;h=300 ");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.A);
    TMXTLineArchInfo arch;
    MXTEDOCommon::FillLintelArch(*row, c.A, 120, arch);
    const std::array<std::int32_t, 13> expected = {1, 1,        c.Start1, c.End1, 1,   300, 0,
                                                   2, c.Start2, c.End2,   1,      300, 0};
    EXPECT_EQ(arch.Words, expected);
  }
}

geom::THVNLine2d ArchAxis(double length) {
  return {THVNVector2d(0, 0), THVNVector2d(length, 0)};
}

TMXTLineArchInfo Arch(std::array<std::int32_t, 13> words) {
  TMXTLineArchInfo arch;
  arch.Words = words;
  return arch;
}

TEST(ArchProfile, ProfileVerticesFollowTheArchRecord) {
  std::unique_ptr<geom::THVNCustomLine2d> cross;
  // Upper arch from 500 to 1500 rising 250, lower side straight.
  auto profile = MXTEDOCommon::BuildLinePolygon(
      ArchAxis(2000), Arch({1, 1, 500, 1500, 1, 250, 0, 2, 0, 2000, 1, 0, 0}), true, 240, 120, 300,
      cross);
  const auto& p = profile->GetItems(0);
  ASSERT_EQ(p.Count(), 6);
  EXPECT_EQ(p.Vertex(0).Pt, THVNVector2d(0, 0));
  EXPECT_FALSE(p.Vertex(0).IsArc());
  EXPECT_EQ(p.Vertex(1).Pt, THVNVector2d(500, 0));
  EXPECT_TRUE(p.Vertex(1).IsArc());
  EXPECT_EQ(p.Vertex(1).ArcType, geom::THVNArcType::CW);
  EXPECT_DOUBLE_EQ(p.Vertex(1).Radius, 625);
  EXPECT_EQ(p.Vertex(2).Pt, THVNVector2d(1500, 0));
  EXPECT_EQ(p.Vertex(3).Pt, THVNVector2d(2000, 0));
  EXPECT_EQ(p.Vertex(4).Pt, THVNVector2d(2000, -300));  // rise 0: a straight vertex
  EXPECT_FALSE(p.Vertex(4).IsArc());
  EXPECT_EQ(p.Vertex(4).Radius, 0);
  EXPECT_EQ(p.Vertex(5).Pt, THVNVector2d(0, -300));
  // The cross line runs from the right edge (120 right of the start) to the left edge.
  EXPECT_EQ(cross->StartPt(), THVNVector2d(0, -120));
  EXPECT_EQ(cross->EndPt(), THVNVector2d(0, 120));

  // Starting at 0 the arch vertex is the first one.
  profile = MXTEDOCommon::BuildLinePolygon(ArchAxis(2000),
                                           Arch({1, 1, 0, 1000, 1, 250, 0, 2, 0, 2000, 1, 0, 0}),
                                           false, 240, 120, 300, cross);
  EXPECT_EQ(profile->GetItems(0).Vertex(0).Pt, THVNVector2d(0, 0));
  EXPECT_TRUE(profile->GetItems(0).Vertex(0).IsArc());
  EXPECT_EQ(cross->StartPt(), THVNVector2d(0, -120));
}

TEST(ArchProfile, HalfArchRunsToTheEndOfTheAxis) {
  std::unique_ptr<geom::THVNCustomLine2d> cross;
  auto profile = MXTEDOCommon::BuildLinePolygonEx(ArchAxis(1000),
                                                  Arch({1, 1, 0, -1, 1, 200, 0, 2, 0, -1, 1, 0, 0}),
                                                  true, 240, 120, 300, cross);
  const auto& p = profile->GetItems(0);
  ASSERT_EQ(p.Count(), 4);
  EXPECT_TRUE(p.Vertex(0).IsArc());
  EXPECT_DOUBLE_EQ(p.Vertex(0).Radius, MXTEDOCommon::ArcRadius(200, 2000));
  EXPECT_EQ(p.Vertex(1).Pt, THVNVector2d(1000, 200));
  EXPECT_EQ(p.Vertex(2).Pt, THVNVector2d(1000, -300));
  EXPECT_EQ(p.Vertex(3).Pt, THVNVector2d(0, -300));
}

TEST(ArchProfile, BodyIsTheProfileSweptAcrossAndTurnedByTheSlope) {
  const auto straight = Arch({1, 1, 0, 4000, 1, 0, 0, 2, 0, 4000, 1, 0, 0});
  auto body = MXTEDOCommon::BuildArchedBody(ArchAxis(4000), straight, 0, 240, 120, 300, 2000, 2000);
  EXPECT_NEAR(body->GetVolume(), 4000.0 * 300 * 240, 1);
  EXPECT_NEAR(body->Box().MinZ, 1700, 1e-6);
  EXPECT_NEAR(body->Box().MaxZ, 2000, 1e-6);
  EXPECT_NEAR(body->Box().MinY, -120, 1e-6);
  EXPECT_NEAR(body->Box().MaxY, 120, 1e-6);

  // Sloped from 2000 to 3000: the profile turns by arctan(1000 / 4000) about its start.
  body = MXTEDOCommon::BuildArchedBody(ArchAxis(4000), straight, 0, 240, 120, 300, 2000, 3000);
  const double turn = std::atan(0.25);
  EXPECT_NEAR(body->GetVolume(), 4000.0 * 300 * 240, 1);
  EXPECT_NEAR(body->Box().MaxZ, 2000 + 4000 * std::sin(turn), 1e-6);
  EXPECT_NEAR(body->Box().MaxX, 4000 * std::cos(turn) + 300 * std::sin(turn), 1e-6);

  // An arch of rise 250 over 1000 cut from the top takes its segment's area away.
  const auto arched = Arch({1, 1, 1000, 2000, 1, -250, 0, 2, 0, 4000, 1, 0, 0});
  body = MXTEDOCommon::BuildArchedBody(ArchAxis(4000), arched, 0, 240, 120, 300, 2000, 2000);
  const double r = 625, half = std::asin(500 / r);
  const double segment = r * r * half - 500 * (r - 250);
  EXPECT_NEAR(body->GetVolume(), (4000.0 * 300 - segment) * 240, 0.01 * segment * 240);
}

}  // namespace
}  // namespace mxt::test
