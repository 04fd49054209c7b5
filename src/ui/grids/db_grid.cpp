#include "ui/grids/db_grid.h"

#include <algorithm>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "engine/xir.h"
#include "platform/data_source_expr.h"
#include "platform/zeb_exception.h"
#include "ui/grids/grid_control.h"

namespace grids {

const char* const kMsgNoGridSetting = "[%s]的GridSetting属性没有设置";
const char* const kMsgNoDataSource = "[%s]的DataSource属性没有设置";
const char* const kMsgBadSortField = "非法排序字段名[%s]";

// ---- handler --------------------------------------------------------------------------------

TZEBTableSetting* TZEBDBGridHandler::RowTable(int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  if (!node || !node->ViewNode) return nullptr;
  auto& tables = FGrid.GridSetting().Layout().TableSettings();
  const int index = node->ViewNode->GetIndex();
  return index >= 0 && index < tables.GetCount() ? tables.GetItem(index) : nullptr;
}

TZEBCaptionCell* TZEBDBGridHandler::GetTitleCell(int col, int row) {
  TZEBDBGridLayout& layout = FGrid.GridSetting().Layout();
  const int index = FGrid.MapCol(col);
  TZEBCaptionRow* line = nullptr;
  if (row >= 0 && row < FGrid.GetTitleRowCount())
    line = layout.TitleRows().GetItem(row);
  else if (row >= FGrid.GetTitleRowCount() && row < FGrid.GetTitleFilterRowCount())
    line = layout.FilterRows().GetItem(row - FGrid.GetTitleRowCount());
  return line && index >= 0 && index < line->GetCount() ? line->GetCell(index) : nullptr;
}

TZEBCustomFieldSetting* TZEBDBGridHandler::GetFieldSetting(int col, int row) {
  TZEBTableSetting* table = RowTable(row);
  const int index = FGrid.MapCol(col);
  if (!table || index < 0 || index >= table->FieldSettings().GetCount()) return nullptr;
  return table->FieldSettings().GetItem(index);
}

const TZEBCellFormat* TZEBDBGridHandler::GetCellFormat(int col, int row) {
  TZEBCustomFieldSetting* setting = GetFieldSetting(col, row);
  return setting ? &setting->CellFormat() : nullptr;
}

TZEBCustomGridRules* TZEBDBGridHandler::GetRules(int, int row) {
  TZEBTableSetting* table = RowTable(row);
  return table ? &table->Rules() : nullptr;
}

TZEBExpandRowFieldSetting* TZEBDBGridHandler::GetHeaderFieldSetting(int col, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  TZEBTableSetting* table = RowTable(row);
  const int index = FGrid.MapCol(col);
  if (!node || !table || node->Kind != TZEBGridRowKind::Header ||
      node->ExpandRowIndex >= table->GetHeaderRowCount())
    return nullptr;
  TZEBExpandRowFieldSettings* line = table->GetHeaderRow(node->ExpandRowIndex);
  return index >= 0 && index < line->GetCount() ? line->GetItem(index) : nullptr;
}

TZEBExpandRowFieldSetting* TZEBDBGridHandler::GetTotalFieldSetting(int col, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  TZEBTableSetting* table = RowTable(row);
  const int index = FGrid.MapCol(col);
  if (!node || !table || node->Kind != TZEBGridRowKind::Total ||
      node->ExpandRowIndex >= table->GetTotalRowCount())
    return nullptr;
  TZEBExpandRowFieldSettings* line = table->GetTotalRow(node->ExpandRowIndex);
  return index >= 0 && index < line->GetCount() ? line->GetItem(index) : nullptr;
}

std::shared_ptr<zeb::IZEBRecord> TZEBDBGridHandler::GetRecord(int, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  return node ? node->Record : nullptr;
}

std::shared_ptr<zeb::IZEBTable> TZEBDBGridHandler::GetTable(int col, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  if (node && node->ViewNode && node->ViewNode->Table) return node->ViewNode->Table;
  return TZEBDBCustomGridHandler::GetTable(col, row);
}

int TZEBDBGridHandler::GetRowLevel(int, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  return node ? node->Level : 0;
}

bool TZEBDBGridHandler::IsHeaderRow(int, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  return node && node->Kind == TZEBGridRowKind::Header;
}

bool TZEBDBGridHandler::IsTotalRow(int, int row) {
  TZEBGridRowNode* node = FGrid.RowNode(row);
  return node && node->Kind == TZEBGridRowKind::Total;
}

bool TZEBDBGridHandler::IsTitleRow(int, int row) {
  return row >= 0 && row < FGrid.GetTitleRowCount();
}

bool TZEBDBGridHandler::IsFilterRow(int, int row) {
  return row >= FGrid.GetTitleRowCount() && row < FGrid.GetTitleFilterRowCount();
}

std::shared_ptr<zeb::IZEBField> TZEBDBGridHandler::GetFilterField(int col) {
  TZEBGridFilterDataSource* filter = FGrid.FilterSource();
  try {
    return filter ? filter->GetConditionField(col) : nullptr;
  } catch (const base::Exception&) {
    return nullptr;
  }
}

// ---- grid -----------------------------------------------------------------------------------

TZEBDBGridCore::TZEBDBGridCore(IGridControl* control, std::string name)
    : TZEBDBCustomGridCore(control),
      FName(std::move(name)),
      FSetting(std::make_unique<TZEBDBGridSetting>(nullptr, FName + "_Setting")) {
  FSetting->AddGridClient(this);
  FSetting->Layout().SetClients([this] { return std::vector<IZEBDBGridLayoutClient*>{this}; });
}

TZEBDBGridCore::~TZEBDBGridCore() {
  try {
    Unbind(true, true);
  } catch (...) {
  }
  if (FDataSource) FDataSource->RemoveClient(this);
  FSetting->RemoveGridClient(this);
}

void TZEBDBGridCore::SetDataSource(zeb::TZEBDBDataSource* dataSource) {
  if (dataSource == FDataSource) return;
  const bool wasActive = FActiveProp;
  if (FActiveProp) SetActive(false);
  if (FDataSource) FDataSource->RemoveClient(this);
  FDataSource = dataSource;
  if (FDataSource) FDataSource->AddClient(this);
  if (wasActive && FDataSource) SetActive(true);
}

void TZEBDBGridCore::SetActive(bool value) {
  if (value == FActiveProp) return;
  if (value)
    Bind(true);
  else
    Unbind(true, true);
}

bool TZEBDBGridCore::IsActive() const {
  return IsLayoutReady() && IsBound() && FFreeze == 0 && !FReloadPending;
}

int TZEBDBGridCore::GetTitleRowCount() const {
  return FSetting->Layout().TitleRows().GetCount();
}

int TZEBDBGridCore::GetFilterRowCount() const {
  return FSetting->Layout().FilterRows().GetCount();
}

TZEBGridRowNode* TZEBDBGridCore::RowNode(int row) const {
  const int index = row - GetTitleFilterRowCount();
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  return index >= 0 && index < rows.GetCount() ? rows.GetItem(index) : nullptr;
}

int TZEBDBGridCore::MapCol(int col) const {
  return col >= 0 && col < static_cast<int>(FColMap.size()) ? FColMap[static_cast<std::size_t>(col)]
                                                            : col;
}

int TZEBDBGridCore::FindGridCol(int colSetting) const {
  auto it = std::find(FColMap.begin(), FColMap.end(), colSetting);
  return it == FColMap.end() ? -1 : static_cast<int>(it - FColMap.begin());
}

int TZEBDBGridCore::FindRecordRow(const zeb::IZEBRecord* record) const {
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  for (int i = 0; i < rows.GetCount(); ++i) {
    const zeb::IZEBRecord* shown = rows.GetItem(i)->Record.get();
    if (shown && record && shown->ID() == record->ID() &&
        shown->Table().get() == record->Table().get())
      return i + GetTitleFilterRowCount();
  }
  return -1;
}

std::shared_ptr<zeb::IZEBRecord> TZEBDBGridCore::GetRowRecord(int row) const {
  TZEBGridRowNode* node = RowNode(row);
  return node && node->IsRecordRow() ? node->Record : nullptr;
}

void TZEBDBGridCore::CheckBands() const {
  if (FSetting->Layout().TableSettings().GetCount() != FDataSource->GetViewNodes().GetCount())
    throw zeb::EZEBException(kMsgBandCountDiffers, -1);
}

void TZEBDBGridCore::Bind(bool observe) {
  if (IsLayoutReady() && IsBound()) return;
  // Every refusal comes before anything changes.
  if (!FSetting) throw zeb::EZEBException(base::Format(kMsgNoGridSetting, {FName}), -1);
  if (!FDataSource) throw zeb::EZEBException(base::Format(kMsgNoDataSource, {FName}), -1);
  SetBound(false);
  FSetting->SetActive(true);
  FDataSource->SetActive(true);
  CheckBands();
  IGridControl* control = Control();
  if (control) control->BeginUpdate();
  struct TEndUpdate {
    IGridControl* Control;
    ~TEndUpdate() {
      if (Control) Control->EndUpdate();
    }
  } endUpdate{control};
  DoBeginBind();
  FRows.Bind(FDataSource, FSetting.get());
  if (!FFilter) FFilter = std::make_unique<TZEBGridFilterDataSource>(*this);
  if (!FFilter->HasModel()) FFilter->Build();
  SetLayoutReady(false);
  if (observe && !FObserving && FDataSource->Active()) {
    FDataSource->DataSource().Attach(this);
    FObserving = true;
  }
  UpdateColMap();
  UpdateRows();
  SetLayoutReady(true);
  FReloadPending = false;
  FActiveProp = true;
  SetBound(true);
  LoadExpanded();
  DoEndBind();
}

void TZEBDBGridCore::Unbind(bool detach, bool freeFilter) {
  SetLayoutReady(false);
  if (detach && FObserving && FDataSource) {
    FDataSource->DataSource().Detach(this);
    FObserving = false;
  }
  if (freeFilter) FFilter.reset();
  FRows.Release();
  FSetting->Layout().SetDesigning(true);
  if (IGridControl* control = Control()) {
    control->SetTotalRows(0);
    control->SetFixedEditRows(0);
    control->SetFixedRows(0);
    control->SetRowCount(0);
  }
  FActiveProp = false;
  SetBound(false);
}

void TZEBDBGridCore::Reload() {
  SaveExpanded();
  Unbind(false, false);
  Bind(true);
  ++FReloadCount;
  if (OnReload) OnReload();
}

TZEBDBGridCore::TRecordKey TZEBDBGridCore::KeyOf(const zeb::IZEBRecord& record) {
  return {record.Table().get(), record.ID()};
}

void TZEBDBGridCore::SaveExpanded() {
  IGridControl* control = Control();
  if (!control) return;
  FExpanded.clear();
  FRowHeights.clear();
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  const int offset = GetTitleFilterRowCount();
  for (int i = 0; i < rows.GetCount() && i + offset < control->RowCount(); ++i) {
    TZEBGridRowNode* node = rows.GetItem(i);
    if (!node->IsRecordRow() || !node->Record) continue;
    FExpanded[KeyOf(*node->Record)] = control->RowExpanded(i + offset);
    if (node->RowHeight >= 0) FRowHeights[KeyOf(*node->Record)] = node->RowHeight;
  }
}

void TZEBDBGridCore::LoadExpanded() {
  IGridControl* control = Control();
  if (!control) return;
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  const int offset = GetTitleFilterRowCount();
  for (int i = 0; i < rows.GetCount(); ++i) {
    TZEBGridRowNode* node = rows.GetItem(i);
    if (!node->IsRecordRow() || !node->Record) continue;
    // A record the grid did not show before stays expanded.
    auto expanded = FExpanded.find(KeyOf(*node->Record));
    control->SetRowExpanded(i + offset, expanded == FExpanded.end() || expanded->second);
    auto height = FRowHeights.find(KeyOf(*node->Record));
    if (height != FRowHeights.end()) {
      node->RowHeight = static_cast<std::int16_t>(height->second);
      control->SetRowHeight(i + offset, height->second);
    }
  }
}

void TZEBDBGridCore::UpdateColMap() {
  FColMap.clear();
  TZEBColSettings& columns = FSetting->Layout().ColSettings();
  for (int i = 0; i < columns.GetCount(); ++i) {
    if (columns.GetItem(i)->IsVisible()) FColMap.push_back(i);
  }
}

void TZEBDBGridCore::UpdateRows() {
  IGridControl* control = Control();
  if (!control) return;
  TZEBDBGridLayout& layout = FSetting->Layout();
  const int fixed = GetTitleFilterRowCount();
  const int count = FRows.RowNodes().GetCount();
  control->SetTotalRows(0);
  bool tree = false;
  for (int i = 0; i < count && !tree; ++i) tree = FRows.RowNodes().GetItem(i)->TreeLevel > 0;
  control->SetShowTree(tree);
  control->SetColCount(static_cast<int>(FColMap.size()));
  control->SetRowCount(fixed + count);
  // Filter rows stay in view under the titles and still take typing.
  control->SetFixedRows(fixed);
  control->SetFixedEditRows(GetFilterRowCount());
  control->SetFixedCols(std::min<int>(layout.GetFixedCols(), static_cast<int>(FColMap.size())));
  for (int c = 0; c < static_cast<int>(FColMap.size()); ++c)
    control->SetColWidth(
        c, layout.ColSettings().GetItem(FColMap[static_cast<std::size_t>(c)])->GetDisplayWidth());
  for (int r = 0; r < GetTitleRowCount(); ++r)
    control->SetRowHeight(r, layout.TitleRows().GetItem(r)->GetRowHeight());
  for (int r = 0; r < GetFilterRowCount(); ++r)
    control->SetRowHeight(GetTitleRowCount() + r, layout.FilterRows().GetItem(r)->GetRowHeight());
  for (int i = 0; i < count; ++i) {
    TZEBGridRowNode* node = FRows.RowNodes().GetItem(i);
    auto& tables = layout.TableSettings();
    const int band = node->ViewNode ? node->ViewNode->GetIndex() : 0;
    int height =
        band >= 0 && band < tables.GetCount() ? tables.GetItem(band)->GetDefRowHeight() : 18;
    if (!node->IsRecordRow()) {
      TZEBTableSetting* table = tables.GetItem(band);
      TZEBExpandRowFieldSettings* line = node->Kind == TZEBGridRowKind::Header
                                             ? table->GetHeaderRow(node->ExpandRowIndex)
                                             : table->GetTotalRow(node->ExpandRowIndex);
      height = line->GetRowHeight() > 0 ? line->GetRowHeight() : height;
    }
    control->SetRowHeight(fixed + i, height);
  }
  // The closing totals of the last top-level band stay in view below the body.
  if (layout.GetTotalRowAtFooter() && layout.TableSettings().GetCount() > 0) {
    int footer = 0;
    for (int i = count - 1; i >= 0; --i) {
      TZEBGridRowNode* node = FRows.RowNodes().GetItem(i);
      if (node->Kind != TZEBGridRowKind::Total || node->TreeLevel != 0 || node->Level != 0) break;
      ++footer;
    }
    control->SetTotalRows(footer);
  }
}

zeb::TZEBViewProvider* TZEBDBGridCore::FirstViewProvider() const {
  if (!FDataSource || FDataSource->Providers().GetCount() == 0) return nullptr;
  return FDataSource->Providers().Item(0)->View();
}

// ---- notifications ----------------------------------------------------------------------------

void TZEBDBGridCore::ComponentMessage(zeb::TZEBDBComponent* sender, int kind) {
  (void)sender;
  switch (kind) {
    case zeb::kNotifyChanging:
      if (IsBound()) {
        SaveExpanded();
        ++FFreeze;
        FReloadPending = true;
      }
      break;
    case zeb::kNotifyChanged:
      if (FReloadPending) {
        FFreeze = std::max(0, FFreeze - 1);
        if (FFreeze == 0) {
          Unbind(false, false);
          Bind(true);
          ++FReloadCount;
          if (OnReload) OnReload();
        }
      }
      break;
    case zeb::kNotifyDeactivated:
    case zeb::kNotifyDestroying:
      FFreeze = 0;
      FReloadPending = false;
      Unbind(true, kind == zeb::kNotifyDestroying);
      if (kind == zeb::kNotifyDestroying && sender == FDataSource) FDataSource = nullptr;
      break;
    default:
      break;
  }
}

void TZEBDBGridCore::EndRebuild() {
  FFreeze = std::max(0, FFreeze - 1);
  if (FFreeze == 0 && IsBound()) Reload();
}

void TZEBDBGridCore::RecordChanged(const std::shared_ptr<zeb::IZEBRecord>&) {
  if (IGridControl* control = Control()) control->Repaint();
}

void TZEBDBGridCore::RefreshColumnsVisible(const std::vector<int>&) {
  if (IsBound()) FReloadPending = true;
}
void TZEBDBGridCore::RepaintColumn(int, int) {
  InvalidateGrid();
}
void TZEBDBGridCore::RepaintTitleCell(int, int) {
  InvalidateGrid();
}
void TZEBDBGridCore::InvalidateGrid() {
  if (IGridControl* control = Control()) control->Repaint();
}

// ---- filter rows ----------------------------------------------------------------------------

int TZEBDBGridCore::GetFilterColCount() const {
  return static_cast<int>(FColMap.size());
}

int TZEBDBGridCore::GetColSettingCount() const {
  return FSetting->Layout().ColSettings().GetCount();
}

TZEBCustomFieldSetting* TZEBDBGridCore::GetFilterFieldSetting(int colSetting) const {
  auto& tables = FSetting->Layout().TableSettings();
  if (tables.GetCount() == 0) return nullptr;
  TZEBFieldSettings& fields = tables.GetItem(0)->FieldSettings();
  return colSetting >= 0 && colSetting < fields.GetCount() ? fields.GetItem(colSetting) : nullptr;
}

bool TZEBDBGridCore::IsFilterEditorShown() const {
  IGridControl* control = const_cast<TZEBDBGridCore*>(this)->Control();
  return control && control->EditorMode();
}

void TZEBDBGridCore::PutFilterEditorText(const std::string& text) {
  if (IGridControl* control = Control()) control->SetEditorText(text);
}

void TZEBDBGridCore::ApplyFilterCondition(int col, const std::string& text) {
  if (!FFilter) return;
  const std::string filter = FFilter->GetFilterText(col, text);
  zeb::TZEBViewProvider* provider = FirstViewProvider();
  std::shared_ptr<zeb::IZEBView> view = provider ? provider->GetView() : nullptr;
  if (!view) return;
  // The view tells the data source, which rebuilds its rows and reloads the grid once.
  view->SetFilter(filter);
  view->SetFiltered(!filter.empty());
}

// ---- cells ----------------------------------------------------------------------------------

std::string TZEBDBGridCore::GetCellText(int col, int row) {
  if (DBHandler().IsFilterRow(col, row)) return FFilter ? FFilter->GetDisplayText(col) : "";
  return TZEBDBCustomGridCore::GetCellText(col, row);
}

void TZEBDBGridCore::GetCellAttribute(int col, int row, TCellAttributes asked,
                                      TCellAttrInfo& info) {
  TZEBDBCustomGridCore::GetCellAttribute(col, row, asked, info);
  TZEBGridRowNode* node = RowNode(row);
  // A merge rule's answer stands; otherwise the field setting's id, made unique to the row.
  if ((asked & ca::kMergeId) && info.MergeId == 0 && node && node->IsRecordRow() && FDataSource &&
      FDataSource->Active()) {
    TZEBCustomFieldSetting* setting = DBHandler().GetFieldSetting(col, row);
    const std::int32_t id = setting ? setting->GetMergeID() : 0;
    info.MergeId = id != 0 ? id + 100 * row + 100 : 0;
  }
}

bool TZEBDBGridCore::IsReadOnlyCell(std::int32_t col, std::int32_t row) {
  if (col == -1 || row == -1) return true;
  if (DBHandler().IsFilterRow(col, row)) return false;
  return TZEBDBCustomGridCore::IsReadOnlyCell(col, row);
}

bool TZEBDBGridCore::QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) {
  if (IsActive() && DBHandler().IsFilterRow(col, row)) {
    if (FFilter) FFilter->SetConditionFromEditor(col, editText);
    return true;
  }
  return TZEBDBCustomGridCore::QueryEditHide(col, row, editText);
}

