#include "model/elements/column_elements.h"

#include <gtest/gtest.h>

#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_test_helpers.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

const geom::THVNMultiPolygon2d& Square400() {
  static geom::THVNMultiPolygon2d section = [] {
    geom::THVNMultiPolygon2d s;
    s.Add(geom::THVNPolygon2d::FromBox({-200, -200, 200, 200}));
    return s;
  }();
  return section;
}

template <class T>
std::unique_ptr<T> MakeColumn(std::map<std::string, std::string, std::less<>> texts,
                              std::map<std::string, double, std::less<>> floats = {}) {
  auto values = std::make_shared<TTextValues>();
  values->Texts = std::move(texts);
  values->Floats = std::move(floats);
  auto shape = std::make_unique<TMXTPointShape>(&Square400(), THVNVector2d(0, 0));
  shape->SetInsertPoint3d({1000, 2000, 0});
  auto edo = std::make_unique<T>();
  edo->Create(nullptr, std::move(shape), values);
  return edo;
}

TEST(ColumnElements, ColumnBodiesStandBetweenTheirElevations) {
  struct TCase {
    const char *Top, *Bottom;
    bool Valid;
    double MinZ;
  };
  for (auto c :
       std::vector<TCase>{{"3", "0", true, 0}, {"0", "3", false, 0}, {"3", "3", false, 3000}}) {
    SCOPED_TRACE(std::string(c.Top) + "/" + c.Bottom);
    auto column = MakeColumn<TMXTColumnEDO>({{"TopElev", c.Top}, {"BottomElev", c.Bottom}});
    auto body = column->Build3DBody(false, 0);
    ASSERT_NE(body, nullptr);
    // A top below the bottom still gives the solid between the two.
    EXPECT_NEAR(body->GetVolume(), c.MinZ == 0 ? 0.48e9 : 0, 1);
    if (c.MinZ == 0) {
      EXPECT_NEAR(body->Box().MinX, 800, 1e-6);
      EXPECT_NEAR(body->Box().MinZ, 0, 1e-6);
    }
    TMXTCheckEDOErrList errors;
    EXPECT_EQ(column->CheckOwnParent(&errors), c.Valid);
    if (!c.Valid) {
      EXPECT_EQ(errors.GetMessages(), (std::vector<std::string>{"顶标高非法，不能小于底标高"}));
    }
    TMXTElementDrawObj* other = nullptr;
    EXPECT_EQ(column->CheckOwnValidity(other).Contains(kErrColumnHeight),
              std::string(c.Top) == "0" || std::string(c.Top) == c.Bottom);
  }
  // The box is 1 larger than the outline on every side in plan.
  auto column = MakeColumn<TMXTColumnEDO>({{"TopElev", "3"}, {"BottomElev", "0"}});
  column->SetBoxDirty(true);
  const TMXTBox3d box = column->GetBox();
  EXPECT_NEAR(box.MinX, 799, 1e-6);
  EXPECT_NEAR(box.MaxY, 2201, 1e-6);
}

TEST(ColumnElements, TieColumnTeethEvery600WhileA300ToothFits) {
  struct TCase {
    double Height;
    std::vector<double> Bottoms;
  };
  for (const auto& c : std::vector<TCase>{
           {2400, {0, 600, 1200, 1800}}, {2100, {0, 600, 1200, 1800}}, {2099, {0, 600, 1200}}}) {
    EXPECT_EQ(TMXTTieColumnEDO::ToothBottoms(0, c.Height), c.Bottoms) << c.Height;
  }
  // A 240 tie column in a 240 wall along x: a 60 deep tooth on each side across the wall;
  // the sides along the wall's faces grow none.
  geom::THVNMultiPolygon2d column, wall;
  column.Add(geom::THVNPolygon2d::FromBox({-120, -120, 120, 120}));
  wall.Add(geom::THVNPolygon2d::FromBox({-3000, -120, 3000, 120}));
  geom::THVNLine2d axis({-3000, 0}, {3000, 0});
  auto teeth = TMXTTieColumnEDO::ToothOutlines(column, wall, axis, 60);
  ASSERT_EQ(teeth.size(), 2u);
  double left = 1e9, right = -1e9;
  for (const auto& tooth : teeth) {
    EXPECT_NEAR(tooth.Area(), 60 * 240, 1e-6);
    left = std::min(left, tooth.Box().X1);
    right = std::max(right, tooth.Box().X2);
  }
  EXPECT_NEAR(left, -180, 1e-6);
  EXPECT_NEAR(right, 180, 1e-6);
}

