#include "ui/grids/gui/db_grid.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "base/dialogs.h"
#include "ui/grids/gui/grid_actions.h"
#include "ui/grids/gui/system_clipboard.h"
#include "ui/grids/gui/text_measurer.h"

namespace grids {

class TZEBDBGrid::TCore : public TZEBDBGridCore {
 public:
  TCore(TZEBDBGrid& owner, TMirokViewGrid& grid, std::string name)
      : TZEBDBGridCore(&grid, std::move(name)), FOwner(owner), FGrid(grid) {
    SetClipboard(&FClipboard);
  }
  int ClientWidth() const override { return FGrid.width(); }
  int ClientHeight() const override { return FGrid.viewport() ? FGrid.viewport()->height() : 0; }
  int VerticalScrollBarWidth() const override {
    QScrollBar* bar = FGrid.verticalScrollBar();
    return bar && bar->isVisible() ? bar->width() : 0;
  }

 protected:
  void ShowPrompt(const std::string& message) override {
    TZEBDBGridCore::ShowPrompt(message);
    base::ShowPrompt(message);
  }
  bool InputFilterCondition(const std::string& caption, std::string& text) override {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(FGrid.window(), QString::fromStdString(caption), QString(),
                              QLineEdit::Normal, QString::fromStdString(text), &ok);
    if (ok) text = answer.toStdString();
    return ok;
  }
  bool ConfirmExtendRows(const std::string& question) override {
    return base::ConfirmDlg(question) == base::kMrYes;
  }
  void AppendRows(int count) override { FOwner.AppendRows(count); }
  // Work for after the running event: behind it in the event queue.
  void QueueCall(std::function<void()> call) override {
    QPointer<TZEBDBGrid> widget(&FOwner);
    QTimer::singleShot(0, &FOwner, [widget, call = std::move(call)] {
      if (widget) call();
    });
  }
  bool RunCopyAction() override {
    std::unique_ptr<TZEBGridCopyAction> action = FOwner.CreateCopyAction();
    if (!action) return false;
    action->UpdateState();
    if (action->isEnabled()) action->ExecuteTarget();
    return true;
  }
  bool RunPasteAction() override {
    std::unique_ptr<TZEBGridPasteAction> action = FOwner.CreatePasteAction();
    if (!action) return false;
    action->UpdateState();
    if (action->isEnabled()) action->ExecuteTarget();
    return true;
  }

 private:
  TZEBDBGrid& FOwner;
  TMirokViewGrid& FGrid;
  TZEBSystemClipboard FClipboard;
};

TZEBDBGrid::TZEBDBGrid(QWidget* parent, std::string name)
    : TZEBCustomGrid(parent), FCore(std::make_unique<TCore>(*this, InnerGrid(), std::move(name))) {
  SetCore(FCore.get());
  GiveSortImages(InnerGrid());
  TMirokViewGrid* grid = &InnerGrid();
  FCore->SetFontMeasurer(
      [grid](const TGridFont& font) { return SharedTextMeasurer(grid->font(), font); });
  // Scrolling brings other rows on screen: they are fitted.
  connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (FCore->IsActive()) FCore->FitRowHeights(-1);
  });
}

TZEBDBGrid::~TZEBDBGrid() {
  NotifyActions(zeb::kNotifyDestroying);
  SetCore(nullptr);
}

void TZEBDBGrid::RegisterAction(TZEBGridAction* action) {
  if (action && std::find(FActions.begin(), FActions.end(), action) == FActions.end())
    FActions.push_back(action);
}

void TZEBDBGrid::UnregisterAction(TZEBGridAction* action) {
  FActions.erase(std::remove(FActions.begin(), FActions.end(), action), FActions.end());
}

void TZEBDBGrid::NotifyActions(int value) {
  const std::vector<TZEBGridAction*> actions = FActions;
  for (TZEBGridAction* action : actions)
    if (std::find(FActions.begin(), FActions.end(), action) != FActions.end())
      action->ComponentNotify(zeb::kZEBComponentMessage, value);
}

void TZEBDBGrid::resizeEvent(QResizeEvent* event) {
  TZEBCustomGrid::resizeEvent(event);
  if (FCore->IsActive()) FCore->FitRowsAndCols(-1);
}

TZEBDBGridCore& TZEBDBGrid::DBGrid() const {
  return *FCore;
}

void TZEBDBGrid::SetDataSource(zeb::TZEBDBDataSource* dataSource) {
  FCore->SetDataSource(dataSource);
}

zeb::TZEBDBDataSource* TZEBDBGrid::DataSource() const {
  return FCore->GetDataSource();
}

TZEBDBGridSetting& TZEBDBGrid::GridSetting() const {
  return FCore->GridSetting();
}

bool TZEBDBGrid::Active() const {
  return FCore->GetActive();
}

void TZEBDBGrid::SetActive(bool value) {
  FCore->SetActive(value);
}

void TZEBDBGrid::SetImages(const QList<QPixmap>& images) {
  if (images.isEmpty())
    GiveSortImages(InnerGrid());
  else
    InnerGrid().SetImages(images);
  FCore->SetOwnImages(images.isEmpty());
  InnerGrid().viewport()->update();
}

std::unique_ptr<TZEBGridCopyAction> TZEBDBGrid::CreateCopyAction() {
  auto action = std::make_unique<TZEBGridCopyAction>(nullptr, FCore->Name() + "_CopyAction");
  action->SetGrid(this);
  return action;
}

std::unique_ptr<TZEBGridPasteAction> TZEBDBGrid::CreatePasteAction() {
  auto action = std::make_unique<TZEBGridPasteAction>(nullptr, FCore->Name() + "_PasteAction");
  action->SetGrid(this);
  return action;
}

bool TZEBDBGrid::AppendRows(int count) {
  if (!FCore->GetActive() || !DataSource()) return false;
  IZEBAppendRowAction* found = nullptr;
  for (QObject* owner = this; owner && !found; owner = owner->parent()) {
    for (QAction* action : owner->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
      auto* append = dynamic_cast<IZEBAppendRowAction*>(action);
      if (append && append->AppendDataSource() == DataSource()) {
        found = append;
        break;
      }
    }
  }
  if (!found) return false;
  const int col = InnerGrid().Col();
  const int row = InnerGrid().Row();
  found->SetAppending(true);
  struct TRestore {
    TZEBDBGrid& Grid;
    IZEBAppendRowAction& Action;
    int Col;
    int Row;
    ~TRestore() {
      Action.SetAppending(false);
      QApplication::processEvents();
      if (Row < Grid.InnerGrid().RowCount() && Col < Grid.InnerGrid().ColCount())
        Grid.InnerGrid().FocusCell(Col, Row, TMoveReason::mrProgram);
    }
  } restore{*this, *found, col, row};
  for (int i = 0; i < count; ++i)
    if (found->CanAppend()) found->AppendRow();
  return true;
}

}  // namespace grids
