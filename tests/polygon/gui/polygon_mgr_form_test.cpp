/*
 * Tests the polygon manager form, its tree of classes and polygons and its preview tiles, both as
 * a picker and as an editor of the library. Actions are triggered by name, and results are checked
 * in the tree, in the tiles and in the library itself, since a change could reach one and not the
 * others. Modal forms opened on the way are handled by callbacks queued before the action that
 * opens them. Message boxes are answered Yes by a recording service.
 */
#include "polygon/gui/polygon_mgr_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "base/dialogs.h"
#include "framework/system_model_source.h"
#include "platform/engine_loader.h"
#include "polygon/gui/edit_polygon_form.h"
#include "polygon/gui/poly_small_forms.h"
#include "polygon/gui/polygon_form_test_support.h"
#include "polygon/gui/qt_draw_device.h"

namespace vde::gui {
namespace {

using test::PolygonGuiApp;
using test::ShootForm;
using test::WhenFormShown;

// Class "Columns" with polygon A and seven triangles in "Seven"; "Empty" has none.
std::shared_ptr<TMXTPolyLibrary> MgrLibrary() {
  // The ids are used by the tests: class 1 is Columns, polygon 1 is A, and the next class created
  // is expected to get id 4.
  std::string text =
      "database DB\n"
      "table CustomPolyType\nfield CustomPolyTypeID Key\nfield Description String\n"
      "columns CustomPolyTypeID Description\nvalues 1 \"Columns\"\nvalues 2 \"Seven\"\n"
      "values 3 \"Empty\"\n"
      "table CustomPoly\nfield CustomPolyID Key\nfield CustomPolyTypeID Ref Table=CustomPolyType\n"
      "field Description String\nfield HorzSpace String\nfield VertSpace String\n"
      "field InsertPointX Double\nfield InsertPointY Double\nfield PolyData String\n"
      "columns CustomPolyID CustomPolyTypeID Description HorzSpace VertSpace InsertPointX "
      "InsertPointY PolyData\n"
      "values 1 1 \"A\" \"100*3\" \"100*2\" 150 100 "
      "\"(0,0,0,None),(300,0,0,None),(300,200,0,None),(0,200,0,None)\"\n";
  // Adds polygons 10 to 16, named T0 to T6, to class 2. The last corner moves with i, so the
  // triangles look different: T3 has id 13 and its third point at (30,100).
  for (int i = 0; i < 7; ++i)
    text += "values " + std::to_string(10 + i) + " 2 \"T" + std::to_string(i) +
            "\" \"100\" \"100\" 0 0 \"(0,0,0,None),(100,0,0,None),(" + std::to_string(10 * i) +
            ",100,0,None)\"\n";
  orva::TSystemModelSource source;
  source.AddText(text, "library.txt");
  return std::make_shared<TMXTPolyLibrary>(source.Build(*zeb::ZEBEngineUtils::GetEngine("")));
}

// The line edit of the node being renamed.
QLineEdit* OpenEditor(QTreeWidget* tree) {
  // The view creates its line edit as a child while a node is being edited. Hidden ones are passed
  // over, and the result is null when no rename is open.
  for (QLineEdit* edit : tree->findChildren<QLineEdit*>())
    if (edit->isVisible()) return edit;
  return nullptr;
}

class PolygonMgrFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PolygonGuiApp();
    InstallQtVectorTextMeasurer();
    base::SetDialogService(FDialogs);
  }
  void TearDown() override {
    base::SetDialogService(nullptr);
    // Takes back the measurer installed in SetUp, so later tests do not inherit it.
    SetVectorTextMeasurerSource({});
  }
  // Without a child index the class node itself is returned: Node(tree, 1) is Seven, and
  // Node(tree, 1, 4) is its fifth polygon, T4.
  static QTreeWidgetItem* Node(QTreeWidget* tree, int top, int child = -1) {
    QTreeWidgetItem* item = tree->topLevelItem(top);
    return child < 0 ? item : item->child(child);
  }
  std::shared_ptr<base::TAnsweringDialogService> FDialogs =
      std::make_shared<base::TAnsweringDialogService>(base::kMrYes);
};

