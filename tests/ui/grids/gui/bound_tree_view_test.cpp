/*
 * Drives a tree widget bound to a linker and checks that its nodes follow edits, insertions,
 * deletions and undo in the model. TBoundTree joins a master view and a tree view, binds the
 * widget with one expression per view, and offers Change to turn edits into one command that can
 * be undone. Tests look nodes up by record name and compare node pointers, which proves that a
 * node was reused, or the indented text of the whole tree.
 */
#include "ui/grids/gui/bound_tree_view.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>
#include <cstdlib>

#include "engine/command.h"
#include "engine/record_list.h"
#include "ui/grids/grid_setting_fixture.h"
#include "ui/grids/gui/demo_source.h"
#include "ui/grids/linker_fixture.h"

namespace grids::test {
namespace {

QIcon Swatch(QColor color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setBrush(color);
  painter.setPen(color.darker());
  painter.drawRoundedRect(2, 2, 12, 12, 3, 3);
  return QIcon(pixmap);
}

// Masters with their tree rows below them (one tree row whose master is gone stands on top),
// shown under a root node; tree rows take their image from Icon.
struct TBoundTree {
  // Must stay the first member: members are built in declaration order, and a Qt widget such as
  // Tree cannot be created before the QApplication exists.
  QApplication& Application = App();
  TLinkerModel M = BuildLinkerModel(true);
  TZEBMultiViewLinker Linker;
  TZEBTreeView Tree;
  std::vector<int> ImageRows;

  TBoundTree() {
    // The order of the views sets the level order used in Bind below: index 0 is the master view,
    // index 1 the tree view.
    Linker.Bind({M.Master->View(""), M.Tree->View("")}, nullptr);
    Tree.SetImages({Swatch(Qt::darkYellow), Swatch(QColor(0x3a, 0x7b, 0xd5)), Swatch(Qt::darkGreen),
                    Swatch(Qt::darkRed)});
    Tree.DefaultImageIndex = 0;
    // Set before Bind so that the calls made while the nodes are first built are recorded too. It
    // leaves the image arguments untouched, so the image expressions still decide.
    Tree.OnGetNodeImage = [this](int row, const std::shared_ptr<zeb::IZEBRecord>&, int&, int&) {
      ImageRows.push_back(row);
    };
    // The lists hold one entry per level. Masters show their name twice, as in "M1 M1", which
    // makes their text a two-item expression that cannot be renamed. Their empty image expression
    // falls back to DefaultImageIndex, while tree rows use Icon and, when selected, Icon + 1.
    Tree.Bind(&Linker, {"Name + ' ' + Name", "Name"}, true, "工程", {"", "Icon"}, {"", "Icon + 1"});
    Tree.resize(320, 300);
  }
  // The tree lets go of the linker first, then the linker drops its observers, all while every
  // member is still alive.
  ~TBoundTree() {
    Tree.Unbind();
    Linker.DetachObservers();
  }
  // Matches the record's Name and not the displayed text, so "M1" finds the node showing "M1 M1".
  // The root has no record and is skipped; an unknown name gives nullptr.
  TZEBTreeNode* Node(const std::string& name) {
    for (TZEBTreeNode* node : Tree.Nodes()) {
      if (node->Record() && node->Record()->GetAsString("Name") == name) return node;
    }
    return nullptr;
  }
  // Every node as its text indented by its level.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (TZEBTreeNode* node : Tree.Nodes()) {
      // The level is the number of ancestors: T1.1.1 lies below T1.1, T1, M1 and the root, so it
      // gets level 4 and eight spaces.
      int level = 0;
      for (auto* up = node->parent(); up != nullptr; up = up->parent()) ++level;
      texts.push_back(std::string(level * 2, ' ') + node->text(0).toStdString());
    }
    return texts;
  }
  // Runs a change as one engine command and returns it for undo.
  std::shared_ptr<zeb::IZEBCommand> Change(const std::function<void()>& change) {
    M.Model->BeginUpdate();
    change();
    M.Model->EndUpdate();
    return M.Model->TakePendingCommand();
  }
};

