#pragma once

// Edit and combo boxes into which the user may type an arithmetic expression instead of a
// number: while the box has the focus it shows the expression as typed, once the focus leaves
// it shows the value.

#include <QComboBox>
#include <QLineEdit>
#include <string>

#include "edit/calc_expr.h"

namespace mxt {

// What a dialog reads and writes of a calculating box.
class ICalcEditValue {
 public:
  virtual ~ICalcEditValue() = default;
  // The value of the expression (see TEditExtCalc::Evaluate).
  virtual std::string GetValue() = 0;
  virtual void SetValue(const std::string& text) = 0;
};

class TCalcEdit : public QLineEdit, public ICalcEditValue {
 public:
  explicit TCalcEdit(QWidget* parent = nullptr);

  std::string GetValue() override { return Evaluate(); }
  void SetValue(const std::string& text) override { SetExprText(text); }
  std::string Evaluate();
  std::string GetExprText() const;
  // The shown text and the kept expression.
  void SetExprText(const std::string& text);
  const std::string& ExprText() const { return FExprText; }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  TEditExtCalc FCalc;
  std::string FExprText;
};

class TCalcComboBox : public QComboBox, public ICalcEditValue {
 public:
  explicit TCalcComboBox(QWidget* parent = nullptr);

  std::string GetValue() override { return Evaluate(); }
  void SetValue(const std::string& text) override { SetExprText(text); }
  std::string Evaluate();
  std::string GetExprText() const;
  void SetExprText(const std::string& text);
  const std::string& ExprText() const { return FExprText; }
  // Chooses an item; its text becomes the expression.
  void SetItemIndex(int index);
  // What focus-out does: the expression is kept and its value shown.
  void ShowResult();
  // What focus-in does: the expression is shown again.
  void ShowExpression();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  TEditExtCalc FCalc;
  std::string FExprText;
};

}  // namespace mxt
