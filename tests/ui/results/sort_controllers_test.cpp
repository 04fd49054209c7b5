/*
 * Checks that the sort controllers order the element table and the summary table by the difference
 * or amplitude of one quantity. The fixture loads a small wall type into the grid provider,
 * registers the controllers in a list and points both sort parameters at 体积. A test sets the
 * parameters, lets PrepareQtySort turn them into a mode, passes that mode to a table sort and
 * compares the names that result. Preparation has to come first, because it also hands the
 * parameters to the controllers.
 */
#include "ui/results/sort_controllers.h"

#include <gtest/gtest.h>

#include "group_fixture.h"
#include "results_fixture.h"

namespace vpq::results {
namespace {

using test::TEDOSpec;
using test::TTree;
using Names = std::vector<std::string>;

// Wall type: floor 2 (element E0) listed before floor 1 (elements E1, E2, E3 in default
// order). 体积 of E1 6/4 + 4/1 (two drawn elements), E2 2/5, E3 4/1.
class SortControllers : public ::testing::Test {
 protected:
  void SetUp() override {
    Tree.Add(Spec(2, "E0", 0, 1, 1), true);
    Tree.Add(Spec(1, "E1", 1, 6, 4, "a"), true);
    Tree.Add(Spec(1, "E1", 1, 4, 1, "b"), false);
    Tree.Add(Spec(1, "E2", 2, 2, 5), true);
    Tree.Add(Spec(1, "E3", 3, 4, 1), true);
    // The groups move into the provider, so Tree is spent after this loop and Order() reads from
    // the provider instead.
    for (auto& type : Tree.Types) Provider.AddGroup(std::move(type));
    Provider.SetEntTypeGroup(Provider.FindGroup("墙"));
    RegisterQtySortControllers(List);
    Params.DiffSort.QtyName = Params.AmpSort.QtyName = "体积";
  }
  // The edo suffix tells apart the drawn elements of one element: E1 with "a" and "b" shares name
  // and order but gets the ids E1a and E1b, which Order() prints.
  static TEDOSpec Spec(std::int32_t floor, const std::string& name, std::int32_t order,
                       double audit, double submitted, const std::string& edo = "") {
    return {.FloorID = floor,
            .NameA = name,
            .NameB = name,
            .EDOIDsA = name + edo,
            .EDOIDsB = name + edo,
            .OrderA = order,
            .Qtys = {{"TJ", "体积", audit, submitted, 0}}};
  }
  // Element names per floor, and the drawn elements of E1.
  Names Order() const {
    Names names;
    for (const auto& floor : Provider.GetEntTypeGroup()->Children) {
      std::string text;
      for (const auto& element : floor->Children) {
        text += element->GetFirstRecord()->Rec.ElementNameA;
        if (element->GetFirstRecord()->Rec.ElementNameA == "E1")
          for (const auto* edo : element->Children)
            text += "(" + edo->GetFirstRecord()->Rec.EDOIDsA + ")";
      }
      names.push_back(text);
    }
    return names;
  }
  // Both parameter sets get the same direction, so the outcome depends on which of them is active.
  // The mode is worked out anew from Params on each call, which lets cases follow one another
  // without a reset.
  void Sort(bool diffActive, bool ampActive, bool descending) {
    Params.DiffSort.Active = diffActive;
    Params.AmpSort.Active = ampActive;
    Params.DiffSort.Descending = Params.AmpSort.Descending = descending;
    List.SortElementTable(Provider, PrepareQtySort(List, Params));
  }