// A round tie column in a 240 wall through its centre grows a tooth 60 deep on each side
// facing along the wall: the ring between radii r and r + 60 within ±h of the axis, h being
// r sin 45° (the column arc's 45° points) or, for a column wider than the wall, 120 (the
// arc's part inside the wall). The circle's edges start at a fixed angle, yet every
// direction of the wall gives the same.
TEST(ColumnElements, RoundTieColumnTeethDoNotDependOnTheWallsDirection) {
  // Integral of sqrt(R² - y²) over [-h, h].
  auto strip = [](double R, double h) {
    return h * std::sqrt(R * R - h * h) + R * R * std::asin(h / R);
  };
  const THVNVector2d c{1000, 500};
  for (double r : {120.0, 200.0}) {
    const double h = std::min(r * std::sin(geom::kPi / 4), 120.0);
    const double tooth = strip(r + 60, h) - strip(r, h);
    geom::THVNMultiPolygon2d column;
    column.Add(geom::THVNPolygon2d::FromCircle(c, r));
    for (double degrees : {0.0, 90.0, 30.0, 45.0, 200.0}) {
      SCOPED_TRACE(std::to_string(r) + " at " + std::to_string(degrees));
      const THVNVector2d along = THVNVector2d(1, 0).Rotate(degrees * geom::kPi / 180);
      geom::THVNLine2d axis(c - along * 3000, c + along * 3000);
      geom::THVNMultiPolygon2d wall;
      wall.Add(geom::THVNPolygon2d::BandPolygon(axis, 240, 120));
      auto teeth = TMXTTieColumnEDO::ToothOutlines(column, wall, axis, 60);
      ASSERT_EQ(teeth.size(), 2u);
      double sides = 0;
      for (const auto& t : teeth) {
        EXPECT_NEAR(t.Area(), tooth, 1e-9 * tooth);
        // One tooth on each side of the column along the wall.
        const auto box = t.Box();
        sides +=
            (THVNVector2d{(box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2} - c).InnerProduct(along);
      }
      EXPECT_NEAR(sides, 0, 1e-6);
    }
  }
}

// A square tie column 300 wide across an arc wall (axis radius 5000, 240 thick) at the arc's
// top: its two sides across the wall meet both faces and grow a tooth 60 deep, its ends on
// the wall's tangents where each side meets a face; the sides along the wall grow none. A
// tooth whose ends followed the tangent at the side's middle would be off by 2e-4.
TEST(ColumnElements, SquareTieColumnTeethFollowAnArcWallsTangentsAtTheirEnds) {
  geom::THVNMultiPolygon2d column, wall;
  column.Add(geom::THVNPolygon2d::FromBox({-150, 4850, 150, 5150}));
  const auto axis = geom::THVNArc2d::FromAngles({0, 0}, 5000, geom::kPi / 3, geom::kPi / 3);
  wall.Add(geom::THVNPolygon2d::BandPolygon(axis, 240, 120));
  // A side x = 150 meets the faces at y = sqrt(R² - 150²); the tangent there drops
  // 60 * 150 / y over the tooth's 60.
  const double in = std::sqrt(4880.0 * 4880 - 150 * 150),
               out = std::sqrt(5120.0 * 5120 - 150 * 150);
  const double near = out - in, far = (out - 9000 / out) - (in - 9000 / in);
  const double tooth = 60 * (near + far) / 2;
  auto teeth = TMXTTieColumnEDO::ToothOutlines(column, wall, axis, 60);
  ASSERT_EQ(teeth.size(), 2u);
  for (const auto& t : teeth) {
    EXPECT_NEAR(t.Area(), tooth, 1e-9 * tooth);
    EXPECT_NEAR(std::fabs(t.Box().X1 + t.Box().X2) / 2, 180, 1e-9);
  }
}

// An L-shaped tie column whose outer corner (0, 0) reaches the far face of a wall running
// at 45° (faces x + y = 0 and x + y = -300): the two sides meeting at that corner cross
// the wall and grow one tooth 60 deep, the band around the corner with its mitred wedge,
// its ends along the wall. Two quads, one per side, would leave the wedge out (18000
// each). However the outline's vertices are numbered, and whichever way they run, the
// sides join across the outline's seam.
TEST(ColumnElements, TieColumnSidesMeetingInTheWallGrowOneTooth) {
  const double width = 150 * std::sqrt(2.0);
  geom::THVNLine2d axis({-3000, 2850}, {2850, -3000});
  geom::THVNMultiPolygon2d wall;
  wall.Add(geom::THVNPolygon2d::BandPolygon(axis, width, width / 2));
  const std::vector<THVNVector2d> l{{-600, -600}, {0, -600},    {0, 0},
                                    {-300, 0},    {-300, -300}, {-600, -300}};
  // The band: a 300 × 60 strip on each side, the 60 × 60 mitre and a 60 × 60 / 2 triangle
  // at each end.
  const double tooth = 2 * 300 * 60 + 60 * 60 + 60 * 60;
  for (int first : {0, 2, 3}) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::to_string(first) + (reversed ? " clockwise" : ""));
      geom::THVNPolygon2d outline;
      for (std::size_t i = 0; i < l.size(); ++i) {
        const std::size_t k = reversed ? (first + l.size() - i) % l.size() : (first + i) % l.size();
        outline.AddLinePoint(l[k]);
      }
      geom::THVNMultiPolygon2d column;
      column.Add(outline);
      auto teeth = TMXTTieColumnEDO::ToothOutlines(column, wall, axis, 60);
      ASSERT_EQ(teeth.size(), 1u);
      EXPECT_NEAR(teeth[0].Area(), tooth, 1e-6);
      const auto box = teeth[0].Box();
      EXPECT_NEAR(box.X2, 60, 1e-9);
      EXPECT_NEAR(box.Y2, 60, 1e-9);
      EXPECT_NEAR(box.X1, -360, 1e-9);
      EXPECT_NEAR(box.Y1, -360, 1e-9);
    }
  }
  // A diamond whose every corner lies on a square wall's outline: all four sides cross the
  // wall at 45°, so the chain closes and gives itself and its copy 60 further out.
  geom::THVNMultiPolygon2d diamond, square;
  geom::THVNPolygon2d d;
  for (THVNVector2d p : {THVNVector2d{120, 0}, {0, 120}, {-120, 0}, {0, -120}}) d.AddLinePoint(p);
  diamond.Add(d);
  square.Add(geom::THVNPolygon2d::FromBox({-120, -120, 120, 120}));
  auto ring =
      TMXTTieColumnEDO::ToothOutlines(diamond, square, geom::THVNLine2d({-120, 0}, {120, 0}), 60);
  ASSERT_EQ(ring.size(), 2u);
  const double outer = 120 + 60 * std::sqrt(2.0);
  EXPECT_NEAR(std::min(ring[0].Area(), ring[1].Area()), 2 * 120 * 120, 1e-6);
  EXPECT_NEAR(std::max(ring[0].Area(), ring[1].Area()), 2 * outer * outer, 1e-6);
}

