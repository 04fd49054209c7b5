// The custom polygon library as the program wires it: 工具 → "多边形管理" manages the library in
// the projects folder, and a custom section of the property sheets opens the polygon editor,
// whose "查询多边形库" offers what the manager made; a class goes out as a library file and
// comes back in.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "app/program_wiring.h"
#include "base/dialogs.h"
#include "base/file_utils.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/startup.h"
#include "framework/gui/toolbar_utils.h"
#include "model/elements/element_model_startup.h"
#include "polygon/gui/edit_polygon_form.h"
#include "polygon/gui/poly_small_forms.h"
#include "polygon/gui/poly_transfer_forms.h"
#include "polygon/gui/polygon_mgr_form.h"
#include "polygon/poly_library.h"
#include "shell_test_util.h"
#include "ui/results/section_operators.h"

namespace vpq {
namespace {

using shelltest::Shoot;
using shelltest::WhenShown;
using vde::gui::TMXTEditPolygonForm;
using vde::gui::TMXTExportPolyForm;
using vde::gui::TMXTGetPolyNameForm;
using vde::gui::TMXTImportPolyForm;
using vde::gui::TMXTPolygonMgrForm;

QTreeWidgetItem* FindNode(QTreeWidget* tree, const std::string& text) {
  const auto found =
      tree->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// A circle of radius 300 about (500, 500), clicked on the editor's own control.
void DrawCircle(TMXTEditPolygonForm& editor) {
  editor.Engine().SetDrawMode(vde::kPolyModeCircle, 300);
  const auto d = editor.Engine().Trans().WorldToDevice(geom::THVNVector2d{500, 500});
  QTest::mouseClick(editor.Editor(), Qt::LeftButton, {},
                    QPoint(static_cast<int>(d.X), static_cast<int>(d.Y)));
}

TEST(PolygonLibraryShell, ManagerFromTheToolsMenuAndTheEditorsLibraryQuery) {
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  app::InstallProgramWiring();
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  orva::TORVAMainForm* shell = orva::KVT::MainForm();
  ASSERT_NE(shell, nullptr);
  shell->show();
  QApplication::processEvents();

  QAction* item = orva::TORVAToolbarOpr::FindByPath(shell->MainMenu(), "miTools|miPolygonMgr");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());

  // The manager opens on the shipped library, installed into the projects folder; a class and
  // a polygon are made there.
  WhenShown<TMXTPolygonMgrForm>([&box](TMXTPolygonMgrForm& manager) {
    QTreeWidget* tree = manager.Tree();
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_NE(FindNode(tree, "十字形柱"), nullptr);
    Shoot(manager, "polygon_manager_shell");
    WhenShown<TMXTGetPolyNameForm>([](TMXTGetPolyNameForm& dialog) {
      dialog.NameEdit()->setText(QString::fromUtf8("自定义截面"));
      dialog.Button1Click();
    });
    manager.Action("acNewClass")->trigger();
    WhenShown<TMXTGetPolyNameForm>([](TMXTGetPolyNameForm& dialog) {
      dialog.NameEdit()->setText(QString::fromUtf8("圆截面"));
      dialog.Button1Click();
      WhenShown<TMXTEditPolygonForm>([](TMXTEditPolygonForm& editor) {
        EXPECT_FALSE(editor.Action("acSelFromPolyDB")->isVisible());
        DrawCircle(editor);
        Shoot(editor, "polygon_editor_shell_new");
        editor.Button1Click();
      });
    });
    manager.Action("acNewPoly")->trigger();
    EXPECT_NE(FindNode(tree, "圆截面"), nullptr);

    // The class of columns out as a library file and back in by adding, through the shipped
    // rules: it returns as a second class with every polygon renamed.
    const std::string file = box.ProjectsPath() + "columns.PGNS";
    orva::ORVADialogs::SetDialogHook([file](orva::TORVAFileDialog& dialog) {
      dialog.SetFileName(file);
      return true;
    });
    WhenShown<TMXTExportPolyForm>([](TMXTExportPolyForm& dialog) {
      QTreeWidgetItem* columns = FindNode(dialog.Tree(), "柱截面");
      ASSERT_NE(columns, nullptr);
      columns->setCheckState(0, Qt::Checked);
      dialog.findChild<QPushButton*>("btnOpen")->click();
      Shoot(dialog, "polygon_export_shell");
      dialog.OkButton()->click();
    });
    manager.Action("acExport")->trigger();
    ASSERT_TRUE(base::FileExists(file));
    WhenShown<TMXTImportPolyForm>([](TMXTImportPolyForm& dialog) {
      dialog.findChild<QPushButton*>("btnOpen")->click();
      ASSERT_EQ(dialog.Tree()->topLevelItemCount(), 1);
      dialog.Tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
      dialog.AddButton()->click();
      Shoot(dialog, "polygon_import_shell");
      dialog.OkButton()->click();
    });
    manager.Action("acImport")->trigger();
    orva::ORVADialogs::SetDialogHook(nullptr);
    QTreeWidgetItem* copied = FindNode(tree, "柱截面-1");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->childCount(), 3);
    EXPECT_NE(FindNode(tree, "十字形柱-1"), nullptr);
    Shoot(manager, "polygon_manager_imported");
    manager.CancelButton()->click();
  });
  item->trigger();
  const std::string library = box.ProjectsPath() + vde::kCustomPolyFile;
  ASSERT_TRUE(base::FileExists(library));
  vde::TMXTPolyLibrary saved(vde::TMXTPolyLibrary::LoadModel(library));
  EXPECT_TRUE(saved.HasClassName("自定义截面"));
  EXPECT_TRUE(saved.HasPolyName("圆截面"));
  EXPECT_TRUE(saved.HasClassName("柱截面-1"));

