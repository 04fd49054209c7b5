#pragma once

// Two grids that scroll together: every scroll action the user takes on one (a line or page
// step, a drag of the bar, the wheel) is repeated on the other while the link exists, when
// the other can take it (it is enabled and has a bar in that direction). Repeated actions are
// not repeated back. The result frames make a link when page synchronisation is switched on
// and delete it to switch it off; both grids must outlive the link.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QAbstractScrollArea;
class QScrollBar;

namespace vpq {

class TORVAPQSyncScroll {
 public:
  // owner is not kept (the frame that owns the link).
  TORVAPQSyncScroll(QObject* owner, QAbstractScrollArea* first, QAbstractScrollArea* second);
  ~TORVAPQSyncScroll();
  TORVAPQSyncScroll(const TORVAPQSyncScroll&) = delete;
  TORVAPQSyncScroll& operator=(const TORVAPQSyncScroll&) = delete;

  // Called after a repeated action instead of focusing the control the user scrolled.
  std::function<void(bool first)> OnFocusControl;
  void FocusControl(bool first);

 private:
  void Link(QScrollBar* from, QScrollBar* to, bool fromFirst);

  QPointer<QAbstractScrollArea> FFirst;
  QPointer<QAbstractScrollArea> FSecond;
  bool FSyncing = false;
  std::vector<QMetaObject::Connection> FConnections;
};

}  // namespace vpq