TEditStyle TZEBDBGridCore::QueryEditStyle(std::int32_t col, std::int32_t row) {
  if (IsActive() && DBHandler().IsFilterRow(col, row)) return TEditStyle::esEllipsis;
  return TZEBDBCustomGridCore::QueryEditStyle(col, row);
}

void TZEBDBGridCore::EditButtonClick(std::int32_t col, std::int32_t row) {
  if (!(IsActive() && DBHandler().IsFilterRow(col, row))) {
    TZEBDBCustomGridCore::EditButtonClick(col, row);
    return;
  }
  if (!FFilter) return;
  std::string text = FFilter->GetConditionText(col);
  const std::string caption = FSetting->Layout().TitleRows().GetColumnCaption(MapCol(col));
  // A cancelled input keeps the stored condition.
  if (InputFilterCondition(caption, text)) FFilter->SetCondition(col, text, text);
}

std::int32_t TZEBDBGridCore::QueryRowLevel(std::int32_t row) {
  TZEBGridRowNode* node = RowNode(row);
  return node ? node->TreeLevel : 0;
}

void TZEBDBGridCore::EvalCellExpr(int row, int col, zeb::IXIRIdentifierNode& node,
                                  zeb::IXIRData& value) {
  auto* total = dynamic_cast<TZEBGridTotalRowNode*>(RowNode(row));
  if (total) {
    const std::string name = node.Name();
    for (const TZEBTotalMacro& macro : total->Macros) {
      if (!base::SameText(macro.Name, name)) continue;
      // The aggregate names its table itself; any record of the band's table hosts it.
      std::shared_ptr<zeb::IZEBTable> table =
          total->ViewNode && total->ViewNode->Table ? total->ViewNode->Table : nullptr;
      if (!table || table->Count() == 0) {
        value.SetIsNull(true);
        return;
      }
      auto evaluator = zeb::ZEBDataExprs::CreateEvaluator(table->Item(0), *macro.Expression);
      value.Assign(*evaluator->Value());
      return;
    }
  }
  TZEBDBCustomGridCore::EvalCellExpr(row, col, node, value);
}

