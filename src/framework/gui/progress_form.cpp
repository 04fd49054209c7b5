#include "framework/gui/progress_form.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <vector>

#include "framework/gui/qt_text.h"

namespace orva::ORVAProgressFrm {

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
};

QPointer<TORVAProgressForm> GForm;
std::vector<QPointer<QWidget>> GDisabled;

}  // namespace

void ShowProgress(int max, const std::string& caption) {
  if (GForm) {
    GForm->raise();
  } else {
    GForm = new TORVAProgressForm();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window != GForm && window->isVisible() && window->isEnabled()) {
        window->setEnabled(false);
        GDisabled.emplace_back(window);
      }
    }
  }
  GForm->Bar->setRange(0, max);
  GForm->Bar->setValue(0);
  GForm->Hint->setText(ToQ(caption));
  if (const QWidget* screen = QApplication::activeWindow()) {
    GForm->move(screen->geometry().center() - GForm->rect().center());
  }
  GForm->show();
  GForm->repaint();
}

void SetProgress(int position, const std::string& text) {
  if (!GForm) return;
  GForm->Bar->setValue(position);
  GForm->Hint->setText(ToQ(text));
  GForm->repaint();
  QApplication::processEvents();
}

void HideProgress() {
  if (!GForm) return;
  for (const auto& window : GDisabled) {
    if (window) window->setEnabled(true);
  }
  GDisabled.clear();
  GForm->hide();
  QApplication::processEvents();
  delete GForm.data();
}

QWidget* ProgressForm() {
  return GForm.data();
}

}  // namespace orva::ORVAProgressFrm