// Opened for selection, the form offers OK and Cancel and forbids renaming; a double click on a
// polygon has the same effect as OK.
TEST_F(PolygonMgrFormTest, SelectionModeAnswersADoubleClickedPolygon) {
  TMXTPolygonMgrForm form(MgrLibrary(), true, true);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTreeWidget* tree = form.Tree();
  EXPECT_EQ(tree->currentItem(), Node(tree, 0));
  // The form starts on a class node, which is no valid answer, so OK stays disabled until a
  // polygon becomes current.
  EXPECT_FALSE(form.OkButton()->isEnabled());
  EXPECT_EQ(form.CancelButton()->text().toStdString(), "取消");
  EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
  tree->setCurrentItem(Node(tree, 0, 0));
  EXPECT_TRUE(form.OkButton()->isEnabled());
  ShootForm(form, "polygon_manager_selection");
  // visualItemRect gives viewport coordinates, which is why the mouse events are sent to the
  // viewport and not to the tree.
  const QRect r = tree->visualItemRect(Node(tree, 0, 0));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Selected().Name, "A");
  EXPECT_EQ(form.Selected().HorzSpace, "100*3");
}

// One long session on a single form. The counts and name suffixes checked later depend on the
// copies made earlier, so steps cannot be moved or dropped on their own.
TEST_F(PolygonMgrFormTest, TilesCopiesRenamesAndDeletes) {
  auto library = MgrLibrary();
  TMXTPolygonMgrForm form(library, false, true);
  form.resize(820, 560);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTreeWidget* tree = form.Tree();
  EXPECT_FALSE(form.OkButton()->isVisible());
  EXPECT_EQ(form.CancelButton()->text().toStdString(), "关闭");

  // Seven tiles in rows of three, three and one; a click on one selects its node.
  tree->setCurrentItem(Node(tree, 1, 4));
  // Lets the form build and lay out its tiles before their positions are read.
  QApplication::processEvents();
  const auto tiles = form.Tiles();
  ASSERT_EQ(tiles.size(), 7u);
  std::vector<int> rows;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // A tile whose y differs from its predecessor's starts a new row, so the counts come from the
    // real layout and depend on the form's width set above.
    if (i == 0 || tiles[i]->y() != tiles[i - 1]->y()) rows.push_back(0);
    ++rows.back();
  }
  EXPECT_EQ(rows, (std::vector<int>{3, 3, 1}));
  // Tile 4 belongs to child 4 of the node selected above, so highlighting follows the tree as well
  // as clicks.
  EXPECT_TRUE(tiles[4]->Highlighted());
  ShootForm(form, "polygon_manager_tiles");
  QTest::mouseClick(tiles[6], Qt::LeftButton);
  EXPECT_EQ(tree->currentItem(), Node(tree, 1, 6));
  EXPECT_TRUE(tiles[6]->Highlighted());
  EXPECT_FALSE(tiles[4]->Highlighted());

  // Copying A twice.
  tree->setCurrentItem(Node(tree, 0, 0));
  form.Action("acCopyPoly")->trigger();
  // A is made current again so that the second copy is taken from A, whatever the first copy left
  // selected.
  tree->setCurrentItem(Node(tree, 0, 0));
  form.Action("acCopyPoly")->trigger();
  ASSERT_EQ(Node(tree, 0)->childCount(), 3);
  EXPECT_EQ(Node(tree, 0, 1)->text(0).toStdString(), "A-1");
  EXPECT_EQ(Node(tree, 0, 2)->text(0).toStdString(), "A-2");
  EXPECT_EQ(library->PolygonsOf(1).size(), 3u);

  // Copying a class copies its polygons with the first free numbers.
  tree->setCurrentItem(Node(tree, 0));
  form.Action("acCopyPoly")->trigger();
  ASSERT_EQ(tree->topLevelItemCount(), 4);
  EXPECT_EQ(Node(tree, 3)->text(0).toStdString(), "Columns-1");
  ASSERT_EQ(Node(tree, 3)->childCount(), 3);
  // Columns now holds A, A-1 and A-2, so the first copied polygon takes the next free name, A-3.
  // Numbers are unique across classes and do not restart in the new one.
  EXPECT_EQ(Node(tree, 3, 0)->text(0).toStdString(), "A-3");

  // A rename to 21 bytes keeps the old name; 20 bytes are stored.
  tree->setCurrentItem(Node(tree, 0, 0));
  // The action opens the tree's own editor, which is why it has to be looked up afresh after each
  // trigger.
  form.Action("acRename")->trigger();
  auto* editor = OpenEditor(tree);
  ASSERT_NE(editor, nullptr);
  editor->setText("123456789012345678901");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Node(tree, 0, 0)->text(0).toStdString(), "A");
  EXPECT_EQ(FDialogs->Texts(), (std::vector<std::string>{"输入名称长度必须少于20个字符"}));
  form.Action("acRename")->trigger();
  editor = OpenEditor(tree);
  ASSERT_NE(editor, nullptr);
  editor->setText("12345678901234567890");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Node(tree, 0, 0)->text(0).toStdString(), "12345678901234567890");
  TMXTPolyData a;
  // Polygon 1 is A; reading it back shows that the rename reached the library and not just the
  // tree.
  ASSERT_TRUE(library->ReadPoly(1, a));
  EXPECT_EQ(a.Name, "12345678901234567890");

  // Deleting a class asks, then takes its polygons along.
  FDialogs->ClearRecords();
  tree->setCurrentItem(Node(tree, 0));
  form.Action("acDelete")->trigger();
  // One question is recorded and answered Yes; the four classes then become three, and polygon 1
  // goes with its class.
  EXPECT_EQ(FDialogs->Texts(), (std::vector<std::string>{"是否删除当前类别及该类别下的多边形"}));
  EXPECT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_FALSE(library->ReadPoly(1, a));
}

