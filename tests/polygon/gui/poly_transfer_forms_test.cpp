/*
 * Runs the export and import forms for polygon libraries against a small library and a temporary
 * folder. The first test writes a chosen part of the library to a file and imports that file into
 * the same model, so the import depends on what the export wrote. The second feeds the forms paths
 * and contents they must refuse. File choices come from a dialog hook and message boxes from an
 * answering service, so nothing waits for a user.
 */
#include "polygon/gui/poly_transfer_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "base/dialogs.h"
#include "engine/model.h"
#include "framework/gui/file_dialogs.h"
#include "framework/system_model_source.h"
#include "platform/engine_loader.h"
#include "polygon/gui/polygon_form_test_support.h"
#include "polygon/poly_library.h"
#include "shared/fixtures_dir.h"

namespace vde::gui {
namespace {

using test::PolygonGuiApp;
using test::ShootForm;

// "Columns" with A and B, "Beams" with C.
std::shared_ptr<zeb::IZEBModel> TransferFormLibrary() {
  std::string text =
      "database DB\n"
      "table CustomPolyType\nfield CustomPolyTypeID Key\nfield Description String\n"
      "columns CustomPolyTypeID Description\nvalues 1 \"Columns\"\nvalues 2 \"Beams\"\n"
      "table CustomPoly\nfield CustomPolyID Key\nfield CustomPolyTypeID Ref Table=CustomPolyType\n"
      "field Description String\nfield HorzSpace String\nfield VertSpace String\n"
      "field InsertPointX Double\nfield InsertPointY Double\nfield PolyData String\n"
      "columns CustomPolyID CustomPolyTypeID Description HorzSpace VertSpace InsertPointX "
      "InsertPointY PolyData\n";
  // The three rows differ in id, class and name alone; the spacing and the triangle are shared.
  // The first expands to: values 1 1 "A" "100*3" "100*2" 0 0 and the points.
  for (const char* row : {"1 1 \"A\"", "2 1 \"B\"", "3 2 \"C\""})
    text += std::string("values ") + row +
            " \"100*3\" \"100*2\" 0 0 \"(0,0,0,None),(300,0,0,None),(300,200,0,None)\"\n";
  orva::TSystemModelSource source;
  source.AddText(text, "library.txt");
  return source.Build(*zeb::ZEBEngineUtils::GetEngine(""));
}

// The trailing slash matters, because the layout's file name is appended directly to this string.
std::string DataFolder() {
  return ZebFixturesDir() + "/../../data/Config/PolyMgr/";
}

// Flattens the tree in the iterator's order, parents before their children, and indents an item
// that has a parent by two spaces. One comparison thus covers order, names and nesting.
std::vector<std::string> TreeTexts(QTreeWidget* tree) {
  std::vector<std::string> texts;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    texts.push_back(std::string((*it)->parent() ? "  " : "") + (*it)->text(0).toStdString());
  return texts;
}

// The forms take both a model and the path of a library file, so SetUp saves the same content the
// tests build in memory.
class PolyTransferFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PolygonGuiApp();
    base::SetDialogService(FDialogs);
    // The process id keeps test programs running at the same time out of each other's folders.
    FFolder = std::filesystem::temp_directory_path() /
              ("poly_transfer_forms_" + std::to_string(::getpid()));
    std::filesystem::create_directories(FFolder);
    FLibraryFile = (FFolder / "CustomPoly.ZEB").string();
    TMXTPolyLibrary::SaveModel(*TransferFormLibrary(), FLibraryFile);
  }
  void TearDown() override {
    // The hooks capture locals of the test body by reference, and those are gone by now; the hook
    // must not outlive the test.
    orva::ORVADialogs::SetDialogHook(nullptr);
    base::SetDialogService(nullptr);
    std::filesystem::remove_all(FFolder);
  }
  // Built to answer Yes, so a question asked by a form lets the operation go on.
  std::shared_ptr<base::TAnsweringDialogService> FDialogs =
      std::make_shared<base::TAnsweringDialogService>(base::kMrYes);
  std::filesystem::path FFolder;
  std::string FLibraryFile;
};

