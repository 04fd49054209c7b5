/*
 * Gives dialogs a shared Enter-key policy and two ready button layouts. The first Polish event
 * runs InitForm, which copies the process-wide switch into the form and, when it is on, filters
 * key presses for the whole application. Changing the switch later does not touch a form that is
 * already initialised, unless its InitForm runs again. Shortcuts are handled separately in event,
 * where a control with a text caret can keep a key from the form.
 */
#include "framework/gui/base_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace orva {

namespace {

bool GEnterToNextCtrl = false;

QWidget* ButtonPanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setFixedHeight(41);
  auto* layout = new QHBoxLayout(panel);
  layout->addStretch();
  return panel;
}

}  // namespace

namespace ORVABaseFrm {

bool EnterToNextCtrl() {
  return GEnterToNextCtrl;
}

void SetEnterToNextCtrl(bool value) {
  GEnterToNextCtrl = value;
}

bool IsCaretShown() {
  // Without a focused widget each cast gives null and the answer is false; a read-only editor
  // counts as having no caret.
  QWidget* focus = QApplication::focusWidget();
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<QTextEdit*>(focus)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) return !edit->isReadOnly();
  return false;
}

}  // namespace ORVABaseFrm

TORVABaseForm::TORVABaseForm(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

bool TORVABaseForm::CanEnterMoveFocus(QWidget* activeControl) const {
  if (activeControl == nullptr) return false;
  if (qobject_cast<QAbstractItemView*>(activeControl) != nullptr) return false;
  if (qobject_cast<QTextEdit*>(activeControl) != nullptr ||
      qobject_cast<QPlainTextEdit*>(activeControl) != nullptr) {
    return false;
  }
  return true;
}

bool TORVABaseForm::AllowShortCutWithCaret(int /*key*/) const {
  return false;
}

void TORVABaseForm::InitForm() {
  FKeyPreview = ORVABaseFrm::EnterToNextCtrl();
  if (FKeyPreview) {
    // Buttons in a QDialog are auto-default, so both flags must go or a focused button would react
    // to Enter again. Only buttons that exist by now are found.
    for (QPushButton* button : findChildren<QPushButton*>()) {
      button->setDefault(false);
      button->setAutoDefault(false);
    }
    // Key presses go to the focused child, not to the form, so the filter sits on the application.
    // Qt drops it when the form is destroyed.
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
  }
}

bool TORVABaseForm::event(QEvent* event) {
  // Waiting for Polish lets overrides of InitForm run and find the child controls, which a call
  // from this constructor could not do. The flag is set first so that a nested Polish cannot start
  // it twice.
  if (event->type() == QEvent::Polish && !FInitialized) {
    FInitialized = true;
    InitForm();
  }
  // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
  // triggering a shortcut.
  if (event->type() == QEvent::ShortcutOverride && FOwnShortCuts) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (ORVABaseFrm::IsCaretShown() && !AllowShortCutWithCaret(key->key())) {
      // The editor keeps the key (Ctrl+C copies its text, not the selection of a grid).
      event->accept();
      return true;
    }
  }
  return QDialog::event(event);
}

bool TORVABaseForm::eventFilter(QObject* watched, QEvent* event) {
  if (FKeyPreview && event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    // The filter sees events of other windows too, hence the ancestor test. A key press also
    // passes through the QWindow, which is no widget and gives null here.
    if (widget != nullptr && (widget == this || isAncestorOf(widget)) &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier && CanEnterMoveFocus(QApplication::focusWidget())) {
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

TORVADialog1BaseForm::TORVADialog1BaseForm(QWidget* parent) : TORVABaseForm(parent) {
  auto* layout = new QVBoxLayout(this);
  FClient = new QWidget(this);
  layout->addWidget(FClient, 1);
  QWidget* panel = ButtonPanel(this);
  FClose = new QPushButton("关闭", panel);
  // This default lasts only while the Enter switch is off; InitForm clears it otherwise.
  FClose->setDefault(true);
  connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
  panel->layout()->addWidget(FClose);
  layout->addWidget(panel);
}

TORVADialog2BaseForm::TORVADialog2BaseForm(QWidget* parent)
    : TORVABaseForm(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  auto* layout = new QVBoxLayout(this);
  // Ties the dialog to its layout's size hint: the user cannot resize it, but it follows the
  // content of the client area.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FClient = new QWidget(this);
  layout->addWidget(FClient, 1);
  QWidget* panel = ButtonPanel(this);
  FOk = new QPushButton("确定", panel);
  FOk->setDefault(true);
  FCancel = new QPushButton("取消", panel);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  panel->layout()->addWidget(FOk);
  panel->layout()->addWidget(FCancel);
  layout->addWidget(panel);
}

}  // namespace orva
