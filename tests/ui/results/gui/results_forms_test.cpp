// The small forms of the result tables, opened through their classes on fixtures: captions,
// what their controls show and what they hand back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "engine/engine_fixture.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "ui/grids/gui/bound_controls.h"
#include "ui/grids/gui/rich_tree_view.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/record_data_source.h"
#include "ui/results/gui/attach_form.h"
#include "ui/results/gui/diff_filter_dialog.h"
#include "ui/results/gui/select_qty_form.h"
#include "ui/results/gui/sum_qty_form.h"
#include "ui/results/results_fixture.h"

namespace vpq {
namespace {

// Saves a picture of the form when RESULTS_SCREENSHOTS names a folder.
void Shoot(QWidget& form, const char* name) {
  // Without the variable the form is neither shown nor grabbed, so a normal run leaves its state
  // alone. The folder has to exist already: it is not created here, and the result of save is not
  // looked at.
  if (const char* dir = std::getenv("RESULTS_SCREENSHOTS")) {
    form.show();
    // Handles the events queued by show, so that layout and painting have taken place before the
    // grab.
    QApplication::processEvents();
    form.grab().save(QString::fromUtf8(dir) + "/" + name);
  }
}

// Gives each test the application, a dialog service that can be read back and an empty folder.
// Tests install static hooks whose lambdas capture their locals by reference, so a hook that
// outlived its test would refer to dead objects; TearDown therefore resets them all.
class ResultForms : public ::testing::Test {
 protected:
  void SetUp() override {
    orva::test::App();
    base::SetDialogService(Dialogs);
    // Only the name is wanted. A file standing at that path has to go first, because
    // create_directories cannot make a folder where a file is.
    Root = base::GetTempFile(base::GetTempPath(), "forms");
    std::filesystem::remove(Root);
    std::filesystem::create_directories(Root);
  }
  void TearDown() override {
    orva::ORVADialogs::SetDialogHook(nullptr);
    TVPQAttachfrm::SetExecuteHook(nullptr);
    TVPQFilterForm::SetExecuteHook(nullptr);
    base::SetDialogService(nullptr);
    std::filesystem::remove_all(Root);
  }
  // Kept by the fixture as well as registered as the service, so that a test can read the messages
  // shown through Texts().
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::string Root;
};

// The hook gets the form and returns a dialog result in place of a user. Rejected makes Execute
// return false, yet the record, the copied file and the reference are all expected afterwards:
// none of them depends on the form being accepted.
TEST_F(ResultForms, AttachmentFormAddsAFileAndClosingByTheWindowStillHandsBackTheReference) {
  auto model = test::ComparisonModel();
  const std::string source = Root + "/会议纪要.txt";
  base::AtomicWriteFile(source, "minutes");
  // Takes the place of the file picker: it fills in the name and returns true, as if the user had
  // confirmed.
  orva::ORVADialogs::SetDialogHook([&](orva::TORVAFileDialog& dialog) {
    dialog.SetFileName(source);
    return true;
  });
  TVPQAttachfrm::SetExecuteHook([&](TVPQAttachfrm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("附件"));
    QTreeWidget* view = form.ListView();
    EXPECT_EQ(view->headerItem()->text(0), QStringLiteral("名称"));
    EXPECT_EQ(view->headerItem()->text(1), QStringLiteral("位置"));
    EXPECT_EQ(view->topLevelItemCount(), 0);
    EXPECT_FALSE(form.OpenAction()->isEnabled());
    EXPECT_FALSE(form.DeleteAction()->isEnabled());
    form.AddAction()->trigger();
    EXPECT_EQ(view->topLevelItemCount(), 1);
    // The list drops the extension, so 会议纪要.txt shows as 会议纪要, while the copy checked at the end
    // keeps its full file name.
    EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("会议纪要"));
    view->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(form.DeleteAction()->isEnabled());
    // The memo is bound to the selected record's description and follows it.
    grids::TZEBMemo* memo = form.DescriptionMemo();
    EXPECT_FALSE(memo->isEnabled());
    EXPECT_TRUE(memo->isReadOnly());
    auto record = form.List().Items()[0].Record;
    EXPECT_EQ(memo->GetDataSource()->GetRecord(), record);
    EXPECT_EQ(memo->GetFieldName(), "Description");
    // Written to the record and not to the memo, so the next check shows that a change of the
    // record reaches the control without selecting the row again.
    record->SetAsString("Description", "外墙节点图");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("外墙节点图"));
    Shoot(form, "attach_form.png");
    // Deselecting has to unbind the memo too, or it would go on showing the text of a record that
    // is no longer selected.
    view->topLevelItem(0)->setSelected(false);
    EXPECT_EQ(memo->GetDataSource()->GetRecord(), nullptr);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    // Restores the selection, so that the window closes with a record selected.
    view->topLevelItem(0)->setSelected(true);
    return int(QDialog::Rejected);  // the window's close button
  });
  std::string reference;
  // The test never creates the Tower folder, so the copy found there below also shows that the
  // folder is made on the way.
  EXPECT_FALSE(TVPQAttachfrm::Execute(model, Root + "/Tower", reference));
  auto files = model->FindTable("Business", "AttachFile");
  ASSERT_EQ(files->Count(), 1);
  // The reference is the record's ID written in decimal.
  EXPECT_EQ(reference, std::to_string(files->Item(0)->ID()));
  EXPECT_EQ(files->Item(0)->GetAsString("Description"), "外墙节点图");
  EXPECT_EQ(base::ReadFileBytes(Root + "/Tower/会议纪要.txt"), "minutes");
}

