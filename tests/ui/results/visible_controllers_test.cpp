#include "ui/results/visible_controllers.h"

#include <gtest/gtest.h>

#include "compare/room_relations.h"
#include "compare/work_row_kinds.h"
#include "group_fixture.h"
#include "results_fixture.h"
#include "ui/results/work_tree_fixture.h"

namespace vpq::results {
namespace {

using test::TEDOSpec;
using test::TTree;
using Strings = std::vector<std::string>;

// Wall type, 体积 per element:
//   floor 1: E1 (drawn elements 11: 1/1, 12: 0.00004/0), E2 (13: 2/1)
//   floor 2: E3 (14: 1/1), door E4 (15: 5/0, type 4 inside the wall type)
class ElementControllers : public ::testing::Test {
 protected:
  void SetUp() override {
    Tree.Add(Spec(1, "E1", "11", 1, 1), true);
    Tree.Add(Spec(1, "E1", "12", 0.00004, 0), false);
    Tree.Add(Spec(1, "E2", "13", 2, 1), true);
    Tree.Add(Spec(2, "E3", "14", 1, 1), true);
    Tree.Add(Spec(2, "E4", "15", 5, 0), true);
    Tree.EDOs.back()->Records.First()->Rec.ElementTypeID = 4;
    auto* root = Tree.Types[0].get();
    Provider.AddGroup(std::move(Tree.Types[0]));
    Provider.SetEntTypeGroup(root);
    RegisterElementVisibleControllers(List, &Relation);
  }
  static TEDOSpec Spec(std::int32_t floor, const std::string& name, const std::string& id,
                       double audit, double submitted) {
    return {.FloorID = floor,
            .NameA = name,
            .NameB = name,
            .EDOIDsA = id,
            .EDOIDsB = id,
            .Qtys = {{"TJ", "体积", audit, submitted, 0}, {"MJ", "面积", 1, 1, 1}}};
  }
  TVPQEntTypeCompareReportQtys& Root() { return *Provider.GetEntTypeGroup(); }
  // The rows the table shows (a hidden group hides its subtree): T for the type, floor ids,
  // element names, drawn-element ids.
  Strings Shown() {
    Strings shown;
    if (!Root().Visible) return shown;
    shown.push_back("T");
    for (const auto& floor : Root().Children) {
      if (!floor->Visible) continue;
      shown.push_back("F" + std::to_string(floor->GetFirstRecord()->Rec.Int1));
      for (const auto& element : floor->Children) {
        if (!element->Visible) continue;
        shown.push_back(element->GetFirstRecord()->Rec.ElementNameA);
        for (const auto* edo : element->Children)
          if (edo->Visible) shown.push_back(edo->GetFirstRecord()->Rec.EDOIDsA);
      }
    }
    return shown;
  }
  void ShowAll() {
    Root().Visible = true;
    for (auto& floor : Root().Children) {
      floor->Visible = true;
      for (auto& element : floor->Children) {
        element->Visible = true;
        for (auto* edo : element->Children) edo->Visible = true;
      }
    }
  }
  // The element frame's order: everything visible, parameters handed over, the list.
  Strings Apply() {
    ShowAll();
    PrepareElementVisibleControllers(List, Params);
    List.ApplyToGroups(Provider);
    return Shown();
  }
  void Diff(bool diffMode, std::uint8_t level, std::uint8_t op, double value,
            const std::string& qty = "体积") {
    auto& p = *Params.QtyDiff;
    p.Active = true;
    p.QtyName = qty;
    p.DiffMode = diffMode;
    (diffMode ? p.DiffLevel : p.AmpLevel) = level;
    (diffMode ? p.DiffOperator : p.AmpOperator) = op;
    (diffMode ? p.DiffValue : p.AmpValue) = value;
  }
  TVPQEDOCompareReportQtys& EDO(std::size_t i) { return *Tree.EDOs[i]; }

