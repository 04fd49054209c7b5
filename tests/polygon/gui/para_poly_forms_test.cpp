/*
 * Exercises the forms for choosing a parametric polygon and for editing its parameters, against a
 * small library built from text in memory. Each test opens a form directly or through the static
 * functions that callers use, acts on it with clicks and keys, and compares the chosen ID, the
 * parameter text and the derived section. The static functions return only once their form has
 * closed, so the handler that operates the form is registered first. Questions and messages go to
 * an answering service, which takes queued answers and keeps the texts.
 */
#include "polygon/gui/para_poly_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "base/dialogs.h"
#include "edit/gui/picture_grid.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "framework/system_model_source.h"
#include "platform/engine_loader.h"
#include "polygon/gui/polygon_form_test_support.h"
#include "polygon/gui/qt_draw_device.h"
#include "polygon/gui/vector_viewers.h"
#include "polygon/vd_para_poly.h"
#include "polygon/vector_items.h"

namespace vde::gui {
namespace {

using test::PolygonGuiApp;
using test::ShootForm;
using test::WhenFormShown;

// Class 1 has sub-classes 1 (polygons 1 and 2) and 2 (polygon 3); class 4 has none (41,
// 42, the second failing its check); class 13 holds 130, whose default fails its check;
// class 11 holds the sketch-backed stairs 110 and 111.
std::shared_ptr<zeb::IZEBModel> FormsLibrary() {
  // The quotes are escaped twice: the C++ literal yields a backslash and a quote, because the
  // whole drawing stands inside a quoted value of the source text. Items 11 and 12 carry the texts
  // L and H, and the stairs' parameter rows name the same numbers in their VDID column.
  const std::string sketch =
      "<?xml version=\\\"1.0\\\"?><TavelorixVectorDrawing Version=\\\"1.4\\\"><DrawingItems>"
      "<DI DIT=\\\"2\\\" ID=\\\"1\\\" Cl=\\\"16777215\\\" Ln=\\\"0,0,3000,0\\\"/>"
      "<DI DIT=\\\"2\\\" ID=\\\"2\\\" Cl=\\\"16777215\\\" Ln=\\\"3000,0,3000,1500\\\"/>"
      "<DI DIT=\\\"2\\\" ID=\\\"3\\\" Cl=\\\"16777215\\\" Ln=\\\"0,0,3000,1500\\\"/>"
      "<DI DIT=\\\"255\\\" ID=\\\"4\\\" Cl=\\\"16777215\\\" T=\\\"梯段长\\\" FH=\\\"150\\\" "
      "IP=\\\"800,-300\\\"/>"
      "<DI DIT=\\\"253\\\" ID=\\\"11\\\" T=\\\"L\\\" FH=\\\"150\\\" IP=\\\"1500,-300\\\"/>"
      "<DI DIT=\\\"253\\\" ID=\\\"12\\\" T=\\\"H\\\" FH=\\\"150\\\" IP=\\\"3200,700\\\"/>"
      "</DrawingItems></TavelorixVectorDrawing>";
  orva::TSystemModelSource source;
  // Values follow the order of the "columns" line before them, so a new column has to be added
  // both there and in each row. Parameters find their polygon through ParamPolyID: row 5 gives
  // polygon 42 the default B = -1, which breaks its own rule B>0.
  source.AddText(
      "database DB\n"
      "table ParamPoly\nfield ParamPolyID Key\nfield PolyName String\n"
      "field ParamPolyClass Integer\nfield ParamPolySubClass Integer\nfield SectionPoly String\n"
      "field InsPointX String\nfield InsPointY String\nfield PolyFileName String\n"
      "field HintMsg String\nfield VectorDrawing Blob\n"
      "columns ParamPolyID PolyName ParamPolyClass ParamPolySubClass SectionPoly InsPointX "
      "InsPointY PolyFileName HintMsg VectorDrawing\n"
      "values 1 \"L形一\" 1 1 \"0,0;B,0;B,B\" \"0\" \"0\" \"L1\" \"B为边长\" ~\n"
      "values 2 \"L形二\" 1 1 \"0,0;B,0;B,B\" \"B\" \"0\" \"L2\" \"\" ~\n"
      "values 3 \"T形\" 1 2 \"0,0;B,0;B,B\" \"0\" \"0\" \"T1\" \"\" ~\n"
      "values 41 \"圆桩\" 4 0 \"0,0;B,0;B,B\" \"0\" \"0\" \"P1\" \"\" ~\n"
      "values 42 \"方桩\" 4 0 \"0,0;B,0;B,B\" \"0\" \"0\" \"P2\" \"\" ~\n"
      "values 130 \"柱墩\" 13 0 \"0,0;B,0;B,B\" ~ ~ \"D1\" \"\" ~\n"
      "values 110 \"板式楼梯\" 11 0 \"0,0;L,0;L,H\" ~ ~ \"S1\" \"\" \"" +
          sketch +
          "\"\n"
          "values 111 \"梁式楼梯\" 11 0 \"0,0;L,0;L,H\" ~ ~ \"S2\" \"\" \"" +
          sketch +
          "\"\n"
          "table ParamPolyParam\nfield ID Key\nfield ParamPolyID Integer\nfield ParamCode String\n"
          "field DefVal String\nfield ParamName String\nfield DataType Integer\n"
          "field ValidateExpr String\nfield InvalidMsg String\nfield VDID Integer\n"
          "columns ID ParamPolyID ParamCode DefVal ParamName DataType ValidateExpr InvalidMsg "
          "VDID\n"
          "values 1 1 \"B\" \"100\" \"边长\" 7 \"B>0\" \"边长必须大于0\" 0\n"
          "values 2 2 \"B\" \"200\" \"边长\" 7 \"B>0\" \"边长必须大于0\" 0\n"
          "values 3 3 \"B\" \"300\" \"边长\" 7 \"B>0\" \"边长必须大于0\" 0\n"
          "values 4 41 \"B\" \"400\" \"桩径\" 7 \"B>0\" \"桩径必须大于0\" 0\n"
          "values 5 42 \"B\" \"-1\" \"边长\" 7 \"B>0\" \"边长必须大于0\" 0\n"
          "values 6 130 \"B\" \"-1\" \"底宽\" 7 \"B>0\" \"底宽必须大于0\" 0\n"
          "values 7 110 \"L\" \"3000\" \"梯段长\" 7 \"L>0\" \"梯段长必须大于0\" 11\n"
          "values 8 110 \"H\" \"1500\" \"梯段高\" 7 \"H>0\" \"梯段高必须大于0\" 12\n"
          "values 9 111 \"L\" \"2000\" \"梯段长\" 7 \"L>0\" \"\" 11\n"
          "values 10 111 \"H\" \"1000\" \"梯段高\" 7 \"H>0\" \"\" 12\n"
          "table ParamPolyRetVal\nfield ID Key\nfield ParamPolyID Integer\nfield RetValID Integer\n"
          "field RetValCode String\nfield RetValFunc String\nfield QtyID Integer\n",
      "forms.txt");
  return source.Build(*zeb::ZEBEngineUtils::GetEngine(""));
}

// Gives each test a newly built library and a new dialog service, so neither changed data nor
// recorded texts pass from one test to the next.
class ParaPolyFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PolygonGuiApp();
    RegisterVectorItemClasses();
    InstallQtVectorTextMeasurer();
    // Created without a preset answer; the tests whose forms ask a question queue the answer
    // first.
    FDialogs = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(FDialogs);
    FModel = FormsLibrary();
  }
  void TearDown() override { base::SetDialogService(nullptr); }
  std::shared_ptr<base::TAnsweringDialogService> FDialogs;
  std::shared_ptr<zeb::IZEBModel> FModel;
};

