/*
 * Ties a list of records and their grid setting to a grid control and keeps the painted sheet in
 * step with the data. BindRecords drops the old binding, hands the records to the setting, lets it
 * prepare its cells, and then builds watchers, sizes the control and activates the grid. From then
 * on changes arrive through view observers and cell triggers. They end in a repaint or, where a
 * visibility condition changes its answer, in a queued rebind that runs the whole sequence again.
 * Cell questions from the base grid go to a handler that reads the bound setting.
 */
#include "ui/grids/record_grid.h"

#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_evaluator.h"
#include "ui/grids/grid_expr_parsers.h"
#include "ui/grids/grid_setting_types.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {

namespace {

// Answers the custom grid's per-cell questions from the grid's record grid setting.
class TZEBRecordGridHandler : public TZEBCustomGridHandler {
 public:
  explicit TZEBRecordGridHandler(TZEBRecordGridCore& grid) : FGrid(grid) {}

  // Returns an empty text while no setting is bound.
  std::string GetErrorText() override {
    return FGrid.Setting() ? FGrid.Setting()->GetInvalidValueLabel() : std::string();
  }
  TZEBCustomFieldSetting* GetFieldSetting(int col, int row) override { return Cell(col, row); }
  const TZEBCellFormat* GetCellFormat(int col, int row) override {
    TZEBRecordFieldSetting* cell = Cell(col, row);
    return cell ? &cell->CellFormat() : nullptr;
  }
  // The rules hang on the record setting the cell points to, so a cell whose data source matches
  // no record setting has none.
  TZEBCustomGridRules* GetRules(int col, int row) override {
    TZEBRecordFieldSetting* cell = Cell(col, row);
    TZEBRecordSetting* record = cell ? cell->GetRecordSetting() : nullptr;
    return record ? &record->Rules() : nullptr;
  }
  std::shared_ptr<zeb::IZEBRecord> GetRecord(int col, int row) override {
    TZEBRecordFieldSetting* cell = Cell(col, row);
    return cell ? cell->GetRecord() : nullptr;
  }
  bool IsLabelRow(int col, int row) override {
    TZEBRecordFieldSetting* cell = Cell(col, row);
    return cell && cell->IsLabel();
  }
  // The caption of a value cell is the text of the label cell on its left.
  std::vector<std::string> GetTitleCaptions(int col, int row) override {
    if (col <= 0 || !Cell(col - 1, row)) return {};
    return {FGrid.GetCellText(col - 1, row)};
  }

 private:
  // Every lookup of the handler passes here. Outside the matrix, or with nothing bound, the answer
  // is null instead of an index error, and the callers turn that into their own empty answer.
  TZEBRecordFieldSetting* Cell(int col, int row) const {
    TZEBRecordGridSetting* s = FGrid.Setting();
    if (!s || col < 0 || row < 0 || col >= s->GetColCount() || row >= s->GetRowCount())
      return nullptr;
    return s->GetCellSetting(col, row);
  }

  // The setting is asked from the grid at each call and not kept here, so the handler needs no
  // renewal when the grid is unbound or bound to another setting.
  TZEBRecordGridCore& FGrid;
};

// Repaints its cell when a field schema it watches changes in any stored record.
class TRecordCellFieldTrigger : public TZEBRecordCellTrigger {
 public:
  TRecordCellFieldTrigger(std::shared_ptr<zeb::IZEBFieldSchema> field,
                          std::function<void()> changed)
      : FField(std::move(field)) {
    FId = FField->AddChangeHandler([changed = std::move(changed)](zeb::IZEBField&) { changed(); });
  }
  ~TRecordCellFieldTrigger() override { FField->RemoveChangeHandler(FId); }

 private:
  // Held so that the schema is still there when the destructor removes the handler.
  std::shared_ptr<zeb::IZEBFieldSchema> FField;
  zeb::TZEBHandlerId FId = 0;
};

// Calls back when what an evaluator of the cell's record reads may have changed.
class TRecordCellEvaluatorTrigger : public TZEBRecordCellTrigger {
 public:
  TRecordCellEvaluatorTrigger(std::shared_ptr<zeb::IZEBExprEvaluator> evaluator,
                              std::function<void(zeb::IZEBExprEvaluator&)> changed)
      : FEvaluator(std::move(evaluator)) {
    // The listener gets a raw pointer because a shared one, stored inside the evaluator's own
    // listener, would keep the evaluator alive for good. It stays valid because FEvaluator holds
    // the evaluator until the listener is removed.
    zeb::IZEBExprEvaluator* watched = FEvaluator.get();
    FId = FEvaluator->AddListener([watched, changed = std::move(changed)] { changed(*watched); });
  }
  ~TRecordCellEvaluatorTrigger() override { FEvaluator->RemoveListener(FId); }

