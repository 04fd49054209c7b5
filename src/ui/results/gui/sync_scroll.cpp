/*
 * Links two scroll areas by listening to actionTriggered on their four scroll bars. Link makes one
 * connection per bar; its handler checks that the other side can move, repeats the action there
 * and ends in FocusControl with the side the user scrolled. The four handlers share FSyncing,
 * which stops an echo.
 */
#include "ui/results/gui/sync_scroll.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace vpq {

namespace {

// The other grid can take a step when it could scroll that way itself.
bool CanTake(const QAbstractScrollArea* area, const QScrollBar* bar) {
  if (area == nullptr || bar == nullptr || !area->isEnabled()) return false;
  const Qt::ScrollBarPolicy policy = bar->orientation() == Qt::Vertical
                                         ? area->verticalScrollBarPolicy()
                                         : area->horizontalScrollBarPolicy();
  return policy != Qt::ScrollBarAlwaysOff && bar->maximum() > bar->minimum();
}

}  // namespace

TORVAPQSyncScroll::TORVAPQSyncScroll(QObject* /*owner*/, QAbstractScrollArea* first,
                                     QAbstractScrollArea* second)
    : FFirst(first), FSecond(second) {
  if (first == nullptr || second == nullptr) return;
  Link(first->verticalScrollBar(), second->verticalScrollBar(), true);
  Link(first->horizontalScrollBar(), second->horizontalScrollBar(), true);
  Link(second->verticalScrollBar(), first->verticalScrollBar(), false);
  Link(second->horizontalScrollBar(), first->horizontalScrollBar(), false);
}

TORVAPQSyncScroll::~TORVAPQSyncScroll() {
  // The handlers capture this and have no context object, so Qt would go on calling them after the
  // link is gone.
  for (auto& connection : FConnections) QObject::disconnect(connection);
}

void TORVAPQSyncScroll::Link(QScrollBar* from, QScrollBar* to, bool fromFirst) {
  QPointer<QScrollBar> target(to);
  QPointer<QScrollBar> source(from);
  // At actionTriggered the bar's sliderPosition has already moved while its value is still the old
  // one, so the position is read from sliderPosition.
  FConnections.push_back(QObject::connect(
      from, &QAbstractSlider::actionTriggered, [this, source, target, fromFirst](int action) {
        QAbstractScrollArea* other = fromFirst ? FSecond.data() : FFirst.data();
        if (FSyncing || !source || !target || !CanTake(other, target)) return;
        // triggerAction makes the target bar emit actionTriggered as well; the opposite handler
        // then sees FSyncing and returns.
        FSyncing = true;
        // A drag (and the wheel, which moves the bar the same way) carries its position; a
        // step is repeated as the same step.
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction)
          target->setValue(source->sliderPosition());
        else
          target->triggerAction(static_cast<QAbstractSlider::SliderAction>(action));
        FSyncing = false;
        FocusControl(fromFirst);
      }));
}

void TORVAPQSyncScroll::FocusControl(bool first) {
  if (OnFocusControl) {
    OnFocusControl(first);
    return;
  }
  QAbstractScrollArea* control = first ? FFirst.data() : FSecond.data();
  // Focus moves only within the active window, so a scroll doesn't pull it from another one.
  if (control != nullptr && control->hasFocus() == false && control->isVisible() &&
      control->focusPolicy() != Qt::NoFocus && control->window()->isActiveWindow())
    control->setFocus();
}

}  // namespace vpq
