/*
 * Exercises the rules for elements drawn over one another: which part each keeps and how the
 * result is written back. The tests go from plain interval subtraction to column finishes cut by
 * height, wall finish elevations, overlapping slab outlines and the cells left of a wall finish
 * band. Elements are built in memory with TSplitValues, which the test and the element share, so
 * texts written by a split can be read straight from the map. Lengths and shape coordinates are in
 * millimetres, while elevation texts are in metres.
 */
#include "model/elements/element_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "geom/intersect.h"
#include "model/core/check_error_list.h"
#include "model/core/services_fixture.h"
#include "model/elements/column_elements.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/floor_finish_elements.h"
#include "model/elements/generic_elements.h"
#include "model/elements/slab_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;
using MXTEDOSplit::TInterval;

// Texts read as stored and written back, so that what a split writes can be read.
class TSplitValues : public TMapPropValues {
 public:
  // A name without a stored text gives an empty string, so an absent text and an empty one look
  // the same here; HasField tells them apart.
  std::string GetStoredString(std::string_view name) const override {
    auto it = Texts.find(name);
    return it == Texts.end() ? std::string() : it->second;
  }
  // A field exists if it has a text or if the base map knows it, so numeric fields such as
  // Thickness stay visible.
  bool HasField(std::string_view name) const override {
    return Texts.count(name) || TMapPropValues::HasField(name);
  }
  // Overwrites or adds the text only. Numbers held in the base maps are not recalculated, so tests
  // check a split through Texts.
  void SetString(std::string_view name, std::string_view value) override {
    Texts[std::string(name)] = std::string(value);
  }
  // The transparent comparator lets find and count take a string_view without building a string.
  // The map is public so that tests can fill it and compare it as a whole.
  std::map<std::string, std::string, std::less<>> Texts;
};

TEST(ElementSplit, FreePartsAreWhatNoTakenIntervalCovers) {
  struct TCase {
    const char* Name;
    std::vector<TInterval> Taken, Free;
  };
  for (const auto& c : std::vector<TCase>{
           {"none", {}, {{0, 1500}}},
           {"overlap below", {{0, 1000}}, {{1000, 1500}}},
           {"middle", {{500, 1000}}, {{0, 500}, {1000, 1500}}},
           {"all", {{-100, 2000}}, {}},
           {"unsorted, reversed",
            {{1400, 1200}, {100, 300}},
            {{0, 100}, {300, 1200}, {1400, 1500}}},
           {"touching ends", {{1500, 2000}, {-500, 0}}, {{0, 1500}}},
       }) {
    // Free parts come back in ascending order whatever the order of the input. For the reversed
    // case, 1400 to 1200 counts as 1200 to 1400, and together with 100 to 300 it leaves 0-100,
    // 300-1200 and 1400-1500. Intervals that only touch 0 or 1500 remove nothing and leave no
    // zero-length part.
    EXPECT_EQ(MXTEDOSplit::FreeParts(0, 1500, c.Taken), c.Free) << c.Name;
  }
}

// Builds a column or column finish of class T on the same 500 x 500 section. The parent is passed
// as a plain pointer and stays owned by the caller; in the test below the column is declared
// first, so it is destroyed after its finishes.
template <class T>
std::unique_ptr<T> OnColumn(int type, std::map<std::string, std::string, std::less<>> texts,
                            std::map<std::string, double, std::less<>> floats,
                            TMXTElementDrawObj* parent = nullptr) {
  auto values = std::make_shared<TSplitValues>();
  values->Texts = std::move(texts);
  values->Floats = std::move(floats);
  // The shape gets the address of the section, which works because Square500 returns a
  // function-local static and not a temporary.
  auto shape = std::make_unique<TMXTPointShape>(&Square500(), THVNVector2d(0, 0));
  auto edo = std::make_unique<T>();
  // The type is set before Create, so it is already in place when the shape, values and parent are
  // attached.
  edo->SetElementTypeID(type);
  edo->Create(parent, std::move(shape), values);
  return edo;
}