int TZEBDBGridCore::GetDataRowOrderNo(int row) {
  // Counts back to the first row of a lower level the shown rows of the row's own level.
  const int index = row - GetTitleFilterRowCount();
  const TZEBGridRowNodes& rows = FRows.RowNodes();
  if (index < 0 || index >= rows.GetCount()) return GridRowToDataRow(row);
  const int level = rows.GetItem(index)->Level;
  int number = 0;
  for (int i = index - 1; i >= 0; --i) {
    TZEBGridRowNode* node = rows.GetItem(i);
    if (node->Level < level) break;
    if (node->Level == level && node->Shown) ++number;
  }
  return number + 1;
}

// ---- sorting ----------------------------------------------------------------------------------

std::string TZEBDBGridCore::ParseSortFieldNames(const std::string& text) {
  std::string result;
  const std::string trimmed = base::Trim(text);
  if (trimmed.empty()) return result;
  for (const std::string& raw : base::SplitString(trimmed, ';')) {
    const std::string entry = base::Trim(raw);
    if (entry.empty()) continue;
    const std::size_t blank = entry.find(' ');
    std::string field = entry;
    std::string direction;
    if (blank != std::string::npos) {
      field = entry.substr(0, blank);
      direction = base::Trim(entry.substr(blank + 1));
      if (!base::SameText(direction, "Asc") && !base::SameText(direction, "Desc"))
        throw zeb::EZEBException(base::Format(kMsgBadSortField, {trimmed}), -1);
    }
    if (!result.empty()) result += ";";
    result += field + (base::SameText(direction, "Desc") ? " desc" : "");
  }
  return result;
}

