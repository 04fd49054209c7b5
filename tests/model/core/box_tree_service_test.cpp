/*
 * Checks an index that files element boxes by id and answers which of them meet a given box. The
 * fixture adds an element to a model and its box to the service under the same id, so a test can
 * change the shape afterwards and see which answers still rest on the stored box. Further tests
 * count tree searches inside update brackets and turn found ids back into elements, through a
 * table or through a registry of temporary ones. The closing random test works without a model and
 * compares the service with a plain loop over the same boxes.
 */
#include "model/core/box_tree_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "services_fixture.h"

namespace mxt::test {
namespace {

std::vector<IMXTList::TItem> Ids(const std::shared_ptr<IMXTList>& list) {
  std::vector<IMXTList::TItem> ids;
  for (int i = 0; i < list->Count(); ++i) ids.push_back(list->Get(i));
  return ids;
}

// Elements of a model, each in the service under its EDOID and current box.
class BoxTreeTest : public ::testing::Test {
 protected:
  // The shape spans x1 to x2, 0 to 1000 in y and 0 to 3000 in height. The service gets the box as
  // it is at this moment; a later Move does not pass through here.
  TServiceEDO& Add(int id, int type, double x1, double x2) {
    auto& edo =
        Elements.Add({.ID = id,
                      .Type = type,
                      .Floor = 1,
                      .Shape = std::make_unique<TTestFaceShape>(Rect(x1, 0, x2, 1000), 0, 3000)});
    Service.Insert(edo.GetBox(), id);
    return edo;
  }
  // Replaces the outline without telling the service, which is how the tests make a stored box go
  // stale. The cast is unchecked, so pass elements made by Add, whose shape class is known.
  static void Move(TServiceEDO& edo, double x1, double x2) {
    static_cast<TFixtureShape*>(edo.GetShape())->SetOutline([&] {
      geom::THVNMultiPolygon2d outline;
      outline.Add(Rect(x1, 0, x2, 1000));
      return outline;
    }());
  }
  // Members are built in the order they are declared, and both Elements and Service take Model in
  // their initializers, so Model has to stay first.
  std::shared_ptr<zeb::IZEBModel> Model = ServiceModel({{1, 0, 0, 3}}, false);
  TElements Elements{Model};
  TMXTEDOBoxTreeService Service{Model};
  // The same extent as the box of Add(id, type, 0, 1000), so it serves both as query box and as
  // expected answer.
  const TMXTBox3d Left{0, 0, 0, 1000, 1000, 3000};
};

TEST_F(BoxTreeTest, MissingIdsAnswerTheUnitBox) {
  Add(10, ett::Wall, 0, 1000);
  TMXTBox3d box;
  EXPECT_FALSE(Service.Find(11, box));
  // The fallback is a real box around the origin, not an empty one, so a caller who must tell a
  // miss from a hit needs the return value of Find.
  EXPECT_EQ(Service.GetBox(11), (TMXTBox3d{-1, -1, -1, 1, 1, 1}));
  ASSERT_TRUE(Service.Find(10, box));
  EXPECT_EQ(box, Left);
}

TEST_F(BoxTreeTest, RawQueriesKeepOldBoxesFilteredOnesCheckTheElement) {
  auto& moved = Add(10, ett::Wall, 0, 1000);
  Add(11, ett::Wall, 1000, 2000);  // touches the query box
  Add(12, ett::Wall, 5000, 6000);
  // Sharing the plane x = 1000 is enough to meet, while 12, starting at 5000, stays out. Both
  // modes agree as long as the stored boxes equal the live ones.
  EXPECT_EQ(Ids(Service.Query(Left, true)), (std::vector<IMXTList::TItem>{10, 11}));
  EXPECT_EQ(Ids(Service.Query(Left, false)), (std::vector<IMXTList::TItem>{10, 11}));
  Move(moved, 8000, 9000);
  // The stored box of 10 is still 0 to 1000, so the raw query keeps it. The filtered query looks
  // at the element, now at 8000 to 9000, and drops it.
  EXPECT_EQ(Ids(Service.Query(Left, true)), (std::vector<IMXTList::TItem>{10, 11}));
  EXPECT_EQ(Ids(Service.Query(Left, false)), (std::vector<IMXTList::TItem>{11}));
  // An id whose row carries no element is dropped by a filtered query only.
  Service.Insert(Left, 99);
  EXPECT_EQ(Ids(Service.Query(Left, true)), (std::vector<IMXTList::TItem>{10, 11, 99}));
  EXPECT_EQ(Ids(Service.Query(Left, false)), (std::vector<IMXTList::TItem>{11}));
}

TEST_F(BoxTreeTest, BracketsAnswerRepeatedQueriesFromTheCache) {
  Add(10, ett::Wall, 0, 1000);
  Service.BeginUpdate();
  Service.BeginUpdate();
  EXPECT_EQ(Ids(Service.Query(Left, false)).size(), 1u);
  // Read after the first query, so the one search that filled the cache is already in the
  // baseline.
  const auto searches = Service.GetTreeSearchCount();
  Add(11, ett::Wall, 1000, 2000);  // touching: the same as a fresh query would say
  Add(12, ett::Wall, 5000, 6000);
  EXPECT_EQ(Ids(Service.Query(Left, false)), (std::vector<IMXTList::TItem>{10, 11}));
  // The raw query is served by the entry the filtered query created; a separate entry would have
  // raised the search count compared below.
  EXPECT_EQ(Ids(Service.Query(Left, true)), (std::vector<IMXTList::TItem>{10, 11}));
  Service.Remove(10);
  EXPECT_EQ(Ids(Service.Query(Left, false)), (std::vector<IMXTList::TItem>{11}));
  Service.RemoveWithBox(Service.GetBox(11), 11);
  EXPECT_TRUE(Ids(Service.Query(Left, true)).empty());
  EXPECT_EQ(Service.GetTreeSearchCount(), searches);
  // A query box equal within the tolerance is the same entry.
  TMXTBox3d nearly = Left;
  nearly.MaxX += 0.0005;
  Service.Query(nearly, true);
  EXPECT_EQ(Service.GetTreeSearchCount(), searches);

  Service.EndUpdate();
  // The inner EndUpdate leaves the cache alone, and the count of 1 also shows that the nearly
  // equal box made no entry of its own. Closing the outer bracket empties the cache.
  EXPECT_EQ(Service.GetCacheCount(), 1);
  Service.EndUpdate();
  EXPECT_EQ(Service.GetCacheCount(), 0);
  Service.EndUpdate();  // unbalanced: no harm
  Service.Query(Left, true);
  Service.Query(Left, true);
  // Outside a bracket nothing is kept, so two identical queries cost two searches.
  EXPECT_EQ(Service.GetTreeSearchCount(), searches + 2);
}

TEST_F(BoxTreeTest, ElementArraysByType) {
  Add(10, ett::Wall, 0, 1000);
  Add(11, ett::Beam, 500, 1500);
  Service.Insert(Left, 99);  // no element
  // With true the type set is ignored, so an empty set still yields wall and beam. With false the
  // set decides. Id 99 has no element and drops out.
  auto all = TMXTBoxServiceOp::FindEDOsInBox(
      Service, Model->FindTable("Business", "ElementDrawObj").get(), true, {}, Left);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->GetEDOID(), 10);
  EXPECT_EQ(all[1]->GetEDOID(), 11);
  auto beams = TMXTBoxServiceOp::FindEDOsInBox(
      Service, Model->FindTable("Business", "ElementDrawObj").get(), false, {ett::Beam}, Left);
  ASSERT_EQ(beams.size(), 1u);
  EXPECT_EQ(beams[0]->GetEDOID(), 11);
  EXPECT_TRUE(TMXTBoxServiceOp::FindEDOsInBox(Service, nullptr, true, {}, Left).empty());
}

TEST_F(BoxTreeTest, TemporaryElementsAreFoundThroughTheirOwnRegistry) {
  auto& wall = Add(10, ett::Wall, 0, 1000);
  auto& beam = Add(11, ett::Beam, 500, 1500);
  TMXTTempEdoBoxes temps(std::make_shared<TMXTEDOBoxTreeService>(nullptr));
  temps.GetBoxTree().Insert(wall.GetBox(), -1);
  temps.GetBoxTree().Insert(beam.GetBox(), -2);
  temps.GetBoxTree().Insert(Left, -3);  // not registered
  temps.Register(-1, &wall);
  temps.Register(-2, &beam);
  temps.Register(-2, &wall);  // the first registration stays
  // Counts registered ids: -3 is in the tree alone, and the second registration of -2 adds
  // nothing.
  EXPECT_EQ(TMXTTempEdoBoxServiceOp::CountTempEdos(temps), 2);
  auto found = TMXTTempEdoBoxServiceOp::FindEDOsInBox(temps, Left, {});
  EXPECT_EQ(found, (std::vector<TMXTElementDrawObj*>{&wall, &beam}));
  EXPECT_EQ(TMXTTempEdoBoxServiceOp::FindEDOsInBox(temps, Left, {ett::Beam}),
            std::vector<TMXTElementDrawObj*>{&beam});
}

// Random boxes: the service answers what a scan over all boxes answers, cache or not.
TEST(BoxTreeRandomTest, AgreesWithAScan) {
  // The fixed seed repeats the same boxes and queries from run to run, so a failing query number
  // can be looked at again.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(0, 10000), size(1, 800);
  TMXTEDOBoxTreeService service(nullptr);
  std::vector<std::pair<int, TMXTBox3d>> boxes;
  auto insert = [&](int id, const TMXTBox3d& box) {
    boxes.emplace_back(id, box);
    service.Insert(box, id);
  };
  for (int id = 0; id < 2000; ++id) {
    const double x = at(random), y = at(random), z = at(random) / 4;
    insert(id, {x, y, z, x + size(random), y + size(random), z + size(random)});
  }
  service.BeginUpdate();
  for (int q = 0; q < 200; ++q) {
    const double x = at(random), y = at(random), z = at(random) / 4;
    // With x = 2000 the query spans 2000 to 3500 and the box inserted before pass 1 spans 3400 to
    // 3600. They meet, so pass 1 expects one id more than pass 0, and a cached answer that missed
    // the insert would fail.
    const TMXTBox3d query{x, y, z, x + 1500, y + 1500, z + 1500};
    for (int pass = 0; pass < 2; ++pass) {
      // Between the two passes an insert meets the cached answer.
      if (pass == 1) insert(5000 + q, {x + 1400, y, z, x + 1600, y + 100, z + 100});
      std::vector<IMXTList::TItem> expected;
      for (const auto& [id, box] : boxes)
        if (MXTBoxesMeet(box, query)) expected.push_back(id);
      auto ids = Ids(service.Query(query, true));
      // The expected ids come out ascending because boxes are inserted with growing ids; the order
      // of the service's answer is not part of this check.
      std::sort(ids.begin(), ids.end());
      ASSERT_EQ(ids, expected) << "query " << q << " pass " << pass;
    }
  }
}

}  // namespace
}  // namespace mxt::test