// Deleting the selected attachment takes its record away from under the description memo.
TEST_F(ResultForms, AttachmentFormLetsGoOfADeletedAttachmentsDescription) {
  auto model = test::ComparisonModel();
  const std::string source = Root + "/plan.txt";
  base::AtomicWriteFile(source, "plan");
  orva::ORVADialogs::SetDialogHook([&](orva::TORVAFileDialog& dialog) {
    dialog.SetFileName(source);
    return true;
  });
  TVPQAttachfrm::SetExecuteHook([&](TVPQAttachfrm& form) {
    form.AddAction()->trigger();
    // Selecting binds the memo, so that it has a record to lose when the row is deleted.
    form.ListView()->topLevelItem(0)->setSelected(true);
    form.List().Items()[0].Record->SetAsString("Description", "note");
    EXPECT_EQ(form.DescriptionMemo()->toPlainText(), QStringLiteral("note"));
    form.DeleteAction()->trigger();
    EXPECT_EQ(form.ListView()->topLevelItemCount(), 0);
    EXPECT_EQ(form.DescriptionMemo()->GetDataSource()->GetRecord(), nullptr);
    EXPECT_TRUE(form.DescriptionMemo()->toPlainText().isEmpty());
    return int(QDialog::Accepted);
  });
  std::string reference = "";
  EXPECT_TRUE(TVPQAttachfrm::Execute(model, Root + "/Tower", reference));
  EXPECT_EQ(reference, "");
  // The record has left the model's table as well, not just the list on the form.
  EXPECT_EQ(model->FindTable("Business", "AttachFile")->Count(), 0);
}