TEST_F(ParaPolyFormsTest, SubClassesAndTheInitialPolygon) {
  // Opens on polygon 2 of class 1 with B = 7 in place of the library's default of 200, so that
  // initial values can be told from defaults below.
  TSelParamPolyForm withSubs(2, 1, "B=7;", FModel, false);
  withSubs.show();
  ASSERT_TRUE(withSubs.SubClassBox()->isVisible());
  ASSERT_EQ(withSubs.SubClassBox()->count(), 2);
  EXPECT_EQ(withSubs.SubClassBox()->currentText(), "L形");
  EXPECT_EQ(withSubs.ParaPoly().ParamPolyID(), 2);
  EXPECT_EQ(withSubs.ParaPoly().GetParamValuesText(), "B=7;");
  // Only the polygons of the current sub-class are listed, here 1 and 2.
  EXPECT_EQ(withSubs.ThumbGrid().GetCount(), 2);
  ShootForm(withSubs, "select_param_poly");

  // Another sub-class selects its first polygon at its defaults ...
  withSubs.SubClassBox()->setCurrentIndex(1);
  EXPECT_EQ(withSubs.ParaPoly().ParamPolyID(), 3);
  EXPECT_EQ(withSubs.ParaPoly().GetParamValuesText(), "B=300;");
  EXPECT_EQ(withSubs.ThumbGrid().GetCount(), 1);
  // ... and back again the initial polygon with its initial values.
  withSubs.SubClassBox()->setCurrentIndex(0);
  EXPECT_EQ(withSubs.ParaPoly().ParamPolyID(), 2);
  EXPECT_EQ(withSubs.ParaPoly().GetParamValuesText(), "B=7;");
  // Thumbnails count from 0, so polygon 2 is at index 1.
  EXPECT_EQ(withSubs.ThumbGrid().Selected(), 1);

  // A class without sub-classes hides the list and is shorter; an ID from outside the
  // class selects the class's first polygon at its defaults.
  TSelParamPolyForm plain(2, 4, "B=7;", FModel, false);
  plain.show();
  EXPECT_FALSE(plain.SubClassBox()->isVisible());
  EXPECT_LT(plain.height(), withSubs.height());
  // Polygon 2 belongs to class 1, so it is not found in class 4. The passed B=7; is dropped along
  // with it, and 41 starts at its default of 400.
  EXPECT_EQ(plain.ParaPoly().ParamPolyID(), 41);
  EXPECT_EQ(plain.ParaPoly().GetParamValuesText(), "B=400;");
}