void TZEBDBGridCore::SortByColumn(int col) {
  TZEBDBGridLayout& layout = FSetting->Layout();
  if (!IsActive() || col < layout.GetFixedCols() || col >= static_cast<int>(FColMap.size())) return;
  ParseSortFieldNames(layout.GetSortFieldNames());
  auto* key = dynamic_cast<TZEBFieldSetting*>(GetFilterFieldSetting(MapCol(col)));
  if (!key) return;
  const bool ascending = FSortCol == col ? !key->GetSortAscending() : key->GetSortAscending();
  key->SetSortAscending(ascending);
  key->SetSortOrder(0);
  key->SetSortCol(col);
  FSortCol = col;
  // Each record of the first view gets its rank by the column's text as tag; the view
  // orders by the tag, and the tags go back afterwards.
  struct TItem {
    std::shared_ptr<zeb::IZEBRecord> Record;
    std::int64_t OldTag;
    std::string Key;
  };
  std::vector<TItem> items;
  const int offset = GetTitleFilterRowCount();
  for (int i = 0; i < FRows.RowNodes().GetCount(); ++i) {
    TZEBGridRowNode* node = FRows.RowNodes().GetItem(i);
    if (!node->IsRecordRow() || !node->ViewNode || node->ViewNode->GetIndex() != 0) continue;
    items.push_back({node->Record, node->Record->Tag(), GetCellValue(col, i + offset)});
  }
  std::stable_sort(items.begin(), items.end(), [&](const TItem& a, const TItem& b) {
    double x = 0;
    double y = 0;
    const bool numbers = base::TryStrToFloat(a.Key, x) && base::TryStrToFloat(b.Key, y);
    const int order = numbers ? (x < y ? -1 : x > y ? 1 : 0) : base::CompareText(a.Key, b.Key);
    return ascending ? order < 0 : order > 0;
  });
  for (std::size_t i = 0; i < items.size(); ++i)
    items[i].Record->SetTag(static_cast<std::int64_t>(i));
  struct TRestoreTags {
    std::vector<TItem>& Items;
    ~TRestoreTags() {
      for (TItem& item : Items) item.Record->SetTag(item.OldTag);
    }
  } restore{items};
  if (zeb::TZEBViewProvider* provider = FirstViewProvider()) provider->SortBy("@Tag");
  // The rows follow the view's new order (one reload, at the end of the rebuild), taken
  // while the tags still hold the ranks.
  if (FDataSource && FDataSource->Active()) FDataSource->DataSource().Rebuild();
}

