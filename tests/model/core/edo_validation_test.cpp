/*
 * Exercises the checks that decide whether an element may stand where it is: its own geometry, its
 * overlap with others and the group of walls it meets. The fixture makes elements of simple
 * shapes, and those to be found by searching are also entered in a box tree. Context() hands that
 * tree and the element table to the checks. Findings come back as a set of numbered error kinds
 * or, through Validate, as messages in an error list and an invalid mark on the element.
 */
#include "model/core/edo_validation.h"

#include <gtest/gtest.h>

#include "model/core/box_tree_service.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_cache_data.h"
#include "services_fixture.h"

namespace mxt::test {
namespace {

using namespace MXTEDOValidation;

// Turns the set into an ascending list, so that a test can compare it with the exact kinds
// expected. Kinds from 48 up would go unnoticed.
std::vector<int> Kinds(const TMXTEDOErrorSet& set) {
  std::vector<int> kinds;
  for (int k = 0; k < 48; ++k)
    if (set.Contains(k)) kinds.push_back(k);
  return kinds;
}

class TBrokenFace : public TTestFaceShape {
 public:
  using TTestFaceShape::TTestFaceShape;
  bool IsValid() const override { return Valid; }
  bool Valid = true;
};

class Validation : public ::testing::Test {
 protected:
  // Unlike Column, this does not enter the element in the box tree, so tests with faces compare
  // them directly. The shape is a TBrokenFace, which the casts in the tests rely on.
  TServiceEDO& Face(int id, int type, geom::THVNPolygon2d outline, double bottom = 0,
                    double top = 3000) {
    return Elements.Add({.ID = id,
                         .Type = type,
                         .Floor = 1,
                         .Shape = std::make_unique<TBrokenFace>(std::move(outline), bottom, top)});
  }
  TServiceEDO& Column(int id, double x, double y, double size = 400) {
    auto& edo = Elements.Add({.ID = id,
                              .Type = 25,
                              .Floor = 1,
                              .Shape = std::make_unique<TTestPointShape>(geom::THVNVector2d(x, y),
                                                                         size, size, 0, 3000)});
    BoxTree.Insert(edo.GetBox(), id);
    return edo;
  }
  TMXTEDOCheckContext Context() {
    return {&BoxTree, Model->FindTable("Business", "ElementDrawObj").get()};
  }

