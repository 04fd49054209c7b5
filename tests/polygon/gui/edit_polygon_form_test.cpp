/*
 * Drives the polygon editor and its small dialogs through real widgets, with synthetic clicks and
 * keys, and reads the outcome from the editor's engine, actions and status text. Message boxes go
 * to an answering service that records their texts, and file dialogs go to a hook, so no test
 * waits for a user. Where a call opens a dialog and returns after it has closed, the handler that
 * will operate the dialog is registered before the call. The fixture installs these process-wide
 * replacements before each test and takes them back afterwards.
 */
#include "polygon/gui/edit_polygon_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cmath>
#include <functional>

#include "base/dialogs.h"
#include "edit/gui/calc_edit.h"
#include "framework/gui/file_dialogs.h"
#include "polygon/gui/poly_small_forms.h"
#include "polygon/gui/polygon_form_test_support.h"
#include "polygon/gui/qt_draw_device.h"
#include "polygon/pgn_file.h"
#include "polygon/polygon_test_support.h"

namespace vde::gui {
namespace {

using test::PolygonGuiApp;
using test::ShootForm;
using test::WhenFormShown;

class EditPolygonFormTest : public ::testing::Test {
 protected:
  // The application object comes first because Qt widgets cannot be created without one.
  void SetUp() override {
    PolygonGuiApp();
    InstallQtVectorTextMeasurer();
    base::SetDialogService(FDialogs);
  }
  // The service, the hook and the measurer source are global, so they are reset here even for
  // tests that never set a file dialog hook; otherwise one test's hook would answer the dialogs of
  // the next.
  void TearDown() override {
    base::SetDialogService(nullptr);
    orva::ORVADialogs::SetDialogHook({});
    SetVectorTextMeasurerSource({});
  }

  // The form shown (not modal) at its resource size, its grid fitted.
  std::unique_ptr<TMXTEditPolygonForm> Open(const TMXTPolyData& data, bool insertPoint) {
    auto form = std::make_unique<TMXTEditPolygonForm>(nullptr, insertPoint, data);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Pending events are handled before the form is handed out, so that the mouse positions
    // computed by At rest on the layout the form has settled into.
    QApplication::processEvents();
    return form;
  }
  // Turns world coordinates into a pixel of the editor widget. The transformation is read afresh
  // on each call, so the position stays right when the view has changed between two clicks.
  // Rounding can shift the point by up to half a pixel.
  static QPoint At(TMXTEditPolygonForm& form, double x, double y) {
    const auto d = form.Engine().Trans().WorldToDevice(geom::THVNVector2d{x, y});
    return {static_cast<int>(std::lround(d.X)), static_cast<int>(std::lround(d.Y))};
  }
  static void Click(TMXTEditPolygonForm& form, double x, double y,
                    Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(form.Editor(), button, {}, At(form, x, y));
  }

