/*
 * Joins the database grid's core to a Qt widget. The nested core answers size questions from the
 * view grid, paints the filter rows and title seams around each cell's own drawing, and turns
 * prompts, copy, paste and row appending into GUI calls. The widget owns that core, forwards its
 * data source, settings and active state to it, and has it refit on scrolling and resizing.
 * Actions register here as plain pointers, so they must leave the list before they die, and the
 * destructor tells them to let go of the grid.
 */
#include "ui/grids/gui/db_grid.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "base/dialogs.h"
#include "base/exception.h"
#include "ui/grids/db_grid_filter.h"
#include "ui/grids/db_grid_layout.h"
#include "ui/grids/field_setting.h"
#include "ui/grids/gui/grid_actions.h"
#include "ui/grids/gui/system_clipboard.h"
#include "ui/grids/gui/text_measurer.h"

namespace grids {

class TZEBDBGrid::TCore : public TZEBDBGridCore {
 public:
  TCore(TZEBDBGrid& owner, TMirokViewGrid& grid, std::string name)
      : TZEBDBGridCore(&grid, std::move(name)), FOwner(owner), FGrid(grid) {
    // FClipboard is a member and does not exist yet while the base class is constructed, so its
    // address is handed over here.
    SetClipboard(&FClipboard);
    FGrid.SetDrawHooks([this](QPainter& painter, int col, int row,
                              QRect& rect) { BeforeDrawCell(painter, col, row, rect); },
                       [this](QPainter& painter, int col, int row, const QRect& rect) {
                         AfterDrawCell(painter, col, row, rect);
                       });
  }
  // The whole widget's width, scroll bar included, which is why the bar's width is reported
  // separately; the height below is the viewport's.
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
  bool InputFilterCondition(const std::string& caption, TZEBCustomFieldSetting& column,
                            std::string& text, std::string& displayText) override {
    // The query dialog builds the condition where it is installed; else a one-line input.
    if (const TZEBGridQueryDialog& dialog = GridQueryDialog()) {
      // A condition the dialog cannot read back is told, and the cell keeps it: an error must
      // not leave through the button's click.
      try {
        // The dialog takes the display text before the condition text, the reverse of this
        // method's order; both are strings, so a swap would compile.
        return dialog(column, column.GetTable(), displayText, text);
      } catch (const base::Exception& error) {
        ShowPrompt(error.Message());
        return false;
      }
    }
    bool ok = false;
    const QString answer =
        QInputDialog::getText(FGrid.window(), QString::fromStdString(caption), QString(),
                              QLineEdit::Normal, QString::fromStdString(text), &ok);
    // Cancelling leaves text as it was and returns false; displayText is not touched on this path.
    if (ok) text = answer.toStdString();
    return ok;
  }
  bool ConfirmExtendRows(const std::string& question) override {
    return base::ConfirmDlg(question) == base::kMrYes;
  }
  void AppendRows(int count) override { FOwner.AppendRows(count); }
  // Work for after the running event: behind it in the event queue.
  void QueueCall(std::function<void()> call) override {
    // A call still queued when the widget is destroyed is dropped, since the core it may reach
    // into went with the widget.
    QPointer<TZEBDBGrid> widget(&FOwner);
    QTimer::singleShot(0, &FOwner, [widget, call = std::move(call)] {
      if (widget) call();
    });
  }
  void ApplyOptions() override {
    TZEBDBGridCore::ApplyOptions();
    const TZEBDBGridLayout& layout = GridSetting().Layout();
    FGrid.SetGridLines(layout.GetGridLineWidth(), layout.GetGridLineColor(),
                       layout.GetBoundLineColor());
    FGrid.SetGridColor(layout.GetGridColor());
    // The right and bottom margins follow the left and top ones.
    FGrid.SetCellMargins(layout.GetLeftMargin(), layout.GetTopMargin());
  }
  // True means an action was made, even if it is disabled and nothing was copied; only a factory
  // that returns null gives false. The action lives for this one call and leaves the grid's list
  // when it is destroyed.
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
    // isEnabled gives only the state last set, so the checks have to run first.
    action->UpdateState();
    if (action->isEnabled()) action->ExecuteTarget();
    return true;
  }

