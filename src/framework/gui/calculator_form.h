#pragma once

// The floating calculator: a tool window on top that evaluates the typed expression as it
// changes and can hand its result to the control that had the focus. At most one exists.

#include <QPointer>

#include "framework/gui/base_form.h"

class QLineEdit;
class QPlainTextEdit;

namespace orva {

class TORVACalculatorForm : public TORVABaseForm {
 public:
  TORVACalculatorForm();

  QPlainTextEdit* Expression() const { return FExpression; }
  QLineEdit* Result() const { return FResult; }
  // Presses the key with that caption.
  void PressKey(const QString& caption);
  // "返回结果(&R)": keeps the calculator open when there is nothing to return.
  void ReturnResult();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Evaluate();

  QPlainTextEdit* FExpression;
  QLineEdit* FResult;
};

namespace ORVACalculatorFrm {

void ShowCalculator();
void CloseCalculator();
TORVACalculatorForm* GetCalculator();

}  // namespace ORVACalculatorFrm

}  // namespace orva
