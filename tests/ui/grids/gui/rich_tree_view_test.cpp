/*
 * Checks how ticking one node of a rich tree view spreads to the nodes around it. Each test builds
 * a small node tree, hands it to the widget and changes one state, by mouse or by call. It then
 * reads StateIndex from the nodes, and in places the item that ItemOf returns, to see that model
 * and widget agree.
 */
#include "ui/grids/gui/rich_tree_view.h"

#include <gtest/gtest.h>

#include <QTest>

#include "ui/grids/gui/demo_source.h"

namespace grids::test {
namespace {

// A floor with two element types; the first type has two elements.
struct TTree {
  // Must stay the first member: the node pointers below are initialised from it in declaration
  // order.
  orva::TORVATreeView view;
  orva::TORVATreeNode* floor = view.AddRoot("首层");
  orva::TORVATreeNode* columns = floor->AddChild("柱");
  orva::TORVATreeNode* kz1 = columns->AddChild("KZ1");
  orva::TORVATreeNode* kz2 = columns->AddChild("KZ2");
  orva::TORVATreeNode* slabs = floor->AddChild("板");
};

TEST(RichTreeView, CheckStatesWithAndWithoutAutomaticTriState) {
  App();
  struct TCase {
    bool autoTriState;
    // 0 is unchecked, 1 checked and 2 partly checked. With KZ1 ticked and KZ2 not, the automatic
    // mode gives columns 2, which makes floor 2 as well.
    int kz1, kz2, columns, slabs, floor;  // states after checking KZ1
  } const cases[] = {
      {false, 1, 0, 0, 0, 0},
      {true, 1, 0, 2, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.autoTriState);
    TTree tree;
    TRichTreeView view;
    view.SetAutoTriState(c.autoTriState);
    view.SetTree(&tree.view);
    int changes = 0;
    view.OnCheckStateChanged = [&](orva::TORVATreeNode*) { ++changes; };
    view.expandAll();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // A click on the check box of KZ1.
    QTreeWidgetItem* item = view.ItemOf(tree.kz1);
    const QRect rect = view.visualItemRect(item);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + 10, rect.center().y()));
    // The click is reported once, even when columns and floor change with it.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tree.kz1->StateIndex, c.kz1);
    EXPECT_EQ(tree.kz2->StateIndex, c.kz2);
    EXPECT_EQ(tree.columns->StateIndex, c.columns);
    EXPECT_EQ(tree.slabs->StateIndex, c.slabs);
    EXPECT_EQ(tree.floor->StateIndex, c.floor);
    EXPECT_EQ(view.ItemOf(tree.columns)->checkState(0),
              c.columns == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
  }
}

TEST(RichTreeView, CheckingABranchChecksItAllAndItsParentsFollow) {
  App();
  TTree tree;
  TRichTreeView view;
  view.SetAutoTriState(true);
  view.SetTree(&tree.view);
  view.SetCheckState(tree.columns, 1);
  EXPECT_EQ(tree.kz1->StateIndex, 1);
  EXPECT_EQ(tree.kz2->StateIndex, 1);
  EXPECT_EQ(tree.floor->StateIndex, 2);
  view.SetCheckState(tree.slabs, 1);
  // Both children of floor are now 1, so it turns from 2 to 1.
  EXPECT_EQ(tree.floor->StateIndex, 1);
  view.SetCheckState(tree.floor, 0);
  for (auto* node : tree.view.Nodes()) EXPECT_EQ(node->StateIndex, 0) << node->Text;
  // Expanding an item opens its node.
  view.ItemOf(tree.floor)->setExpanded(true);
  EXPECT_TRUE(tree.floor->Expanded());
}

}  // namespace
}  // namespace grids::test
