/*
 * Checks when two compare items count as the same, how they join and what texts they show. A test
 * makes an element, wraps it in an adapter and hands that to the item factory, which picks the
 * item class. Adapters are made from plain element pointers, so the elements must outlive the
 * items. The test for matching openings is a global setting, and the test that sets it also
 * removes it. Handmade elements serve all but the last test, which opens the sample project.
 */
#include "compare/compare_item.h"

#include <gtest/gtest.h>

#include "compare/compare_fixture.h"
#include "compare/edo_adapter.h"
#include "geom/polygon.h"

namespace vpq {
namespace {

using test::FaceElement;

// The axis text ends up last in an item's text, as in "首层 L1 (10) 1/A".
std::shared_ptr<TVPQEdoAdapter> Adapter(mxt::TMXTElementDrawObj& edo, const std::string& axis) {
  auto adapter = TVPQEdoAdapterFactory::CreateAdapter(&edo);
  adapter->SetAxisText(axis);
  return adapter;
}

// A null adapter is allowed and gives the empty item.
std::shared_ptr<IORVAPQEDOCompareItem> Item(std::shared_ptr<IORVAPQEdoAdapter> adapter) {
  return TVPQEdoCompareItemFactory::CreateItem(std::move(adapter));
}

TEST(CompareItem, EmptyItemMatchesAnythingAndHasNoIndex) {
  test::TNamedElements model;
  auto empty = Item(nullptr);
  auto beam = Item(Adapter(model.Add(10, 1, 15, 1, "L1"), "1/A"));
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_EQ(empty->GetText(), "(-1) <>");
  EXPECT_EQ(empty->GetIndex(), -1);
  EXPECT_EQ(empty->GetNameText(), "");
  EXPECT_EQ(empty->GetDetailText(), "");
  // An empty item matches in both directions, but a null pointer below matches nothing: it is no
  // item at all.
  EXPECT_TRUE(empty->IsSameAs(beam.get()));
  EXPECT_TRUE(beam->IsSameAs(empty.get()));
  EXPECT_FALSE(beam->IsSameAs(nullptr));
  // An empty counting item reads the same.
  auto hole = FaceElement(0, 0, 500, 500, 24, {{"SectionTypeID", 1}, {"Width", 500}, {"Len", 500}});
  auto holes = Item(TVPQEdoAdapterFactory::CreateAdapter(hole.get()));
  // A slab hole gets the counting item class, and that class has to follow the rule for empty
  // items too.
  EXPECT_NE(dynamic_cast<TVPQSpecEdoCompareItem*>(holes.get()), nullptr);
  EXPECT_TRUE(holes->IsSameAs(empty.get()));
}

TEST(CompareItem, JoinedBeamsListEveryElementInJoiningOrder) {
  test::TNamedElements model;
  // L1 is drawn twice (EDOs 10 and 20 of element 1); L2 is another element.
  auto first = Item(Adapter(model.Add(10, 1, 15, 1, "L1"), "1/A"));
  // Element 1 exists already, so this adds a second drawn object on floor 2. The items are still
  // the same, as the shared element counts and not the floor.
  auto second = Item(Adapter(model.Add(20, 1, 15, 2, "L1"), "2/B"));
  auto other = Item(Adapter(model.Add(30, 3, 15, 1, "L2"), "3/C"));
  EXPECT_TRUE(first->IsSameAs(second.get()));
  EXPECT_FALSE(first->IsSameAs(other.get()));

  // Set before the join, so that the joined element has an index to take over.
  first->SetIndex(7);
  EXPECT_TRUE(first->Join(*second));
  // A repeated join still returns true, so the result does not tell whether anything was added;
  // the two adapters counted below do.
  EXPECT_TRUE(first->Join(*second));  // nothing twice
  EXPECT_EQ(first->GetText(), "首层 L1 (10) 1/A  +  第2层 L1 (20) 2/B");
  EXPECT_EQ(first->GetAdapters().size(), 2u);
  // The joined element takes the item's index.
  EXPECT_EQ(second->GetIndex(), 7);
  EXPECT_EQ(first->GetNameText(), "L1");
  first->SetIndex(9);
  // Setting the index after a join reaches every adapter of the item, so both change from 7 to 9.
  for (const auto& adapter : first->GetAdapters()) EXPECT_EQ(adapter->GetRelationIndex(), 9);

  // Joining into an empty item: the first element keeps its own index.
  auto empty = Item(nullptr);
  EXPECT_TRUE(empty->Join(*first));
  EXPECT_EQ(empty->GetIndex(), 9);
  EXPECT_EQ(empty->GetText(), first->GetText());
}

TEST(CompareItem, SlabHoleItemsCompareSections) {
  struct Case {
    const char* Name;
    test::TProps A, B;
    bool Same;
  };
  // Circles are compared by Len alone, so widths 300 and 900 do not matter. Rectangles need both
  // Len and Width equal in place, which makes 500 by 300 differ from 300 by 500. Sections of
  // different kinds differ even with equal numbers, and two custom sections match whatever their
  // numbers are.
  const Case cases[] = {
      {"circles of one Len, other widths",
       {{"SectionTypeID", 1}, {"Len", 500}, {"Width", 300}},
       {{"SectionTypeID", 1}, {"Len", 500}, {"Width", 900}},
       true},
      {"circles of other Len",
       {{"SectionTypeID", 1}, {"Len", 500}, {"Width", 300}},
       {{"SectionTypeID", 1}, {"Len", 600}, {"Width", 300}},
       false},
      {"rectangles alike",
       {{"SectionTypeID", 0}, {"Len", 500}, {"Width", 300}},
       {{"SectionTypeID", 0}, {"Len", 500}, {"Width", 300}},
       true},
      // Unlike the adapters' same-kind test, a turned rectangle is another size here.
      {"rectangles crosswise",
       {{"SectionTypeID", 0}, {"Len", 500}, {"Width", 300}},
       {{"SectionTypeID", 0}, {"Len", 300}, {"Width", 500}},
       false},
      {"rectangle and circle",
       {{"SectionTypeID", 0}, {"Len", 500}, {"Width", 500}},
       {{"SectionTypeID", 1}, {"Len", 500}, {"Width", 500}},
       false},
      {"custom sections",
       {{"SectionTypeID", 4}, {"Len", 1}, {"Width", 1}},
       {{"SectionTypeID", 4}, {"Len", 2}, {"Width", 2}},
       true},
  };
  for (const Case& c : cases) {
    // Both faces have the same outline, so only the properties can decide the result.
    auto a = FaceElement(0, 0, 100, 100, 24, c.A);
    auto b = FaceElement(0, 0, 100, 100, 24, c.B);
    auto itemA = Item(TVPQEdoAdapterFactory::CreateAdapter(a.get()));
    auto itemB = Item(TVPQEdoAdapterFactory::CreateAdapter(b.get()));
    EXPECT_EQ(itemA->IsSameAs(itemB.get()), c.Same) << c.Name;
  }
}

TEST(CompareItem, OpeningItemsAskTheOpeningTest) {
  auto door = FaceElement(0, 0, 900, 200, 4);
  auto window = FaceElement(0, 0, 900, 200, 5);
  auto hole = FaceElement(0, 0, 900, 200, 24, {{"SectionTypeID", 4}});
  auto doors = Item(TVPQEdoAdapterFactory::CreateAdapter(door.get()));
  auto windows = Item(TVPQEdoAdapterFactory::CreateAdapter(window.get()));
  auto holes = Item(TVPQEdoAdapterFactory::CreateAdapter(hole.get()));
  SetSameOpeningTest(nullptr);
  // With no opening test set, comparing a door with a window throws instead of quietly answering
  // false.
  EXPECT_THROW(doors->IsSameAs(windows.get()), base::Exception);
  int asked = 0;
  // Answers true only for a door first and a window second. The two opposite results below thus
  // show that the item asked passes its own adapter first.
  SetSameOpeningTest([&](IORVAPQEdoAdapter& a, IORVAPQEdoAdapter& b) {
    ++asked;
    return a.GetElementTypeID() == 4 && b.GetElementTypeID() == 5;
  });
  EXPECT_TRUE(doors->IsSameAs(windows.get()));
  EXPECT_FALSE(windows->IsSameAs(doors.get()));
  // A slab hole is never an opening of a wall.
  EXPECT_FALSE(doors->IsSameAs(holes.get()));
  // Two questions for three comparisons: the slab hole was turned down before the test was asked.
  EXPECT_EQ(asked, 2);
  // The lambda refers to the local counter, so it must not stay installed after this function
  // returns.
  SetSameOpeningTest(nullptr);
}

TEST(CompareItem, SectionTexts) {
  // Edge lengths: rounded to 3 decimals, shortest form, no separator after the last.
  geom::THVNPolygon2d triangle;
  for (geom::THVNVector2d p : {geom::THVNVector2d{0, 0}, {300, 0}, {0, 400}})
    triangle.AddLinePoint(p);
  // The last number is the edge back to the start: from (0,400) to (0,0) is 400, after the sides
  // of 300 and 500.
  EXPECT_EQ(VPQCompareItems::EdgeLengthsText(triangle.SaveToString()), "300,500,400");
  geom::THVNPolygon2d thin;
  for (geom::THVNVector2d p : {geom::THVNVector2d{0, 0}, {1.0 / 3, 0}, {1.0 / 3, 2.0005}})
    thin.AddLinePoint(p);
  // 1/3 becomes 0.333 and 2.0005 becomes 2.001. The closing edge is the root of 0.1111 + 4.0020,
  // about 2.0281, shown as 2.028.
  EXPECT_EQ(VPQCompareItems::EdgeLengthsText(thin.SaveToString()), "0.333,2.001,2.028");

  struct Case {
    int Type;
    test::TProps Props;
    const char* Text;
  };
  // Doors and windows read the opening sizes, slab holes Width and then Len. A circle shows its
  // width alone, and type 6 lists its sizes without a section kind. A section kind with no text of
  // its own, such as 9 or 3, gives an empty text, as does type 19.
  const Case cases[] = {
      {4,
       {{"SectionTypeID", 0}, {"OpeningWidth", 900}, {"OpeningHeight", 2100}},
       "矩形: B*H 900*2100"},
      {5, {{"SectionTypeID", 1}, {"OpeningWidth", 600}}, "圆形: R 600"},
      {7, {{"SectionTypeID", 9}}, ""},
      {6,
       {{"OpeningWidth", 2400}, {"OpeningHeight", 2100}, {"WinWidth", 1500}},
       "洞宽：2400 洞高：2100 窗宽：1500"},
      {24, {{"SectionTypeID", 0}, {"Width", 600}, {"Len", 800}}, "矩形: B*H 600*800"},
      {24, {{"SectionTypeID", 1}, {"Width", 500}}, "圆形: R 500"},
      {24, {{"SectionTypeID", 4}}, "自定义"},
      {24, {{"SectionTypeID", 3}}, ""},
      {19, {}, ""},
  };
  for (const Case& c : cases) {
    auto edo = FaceElement(0, 0, 100, 100, c.Type, c.Props);
    auto adapter = TVPQEdoAdapterFactory::CreateAdapter(edo.get());
    EXPECT_EQ(VPQCompareItems::SectionText(*adapter), c.Text) << c.Type;
  }
  // Ribbons: axis length and height, halves to the even neighbour.
  auto ribbon = test::LineElement({0, 0}, {2500.5, 0}, 9,
                                  {{"StartPtTopElev", 2400.5},
                                   {"EndPtTopElev", 2000},
                                   {"StartPtBottomElev", 400},
                                   {"EndPtBottomElev", 300}});
  // The length 2500.5 goes to 2500, and the height from 300 up to 2400.5, which is 2100.5, goes to
  // 2100. Rounding halves up would give 2501*2101.
  EXPECT_EQ(VPQCompareItems::SectionText(*TVPQEdoAdapterFactory::CreateAdapter(ribbon.get())),
            "2500*2100");
}

// ---- on the sample ----

using CompareItemOnSample = test::SampleComparison;

TEST_F(CompareItemOnSample, DoorsOfOneSizeCountAsOneItem) {
  auto container = Project->GetEdoContainerA();
  auto doors = container->GetAdaptersOnFloors("1,2", {4});
  // An ASSERT, since the first three doors are indexed next.
  ASSERT_GE(doors.size(), 3u);
  auto item = Item(doors[0]);
  ASSERT_NE(dynamic_cast<TVPQSpecEdoCompareItem*>(item.get()), nullptr);
  item->Join(*Item(doors[1]));
  item->Join(*Item(doors[2]));
  auto props = doors[0]->GetPropsAdapter();
  // The expected text is written for a rectangle, so a sample door of another section must stop
  // the test here.
  ASSERT_EQ(props->GetInt("SectionTypeID"), 0);
  const std::string section = "门[矩形: B*H " + std::to_string(props->GetInt("OpeningWidth")) +
                              "*" + std::to_string(props->GetInt("OpeningHeight")) + "]";
  EXPECT_EQ(item->GetNameText(), section);
  EXPECT_EQ(item->GetDetailText(), section);
  // Joined doors are counted as "* 3" behind one section text, where joined beams are listed one
  // by one.
  EXPECT_EQ(item->GetText(), doors[0]->GetFloorDescription() + " " + section + " * 3");
}

}  // namespace
}  // namespace vpq