// The two halves share one model and one file: what is checked in the export tree decides what the
// import tree can show.
TEST_F(PolyTransferFormsTest, ExportPartOfAClassThenImportItByAdding) {
  auto library = TransferFormLibrary();
  const std::string file = (FFolder / "part.PGNS").string();
  {
    TMXTExportPolyForm form(library, FLibraryFile, DataFolder(),
                            DataFolder() + kPolyMgrExportLayout);
    EXPECT_EQ(TreeTexts(form.Tree()),
              (std::vector<std::string>{"Columns", "  A", "  B", "Beams", "  C"}));
    // With no file and nothing checked yet, the form cannot be accepted.
    EXPECT_FALSE(form.OkButton()->isEnabled());
    // Browsing answers the file; only B of Columns is checked, so Columns is partly checked.
    orva::ORVADialogs::SetDialogHook([&](orva::TORVAFileDialog& dialog) {
      EXPECT_EQ(dialog.Kind(), orva::TORVAFileDialog::EKind::Save);
      EXPECT_EQ(dialog.Title(), "导出多边形文件");
      dialog.SetFileName(file);
      return true;
    });
    form.show();
    // The button is found by its object name, so renaming it in the form makes findChild return
    // null here.
    QTest::mouseClick(form.findChild<QPushButton*>("btnOpen"), Qt::LeftButton);
    // Child 1 is B. Its parent's state is not set here; the form has to derive it, and with A
    // unchecked it comes out as partly checked.
    form.Tree()->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(form.Tree()->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
    ShootForm(form, "poly_export_form");
    ASSERT_TRUE(form.OkButton()->isEnabled());
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  ASSERT_TRUE(std::filesystem::exists(file));

  TMXTImportPolyForm form(library, FLibraryFile, DataFolder());
  // Replaces the export hook, which expects a Save dialog and would fail the check for an Open
  // one.
  orva::ORVADialogs::SetDialogHook([&](orva::TORVAFileDialog& dialog) {
    EXPECT_EQ(dialog.Kind(), orva::TORVAFileDialog::EKind::Open);
    dialog.SetFileName(file);
    return true;
  });
  form.show();
  QTest::mouseClick(form.findChild<QPushButton*>("btnOpen"), Qt::LeftButton);
  // A and the class Beams are absent, which proves that the export kept to the checked polygon and
  // its class.
  EXPECT_EQ(TreeTexts(form.Tree()), (std::vector<std::string>{"Columns", "  B"}));
  form.Tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
  QTest::mouseClick(form.AddButton(), Qt::LeftButton);
  ShootForm(form, "poly_import_form");
  QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // Adding: the class and the polygon come in under names the library did not have.
  TMXTPolyLibrary result(library);
  ASSERT_EQ(result.Classes().size(), 3u);
  // The library already has Columns, so the new class gets the suffix -1 and stands third, after
  // Columns and Beams.
  EXPECT_EQ(result.Classes()[2].Name, "Columns-1");
  const auto polys = result.PolygonsOf(result.Classes()[2].ID);
  ASSERT_EQ(polys.size(), 1u);
  // B is renamed although its new class was empty: the clash is with the B in Columns, so polygon
  // names are compared across classes.
  EXPECT_EQ(polys[0].Name, "B-1");
}

// Goes through three refusals: a path that does not exist, a file with the wrong content, and a
// missing export layout.
TEST_F(PolyTransferFormsTest, ImportRefusesWhatItCannotRead) {
  auto library = TransferFormLibrary();
  TMXTImportPolyForm form(library, FLibraryFile, DataFolder());
  form.FileEdit()->setText("/nowhere/x.PGNS");
  // Any path typed here is enough to enable the button; whether the file exists comes out on the
  // click.
  ASSERT_TRUE(form.OkButton()->isEnabled());
  QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  EXPECT_EQ(FDialogs->Texts(), (std::vector<std::string>{"文件非法，请重新选择。"}));
  // Without clearing, the next comparison would find the first message in the list as well.
  FDialogs->ClearRecords();
  const std::string junk = (FFolder / "junk.PGNS").string();
  FILE* f = std::fopen(junk.c_str(), "w");
  std::fputs("junk", f);
  std::fclose(f);
  form.FileEdit()->setText(QString::fromStdString(junk));
  // Called directly, since setting the text alone is not relied on to load the file.
  form.LoadSource();
  EXPECT_EQ(FDialogs->Texts(), (std::vector<std::string>{"错误的文件格式或文件数据已损坏"}));
  EXPECT_EQ(form.Tree()->topLevelItemCount(), 0);
  try {
    TMXTExportPolyForm missing(library, FLibraryFile, DataFolder(), "/nowhere/PolyMgrExport.GSF");
    // Reached when the constructor does not throw; without this line a form that accepts the
    // missing layout would pass unnoticed.
    ADD_FAILURE() << "made";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "配置文件/nowhere/PolyMgrExport.GSF不存在");
  }
}

}  // namespace
}  // namespace vde::gui