TEST_F(ParaPolyFormsTest, ConfirmingChecksTheParametersExceptForColumnBasesAndCaps) {
  TSelParamPolyForm pile(42, 4, "", FModel, false);
  pile.show();
  QTest::mouseClick(pile.OkButton(), Qt::LeftButton);
  EXPECT_TRUE(pile.isVisible());  // B = -1 fails
  // The message comes from the InvalidMsg column of the failing parameter.
  EXPECT_EQ(FDialogs->Texts(), std::vector<std::string>{"边长必须大于0"});

  // A double click on a valid thumbnail confirms.
  QWidget* first = pile.ThumbGrid().GetCellControl(0);
  ASSERT_NE(first, nullptr);
  // The double click first selects polygon 41, whose B = 400 satisfies B>0, and then confirms. The
  // failing polygon 42 no longer matters.
  QTest::mouseDClick(first, Qt::LeftButton);
  EXPECT_FALSE(pile.isVisible());
  EXPECT_EQ(pile.result(), 1);
  EXPECT_EQ(pile.ParaPoly().ParamPolyID(), 41);

  // The column base takes its polygon although its parameter fails, and hands back the ID
  // and the name only.
  WhenFormShown<TSelParamPolyForm>(
      [](TSelParamPolyForm& form) { QTest::mouseClick(form.OkButton(), Qt::LeftButton); });
  // No polygon has the ID 0, so the form falls back on the first one of its class, 130.
  std::int32_t id = 0;
  // Filled beforehand so that a function which forgot to write the name would be noticed.
  std::string name = "stale";
  EXPECT_EQ(TSelParamPolyForm::SelectColumnBase(id, FModel, name), 1);
  EXPECT_EQ(id, 130);
  EXPECT_EQ(name, "柱墩");
}