TEST(ColumnElements, CapsAndBasesTakeTheirTiersFromTheirTypes) {
  auto cap = MakeColumn<TMXTColumnCapEDO>({{"TopElev", "3"}}, {{"ColumnCapType", 2},
                                                               {"Height1", 300},
                                                               {"Height2", 200},
                                                               {"SectionWidth1", 400},
                                                               {"SectionHeight1", 400},
                                                               {"SectionWidth2", 600},
                                                               {"SectionHeight2", 600},
                                                               {"SectionWidth3", 1000},
                                                               {"SectionHeight3", 1000}});
  EXPECT_DOUBLE_EQ(cap->GetBottomElev(), 2500);
  auto body = cap->Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  // Frustums h/3 (A1 + A2 + sqrt(A1 A2)): 1000² to 600² over 200, 600² to 400² over 300.
  const double lower = 200.0 / 3 * (1e6 + 360000 + 600000);
  const double upper = 300.0 / 3 * (360000 + 160000 + 240000);
  EXPECT_NEAR(body->GetVolume(), lower + upper, 1e-6 * (lower + upper));
  EXPECT_NEAR(body->Box().MinZ, 2500, 1e-6);
  EXPECT_NEAR(body->Box().MinX, 500, 1e-6);  // placed at the insertion point
  // A base of type 5 hangs from its top; type 1 stands on its bottom.
  auto hanging = MakeColumn<TMXTColumnBaseEDO>(
      {{"TopElev", "-1"}, {"BottomElev", "-5"}},
      {{"ColumnBaseType", 5}, {"Height", 500}, {"SectionWidth2", 800}, {"SectionHeight2", 600}});
  EXPECT_DOUBLE_EQ(hanging->GetBottomElev(), -1500);
  EXPECT_NEAR(hanging->Build3DBody(false, 0)->GetVolume(), 800.0 * 600 * 500, 1);
  auto standing = MakeColumn<TMXTColumnBaseEDO>(
      {{"TopElev", "-1"}, {"BottomElev", "-5"}},
      {{"ColumnBaseType", 1}, {"Height", 500}, {"SectionWidth2", 300}});
  EXPECT_DOUBLE_EQ(standing->GetTopElev(), -4500);
  EXPECT_NEAR(standing->Build3DBody(false, 0)->Box().MaxX, 1300, 1e-6);
  EXPECT_EQ(MakeColumn<TMXTColumnCapEDO>({{"TopElev", "3"}}, {{"ColumnCapType", 12}})
                ->Build3DBody(false, 0),
            nullptr);
}