// Creates a class, then a polygon in it, going through the name form and the drawing editor as a
// user would.
TEST_F(PolygonMgrFormTest, NewClassAndNewPolygonDrawnInTheEditor) {
  auto library = MgrLibrary();
  TMXTPolygonMgrForm form(library, false, true);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Queued before the action is triggered, because trigger does not return until the modal form
  // closes.
  WhenFormShown<TMXTGetPolyNameForm>([](TMXTGetPolyNameForm& dialog) {
    QTest::keyClicks(dialog.NameEdit(), "Walls");
    dialog.Button1Click();
  });
  form.Action("acNewClass")->trigger();
  ASSERT_EQ(form.Tree()->topLevelItemCount(), 4);
  EXPECT_EQ(form.Tree()->currentItem()->text(0).toStdString(), "Walls");

  WhenFormShown<TMXTGetPolyNameForm>([](TMXTGetPolyNameForm& dialog) {
    QTest::keyClicks(dialog.NameEdit(), "W1");
    dialog.Button1Click();
    // The editor opens after the name form has closed. The new wait checks the type of the active
    // modal form, so it keeps polling until the editor is up.
    WhenFormShown<TMXTEditPolygonForm>([](TMXTEditPolygonForm& editor) {
      editor.Engine().SetDrawMode(kPolyModeCircle, 300);
      // The click lands on a whole pixel, yet the points checked below are exact, so the editor
      // has to bring it back to exactly (500,500).
      const auto d = editor.Engine().Trans().WorldToDevice(geom::THVNVector2d{500, 500});
      QTest::mouseClick(editor.Editor(), Qt::LeftButton, {},
                        QPoint(static_cast<int>(d.X), static_cast<int>(d.Y)));
      editor.Button1Click();
    });
  });
  form.Action("acNewPoly")->trigger();
  // Id 4 is the new class Walls, which was still current when the polygon was added.
  const auto polys = library->PolygonsOf(4);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0].Name, "W1");
  TMXTPolyData data;
  ASSERT_TRUE(library->ReadPoly(polys[0].ID, data));
  // The circle is stored as two arc points on its horizontal diameter: 500 - 300 = 200 and 500 +
  // 300 = 800, both at height 500 with radius 300.
  EXPECT_EQ(data.PolyData, "(200,500,300,CW),(800,500,300,CW)");
  EXPECT_EQ(data.HorzSpace, "100*10");
  EXPECT_EQ(form.Tiles().size(), 1u);
}

}  // namespace
}  // namespace vde::gui
