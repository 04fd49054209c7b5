/*
 * Checks the filter that hides bill rows by their difference or amplitude. Apply writes visibility
 * flags for the records of a pool, and the bind data, built on the same pool and flags, turns them
 * into the rows shown, so Rebuild must follow Apply. A condition tests one level; ancestors stay
 * while something below them passes, and a row with nothing to test below it keeps its flag.
 * Hand-made trees cover single rules, and random trees compare the filter with a separate walk.
 */
#include "ui/results/work_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ui/results/row_bind.h"
#include "ui/results/work_tree_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

class WorkFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    Tree.BuildSample();
    Tree.Ents[1].SubmittedQty = 3.5;  // E2: difference 1
  }
  // The frames' order: everything visible, the filter, then the rows.
  Strings Shown() {
    // Apply leaves some flags alone, so without this reset rows hidden by the previous case could
    // stay hidden.
    Flags.ShowAll();
    Filter.Apply();
    Bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
    Strings keys;
    for (const auto& row : Bind.Rows()) keys.push_back(row.GetRowKey());
    return keys;
  }
  void Set(bool diffMode, std::uint8_t level, std::uint8_t op, bool absolute, double value) {
    auto& p = Filter.Params();
    p.Active = true;
    p.DiffMode = diffMode;
    (diffMode ? p.DiffLevel : p.AmpLevel) = level;
    (diffMode ? p.DiffOperator : p.AmpOperator) = op;
    (diffMode ? p.DiffAbsolute : p.AmpAbsolute) = absolute;
    (diffMode ? p.DiffValue : p.AmpValue) = value;
  }

  test::TBillTree Tree;
  TVPQWorkRowFlags Flags;
  orva::TORVATreeView TreeView;
  TVPQWorkQtyFilter Filter{Tree.Pool, true, Flags};
  TVPQBillBindData Bind{Tree.Pool, Flags};
};

TEST_F(WorkFilter, KeepsRowsMeetingTheConditionAndTheirAncestors) {
  // Eleven rows, though the tree has thirteen records: the input methods I1;-1 and I2;0 have no
  // floors and give no row.
  const Strings all{"I1", "I1;0", "F1", "E1", "D1", "D2", "E2", "F2", "I2", "I2;-1", "T1"};
  // Level 0 tests items, 1 floors, 2 elements and 3 drawn elements. Operators 0 to 5 are >, <, =,
  // >=, <= and <>. With level 2 and > 0.6, E1 at 0.5 goes and takes D1 and D2 with it, while E2 at
  // 1 stays and keeps F1, I1;0 and I1.
  struct Case {
    bool diffMode;
    std::uint8_t level, op;
    bool absolute;
    double value;
    Strings shown;
  } cases[] = {
      // Floors F1, F2 differ by 1, T1 by 3.
      {true, 1, 0, true, 0.9, all},
      {true, 1, 0, true, 2, {"I2", "I2;-1", "T1"}},
      {true, 1, 1, false, 2, {"I1", "I1;0", "F1", "E1", "D1", "D2", "E2", "F2"}},
      // Elements E1 0.5, E2 1; floors without elements keep their flag.
      {true, 2, 0, true, 0.6, {"I1", "I1;0", "F1", "E2", "F2", "I2", "I2;-1", "T1"}},
      // Drawn elements D1 0.5, D2 0.
      {true, 3, 2, false, 0, {"I1", "I1;0", "F1", "E1", "D2", "E2", "F2", "I2", "I2;-1", "T1"}},
      // Items by amplitude: I1 25 %, I2 100 % (submitted zero).
      {false, 0, 0, true, 0.5, {"I2", "I2;-1", "T1"}},
      {false, 0, 4, true, 0.25, {"I1", "I1;0", "F1", "E1", "D1", "D2", "E2", "F2"}},
      {false, 0, 6, true, 0, {}},  // an unknown operator never holds
      {true, 7, 0, true, 0, all},  // a level without tree level tests nothing
  };
  for (const auto& c : cases) {
    Set(c.diffMode, c.level, c.op, c.absolute, c.value);
    const Strings shown = Shown();
    EXPECT_EQ(shown, c.shown) << Filter.Params().GetDescription();
  }
}

