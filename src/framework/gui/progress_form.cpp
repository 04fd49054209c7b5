/*
 * Shows a small frameless window with a text line and a bar while long work runs on the GUI
 * thread, and keeps the program's other windows disabled meanwhile. Show builds or reuses the
 * form, Set updates it and lets Qt handle pending events, and Close undoes the disabling and
 * deletes the form. FForm is a QPointer, so it reads null once the form is deleted, and the
 * methods take that as no window being up.
 */
#include "framework/gui/progress_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "framework/gui/qt_text.h"

namespace orva {

namespace {

class TORVAProgressForm : public QFrame {
 public:
  TORVAProgressForm() : QFrame(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("ORVAProgressForm");
    setFrameShape(QFrame::Box);
    setFixedSize(388, 74);
    auto* layout = new QVBoxLayout(this);
    Hint = new QLabel(this);
    Hint->setObjectName("lblHint");
    Bar = new QProgressBar(this);
    Bar->setObjectName("pbMain");
    Bar->setTextVisible(false);
    layout->addWidget(Hint);
    layout->addWidget(Bar);
  }
  QLabel* Hint;
  QProgressBar* Bar;

 protected:
  // The work it stands for decides when it goes, not the user.
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// The cast holds because Show is the one place that sets FForm, and it stores a TORVAProgressForm.
TORVAProgressForm* ProgressFormOf(const QPointer<QWidget>& form) {
  return static_cast<TORVAProgressForm*>(form.data());
}

}  // namespace

TORVAProgressWindow::~TORVAProgressWindow() {
  // A process-wide window may outlive the application object; then Qt has freed it already.
  if (QApplication::instance() != nullptr) Close();
}

void TORVAProgressWindow::DisableOthers() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Skipping windows that are already disabled keeps duplicates out of FDisabled on repeated
    // calls, and keeps Close from enabling a window that something else had disabled.
    if (window != FForm && window->isVisible() && window->isEnabled()) {
      window->setEnabled(false);
      FDisabled.emplace_back(window);
    }
  }
}

void TORVAProgressWindow::Show(int max, const std::string& hint) {
  if (FForm) {
    FForm->raise();
  } else {
    FForm = new TORVAProgressForm();
    DisableOthers();
  }
  TORVAProgressForm* form = ProgressFormOf(FForm);
  form->Bar->setRange(0, max);
  form->Bar->setValue(0);
  form->Hint->setText(ToQ(hint));
  // Despite its name, screen is the active window. For one at 0,0 sized 1000 by 600 the centre is
  // 499,299 and the form's own is 193,36, so the form moves to 306,263.
  if (const QWidget* screen = QApplication::activeWindow()) {
    form->move(screen->geometry().center() - form->rect().center());
  }
  form->show();
  // Painted at once, because the busy caller may not return to the event loop for a while.
  form->repaint();
}

void TORVAProgressWindow::Set(int position, const std::string& hint) {
  if (!FForm) return;
  TORVAProgressForm* form = ProgressFormOf(FForm);
  form->Bar->setValue(position);
  form->Hint->setText(ToQ(hint));
  form->repaint();
  // An event handled here may call Close, so FForm has to be checked again afterwards.
  QApplication::processEvents();
  // A window the events brought up takes no input either.
  if (FForm) DisableOthers();
}

void TORVAProgressWindow::Close() {
  if (!FForm) return;
  for (const auto& window : FDisabled) {
    if (window) window->setEnabled(true);
  }
  FDisabled.clear();
  FForm->hide();
  QApplication::processEvents();
  delete FForm.data();
}

QWidget* TORVAProgressWindow::Form() const {
  return FForm.data();
}

QLabel* TORVAProgressWindow::HintLabel() const {
  return FForm ? ProgressFormOf(FForm)->Hint : nullptr;
}

QProgressBar* TORVAProgressWindow::Bar() const {
  return FForm ? ProgressFormOf(FForm)->Bar : nullptr;
}

}  // namespace orva

namespace orva::ORVAProgressFrm {

namespace {

TORVAProgressWindow& OrvaProgressSlot() {
  static TORVAProgressWindow window;
  return window;
}

}  // namespace

void ShowProgress(int max, const std::string& caption) {
  OrvaProgressSlot().Show(max, caption);
}

void SetProgress(int position, const std::string& text) {
  OrvaProgressSlot().Set(position, text);
}

void HideProgress() {
  OrvaProgressSlot().Close();
}

QWidget* ProgressForm() {
  return OrvaProgressSlot().Form();
}

}  // namespace orva::ORVAProgressFrm
