// The bound grid's automatic row heights and column widths, and the building of its cell
// triggers (the trigger classes are in grid_triggers.cpp).

#include <algorithm>

#include "base/exception.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "engine/xir_evaluator.h"
#include "platform/zeb_exception.h"
#include "ui/grids/bound_grid.h"
#include "ui/grids/grid_setting.h"

namespace grids {

// ---- guards and helpers ----------------------------------------------------------------

void TZEBGridCore::SetClientSize(int width, int height) {
  // Negative sizes are cut to 0. A height of 0 makes the base HasWindow answer false, so CanRecalc
  // then refuses all measuring.
  FClientWidth = std::max(0, width);
  FClientHeight = std::max(0, height);
}

bool TZEBGridCore::CanRecalc() const {
  // FInSizeRecalc is raised while sizes are being worked out, so a recalculation asked for in the
  // middle of one is dropped instead of nesting.
  return Control() && HasWindow() && !FInSizeRecalc;
}

int TZEBGridCore::CellHMargin() const {
  return FSetting ? FSetting->GetLeftMargin() : 2;
}

int TZEBGridCore::CellVMargin() const {
  return FSetting ? FSetting->GetTopMargin() : 2;
}

int TZEBGridCore::TreeWrapLevel(int /*col*/, int row) {
  // A row without a linker node, such as a title row, counts as level 0, so its text gets no
  // indent.
  TZEBLinkerRowNode* node = RowNode(row);
  return node ? node->Level : 0;
}

// ---- recalculations --------------------------------------------------------------------

void TZEBGridCore::RecalcAllSizes() {
  if (!CanRecalc()) return;
  // During an observer update nothing is measured; the request is only kept in the two pending
  // flags. With a full refresh pending, not even the flags are set.
  if (FObserverUpdateCount > 0) {
    if (!FFullRefreshPending) FHeightsPending = FWidthsPending = true;
    return;
  }
  std::vector<std::int32_t> measured;
  {
    // The flag covers the measuring only and is down again before FitColumns runs. The order
    // inside matters: UpdateRowHeights fills the row list that Sync and CalcColWidth then work
    // from.
    TFlagScope scope(FInSizeRecalc);
    UpdateRowHeights(measured, -1);
    FRows.Sync(measured);
    CalcColWidth(measured, -1);
  }
  // After a user's drag the queued call of QueryColWidthChanged does the fitting, as it knows
  // which column must keep its new width. Fitting here with -1 would treat that column like the
  // others.
  if (!FUserSizing) FitColumns(-1);
}

void TZEBGridCore::RecalcRowHeights(int row) {
  if (!CanRecalc()) return;
  if (FObserverUpdateCount > 0) {
    if (!FFullRefreshPending) FHeightsPending = true;
    return;
  }
  TFlagScope scope(FInSizeRecalc);
  std::vector<std::int32_t> measured;
  // Even for a single row the list comes back with the other measured rows too, so Sync still gets
  // the full set and not just the row asked for.
  UpdateRowHeights(measured, row);
  FRows.Sync(measured);
}

void TZEBGridCore::RecalcColWidth(int col) {
  if (!CanRecalc()) return;
  if (FObserverUpdateCount > 0) {
    if (!FFullRefreshPending) FWidthsPending = true;
    return;
  }
  {
    TFlagScope scope(FInSizeRecalc);
    std::vector<std::int32_t> measured;
    // Only collects the measured rows (a height is recalculated for body row 0 alone).
    UpdateRowHeights(measured, 0);
    CalcColWidth(measured, col);
  }
  // A new width here changes what is left of the client width, so the fit columns share it out
  // again. This stands outside the scope, after the flag is down.
  FitColumns(-1);
}

void TZEBGridCore::UpdateRowHeights(std::vector<std::int32_t>& measured, int row) {
  measured.clear();
  // With no linker rows the list stays empty and the title rows are not measured either.
  if (!FSetting || !FLinker || FLinker->RowNodes().GetCount() == 0) return;
  std::vector<int> autoCols;
  for (int index : FSetting->ColSettings().GetSuitRowHeightCols()) {
    // The setting lists its columns by setting index, while cells are measured by grid column. A
    // hidden column has no grid column (-1) and so does not influence any row's height.
    const int col = IndexOfVisibleCol(index);
    if (col >= 0) autoCols.push_back(col);
  }
  FitRowsOnScreen(measured, row, FirstBodyRow(), FSetting->GetGridLineWidth(), ClientHeight(),
                  [&](int r) { return CalcRowHeight(r, autoCols); });
}

// Takes a starting height from the setting, the user or the linker row, then raises it to the
// tallest text in autoCols. Texts never lower it: from a default of 20, texts of 18 and 34 give
// 34, while a user height of 50 stays 50.
int TZEBGridCore::CalcRowHeight(int row, const std::vector<int>& autoCols) {
  if (row < FirstBodyRow()) {
    const int titles = GetTitleRowCount();
    if (row < titles) return FSetting->TitleRows().GetItem(row)->GetRowHeight();
    // Filter rows follow the title rows: with 2 title rows, grid row 2 is filter row 0. A fixed
    // row past the last filter setting keeps the height the control has. Neither kind is measured
    // by its texts.
    const int filter = row - titles;
    return filter < FSetting->FilterRows().GetCount()
               ? FSetting->FilterRows().GetItem(filter)->GetRowHeight()
               : Control()->RowHeight(row);
  }
  TZEBLinkerRowNode* node = RowNode(row);
  TZEBTableSetting* table = TableSettingOfRow(row);
  if (!node || !table) return Control()->RowHeight(row);
  // FUserHeights is indexed by linker row, so the fixed rows are taken off first. A missing or
  // zero entry means the user set nothing, and the node's own height is used.
  const int index = row - FirstBodyRow();
  const int stored = index < static_cast<int>(FUserHeights.size()) && FUserHeights[index] > 0
                         ? FUserHeights[index]
                         : node->RowHeight;
  int height = 0;
  bool measure = true;
  // A stored height goes before the defaults for all row kinds. It also leaves measure on, so a
  // header or total row with one is still raised to fit its texts.
  if (stored > 0) {
    height = stored;
  } else if (node->Kind == TZEBLinkerRowKind::Record) {
    height = table->GetDefRowHeight();
  } else {
    const bool header = node->Kind == TZEBLinkerRowKind::Header;
    // ExpandIndex picks the setting among the table's header or total rows; with 2 such rows,
    // index 2 finds none. Without a setting, or with one that is not numbered, the height is 0 and
    // the texts are not looked at.
    const int count = header ? table->GetHeaderRowCount() : table->GetTotalRowCount();
    TZEBExpandRowFieldSettings* expand = node->ExpandIndex < count
                                             ? (header ? table->GetHeaderRow(node->ExpandIndex)
                                                       : table->GetTotalRow(node->ExpandIndex))
                                             : nullptr;
    measure = expand && expand->GetNumbered();
    height = measure ? expand->GetRowHeight() : 0;
  }
  if (!measure) return height;
  for (int col : autoCols) {
    // The wrapping width is the column setting's display width, not the width the control has at
    // the moment. The setting index is valid because autoCols holds only visible columns.
    const int width = FSetting->ColSettings().GetItem(ColSettingIndex(col))->GetDisplayWidth();
    height = std::max(height, CalcCellTextHeight(col, row, width, GetCellValue(col, row)));
  }
  return height;
}

void TZEBGridCore::CalcColWidth(const std::vector<std::int32_t>& measured, int col) {
  IGridControl* control = Control();
  if (!FSetting || !control) return;
  // For -1 the method calls itself once per visible column that fits its texts. Those calls pass a
  // real grid column, so it goes no deeper than one level.
  if (col == -1) {
    for (int index : FSetting->ColSettings().GetSuitColWidthCols()) {
      const int shown = IndexOfVisibleCol(index);
      if (shown >= 0) CalcColWidth(measured, shown);
    }
    return;
  }
  const int index = ColSettingIndex(col);
  if (index < 0) return;
  TZEBColSetting* column = FSetting->ColSettings().GetItem(index);
  const int width = WidestCellText(col, column->GetDisplayWidth(), GetTitleRowCount(), measured);
  column->SetWidth(width);
  // The control is told only about a real change, while the setting has its width stored either
  // way.
  if (control->ColWidth(col) != width) control->SetColWidth(col, width);
}

void TZEBGridCore::FitColumns(int col) {
  IGridControl* control = Control();
  if (!FSetting || !control) return;
  const int count = VisibleColCount();
  std::vector<int> widths(static_cast<std::size_t>(count));
  std::vector<int> fitCols;
  for (int c = 0; c < count; ++c) {
    TZEBColSetting* column = FSetting->ColSettings().GetItem(ColSettingIndex(c));
    // The fit columns enter the sharing with their display width, the others with the width they
    // have now. Both sets are needed, as the free width depends on all columns.
    if (column->GetAutoWrapType() == TZEBCellSuitType::cstFitColWidth) {
      widths[c] = column->GetDisplayWidth();
      fitCols.push_back(c);
    } else {
      widths[c] = column->GetWidth();
    }
  }
  if (fitCols.empty() || ClientWidth() <= 0) return;
  FitColWidths(widths, nullptr, col, fitCols, ClientWidth(), FSetting->GetGridLineWidth());
  for (int c = 0; c < count; ++c) {
    TZEBColSetting* column = FSetting->ColSettings().GetItem(ColSettingIndex(c));
    // Only the fit columns and the one the user sized are written back; the other settings stay as
    // they were. The two setters must keep this order, or the display width would overwrite the
    // width taken from the control.
    if (c == col || column->GetAutoWrapType() == TZEBCellSuitType::cstFitColWidth) {
      // SetDisplayWidth moves the current width along; a fit column keeps the control's.
      column->SetDisplayWidth(widths[c]);
      column->SetWidth(control->ColWidth(c));
    }
  }
}

void TZEBGridCore::RefreshCell(int col, int row) {
  IGridControl* control = Control();
  if (!control) return;
  control->InvalidateCell(col, row);
  // The editor gets new text only if it is open on this very cell; otherwise an edit in another
  // cell would have its text replaced.
  if (control->Col() == col && control->Row() == row && control->EditorMode() && IsActive())
    control->SetEditorText(GetEditText(col, row));
  const int index = ColSettingIndex(col);
  if (!FSetting || index < 0) return;
  switch (FSetting->ColSettings().GetItem(index)->GetAutoWrapType()) {
    case TZEBCellSuitType::cstSuitRowHeight:
      // A changed text can alter only its own row's height, but for a column width the widest text
      // may now be in another row, so that case measures the whole column.
      RecalcRowHeights(row);
      break;
    case TZEBCellSuitType::cstSuitColWidth:
      RecalcColWidth(col);
      break;
    default:
      break;
  }
}

bool TZEBGridCore::QueryColWidthChanged(std::int32_t col, std::int32_t width) {
  // The base class may turn the new width down; then the settings are left untouched and nothing
  // is queued.
  if (!TZEBCustomExGridCore::QueryColWidthChanged(col, width)) return false;
  const int index = ColSettingIndex(col);
  if (!IsActive() || !FSetting || index < 0) return true;
  FUserSizing = true;
  const TZEBCellSuitType type = FSetting->ColSettings().GetItem(index)->TakeUserWidth(width);
  // The sizes follow once the drag has been applied.
  QueueCall([this, col, type] {
    if (!IsActive()) return;
    // A new width changes the line breaks in every row, so all measured rows are done. A column
    // sized to its texts no longer has the user's width, so the fitting gets -1; in the other
    // cases it gets col, to keep the dragged width.
    if (type == TZEBCellSuitType::cstSuitRowHeight) RecalcRowHeights(-1);
    if (type == TZEBCellSuitType::cstSuitColWidth) RecalcColWidth(col);
    FitColumns(type == TZEBCellSuitType::cstSuitColWidth ? -1 : col);
    FUserSizing = false;
  });
  return true;
}

// ---- triggers --------------------------------------------------------------------------

void TZEBGridCore::PostRebuild() {
  if (FRebuildQueued) return;
  FRebuildQueued = true;
  QueueCall([this] {
    // The flag is cleared before the rebuild, so a visibility flip that happens during it can
    // queue another one.
    FRebuildQueued = false;
    Rebuild(false);
  });
}

void TZEBGridCore::ClearTriggers() {
  FVisibleTriggers.clear();
  FRuleTriggers.clear();
  // The rows go before the columns because the macro triggers of a row were built with the column
  // holders.
  FRows.Clear();
  FCols.Clear();
}

void TZEBGridCore::BuildCellFieldTriggers() {
  FCols.ClearTriggers();
  if (!FSetting) return;
  for (int t = 0; t < FSetting->TableSettings().GetCount(); ++t) {
    TZEBTableSetting* table = FSetting->TableSettings().GetItem(t);
    for (int j = 0; j < table->FieldSettings().GetCount(); ++j) {
      // Field setting j belongs to column setting j, which is why j can be looked up as a column.
      // Hidden columns get no triggers, and FCols must already hold its columns, or all of them
      // are skipped here.
      const int col = IndexOfVisibleCol(j);
      if (col < 0 || col >= FCols.Count()) continue;
      TZEBFieldSetting* setting = table->FieldSettings().GetItem(j);
      TZEBGridCol& holder = FCols.Item(col);
      for (int k = 0; k < setting->GetRefCount(); ++k) {
        const std::shared_ptr<zeb::IZEBVarInfo>& item = setting->GetRefVar(k);
        if (!item || item->GetIndex() == -1 || !item->TableSchema()) continue;
        // A reference that reaches its field through other tables watches the end field and each
        // step on the way. With 2 hops that makes up to 3 triggers, all marked wholeView; a plain
        // field gives one, not marked.
        const bool wholeView = item->HopCount() > 0;
        holder.Triggers.push_back(std::make_unique<TZEBCellFieldTrigger>(
            holder, t, wholeView, item->TableSchema()->Fields().Item(item->GetIndex())));
        for (int hop = 0; hop < item->HopCount(); ++hop)
          if (std::shared_ptr<zeb::IZEBFieldSchema> step = item->Hop(hop))
            holder.Triggers.push_back(
                std::make_unique<TZEBCellFieldTrigger>(holder, t, wholeView, step));
      }
    }
  }
}

void TZEBGridCore::BuildColVisibleTriggers() {
  FVisibleTriggers.clear();
  if (!FSetting) return;
  TZEBColSettings& columns = FSetting->ColSettings();
  // This runs over all column settings, not just the visible ones, so that a hidden column can be
  // shown again when its condition changes.
  for (int i = 0; i < columns.GetCount(); ++i) {
    TZEBColSetting* column = columns.GetItem(i);
    for (int k = 0; k < column->GetRefCount(); ++k) {
      std::shared_ptr<zeb::IZEBExprEvaluator> evaluator;
      try {
        // The reference record is preferred; the table is asked only when there is no record, not
        // when the record yields no evaluator.
        if (std::shared_ptr<zeb::IZEBRecord> record = columns.GetRefRecord())
          evaluator = record->CreateEvaluator(column->GetRefName(k));
        else if (std::shared_ptr<zeb::IZEBTable> table = columns.GetRefTable())
          evaluator = table->CreateEvaluator(column->GetRefName(k));
      } catch (const zeb::EZEBException&) {
        continue;  // a name the reference cannot look up gets no trigger
      }
      if (evaluator)
        FVisibleTriggers.push_back(
            std::make_unique<TZEBColVisibleTrigger>(*this, *column, std::move(evaluator)));
    }
  }
}

void TZEBGridCore::BuildRuleTriggers() {
  FRuleTriggers.clear();
  if (!FSetting) return;
  for (int t = 0; t < FSetting->TableSettings().GetCount(); ++t) {
    TZEBTableSetting* table = FSetting->TableSettings().GetItem(t);
    if (!table->GetTable()) continue;
    std::shared_ptr<zeb::IZEBTableSchema> schema = table->GetTable()->Schema();
    TZEBGridRules& rules = table->Rules();
    for (int r = 0; r < rules.GetRuleCount(); ++r) {
      TZEBGridRule* rule = rules.GetRule(r);
      // Only font and back-colour rules change what a cell looks like from other fields.
      if (rule->RuleType() != TZEBGridRuleType::grtFont &&
          rule->RuleType() != TZEBGridRuleType::grtBackColor)
        continue;
      for (int k = 0; k < rule->GetRefCount(); ++k) {
        const std::shared_ptr<zeb::IZEBVarInfo>& item = rule->GetRefVar(k);
        // The field is looked up in this table's own schema, so an index at or past its field
        // count is skipped along with unresolved references.
        if (!item || item->GetIndex() == -1 || item->GetIndex() >= schema->Fields().Count())
          continue;
        FRuleTriggers.push_back(
            std::make_unique<TZEBRuleTrigger>(*this, schema->Fields().Item(item->GetIndex())));
      }
    }
  }
}

void TZEBGridCore::BuildRowMacroTriggers(TZEBGridRow& holder) {
  // The old triggers are dropped first, so the method can be called again for the same row. What
  // follows depends on the row: title, header or total, or record.
  holder.Triggers.clear();
  if (!FSetting || !FLinker) return;
  const int row = holder.Row;
  auto add = [&](int col, std::shared_ptr<zeb::IZEBExprEvaluator> evaluator) {
    if (evaluator && col < FCols.Count())
      holder.Triggers.push_back(
          std::make_unique<TZEBCellMacroTrigger>(holder, FCols.Item(col), std::move(evaluator)));
  };
  // An evaluator is made on a best-effort basis: a name that cannot be evaluated here gets no
  // trigger, its cell still shows its text.
  auto make = [](auto&& source,
                 const std::string& name) -> std::shared_ptr<zeb::IZEBExprEvaluator> {
    try {
      return source ? source->CreateEvaluator(name) : nullptr;
    } catch (const base::Exception&) {
      return nullptr;
    }
  };
  TZEBCustomGridHandler& handler = Handler();
  if (row < GetTitleRowCount()) {
    TZEBTitleRows& titles = FSetting->TitleRows();
    std::shared_ptr<zeb::IZEBRecord> record = titles.GetRefRecord();
    std::shared_ptr<zeb::IZEBTable> table = record ? nullptr : titles.GetRefTable();
    for (int col = 0; col < VisibleColCount(); ++col) {
      TZEBCaptionCell* cell = handler.GetTitleCell(col, row);
      if (!cell) continue;
      for (int k = 0; k < cell->GetRefCount(); ++k)
        add(col, record ? make(record, cell->GetRefName(k)) : make(table, cell->GetRefName(k)));
    }
    return;
  }
  TZEBLinkerRowNode* node = RowNode(row);
  if (!node) return;
  if (node->Kind != TZEBLinkerRowKind::Record) {
    // Header and total rows have no record of their own, so their names are evaluated on the table
    // of the view they belong to.
    std::shared_ptr<zeb::IZEBTable> table = FLinker->ViewNodes().GetItem(node->ViewIndex)->Table();
    for (int col = 0; col < VisibleColCount(); ++col) {
      TZEBExpandRowFieldSetting* item = node->Kind == TZEBLinkerRowKind::Header
                                            ? handler.GetHeaderFieldSetting(col, row)
                                            : handler.GetTotalFieldSetting(col, row);
      if (!item) continue;
      for (int k = 0; k < item->GetRefCount(); ++k) add(col, make(table, item->GetRefName(k)));
    }
    return;
  }
  std::shared_ptr<zeb::IZEBRecord> record = node->GetRecord();
  for (int col = 0; col < VisibleColCount(); ++col) {
    TZEBCustomFieldSetting* setting = handler.GetFieldSetting(col, row);
    if (!setting) continue;
    for (int k = 0; k < setting->GetRefCount(); ++k) {
      const std::shared_ptr<zeb::IZEBVarInfo>& item = setting->GetRefVar(k);
      // A reference resolved to a field is left to the column's field triggers, which take only
      // those with an index. Just the remaining names need an evaluator on the row's record.
      if (item && item->GetIndex() != -1) continue;
      add(col, make(record, setting->GetRefName(k)));
    }
  }
}

}  // namespace grids
