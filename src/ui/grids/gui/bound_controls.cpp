/*
 * Implements the edit box, memo and check box that show one field through a shared handler and
 * write user input back to it. The handler pushes values into the control, and Commit or a click
 * carries them the other way. FUpdating marks the control's own updates so that its change signals
 * do not write them back, and FLastShown is what a text commit compares with and returns to.
 */
#include "ui/grids/gui/bound_controls.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTimer>

#include "base/dialogs.h"
#include "base/exception.h"
#include "engine/record.h"

namespace grids {

// ---- shared ------------------------------------------------------------------------------

void TZEBBoundControl::Report(const std::function<void()>& write) {
  // Event handlers must not let a refused write unwind through Qt's event loop; exceptions of
  // other types still pass through.
  try {
    write();
  } catch (const base::Exception& error) {
    base::ShowPrompt(error.Message());
  }
}

void TZEBTextBoundControl::ShowText(const std::string& text) {
  // Setting the text emits textChanged, which would start a commit without this flag; it is
  // cleared on the error path too.
  FUpdating = true;
  try {
    const bool own = ControlFocused() && FHandler->GetField();
    SetText(own ? FHandler->FieldText() : text);
    // Read back from the control, so that a text the widget altered on the way in does not later
    // look like a user's edit.
    FLastShown = ControlText();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TZEBTextBoundControl::Commit() {
  try {
    FHandler->CommitText(ControlText(), FLastShown, OnLogCommand, this);
  } catch (...) {
    // The shown text returns before the exception goes on, guarded so that restoring it starts no
    // second commit.
    FUpdating = true;
    SetText(FLastShown);
    FUpdating = false;
    throw;
  }
}

// ---- edit box ----------------------------------------------------------------------------

TZEBEdit::TZEBEdit(QWidget* parent) : QLineEdit(parent) {
  setEnabled(false);
  setReadOnly(true);
  CreateHandler();
  // A text the program sets (not one the user types) is written at once.
  connect(this, &QLineEdit::textChanged, this, [this] {
    // QLineEdit clears its modified flag in setText and sets it on typing, so typed text waits for
    // Return, a paste or the loss of focus.
    if (!FUpdating && !isModified()) Report([this] { Commit(); });
  });
}

TZEBEdit::~TZEBEdit() {
  FreeHandler();
}

void TZEBEdit::RecordChanged(const std::shared_ptr<zeb::IZEBRecord>& record) {
  if (!record) setReadOnly(true);
}

void TZEBEdit::SetText(const std::string& value) {
  setText(QString::fromStdString(value));
}

void TZEBEdit::focusInEvent(QFocusEvent* event) {
  // The widget already has the focus here, so a text arriving through ShowText is the field's own
  // text, not the display text.
  FHandler->ShowValue();
  QLineEdit::focusInEvent(event);
}

void TZEBEdit::focusOutEvent(QFocusEvent* event) {
  Report([this] { Commit(); });
  QLineEdit::focusOutEvent(event);
}

void TZEBEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Report([this] { Commit(); });
    // Selecting waits until this key event has been handled; with this as context, the call is
    // dropped if the control is freed first.
    QTimer::singleShot(0, this, [this] { selectAll(); });
  }
  QLineEdit::keyPressEvent(event);
  // A pasted text is written at once, as a text the program sets.
  if (event->matches(QKeySequence::Paste)) Report([this] { Commit(); });
}

// ---- memo --------------------------------------------------------------------------------

TZEBMemo::TZEBMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setEnabled(false);
  setReadOnly(true);
  CreateHandler();
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!FUpdating && !document()->isModified()) Report([this] { Commit(); });
  });
}

TZEBMemo::~TZEBMemo() {
  FreeHandler();
}

void TZEBMemo::RecordChanged(const std::shared_ptr<zeb::IZEBRecord>& record) {
  if (!record) setReadOnly(true);
}

void TZEBMemo::SetText(const std::string& value) {
  // While the user works in the memo the caret stays where it was.
  const bool keep = hasFocus();
  // Taken before setPlainText, which resets the caret.
  const int position = textCursor().position();
  setPlainText(QString::fromStdString(value));
  if (keep) {
    QTextCursor cursor = textCursor();
    // The new text may be shorter: a caret at 12 in a text of 5 characters goes to 5.
    cursor.setPosition(std::min(position, static_cast<int>(toPlainText().size())));
    setTextCursor(cursor);
  }
}

void TZEBMemo::focusInEvent(QFocusEvent* event) {
  FHandler->ShowValue();
  QPlainTextEdit::focusInEvent(event);
}

void TZEBMemo::focusOutEvent(QFocusEvent* event) {
  Report([this] { Commit(); });
  QPlainTextEdit::focusOutEvent(event);
}

// ---- check box ---------------------------------------------------------------------------

TZEBCheckBox::TZEBCheckBox(QWidget* parent) : QCheckBox(parent) {
  setEnabled(false);
  CreateHandler();
}

TZEBCheckBox::~TZEBCheckBox() {
  FreeHandler();
}

void TZEBCheckBox::SetFieldName(const std::string& name) {
  FHandler->SetFieldName(name);
  FHandler->SetDisplayExpr(name);
}

void TZEBCheckBox::SetAllowGrayed(bool value) {
  FAllowGrayed = value;
  setTristate(value);
}

void TZEBCheckBox::RecordChanged(const std::shared_ptr<zeb::IZEBRecord>& record) {
  if (!record) setEnabled(false);
}

void TZEBCheckBox::ShowState() {
  std::shared_ptr<zeb::IZEBField> field = FHandler->GetField();
  // Without a field the box keeps its state.
  if (!field) return;
  FUpdating = true;
  // Qt switches tristate on by itself when given the partial state, so the tristate setting has to
  // be restored afterwards.
  if (field->IsNull())
    setCheckState(Qt::PartiallyChecked);
  else
    setCheckState(field->GetAsBoolean() ? Qt::Checked : Qt::Unchecked);
  // Showing a null value must not let the user's clicks reach the grayed state.
  setTristate(FAllowGrayed);
  FUpdating = false;
}

void TZEBCheckBox::nextCheckState() {
  QCheckBox::nextCheckState();
  // The field, not the box, holds the value: with a true field a click writes false, and ShowValue
  // then brings the box in line. Without a field the click just toggles the box.
  std::shared_ptr<zeb::IZEBField> field = FHandler->GetField();
  if (FUpdating || !field) return;
  try {
    if (FAllowGrayed && checkState() == Qt::PartiallyChecked)
      field->SetAsBoolean(true);
    else
      field->SetAsBoolean(!field->GetAsBoolean());
  } catch (const base::Exception& error) {
    // The box shows the field again, which the refusal left as it was.
    FHandler->ShowValue();
    base::ShowPrompt(error.Message());
    return;
  }
  FHandler->ShowValue();
  FHandler->LogLastCommand(OnLogCommand, this);
}

}  // namespace grids