TEST(BoundTreeView, BindCompilesEveryExpressionFirst) {
  App();
  TLinkerModel m = BuildLinkerModel();
  TZEBMultiViewLinker linker;
  linker.Bind({m.Tree->View("")}, nullptr);
  TZEBTreeView tree;
  // Name is a string, so it is refused as an image expression. After this and the next failure the
  // tree must be unbound and the linker without observers, which shows that nothing is attached
  // until all expressions compile.
  EXPECT_EQ(MessageOf([&] { tree.Bind(&linker, {"Name"}, false, "", {"Name"}); }),
            "图标表达式[Name]返回不是整型");
  EXPECT_EQ(MessageOf([&] { tree.Bind(&linker, {"Name + Nope"}); }), "非法引用代码[Nope]");
  EXPECT_FALSE(tree.IsBound());
  EXPECT_EQ(linker.ObserverCount(), 0);
  EXPECT_EQ(MessageOf([&] { tree.Bind(&linker, {"Name"}, false, "", {"Icon"}); }), "");
  EXPECT_EQ(tree.topLevelItemCount(), 2);  // T1 and T2; the lost row is not shown
  tree.Unbind();
  linker.DetachObservers();
}

TEST(BoundTreeView, NodesFollowRecordsInPlace) {
  TBoundTree t;
  EXPECT_EQ(t.Texts(), (std::vector<std::string>{"工程", "  Tlost", "  M1 M1", "    T1",
                                                 "      T1.1", "        T1.1.1", "      T1.2",
                                                 "  M2 M2", "    T2", "  M3 M3"}));
  // With the root shown, rows are numbered from 1 (the root is 0).
  EXPECT_EQ(t.ImageRows.front(), 0);
  EXPECT_EQ(t.ImageRows[1], 1);
  EXPECT_EQ(t.Tree.GetNodeRow(t.Node("M1"))->RowIndex, 1);

  // These pointers are kept to prove later that the same node objects survive edits, insertion and
  // undo.
  TZEBTreeNode* t11 = t.Node("T1.1");
  TZEBTreeNode* t2 = t.Node("T2");
  t.Node("T1.1")->setExpanded(false);
  t.Node("M2")->setExpanded(false);
  // An edit changes the text of the same node.
  t.M.Tree->ByID(2)->SetAsString("Name", "T1.1'");
  EXPECT_EQ(t11->text(0), "T1.1'");
  EXPECT_EQ(t.Node("T1.1'"), t11);
  // Takes the rename's command off the model, so that insert->Undo() below reverts the insertion
  // alone; the name "T1.1'" must still be there afterwards.
  t.M.Model->TakePendingCommand();
  // An inserted child gets a new node and the focus; the others stay, collapsed ones stay
  // collapsed.
  auto insert = t.Change([&] {
    // Parent 1 is T1, so the new row becomes its third child.
    AddRow(*t.M.Tree, 30, "T1.3", {{"MasterID", 1}, {"ParentID", 1}});
  });
  ASSERT_TRUE(insert);
  EXPECT_EQ(t.Node("T1.1'"), t11);
  EXPECT_EQ(t.Node("T2"), t2);
  ASSERT_NE(t.Node("T1.3"), nullptr);
  EXPECT_EQ(t.Node("T1.3")->parent(), t.Node("T1"));
  EXPECT_EQ(t.Tree.SelectedNode(), t.Node("T1.3"));
  EXPECT_FALSE(t.Node("T1.1'")->isExpanded());
  EXPECT_FALSE(t.Node("M2")->isExpanded());
  EXPECT_TRUE(t.Node("M1")->isExpanded());
  // Undo takes the node away again and keeps the rest.
  insert->Undo();
  EXPECT_EQ(t.Node("T1.3"), nullptr);
  EXPECT_EQ(t.Node("T1.1'"), t11);
  EXPECT_EQ(t.Tree.Nodes().size(), 10u);

  // A deleted selected record hands the selection to its next sibling, else the previous
  // one, else its parent.
  t.Tree.setCurrentItem(t11);
  // T1.1 takes its child T1.1.1 out of the tree with it, and T1.2 is the next sibling. Deleting
  // T1.2 then leaves no sibling, so T1 is selected. M2 passes the selection on to M3, and M3,
  // being last, passes it back to M1.
  t.Change([&] { t.M.Tree->Delete(*t.M.Tree->ByID(2)); });
  EXPECT_EQ(t.Tree.SelectedNode(), t.Node("T1.2"));
  t.Change([&] { t.M.Tree->Delete(*t.M.Tree->ByID(5)); });
  EXPECT_EQ(t.Tree.SelectedNode(), t.Node("T1"));
  t.Tree.setCurrentItem(t.Node("M2"));
  t.Change([&] { t.M.Master->Delete(*t.M.Master->ByID(2)); });
  EXPECT_EQ(t.Tree.SelectedNode(), t.Node("M3"));
  t.Tree.setCurrentItem(t.Node("M3"));
  t.Change([&] { t.M.Master->Delete(*t.M.Master->ByID(3)); });
  EXPECT_EQ(t.Tree.SelectedNode(), t.Node("M1"));
  EXPECT_EQ(t.Texts(), (std::vector<std::string>{"工程", "  Tlost", "  M1 M1", "    T1"}));
}

