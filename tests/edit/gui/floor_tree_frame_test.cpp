// The floor check tree in its frame: what the user sees and ticks, and what the host reads.

#include "edit/gui/floor_tree_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <string>
#include <vector>

#include "app/shell_test_util.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/icons_module.h"
#include "framework/system_model_source.h"
#include "ui/grids/gui/rich_tree_view.h"

namespace {

// Two regions of type 78 and three floors, tied together by RegionID: floors 1 and 2 belong to
// region 10, floor 3 to region 11. Floors 1 and 3 share a name across regions, and element 1 of
// type 0 must not appear as a region.
std::shared_ptr<zeb::IZEBModel> FrameFloorModel() {
  orva::TSystemModelSource source;
  source.AddText(
      "database Business\n"
      "table Element\n"
      "field ElementID Key\n"
      "field ElementTypeID Integer\n"
      "field Description ShortString\n"
      "columns ElementID ElementTypeID Description\n"
      "values 1 0 Q1\n"
      "values 10 78 主楼\n"
      "values 11 78 裙房\n"
      "table Floor\n"
      "field FloorID Key\n"
      "field Description ShortString\n"
      "field RegionID Integer\n"
      "field StructuralElevation Float\n"
      "field Height Float\n"
      "field StdFloorCount Integer\n"
      "columns FloorID Description RegionID StructuralElevation Height StdFloorCount\n"
      "values 1 首层 10 0 3 1\n"
      "values 2 2F 10 3 3 3\n"
      "values 3 首层 11 0 4.5 1\n",
      "frame_floors.txt");
  return source.Build(*orva::test::Engine());
}

// Finds the button the toolbar made for an action, so that tests can click it like a user instead
// of triggering the action. The result is null if the action is not on the bar or its widget is
// not a tool button.
QToolButton* ButtonOf(QToolBar& bar, QAction* action) {
  return qobject_cast<QToolButton*>(bar.widgetForAction(action));
}

// The icons module is created after the members and released in the destructor body, thus before
// the sandbox and the model go. A frame local to a test body is gone by then, so it has the icons
// for its whole life.
class FloorTreeFrame : public ::testing::Test {
 protected:
  FloorTreeFrame() { orva::ORVAIconsDM::CreateIconsModule(); }
  ~FloorTreeFrame() override { orva::ORVAIconsDM::ReleaseIconsModule(); }
  orva::test::TGuiSandbox Box;
  std::shared_ptr<zeb::IZEBModel> Model = FrameFloorModel();
};

TEST_F(FloorTreeFrame, TheUserTicksFloorsAndTheHostReadsThem) {
  mxt::TMXTFloorTreeFrame frame;
  int stateChanges = 0;
  frame.OnStateChanged = [&](orva::TORVATreeNode*, const mxt::TMXTFloorTreeFrame::TRecordPtr&) {
    ++stateChanges;
  };
  frame.ShowToolbar(true);
  frame.ShowCheckboxes(true);
  frame.SetShowElevations(true);
  ASSERT_TRUE(frame.BuildFromModel(*Model, true, "全部楼层"));
  frame.resize(260, 300);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // The tree has to be expanded before the click further down, as visualItemRect gives no usable
  // rectangle for an item under a collapsed parent.
  QTest::mouseClick(ButtonOf(*frame.Toolbar(), frame.ExpandAllAction()), Qt::LeftButton);

  grids::TRichTreeView& view = *frame.TreeView();
  ASSERT_EQ(view.topLevelItemCount(), 1);
  QTreeWidgetItem* root = view.topLevelItem(0);
  EXPECT_EQ(root->text(0).toStdString(), "全部楼层");
  ASSERT_EQ(root->childCount(), 2);
  // The range runs from the floor's elevation to the top of its repeated storeys: 3 + 3 * 3 = 12,
  // from elevation 3, height 3 and a floor count of 3.
  EXPECT_EQ(root->child(0)->child(1)->text(0).toStdString(), "2F (3.000 ~ 12.000)");
  // The region shows its type's icon, the floors theirs, the open root its opened folder.
  EXPECT_FALSE(root->icon(0).isNull());
  EXPECT_FALSE(root->child(0)->icon(0).isNull());
  EXPECT_FALSE(root->child(0)->child(0)->icon(0).isNull());

  // A click on the second floor's box ticks it; its region shows partly ticked.
  QTreeWidgetItem* secondFloor = root->child(0)->child(1);
  // The click aims at the check box, not the text: half an indicator width plus 2 pixels in from
  // the item's left edge, at mid-height.
  const QRect row = view.visualItemRect(secondFloor);
  QTest::mouseClick(
      view.viewport(), Qt::LeftButton, {},
      QPoint(row.left() + view.style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 2,
             row.center().y()));
  ASSERT_EQ(secondFloor->checkState(0), Qt::Checked);
  // One of the region's two floors is ticked, hence partly.
  EXPECT_EQ(root->child(0)->checkState(0), Qt::PartiallyChecked);
  auto floors = frame.GetCheckedFloors();
  ASSERT_EQ(floors->Count(), 1);
  EXPECT_EQ(floors->Item(0)->GetAsString("Description"), "2F");
  // Only a lower bound, since this test does not fix how many reports a single tick causes; the
  // select-all click below must give exactly one.
  EXPECT_GE(stateChanges, 1);

  // Typing starts no search: the current node stays.
  view.setFocus();
  view.setCurrentItem(root);
  EXPECT_EQ(frame.GetCheckedFloors()->Count(), 1) << "a new icon is no tick";
  QTest::keyClicks(&view, "2F");
  EXPECT_EQ(view.currentItem(), root);
  EXPECT_EQ(frame.GetCheckedFloors()->Count(), 1);
  vpq::shelltest::Shoot(frame, "floor_tree_frame");

  // Reset so that the count covers the select-all click alone: three floors and two regions become
  // ticked, yet the host is told once.
  stateChanges = 0;
  QTest::mouseClick(ButtonOf(*frame.Toolbar(), frame.SelectAllAction()), Qt::LeftButton);
  EXPECT_EQ(frame.GetCheckedFloors()->Count(), 3);
  EXPECT_EQ(frame.GetCheckedRecords(1)->Count(), 2);
  EXPECT_EQ(stateChanges, 1);
  EXPECT_EQ(frame.TreeView()->topLevelItem(0)->checkState(0), Qt::Checked);
  frame.NoSelectAllAction()->trigger();
  EXPECT_EQ(frame.GetCheckedFloors()->Count(), 0);
}

TEST_F(FloorTreeFrame, ActionsFollowTheSwitches) {
  mxt::TMXTFloorTreeFrame frame;
  // The frame is not shown in this test, so isVisible would be false for its child widgets
  // whatever the switches say; isVisibleTo asks whether the bar would show along with the frame.
  // The actions keep a visible flag of their own.
  EXPECT_FALSE(frame.Toolbar()->isVisibleTo(&frame));
  EXPECT_TRUE(frame.ExpandAllAction()->isVisible());
  EXPECT_FALSE(frame.SelectAllAction()->isVisible());
  EXPECT_FALSE(frame.SameNameSeparator()->isVisible());
  EXPECT_EQ(frame.ExpandAllAction()->text().toStdString(), "全部展开");
  EXPECT_EQ(frame.NoSelectAllAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
  // Either switch alone is enough to bring up the separator, so each is tried with the other one
  // off.
  frame.ShowSelectActions(true);
  EXPECT_TRUE(frame.SameNameSeparator()->isVisible());
  frame.ShowSelectActions(false);
  frame.ShowSameNameActions(true);
  EXPECT_TRUE(frame.SameNameSeparator()->isVisible());
  EXPECT_EQ(frame.SelectSameNameAction()->text().toStdString(), "选择同名节点(&N)");

  // Without check boxes nothing counts as ticked.
  frame.BuildFromModel(*Model, false, "");
  frame.CheckAll();
  EXPECT_EQ(frame.GetCheckedFloors()->Count(), 3);
  // Switching the boxes off takes the count from 3 to 0 without any floor being unticked first.
  frame.ShowCheckboxes(false);
  EXPECT_EQ(frame.GetCheckedFloors()->Count(), 0);
  EXPECT_FALSE(frame.SelectAllAction()->isVisible());
}

}  // namespace
