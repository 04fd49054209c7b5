// The database grid's fitting: row heights and column widths follow the texts of the rows on
// screen (and about one row below), and fit columns share the free width.

#include <algorithm>

#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_evaluator.h"
#include "ui/grids/db_grid.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/grid_triggers.h"

namespace grids {

int TZEBDBGridCore::CellHMargin() const {
  return FSetting->Layout().GetLeftMargin();
}

int TZEBDBGridCore::CellVMargin() const {
  return FSetting->Layout().GetTopMargin();
}

// The wrap level depends on the row alone: every column of a row gets the row's TreeLevel, and a
// row without a node gets 0.
int TZEBDBGridCore::TreeWrapLevel(int /*col*/, int row) {
  TZEBGridRowNode* node = RowNode(row);
  return node ? node->TreeLevel : 0;
}

// Negative sizes are stored as 0, the value at which CanFit refuses a zero height and
// AdjustColWidths a zero width.
void TZEBDBGridCore::SetClientSize(int width, int height) {
  FClientWidth = std::max(0, width);
  FClientHeight = std::max(0, height);
}

// FFitting keeps a fit from starting inside another one, since fitting itself changes sizes.
bool TZEBDBGridCore::CanFit() const {
  return Control() && ClientHeight() > 0 && !FFitting && IsLayoutReady() && IsBound();
}

// Returns grid column numbers, not setting indexes. Entries of FColMap outside the column list are
// skipped, so callers may use GetItem(MapCol(col)) on the result unchecked. With three settings,
// FColMap {2, 0, 5} and settings 0 and 2 of this kind, the result is {0, 1}.
std::vector<int> TZEBDBGridCore::ShownColsOfKind(TZEBCellSuitType kind) const {
  std::vector<int> cols;
  TZEBColSettings& columns = FSetting->Layout().ColSettings();
  for (int c = 0; c < static_cast<int>(FColMap.size()); ++c) {
    const int index = FColMap[static_cast<std::size_t>(c)];
    if (index >= 0 && index < columns.GetCount() &&
        columns.GetItem(index)->GetAutoWrapType() == kind)
      cols.push_back(c);
  }
  return cols;
}

// Starts from the row's stored or default height and only raises it. A record row without its own
// height, a default of 20 and texts of 18 and 34 comes out at 34.
int TZEBDBGridCore::GetFittedRowHeight(int row, const std::vector<int>& suitCols) {
  TZEBGridRowNode* node = RowNode(row);
  auto& tables = FSetting->Layout().TableSettings();
  const int band = node && node->ViewNode ? node->ViewNode->GetIndex() : -1;
  // A row without a node, or whose view has no table setting, keeps the height the control has
  // now.
  if (!node || band < 0 || band >= tables.GetCount()) return Control()->RowHeight(row);
  TZEBTableSetting* table = tables.GetItem(band);
  int height = 0;
  bool measure = true;
  if (node->IsRecordRow()) {
    height = node->RowHeight > 0 ? node->RowHeight : table->GetDefRowHeight();
  } else {
    const bool header = node->Kind == TZEBGridRowKind::Header;
    const int count = header ? table->GetHeaderRowCount() : table->GetTotalRowCount();
    TZEBExpandRowFieldSettings* line = node->ExpandRowIndex < count
                                           ? (header ? table->GetHeaderRow(node->ExpandRowIndex)
                                                     : table->GetTotalRow(node->ExpandRowIndex))
                                           : nullptr;
    // A row that is not numbered is hidden.
    measure = line && line->GetNumbered();
    // The hidden case must be tested first: line may be null there, and the last branch
    // dereferences it.
    height = !measure ? 0 : node->RowHeight > 0 ? node->RowHeight : line->GetRowHeight();
  }
  if (!measure) return height;
  TZEBColSettings& columns = FSetting->Layout().ColSettings();
  for (int col : suitCols) {
    const int width = columns.GetItem(MapCol(col))->GetDisplayWidth();
    // Measured at the display width, not at the current width of the column.
    height = std::max(height, CalcCellTextHeight(col, row, width, GetCellValue(col, row)));
  }
  return height;
}

void TZEBDBGridCore::FitVisibleRowHeights(std::vector<int>& visible, int row) {
  // Cleared before the early return, so a grid without row nodes leaves an empty list, not the
  // caller's old rows.
  visible.clear();
  if (FRows.RowNodes().GetCount() == 0) return;
  const std::vector<int> suitCols = ShownColsOfKind(TZEBCellSuitType::cstSuitRowHeight);
  FitRowsOnScreen(visible, row, GetTitleFilterRowCount(), FSetting->Layout().GetGridLineWidth(),
                  ClientHeight(), [&](int r) { return GetFittedRowHeight(r, suitCols); });
}

// A col of -1 fits each shown column of kind cstSuitColWidth. A column named directly is fitted
// whatever its kind.
void TZEBDBGridCore::FitColWidth(const std::vector<int>& visible, int col) {
  IGridControl* control = Control();
  if (col == -1) {
    for (int c : ShownColsOfKind(TZEBCellSuitType::cstSuitColWidth)) FitColWidth(visible, c);
    return;
  }
  const int index = MapCol(col);
  TZEBColSettings& columns = FSetting->Layout().ColSettings();
  if (col < 0 || col >= static_cast<int>(FColMap.size()) || index < 0 ||
      index >= columns.GetCount())
    return;
  TZEBColSetting* column = columns.GetItem(index);
  const int width = WidestCellText(col, column->GetDisplayWidth(), GetTitleRowCount(), visible);
  // Only the current width is stored. The display width stays, so the next fit starts from the
  // same base and not from this result.
  column->SetWidth(width);
  if (control->ColWidth(col) != width) control->SetColWidth(col, width);
}

// Stores the control's width of col as its new display width, or of no extra column when col is
// -1. Without a fit column it returns before anything is written, col included.
void TZEBDBGridCore::AdjustColWidths(int col) {
  IGridControl* control = Control();
  if (!control || ClientWidth() <= 0 || FAdjustingWidths) return;
  TFlagScope scope(FAdjustingWidths);
  TZEBColSettings& columns = FSetting->Layout().ColSettings();
  const int count = std::min(static_cast<int>(FColMap.size()), control->ColCount());
  std::vector<int> widths(static_cast<std::size_t>(count));
  std::vector<int> fitCols;
  for (int c = 0; c < count; ++c) {
    TZEBColSetting* column = columns.GetItem(MapCol(c));
    const bool fitting = column->GetAutoWrapType() == TZEBCellSuitType::cstFitColWidth;
    // A fit column enters with its display width; any other with its current width, or with the
    // control's when the setting holds none. A width of 0 shown at 80 enters as 80.
    widths[static_cast<std::size_t>(c)] =
        fitting ? column->GetDisplayWidth()
                : (column->GetWidth() > 0 ? column->GetWidth() : control->ColWidth(c));
    if (fitting) fitCols.push_back(c);
  }
  if (fitCols.empty()) return;
  // The result is read back from the control below, not from widths.
  DistributeColWidths(widths, nullptr, fitCols, col);
  for (int c = 0; c < count; ++c) {
    TZEBColSetting* column = columns.GetItem(MapCol(c));
    if (c == col || column->GetAutoWrapType() == TZEBCellSuitType::cstFitColWidth) {
      // The display width moves the current width along; a fit column keeps the control's.
      column->SetDisplayWidth(control->ColWidth(c));
      // Must follow SetDisplayWidth, which shifts the current width; in the reverse order the
      // shifted value would remain.
      column->SetWidth(control->ColWidth(c));
    }
  }
}

void TZEBDBGridCore::FitRowHeights(int row) {
  if (!CanFit()) return;
  TFlagScope scope(FFitting);
  std::vector<int> visible;
  FitVisibleRowHeights(visible, row);
}

void TZEBDBGridCore::FitRowsAndCols(int col) {
  if (!CanFit()) return;
  {
    TFlagScope scope(FFitting);
    std::vector<int> visible;
    // Rows go first because this pass also fills visible, the rows whose texts FitColWidth
    // measures.
    FitVisibleRowHeights(visible, -1);
    FitColWidth(visible, -1);
  }
  // Runs after the FFitting scope has closed; FAdjustingWidths guards this step instead.
  AdjustColWidths(col);
}

void TZEBDBGridCore::FitColWidths(int col) {
  if (!CanFit()) return;
  {
    TFlagScope scope(FFitting);
    std::vector<int> visible;
    // Collects the rows on screen; only the first title row is fitted on the way.
    FitVisibleRowHeights(visible, 0);
    FitColWidth(visible, col);
  }
  // Passes -1, not col, so the width just fitted does not become the column's display width.
  AdjustColWidths(-1);
}

// ---- cell triggers ----------------------------------------------------------------------------

void TZEBDBGridCore::BuildCellFieldTriggers() {
  // Dropping the old triggers also drops their subscriptions, so a rebuild does not report one
  // change twice.
  FFieldTriggers.clear();
  auto& tables = FSetting->Layout().TableSettings();
  for (int t = 0; t < tables.GetCount(); ++t) {
    TZEBTableSetting* table = tables.GetItem(t);
    // Only columns in FColMap are subscribed; one shown later gets no triggers until this runs
    // again.
    for (int index : FColMap) {
      if (index < 0 || index >= table->FieldSettings().GetCount()) continue;
      TZEBFieldSetting* setting = table->FieldSettings().GetItem(index);
      for (int k = 0; k < setting->GetRefCount(); ++k) {
        const std::shared_ptr<zeb::IZEBVarInfo>& item = setting->GetRefVar(k);
        if (!item || item->GetIndex() == -1 || !item->TableSchema()) continue;
        // A value reached through hops lives in another record than the row's, so a change cannot
        // be matched to a row by record.
        const bool wholeView = item->HopCount() > 0;
        auto add = [&](std::shared_ptr<zeb::IZEBFieldSchema> schema) {
          if (!schema) return;
          auto trigger = std::make_unique<TFieldTrigger>();
          trigger->ColSetting = index;
          trigger->TableIndex = t;
          trigger->WholeView = wholeView;
          // The raw pointer stays valid when the unique_ptr moves into the list, since the trigger
          // itself does not move, and the trigger owns the subscription that uses it.
          const TFieldTrigger* self = trigger.get();
          trigger->Subscription = std::make_unique<TZEBFieldSubscription>(
              std::move(schema),
              [this, self](zeb::IZEBField& field) { FieldTriggered(*self, field); });
          FFieldTriggers.push_back(std::move(trigger));
        };
        add(item->TableSchema()->Fields().Item(item->GetIndex()));
        // The fields along the path are watched too: with two hops, one variable makes three
        // subscriptions.
        for (int hop = 0; hop < item->HopCount(); ++hop) add(item->Hop(hop));
      }
    }
  }
}

std::vector<int> TZEBDBGridCore::RowsOnScreen() const {
  std::vector<int> rows;
  IGridControl* control = Control();
  auto* core = dynamic_cast<TGridControlCore*>(control);
  if (!core || ClientHeight() <= 0) return rows;
  const int lineWidth = FSetting->Layout().GetGridLineWidth();
  // Title and filter rows use up height but are not returned. With a client height of 100, lines
  // of 1 and rows of 20, one title row gives 21, then body rows give 42, 63, 84 and 105: four
  // rows, the last one cut by the edge.
  int used = 0;
  for (int r = 0; r < GetTitleFilterRowCount() && r < control->RowCount(); ++r)
    used += control->RowHeight(r) + lineWidth;
  // The rows down to one past the bottom edge.
  for (int i = core->TopIndex(); i < core->BodyRowCount() && used <= ClientHeight(); ++i) {
    const int r = core->BodyRowAt(i);
    rows.push_back(r);
    used += control->RowHeight(r) + lineWidth;
  }
  // Total rows are added whatever height is used up; the test keeps title and filter rows out.
  for (int r = core->FirstTotalRow(); r < control->RowCount(); ++r)
    if (r >= GetTitleFilterRowCount()) rows.push_back(r);
  return rows;
}

void TZEBDBGridCore::FieldTriggered(const TFieldTrigger& trigger, zeb::IZEBField& field) {
  // A batch change reloads the grid anyway; only rows on screen are looked at.
  if (!IsActive() || !Control()) return;
  const int col = FindGridCol(trigger.ColSetting);
  if (col < 0) return;
  std::shared_ptr<zeb::IZEBRecord> record = trigger.WholeView ? nullptr : field.Record();
  if (!trigger.WholeView && !record) return;
  bool any = false;
  for (int row : RowsOnScreen()) {
    TZEBGridRowNode* node = RowNode(row);
    if (!node) continue;
    if (trigger.WholeView) {
      if (node->ViewNode && node->ViewNode->GetIndex() == trigger.TableIndex) {
        Control()->InvalidateCell(col, row);
        any = true;
      }
      continue;
    }
    const zeb::IZEBRecord* shown = node->Record.get();
    // Matched by ID and table, not by object, so another object for the same record still counts.
    // Each row showing the record is refreshed.
    if (shown && shown->ID() == record->ID() && shown->Table().get() == record->Table().get())
      CellChanged(col, row);
  }
  // Set only for whole-view triggers. CellChanged has already queued the fit for record matches.
  if (!any) return;
  const TZEBCellSuitType type =
      FSetting->Layout().ColSettings().GetItem(trigger.ColSetting)->GetAutoWrapType();
  QueueFit(type == TZEBCellSuitType::cstSuitRowHeight, type == TZEBCellSuitType::cstSuitColWidth);
}

void TZEBDBGridCore::TotalChanged(const std::shared_ptr<const std::string>& expression) {
  if (!IsActive() || !Control()) return;
  for (int row : RowsOnScreen()) {
    auto* total = dynamic_cast<TZEBGridTotalRowNode*>(RowNode(row));
    if (!total) continue;
    for (const TZEBTotalMacro& macro : total->Macros) {
      const int col = FindGridCol(macro.Col);
      // Compares the shared pointers, not the texts: an equal expression held in another string
      // object does not match.
      if (macro.Expression == expression && col >= 0) CellChanged(col, row);
    }
  }
}

void TZEBDBGridCore::CellChanged(int col, int row) {
  IGridControl* control = Control();
  if (!control) return;
  control->InvalidateCell(col, row);
  // An editor open on this cell holds its own text and would go on showing the old value.
  if (IsActive() && control->EditorMode() && control->Col() == col && control->Row() == row)
    control->SetEditorText(GetEditText(col, row));
  TZEBColSettings& columns = FSetting->Layout().ColSettings();
  const int index = MapCol(col);
  if (index < 0 || index >= columns.GetCount()) return;
  switch (columns.GetItem(index)->GetAutoWrapType()) {
    case TZEBCellSuitType::cstSuitRowHeight:
      QueueFit(true, false);
      break;
    case TZEBCellSuitType::cstSuitColWidth:
      QueueFit(false, true);
      break;
    default:
      break;
  }
}

void TZEBDBGridCore::QueueFit(bool rows, bool cols) {
  // Requests add up until the queued call runs: a row request followed by a column request ends in
  // one FitRowsAndCols.
  FRowFitPending = FRowFitPending || rows;
  FColFitPending = FColFitPending || cols;
  if (FFitQueued || (!FRowFitPending && !FColFitPending)) return;
  // A burst of changes (a paste, a recalculation) fits once, after it.
  FFitQueued = true;
  QueueCall([this] {
    const bool fitRows = FRowFitPending;
    const bool fitCols = FColFitPending;
    // Cleared before fitting, so a change raised by the fit itself can queue another pass.
    // Requests are also dropped here when the grid is no longer active.
    FFitQueued = FRowFitPending = FColFitPending = false;
    if (!IsActive()) return;
    if (fitRows && fitCols)
      FitRowsAndCols(-1);
    else if (fitRows)
      FitRowHeights(-1);
    else if (fitCols)
      FitColWidths(-1);
  });
}

}  // namespace grids