 private:
  std::shared_ptr<zeb::IZEBExprEvaluator> FEvaluator;
  zeb::TZEBHandlerId FId = 0;
};

// The evaluator a record gives for a text, or nil for a text it cannot compile (its cell
// shows an error or, for a condition, the told failure; there is nothing to watch).
std::shared_ptr<zeb::IZEBExprEvaluator> RecordGridEvaluator(const zeb::IZEBRecord& record,
                                                            const std::string& text) {
  try {
    return record.CreateEvaluator(text);
  } catch (const base::Exception&) {
    return nullptr;
  }
}

}  // namespace

TZEBRecordGridCore::TZEBRecordGridCore(IGridControl* control) : TZEBCustomGridCore(control) {}

// The views hold this object as an observer, so it has to be unregistered before it goes.
TZEBRecordGridCore::~TZEBRecordGridCore() {
  SetActive(false);
  Unbind();
}

std::unique_ptr<TZEBCustomGridHandler> TZEBRecordGridCore::CreateHandler() {
  return std::make_unique<TZEBRecordGridHandler>(*this);
}

void TZEBRecordGridCore::BindRecord(const std::shared_ptr<zeb::IZEBRecord>& record,
                                    TZEBRecordGridSetting* setting) {
  // A null record unbinds here; passed on in a list of one it would be dereferenced by
  // BindRecords.
  if (!record) {
    Unbind();
    return;
  }
  BindRecords({record}, setting);
}

// Entries of records must not be null. The setting is kept as a plain pointer and must stay alive
// until Unbind or the next bind, since triggers and cell queries go on reading it.
void TZEBRecordGridCore::BindRecords(const std::vector<std::shared_ptr<zeb::IZEBRecord>>& records,
                                     TZEBRecordGridSetting* setting) {
  if (records.empty() || !setting) {
    Unbind();
    return;
  }
  DoBeginBind();
  SetActive(false);
  Unbind();
  FRecords = records;
  // SetDesigning does nothing when the value stays the same. Switching it on here makes the switch
  // off below run a full preparation, even for a setting that was already prepared for other
  // records.
  setting->SetDesigning(true);
  for (std::size_t i = 0; i < FRecords.size(); ++i) {
    // A record without a table is still bound, but no view reports changes for it.
    if (std::shared_ptr<zeb::IZEBTable> table = FRecords[i]->Table())
      if (std::shared_ptr<zeb::IZEBView> view = table->View("")) {
        view->RegisterObserver(this);
        FViews.push_back(std::move(view));
      }
    setting->RecordSettings().GetItem(static_cast<int>(i))->SetRecord(FRecords[i]);
  }
  // Prepares and merges the cells. The records must be in place by now, because a visibility
  // condition is evaluated against its cell's record.
  setting->SetDesigning(false);
  FSetting = setting;
  // Triggers and dimensions both read FSetting and the visible flags just computed, so they come
  // after the preparation and before the grid becomes active.
  BuildTriggers();
  ApplyDimensions();
  SetActive(true);
  FitColumns(-1, ClientWidth());
  if (Control()) Control()->Repaint();
  FocusFirstEditable();
  FBound = true;
  DoEndBind();
}

void TZEBRecordGridCore::Unbind() {
  SetActive(false);
  // Destroying the triggers removes their callbacks, which hold pointers to cells of the setting
  // released below.
  FTriggers.clear();
  // If two records share a view, it stands in FViews twice; the check keeps the second pass from
  // unregistering it again.
  for (const std::shared_ptr<zeb::IZEBView>& view : FViews)
    if (view->IsRegistered(this)) view->UnregisterObserver(this);
  FViews.clear();
  FRecords.clear();
  FSetting = nullptr;
  FBound = false;
}

void TZEBRecordGridCore::Rebind() {
  if (!FSetting || FRecords.empty()) return;
  // BindRecords takes its list by reference and calls Unbind, which clears FRecords, so it has to
  // work from a copy.
  auto records = FRecords;
  BindRecords(records, FSetting);
}

