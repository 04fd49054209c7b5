/*
 * Both boxes keep the typed expression in FExprText apart from the text on show, which is the
 * expression while editing and its value afterwards. Focus changes swap the two, and Evaluate
 * works from the kept expression, whichever is showing.
 */
#include "edit/gui/calc_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "framework/gui/qt_text.h"

namespace mxt {

TCalcEdit::TCalcEdit(QWidget* parent) : QLineEdit(parent) {}

std::string TCalcEdit::Evaluate() {
  return FCalc.Evaluate(FExprText);
}

std::string TCalcEdit::GetExprText() const {
  return orva::FromQ(text());
}

void TCalcEdit::SetExprText(const std::string& value) {
  setText(orva::ToQ(value));
  // Read back from the box rather than copied from value, so the kept expression matches what the
  // box accepted, for instance after a length limit.
  FExprText = orva::FromQ(text());
}

void TCalcEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  setText(orva::ToQ(FExprText));
}

void TCalcEdit::focusOutEvent(QFocusEvent* event) {
  // The expression must be saved before the next line replaces the text with its value, or it
  // would be lost.
  FExprText = orva::FromQ(text());
  setText(orva::ToQ(FCalc.Evaluate(FExprText)));
  QLineEdit::focusOutEvent(event);
}

void TCalcEdit::keyReleaseEvent(QKeyEvent* event) {
  QLineEdit::keyReleaseEvent(event);
  // Keeps the expression current during typing, so Evaluate is right even if the focus has not
  // left yet.
  FExprText = orva::FromQ(text());
}

TCalcComboBox::TCalcComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Typed expressions are not added to the list.
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { SetItemIndex(index); });
}

std::string TCalcComboBox::Evaluate() {
  return FCalc.Evaluate(FExprText);
}

std::string TCalcComboBox::GetExprText() const {
  return orva::FromQ(currentText());
}

void TCalcComboBox::SetExprText(const std::string& value) {
  setEditText(orva::ToQ(value));
  FExprText = orva::FromQ(currentText());
}

void TCalcComboBox::SetItemIndex(int index) {
  setCurrentIndex(index);
  // An index outside the list leaves the kept expression as it was.
  if (index >= 0 && index < count()) FExprText = orva::FromQ(itemText(index));
}

// Takes the shown text as the expression, so a second call without ShowExpression between them
// would keep the value in its place.
void TCalcComboBox::ShowResult() {
  FExprText = orva::FromQ(currentText());
  setEditText(orva::ToQ(FCalc.Evaluate(FExprText)));
}

void TCalcComboBox::ShowExpression() {
  setEditText(orva::ToQ(FExprText));
}

void TCalcComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  // A popup closing gives the focus back without the user leaving the box.
  if (event->reason() != Qt::PopupFocusReason) ShowExpression();
}

void TCalcComboBox::focusOutEvent(QFocusEvent* event) {
  if (event->reason() != Qt::PopupFocusReason) ShowResult();
  QComboBox::focusOutEvent(event);
}

void TCalcComboBox::keyReleaseEvent(QKeyEvent* event) {
  QComboBox::keyReleaseEvent(event);
  FExprText = orva::FromQ(currentText());
}

}  // namespace mxt