// Runs the form directly, once per mode, on one shared model. Each round expects the same starting
// ticks although the round before saved 墙 数量 as ticked, so the modes must not share their stored
// choice.
TEST_F(ResultForms, QuantitySelectionShowsTheTreeOfEachModeAndWritesOnOkAfterAChange) {
  auto model = test::ComparisonModel();
  auto defaults = test::SysInfoWithTestDefaults();
  const TVPQEntTypeQtyList types = {{"墙", {{"数量", "SL"}, {"长度", "CD"}}},
                                    {"柱", {{"数量", "SL"}, {"面积", "MJ"}}},
                                    {"房间", {{"面积", "MJ"}}}};
  const struct {
    int Mode;
    std::int32_t QtyID;
    const char* Shot;
  } modes[] = {{0, 8, "select_qty_0.png"}, {1, -1, "select_qty_1.png"}, {2, 8, "select_qty_2.png"}};
  for (const auto& m : modes) {
    // Counts the calls of the form's callback. Declared before the form, whose callback refers to
    // it.
    int modified = 0;
    TVPQSelectQtyForm form(model, defaults, types, m.Mode, true, m.QtyID, "柱",
                           [&] { ++modified; });
    EXPECT_EQ(form.windowTitle(), QStringLiteral("选择工程量"));
    EXPECT_EQ(form.SubmitButton()->text(), QStringLiteral("确定"));
    EXPECT_EQ(form.AbortButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(form.DefaultButton()->text(), QStringLiteral("恢复默认"));
    grids::TRichTreeView* view = form.TreeView();
    // 墙 and 柱; 房间 has no quantities and its group stays out.
    ASSERT_EQ(view->topLevelItemCount(), 2) << m.Mode;
    EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("墙"));
    EXPECT_EQ(view->topLevelItem(1)->text(0), QStringLiteral("柱"));
    // The type name given to the constructor decides the current row: 柱 is current although 墙
    // comes first.
    EXPECT_EQ(view->currentItem()->text(0), QStringLiteral("柱"));
    // Defaults: 墙 数量 False, 长度 True; 柱 both True.
    QTreeWidgetItem* wall = view->topLevelItem(0)->child(0);
    // One of two children ticked (数量 off, 长度 on) leaves the parent partially checked; ticking 数量
    // further down makes it fully checked.
    EXPECT_EQ(wall->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(wall->child(1)->checkState(0), Qt::Checked);
    // This action follows the current row and not the ticks: it is off on the type row 柱 and comes
    // on once the quantity row 数量 is current, with no tick changed in between.
    EXPECT_FALSE(form.MenuActions()[5]->isEnabled());
    view->setCurrentItem(wall->child(0));
    EXPECT_TRUE(form.MenuActions()[5]->isEnabled());
    Shoot(form, m.Shot);

    // Nothing changed: OK writes nothing.
    form.SubmitButton()->click();
    EXPECT_EQ(modified, 0);
    wall->child(0)->setCheckState(0, Qt::Checked);  // the user ticks 墙 数量
    EXPECT_EQ(wall->checkState(0), Qt::Checked);
    form.SubmitButton()->click();
    // Both clicks on OK together give 1: the callback ran only for the one that followed a change.
    EXPECT_EQ(modified, 1) << m.Mode;
  }
  // The choices are stored in nested tables of a dictionary row, so Detail is asked for
  // VPQ.SumQty, VPQ.Qty and VPQ.ReportQty in turn.
  auto dict = model->FindTable("VPQ", "ElementTypeDict");
  const char* nested[] = {"SumQty", "Qty", "ReportQty"};
  for (const char* table : nested)
    EXPECT_EQ(dict->ByID(0)->Detail(std::string("VPQ.") + table)->Count(), 2) << table;
}

TEST_F(ResultForms, SumWindowShowsTheGroupsOfTheSelectedRows) {
  // Two element quantity groups of a room: the finish kind over both, captions per group.
  TVPQSumEntries entries = {{"块料面积", "", "楼地面"}, {"审核", "15", ""},  {"送审", "12", ""},
                            {"量差", "", ""},           {"幅度", "25%", ""}, {"抹灰面积", "", ""},
                            {"审核", "3", ""},          {"送审", "3", ""},   {"量差", "", ""},
                            {"幅度", "0%", ""}};
  TVPQSumQtyFrm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("求和"));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  form.Fill(SumLayout(entries, true, true, 5));
  // Each group is a caption entry without a value followed by four figures. Two groups give 2 × 4
  // = 8 figure columns, and the leading column makes 9.
  EXPECT_EQ(form.Grid()->ColCount(), 9);
  EXPECT_EQ(form.Grid()->RowCount(), 4);
  EXPECT_EQ(form.Grid()->FixedRows(), 3);
  // Indexes count from zero: the fixed rows are 0 to 2, so row 3 holds the figures, and column 1
  // is the first one after the leading column, the 审核 value 15.
  EXPECT_EQ(form.Grid()->Source()->QueryCellValue(1, 3), "15");
  Shoot(form, "sum_room.png");
  // A second Fill replaces the first layout and does not add to it. Three figures and the leading
  // column make 4 columns, and without group captions two rows are enough.
  form.Fill(SumLayout({{"审核", "7", ""}, {"送审", "3", ""}, {"量差", "4", ""}}, false, false, 4));
  EXPECT_EQ(form.Grid()->ColCount(), 4);
  EXPECT_EQ(form.Grid()->RowCount(), 2);
  Shoot(form, "sum_bill.png");
}

