/*
 * Puts a key pad and an editor in front of the calculator logic. Every text change, typed or
 * pressed, fires textChanged and evaluates the expression again; a pressed key sends text and
 * caret through ApplyKey and writes the outcome back. ReturnResult hides the window so that
 * another control can regain the focus, inserts the result there and closes. Closing deletes the
 * form, GCalculator then turns null by itself, and the next ShowCalculator builds a new one.
 */
#include "framework/gui/calculator_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "framework/gui/calculator_logic.h"
#include "framework/gui/qt_text.h"

namespace orva {

namespace {

QPointer<TORVACalculatorForm> GCalculator;

// The captions are also the key names passed to ApplyKey and KeyHint, so a changed caption must be
// changed there too. An empty string leaves its grid cell blank.
constexpr const char* kKeyRows[][6] = {
    {"Sqr", "Sqrt", "Sin", "Cos", "清除", "退格"},
    {"Sind", "Cosd", "Tand", "ASind", "ACosd", "ATan"},
    {"7", "8", "9", "÷", "(", ")"},
    {"4", "5", "6", "×", "%", "∧"},
    {"1", "2", "3", "-", "+/-", ""},
    {"0", "00", "·", "+", "", ""},
};

// Byte offset of a caret given in UTF-16 units, and back.
std::size_t ByteOffset(const QString& text, int caret) {
  // For "3×4" with the caret at 2, the left part "3×" takes 3 bytes, since × needs two in UTF-8.
  return static_cast<std::size_t>(text.left(caret).toUtf8().size());
}

int CharOffset(const std::string& text, std::size_t caret) {
  return static_cast<int>(ToQ(std::string_view(text).substr(0, caret)).size());
}

}  // namespace

TORVACalculatorForm::TORVACalculatorForm()
    : TORVABaseForm(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("ORVACalculatorForm");
  setWindowTitle("计算器");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("表达式:", this));
  FExpression = new QPlainTextEdit(this);
  FExpression->setObjectName("memExpr");
  FExpression->setFixedHeight(60);
  layout->addWidget(FExpression);
  layout->addWidget(new QLabel("计算值:", this));
  FResult = new QLineEdit(this);
  FResult->setObjectName("edtResult");
  FResult->setReadOnly(true);
  layout->addWidget(FResult);
  auto* keys = new QGridLayout();
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) {
      const QString caption = QString::fromUtf8(kKeyRows[r][c]);
      if (caption.isEmpty()) continue;
      auto* button = new QPushButton(caption, this);
      // Clicking a key must not take the focus, so the caret stays visible in the expression.
      button->setFocusPolicy(Qt::NoFocus);
      button->setAutoDefault(false);
      button->setToolTip(ToQ(ORVACalculator::KeyHint(FromQ(caption))));
      connect(button, &QPushButton::clicked, this, [this, caption] { PressKey(caption); });
      keys->addWidget(button, r, c);
    }
  }
  layout->addLayout(keys);
  auto* ret = new QPushButton("返回结果(&R)", this);
  ret->setObjectName("bbtnReturn");
  ret->setAutoDefault(false);
  connect(ret, &QPushButton::clicked, this, &TORVACalculatorForm::ReturnResult);
  layout->addWidget(ret);
  connect(FExpression, &QPlainTextEdit::textChanged, this, &TORVACalculatorForm::Evaluate);
}

void TORVACalculatorForm::Evaluate() {
  FResult->setText(ToQ(ORVACalculator::Evaluate(FromQ(FExpression->toPlainText()))));
}

void TORVACalculatorForm::PressKey(const QString& caption) {
  const QString text = FExpression->toPlainText();
  ORVACalculator::TEditState state{FromQ(text),
                                   ByteOffset(text, FExpression->textCursor().position())};
  const ORVACalculator::TEditState next = ORVACalculator::ApplyKey(state, FromQ(caption));
  if (next == state) return;
  // setPlainText puts the cursor back at the start and clears the undo history, so it runs only
  // for a changed text, and the caret is placed afterwards from a freshly fetched cursor.
  if (next.Text != state.Text) FExpression->setPlainText(ToQ(next.Text));
  QTextCursor cursor = FExpression->textCursor();
  cursor.setPosition(CharOffset(next.Text, next.Caret));
  FExpression->setTextCursor(cursor);
  FExpression->setFocus();
}

void TORVACalculatorForm::ReturnResult() {
  const std::string result = FromQ(FResult->text());
  if (!ORVACalculator::CanReturnResult(FromQ(FExpression->toPlainText()), result)) {
    FExpression->setFocus();
    return;
  }
  hide();
  // The focus moves to another window only while events are processed; asking for the focus widget
  // before that could miss the control meant to receive the result.
  QApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  if (!result.empty()) {
    // Insertion replaces any selected text. If the focus is on a read-only or different kind of
    // control, or on none, nothing is inserted and the calculator still closes.
    if (auto* edit = qobject_cast<QLineEdit*>(focus); edit != nullptr && !edit->isReadOnly()) {
      edit->insert(ToQ(result));
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(focus); memo && !memo->isReadOnly()) {
      memo->insertPlainText(ToQ(result));
    }
  }
  close();
}

void TORVACalculatorForm::closeEvent(QCloseEvent* event) {
  // Accepts directly instead of calling QDialog's handler, which would go through reject.
  event->accept();
}

namespace ORVACalculatorFrm {

void ShowCalculator() {
  if (!GCalculator) GCalculator = new TORVACalculatorForm();
  GCalculator->show();
  GCalculator->raise();
}

void CloseCalculator() {
  // Deletes at once rather than through close, so GetCalculator answers null as soon as this
  // returns.
  if (GCalculator) delete GCalculator.data();
}

TORVACalculatorForm* GetCalculator() {
  return GCalculator.data();
}

}  // namespace ORVACalculatorFrm

}  // namespace orva
