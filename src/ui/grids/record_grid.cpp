#include "ui/grids/record_grid.h"

#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/table.h"
#include "ui/grids/grid_expr_parsers.h"
#include "ui/grids/grid_setting_types.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {

namespace {

// Answers the custom grid's per-cell questions from the grid's record grid setting.
class TZEBRecordGridHandler : public TZEBCustomGridHandler {
 public:
  explicit TZEBRecordGridHandler(TZEBRecordGridCore& grid) : FGrid(grid) {}

  std::string GetErrorText() override {
    return FGrid.Setting() ? FGrid.Setting()->GetInvalidValueLabel() : std::string();
  }
  TZEBCustomFieldSetting* GetFieldSetting(int col, int row) override { return Cell(col, row); }
  const TZEBCellFormat* GetCellFormat(int col, int row) override {
    TZEBRecordFieldSetting* cell = Cell(col, row);
    return cell ? &cell->CellFormat() : nullptr;
  }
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
  TZEBRecordFieldSetting* Cell(int col, int row) const {
    TZEBRecordGridSetting* s = FGrid.Setting();
    if (!s || col < 0 || row < 0 || col >= s->GetColCount() || row >= s->GetRowCount())
      return nullptr;
    return s->GetCellSetting(col, row);
  }

  TZEBRecordGridCore& FGrid;
};

}  // namespace

TZEBRecordGridCore::TZEBRecordGridCore(IGridControl* control) : TZEBCustomGridCore(control) {}

TZEBRecordGridCore::~TZEBRecordGridCore() {
  SetActive(false);
  Unbind();
}

std::unique_ptr<TZEBCustomGridHandler> TZEBRecordGridCore::CreateHandler() {
  return std::make_unique<TZEBRecordGridHandler>(*this);
}

void TZEBRecordGridCore::BindRecord(const std::shared_ptr<zeb::IZEBRecord>& record,
                                    TZEBRecordGridSetting* setting) {
  if (!record) {
    Unbind();
    return;
  }
  BindRecords({record}, setting);
}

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
  setting->SetDesigning(true);
  for (std::size_t i = 0; i < FRecords.size(); ++i) {
    if (std::shared_ptr<zeb::IZEBTable> table = FRecords[i]->Table())
      if (std::shared_ptr<zeb::IZEBView> view = table->View("")) {
        view->RegisterObserver(this);
        FViews.push_back(std::move(view));
      }
    setting->RecordSettings().GetItem(static_cast<int>(i))->SetRecord(FRecords[i]);
  }
  setting->SetDesigning(false);
  FSetting = setting;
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
  for (const std::shared_ptr<zeb::IZEBView>& view : FViews)
    if (view->IsRegistered(this)) view->UnregisterObserver(this);
  FViews.clear();
  FRecords.clear();
  FSetting = nullptr;
  FBound = false;
}

void TZEBRecordGridCore::Rebind() {
  if (!FSetting || FRecords.empty()) return;
  auto records = FRecords;
  BindRecords(records, FSetting);
}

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

bool TZEBRecordGridCore::VisibilityChanged() const {
  const TZEBRecordFieldSettings& cells = FSetting->FieldSettings();
  for (int i = 0; i < cells.GetCount(); ++i) {
    const TZEBRecordFieldSetting& cell = *cells.GetItem(i);
    std::string body = cell.GetVisibleCondition();
    if (!body.empty() && body[0] == '=') body.erase(0, 1);
    body = base::Trim(body);
    std::shared_ptr<zeb::IZEBRecord> record = cell.GetRecord();
    if (body.empty() || !record) continue;
    bool visible = false;
    try {
      std::shared_ptr<zeb::IXIRData> result = record->Evaluate(body);
      visible = result && GridConditionValue(*result);
    } catch (const base::Exception&) {
      visible = false;  // a condition that cannot be computed hides the cell
    }
    if (visible != cell.GetVisible()) return true;
  }
  return false;
}

void TZEBRecordGridCore::PostRebind() {
  if (FRebindQueued) return;
  FRebindQueued = true;
  QueueCall([this] {
    FRebindQueued = false;
    Rebind();
  });
}

bool TZEBRecordGridCore::QueryColWidthChanged(std::int32_t col, std::int32_t width) {
  if (!TZEBCustomGridCore::QueryColWidthChanged(col, width)) return false;
  if (IsActive())
    QueueCall([this, col] {
      if (IsActive()) FitColumns(col, ClientWidth());
    });
  return true;
}

void TZEBRecordGridCore::ViewChanged(int /*kind*/) {
  if (Control()) Control()->Repaint();
}

std::string TZEBRecordGridCore::QueryCellValue(std::int32_t col, std::int32_t row) {
  if (FSetting && col >= 0 && row >= 0 && col < FSetting->GetColCount() &&
      row < FSetting->GetRowCount() && !FSetting->GetCellSetting(col, row)->GetVisible())
    return {};
  return TZEBCustomGridCore::QueryCellValue(col, row);
}

bool TZEBRecordGridCore::IsCellFillEditField() {
  return FSetting && FSetting->GetCellFillEditField();
}

bool TZEBRecordGridCore::QueryRowHeightChanged(std::int32_t row, std::int32_t height) {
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
  if ((asked & ca::kMergeId) && FSetting && col < FSetting->GetColCount() &&
      row < FSetting->GetRowCount())
    info.MergeId = FSetting->GetCellSetting(col, row)->GetMergeGroup();
  TZEBCustomGridCore::GetCellAttribute(col, row, asked, info);
}

}  // namespace grids