TEST(BoundTreeView, InsertedRecordIsSelectedAndImagesFollowTheirExpression) {
  TBoundTree t;
  auto view = t.Linker.ViewNodes().GetItem(1)->View;
  auto record = view->NewRecord();
  record->SetAsString("Name", "T2.1");
  record->SetAsInteger("MasterID", 2);
  record->SetAsInteger("ParentID", 4);
  record->SetAsInteger("Icon", 1);
  // Goes through the view of the tree rows, with ParentID 4 placing the row below T2. Icon 1 gives
  // image 1, and 1 + 1 = 2 when selected.
  view->Insert(-1, record);
  TZEBTreeNode* inserted = t.Node("T2.1");
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(t.Tree.SelectedNode(), inserted);
  EXPECT_EQ(inserted->ImageIndex(), 1);
  EXPECT_EQ(inserted->SelectedIndex(), 2);
  t.M.Tree->ByID(4)->SetAsInteger("Icon", 3);
  EXPECT_EQ(t.Node("T2")->ImageIndex(), 3);
  EXPECT_EQ(t.Node("M1")->ImageIndex(), 0);  // no image expression: the default
}

TEST(BoundTreeView, RenamingAOneFieldLevelWritesTheField) {
  TBoundTree t;
  std::shared_ptr<zeb::IZEBCommand> logged;
  std::string renamed;
  t.Tree.OnLogCommand = [&](const auto&, const auto& command) { logged = command; };
  t.Tree.OnAfterRename = [&](const std::string& oldText, const std::string& newText,
                             const auto& field, const auto& command) {
    renamed = oldText + ">" + newText + " " + field->Name();
    // Holds only if OnLogCommand ran before OnAfterRename and both received the same command.
    EXPECT_EQ(command, logged);
  };
  EXPECT_FALSE(t.Tree.CanEdit(t.Node("M1")));      // two data items
  EXPECT_FALSE(t.Tree.CanEdit(t.Tree.NodeAt(0)));  // the root
  TZEBTreeNode* node = t.Node("T1.2");
  ASSERT_TRUE(t.Tree.CanEdit(node));
  // The in-place editor commits through the item's text.
  node->setText(0, "支座");
  EXPECT_EQ(t.M.Tree->ByID(5)->GetAsString("Name"), "支座");
  ASSERT_TRUE(logged);
  EXPECT_EQ(renamed, "T1.2>支座 Name");
  // Undoing the logged command restores the record, and the existing node shows the old text
  // again.
  logged->Undo();
  EXPECT_EQ(node->text(0), "T1.2");
}

