/*
 * Switches a stacked widget between named pages: one per module control, plus a progress page
 * built in the constructor. No flag records a running progress; the current page's name is the
 * state, so page switching and progress go through the same lookup. Start stores the page to
 * return to, ShowControl may replace it meanwhile, and End shows it.
 */
#include "framework/gui/status_bar_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStatusBar>

#include "framework/gui/qt_text.h"

namespace orva {

TORVAStatusBarWapper::TORVAStatusBarWapper(QStackedWidget* notebook) : FNotebook(notebook) {
  auto* page = new QStatusBar(notebook);
  page->setObjectName(kProgressStatusPage);
  page->setSizeGripEnabled(false);
  FProgressText = new QLabel(page);
  FProgressText->setFixedWidth(350);
  FProgressBar = new QProgressBar(page);
  FProgressBar->setRange(0, 100);
  FProgressBar->setValue(0);
  page->addWidget(FProgressText);
  page->addWidget(FProgressBar, 100);
  notebook->addWidget(page);
}

// Compares names without case and returns the first match, or null once the notebook is gone.
QWidget* TORVAStatusBarWapper::Page(const std::string& name) const {
  if (!FNotebook) return nullptr;
  const QString wanted = ToQ(name);
  for (int i = 0; i < FNotebook->count(); ++i) {
    if (FNotebook->widget(i)->objectName().compare(wanted, Qt::CaseInsensitive) == 0) {
      return FNotebook->widget(i);
    }
  }
  return nullptr;
}

void TORVAStatusBarWapper::ShowPage(const std::string& name) {
  // A module without a status control shows the main status bar.
  QWidget* page = Page(name);
  if (page == nullptr) page = Page(kDefaultStatusPage);
  if (page != nullptr) FNotebook->setCurrentWidget(page);
}

std::string TORVAStatusBarWapper::CurrentPage() const {
  if (!FNotebook || FNotebook->currentWidget() == nullptr) return {};
  return FromQ(FNotebook->currentWidget()->objectName());
}

// The control is reparented into the new page by its layout. The page's name is the decimal id,
// which RemoveControl and ShowControl build again to find it.
void TORVAStatusBarWapper::AddControl(QWidget* control, int id) {
  if (!FNotebook || control == nullptr) return;
  QWidget* current = FNotebook->currentWidget();
  auto* page = new QWidget(FNotebook);
  page->setObjectName(QString::number(id));
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(control);
  control->show();
  FNotebook->addWidget(page);
  if (current != nullptr) FNotebook->setCurrentWidget(current);
}

void TORVAStatusBarWapper::RemoveControl(int id) {
  // Ending the progress first brings its return page to the front, so the check below also catches
  // a page that was waiting behind the progress.
  End();
  const std::string name = std::to_string(id);
  QWidget* page = Page(name);
  if (page == nullptr) return;
  if (FNotebook->currentWidget() == page) ShowPage(kDefaultStatusPage);
  FNotebook->removeWidget(page);
  // The module owns its control: hand it back before the page goes.
  for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Children still parented to the page would be deleted along with it.
    child->hide();
    child->setParent(nullptr);
  }
  page->deleteLater();
}

void TORVAStatusBarWapper::ShowControl(int id) {
  const std::string name = std::to_string(id);
  if (IsRunning()) {
    // With id 7 during a progress only "7" is stored; End then shows that page, or "Default" if
    // there is none.
    FReturnPage = name;
  } else if (CurrentPage() != name) {
    ShowPage(name);
  }
}

bool TORVAStatusBarWapper::IsRunning() const {
  return QString::fromStdString(CurrentPage()).compare(kProgressStatusPage, Qt::CaseInsensitive) ==
         0;
}

void TORVAStatusBarWapper::Start(int max) {
  // A second Start during a progress only resets range and value. Storing the page again would
  // make the progress page its own return page.
  if (!IsRunning()) {
    FReturnPage = CurrentPage();
    ShowPage(kProgressStatusPage);
  }
  FProgressBar->setRange(0, max);
  FProgressBar->setValue(0);
}

void TORVAStatusBarWapper::End() {
  if (!IsRunning()) return;
  ShowPage(FReturnPage.empty() ? std::string(kDefaultStatusPage) : FReturnPage);
  FProgressBar->setValue(0);
}

void TORVAStatusBarWapper::SetPosition(int position) {
  FProgressBar->setValue(position);
}

void TORVAStatusBarWapper::Step() {
  // Stops at the maximum: with a range to 100, 99 becomes 100 and then stays there.
  FProgressBar->setValue(std::min(FProgressBar->value() + 1, FProgressBar->maximum()));
}

void TORVAStatusBarWapper::ShowText(const std::string& text) {
  FProgressText->setText(ToQ(text));
  // Paints at once, since a long operation may not return to the event loop to have the new text
  // drawn.
  FProgressText->repaint();
}

}  // namespace orva