 private:
  // Until the core is bound and its layout is ready, both hooks leave the cell to the grid's own
  // drawing.
  bool OwnDrawing() const { return IsBound() && IsLayoutReady(); }
  bool IsFilterRow(int row) const {
    // With 2 title rows and a title-and-filter count of 3, only row 2 is a filter row.
    return row >= GetTitleRowCount() && row < GetTitleFilterRowCount();
  }
  // Filter cells sit on their column's title background: a pure fixed column's is one plain
  // block; in other columns the cell is painted 3 pixels in from its right and bottom edges.
  void BeforeDrawCell(QPainter& painter, int col, int row, QRect& rect) {
    if (!OwnDrawing() || !IsFilterRow(row)) return;
    // The full cell is filled before the rectangle shrinks, so the inset strip gets the background
    // too. A 100 by 20 cell is then painted in 97 by 17; an empty rectangle leaves a pure fixed
    // column nothing but the fill.
    painter.fillRect(rect, FGrid.ColorOf(FilterBackColor(col)));
    rect = IsPureFixedCol(col) ? QRect() : rect.adjusted(0, 0, -kFilterInset, -kFilterInset);
  }
  // Takes the full cell rectangle, not the one BeforeDrawCell shrank, and so works out the inset
  // again. Later fills lie over earlier ones: background, then grid line, then the title's border
  // lines.
  void AfterDrawCell(QPainter& painter, int col, int row, const QRect& rect) {
    if (!OwnDrawing()) return;
    const TZEBDBGridLayout& layout = GridSetting().Layout();
    const QColor bound = FGrid.ColorOf(layout.GetBoundLineColor());
    if (IsFilterRow(row)) {
      if (IsPureFixedCol(col)) {
        painter.fillRect(rect.right(), rect.top(), 1, rect.height(), bound);
        painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, bound);
        return;
      }
      // The grid's own lines at the inner edges give way to the background.
      const QRect inner = rect.adjusted(0, 0, -kFilterInset, -kFilterInset);
      const int own = std::max(1, FGrid.GridLineWidth());
      const QColor back = FGrid.ColorOf(FilterBackColor(col));
      // right() is the last pixel inside: for a cell from x 0 to 99 with a 1-pixel grid line,
      // inner.right() is 96 and the strip covers 96 to 99.
      painter.fillRect(inner.right() - own + 1, rect.top(), own + kFilterInset, rect.height(),
                       back);
      painter.fillRect(rect.left(), inner.bottom() - own + 1, rect.width(), own + kFilterInset,
                       back);
      if (const int width = layout.GetGridLineWidth(); width > 0) {
        const QColor line = FGrid.ColorOf(layout.GetGridLineColor());
        painter.fillRect(rect.right() - width + 1, rect.top(), width, rect.height(), line);
        painter.fillRect(rect.left(), rect.bottom() - width + 1, rect.width(), width, line);
      }
      // The filter cell takes its borders from the title above it, so the column's outline goes on
      // downwards. A right line of 2 covers pixels 98 and 99 of a cell that ends at 99.
      if (TZEBCaptionCell* title = LastTitleCell(col)) {
        const int right = title->CellFormat().GetRightLineWidth();
        const int bottom = title->CellFormat().GetBottomLineWidth();
        if (right > 0)
          painter.fillRect(rect.right() - right + 1, rect.top(), right, rect.height(), bound);
        if (bottom > 0)
          painter.fillRect(rect.left(), rect.bottom() - bottom + 1, rect.width(), bottom, bound);
      }
      return;
    }
    // The last title row runs on into the filter rows below without a seam.
    const int titles = GetTitleRowCount();
    if (GetFilterRowCount() == 0 || row >= titles || IsPureFixedCol(col)) return;
    // Starts at -1 to give the last pixel of the titles: heights 20 and 22 make 41. The sum
    // assumes the titles begin at y 0. Comparing bottom edges rather than row numbers also admits
    // a cell that spans several title rows.
    int titleBottom = -1;
    for (int r = 0; r < titles; ++r) titleBottom += FGrid.RowHeight(r);
    if (rect.bottom() != titleBottom) return;
    TZEBCaptionCell* title = LastTitleCell(col);
    if (!title) return;
    // Wide enough to cover whichever line was drawn at the edge, while the length stops short of
    // the title's right line; a column narrower than that line gives 0 instead of a negative
    // width.
    const int width = std::max({1, static_cast<int>(layout.GetGridLineWidth()),
                                static_cast<int>(title->CellFormat().GetBottomLineWidth())});
    const int length = rect.width() - title->CellFormat().GetRightLineWidth();
    painter.fillRect(rect.left(), rect.bottom() - width + 1, std::max(0, length), width,
                     FGrid.ColorOf(title->CellFormat().GetBackColor()));
  }

  static constexpr int kFilterInset = 3;
  TZEBDBGrid& FOwner;
  TMirokViewGrid& FGrid;
  TZEBSystemClipboard FClipboard;
};