void TZEBRecordGridCore::BuildTriggers() {
  FTriggers.clear();
  const TZEBRecordFieldSettings& cells = FSetting->FieldSettings();
  for (int i = 0; i < cells.GetCount(); ++i) {
    TZEBRecordFieldSetting* cell = cells.GetItem(i);
    std::shared_ptr<zeb::IZEBRecord> record = cell->GetRecord();
    if (!record) continue;
    const int col = cell->GetCol(), row = cell->GetRow();
    auto repaint = [this, col, row] { RepaintCell(col, row); };
    std::string body = cell->GetVisibleCondition();
    if (!body.empty() && body[0] == '=') body.erase(0, 1);
    // The condition is cut down the same way as in the cell's Prepare, so that the watcher
    // compiles the text that was evaluated there.
    body = base::Trim(body);
    if (!body.empty())
      if (auto evaluator = RecordGridEvaluator(*record, body))
        FTriggers.push_back(std::make_unique<TRecordCellEvaluatorTrigger>(
            std::move(evaluator), [this, cell](zeb::IZEBExprEvaluator& condition) {
              // An invalid value counts as visible, as it does in VisibleConditionShows. The
              // rebind is posted and not run at once because binding again destroys this very
              // trigger while its callback is still running.
              if (!IsActive() || !Control()) return;
              std::shared_ptr<zeb::IXIRData> value = condition.Value();
              const bool visible = !value || value->GetIsInvalid() || GridConditionValue(*value);
              if (visible != cell->GetVisible()) PostRebind();
            }));
    for (int k = 0; k < cell->GetRefCount(); ++k) {
      const std::shared_ptr<zeb::IZEBVarInfo>& item = cell->GetRefVar(k);
      if (!item) continue;
      // A negative index marks a name that is no field of the schema. There is no single field to
      // watch, so an evaluator for the name reports the changes.
      if (item->GetIndex() < 0) {
        if (auto evaluator = RecordGridEvaluator(*record, cell->GetRefName(k)))
          FTriggers.push_back(std::make_unique<TRecordCellEvaluatorTrigger>(
              std::move(evaluator), [repaint](zeb::IZEBExprEvaluator&) { repaint(); }));
        continue;
      }
      std::shared_ptr<zeb::IZEBTableSchema> schema = item->TableSchema();
      if (auto field = schema ? schema->Fields().Item(item->GetIndex()) : nullptr)
        FTriggers.push_back(std::make_unique<TRecordCellFieldTrigger>(std::move(field), repaint));
      // The hop fields get the same repaint, so a change in one of them redraws the cell as well.
      for (int h = 0; h < item->HopCount(); ++h)
        if (auto hop = item->Hop(h))
          FTriggers.push_back(std::make_unique<TRecordCellFieldTrigger>(std::move(hop), repaint));
    }
  }
}

void TZEBRecordGridCore::RepaintCell(int col, int row) {
  if (IsActive() && Control()) Control()->InvalidateCell(col, row);
}

// Counts are set before the heights and widths that are addressed by index. A row without a
// visible cell gets height 0 from GetRowHeight.
void TZEBRecordGridCore::ApplyDimensions() {
  IGridControl* control = Control();
  if (!control) return;
  const TZEBRecordGridSetting& s = *FSetting;
  control->BeginUpdate();
  // The matrix has no rows pinned at the bottom: every row of it is a body row.
  control->SetTotalRows(0);
  control->SetRowCount(s.GetRowCount());
  control->SetColCount(s.GetColCount());
  control->SetFixedRows(s.GetFixedRows());
  control->SetFixedCols(s.GetFixedCols());
  control->SetFixedEditRows(s.GetFixedEditRows());
  control->SetFixedEditCols(s.GetFixedEditCols());
  control->SetShowTree(s.GetShowAsTree());
  for (int r = 0; r < s.GetRowCount(); ++r) control->SetRowHeight(r, s.GetRowHeight(r));
  for (int c = 0; c < s.GetColCount(); ++c) control->SetColWidth(c, s.GetColWidth(c));
  control->EndUpdate();
}

// Searches row by row, left to right. The focus stays as it is when every cell is read-only.
void TZEBRecordGridCore::FocusFirstEditable() {
  IGridControl* control = Control();
  if (!control) return;
  for (int r = 0; r < FSetting->GetRowCount(); ++r)
    for (int c = 0; c < FSetting->GetColCount(); ++c)
      if (!IsReadOnlyCell(c, r)) {
        control->FocusCell(c, r, TMoveReason::mrProgram);
        return;
      }
}