bool TZEBDBGridCore::BeforeMoveCurrent(const TGridCoord& oldCell, const TGridCoord& newCell,
                                       TMoveReason reason) {
  if (IsActive() && oldCell.Y != newCell.Y && !FMoving && FDataSource && FDataSource->Active() &&
      !FDataSource->CanChangeCurrent(GetRowRecord(newCell.Y)))
    return false;
  return TZEBDBCustomGridCore::BeforeMoveCurrent(oldCell, newCell, reason);
}

void TZEBDBGridCore::CurrentMoved(const TGridCoord& oldCell, const TGridCoord& newCell,
                                  TMoveReason reason) {
  if (IsActive() && oldCell.Y != newCell.Y && !FMoving && FDataSource && FDataSource->Active()) {
    FMoving = true;
    auto* node = dynamic_cast<TZEBGridRecordRowNode*>(RowNode(newCell.Y));
    try {
      FDataSource->SetCurrentIndex(node ? node->DataSourceRowIndex : -1);
    } catch (...) {
      FMoving = false;
      throw;
    }
    FMoving = false;
  }
  TZEBDBCustomGridCore::CurrentMoved(oldCell, newCell, reason);
}

bool TZEBDBGridCore::QueryRowHeightChanged(std::int32_t row, std::int32_t height) {
  IGridControl* control = Control();
  if (!IsActive() || !control || DBHandler().IsFilterRow(0, control->Row())) return true;
  TZEBDBGridLayout& layout = FSetting->Layout();
  if (row >= 0 && row < GetTitleRowCount()) {
    layout.TitleRows().GetItem(row)->SetRowHeight(height);
  } else if (DBHandler().IsFilterRow(0, row)) {
    layout.FilterRows().GetItem(row - GetTitleRowCount())->SetRowHeight(height);
  } else if (TZEBGridRowNode* node = RowNode(row)) {
    node->RowHeight = static_cast<std::int16_t>(height);
  }
  return true;
}

bool TZEBDBGridCore::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
                             std::int32_t col, std::int32_t row) {
  if (FSetting->Layout().GetAllowSort() && button == TMouseButton::mbLeft && row >= 0 &&
      row < GetTitleRowCount() && col >= 0) {
    SortByColumn(col);
    InvalidateGrid();
  }
  return TZEBDBCustomGridCore::MouseUp(button, shift, x, y, col, row);
}

}  // namespace grids
