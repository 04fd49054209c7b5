/*
 * Asks for two numbers in a modal dialog whose single form lives on between showings, so the mode
 * and the texts carry over to the next one. A change of mode reaches ModeClick, which swaps
 * labels, list items and texts. OK reaches Button1Click, which takes over the text being typed,
 * runs CheckValues and accepts the dialog if nothing was raised. ShowOffsetDialog then evaluates
 * the boxes again for its caller.
 */
#include "edit/gui/offset_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "base/format.h"
#include "base/str_utils.h"
#include "edit/calc_expr.h"
#include "edit/gui/calc_edit.h"
#include "edit/model_view_state.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/qt_text.h"
#include "model/core/model_exception.h"

namespace mxt {

namespace {

// Fills the list with the multiples of step from 0 up to last: step 100 and last 1000 give the
// eleven items 0 to 1000. The step must be positive, or the loop never ends.
void OffsetFillItems(TCalcComboBox& box, int step, int last) {
  box.clear();
  for (int value = 0; value <= last; value += step) box.addItem(QString::number(value));
}

// The value of a box when it is a number.
bool OffsetValue(TCalcComboBox& box, double& value) {
  return TryTextToFloat(base::Trim(box.Evaluate()), value);
}

}  // namespace

TGetOffsetForm::TGetOffsetForm(QWidget* parent) : orva::TORVADialog2BaseForm(parent) {
  setObjectName("GetOffsetForm");
  setWindowTitle(orva::ToQ("输入偏移量"));
  QWidget* client = ClientArea();
  client->setFixedSize(242, 120);
  auto* group = new QGroupBox(orva::ToQ("偏移方式"), client);
  group->setGeometry(8, 2, 226, 46);
  FOrtho = new QRadioButton(orva::ToQ("正交偏移"), group);
  FOrtho->setObjectName("rbOrtho");
  FOrtho->setGeometry(16, 20, 90, 20);
  FOrtho->setChecked(true);
  FPolar = new QRadioButton(orva::ToQ("极坐标偏移"), group);
  FPolar->setObjectName("rbPolar");
  FPolar->setGeometry(116, 20, 100, 20);
  FLabelX = new QLabel(orva::ToQ("X ="), client);
  FLabelX->setObjectName("lblOffsetX");
  FLabelX->setGeometry(20, 59, 32, 16);
  FLabelY = new QLabel(orva::ToQ("Y ="), client);
  FLabelY->setObjectName("lblOffsetY");
  FLabelY->setGeometry(20, 91, 32, 16);
  FLabelXUnit = new QLabel(orva::ToQ("mm"), client);
  FLabelXUnit->setObjectName("lblOffsetXUnit");
  FLabelXUnit->setGeometry(208, 59, 30, 16);
  FLabelYUnit = new QLabel(orva::ToQ("mm"), client);
  FLabelYUnit->setObjectName("lblOffsetYUnit");
  FLabelYUnit->setGeometry(208, 91, 30, 16);
  FOffsetXBox = new TCalcComboBox(client);
  FOffsetXBox->setObjectName("OffsetXBox");
  FOffsetXBox->setGeometry(55, 57, 149, 20);
  FOffsetYBox = new TCalcComboBox(client);
  FOffsetYBox->setObjectName("OffsetYBox");
  FOffsetYBox->setGeometry(55, 89, 149, 20);
  for (TCalcComboBox* box : {FOffsetXBox, FOffsetYBox}) {
    // Without a completer a typed 1 is not filled up to a list item such as 100.
    box->setCompleter(nullptr);
    box->SetExprText("0");
  }
  setTabOrder(FOffsetXBox, FOffsetYBox);
  // toggled fires only on a change, so a click on the checked mode saves nothing over the
  // other mode's texts.
  connect(FPolar, &QRadioButton::toggled, this, [this](bool on) { ModeClick(on ? 1 : 0); });
  // The direct link from OK to accept has to go, as it would close the dialog on values that
  // CheckValues has not passed.
  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  connect(OkButton(), &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TGetOffsetForm::showEvent(QShowEvent* event) {
  orva::TORVADialog2BaseForm::showEvent(event);
  FOffsetXBox->setFocus();
}

// The boxes must still hold the other mode's texts when this runs, since they are saved into that
// mode's fields. With 300 typed for X, tag 1 keeps 300 in FOrthoX and shows FPolarLength; tag 0
// later brings the 300 back. A second call with the same tag would save this mode's texts as the
// other's.
void TGetOffsetForm::ModeClick(int tag) {
  const auto restore = [](TCalcComboBox& box, const std::string& expression) {
    box.SetExprText(expression);
    box.ShowResult();
  };
  if (tag == 1) {
    FLabelX->setText(orva::ToQ("ρ= "));
    FLabelXUnit->setText(orva::ToQ("mm"));
    FLabelY->setText(orva::ToQ("θ= "));
    FLabelYUnit->setText(orva::ToQ("°"));
    // Read before the refill and the restore below, which overwrite the boxes.
    FOrthoX = FOffsetXBox->ExprText();
    FOrthoY = FOffsetYBox->ExprText();
    OffsetFillItems(*FOffsetYBox, 10, 360);
    restore(*FOffsetXBox, FPolarLength);
    restore(*FOffsetYBox, FPolarAngle);
  } else {
    FLabelX->setText(orva::ToQ("X = "));
    FLabelXUnit->setText(orva::ToQ("mm"));
    FLabelY->setText(orva::ToQ("Y = "));
    FLabelYUnit->setText(orva::ToQ("mm"));
    FPolarLength = FOffsetXBox->ExprText();
    FPolarAngle = FOffsetYBox->ExprText();
    OffsetFillItems(*FOffsetYBox, 100, 1000);
    restore(*FOffsetXBox, FOrthoX);
    restore(*FOffsetYBox, FOrthoY);
  }
}

// Both texts are evaluated before a range is tested, so a text that is no number is reported ahead
// of a range error. The failing box gets the focus before the exception leaves, X first when both
// fail.
void TGetOffsetForm::CheckValues() {
  double x = 0, y = 0;
  const bool xNumeric = OffsetValue(*FOffsetXBox, x);
  const bool yNumeric = OffsetValue(*FOffsetYBox, y);
  if (!xNumeric || !yNumeric) {
    (xNumeric ? FOffsetYBox : FOffsetXBox)->setFocus();
    throw EMXTException(kMsgOffsetNotNumeric, -1);
  }
  const bool polar = FPolar->isChecked();
  const auto check = [](TCalcComboBox& box, double value, int low, int high) {
    // The limits belong to the range: an angle of 360 passes and 361 raises.
    if (value >= low && value <= high) return;
    box.setFocus();
    throw EMXTException::CreateFmt(kMsgOffsetOutOfRange, {low, high}, -1);
  };
  check(*FOffsetXBox, x, -999999, 999999);
  if (polar)
    check(*FOffsetYBox, y, -360, 360);
  else
    check(*FOffsetYBox, y, -999999, 999999);
}

void TGetOffsetForm::Button1Click() {
  // A box that still has the focus shows its expression: take what is typed as it stands.
  for (TCalcComboBox* box : {FOffsetXBox, FOffsetYBox})
    if (box->hasFocus()) box->SetExprText(box->GetExprText());
  if (orva::ORVAGuard::Run([this] { CheckValues(); })) accept();
}

TGetOffsetForm* EnsureOffsetForm() {
  // The QPointer turns null when the form is deleted at quitting, so no dangling pointer stays
  // behind.
  static QPointer<TGetOffsetForm> form;
  if (form) return form;
  form = new TGetOffsetForm;
  OffsetFillItems(*form->OffsetXBox(), 100, 1000);
  form->OffsetXBox()->SetItemIndex(0);
  // Fills the Y list for the orthogonal mode. That it also saves the box texts as the polar ones
  // does no harm here, as they are all still 0.
  form->ModeClick(0);
  if (qApp != nullptr)
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete form.data(); });
  return form;
}

int ShowOffsetDialog(std::uint8_t& kind, double& a, double& b) {
  TGetOffsetForm* form = EnsureOffsetForm();
  const int result = form->exec();
  if (result != QDialog::Accepted) return result;
  kind = form->PolarButton()->isChecked() ? 2 : 1;
  double value = 0;
  a = OffsetValue(*form->OffsetXBox(), value) ? value : 0;
  // In polar mode this is the angle in degrees, passed on without conversion.
  b = OffsetValue(*form->OffsetYBox(), value) ? value : 0;
  return result;
}

void InstallOffsetDialog() {
  SetOffsetAsker([](std::uint8_t& kind, double& a, double& b) {
    return ShowOffsetDialog(kind, a, b) == QDialog::Accepted;
  });
}

}  // namespace mxt
