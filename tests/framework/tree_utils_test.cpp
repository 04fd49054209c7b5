/*
 * Runs the tree helpers of ORVATreeUtils on a small fixed tree and compares the outcome as a
 * string of node texts in display order. Each helper changes the view in place, so cases that must
 * not affect one another build their own tree. The last test puts an answering dialog service in
 * place of the real one and reads from its records how ORVAMessage asked.
 */
#include "framework/tree_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dialogs.h"

namespace orva {
namespace {

// r1 { a { a1 a2 } b } r2 { c } r3 ; every branch has a leaf at level 2 except r2/c and b.
struct TTree {
  TORVATreeView View;
  TTree() {
    // Levels count from 0 at the roots: a, b and c are at level 1, a1 and a2 at level 2. r3 is a
    // root without children.
    TORVATreeNode* r1 = View.AddRoot("r1");
    TORVATreeNode* a = r1->AddChild("a");
    a->AddChild("a1");
    a->AddChild("a2");
    r1->AddChild("b");
    View.AddRoot("r2")->AddChild("c");
    View.AddRoot("r3");
  }
  std::string Texts() const {
    std::string out;
    for (const TORVATreeNode* node : View.Nodes()) out += node->Text + " ";
    return out;
  }
  std::string ExpandedTexts() const {
    std::string out;
    for (const TORVATreeNode* node : View.Nodes()) {
      if (node->Expanded()) out += node->Text + " ";
    }
    return out;
  }
};

TEST(TreeUtilsTest, NodesComeInDisplayOrder) {
  TTree tree;
  EXPECT_EQ(tree.Texts(), "r1 a a1 a2 b r2 c r3 ");
}

TEST(TreeUtilsTest, PruneToLevelDeletesLeavesAndBranchesItEmpties) {
  struct TCase {
    int Level;
    std::string Left;
  };
  // Leaves at the given level or above it go, and so does a parent that loses its last child.
  // Level 0 takes only r3; level 2 takes a1 and a2, then a and r1 in turn, leaving nothing.
  const std::vector<TCase> cases = {
      {-1, "r1 a a1 a2 b r2 c r3 "},
      {0, "r1 a a1 a2 b r2 c "},
      // b and c go, then r2 which c left empty; a keeps its leaves of level 2.
      {1, "r1 a a1 a2 "},
      {2, ""},
  };
  for (const TCase& c : cases) {
    TTree tree;
    ORVATreeUtils::PruneToLevel(tree.View, c.Level);
    EXPECT_EQ(tree.Texts(), c.Left) << "level " << c.Level;
    // An update begun on the view but not ended would leave this count above zero.
    EXPECT_EQ(tree.View.UpdateCount(), 0);
    const auto nodes = tree.View.Nodes();
    EXPECT_EQ(tree.View.Selected(), nodes.empty() ? nullptr : nodes.front());
    EXPECT_EQ(tree.View.TopItem(), nodes.empty() ? nullptr : nodes.front());
  }
  TORVATreeView empty;
  ORVATreeUtils::PruneToLevel(empty, 3);
  EXPECT_EQ(empty.Selected(), nullptr);
}

TEST(TreeUtilsTest, SetAllCheckStatesReachesEveryNodeAndSelectsTheFirst) {
  TTree tree;
  // Starts from the last node, so a selection on the first can only come from the call.
  tree.View.Select(tree.View.Nodes().back());
  ORVATreeUtils::SetAllCheckStates(tree.View, 1);
  for (const TORVATreeNode* node : tree.View.Nodes()) EXPECT_EQ(node->StateIndex, 1);
  EXPECT_EQ(tree.View.Selected(), tree.View.Nodes().front());
}

TEST(TreeUtilsTest, ExpandOpensOneLevelPerCallAndCollapseClosesTheDeepest) {
  TTree tree;
  // The first call opens the roots that have children, the second opens a, and the third finds
  // nothing more to open. r3 has no children and never appears.
  const std::vector<std::string> opening = {"r1 r2 ", "r1 a r2 ", "r1 a r2 "};
  for (const std::string& expected : opening) {
    ORVATreeUtils::ExpandNextLevel(tree.View);
    EXPECT_EQ(tree.ExpandedTexts(), expected);
  }
  // The first call closes a and r2 together, although their levels differ: neither has an open
  // child. r1 still has a open below it and closes on the second call.
  const std::vector<std::string> closing = {"r1 ", "", ""};
  for (const std::string& expected : closing) {
    ORVATreeUtils::CollapseLastLevel(tree.View);
    EXPECT_EQ(tree.ExpandedTexts(), expected);
  }
}

TEST(TreeUtilsTest, DeriveCheckStateTakesTheCommonStateElsePartly) {
  struct TCase {
    std::vector<int> Children;
    int Expected;
  };
  const std::vector<TCase> cases = {
      {{1, 1, 0}, 2}, {{1, 1, 1}, 1}, {{0, 0}, 0}, {{2, 2}, 2}, {{0, 1}, 2}, {{}, 1}};
  for (const TCase& c : cases) {
    TORVATreeView view;
    TORVATreeNode* parent = view.AddRoot("p");
    // Set beforehand for the case without children, where the parent must keep the state it had.
    // Otherwise equal children pass their state up and differing ones give 2.
    parent->StateIndex = 1;
    for (int state : c.Children) parent->AddChild("c")->StateIndex = state;
    ORVATreeUtils::DeriveCheckState(*parent);
    EXPECT_EQ(parent->StateIndex, c.Expected) << c.Children.size() << " children";
  }
}

TEST(TreeUtilsTest, MessageBoxAsksWithTheProgramsConventions) {
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  dialogs->QueueAnswer(base::kMrYes);
  EXPECT_EQ(ORVAMessage::ShowMessageBox("继续？", true, 2), base::kMrYes);
  // The number 7 matches no default button, so the flags checked below carry none. No answer is
  // queued for this call, and its result is not looked at.
  ORVAMessage::ShowMessageBox("继续？", false, 7);
  base::SetDialogService(nullptr);
  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Buttons, base::kDlgYesNoCancel);
  EXPECT_EQ(records[0].Flags, ORVAMessage::kMbTopMost | ORVAMessage::kMbIconQuestion |
                                  ORVAMessage::kMbDefButton2);
  EXPECT_EQ(records[1].Buttons, base::kDlgYesNo);
  EXPECT_EQ(records[1].Flags, ORVAMessage::kMbTopMost | ORVAMessage::kMbIconQuestion);
  EXPECT_EQ(records[0].Caption, "确认");
}

}  // namespace
}  // namespace orva