  // Questions are answered with yes unless a test arranges otherwise. The tests keep this pointer
  // to read the recorded texts after the dialogs are gone.
  std::shared_ptr<base::TAnsweringDialogService> FDialogs =
      std::make_shared<base::TAnsweringDialogService>(base::kMrYes);
};

TEST_F(EditPolygonFormTest, EmptyRecordOpensOnTheDefaultGridWithTheLineTool) {
  auto form = Open(TMXTPolyData{}, true);
  EXPECT_EQ(form->windowTitle().toStdString(), "多边形编辑器");
  EXPECT_EQ(form->Engine().GridLines().size(), 22u);
  EXPECT_EQ(form->Engine().DrawMode(), kPolyModeLine);
  EXPECT_EQ(form->StatusPanel(2)->text().toStdString(), "请选择下一点");
  EXPECT_TRUE(form->Action("acDrawLine")->isEnabled());
  EXPECT_FALSE(form->Action("acExport")->isEnabled());
  EXPECT_FALSE(form->Action("acBack")->isEnabled());

  // Clicks on grid crossings draw; a right click closes.
  for (auto [x, y] : {std::pair{100, 100}, {800, 100}, {800, 600}, {100, 600}}) Click(*form, x, y);
  EXPECT_TRUE(form->Action("acBack")->isEnabled());
  // The right click only ends the chain; its position, far from the last vertex, does not become a
  // corner, as the insertion point checked below shows.
  Click(*form, 0, 0, Qt::RightButton);
  ASSERT_TRUE(form->Engine().Closed());
  EXPECT_FALSE(form->Action("acDrawLine")->isEnabled());
  EXPECT_TRUE(form->Action("acExport")->isEnabled());
  // The insertion point is the middle of the drawn rectangle: (100 + 800) / 2 = 450 and (100 +
  // 600) / 2 = 350.
  EXPECT_EQ(form->Engine().InsertPoint(), (geom::THVNVector2d{450, 350}));
  ShootForm(*form, "polygon_editor_closed");

  // The bottom chain label: typed over in place, Enter applies it.
  const auto& labels = form->Engine().Labels();
  // Stays -1 if no label fits, which the assertion after the loop catches before the value is used
  // as an index. If several fit, the last one wins.
  int bottom = -1;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i]->Direction == 0 && labels[i]->Side == 1 && !labels[i]->IsZeroLength() &&
        labels[i]->Line->StartPt().Y > 0)
      bottom = static_cast<int>(i);
  ASSERT_GE(bottom, 0);
  // The text box depends on the view's transformation, so it is brought up to date before its
  // corners are read. The corners are world coordinates, which is why their middle can go straight
  // to Click.
  labels[bottom]->UpdateTextBox(form->Engine().Trans());
  const geom::THVNVector2d centre =
      labels[bottom]->TextBoxMin.MiddlePoint(labels[bottom]->TextBoxMax);
  Click(*form, centre.X, centre.Y);
  ASSERT_TRUE(form->LabelEdit()->isVisible());
  // The label shows the length of the edge from x = 100 to x = 800.
  EXPECT_EQ(form->LabelEdit()->text().toStdString(), "700");
  ShootForm(*form, "polygon_editor_label_edit");
  QTest::keyClicks(form->LabelEdit(), "900");
  QTest::keyClick(form->LabelEdit(), Qt::Key_Return);
  EXPECT_FALSE(form->LabelEdit()->isVisible());
  // The new length moves the end of the edge, not its start: 100 + 900 = 1000.
  EXPECT_DOUBLE_EQ(form->Engine().Polygon().Vertex(1).Pt.X, 1000);
}

TEST_F(EditPolygonFormTest, LibraryPolygonOpensClosedAndWithoutInsertionButton) {
  TMXTPolyData data;
  data.Name = "工字";
  data.PolyData = "(0,0,0,None),(300,0,0,None),(300,200,0,None),(0,200,0,None)";
  // Three gaps of 100 make the polygon's width of 300, and two gaps of 100 below make its height
  // of 200.
  data.HorzSpace = "100*3";
  data.VertSpace = "100*2";
  auto form = Open(data, false);
  EXPECT_EQ(form->windowTitle().toStdString(), "定义多边形 -- [工字]");
  EXPECT_TRUE(form->Engine().Closed());
  EXPECT_FALSE(form->Action("acDrawCircle")->isEnabled());
  auto* toolbar = form->findChild<QToolBar*>("TBXToolbar1");
  EXPECT_FALSE(toolbar->actions().contains(form->Action("acSetInsertPoint")));
  EXPECT_FALSE(toolbar->actions().contains(form->Action("TBXSeparatorItem5")));
  // One step back reopens the closed polygon, which brings the drawing tools back.
  form->Action("acBack")->trigger();
  EXPECT_FALSE(form->Engine().Closed());
  EXPECT_TRUE(form->Action("acDrawCircle")->isEnabled());
  // After a second step back the polygon is still open, the state that both refusals below depend
  // on.
  form->Action("acBack")->trigger();
  // OK with an open polygon stays, the reason in red.
  form->Button1Click();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->StatusPanel(2)->text().toStdString(), "绘制操作未结束");
  // indexOf gives -1 when the text is absent, so any other value means the style sheet names the
  // colour.
  EXPECT_NE(form->StatusPanel(2)->styleSheet().indexOf("red"), -1);
  // The export of an open polygon is refused.
  FDialogs->ClearRecords();
  // A disabled QAction ignores trigger(), so the action is enabled by hand to reach the check
  // inside the export itself.
  form->Action("acExport")->setEnabled(true);
  form->Action("acExport")->trigger();
  EXPECT_EQ(FDialogs->Texts(), (std::vector<std::string>{"多边形合法性检查失败，不能导出"}));
}

