/*
 * Exercises the quantity difference frame on data built by a fixture instead of a comparison run.
 * Each test starts from a new frame, switches the element type, by a click in the tree or by
 * ChangeToEntType, and then reads the grid, actions and toolbars that follow from it. The tests
 * cover the wall view with its menu, selection, sorting and filter, the room view with its finish
 * bar, and the batch export to a workbook.
 */
#include "ui/results/gui/ent_report_qty_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "base/file_utils.h"
#include "report/workbook.h"

#include "framework/gui/gui_test_util.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/ent_table_fixture.h"

namespace vpq::test {
namespace {

class EntReportFrame : public EntTableFixture {
 protected:
  // The application object comes first because Qt allows no widget before it, and the base fixture
  // next because the frame's context points at its data.
  void SetUp() override {
    orva::test::App();
    EntTableFixture::SetUp();
    // Two of these values come back in the tests: the pair 墙 and Q makes the tree text 墙(Q), and
    // the path /p/楼.KVT leads to the suggested export name 楼_分量差异表.
    TVPQEntReportQtyTable::TContext context{Store,   0,           &Bill,        &Norm,
                                            &Models, "/p/楼.KVT", {{"墙", "Q"}}};
    Frame = std::make_unique<TVPQEntReportQtyGridFrame>(
        nullptr, context, TVPQEntReportQtyTable::LoadEntTypeGroups(*Model));
    Frame->resize(1300, 460);
    Frame->SetOnRowChanged([this](grids::IGridControl*, TVPQGridLevel level, TVPQTableKind,
                                  TVPQQtyKind, const TVPQKeyReader&, std::int32_t finish,
                                  bool newRow) {
      Changes.push_back({level, finish, newRow});
    });
  }
  // Searches the tree at every depth for the exact text; gives the first match, or null when there
  // is none.
  QTreeWidgetItem* Item(const std::string& text) {
    auto items =
        Frame->TypeTree()->findItems(orva::ToQ(text), Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.front();
  }
  // Destroyed before the base fixture's members, which its context points to.
  std::unique_ptr<TVPQEntReportQtyGridFrame> Frame;
};

TEST_F(EntReportFrame, ShowsTheTypesAndTheGridOfTheClickedType) {
  auto* tree = Frame->TypeTree();
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(orva::FromQ(tree->topLevelItem(1)->text(0)), "墙");
  QTreeWidgetItem* wall = Item("墙(Q)");
  ASSERT_NE(wall, nullptr);
  tree->setCurrentItem(wall);
  // setCurrentItem raises no itemClicked, so the click is emitted by hand to make the frame change
  // its type.
  emit tree->itemClicked(wall, 0);
  EXPECT_EQ(Frame->Table().CurrentEntType(), "墙");
  EXPECT_EQ(tree->currentItem()->text(0), wall->text(0));
  EXPECT_EQ(Frame->Grid()->RowCount(), 12);
  // Asked with isVisibleTo, as the frame is not shown yet and isVisible would be false for any
  // child.
  EXPECT_FALSE(Frame->TopBar()->isVisibleTo(Frame.get()));

  // The grid's menu in order, and the module's calls.
  std::vector<std::string> menu;
  for (QAction* action : Frame->GridMenu()->actions())
    menu.push_back(action->isSeparator() ? "-" : orva::FromQ(action->text()));
  EXPECT_EQ(menu, (std::vector<std::string>{"标记为黄色", "标记为绿色", "标记为蓝色", "取消标记",
                                            "-", "按标记过滤", "取消标记过滤", "-", "取消量差过滤",
                                            "取消排序", "-", "隐藏量差幅度(&H)", "最大化(&Z)", "-",
                                            "求和", "-", "定位到审核工程", "定位到送审工程"}));
  std::vector<int> maximized;
  Frame->OnMaximize = [&](int which) { maximized.push_back(which); };
  Frame->Action("acMaximize")->trigger();
  Frame->Action("acMaximize")->trigger();
  EXPECT_EQ(maximized, (std::vector<int>{0, 2}));
  Frame->SetMaximized(true);
  EXPECT_EQ(orva::FromQ(Frame->Action("acMaximize")->text()), "还原(&Z)");
  Frame->Action("acHiddenDifferentAmp")->trigger();
  EXPECT_EQ(orva::FromQ(Frame->Action("acHiddenDifferentAmp")->text()), "显示量差幅度(&H)");
  // Toggles back, so the checks below start from the opening column layout.
  Frame->Action("acHiddenDifferentAmp")->trigger();
  EXPECT_EQ(Frame->GetTableKind(), TVPQTableKind::tkElement);
  EXPECT_FALSE(Frame->IsActionEnabled("acBackFromLOcateSelectedEdos"));

  // A selection in the grid selects the drawn elements and tells the module.
  Frame->Grid()->SelectCell(1, 5, 0);
  Frame->Grid()->SelectCell(1, 11, grids::kSsCtrl);
  Frame->RefreshSelection();
  ASSERT_FALSE(Changes.empty());
  EXPECT_EQ(Changes.back().Level, TVPQGridLevel::glEDO);
  EXPECT_EQ(Frame->GetQtyKind(), TVPQQtyKind::qkBill);

  // A header click sorts by its own controllers (Q2 has the smaller 体积 difference); an
  // attached file shows its glyph.
  EDOs[0]->Owner->Records.First()->Attachment = "1";
  Frame->Grid()->FocusCell(6, 1, grids::TMoveReason::mrMouse);
  Frame->Table().MouseDown(grids::TMouseButton::mbLeft, 0, 0, 0, 6, 1);
  EXPECT_EQ(Frame->Table().QueryCellValue(1, 5), "Q2");
  // Fatal on failure, because the attachment glyph is read from row 7 next and Q1 has to be there.
  ASSERT_EQ(Frame->Table().QueryCellValue(1, 7), "Q1");
  grids::TCellAttrInfo info;
  Frame->Table().QueryCellAttribute(15, 7, grids::ca::kAll, info);
  EXPECT_EQ(info.ImageIndex, kImageAttach);
  EXPECT_EQ(Frame->Grid()->Images().size(), 4);
  // The reason filter of the filter row keeps floor 1's Q2 only.
  Frame->Table().DropDownListSelected(3, 2, "位置不匹配");
  EXPECT_EQ(Frame->Grid()->RowCount(), 7);
  Frame->ExpandTo(3);
  Frame->Grid()->FocusCell(4, 5, grids::TMoveReason::mrProgram);
  Frame->Grid()->SetLeftCol(4);
  Frame->Grid()->SetTopRow(3);
  // Without the variable no picture is taken and the frame stays unshown; the checks have already
  // run.
  if (const char* dir = std::getenv("RESULTS_SCREENSHOTS")) {
    Frame->show();
    QApplication::processEvents();
    Frame->grab().save(QString::fromUtf8(dir) + "/ent_report_frame.png");
  }
}

TEST_F(EntReportFrame, RoomTypeShowsItsFinishBar) {
  AddRooms();
  Frame->ShowBillQuantities();
  Frame->ChangeToEntType("房间");
  // isVisible holds only for widgets whose parents are shown too, so the frame is shown and
  // pending events are handled before the bars are checked.
  Frame->show();
  QApplication::processEvents();
  EXPECT_TRUE(Frame->TopBar()->isVisible());
  EXPECT_TRUE(Frame->FinishToolBar()->isVisible());
  EXPECT_FALSE(Frame->ShowRoomQtyCheck()->isVisible());
  Frame->Action("acFloorFinish")->trigger();
  EXPECT_EQ(Frame->GetFinishElementType(), 33);
  EXPECT_TRUE(Frame->Action("acFloorFinish")->isChecked());
  EXPECT_FALSE(Frame->Action("acCeiling")->isVisible());
  // Type 0 stands for no finish chosen and releases the button checked above.
  Frame->SetFinishType(0);
  EXPECT_FALSE(Frame->Action("acFloorFinish")->isChecked());
  if (const char* dir = std::getenv("RESULTS_SCREENSHOTS"))
    Frame->grab().save(QString::fromUtf8(dir) + "/ent_report_room.png");
  Frame->ChangeToEntType("楼地面");
  QApplication::processEvents();
  EXPECT_TRUE(Frame->ShowRoomQtyCheck()->isVisible());
  EXPECT_TRUE(Frame->ShowRoomQtyCheck()->isChecked());
  EXPECT_FALSE(Frame->FinishToolBar()->isVisible());
}

}  // namespace
}  // namespace vpq::test

namespace vpq::test {
namespace {

class TNoProgress : public report::IVPQBatchProgress {
 public:
  void Show(std::int32_t, const std::string&) override {}
  void SetProgress(std::int32_t, const std::string& text) override { Texts.push_back(text); }
  void Hide() override {}
  std::vector<std::string> Texts;
};

TEST_F(EntReportFrame, BatchExportWritesTheTickedTypesAndKeepsTheView) {
  Frame->ChangeToEntType("墙");
  const std::int32_t rows = Frame->Grid()->RowCount();
  const std::string file = base::GetTempFile(base::GetTempPath(), "batch") + ".xlsx";
  std::string asked;
  TNoProgress progress;
  // The callback gets the suggested name by reference, puts the temporary path in its place and
  // returns true to let the export proceed. 柱 is unticked and gets no sheet.
  Frame->BatchExport({{"墙", true}, {"板", true}, {"柱", false}}, progress, [&](std::string& name) {
    asked = name;
    name = file;
    return true;
  });
  EXPECT_EQ(asked, "楼_分量差异表");
  report::TXlsWorkbook book;
  book.ReadFromFile(file);
  std::vector<std::string> sheets;
  for (std::int32_t i = 0; i < book.SheetCount(); ++i) sheets.push_back(book.Sheet(i).Name());
  EXPECT_EQ(sheets, (std::vector<std::string>{"墙", "板"}));
  std::filesystem::remove(file);
  // Exporting 板 must not leave the view on it: the type and the row count equal those taken at the
  // start.
  EXPECT_EQ(Frame->Table().CurrentEntType(), "墙");
  EXPECT_EQ(Frame->Grid()->RowCount(), rows);
}

}  // namespace
}  // namespace vpq::test