// The first finish takes 0 to 1 m and the second wants 0.5 to 1.5 m, so 1 to 1.5 m is left. On a
// column from 0 to 3 m that is the column bottom plus 1 and the column top minus 1.5.
TEST(ElementSplit, ColumnFinishDrawnOverAnotherKeepsTheFreeHeightAsColumnTexts) {
  auto column = OnColumn<TMXTColumnEDO>(25, {{"TopElev", "3"}, {"BottomElev", "0"}},
                                        {{"TopElev", 3000}, {"BottomElev", 0}});
  auto first = OnColumn<TMXTIsolatedColumnFinishEDO>(39, {{"TopElev", "1"}, {"BottomElev", "0"}},
                                                     {}, column.get());
  auto second = OnColumn<TMXTIsolatedColumnFinishEDO>(
      39, {{"TopElev", "1.5"}, {"BottomElev", "0.5"}}, {}, column.get());
  // The result is the number of free parts, and the remaining height is written into the second
  // finish itself.
  EXPECT_EQ(TMXTEDOSplitHelper::CutByHeight(*second, {first.get()}), 1);
  // The cast holds because OnColumn gives each element a TSplitValues. Binding by reference reads
  // the element's own map.
  auto& texts = static_cast<TSplitValues&>(*second->GetPropValues()).Texts;
  EXPECT_EQ(texts["BottomElev"], "柱底标高+1");
  EXPECT_EQ(texts["TopElev"], "柱顶标高-1.5");
  // A finish wholly inside another has no free part.
  auto inner = OnColumn<TMXTIsolatedColumnFinishEDO>(
      39, {{"TopElev", "0.8"}, {"BottomElev", "0.2"}}, {}, column.get());
  EXPECT_EQ(TMXTEDOSplitHelper::CutByHeight(*inner, {first.get()}), 0);
}

// A text is written only where an end differs from the wall. With tops at 2700 and 3000, the start
// is 300 mm under the wall top and becomes -0.3, while the end matches the wall and gets no text.
TEST(ElementSplit, WallFinishElevationsAreWrittenRelativeToTheWall) {
  struct TCase {
    double StartBottom, EndBottom, StartTop, EndTop;
    std::map<std::string, std::string, std::less<>> Texts;
  };
  // The wall stands from 0 to 3000.
  for (const auto& c : std::vector<TCase>{
           {0, 0, 3000, 3000, {}},
           {150,
            150,
            3000,
            3000,
            {{"StartPtBottomElev", "墙底标高+0.15"}, {"EndPtBottomElev", "墙底标高+0.15"}}},
           {0,
            200,
            2700,
            3000,
            {{"EndPtBottomElev", "墙底标高+0.2"}, {"StartPtTopElev", "墙顶标高-0.3"}}},
           {100, 100, 100, 100, {}},  // no height: nothing written
       }) {
    auto wall = std::make_unique<TMXTPlainModelEdo>();
    wall->SetElementTypeID(0);
    wall->Create(
        nullptr,
        std::make_unique<TTestLineShape>(THVNVector2d(0, 0), THVNVector2d(4000, 0), 240, 0, 3000),
        std::make_shared<TSplitValues>());
    // The test keeps its own pointer to the values so that it can read them after the element has
    // taken its share.
    auto values = std::make_shared<TSplitValues>();
    auto finish = std::make_unique<TMXTPlainModelEdo>();
    finish->SetElementTypeID(36);
    finish->Create(wall.get(),
                   std::make_unique<TTestLineShape>(THVNVector2d(0, 120), THVNVector2d(4000, 120),
                                                    20, 0, 3000),
                   values);
    MXTEDOSplit::UpdateElevations(*finish, true, true, c.StartBottom, c.EndBottom, c.StartTop,
                                  c.EndTop);
    // Comparing whole maps also catches a text written for an end that should have been left
    // alone.
    EXPECT_EQ(values->Texts, c.Texts) << c.StartBottom << "/" << c.EndBottom;
  }
}

// Each box is given as x1, y1, x2, y2 and becomes one polygon of a single outline, whose ownership
// passes to the shape.
std::unique_ptr<TMXTSlabEDO> SplitSlab(std::vector<std::array<double, 4>> boxes) {
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  for (const auto& b : boxes) outline->Add(geom::THVNPolygon2d::FromBox({b[0], b[1], b[2], b[3]}));
  auto shape = std::make_unique<TMXTFaceShape>();
  shape->SetOutline(std::move(outline));
  auto values = std::make_shared<TSplitValues>();
  values->Texts = {{"TopElev", "3"}};
  values->Integers = {{"Thickness", 120}};
  auto slab = std::make_unique<TMXTSlabEDO>();
  slab->SetElementTypeID(19);
  slab->Create(nullptr, std::move(shape), values);
  return slab;
}

// Summing signed areas gives the net face: a 6000 x 4000 slab with a 2000 x 2000 hole yields 24 -
// 4 = 20.
double Area(const TMXTElementDrawObj& edo) {
  const auto* outline = edo.GetShape()->GetOutline();
  double area = 0;
  for (int i = 0; i < outline->GetCount(); ++i) area += outline->GetItems(i).Area();
  return area / 1e6;  // m², holes negative
}

