// The calculating boxes, the offset dialog and the snap settings dialog as the user works them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/shell_test_util.h"
#include "edit/gui/auto_snap_setting_form.h"
#include "edit/gui/calc_edit.h"
#include "edit/gui/offset_dialog.h"
#include "engine/record.h"
#include "framework/gui/gui_test_util.h"
#include "shared/window_activation.h"

namespace {

using mxt::TCalcComboBox;
using mxt::TGetOffsetForm;

// Types text into a box with the focus, as keys, and moves the focus on.
void TypeInto(QWidget& box, QWidget& next, const char* text) {
  // The focus event has to be handled before the box is cleared: on entering, a calculating box
  // puts its expression back, and the typed keys would otherwise be added to that text.
  box.setFocus();
  QApplication::processEvents();
  // A combo box is cleared through its inner line edit. Exactly one of the two casts succeeds for
  // the boxes used here.
  if (auto* combo = qobject_cast<QComboBox*>(&box)) combo->lineEdit()->clear();
  if (auto* edit = qobject_cast<QLineEdit*>(&box)) edit->clear();
  QTest::keyClicks(&box, QString::fromUtf8(text));
  // Leaving the box is what turns the typed expression into its value, so the caller can read the
  // result only after this focus change has been processed.
  next.setFocus();
  QApplication::processEvents();
}

// A box keeps two texts: the expression as typed and the text on display. Typing 100+50 and
// leaving shows 150 while ExprText stays 100+50; entering again shows 100+50 for further editing.
TEST(CalcBoxes, ShowTheValueOnLeavingAndTheExpressionOnEntering) {
  orva::test::App();
  QWidget window;
  auto* edit = new mxt::TCalcEdit(&window);
  auto* combo = new TCalcComboBox(&window);
  auto* other = new QLineEdit(&window);
  window.show();
  // A shown window is not made active where no window manager hands new windows the focus
  // (a bare X display): the boxes show their texts by focus, so the window asks for it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(::test::ActivateTestWindow(&window));
  TypeInto(*edit, *other, "100+50");
  EXPECT_EQ(edit->text().toStdString(), "150");
  EXPECT_EQ(edit->ExprText(), "100+50");
  EXPECT_EQ(edit->GetValue(), "150");
  edit->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(edit->text().toStdString(), "100+50");

  TypeInto(*combo, *other, "12*(3");
  EXPECT_EQ(combo->currentText().toStdString(), "12*(3") << "a parse error is shown unchanged";
  combo->addItems({"0", "100"});
  // Picking an item replaces the expression, so index 1 leaves 100 and nothing of the broken 12*(3
  // typed before.
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->ExprText(), "100");
}

// The sandbox is declared before Form, since members are initialised in order and the form must be
// created inside it. The fixture does not delete the form.
class OffsetDialog : public ::testing::Test {
 protected:
  orva::test::TGuiSandbox Box;
  TGetOffsetForm* Form = mxt::EnsureOffsetForm();
};

TEST_F(OffsetDialog, PolarAngleBoundsAndOrthoExpression) {
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->windowTitle().toStdString(), "输入偏移量");
  struct TCase {
    bool Polar;
    const char* X;
    const char* Y;
    const char* Error;  // nullptr: accepted
  };
  // The bounds depend on the mode: a polar angle may be -360 or 360 but not 360.5, while the same
  // 360.5 is a valid orthogonal offset. An orthogonal offset ends at 999999, so 1000000 is
  // refused.
  const TCase cases[] = {
      {true, "1000", "360", nullptr},
      {true, "1000", "-360", nullptr},
      {true, "1000", "360.5", "数值必须在[-360, 360]之间"},
      {false, "1000", "360.5", nullptr},
      {false, "1000000", "0", "数值必须在[-999999, 999999]之间"},
      {false, "abc", "0", "偏移量必须是数值"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.X) + " " + c.Y);
    (c.Polar ? Form->PolarButton() : Form->OrthoButton())->setChecked(true);
    // The texts are set after the mode, because switching the mode brings back that mode's earlier
    // texts and would replace them.
    Form->OffsetXBox()->SetExprText(c.X);
    Form->OffsetYBox()->SetExprText(c.Y);
    // Message records and the result are reset for each case; otherwise an Accepted or a message
    // from the case before would decide this one.
    Box.Dialogs().ClearRecords();
    Form->setResult(0);
    Form->Button1Click();
    if (c.Error == nullptr) {
      EXPECT_EQ(Form->result(), QDialog::Accepted);
      EXPECT_TRUE(Box.Dialogs().Texts().empty());
    } else {
      EXPECT_NE(Form->result(), QDialog::Accepted) << "the dialog stays open";
      ASSERT_EQ(Box.Dialogs().Texts().size(), 1u);
      EXPECT_EQ(Box.Dialogs().Texts()[0], c.Error);
    }
  }
}