// F12 differs by 12 and passes > 10, F5 differs by 5 and fails. The item stays because of F12; its
// own 17 is not what this level tests.
TEST_F(WorkFilter, FloorLevelKeepsTheItemMixedAndHidesTheFailingFloor) {
  test::TBillTree tree;
  auto& item = tree.AddItem("I", 17, 0);
  tree.AddFloor(item.ModelA, "F12", 12, 0);
  tree.AddFloor(item.ModelA, "F5", 5, 0);
  TVPQWorkQtyFilter filter(tree.Pool, true, Flags);
  filter.SetTreeView(&TreeView);
  // Fields not named here take their defaults: difference mode, operator > and absolute values.
  filter.Params() = {.Active = true, .DiffLevel = 1, .DiffValue = 10};
  filter.Apply();
  EXPECT_TRUE(Flags.IsVisible(&item));
  EXPECT_TRUE(Flags.IsVisible(&item.ModelA));
  EXPECT_TRUE(Flags.IsVisible(&tree.Floors[0]));
  EXPECT_FALSE(Flags.IsVisible(&tree.Floors[1]));
  const auto nodes = TreeView.Nodes();
  // The tree view keeps the failing floor as a node, so item, input method, F12 and F5 make four.
  // State 2 belongs to the item, whose floors are mixed.
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0]->StateIndex, 2);
  EXPECT_EQ(nodes[1]->Text, "绘图输入");
  EXPECT_EQ(nodes[3]->Text, "5");

  // Amplitude fractions: submitted 0 and audited 3 passes > 0.5; both 0 fails.
  test::TBillTree zeros;
  auto& three = zeros.AddItem("3", 3, 0);
  auto& none = zeros.AddItem("0", 0, 0);
  TVPQWorkQtyFilter amp(zeros.Pool, true, Flags);
  // Tests items, the default level. The limit is a fraction: 3 against 0 counts as 1.0, and 0
  // against 0 as 0.
  amp.Params() = {.Active = true, .DiffMode = false, .AmpValue = 0.5};
  amp.Apply();
  EXPECT_TRUE(Flags.IsVisible(&three));
  EXPECT_FALSE(Flags.IsVisible(&none));
}

TEST_F(WorkFilter, ComparesTheDisplayedRoundedValue) {
  test::TBillTree tree;
  auto& tiny = tree.AddItem("tiny", 3.00004, 3);
  auto& small = tree.AddItem("small", 3.00006, 3);
  TVPQWorkQtyFilter filter(tree.Pool, true, Flags);
  filter.Params() = {.Active = true, .DiffOperator = 2, .DiffAbsolute = false};
  filter.Apply();
  EXPECT_TRUE(Flags.IsVisible(&tiny)) << "0.00004 shows as 0";
  EXPECT_FALSE(Flags.IsVisible(&small)) << "0.00006 shows as 0.0001";
  // The first Apply left tiny visible, so this step also shows that Apply clears a flag by itself.
  filter.Params().DiffOperator = 0;
  filter.Apply();
  EXPECT_FALSE(Flags.IsVisible(&tiny)) << "0.00004 fails > 0";
}

// A drawn element the comparison never analysed fails at drawn-element level whatever its
// value; levels above do not test it, so it keeps its flag there.
TEST_F(WorkFilter, ADrawnElementNeverAnalysedIsHiddenAtDrawnElementLevel) {
  // At level 3 D2 goes but D1 still keeps E1. Without this mark D2 would pass, as its difference 0
  // meets >= 0.
  Tree.EDOs[1].NotAnalysed = true;  // D2, difference 0
  const struct {
    std::uint8_t Level;
    Strings Shown;
  } cases[] = {
      {3, {"I1", "I1;0", "F1", "E1", "D1", "E2", "F2", "I2", "I2;-1", "T1"}},
      {2, {"I1", "I1;0", "F1", "E1", "D1", "D2", "E2", "F2", "I2", "I2;-1", "T1"}},
  };
  for (const auto& c : cases) {
    Set(true, c.Level, 3, true, 0);  // |difference| >= 0 holds everywhere
    EXPECT_EQ(Shown(), c.Shown) << int(c.Level);
  }
}

TEST_F(WorkFilter, InactiveFilterChangesNoFlag) {
  // No item differs by more than 100, so the active filter hides everything; the eleven rows after
  // Reset then show that it is off.
  Set(true, 0, 0, true, 100);
  EXPECT_EQ(Shown(), Strings{});
  Filter.Reset();
  EXPECT_EQ(Shown().size(), 11u);
}