// A partial overlap trims the new slab: from 3000 to 9000 it keeps 6000 to 9000, or 12 m². A new
// slab wholly inside stays whole and is cut out of the old one. One that would fall into two parts
// is refused, and both slabs keep their full areas of 16 and 24 m².
TEST(ElementSplit, SlabDrawnOverAnotherKeepsItsOwnPartOrPunchesAHole) {
  struct TCase {
    const char* Name;
    std::array<double, 4> New;
    double NewArea, OldArea;  // m² afterwards
    int OldPolygons;
    bool Refused;
  };
  // The older slab: 6000 x 4000.
  for (const auto& c : std::vector<TCase>{
           {"half over", {3000, 0, 9000, 4000}, 12, 24, 1, false},
           {"inside", {2000, 1000, 4000, 3000}, 4, 20, 2, false},
           {"inside at an edge", {0, 1000, 2000, 3000}, 4, 20, 1, false},
           {"across, two parts left", {-1000, 1000, 7000, 3000}, 16, 24, 1, true},
           {"elsewhere", {7000, 0, 9000, 4000}, 8, 24, 1, false},
       }) {
    SCOPED_TRACE(c.Name);
    auto old = SplitSlab({{0, 0, 6000, 4000}});
    auto slab = SplitSlab({c.New});
    TMXTCheckEDOErrList errors;
    TMXTEDOSplitHelper::SplitFaceByOverlaps(*slab, {old.get()}, &errors);
    EXPECT_NEAR(Area(*slab), c.NewArea, 1e-6);
    EXPECT_NEAR(Area(*old), c.OldArea, 1e-6);
    // The count separates two results of equal area: a hole adds a second polygon, while a cut at
    // the edge only notches the first. Both leave 20 m².
    EXPECT_EQ(old->GetShape()->GetOutline()->GetCount(), c.OldPolygons);
    EXPECT_EQ(errors.GetMessages(), c.Refused ? std::vector<std::string>{kMsgNoSplitIntoMany}
                                              : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

// What an older wall finish band keeps around a newer one: cut vertically at every corner
// (a dado also horizontally), each cell with its bottoms and tops at both ends.
TEST(ElementSplit, BandLeftByANewerFinishFallsIntoCells) {
  // The two arrays use different orders: Newer follows the corner order of FromBox, while Cells
  // puts both horizontal limits before the heights.
  struct TCase {
    const char* Name;
    std::array<double, 4> Newer;  // from, bottom, to, top
    bool BothWays;
    std::vector<std::array<double, 4>> Cells;  // from, to, bottom, top (level cells)
  };
  // Cuts fall at 1000 and 3000 along the band. A window from 1000 to 2000 high leaves one cell on
  // each side and two in the middle; cutting both ways splits each side into three, giving 3 + 2 +
  // 3 = 8.
  for (const auto& c : std::vector<TCase>{
           {"full height in the middle",
            {1000, 0, 3000, 3000},
            false,
            {{0, 1000, 0, 3000}, {3000, 4000, 0, 3000}}},
           {"window in the middle",
            {1000, 1000, 3000, 2000},
            false,
            {{0, 1000, 0, 3000},
             {1000, 3000, 0, 1000},
             {1000, 3000, 2000, 3000},
             {3000, 4000, 0, 3000}}},
           {"dado around a window",
            {1000, 1000, 3000, 2000},
            true,
            {{0, 1000, 0, 1000},
             {0, 1000, 1000, 2000},
             {0, 1000, 2000, 3000},
             {1000, 3000, 0, 1000},
             {1000, 3000, 2000, 3000},
             {3000, 4000, 0, 1000},
             {3000, 4000, 1000, 2000},
             {3000, 4000, 2000, 3000}}},
       }) {
    SCOPED_TRACE(c.Name);
    geom::THVNMultiPolygon2d band, newer;
    band.Add(geom::THVNPolygon2d::FromBox({0, 0, 4000, 3000}));
    newer.Add(geom::THVNPolygon2d::FromBox({c.Newer[0], c.Newer[1], c.Newer[2], c.Newer[3]}));
    bool ok = true;
    const auto rest =
        geom::THVNIntersectFunc2d::SubPolygon(band, newer, nullptr, geom::kTolerance, &ok);
    // The remainder is used only if the subtraction reports success; otherwise the cells would be
    // built from an unusable outline.
    ASSERT_TRUE(ok);
    std::vector<std::array<double, 4>> got;
    for (const auto& cell : TMXTEDOSplitHelper::BandCells(rest, c.BothWays)) {
      // The boxes are axis-aligned, so both ends of a cell must agree. That is why the start
      // values alone go into the comparison below.
      EXPECT_NEAR(cell.StartBottom, cell.EndBottom, 1e-6);
      EXPECT_NEAR(cell.StartTop, cell.EndTop, 1e-6);
      got.push_back({cell.From, cell.To, cell.StartBottom, cell.StartTop});
    }
    // Sorts by from, to, bottom and top, the order in which the expected cells are listed, so the
    // test does not depend on the order BandCells returns.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.Cells);
  }
}

}  // namespace
}  // namespace mxt::test
