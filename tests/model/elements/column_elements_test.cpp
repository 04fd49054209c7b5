#include "model/elements/column_elements.h"

#include <gtest/gtest.h>

#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/takeoff_fixture.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

class TTextValues : public TMapPropValues {
 public:
  std::string GetStoredString(std::string_view name) const override {
    auto it = Texts.find(name);
    return it == Texts.end() ? std::string() : it->second;
  }
  bool HasField(std::string_view name) const override {
    return Texts.count(name) || TMapPropValues::HasField(name);
  }
  std::map<std::string, std::string, std::less<>> Texts;
};

const geom::THVNMultiPolygon2d& Square400() {
  static geom::THVNMultiPolygon2d section = [] {
    geom::THVNMultiPolygon2d s;
    s.Add(geom::THVNPolygon2d::FromBox({-200, -200, 200, 200}));
    return s;
  }();
  return section;
}

template <class T>
std::unique_ptr<T> Make(std::map<std::string, std::string, std::less<>> texts,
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
    auto column = Make<TMXTColumnEDO>({{"TopElev", c.Top}, {"BottomElev", c.Bottom}});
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
  auto column = Make<TMXTColumnEDO>({{"TopElev", "3"}, {"BottomElev", "0"}});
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

TEST(ColumnElements, CapsAndBasesTakeTheirTiersFromTheirTypes) {
  auto cap = Make<TMXTColumnCapEDO>({{"TopElev", "3"}}, {{"ColumnCapType", 2},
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
  auto hanging = Make<TMXTColumnBaseEDO>(
      {{"TopElev", "-1"}, {"BottomElev", "-5"}},
      {{"ColumnBaseType", 5}, {"Height", 500}, {"SectionWidth2", 800}, {"SectionHeight2", 600}});
  EXPECT_DOUBLE_EQ(hanging->GetBottomElev(), -1500);
  EXPECT_NEAR(hanging->Build3DBody(false, 0)->GetVolume(), 800.0 * 600 * 500, 1);
  auto standing =
      Make<TMXTColumnBaseEDO>({{"TopElev", "-1"}, {"BottomElev", "-5"}},
                              {{"ColumnBaseType", 1}, {"Height", 500}, {"SectionWidth2", 300}});
  EXPECT_DOUBLE_EQ(standing->GetTopElev(), -4500);
  EXPECT_NEAR(standing->Build3DBody(false, 0)->Box().MaxX, 1300, 1e-6);
  EXPECT_EQ(
      Make<TMXTColumnCapEDO>({{"TopElev", "3"}}, {{"ColumnCapType", 12}})->Build3DBody(false, 0),
      nullptr);
}

// A hanging base's brick mould: a ring 50 wide around its 800 x 600 section over its
// 500 height, under its top; shown only where the schema makes the mould visible.
TEST(ColumnElements, BaseBrickMouldRingsTheSection) {
  auto base = Make<TMXTColumnBaseEDO>({{"TopElev", "-1"}}, {{"ColumnBaseType", 5},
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
  auto square = Make<TMXTColumnBaseEDO>(
      {{"TopElev", "-1"}},
      {{"ColumnBaseType", 7}, {"Height", 500}, {"SectionWidth2", 800}, {"SectionHeight2", 600}});
  EXPECT_NEAR(square->GetOffsetOutline()->Area(), 800.0 * 600, 1e-6);
}

}  // namespace
}  // namespace mxt::test