TEST_F(ParaPolyFormsTest, TheSelectionFunctionsHandBackTheirTexts) {
  WhenFormShown<TSelParamPolyForm>([](TSelParamPolyForm& form) {
    // Parameter 0 is B, the only one of this polygon. The new value replaces the 7 passed in.
    form.ParaPoly().SetParamValue(0, "50");
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  std::int32_t id = 2;
  std::string values = "B=7;", section, insertPoint, name;
  EXPECT_EQ(
      TSelParamPolyForm::SelectParamPoly(1, id, values, FModel, false, section, insertPoint, name),
      1);
  EXPECT_EQ(values, "B=50;");
  // The library holds the section as a formula, "0,0;B,0;B,B", and B = 50 is put in for each B.
  // The insertion point "B", "0" becomes "50,0" in the same way.
  EXPECT_EQ(section, "0,0;50,0;50,50");
  EXPECT_EQ(insertPoint, "50,0");
  EXPECT_EQ(name, "L形二");

  WhenFormShown<TSelParamPolyForm>([](TSelParamPolyForm& form) { form.reject(); });
  EXPECT_EQ(
      TSelParamPolyForm::SelectParamPoly(1, id, values, FModel, false, section, insertPoint, name),
      2);
  // Cancelling returns 2 and empties the texts, even those still filled from the call before. A
  // caller that wants to keep its old values needs its own copy.
  EXPECT_EQ(values, "");
  EXPECT_EQ(section, "");
}

TEST_F(ParaPolyFormsTest, TheEditorFormZoomBoxAndClosing) {
  TEditParamPolyForm form(110, FModel, "", 11);
  form.resize(900, 600);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Merely opening the form does not count as a change, otherwise closing it untouched would ask
  // about saving.
  EXPECT_FALSE(form.Editor().IsModified());

  QLineEdit* zoomText = form.ZoomBox()->lineEdit();
  zoomText->selectAll();
  QTest::keyClicks(zoomText, "150");
  QTest::keyClick(zoomText, Qt::Key_Return);
  // Return applies the typed number, and the box rewrites it with the percent sign.
  EXPECT_EQ(form.ZoomBox()->currentText(), "150%");
  EXPECT_DOUBLE_EQ(form.Editor().GetZoomPercent(), 150.0);
  zoomText->selectAll();
  QTest::keyClicks(zoomText, "abc");
  QTest::keyClick(zoomText, Qt::Key_Return);
  // Text that is not a number changes nothing, and the box goes back to the zoom in force.
  EXPECT_EQ(form.ZoomBox()->currentText(), "150%");  // refused

  form.Editor().ZoomCommand(0);
  form.Editor().BeginFirstEdit();
  QTest::keyClicks(form.Editor().EditBox(), "1000*2");
  QTest::keyClick(form.Editor().EditBox(), Qt::Key_Return);
  // The edit box accepts an expression and stores its result: 1000*2 becomes 2000 for L, the first
  // parameter.
  EXPECT_EQ(form.ParaPoly().Params()[0].Value, "2000");
  ShootForm(form, "edit_param_poly");

  // The answer has to be queued before close(), because the question is asked and answered within
  // that call. Cancel keeps the form open with its changes.
  FDialogs->QueueAnswer(base::kMrCancel);
  form.close();
  EXPECT_TRUE(form.isVisible());
  // The size is asserted first, since reading element 0 of an empty list would be undefined.
  ASSERT_EQ(FDialogs->Texts().size(), 1u);
  EXPECT_EQ(FDialogs->Texts()[0], "是否保存对数据的更改？");
  FDialogs->QueueAnswer(base::kMrNo);
  form.close();
  EXPECT_FALSE(form.isVisible());
  // Answering no closes the form with 2, the same result as cancelling.
  EXPECT_EQ(form.result(), 2);
}

// The form goes while its zoom box holds typed text: the box loses its focus as the form's
// children go, after the form deleted its editor.
TEST_F(ParaPolyFormsTest, TheEditorFormGoesWhileItsZoomBoxHasFocus) {
  // Held by pointer so that the test itself picks the moment of destruction.
  auto form = std::make_unique<TEditParamPolyForm>(110, FModel, "", 11);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // Only a widget in the active window can hold the keyboard focus, so the window is activated
  // before the focus is set and waited for.
  form->activateWindow();
  QLineEdit* zoomText = form->ZoomBox()->lineEdit();
  zoomText->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return zoomText->hasFocus(); }));
  zoomText->selectAll();
  QTest::keyClicks(zoomText, "abc");
  // The typed text has not been confirmed with Return, so it is still pending when the focus goes.
  // A handler reacting to that must not reach for the deleted editor; the test passes if it gets
  // past this line.
  form.reset();
  SUCCEED();
}

TEST_F(ParaPolyFormsTest, EditStairSavesValuesAndNameWithoutInsertionPoint) {
  WhenFormShown<TEditParamPolyForm>([this](TEditParamPolyForm& form) {
    form.Editor().BeginFirstEdit();
    QTest::keyClicks(form.Editor().EditBox(), "2500");
    QTest::keyClick(form.Editor().EditBox(), Qt::Key_Return);
    // Closing asks; yes saves.
    FDialogs->QueueAnswer(base::kMrYes);
    form.close();
  });
  std::int32_t id = 110;
  // The section and the flag start with values the call is expected to overwrite, so an output
  // left untouched would fail the checks.
  std::string values, section = "stale", name;
  bool changed = true;
  EXPECT_EQ(TEditParamPolyForm::EditStair(id, values, FModel, section, name, changed), 1);
  EXPECT_EQ(id, 110);
  // Only L was edited, H keeps its default of 1500, and the text lists both parameters.
  EXPECT_EQ(values, "L=2500;H=1500;");
  EXPECT_EQ(section, "");
  EXPECT_EQ(name, "板式楼梯");
  // The flag is false although L went from 3000 to 2500, so it does not tell whether a value was
  // edited.
  EXPECT_FALSE(changed);
}

}  // namespace
}  // namespace vde::gui
