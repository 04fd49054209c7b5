/*
 * Exercises the dialogs that ask where a workbook goes and which tables go into it, with no user
 * present. Hooks take the place of the file, folder and table dialogs: they record what was
 * offered and return a prepared answer. The code under test keeps a last folder between calls, so
 * the steps of the folder test depend on their order.
 */
#include "report/gui/test_app.h"
#include "report/gui/batch_export_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTreeWidget>

#include "base/file_utils.h"
#include "base/test_temp_folder.h"
#include "framework/base_project.h"
#include "framework/gui/file_dialogs.h"
#include "report/grid_excel_export.h"
#include "report/grid_fakes.h"
#include "report/gui/excel_dialogs.h"

namespace report::gui {
namespace {

namespace xl = ORVAPQExportGridToExcel;

using report_gui_test::App;

// Chosen plays the user: a path is picked as it stands, and an empty one cancels the dialog.
// Offered and Filter keep what the last file dialog was opened with.
class ExcelDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    base::SetDialogService(Dialogs);
    orva::ORVADialogs::SetDialogHook([this](orva::TORVAFileDialog& dialog) {
      // The offered name has to be read before SetFileName replaces it with the answer.
      Offered = dialog.FileName();
      Filter = dialog.Filter();
      dialog.SetFileName(Chosen);
      return !Chosen.empty();
    });
  }
  void TearDown() override {
    // The file dialog hook captures this fixture, so it must be gone before the fixture is
    // destroyed; the other hooks are cleared so that no later test runs into them.
    orva::ORVADialogs::SetDialogHook(nullptr);
    xl::SetFolderDialogHook(nullptr);
    TVPQSetBatchExportForm::SetExecuteHook(nullptr);
    base::SetDialogService(nullptr);
  }
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  TTestTempFolder Folder;
  std::string Offered, Filter, Chosen;
};

TEST_F(ExcelDialogs, SaveNamesEndInTheWorkbookExtension) {
  struct TCase {
    std::string Chosen, Expected;
  };
  // An extension already there is accepted in either case, so Book.XLSX stays. Any other ending is
  // kept and extended, not replaced: Book.xls becomes Book.xls.xlsx.
  const TCase cases[] = {{"/tmp/Book", "/tmp/Book.xlsx"},
                         {"/tmp/Book.XLSX", "/tmp/Book.XLSX"},
                         {"/tmp/Book.xls", "/tmp/Book.xls.xlsx"},
                         {"/tmp/a.b", "/tmp/a.b.xlsx"}};
  for (const TCase& c : cases) {
    Chosen = c.Chosen;
    std::string name = "量差";
    EXPECT_TRUE(xl::AskSaveFileName(name)) << c.Chosen;
    EXPECT_EQ(name, c.Expected);
    EXPECT_EQ(Offered, "量差.xlsx");
  }
  EXPECT_EQ(Filter, "Excel文件(*.xlsx)|*.xlsx|所有文件(*.*)|*.*");

  // Cancel leaves the name; a locked file is refused with the message.
  Chosen.clear();
  std::string name = "keep";
  EXPECT_FALSE(xl::AskSaveFileName(name));
  EXPECT_EQ(name, "keep");
  // Root ignores permission bits, so a file with mode 0 would not be locked for it and the check
  // would fail.
  if (::getuid() != 0) {
    Chosen = Folder / "locked.xlsx";
    // The file has to exist before its mode is taken away, since it is the overwriting that must
    // be refused.
    base::AtomicWriteFile(Chosen, "x");
    ::chmod(Chosen.c_str(), 0);
    EXPECT_FALSE(xl::AskSaveFileName(name));
    EXPECT_EQ(Dialogs->Shown, (std::vector<std::string>{kMsgCannotOverwrite}));
    ::chmod(Chosen.c_str(), 0600);
  }
}

// A comparison saved in a folder.
class TSavedProject : public orva::TORVABaseProject {
 public:
  std::string GetFileName() const override { return FileName; }
  std::string FileName;
};