TEST_F(EditPolygonFormTest, RadiusDialogAndOffsets) {
  auto form = Open(TMXTPolyData{}, false);
  // Cancelling the radius keeps the line tool.
  WhenFormShown<TGetValueForm>([](TGetValueForm& dialog) {
    EXPECT_EQ(dialog.Edit()->text().toStdString(), "100");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "请输入半径");
    ShootForm(dialog, "polygon_radius_dialog");
    dialog.reject();
  });
  // The dialog opens and closes within this call, so the draw mode can be compared straight
  // afterwards.
  form->Action("acDrawCircle")->trigger();
  EXPECT_EQ(form->Engine().DrawMode(), kPolyModeLine);
  // A radius of 250 is taken and offered next time.
  WhenFormShown<TGetValueForm>([](TGetValueForm& dialog) {
    // Selecting all makes the typed digits replace the offered 100 instead of being added to it.
    dialog.Edit()->selectAll();
    QTest::keyClicks(dialog.Edit(), "250");
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
  });
  form->Action("acDrawCircle")->trigger();
  EXPECT_EQ(form->Engine().DrawMode(), kPolyModeCircle);
  EXPECT_DOUBLE_EQ(form->Engine().Radius(), 250);
  form->Action("acDrawLine")->trigger();
  WhenFormShown<TGetValueForm>([](TGetValueForm& dialog) {
    EXPECT_EQ(dialog.Edit()->text().toStdString(), "250");
    // Cancelling again leaves the line tool active, which the clicks further down need to add
    // vertices.
    dialog.reject();
  });
  form->Action("acDrawCircle")->trigger();

  // "正交" X = 200: a click near (0, 0) adds (200, 0); "极坐标" ρ 100, θ 90 near (0, 0): (0, 100).
  form->findChild<QRadioButton*>("TBXRadioButton2")->click();
  auto* spinX = form->findChild<QDoubleSpinBox*>("tbxSpinEditX");
  auto* spinY = form->findChild<QDoubleSpinBox*>("tbxSpinEditY");
  ASSERT_TRUE(spinX->isEnabled());
  spinX->setValue(200);
  Click(*form, 0, 0);
  // The offset is added to the clicked grid point: (0, 0) + (200, 0).
  EXPECT_EQ(form->Engine().Polygon().Vertex(0).Pt, (geom::THVNVector2d{200, 0}));
  // A typed 10001 is refused by the box.
  auto* spinText = spinX->findChild<QLineEdit*>();
  // The spin box edits through a line edit of its own, found here as its child so that keys can be
  // typed into it.
  spinText->selectAll();
  QTest::keyClicks(spinText, "10001");
  // Turns the typed text into the box's value now, without waiting for Return or a loss of focus.
  spinX->interpretText();
  EXPECT_LE(spinX->value(), 10000);
  form->findChild<QRadioButton*>("TBXRadioButton3")->click();
  // Both offset modes share these two boxes, so switching the mode clears X; a length left over
  // from the other mode would otherwise be read as a radius.
  EXPECT_EQ(spinX->value(), 0);
  spinX->setValue(100);
  spinY->setValue(90);
  Click(*form, 0, 0);
  // The polar offset also starts from the clicked point, not from the previous vertex (200, 0):
  // 100 * cos 90° = 0 and 100 * sin 90° = 100. The cosine is not exactly zero in floating point,
  // hence the tolerance.
  EXPECT_NEAR(form->Engine().Polygon().Vertex(1).Pt.X, 0, 1e-9);
  EXPECT_NEAR(form->Engine().Polygon().Vertex(1).Pt.Y, 100, 1e-9);
  ShootForm(*form, "polygon_editor_offsets");
}