TZEBDBGrid::TZEBDBGrid(QWidget* parent, std::string name)
    : TZEBCustomGrid(parent), FCore(std::make_unique<TCore>(*this, InnerGrid(), std::move(name))) {
  SetCore(FCore.get());
  GiveSortImages(InnerGrid());
  TMirokViewGrid* grid = &InnerGrid();
  // The grid's font is read at each measurement, so a later font change is followed.
  FCore->SetFontMeasurer(
      [grid](const TGridFont& font) { return SharedTextMeasurer(grid->font(), font); });
  // Scrolling brings other rows on screen: they are fitted.
  connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (FCore->IsActive()) FCore->FitRowHeights(-1);
  });
}

TZEBDBGrid::~TZEBDBGrid() {
  // Comes first, while the grid is still whole, because each action answers by calling back into
  // UnregisterAction.
  NotifyActions(zeb::kNotifyDestroying);
  // The base class outlives FCore, so it has to drop its pointer before the member is destroyed.
  SetCore(nullptr);
}

void TZEBDBGrid::RegisterAction(TZEBGridAction* action) {
  // Null and repeated actions are ignored, so each action is notified once per message.
  if (action && std::find(FActions.begin(), FActions.end(), action) == FActions.end())
    FActions.push_back(action);
}

void TZEBDBGrid::UnregisterAction(TZEBGridAction* action) {
  FActions.erase(std::remove(FActions.begin(), FActions.end(), action), FActions.end());
}

void TZEBDBGrid::NotifyActions(int value) {
  // ComponentNotify can change FActions, as the destroying message does, which would break a loop
  // over the list itself. Each pointer is looked up again before use because an earlier action may
  // have removed it.
  const std::vector<TZEBGridAction*> actions = FActions;
  for (TZEBGridAction* action : actions)
    if (std::find(FActions.begin(), FActions.end(), action) != FActions.end())
      action->ComponentNotify(zeb::kZEBComponentMessage, value);
}

void TZEBDBGrid::resizeEvent(QResizeEvent* event) {
  TZEBCustomGrid::resizeEvent(event);
  // A new size affects widths as well, so columns are fitted too, unlike on scrolling.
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
  // Without a parent, the action belongs to the caller alone. A core named ZEBDBGrid1 gives
  // ZEBDBGrid1_CopyAction, the name that appears in the action's error messages.
  auto action = std::make_unique<TZEBGridCopyAction>(nullptr, FCore->Name() + "_CopyAction");
  action->SetGrid(this);
  return action;
}

std::unique_ptr<TZEBGridPasteAction> TZEBDBGrid::CreatePasteAction() {
  auto action = std::make_unique<TZEBGridPasteAction>(nullptr, FCore->Name() + "_PasteAction");
  action->SetGrid(this);
  return action;
}

// True means an append action was found, not that count rows were added.
bool TZEBDBGrid::AppendRows(int count) {
  if (!FCore->GetActive() || !DataSource()) return false;
  IZEBAppendRowAction* found = nullptr;
  for (QObject* owner = this; owner && !found; owner = owner->parent()) {
    // Only direct children are searched at each level, so an action nested inside a sibling widget
    // is not found.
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
  // The destructor puts things back even when AppendRow throws. Pending events run before the old
  // cell is focused, and the bounds are tested after them because they may change the grid's size.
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
