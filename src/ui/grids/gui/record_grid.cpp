/*
 * Joins the record grid core to a widget. The widget's methods pass binding calls to FCore and
 * then fit the columns, while the nested core calls back for what needs a window: the client
 * width, prompts, the memo form and queued calls. FCore holds references to the widget and its
 * inner grid, so it must be detached and destroyed before them.
 */
#include "ui/grids/gui/record_grid.h"

#include <QApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include "base/dialogs.h"
#include "ui/grids/gui/memo_dialog.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {

class TZEBRecordGrid::TCore : public TZEBRecordGridCore {
 public:
  TCore(TZEBRecordGrid& widget, TMirokViewGrid& grid)
      : TZEBRecordGridCore(&grid), FWidget(widget), FGrid(grid) {}

  void Fit(int col) {
    // A fit that sets off another one returns here. The flag is cleared on an exception too, or
    // later fits would be skipped.
    if (FFitting) return;
    FFitting = true;
    try {
      FitColumns(col, ClientWidth());
    } catch (...) {
      FFitting = false;
      throw;
    }
    FFitting = false;
    FGrid.viewport()->update();
  }

 protected:
  void QueueCall(std::function<void()> call) override {
    QPointer<TZEBRecordGrid> widget(&FWidget);
    // A zero timer runs the call from the event loop, once the current handler has returned.
    QTimer::singleShot(0, &FWidget, [widget, call = std::move(call)] {
      if (widget) {
        call();
        widget->InnerGrid().viewport()->update();
      }
    });
  }
  int ClientWidth() const override { return FGrid.viewport()->width(); }
  void ShowPrompt(const std::string& message) override {
    TZEBRecordGridCore::ShowPrompt(message);
    base::ShowPrompt(message);
  }
  bool EditMemo(const std::string& caption, std::string& text, bool readOnly) override {
    return TMemoDialog::EditMemo(caption, text, readOnly);
  }

 private:
  TZEBRecordGrid& FWidget;
  TMirokViewGrid& FGrid;
  bool FFitting = false;
};

// The base class is built first, so InnerGrid() already exists when the core takes it.
TZEBRecordGrid::TZEBRecordGrid(QWidget* parent)
    : TZEBCustomGrid(parent), FCore(std::make_unique<TCore>(*this, InnerGrid())) {
  SetCore(FCore.get());
}

TZEBRecordGrid::~TZEBRecordGrid() {
  // Members are destroyed before the base class, so the base must let go of the core first.
  SetCore(nullptr);
  FCore->Unbind();
}

TZEBRecordGridCore& TZEBRecordGrid::GridCore() const {
  return *FCore;
}

void TZEBRecordGrid::BindRecords(const std::vector<std::shared_ptr<zeb::IZEBRecord>>& records,
                                 TZEBRecordGridSetting* setting) {
  FCore->BindRecords(records, setting);
  Relayout();
}

void TZEBRecordGrid::BindRecord(const std::shared_ptr<zeb::IZEBRecord>& record,
                                TZEBRecordGridSetting* setting) {
  FCore->BindRecord(record, setting);
  Relayout();
}

void TZEBRecordGrid::Unbind() {
  FCore->Unbind();
  InnerGrid().viewport()->update();
}

void TZEBRecordGrid::Rebind() {
  FCore->Rebind();
  Relayout();
}

void TZEBRecordGrid::Relayout() {
  if (FCore->IsActive()) FCore->Fit(-1);
}

void TZEBRecordGrid::resizeEvent(QResizeEvent* event) {
  TZEBCustomGrid::resizeEvent(event);
  Relayout();
}

void InstallConditionNoticePrompt() {
  SetConditionNotice([](const std::string& message) {
    // Queued: the notice comes from inside a binding, which a modal box must not interrupt.
    QTimer::singleShot(0, qApp, [message] { base::ShowPrompt(message); });
  });
}

}  // namespace grids