TEST(BoundTreeView, ChildrenLoadOnceOnDemand) {
  TBoundTree t;
  std::vector<std::string> asked;
  // M3 and the lost tree row have no child rows but say they may have some.
  t.Tree.OnQueryHasChildren = [&](int, const std::shared_ptr<zeb::IZEBRecord>& record,
                                  bool& hasChildren) {
    // The record is tested first because the root node has none.
    hasChildren =
        record && (record->GetAsString("Name") == "M3" || record->GetAsString("Name") == "Tlost");
  };
  t.Tree.OnLoadChildren = [&](int index, const std::shared_ptr<zeb::IZEBRecord>& record,
                              bool& changed) {
    const std::string name = record->GetAsString("Name");
    asked.push_back(name);
    // The index handed to the callback is the node's position in the whole tree, not among its
    // siblings.
    EXPECT_EQ(index, t.Tree.AbsoluteIndex(t.Node(name)));
    // M3 loads one tree row; the lost row finds nothing.
    changed = name == "M3";
    // The row is added while the expansion is still being handled. It has a MasterID but no
    // ParentID, so it lands directly below M3.
    if (changed) t.Change([&] { AddRow(*t.M.Tree, 40, "T3", {{"MasterID", 3}}); });
  };
  t.Tree.show();
  // The nodes were built in the constructor, before the callbacks above were assigned, so they are
  // brought up to date here and the expand indicators appear.
  t.Tree.SyncNodes();
  TZEBTreeNode* m3 = t.Node("M3");
  TZEBTreeNode* lost = t.Node("Tlost");
  EXPECT_EQ(m3->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  EXPECT_EQ(t.Node("T1.2")->childIndicatorPolicy(),
            QTreeWidgetItem::DontShowIndicatorWhenChildless);
  // The second round must not ask again, neither for M3, which now has a child, nor for the lost
  // row, whose load found nothing.
  for (int i = 0; i < 2; ++i) {
    m3->setExpanded(true);
    m3->setExpanded(false);
    lost->setExpanded(true);
    lost->setExpanded(false);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"M3", "Tlost"}));
  EXPECT_EQ(t.Node("M3"), m3);
  ASSERT_EQ(m3->childCount(), 1);
  EXPECT_EQ(m3->child(0)->text(0), "T3");
  EXPECT_EQ(lost->childCount(), 0);
}

TEST(BoundTreeView, NavigationAndStateQueries) {
  TBoundTree t;
  t.Tree.SelectFirst();
  EXPECT_EQ(t.Tree.SelectedNode(), t.Tree.NodeAt(0));
  EXPECT_FALSE(t.Tree.HasPrevious());
  EXPECT_FALSE(t.Tree.CanSelectFirst());
  EXPECT_TRUE(t.Tree.SelectedHasChildren());
  t.Tree.SelectNext();
  EXPECT_EQ(t.Tree.SelectedNode(), t.Node("Tlost"));
  EXPECT_TRUE(t.Tree.HasPrevious());
  t.Tree.SelectLast();
  EXPECT_EQ(t.Tree.SelectedNode(), t.Node("M3"));
  EXPECT_FALSE(t.Tree.HasNext());
  EXPECT_FALSE(t.Tree.CanSelectLast());
  t.Tree.SelectPrevious();
  // The step goes back in display order, so from M3 it reaches T2 inside the expanded M2, not M2
  // itself.
  EXPECT_EQ(t.Tree.SelectedNode(), t.Node("T2"));
  t.Tree.CollapseAllNodes();
  t.Tree.SelectFirst();
  // Starting from a fully collapsed tree, true must also open the nodes below the selected root,
  // down to T1.1.
  t.Tree.ExpandSelected(true);
  EXPECT_TRUE(t.Node("T1.1")->isExpanded());
  t.Tree.CollapseSelected(false);
  EXPECT_FALSE(t.Tree.NodeAt(0)->isExpanded());
  EXPECT_FALSE(t.Tree.IsMultiSelect());
  t.Tree.SetCheckBoxes(true);
  EXPECT_TRUE(t.Tree.IsMultiSelect());
  t.Tree.BuildNodes();
  t.Tree.SelectAll();
  // Ten nodes less the root, which has no record, leaves nine.
  EXPECT_EQ(t.Tree.GetCheckedRecords()->Count(), 9);
  EXPECT_EQ(t.Tree.GetRowDataSource(), &t.Linker);
}

TEST(BoundTreeView, Screenshot) {
  TBoundTree t;
  t.Change([&] {
    t.M.Tree->ByID(1)->SetAsInteger("Icon", 2);
    t.M.Tree->ByID(3)->SetAsInteger("Icon", 3);
    t.M.Tree->ByID(4)->SetAsInteger("Icon", 1);
    t.M.Tree->ByID(2)->SetAsInteger("Icon", 0);  // selected: image 1
  });
  t.Tree.ExpandAllNodes();
  t.Tree.setCurrentItem(t.Node("T1.1"));
  t.Tree.show();
  // Lets Qt handle the pending show and paint events before the widget is grabbed.
  QApplication::processEvents();
  const QImage picture = t.Tree.grab().toImage();
  EXPECT_FALSE(picture.isNull());
  // The picture is written only when the variable names a file; otherwise the test just requires
  // that an image was produced.
  if (const char* path = std::getenv("ZEB_TREE_SCREENSHOT")) picture.save(QString::fromUtf8(path));
}

}  // namespace
}  // namespace grids::test