  // Elements and BoxTree take Model in their initializers, so it has to be declared before them.
  std::shared_ptr<zeb::IZEBModel> Model = ServiceModel({{1, 0, 0, 3}}, false);
  TElements Elements{Model};
  TMXTEDOBoxTreeService BoxTree{Model};
};

TEST_F(Validation, OwnGeometryRules) {
  struct TCase {
    int Type;
    double Bottom, Top, Side;
    bool ShapeValid;
    std::vector<int> Expected;
  };
  // The range limits are inclusive: 500000 mm passes and 500000.5 does not. A broken shape gives
  // kind 2, or 37 for type 78. Type 40 also needs a minimum area, which 31.7 by 31.7, about 1004.9
  // mm², meets; type 41 passes even at 31.62.
  const std::vector<TCase> cases = {
      {19, -500000.0, 500000.0, 1000, true, {}},
      {19, -500000.001, 3000, 1000, true, {40}},
      {19, 0, 500000.5, 1000, false, {40}},  // the range rule decides first
      {19, 0, 3000, 1000, false, {2}},
      {78, 0, 3000, 1000, false, {37}},
      {40, 0, 3000, 31.62, true, {41}},  // 999.9 mm²
      {41, 0, 3000, 31.62, true, {}},
      {40, 0, 3000, 31.7, true, {}},
  };
  int id = 1;
  for (const auto& c : cases) {
    auto& edo = Face(id, c.Type, Rect(0, 0, c.Side, c.Side), c.Bottom, c.Top);
    static_cast<TBrokenFace*>(edo.GetShape())->Valid = c.ShapeValid;
    TMXTElementDrawObj* other = nullptr;
    auto set = CheckValidity(edo, other);
    EXPECT_EQ(other, &edo);
    EXPECT_EQ(Kinds(set), c.Expected) << "case " << id;
    EXPECT_EQ(IsValid(edo), c.Expected.empty());
    ++id;
  }
}

TEST_F(Validation, CollectsMessagesWithoutRaisingAndKeepsTheInvalidMark) {
  auto& parent = Face(1, 19, Rect(0, 0, 1000, 1000), -600000, 3000);
  auto& orphan = Face(2, 4, Rect(0, 0, 100, 100));
  // Kind 1 calls for a parent. Being listed in Subs does not give the element one, hence the error
  // further down.
  orphan.SetRefKind(1);
  parent.Subs.push_back(&orphan);
  TMXTCheckEDOErrList errors;
  // The faulty geometry stops the check before the sub-element is visited.
  EXPECT_FALSE(Validate(parent, true, true, false, &errors, Context()));
  EXPECT_EQ(errors.GetMessages(), (std::vector<std::string>{"绘制图元超出范围[-500, 500]m"}));
  EXPECT_TRUE(parent.IsInvalid());
  EXPECT_FALSE(orphan.IsInvalid());

  // The shape is changed without the element knowing, so its cached box has to be marked stale.
  // With the range fault gone, the check now reaches the sub-element, whose error also marks the
  // parent invalid.
  static_cast<TFixtureShape*>(parent.GetShape())->Bottom = 0;
  parent.SetBoxDirty(true);
  errors.Clear();
  EXPECT_FALSE(Validate(parent, true, true, false, &errors, Context()));
  EXPECT_EQ(errors.GetMessages(), (std::vector<std::string>{"E2图元不能没有父图元"}));
  EXPECT_TRUE(parent.IsInvalid());
  EXPECT_TRUE(orphan.IsInvalid());

  parent.Subs.clear();
  errors.Clear();
  EXPECT_TRUE(Validate(parent, true, true, false, &errors, Context()));
  EXPECT_EQ(errors.Count(), 0);
  EXPECT_FALSE(parent.IsInvalid());
}

TEST_F(Validation, OverlapsOfTheSameKind) {
  auto& a = Column(1, 0, 0);
  auto& b = Column(2, 300, 0);          // overlaps a by 100 mm
  auto& touching = Column(3, -400, 0);  // shares a's left edge
  TMXTElementDrawObj* other = nullptr;
  EXPECT_EQ(Kinds(FindOverlapping(a, Context(), other)), std::vector<int>{0});
  EXPECT_EQ(other, &b);
  EXPECT_TRUE(FindOverlapping(touching, Context(), other).IsEmpty());

  TMXTCheckEDOErrList errors;
  EXPECT_FALSE(Validate(a, false, true, true, &errors, Context()));
  EXPECT_EQ(errors.GetMessages(), (std::vector<std::string>{"E1不能与T25重叠布置"}));

  b.SetStateBit1(true);  // a partner marked so never reports
  EXPECT_TRUE(FindOverlapping(a, Context(), other).IsEmpty());
  // Cleared again so that the last check depends on the kind of a alone.
  b.SetStateBit1(false);
  a.SetRefKind(3);  // unit sub-elements are not checked
  EXPECT_TRUE(FindOverlapping(a, Context(), other).IsEmpty());
}

TEST_F(Validation, PlanRelations) {
  // Slabs meeting along an edge share no area: related only when neither tolerance calls
  // them apart or touching.
  auto& s1 = Face(1, 19, Rect(0, 0, 1000, 1000));
  auto& s2 = Face(2, 19, Rect(1000, 0, 2000, 1000));
  auto& s3 = Face(3, 19, Rect(500, 0, 1500, 1000));
  auto& small = Face(4, 19, Rect(990, 0, 1290, 1000));       // 10 x 1000 = 10000 overlap
  auto& sliver = Face(5, 19, Rect(999.9, 0, 1999.9, 1000));  // 100 mm² overlap
  auto& spiral = Face(6, 21, Rect(0, 0, 1000, 1000));
  EXPECT_FALSE(EDORelation(s1, s2, false, false, false));
  EXPECT_TRUE(EDORelation(s1, s3, false, false, false));
  EXPECT_TRUE(EDORelation(s1, small, false, false, false));
  // The overlap of 0.1 by 1000 mm is small enough not to count, unlike the 10000 mm² of the call
  // before.
  EXPECT_FALSE(EDORelation(s1, sliver, false, true, false));
  EXPECT_FALSE(EDORelation(s1, spiral, false, true, false));
  EXPECT_FALSE(EDORelation(spiral, s1, false, true, false));
  // A slab above the other's thickness is not related, though the outlines match.
  auto& high = Face(7, 19, Rect(0, 0, 1000, 1000), 3500, 3600);
  // Only the fourth argument differs between these two calls. With true the plan alone decides;
  // with false the heights must meet too, and 0 to 3000 does not reach 3500.
  EXPECT_TRUE(EDORelation(s1, high, false, true, false));
  EXPECT_FALSE(EDORelation(s1, high, false, false, false));
  EXPECT_EQ(Kinds(CheckPlacementAgainst(s1, s3)), std::vector<int>{0});
  EXPECT_TRUE(CheckPlacementAgainst(s1, s2).IsEmpty());
  auto& r1 = Face(8, 78, Rect(0, 0, 1000, 1000));
  auto& r2 = Face(9, 78, Rect(0, 0, 1000, 1000));
  EXPECT_EQ(Kinds(CheckPlacementAgainst(r1, r2)), std::vector<int>{36});
}

TEST_F(Validation, ConnectedGroupOfOneKind) {
  auto wall = [&](int id, int type, double x1, double x2) -> TServiceEDO& {
    auto& edo =
        Elements.Add({.ID = id,
                      .Type = type,
                      .Floor = 1,
                      .Shape = std::make_unique<TTestLineShape>(
                          geom::THVNVector2d(x1, 0), geom::THVNVector2d(x2, 0), 200, 0, 3000)});
    BoxTree.Insert(edo.GetBox(), id);
    return edo;
  };
  auto& a = wall(1, 0, 0, 1000);
  auto& b = wall(2, 0, 900, 2000);
  wall(3, 0, 1900, 3000);  // meets b only, not a
  wall(4, 0, 8000, 9000);
  auto& insulating = wall(5, 1, 500, 1500);
  using TList = std::vector<TMXTElementDrawObj*>;
  // Only direct neighbours are returned: wall 3 meets b but not a and is left out. The last
  // argument lets the type 1 wall join, and the third names an element to leave out.
  EXPECT_EQ(GetRelatedEDOs(a, Context(), nullptr, false), (TList{&b}));
  EXPECT_EQ(GetRelatedEDOs(a, Context(), nullptr, true), (TList{&b, &insulating}));
  EXPECT_EQ(GetRelatedEDOs(a, Context(), &b, false), TList{});

  // While a wall keeps a cache its group is searched once: a wall that comes later is not
  // seen until the cache goes; a search leaving an element out, or for the other group, is
  // its own.
  TMXTModelEdoCacheData cache;
  a.SetCacheData(&cache);
  EXPECT_EQ(GetRelatedEDOs(a, Context(), nullptr, true), (TList{&b, &insulating}));
  auto& later = wall(6, 0, -1000, 100);
  EXPECT_EQ(GetRelatedEDOs(a, Context(), nullptr, true), (TList{&b, &insulating}));
  EXPECT_EQ(GetRelatedEDOs(a, Context(), &b, false), TList{&later});
  // This combination was not searched since the cache was set, so it is searched now and finds the
  // new wall.
  EXPECT_EQ(GetRelatedEDOs(a, Context(), nullptr, false), (TList{&b, &later}));
  // Besides forcing a new search, this takes back a pointer to a local variable that the fixture's
  // wall would otherwise outlive.
  a.SetCacheData(nullptr);
  EXPECT_EQ(GetRelatedEDOs(a, Context(), nullptr, true), (TList{&b, &insulating, &later}));
}

}  // namespace
}  // namespace mxt::test