  TTree Tree;
  TVPQEntReportQtyGridProvider Provider{vpq::test::ComparisonModel(), nullptr};
  TVPQRoomFinishRelation Relation{nullptr};
  TVPQQtyVisibleControllers List;
  TVPQFilterParamsContainer Params;
  const Strings All{"T", "F1", "E1", "11", "12", "E2", "13", "F2", "E3", "14", "E4", "15"};
};

TEST_F(ElementControllers, NothingActiveChangesNothing) {
  EXPECT_EQ(Apply(), All);
  EDO(1).Visible = false;
  List.ApplyToGroups(Provider);
  EXPECT_FALSE(EDO(1).Visible);
  TVPQQtyVisibleControllers empty;
  empty.ApplyToGroups(Provider);
  EXPECT_FALSE(EDO(1).Visible);
  EXPECT_NE(List.Find("qtydifffilter"), nullptr);
  EXPECT_EQ(List.Find("Other"), nullptr);
}

TEST_F(ElementControllers, DifferenceFilterAssignsTheLevelsItCovers) {
  struct TCase {
    bool DiffMode;
    std::uint8_t Level, Op;
    double Value;
    Strings Shown;
  } cases[] = {
      // Elements with difference > 0: E1 (0.00004 rounds to 0) and E3 fail, floor 1 stays
      // for E2, floor 2 for the door E4.
      {true, 2, 0, 0, {"T", "F1", "E2", "13", "F2", "E4", "15"}},
      // Floors: 1 differs by 1.00004 -> 1, 2 by 5.
      {true, 1, 0, 1, {"T", "F2", "E3", "14", "E4", "15"}},
      {true, 1, 5, 1, {"T", "F2", "E3", "14", "E4", "15"}},
      {true, 1, 2, 1, {"T", "F1", "E1", "11", "12", "E2", "13"}},
      // Drawn elements equal to 0 (0.00004 shows as 0); the door (5 - 0) is never judged, E2
      // keeps no child.
      {true, 3, 2, 0, {"T", "F1", "E1", "11", "12", "F2", "E3", "14", "E4", "15"}},
      // Amplitudes as fractions: 0.00004/0 counts as 0/0, no change; 2/1 and 5/0 are 1.0.
      {false, 3, 2, 0, {"T", "F1", "E1", "11", "12", "F2", "E3", "14", "E4", "15"}},
      {false, 2, 2, 1, {"T", "F1", "E2", "13", "F2", "E4", "15"}},
      // Level 0 changes nothing.
      {true, 0, 0, 100, All},
  };
  for (const auto& c : cases) {
    Diff(c.DiffMode, c.Level, c.Op, c.Value);
    EXPECT_EQ(Apply(), c.Shown) << Params.QtyDiff->GetDescription();
  }
}

TEST_F(ElementControllers, DifferenceOnAMissingQuantityShowsWhatTheFinishFilterHid) {
  // Drawn elements 11 and 13 are finishes inside rooms on both sides.
  for (bool audit : {true, false}) {
    Relation.FinishRoomRelation(audit).Add(11, 100);
    Relation.FinishRoomRelation(audit).Add(13, 100);
  }
  Params.Room->Active = true;
  EXPECT_EQ(Apply(), (Strings{"T", "F1", "E1", "12", "F2", "E3", "14", "E4", "15"}));
  Diff(true, 2, 0, 0, "长度");
  EXPECT_EQ(Apply(), (Strings{"T", "F1", "E1", "12", "E2", "F2", "E3", "14", "E4", "15"}));
  // An id that is no number counts 0; an empty side passes.
  Params.QtyDiff->Active = false;
  EDO(3).Records.First()->Rec.EDOIDsA = "x,0,-1";
  EDO(3).Records.First()->Rec.EDOIDsB = "";
  EXPECT_EQ(Apply(), (Strings{"T", "F1", "E1", "12", "F2", "E4", "15"}));
}

TEST_F(ElementControllers, MarkAndReasonFilters) {
  Params.Mark->Active = true;
  EXPECT_EQ(Apply(), Strings{});
  // A marked drawn element keeps its parents; a marked element keeps itself.
  EDO(2).Records.First()->Rec.MarkColor = 2;
  Root().Children[1]->Children[0]->Records.First()->Rec.MarkColor = 3;
  EXPECT_EQ(Apply(), (Strings{"T", "F1", "E2", "13", "F2", "E3"}));
  EDO(2).Records.First()->Rec.MarkColor = 256;
  EXPECT_EQ(Apply(), (Strings{"T", "F2", "E3"}));

  Params.Mark->Active = false;
  Params.Reason->Active = true;
  Params.Reason->ReasonText = "不过滤";
  EXPECT_EQ(Apply(), All);
  // Drawn elements whose reason contains the text, elements by their own reason.
  EDO(0).Records.First()->Reason = "属性,做法";
  Root().Children[1]->Children[0]->Records.First()->Reason = "属性";
  Params.Reason->ReasonText = "属性";
  EXPECT_EQ(Apply(), (Strings{"T", "F1", "E1", "11", "F2", "E3"}));
  Params.Reason->ReasonText = "示意图";
  EXPECT_EQ(Apply(), Strings{});
}

// ---- bill and norm tables ----

class WorkControllers : public ::testing::Test {
 protected:
  void SetUp() override {
    Tree.BuildSample();
    RegisterWorkVisibleControllers(List, true, Flags);
  }
  Strings Shown(bool mark, const std::string& reason) {
    Flags.ShowAll();
    List.Find("MarkFilter")->Active = mark;
    auto* reasonFilter = static_cast<TVPQReasonQtyVisibleController*>(List.Find("ReasonFilter"));
    reasonFilter->Active = !reason.empty();
    reasonFilter->ReasonText = reason;
    List.ApplyToRecords(Tree.Pool);
    Strings keys;
    for (const auto& item : Tree.Items) {
      if (Flags.IsVisible(&item)) keys.push_back(item.Key);
      for (const auto* model : {&item.ModelA, &item.ModelB}) {
        if (Flags.IsVisible(model)) keys.push_back(model->Key);
        for (const auto* floor : model->Children) {
          if (Flags.IsVisible(floor)) keys.push_back(floor->Key);
          for (const auto* ent : floor->Children) {
            if (Flags.IsVisible(ent)) keys.push_back(ent->Key);
            for (const auto* edo : ent->Children)
              if (Flags.IsVisible(edo)) keys.push_back(edo->Key);
          }
        }
      }
    }
    return keys;
  }
  vpq::test::TBillTree Tree;
  TVPQWorkRowFlags Flags;
  TVPQQtyVisibleControllers List;
  const Strings All{"I1", "I1;0",  "F1", "E1",   "D1",    "D2", "E2",
                    "F2", "I1;-1", "I2", "I2;0", "I2;-1", "T1"};
};

TEST_F(WorkControllers, MarkFilterKeepsMarkedRowsAndHidesInputMethodsWithoutFloors) {
  EXPECT_EQ(Shown(false, ""), All);
  EXPECT_EQ(Shown(true, ""), Strings{});
  Tree.EDOs[1].MarkColor = 1;    // D2
  Tree.Floors[1].MarkColor = 2;  // F2
  Tree.Items[1].MarkColor = 3;   // I2, whose table input has a floor T1 without a mark
  EXPECT_EQ(Shown(true, ""), (Strings{"I1", "I1;0", "F1", "E1", "D2", "F2", "I2"}));
  // A drawn element of the other pass (a measure row under a plain item) keeps its flag and
  // does not count.
  Tree.EDOs[0].IsMeasureItem = true;
  Tree.EDOs[1].IsMeasureItem = true;
  EXPECT_EQ(Shown(true, ""), (Strings{"I1", "I1;0", "D1", "D2", "F2", "I2"}));
}

TEST_F(WorkControllers, ReasonFilter) {
  EXPECT_EQ(Shown(false, "不过滤"), All);
  // Drawn elements by their whole reason, elements by containment, floors and input methods
  // by what stays below them.
  Tree.EDOs[0].ReasonText = "属性";
  Tree.EDOs[1].ReasonText = "属性,做法";
  Tree.Ents[1].ReasonText = "做法,属性";
  EXPECT_EQ(Shown(false, "属性"), (Strings{"I1", "I1;0", "F1", "E1", "D1", "E2"}));
  // A work-item mismatch (the item's own reason) shows or hides an item with all its rows;
  // a mismatch flag on a drawn element alone does not.
  detail::TWorkKind<true>::WorkMismatch(Tree.EDOs[1]) = true;
  EXPECT_EQ(Shown(false, "做法不匹配"), Strings{});
  Tree.Items[0].ReasonText = "做法不匹配";
  EXPECT_EQ(Shown(false, "做法不匹配"),
            (Strings{"I1", "I1;0", "F1", "E1", "D1", "D2", "E2", "F2", "I1;-1"}));
  Tree.Items[0].ReasonText.clear();
  // Both filters: marks first, then reasons among what the marks kept.
  Tree.EDOs[0].MarkColor = 1;
  EXPECT_EQ(Shown(true, "属性"), (Strings{"I1", "I1;0", "F1", "E1", "D1"}));
}

// Under "做法不匹配" an item's rows follow its reason, except that the norm table leaves the
// drawn-element rows the comparison never analysed (table input) as they were.
template <bool Bill>
Strings NeverAnalysedUnderWorkMismatch(bool itemHasReason) {
  vpq::test::TWorkTreeOf<Bill> tree;
  tree.BuildSample();
  tree.EDOs[1].NotAnalysed = true;  // D2
  if (itemHasReason) tree.Items[0].ReasonText = "做法不匹配";
  TVPQWorkRowFlags flags;
  flags.SetVisible(&tree.EDOs[1], !itemHasReason);
  TVPQWorkReasonVisibleController<Bill> controller(flags);
  controller.ReasonText = "做法不匹配";
  controller.ApplyToRecords(tree.Pool);
  Strings shown;
  for (const auto& edo : tree.EDOs)
    if (flags.IsVisible(&edo)) shown.push_back(edo.Key);
  return shown;
}

TEST(WorkReasonController, NormTableLeavesDrawnRowsNeverAnalysedAsTheyWere) {
  EXPECT_EQ(NeverAnalysedUnderWorkMismatch<true>(false), Strings{});
  EXPECT_EQ(NeverAnalysedUnderWorkMismatch<true>(true), (Strings{"D1", "D2"}));
  EXPECT_EQ(NeverAnalysedUnderWorkMismatch<false>(false), Strings{"D2"});
  EXPECT_EQ(NeverAnalysedUnderWorkMismatch<false>(true), Strings{"D1"});
}

}  // namespace
}  // namespace vpq::results