TEST_F(OffsetDialog, ExpressionGivesItsValueAndPolarTextsComeBack) {
  Form->OrthoButton()->setChecked(true);
  bool checked = false;
  // Registered before the dialog opens, because ShowOffsetDialog returns only once the dialog is
  // closed. The callback works the form from inside that call and ends it with the OK button.
  vpq::shelltest::WhenShown<TGetOffsetForm>([&](TGetOffsetForm& form) {
    TypeInto(*form.OffsetXBox(), *form.OffsetYBox(), "100+50");
    EXPECT_EQ(form.OffsetXBox()->currentText().toStdString(), "150");
    TypeInto(*form.OffsetYBox(), *form.OffsetXBox(), "-20");
    vpq::shelltest::Shoot(form, "offset_dialog");
    checked = true;
    form.OkButton()->click();
  });
  std::uint8_t kind = 0;
  double a = 0, b = 0;
  EXPECT_EQ(mxt::ShowOffsetDialog(kind, a, b), QDialog::Accepted);
  // Proves that the callback ran, as the expectations inside it would otherwise be skipped
  // silently.
  EXPECT_TRUE(checked);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(a, 150);
  EXPECT_EQ(b, -20);

  // Polar texts typed before come back after a switch to orthogonal and back.
  Form->PolarButton()->setChecked(true);
  EXPECT_EQ(Form->XLabel()->text().toStdString(), "ρ= ");
  EXPECT_EQ(Form->YUnitLabel()->text().toStdString(), "°");
  Form->OffsetXBox()->SetExprText("2000/4");
  Form->OffsetYBox()->SetExprText("45");
  // Each mode has its own pair of texts. The orthogonal one still holds 100+50 from the modal run
  // above, and the polar one returns with both its expression 2000/4 and its value 500.
  Form->OrthoButton()->setChecked(true);
  EXPECT_EQ(Form->OffsetXBox()->ExprText(), "100+50");
  Form->PolarButton()->setChecked(true);
  EXPECT_EQ(Form->OffsetXBox()->ExprText(), "2000/4");
  EXPECT_EQ(Form->OffsetXBox()->currentText().toStdString(), "500");
  EXPECT_EQ(Form->OffsetYBox()->ExprText(), "45");
  EXPECT_EQ(Form->OffsetYBox()->count(), 37) << "0 to 360 in steps of 10";

  // Cancel changes no output.
  vpq::shelltest::WhenShown<TGetOffsetForm>(
      [](TGetOffsetForm& form) { form.CancelButton()->click(); });
  // Start values that differ from the earlier results, so that any write on cancel would show.
  kind = 9;
  a = b = 7;
  EXPECT_EQ(mxt::ShowOffsetDialog(kind, a, b), QDialog::Rejected);
  EXPECT_EQ(kind, 9);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 7);
}

// With a null record Execute returns 2 straight away. If it opened a modal form, the test would
// hang here, as nothing is set up to close one.
TEST(AutoSnapSettingForm, WithoutARecordNothingShows) {
  orva::test::App();
  EXPECT_EQ(mxt::TTMXTAutoSnapEDOPointSettingForm::Execute(nullptr), 2);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
