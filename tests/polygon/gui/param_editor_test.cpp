/*
 * Drives the parameter editor through real Qt key and mouse events and checks what reaches the
 * parametric polygon behind it. The fixture builds an in-memory library holding one rectangle,
 * loads it into the polygon, and wires the editor to the polygon's drawing and, through a
 * number-expression decorator, to its parameter service. A typed text thus goes from the edit box
 * through the decorator into the polygon's parameters and back into the drawing's texts. The tests
 * read both ends, along with the recorded dialog messages. The polygon and the decorator must
 * outlive the editor, which is handed plain pointers to them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "base/dialogs.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "framework/system_model_source.h"
#include "platform/engine_loader.h"
#include "polygon/gui/polygon_form_test_support.h"
#include "polygon/gui/qt_draw_device.h"
#include "polygon/gui/vector_viewers.h"
#include "polygon/param_editor_serve.h"
#include "polygon/vd_para_poly.h"
#include "polygon/vector_items.h"

namespace vde::gui {
namespace {

// A rectangle B x H whose sketch shows B in text 11 and H in text 12.
std::shared_ptr<zeb::IZEBModel> EditorSketchLibrary() {
  // The quotes are escaped twice, so the string still holds \" at run time. The drawing is pasted
  // into a quoted value of the model text below, and a bare quote would end that value early.
  const std::string sketch =
      "<?xml version=\\\"1.0\\\"?><TavelorixVectorDrawing Version=\\\"1.4\\\"><DrawingItems>"
      "<DI DIT=\\\"2\\\" ID=\\\"1\\\" Cl=\\\"16777215\\\" Ln=\\\"0,0,300,0\\\"/>"
      "<DI DIT=\\\"2\\\" ID=\\\"2\\\" Cl=\\\"16777215\\\" Ln=\\\"300,0,300,500\\\"/>"
      "<DI DIT=\\\"2\\\" ID=\\\"3\\\" Cl=\\\"16777215\\\" Ln=\\\"300,500,0,500\\\"/>"
      "<DI DIT=\\\"2\\\" ID=\\\"4\\\" Cl=\\\"16777215\\\" Ln=\\\"0,500,0,0\\\"/>"
      "<DI DIT=\\\"253\\\" ID=\\\"11\\\" T=\\\"b\\\" FH=\\\"40\\\" IP=\\\"120,-60\\\"/>"
      "<DI DIT=\\\"253\\\" ID=\\\"12\\\" T=\\\"h\\\" FH=\\\"40\\\" IP=\\\"340,220\\\"/>"
      "</DrawingItems></TavelorixVectorDrawing>";
  orva::TSystemModelSource source;
  // VDID ties a parameter to the text item that shows it: B goes with item 11 and H with item 12
  // of the sketch. The defaults 300 and 500 differ from the letters b and h stored in the sketch,
  // so a shown number proves that the texts were refreshed.
  source.AddText(
      "database DB\n"
      "table ParamPoly\nfield ParamPolyID Key\nfield PolyName String\n"
      "field SectionPoly String\nfield VectorDrawing Blob\n"
      "columns ParamPolyID PolyName SectionPoly VectorDrawing\n"
      "values 1 \"矩形\" \"0,0;B,0;B,H;0,H\" \"" +
          sketch +
          "\"\n"
          "table ParamPolyParam\nfield ID Key\nfield ParamPolyID Integer\n"
          "field ParamCode String\nfield DefVal String\nfield DataType Integer\n"
          "field ValidateExpr String\nfield InvalidMsg String\nfield VDID Integer\n"
          "columns ID ParamPolyID ParamCode DefVal DataType ValidateExpr InvalidMsg VDID\n"
          "values 1 1 \"B\" \"300\" 7 \"B>0\" \"\" 11\n"
          "values 2 1 \"H\" \"500\" 7 \"H>0\" \"\" 12\n"
          "table ParamPolyRetVal\nfield ID Key\nfield ParamPolyID Integer\nfield RetValID Integer\n"
          "field RetValCode String\nfield RetValFunc String\nfield QtyID Integer\n",
      "editor_sketch.txt");
  return source.Build(*zeb::ZEBEngineUtils::GetEngine(""));
}

// Members are destroyed in reverse order of declaration, so the host and its editor go before the
// decorator, and the decorator before the polygon it serves. Keep that order when adding members.
class ParamEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One application for the whole program: a second would take over its first's state.
    test::PolygonGuiApp();
    RegisterVectorItemClasses();
    InstallQtVectorTextMeasurer();
    // The answering service stands in for real message boxes, so a prompt is recorded instead of
    // blocking the test, and its text can be read afterwards.
    FDialogs = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(FDialogs);
    FPoly = std::make_unique<TMXTVDParaPoly>(EditorSketchLibrary());
    FPoly->SetParamPoly("", 1);
    FRule = std::make_unique<TEditorServeNumExprDecorator>(FPoly->EditorServe(), true);
    FHost = std::make_unique<QWidget>();
    FHost->resize(500, 400);
    // The host owns the editor as its Qt parent; FEditor is a borrowed pointer and must not be
    // deleted.
    FEditor = new TVectorDrawingParamEditor(FHost.get(), false);
    FEditor->resize(500, 400);
    FEditor->SetDrawing(&FPoly->Drawing());
    FEditor->SetServe(FRule.get());
    FEditor->RefreshParamTexts();
    FEditor->ZoomPanEnabled = true;
    // Cleared after the texts are refreshed, so that a later true from IsModified comes from an
    // edit and not from this setup.
    FEditor->ClearModified();
    FHost->show();
    // Clicks and the edit box's visibility depend on a window that is really up. A failure here is
    // fatal, so the test body is skipped, while TearDown still runs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FHost.get()));
  }
  void TearDown() override {
    // The widgets go first, while the dialog service is still set, and before the decorator and
    // polygon they point to.
    FHost.reset();
    base::SetDialogService(nullptr);
  }

  // The id must belong to a text item; for another kind of item the reference cast throws
  // std::bad_cast.
  std::string ShownText(std::int32_t id) {
    return dynamic_cast<TVectorText&>(*FEditor->ItemByID(id)).Text();
  }
  // Selecting everything first makes the keys replace the old text rather than add to it; Return
  // then submits the entry.
  void Type(const char* text) {
    FEditor->EditBox()->selectAll();
    QTest::keyClicks(FEditor->EditBox(), QString::fromUtf8(text));
    QTest::keyClick(FEditor->EditBox(), Qt::Key_Return);
  }
  // Goes through the editor's current transform, so the point holds until the next zoom or pan and
  // has to be asked for again after one. Coordinates are cut to whole pixels.
  QPoint CentreOf(std::int32_t id) {
    const auto c = FEditor->Transform().WorldToDevice(FEditor->ItemByID(id)->Box().Center());
    return {static_cast<int>(c.X), static_cast<int>(c.Y)};
  }

  std::shared_ptr<base::TAnsweringDialogService> FDialogs;
  std::unique_ptr<TMXTVDParaPoly> FPoly;
  std::unique_ptr<TEditorServeNumExprDecorator> FRule;
  std::unique_ptr<QWidget> FHost;
  TVectorDrawingParamEditor* FEditor = nullptr;
};

// Follows one editing session from start to end; each step relies on the box and the values the
// step before left behind.
TEST_F(ParamEditorTest, TypedExpressionsAreStoredAsNumbersAndEnterCycles) {
  EXPECT_EQ(ShownText(11), "300");  // refreshed from the parameters, in green
  // 65280 is 0x00FF00, with just the middle byte set.
  EXPECT_EQ(FEditor->ItemByID(11)->Color(), 65280u);
  EXPECT_FALSE(FEditor->IsModified());

  FEditor->BeginFirstEdit();
  ASSERT_EQ(FEditor->EditedID(), 11);
  // The expression is evaluated before it is stored: 300*2 reaches the parameter as the text 600,
  // and the drawing shows the same.
  Type("300*2");
  EXPECT_EQ(FPoly->Params()[0].Value, "600");
  EXPECT_EQ(ShownText(11), "600");
  ASSERT_EQ(FEditor->EditedID(), 12);  // moved on
  Type("1/3");
  // A result that does not come out even is stored with four decimals, so 1/3 becomes 0.3333.
  EXPECT_EQ(FPoly->Params()[1].Value, "0.3333");
  EXPECT_EQ(ShownText(12), "0.3333");
  EXPECT_EQ(FEditor->EditedID(), 11);  // the last wraps to the first
  EXPECT_TRUE(FEditor->IsModified());

  // Letters are refused with a prompt and the box stays open on its text.
  Type("abc");
  // The list holds exactly one message, which also shows that the two valid entries before it
  // raised no prompt.
  EXPECT_EQ(FDialogs->Texts(), std::vector<std::string>{"请输入数值或数值表达式！"});
  EXPECT_EQ(FEditor->EditedID(), 11);
  EXPECT_TRUE(FEditor->EditBox()->isVisible());
  EXPECT_EQ(FPoly->Params()[0].Value, "600");

  // Escape closes without storing.
  QTest::keyClick(FEditor->EditBox(), Qt::Key_Escape);
  // -1 stands for no text being edited.
  EXPECT_EQ(FEditor->EditedID(), -1);
  EXPECT_FALSE(FEditor->EditBox()->isVisible());
  const char* folder = std::getenv("ZEB_SCREENSHOT_DIR");
  // Opened again so that the picture shows the edit box over the drawing; the pending events are
  // handled before the grab.
  FEditor->BeginEdit(FEditor->ItemByID(12));
  QApplication::processEvents();
  FHost->grab().save(QString::fromStdString((folder ? std::string(folder) : ::testing::TempDir()) +
                                            "/param_editor.png"));
}

// Covers storing by mouse instead of by Return, and checks that the open box follows the drawing
// when the view changes.
TEST_F(ParamEditorTest, ClicksOpenStoreAndZoomingMovesTheBox) {
  QTest::mouseClick(FEditor, Qt::LeftButton, {}, CentreOf(12));
  ASSERT_EQ(FEditor->EditedID(), 12);
  // Set without pressing Return, so nothing but the following click can have stored 450.
  FEditor->EditBox()->setText("450");
  // A click on the other parameter text stores this one and opens that one.
  QTest::mouseClick(FEditor, Qt::LeftButton, {}, CentreOf(11));
  EXPECT_EQ(FPoly->Params()[1].Value, "450");
  ASSERT_EQ(FEditor->EditedID(), 11);

  const QPoint before = FEditor->EditBox()->pos();
  FEditor->ZoomCommand(2);
  EXPECT_NE(FEditor->EditBox()->pos(), before);
  EXPECT_EQ(FEditor->EditedID(), 11);
  const QPoint zoomed = FEditor->EditBox()->pos();
  FEditor->ZoomCommand(7);  // pan
  // The pan moves the box by 250 pixels, half of the editor's width of 500, so this number changes
  // with the size given in SetUp.
  EXPECT_EQ(FEditor->EditBox()->pos().x(), zoomed.x() + 250);

  // A click on empty ground closes the box after storing.
  FEditor->EditBox()->setText("10+5");
  QTest::mouseClick(FEditor, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(FEditor->EditedID(), -1);
  EXPECT_EQ(FPoly->Params()[0].Value, "15");
}

// Checks the viewer's own zooming, first on a viewer with neither parent nor drawing, then on the
// fixture's editor.
TEST_F(ParamEditorTest, ViewerZoomRules) {
  TVectorDrawingViewer loose(nullptr, false);
  loose.resize(200, 200);
  const double zoom = loose.GetZoomPercent();
  loose.ZoomCommand(2);  // no parent: nothing
  EXPECT_DOUBLE_EQ(loose.GetZoomPercent(), zoom);
  EXPECT_EQ(loose.GetBackColor(), 0u);  // no drawing paints black

  // Wheel zoom keeps the world point under the pointer.
  const QPoint at(100, 80);
  // Taken before the wheel event, since the same world point must map back to (100, 80) under the
  // new transform.
  const auto world = FEditor->Transform().DeviceToWorld({100.0, 80.0});
  // An angle delta of 120 is one notch of an ordinary wheel, and one notch is expected to multiply
  // the zoom by 1.2.
  QWheelEvent wheel(QPointF(at), FEditor->mapToGlobal(QPointF(at)), {}, QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  const double before = FEditor->GetZoomPercent();
  QApplication::sendEvent(FEditor, &wheel);
  EXPECT_NEAR(FEditor->GetZoomPercent(), before * 1.2, 1e-9);
  const auto again = FEditor->Transform().WorldToDevice(world);
  EXPECT_NEAR(again.X, 100.0, 1e-6);
  EXPECT_NEAR(again.Y, 80.0, 1e-6);

  FEditor->ZoomCommand(4, 1.5);
  // The factor 1.5 is taken as an absolute zoom of 150 percent, not multiplied onto what the wheel
  // left.
  EXPECT_DOUBLE_EQ(FEditor->GetZoomPercent(), 150.0);
}

}  // namespace
}  // namespace vde::gui