TEST_F(EditPolygonFormTest, ExecuteWritesTheRecordOnlyOnOkAndPgnImportKeepsTheName) {
  TMXTPolyData data;
  data.Name = "柱";
  WhenFormShown<TMXTEditPolygonForm>([](TMXTEditPolygonForm& form) { form.reject(); });
  EXPECT_EQ(TMXTEditPolygonForm::Execute(true, data, true), base::kMrCancel);
  EXPECT_TRUE(data.PolyData.empty());

  // Stands in for the file dialog: it sets the file name and returns true, as if the user had
  // chosen the file and confirmed.
  orva::ORVADialogs::SetDialogHook([](orva::TORVAFileDialog& dialog) {
    dialog.SetFileName(testing::PolygonFixture("section_old.PGN"));
    return true;
  });
  WhenFormShown<TMXTEditPolygonForm>([](TMXTEditPolygonForm& form) {
    form.Action("acImport")->trigger();
    EXPECT_TRUE(form.Engine().Closed());
    // The title still carries the record's name after the import, and so does the record after OK.
    EXPECT_EQ(form.windowTitle().toStdString(), "定义多边形 -- [柱]");
    form.Button1Click();
  });
  ASSERT_EQ(TMXTEditPolygonForm::Execute(true, data, true), base::kMrOk);
  EXPECT_EQ(data.Name, "柱");
  EXPECT_EQ(data.PolyData, "(0,0,0,None),(600,0,300,CCW),(600,400,0,None),(0,400,0,None)");
  EXPECT_EQ(data.HorzSpace, "100*6");
  // This is the middle of the four corners, 600 / 2 and 400 / 2; the arc between the second and
  // third corner does not shift it.
  EXPECT_EQ(data.InsertPoint, (geom::THVNVector2d{300, 200}));
}

// ---- The small dialogs ----