// A hanging base's brick mould: a ring 50 wide around its 800 x 600 section over its
// 500 height, under its top; shown only where the schema makes the mould visible.
TEST(ColumnElements, BaseBrickMouldRingsTheSection) {
  auto base = MakeColumn<TMXTColumnBaseEDO>({{"TopElev", "-1"}}, {{"ColumnBaseType", 5},
                                                                  {"Height", 500},
                                                                  {"SectionWidth2", 800},
                                                                  {"SectionHeight2", 600},
                                                                  {"BrickMoldThickness", 50}});
  EXPECT_EQ(base->GetBrickMoldThicknessValue(), 50);
  EXPECT_EQ(base->GetBrickMoldThickness(), 0);  // no visibility rule in this schema
  const auto moulds = base->BuildBrickMoldBodies(false);
  ASSERT_EQ(moulds.size(), 1u);
  EXPECT_NEAR(moulds[0]->GetVolume(), (900.0 * 700 - 800.0 * 600) * 500, 1);
  EXPECT_NEAR(moulds[0]->Box().MinZ, -1500, 1e-6);
  EXPECT_NEAR(moulds[0]->Box().MaxZ, -1000, 1e-6);
  EXPECT_NEAR(moulds[0]->Box().MinX, 1000 - 450, 1e-6);
  // Without a visible mould the offset outline is the section's own (type 7: 800 x 600).
  auto square = MakeColumn<TMXTColumnBaseEDO>(
      {{"TopElev", "-1"}},
      {{"ColumnBaseType", 7}, {"Height", 500}, {"SectionWidth2", 800}, {"SectionHeight2", 600}});
  EXPECT_NEAR(square->GetOffsetOutline()->Area(), 800.0 * 600, 1e-6);
}

TEST(ColumnElements, DeferredListsClearTheirElementsTagsWhenFreed) {
  auto a = MakeColumn<TMXTColumnEDO>({{"TopElev", "3"}, {"BottomElev", "0"}});
  auto b = MakeColumn<TMXTColumnEDO>({{"TopElev", "3"}, {"BottomElev", "0"}});
  a->SetTag(5);
  b->SetTag(7);
  auto& lists = MXTColumnElements::GetDeferredLists();
  lists.push_back(std::make_unique<MXTColumnElements::TDeferredList>(
      MXTColumnElements::TDeferredList{a.get(), nullptr}));
  lists.push_back(nullptr);
  lists.push_back(std::make_unique<MXTColumnElements::TDeferredList>(
      MXTColumnElements::TDeferredList{b.get()}));
  MXTColumnElements::FreeDeferredLists();
  EXPECT_TRUE(MXTColumnElements::GetDeferredLists().empty());
  EXPECT_EQ(a->GetTag(), 0);
  EXPECT_EQ(b->GetTag(), 0);

  // Dropped at the end of the program, the lists leave their elements alone.
  a->SetTag(5);
  lists.push_back(std::make_unique<MXTColumnElements::TDeferredList>(
      MXTColumnElements::TDeferredList{a.get()}));
  MXTColumnElements::DropDeferredLists();
  EXPECT_TRUE(MXTColumnElements::GetDeferredLists().empty());
  EXPECT_EQ(a->GetTag(), 5);
}

}  // namespace
}  // namespace mxt::test