TEST_F(ResultForms, FilterFormFromAnAmplitudeCellEnablesOnlyTheAmplitudeAndKeepsOkUntilFilledIn) {
  TVPQDiffFilterValues values;
  values.FilterKind = 1;
  values.AmpLevel = 3;
  // The amplitude is held as a fraction and edited in percent: 0.2 appears as 20 below, and the 10
  // typed in later comes back as 0.1.
  values.AmpValue = 0.2;
  TVPQFilterForm::SetExecuteHook([&](TVPQFilterForm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("设置过滤条件"));
    EXPECT_EQ(form.FilterQtyLabel()->text(), QStringLiteral("本次过滤的工程量："));
    EXPECT_EQ(form.QtyNameLabel()->text(), QStringLiteral("体积"));
    EXPECT_EQ(form.LevelList()->count(), 3);
    EXPECT_EQ(form.LevelList()->currentText(), QStringLiteral("图元"));
    EXPECT_TRUE(form.PercentRadio()->isChecked());
    EXPECT_TRUE(form.PercentEdit()->isEnabled());
    EXPECT_FALSE(form.DiffEdit()->isEnabled());
    EXPECT_FALSE(form.DiffRadio()->isEnabled());
    EXPECT_EQ(form.PercentEdit()->text(), QStringLiteral("20"));
    EXPECT_EQ(form.DiffCondition()->itemText(5), QStringLiteral("不等于"));
    Shoot(form, "filter_form.png");

    form.PercentEdit()->setText("-5");
    // Called directly, as setText does not move the focus. A negative percentage makes it return
    // false and accounts for the first of the two messages compared below.
    EXPECT_FALSE(form.EdtPercentExit());
    form.PercentEdit()->clear();
    form.CommitButton()->click();
    // With the edit empty, OK brings up the second message and must not accept the form.
    EXPECT_NE(form.result(), int(QDialog::Accepted));
    form.PercentEdit()->setText("10");
    // The index of the condition is stored unchanged: 1 comes back as AmpOperator 1.
    form.PercentCondition()->setCurrentIndex(1);
    form.CommitButton()->click();
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    return form.result();
  });
  // Execute passes on the hook's result, and QDialog::Accepted is 1.
  EXPECT_EQ(TVPQFilterForm::Execute(0, "体积", values), 1);
  EXPECT_EQ(Dialogs->Texts(),
            (std::vector<std::string>{kFilterNegativePercent, kFilterEnterCondition}));
  // The hook touched nothing but controls, so these values show that an accepted form is copied
  // back into the caller's struct.
  EXPECT_TRUE(values.Active);
  EXPECT_DOUBLE_EQ(values.AmpValue, 0.1);
  EXPECT_EQ(values.AmpOperator, 1);
  EXPECT_EQ(values.AmpLevel, 3);

  // Cancel leaves the values alone.
  TVPQFilterForm::SetExecuteHook([](TVPQFilterForm& form) {
    form.PercentEdit()->setText("50");
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(TVPQFilterForm::Execute(2, "", values), int(QDialog::Rejected));
  // Still the 0.1 committed by the first run; the 50 typed before Rejected would have made it 0.5.
  EXPECT_DOUBLE_EQ(values.AmpValue, 0.1);
}

}  // namespace
}  // namespace vpq
