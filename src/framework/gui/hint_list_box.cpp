/*
 * Shows the hint of the list item under the mouse through Qt's tooltip. Mouse moves go to HoverAt,
 * which acts only when the row changes: it takes the text from GetItemHint and has the manager
 * show it. FLastIndex holds the row last handled; moving to blank space or out of the list hides
 * the hint and resets it to -1.
 */
#include "framework/gui/hint_list_box.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPalette>
#include <QToolTip>

namespace orva {

TORVAHintManager::TORVAHintManager(QWidget* control)
    : FControl(control), FColor(QToolTip::palette().color(QPalette::ToolTipBase)) {}

void TORVAHintManager::SetActive(bool active) {
  if (FActive == active) return;
  FActive = active;
  if (!active) HideHint();
}

void TORVAHintManager::HideHint() {
  // QToolTip is shared by the whole application; the flag avoids hiding a tip when none was shown
  // through this manager.
  if (FShown) QToolTip::hideText();
  FShown = false;
}

void TORVAHintManager::ShowHintAt(const QPoint& screenPoint) {
  if (!FActive || !FControl || FHintText.isEmpty()) return;
  // Below the visible cursor, as the platform places its own hints.
  const QSize cursor = QCursor().pixmap().isNull() ? QSize(16, 16) : QCursor().pixmap().size();
  QPalette palette = QToolTip::palette();
  palette.setColor(QPalette::ToolTipBase, FColor);
  QToolTip::setPalette(palette);
  // With the 16 pixel fallback, a point at y 200 asks for the hint at y 216.
  QToolTip::showText(screenPoint + QPoint(0, cursor.height()), FHintText, FControl);
  FShown = true;
}

TORVAHintListBox::TORVAHintListBox(QWidget* parent) : QListWidget(parent), FManager(this) {
  setMouseTracking(true);
  // Mouse moves arrive at the viewport; without tracking they come only while a button is pressed.
  viewport()->setMouseTracking(true);
  FManager.SetActive(true);
}

TORVAHintListBox::~TORVAHintListBox() {
  HideItemHint();
}

QString TORVAHintListBox::GetItemHint(int index) const {
  if (index < 0 || index >= count()) return {};
  QString hint = item(index)->text();
  if (OnQueryItemHint) OnQueryItemHint(index, hint);
  return hint;
}

void TORVAHintListBox::HideItemHint() {
  FManager.HideHint();
  // Lets the same item show its hint again when the mouse returns to it.
  FLastIndex = -1;
}

void TORVAHintListBox::HoverAt(const QPoint& point) {
  QListWidgetItem* hovered = itemAt(point);
  const int index = hovered != nullptr ? row(hovered) : -1;
  if (index == FLastIndex) return;
  if (index < 0) {
    HideItemHint();
    return;
  }
  FManager.SetHintText(GetItemHint(index));
  FManager.ShowHintAt(viewport()->mapToGlobal(point));
  FLastIndex = index;
}

void TORVAHintListBox::mouseMoveEvent(QMouseEvent* event) {
  HoverAt(event->position().toPoint());
  QListWidget::mouseMoveEvent(event);
}

void TORVAHintListBox::leaveEvent(QEvent* event) {
  HideItemHint();
  QListWidget::leaveEvent(event);
}

}  // namespace orva