  // The property sheets' section cell: the editor queries the library and takes the polygon.
  std::string section = "(0,0,0,None),(600,0,0,None),(600,300,0,None)+100*6+100*3+300,100";
  const std::string before = section;
  WhenShown<TMXTEditPolygonForm>([](TMXTEditPolygonForm& editor) {
    EXPECT_TRUE(editor.Engine().Closed());
    EXPECT_EQ(editor.Engine().Polygon().Count(), 3);
    EXPECT_EQ(editor.Engine().GridLines().size(), 11u);
    EXPECT_EQ(editor.Engine().InsertPoint(), (geom::THVNVector2d{300, 100}));
    Shoot(editor, "polygon_editor_section");
    ASSERT_TRUE(editor.Action("acSelFromPolyDB")->isVisible());
    WhenShown<TMXTPolygonMgrForm>([](TMXTPolygonMgrForm& chooser) {
      QTreeWidgetItem* node = FindNode(chooser.Tree(), "圆截面");
      ASSERT_NE(node, nullptr);
      chooser.Tree()->setCurrentItem(node);
      EXPECT_TRUE(chooser.OkButton()->isEnabled());
      Shoot(chooser, "polygon_manager_chooser");
      chooser.OkButton()->click();
    });
    editor.Action("acSelFromPolyDB")->trigger();
    EXPECT_EQ(editor.Engine().Polygon().Count(), 2);
    EXPECT_EQ(editor.Data().Name, "圆截面");
    editor.Button1Click();
  });
  box.Dialogs().QueueAnswer(base::kMrYes);  // clear the section's polygon for the library's
  ASSERT_TRUE(TVPQPolygonEditorOperator::Edit(section));
  EXPECT_NE(section, before);
  EXPECT_EQ(section.rfind("(200,500,300,CW),(800,500,300,CW)+100*10+100*10+", 0), 0u) << section;

  ASSERT_TRUE(shell->close());
  QApplication::processEvents();
  orva::KVT::SetPolygonManagerHandler(nullptr);
  SetPolygonDialogs(nullptr);
  TMXTEditPolygonForm::SetLibrarySelector(nullptr);
  orva::KVT::SetNewProjectExecutor(nullptr);
  orva::KVT::SetReportPageFactory(nullptr);
  orva::KVT::SetProjectClass(nullptr);
}

}  // namespace
}  // namespace vpq