TEST_F(EditPolygonFormTest, ValueDialogBounds) {
  struct TCase {
    int Kind;
    const char* Text;
    bool Ok;
  };
  // The lower limit has a little slack, so 0.9995 passes for both kinds, while 500000.002 is
  // already too much for kind 0. Kind 1 refuses 5000.5, far below that limit.
  const TCase cases[] = {{0, "0.9995", true},  {1, "0.9995", true}, {0, "500000.002", false},
                         {1, "5000.5", false}, {0, "12a", false},   {0, "", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TGetValueForm form;
    double value = 0;
    std::string message;
    EXPECT_EQ(CheckValueText(c.Kind, c.Text, 0, 0, message, value), c.Ok) << message;
  }
  std::string message;
  double value = 0;
  CheckValueText(0, "", 0, 0, message, value);
  // Empty text gets the prompt to enter a radius, while a number out of range gets the message
  // that names the limits.
  EXPECT_EQ(message, "请输入半径");
  CheckValueText(0, "500000.002", 0, 0, message, value);
  EXPECT_EQ(message, "请输入[1, 500000]之间的整数");
  // A fifth decimal and letters are not typed into the box.
  TGetValueForm form;
  form.show();
  form.Edit()->clear();
  // The keys arrive one by one, so the box turns down the 6 and the x singly and keeps what was
  // typed before them.
  QTest::keyClicks(form.Edit(), "1.23456x");
  EXPECT_EQ(form.Edit()->text().toStdString(), "1.2345");
}

TEST_F(EditPolygonFormTest, NameDialogRefusesDuplicatesIgnoringCase) {
  // The number beside each name decides which message a clash gives: 0 reports a category of that
  // name, 1 a polygon.
  const std::vector<TPolyNameNode> nodes = {{"Columns", 0}, {"Ring", 1}};
  EXPECT_EQ(CheckNewPolyName("ring", nodes), "输入名称与已有多边形重名");
  EXPECT_EQ(CheckNewPolyName("COLUMNS", nodes), "输入名称与已有多边形类别重名");
  EXPECT_EQ(CheckNewPolyName("a/b", nodes), "名称不合法");
  // An empty message means that the name is accepted.
  EXPECT_EQ(CheckNewPolyName("Beams", nodes), "");
  WhenFormShown<TMXTGetPolyNameForm>([this](TMXTGetPolyNameForm& form) {
    EXPECT_EQ(form.windowTitle().toStdString(), "新建类别");
    ShootForm(form, "polygon_name_dialog");
    QTest::keyClicks(form.NameEdit(), "RING");
    QTest::keyClick(form.NameEdit(), Qt::Key_Return);
    // A refused name leaves the dialog open, so the same handler can go on to enter a valid one.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(FDialogs->Texts().back(), "输入名称与已有多边形重名");
    form.NameEdit()->setText("Beams");
    form.Button1Click();
  });
  std::string name;
  EXPECT_EQ(TMXTGetPolyNameForm::Execute(nodes, 0, name), base::kMrOk);
  EXPECT_EQ(name, "Beams");
}

TEST_F(EditPolygonFormTest, GridDialogIgnoresTypedDotsAndChecksTheTexts) {
  WhenFormShown<TPolygonGridForm>([this](TPolygonGridForm& form) {
    ShootForm(form, "polygon_grid_dialog");
    form.HorzMemo()->clear();
    QTest::keyClicks(form.HorzMemo(), "12.5*2");
    EXPECT_EQ(form.HorzMemo()->toPlainText().toStdString(), "125*2");
    // Setting the text from code bypasses the key filter, so the dot gets in and the check behind
    // OK is what counts. The trailing commas cause the refusal, as 12.5*2 alone is accepted below.
    form.HorzMemo()->setPlainText("12.5*2,,");
    form.Button1Click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(FDialogs->Texts().back(), "非法的间距，请输入实数，总尺寸不能大于[10000*10000]");
    form.HorzMemo()->setPlainText("  12.5*2 ");
    form.Button1Click();
  });
  std::string horz = "100*10", vert = "100*4";
  ASSERT_EQ(TPolygonGridForm::Execute(horz, vert), base::kMrOk);
  // The blanks around the text are removed before it is handed back, and the vertical text, which
  // nobody touched, returns as it was.
  EXPECT_EQ(horz, "12.5*2");
  EXPECT_EQ(vert, "100*4");
}

TEST_F(EditPolygonFormTest, TilesHighlightOneAtATime) {
  // The box is declared before its tiles so that it is destroyed after them. In the other order it
  // would delete its children, which live on the stack.
  QWidget box;
  box.resize(300, 100);
  TMXTXPolyViewer a(&box), b(&box);
  a.resize(100, 100);
  b.setGeometry(100, 0, 100, 100);
  a.SetPolyText("(0,0,0,None),(10,0,0,None),(10,10,0,None)");
  b.SetPolyText("not a polygon");
  EXPECT_EQ(a.Polygon().Count(), 3);
  // Text that cannot be read as a polygon leaves the tile empty instead of failing.
  EXPECT_TRUE(b.Polygon().IsEmpty());
  a.SetHighlighted(true);
  b.SetHighlighted(true);
  EXPECT_FALSE(a.Highlighted());
  EXPECT_TRUE(b.Highlighted());
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  // The background is compared only after the tiles have had the chance to paint.
  QApplication::processEvents();
  EXPECT_EQ(a.LastBackground(), 0);
  EXPECT_NE(b.LastBackground(), 0);
}

}  // namespace
}  // namespace vde::gui