// Random trees, element level: the rows shown are those a direct walk picks (an element
// passes on its rounded difference; a floor or item stays while any element below passes, or
// when it has nothing at that level below it).
TEST(WorkFilterRandom, ElementLevelAgreesWithADirectWalk) {
  std::mt19937 random(40);
  std::uniform_int_distribution<int> count(0, 3), qty(0, 40);
  for (int round = 0; round < 30; ++round) {
    test::TBillTree tree;
    int n = 0;
    auto key = [&n] { return std::to_string(n++); };
    // Eighths from 0 to 5 plus 0, 0.00003 or 0.00006. Two such values can differ by 0.00003, which
    // rounds to 0, or by 0.00006, which rounds to 0.0001.
    auto q = [&] { return qty(random) / 8.0 + (qty(random) % 3) * 0.00003; };
    for (int i = count(random) + 1; i > 0; --i) {
      auto& item = tree.AddItem(key(), q(), q());
      for (auto* model : {&item.ModelA, &item.ModelB})
        for (int f = count(random); f > 0; --f) {
          auto& floor = tree.AddFloor(*model, key(), q(), q());
          for (int e = count(random); e > 0; --e) tree.AddEnt(floor, key(), q(), q());
        }
    }
    // Six operators and five thresholds share no common factor, so the 30 rounds meet each pair
    // exactly once, with thresholds from 0 to 2.
    const std::uint8_t op = static_cast<std::uint8_t>(round % 6);
    const double threshold = (round % 5) * 0.5;
    TVPQWorkRowFlags flags;
    TVPQWorkQtyFilter filter(tree.Pool, true, flags);
    filter.Params() = {.Active = true,
                       .DiffLevel = 2,
                       .DiffOperator = op,
                       .DiffAbsolute = false,
                       .DiffValue = threshold};
    filter.Apply();
    TVPQBillBindData bind(tree.Pool, flags);
    bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);

    auto passes = [&](const auto& r) {
      const double diff = std::round((r.AuditQty - r.SubmittedQty) * 1e4) / 1e4;
      return WorkConditionHolds(diff, op, threshold);
    };
    Strings expected;
    for (auto& item : tree.Items) {
      Strings rows{item.Key};
      bool anyFloor = false, anyPass = false;
      for (auto* model : {&item.ModelA, &item.ModelB}) {
        if (model->Children.empty()) continue;
        // Added before its floors are judged: if the item stays, this input method stays even when
        // all its own floors fail.
        rows.push_back(model->Key);
        for (auto* floor : model->Children) {
          anyFloor = true;
          Strings ents;
          for (auto* ent : floor->Children)
            if (passes(*ent)) ents.push_back(ent->Key);
          if (floor->Children.empty() || !ents.empty()) {
            anyPass = true;
            rows.push_back(floor->Key);
            rows.insert(rows.end(), ents.begin(), ents.end());
          }
        }
      }
      // The rows are held back until here because an item is judged by the floors of both input
      // methods together.
      if (!anyFloor || anyPass) expected.insert(expected.end(), rows.begin(), rows.end());
    }
    Strings shown;
    for (const auto& row : bind.Rows()) shown.push_back(row.GetRowKey());
    EXPECT_EQ(shown, expected) << "round " << round;
  }
}

TEST(WorkFilterDescription, ModeColumnAndConditionTexts) {
  TVPQWorkRowFlags flags;
  TVPQTempWorkDataPool pool;
  TVPQWorkQtyFilter filter(pool, false, flags);
  EXPECT_EQ(filter.GetDescription(true), "过滤");
  // The default settings are in difference mode, so the amplitude text stays the neutral 过滤.
  filter.Params().Active = true;
  EXPECT_EQ(filter.GetDescription(true), "|子目| > 0");
  EXPECT_EQ(filter.GetDescription(false), "过滤");
  struct Case {
    TVPQWorkQtyFilterSettings params;
    const char* text;
  } cases[] = {
      {{.Active = true, .DiffMode = false, .AmpLevel = 1, .AmpValue = 0.1}, "|楼层| > 10%"},
      {{.Active = true, .DiffLevel = 2, .DiffOperator = 3, .DiffAbsolute = false, .DiffValue = 5},
       "构件>= 5"},
      {{.Active = true, .DiffLevel = 3, .DiffOperator = 5, .DiffValue = -2.5}, "|图元| <> 2.5"},
  };
  // Bars mark absolute values, and the limit then loses its sign too, so -2.5 reads 2.5. An
  // amplitude limit is a fraction shown in percent: 0.1 reads 10%.
  for (const auto& c : cases) {
    filter.Params() = c.params;
    EXPECT_EQ(filter.GetDescription(c.params.DiffMode), c.text);
  }
}

}  // namespace
}  // namespace vpq