TEST_F(ExcelDialogs, ProjectNamesAndFoldersRememberTheLastFolder) {
  // Before any export the dialog starts in the comparison's folder.
  xl::SetLastFolder("");
  TSavedProject saved;
  saved.FileName = Folder / "对比/工程.KVT";
  Chosen.clear();
  std::string name;
  // This call is cancelled, yet the offered name is still recorded, because the hook stores it
  // before it answers. A cancelled call also leaves no folder behind for the next one.
  EXPECT_FALSE(xl::AskProjectExcelFileName(saved, "楼层", name));
  EXPECT_EQ(Offered, Folder / "对比/" + saved.GetDescription() + "_楼层");

  auto project = std::make_shared<orva::TORVABaseProject>();
  Chosen = Folder / "out/x.xlsx";
  std::string file = "old";
  ASSERT_TRUE(xl::AskProjectExcelFileName(*project, "楼层", file));
  // This project was never given a file and no folder is remembered yet, so the offered name has
  // no folder part.
  EXPECT_EQ(Offered, project->GetDescription() + "_楼层");
  EXPECT_EQ(file, Chosen);  // unchanged, no extension forced
  EXPECT_EQ(xl::LastFolder(), Folder / "out/");

  Chosen = Folder / "next.xlsx";
  ASSERT_TRUE(xl::AskProjectExcelFileName(*project, "s", file));
  // The offer uses the folder of the previous choice, out/, and not the one being chosen in this
  // call.
  EXPECT_EQ(Offered, Folder / "out/" + project->GetDescription() + "_s");
  Chosen.clear();
  EXPECT_FALSE(xl::AskProjectExcelFileName(*project, "s", file));
  // Cancel empties the name here, whereas AskSaveFileName leaves its argument alone.
  EXPECT_EQ(file, "");

  std::string started;
  xl::SetFolderDialogHook([&](const std::string& start, std::string& folder) {
    started = start;
    folder = Folder / "chosen";
    return true;
  });
  std::string folder;
  ASSERT_TRUE(xl::ChooseExportFolder(folder));
  // The last accepted file was next.xlsx, directly in the test folder, so the folder dialog starts
  // there; the cancelled call in between changed nothing.
  EXPECT_EQ(started, Folder.Path());
  EXPECT_EQ(folder, Folder / "chosen");
  EXPECT_EQ(xl::LastFolder(), folder + "/");
  xl::SetFolderDialogHook([](const std::string&, std::string&) { return false; });
  EXPECT_FALSE(xl::ChooseExportFolder(folder));
  EXPECT_EQ(folder, "");
}

TEST_F(ExcelDialogs, ChoiceOfTablesTicksEverythingAndCollectsTheTickedLevel) {
  TFakeFrame frame;
  // These entries give two top-level nodes, 柱 and 墙, in order of first appearance. 未知 gets no node
  // at the top and no place in the result.
  frame.Types = {{"框架柱", "柱", "Column.bmp"},
                 {"砖墙", "墙", "Wall.bmp"},
                 {"暗柱", "柱", "AColumn.bmp"},
                 {"未知", "", ""}};
  // The old entry must be gone afterwards: accepting replaces the names and does not add to them.
  TVPQTickedNames ticked{{"旧", true}};
  TVPQSetBatchExportForm::SetExecuteHook([](TVPQSetBatchExportForm& form) {
    QTreeWidget* tree = form.Tree();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("设置批量导出"));
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    // Unticking one type leaves its group partly ticked.
    QTreeWidgetItem* columns = tree->topLevelItem(0);
    EXPECT_EQ(columns->text(0), QStringLiteral("柱"));
    // Child 1 is 暗柱, the second type listed under 柱, which is why it is missing from the accepted
    // names.
    columns->child(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(columns->checkState(0), Qt::PartiallyChecked);
    if (const char* shot = std::getenv("BATCH_EXPORT_SCREENSHOT")) {
      form.show();
      QApplication::processEvents();
      form.grab().save(QString::fromUtf8(shot));
    }
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(VPQSetBatchExportFrm::ChooseEntTypes(frame, ticked));
  EXPECT_EQ(ticked, (TVPQTickedNames{{"框架柱", true}, {"砖墙", true}}));

  // Cancel leaves the names as they were; the tree actions tick and untick every node.
  TVPQSetBatchExportForm::SetExecuteHook([](TVPQSetBatchExportForm& form) {
    form.CancelAllAction()->trigger();
    // The entry put in beforehand shows that collecting clears the map even when nothing is
    // ticked.
    TVPQTickedNames none{{"x", true}};
    form.CollectTicked(none);
    EXPECT_TRUE(none.empty());
    form.SelectAllAction()->trigger();
    EXPECT_EQ(form.Tree()->topLevelItem(5)->checkState(0), Qt::Checked);
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(VPQSetBatchExportFrm::ChooseSumTables(frame, ticked));
  EXPECT_EQ(ticked.size(), 2u);

  TVPQSetBatchExportForm::SetExecuteHook(
      [](TVPQSetBatchExportForm&) { return int(QDialog::Accepted); });
  ASSERT_TRUE(VPQSetBatchExportFrm::ChooseSumTables(frame, ticked));
  // The form is accepted untouched, so a full count proves that every sum table starts ticked.
  EXPECT_EQ(ticked.size(), SumTableNames().size());
}

}  // namespace
}  // namespace report::gui