  TTree Tree;
  TVPQEntReportQtyGridProvider Provider{vpq::test::ComparisonModel(), nullptr};
  TVPQQtySortControllers List;
  TVPQSortParamsContainer Params;
};

TEST_F(SortControllers, ElementTableSortsElementsAndDrawnElementsButNeverFloors) {
  // The cases share one provider, so each starts from the order the previous one left. The last
  // has to undo a descending amplitude order, and its Descending flag must have no effect while
  // neither sort is active.
  struct TCase {
    bool Diff, Amp, Descending;
    Names Expected;
  } cases[] = {
      // Differences: E1 5 (drawn elements a 2, b 3), E2 -3, E3 3.
      {true, false, false, {"E0", "E2E3E1(E1a)(E1b)"}},
      {true, false, true, {"E0", "E1(E1b)(E1a)E3E2"}},
      // Amplitudes: E1 100 % (a 50 %, b 300 %), E2 -60 %, E3 300 %.
      {false, true, false, {"E0", "E2E1(E1a)(E1b)E3"}},
      {false, true, true, {"E0", "E3E1(E1b)(E1a)E2"}},
      // Neither active: the default order comes back.
      {false, false, true, {"E0", "E1(E1a)(E1b)E2E3"}},
  };
  for (const auto& c : cases) {
    Sort(c.Diff, c.Amp, c.Descending);
    EXPECT_EQ(Order(), c.Expected) << c.Diff << c.Amp << c.Descending;
  }
}

TEST_F(SortControllers, PreparationChoosesTheModeAndHandsOverTheParameters) {
  struct TCase {
    bool Diff, Amp;
    std::int32_t Mode;
  } cases[] = {{true, true, kSortByDiff},
               {true, false, kSortByDiff},
               {false, true, kSortByAmp},
               {false, false, kSortNone}};
  for (const auto& c : cases) {
    Params.DiffSort.Active = c.Diff;
    Params.AmpSort.Active = c.Amp;
    EXPECT_EQ(PrepareQtySort(List, Params), c.Mode);
    EXPECT_EQ(List.Find("qtydiffsort")->Active, c.Diff);
    // Comparing addresses shows that the controller refers to Params itself, not to a copy, so
    // Params has to stay alive while the list is in use.
    EXPECT_EQ(List.Find("QtyDiffAmpSort")->GetSortParams(), &Params.AmpSort);
  }
  EXPECT_EQ(List.Find("QtySort"), nullptr);
  // No element type shown, an unknown mode: nothing to do.
  TVPQEntReportQtyGridProvider empty{vpq::test::ComparisonModel(), nullptr};
  List.SortElementTable(empty, kSortByDiff);
  List.SortElementTable(Provider, 7);
  // Neither call touched the loaded wall type, so it still has the order in which SetUp added it.
  EXPECT_EQ(Order(), (Names{"E0", "E1(E1a)(E1b)E2E3"}));
}

// The summary's element types by the totals of 体积: walls 10/5, columns 2/5; beams lack it
// and end last both ways.
TEST_F(SortControllers, SummaryTypesWithoutTheQuantityEndLast) {
  // The differences are 5 for walls and -3 for columns, the amplitudes 5/5 = 100 % and -3/5 = -60
  // %, so both measures put columns first ascending and walls first descending.
  TTree tree;
  tree.Add({.EntTypeID = 1, .EntTypeName = "墙", .Qtys = {{"TJ", "体积", 10, 5, 0}}}, true);
  tree.Add({.EntTypeID = 15, .EntTypeName = "梁", .Qtys = {{"MB", "模板面积", 1, 1, 1}}}, true);
  tree.Add({.EntTypeID = 25, .EntTypeName = "柱", .Qtys = {{"TJ", "体积", 2, 5, 0}}}, true);
  auto model = vpq::test::ComparisonModel();
  TVPQEntReportQtyGridProvider source{model, nullptr};
  for (auto& type : tree.Types) source.AddGroup(std::move(type));
  TVPQEntReportQtyGridSumDataProvider sum{model, [](auto&, auto&, auto&, auto) { return true; }};
  sum.SetGroupCode(8);
  struct TCase {
    bool Diff, Amp, Descending;
    Names Expected;
  } cases[] = {
      {true, false, false, {"柱", "墙", "梁"}},
      {true, false, true, {"墙", "柱", "梁"}},
      {false, true, true, {"墙", "柱", "梁"}},
      {false, false, false, {"柱", "梁", "墙"}},  // display order
  };
  for (const auto& c : cases) {
    Params.DiffSort.Active = c.Diff;
    Params.AmpSort.Active = c.Amp;
    Params.DiffSort.Descending = Params.AmpSort.Descending = c.Descending;
    // Passing true takes fresh copies from the source, so no case inherits the previous order. The
    // sort runs inside the build because the rows are filled from the sorted groups.
    sum.BuildData(source, true, [&] { List.SortSummaryTable(sum, PrepareQtySort(List, Params)); });
    Names rows;
    // Rows 0 and 1 are titles and the last row is the total, which leaves the type rows; column 1
    // holds the type name.
    for (std::int32_t r = 2; r < sum.GetRowCount() - 1; ++r) rows.push_back(sum.GetCellText(r, 1));
    EXPECT_EQ(rows, c.Expected) << c.Diff << c.Amp << c.Descending;
  }
}

}  // namespace
}  // namespace vpq::results
