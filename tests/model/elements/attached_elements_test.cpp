#include "model/elements/attached_elements.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "model/core/check_error_list.h"

namespace mxt::test {
namespace {

geom::THVNMultiPolygon2d Boxes(std::vector<std::array<double, 4>> boxes) {
  geom::THVNMultiPolygon2d outline;
  for (const auto& b : boxes) outline.Add(geom::THVNPolygon2d::FromBox({b[0], b[1], b[2], b[3]}));
  return outline;
}

double AreaOf(const geom::THVNMultiPolygon2d& outline) {
  double area = 0;
  for (int i = 0; i < outline.GetCount(); ++i) area += outline.GetItems(i).Area();
  return std::fabs(area);
}

TEST(AttachedElements, OneCeilingPerSlabPartOverTheRoom) {
  const auto room = Boxes({{0, 0, 6000, 4000}});
  struct TCase {
    const char* Name;
    geom::THVNMultiPolygon2d Slab;
    std::vector<double> Areas;  // m², one per ceiling
  };
  geom::THVNMultiPolygon2d withHole = Boxes({{-100, -100, 6100, 4100}});
  auto hole = geom::THVNPolygon2d::FromBox({1000, 1000, 2000, 2000});
  hole.Reverse();
  withHole.Add(hole);
  for (const auto& c : std::vector<TCase>{
           {"covering", Boxes({{-500, -500, 6500, 4500}}), {24}},
           {"half", Boxes({{3000, -500, 6500, 4500}}), {12}},
           {"with a hole", withHole, {23}},
           {"two parts", Boxes({{-100, -100, 1000, 4100}, {5000, -100, 6100, 4100}}), {4, 4}},
           {"2 x 2 mm", Boxes({{-1, -1, 1, 1}}), {}},  // 1 mm² over the room
           {"apart", Boxes({{7000, 0, 9000, 4000}}), {}},
       }) {
    SCOPED_TRACE(c.Name);
    const auto outlines = MXTAttachedEDOs::CeilingOutlines(c.Slab, room);
    ASSERT_EQ(outlines.size(), c.Areas.size());
    for (std::size_t i = 0; i < outlines.size(); ++i)
      EXPECT_NEAR(AreaOf(outlines[i]) / 1e6, c.Areas[i], 1e-6);
  }
}

// Ceiling outlines under two slabs (the slab outlines standing for the slabs): joined when they
// touch along an edge or overlap and lie in one plane, under the slab covering more.
TEST(AttachedElements, CeilingsThatJoinInOnePlaneBecomeOne) {
  struct TCase {
    const char* Name;
    std::array<double, 4> Second;
    bool OnePlane;
    std::vector<double> Areas;  // m² of the ceilings left
    double SlabArea;            // m² of the first ceiling's slab
  };
  for (const auto& c : std::vector<TCase>{
           {"meeting along an edge", {2000, 0, 6000, 4000}, true, {24}, 16},
           {"overlapping", {1000, 0, 6000, 4000}, true, {24}, 20},
           {"another plane", {2000, 0, 6000, 4000}, false, {8, 16}, 8},
           {"apart", {3000, 0, 6000, 4000}, true, {8, 12}, 8},
           {"only a corner shared", {2000, 4000, 6000, 8000}, true, {8, 16}, 8},
       }) {
    SCOPED_TRACE(c.Name);
    std::vector<MXTAttachedEDOs::TCeilingPart> parts(2);
    parts[0].SlabOutline = parts[0].Outline = Boxes({{0, 0, 2000, 4000}});
    parts[1].SlabOutline = parts[1].Outline = Boxes({c.Second});
    const auto merged = MXTAttachedEDOs::MergeCeilingParts(
        parts, [&](TMXTElementDrawObj*, TMXTElementDrawObj*) { return c.OnePlane; });
    std::vector<double> areas;
    for (const auto& part : merged) areas.push_back(std::round(AreaOf(part.Outline) / 1e4) / 100);
    EXPECT_EQ(areas, c.Areas);
    ASSERT_FALSE(merged.empty());
    EXPECT_NEAR(AreaOf(merged[0].SlabOutline) / 1e6, c.SlabArea, 1e-9);
  }
}

TEST(AttachedElements, ThinningTouchesOnlyTheListsOwnMessages) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Before;
    int FirstOwn;
    bool FewEdges;
    std::vector<std::string> After;
  };
  for (const auto& c : std::vector<TCase>{
           {"own last message", {"墙A: 高度不足", "踢脚: 超出范围"}, 1, false, {"墙A: 高度不足"}},
           {"another element's message", {"墙A: 高度不足"}, 1, false, {"墙A: 高度不足"}},
           {"virtual wall kept", {"不能布置在虚墙上"}, 0, false, {"不能布置在虚墙上"}},
           {"overlap kept on a small room",
            {"踢脚不能与踢脚重叠布置"},
            0,
            true,
            {"踢脚不能与踢脚重叠布置"}},
           {"overlap dropped on a large room", {"踢脚不能与踢脚重叠布置"}, 0, false, {}},
       }) {
    SCOPED_TRACE(c.Name);
    TMXTCheckEDOErrList errors;
    for (const auto& m : c.Before) errors.Add(m);
    MXTAttachedEDOs::ThinRejectedMessages(errors, c.FirstOwn, c.FewEdges);
    EXPECT_EQ(errors.GetMessages(), c.After);
  }
  TMXTCheckEDOErrList errors;
  errors.Add("踢脚不能与踢脚重叠布置");  // another element's
  errors.Add("天棚必须布置到板上");
  errors.Add("踢脚不能与踢脚重叠布置");
  MXTAttachedEDOs::DropSkirtingOverlapMessages(errors, 1);
  EXPECT_EQ(errors.GetMessages(),
            (std::vector<std::string>{"踢脚不能与踢脚重叠布置", "天棚必须布置到板上"}));
}

}  // namespace
}  // namespace mxt::test