// Columns of the fit style start from their design width and may shrink to their minimum; the
// others enter with their present width as both width and minimum. With a design width of 80, a
// minimum of -1 gives 80 and a minimum of 30 gives 30.
void TZEBRecordGridCore::FitColumns(int col, int clientWidth) {
  IGridControl* control = Control();
  if (!FSetting || !control) return;
  TZEBRecordGridSetting& s = *FSetting;
  const int count = s.GetColCount();
  std::vector<int> widths(count), minWidths(count), fitCols;
  for (int c = 0; c < count; ++c) {
    if (s.GetColStyle(c) != static_cast<int>(TZEBCellSuitType::cstFitColWidth)) {
      widths[c] = minWidths[c] = control->ColWidth(c);
      continue;
    }
    widths[c] = s.GetDesignColWidth(c);
    minWidths[c] = s.GetMinColWidth(c) < 1 ? widths[c] : s.GetMinColWidth(c);
    fitCols.push_back(c);
  }
  if (clientWidth > 0 && !fitCols.empty())
    FitColWidths(widths, &minWidths, col, fitCols, clientWidth, s.GetGridLineWidth());
  // Widths are read back from the control. The actual width is noted for each column, but the
  // setting's own width changes just for fit columns and the one the user resized.
  for (int c = 0; c < count; ++c) {
    s.SetActualColWidth(c, control->ColWidth(c));
    if (c == col || s.GetColStyle(c) == static_cast<int>(TZEBCellSuitType::cstFitColWidth))
      s.SetColWidth(c, control->ColWidth(c));
  }
}

void TZEBRecordGridCore::FieldChanged(int /*index*/, zeb::IZEBField& /*field*/) {
  if (!IsActive()) return;
  if (VisibilityChanged()) {
    PostRebind();
    return;
  }
  if (Control()) Control()->Repaint();
}

// Evaluates the conditions afresh and stops at the first cell whose answer differs. The failure
// text is dropped, as reporting it is left to the cell's Prepare.
bool TZEBRecordGridCore::VisibilityChanged() const {
  const TZEBRecordFieldSettings& cells = FSetting->FieldSettings();
  for (int i = 0; i < cells.GetCount(); ++i) {
    const TZEBRecordFieldSetting& cell = *cells.GetItem(i);
    std::string body = cell.GetVisibleCondition();
    if (!body.empty() && body[0] == '=') body.erase(0, 1);
    body = base::Trim(body);
    std::shared_ptr<zeb::IZEBRecord> record = cell.GetRecord();
    if (body.empty() || !record) continue;
    std::string failure;
    if (VisibleConditionShows(*record, body, failure) != cell.GetVisible()) return true;
  }
  return false;
}

void TZEBRecordGridCore::PostRebind() {
  if (FRebindQueued) return;
  FRebindQueued = true;
  QueueCall([this] {
    // Cleared before the rebind, so that a change arriving during it can queue another one.
    FRebindQueued = false;
    Rebind();
  });
}

bool TZEBRecordGridCore::QueryColWidthChanged(std::int32_t col, std::int32_t width) {
  if (!TZEBCustomGridCore::QueryColWidthChanged(col, width)) return false;
  if (IsActive())
    QueueCall([this, col] {
      // Asked again because the grid may have been unbound between the drag and this call.
      if (IsActive()) FitColumns(col, ClientWidth());
    });
  return true;
}

void TZEBRecordGridCore::ViewChanged(int /*kind*/) {
  if (Control()) Control()->Repaint();
}

std::string TZEBRecordGridCore::QueryCellValue(std::int32_t col, std::int32_t row) {
  // The range is checked before the cell is fetched; positions outside the matrix go to the base
  // class.
  if (FSetting && col >= 0 && row >= 0 && col < FSetting->GetColCount() &&
      row < FSetting->GetRowCount() && !FSetting->GetCellSetting(col, row)->GetVisible())
    return {};
  return TZEBCustomGridCore::QueryCellValue(col, row);
}

bool TZEBRecordGridCore::IsCellFillEditField() {
  return FSetting && FSetting->GetCellFillEditField();
}

bool TZEBRecordGridCore::QueryRowHeightChanged(std::int32_t row, std::int32_t height) {
  // Nothing is stored while the grid is inactive, as it is during ApplyDimensions. Otherwise the
  // height 0 given to a hidden row could replace the height the setting keeps for it.
  if (IsActive() && FSetting) FSetting->SetRowHeight(row, height);
  return TZEBCustomGridCore::QueryRowHeightChanged(row, height);
}

void TZEBRecordGridCore::ColMoved(int from, int to) {
  if (!IsActive() || !FSetting) return;
  FSetting->MoveCol(from, to);
  if (Control()) Control()->Repaint();
}

void TZEBRecordGridCore::GetCellAttribute(int col, int row, TCellAttributes asked,
                                          TCellAttrInfo& info) {
  // The group was worked out by the setting's Merge, which also joins hidden cells to a neighbour.
  if ((asked & ca::kMergeId) && FSetting && col < FSetting->GetColCount() &&
      row < FSetting->GetRowCount())
    info.MergeId = FSetting->GetCellSetting(col, row)->GetMergeGroup();
  TZEBCustomGridCore::GetCellAttribute(col, row, asked, info);
}

}  // namespace grids
