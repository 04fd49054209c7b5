#include "ui/grids/db_grid_filter.h"

#include <cctype>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_literal.h"
#include "platform/engine_loader.h"
#include "platform/zeb_exception.h"
#include "ui/grids/field_setting.h"

namespace grids {

const char* const kMsgBadFilterCondition = "非法过滤条件[%s]";

namespace {

// The name a column reads: its display expression without "=" and one "#" or "&", else the
// edit field.
std::string ColumnExpression(const TZEBCustomFieldSetting& setting) {
  std::string text = base::Trim(setting.GetDisplayExpr());
  if (!text.empty() && text[0] == '=') text = base::Trim(text.substr(1));
  if (text.empty()) text = base::Trim(setting.GetEditFieldName());
  if (!text.empty() && (text[0] == '#' || text[0] == '&')) text = text.substr(1);
  return text;
}

bool IsPlainName(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '_' || u >= 0x80)) return false;
  }
  return true;
}

// The stand-in: "Field op value" with the value a number or a quoted text.
class TZEBPlainQueryCondition : public IZEBGridQueryCondition {
 public:
  void CheckCondition(const TZEBCustomFieldSetting& column,
                      const std::string& text) const override {
    GetFilterText(column, text);
  }

  std::string GetFilterText(const TZEBCustomFieldSetting& column,
                            const std::string& text) const override {
    const std::string trimmed = base::Trim(text);
    if (trimmed.empty()) return {};
    const std::string field = ColumnExpression(column);
    static const char* const kOps[] = {"<>", "<=", ">=", "=", "<", ">"};
    std::string op;
    std::string rest;
    for (const char* candidate : kOps) {
      const std::string o = candidate;
      if (trimmed.compare(0, o.size(), o) == 0) {
        op = o;
        rest = trimmed.substr(o.size());
        break;
      }
    }
    if (op.empty() && trimmed.size() > 4 && base::SameText(trimmed.substr(0, 4), "like") &&
        trimmed[4] == ' ') {
      op = "like";
      rest = trimmed.substr(4);
    }
    const std::string value = base::Trim(rest);
    // A value that starts with another operator sign is a mistyped operator ("=>5", "<<3"),
    // not a text to compare with.
    const bool misTyped =
        op != "like" && !value.empty() && (value[0] == '<' || value[0] == '>' || value[0] == '=');
    if (op.empty() || value.empty() || misTyped || !CanFilter(column))
      throw zeb::EZEBException(base::Format(kMsgBadFilterCondition, {trimmed}), -1);
    double number = 0;
    // A number stays a number so that it compares as one; any other text is quoted.
    const std::string literal =
        op != "like" && base::TryStrToFloat(value, number) ? value : zeb::QuoteText(value);
    return base::Format("%s %s %s", {field, op, literal});
  }

  bool CanFilter(const TZEBCustomFieldSetting& column) const override {
    std::shared_ptr<zeb::IZEBTable> table = column.GetTable();
    const std::string name = ColumnExpression(column);
    return table && IsPlainName(name) && table->HasField(name);
  }
};

std::shared_ptr<IZEBGridQueryCondition>& InstalledQueryCondition() {
  static std::shared_ptr<IZEBGridQueryCondition> installed;
  return installed;
}

}  // namespace

void SetGridQueryCondition(std::shared_ptr<IZEBGridQueryCondition> condition) {
  InstalledQueryCondition() = std::move(condition);
}

const IZEBGridQueryCondition& GridQueryCondition() {
  static const TZEBPlainQueryCondition standIn;
  const auto& installed = InstalledQueryCondition();
  if (installed) return *installed;
  return standIn;
}

TZEBGridFilterDataSource::~TZEBGridFilterDataSource() = default;

std::string TZEBGridFilterDataSource::FieldName(int col) const {
  return "Field" + std::to_string(FGrid.MapFilterCol(col));
}

void TZEBGridFilterDataSource::Build() {
  const int count = FGrid.GetColSettingCount();
  FModel = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto database = FModel->CreateDatabase("FilterDB");
  std::shared_ptr<zeb::IZEBTable> tables[2];
  int t = 0;
  for (const char* name : {"Condition", "DisplayCondition"}) {
    auto table = database->CreateTable(name);
    auto& fields = table->Schema()->Fields();
    fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    for (int i = 0; i < count; ++i)
      fields.Add(zeb::TZEBFieldKind::fkNormalData, "Field" + std::to_string(i),
                 zeb::TZEBDataType::dtString);
    tables[t++] = table;
  }
  FModel->SetState(zeb::TZEBState::Load);
  std::shared_ptr<zeb::IZEBRecord> records[2];
  for (int i = 0; i < 2; ++i) {
    auto row = tables[i]->NewRecord();
    row->SetID(1);
    records[i] = tables[i]->Append(row);
  }
  FModel->SetState(zeb::TZEBState::Ready);
  FConditions = records[0];
  FDisplays = records[1];
  FFilterable.assign(static_cast<std::size_t>(count), false);
  if (!FGrid.FilterRowsDefined()) return;
  for (int i = 0; i < count; ++i) {
    TZEBCustomFieldSetting* setting = FGrid.GetFilterFieldSetting(i);
    if (setting)
      FFilterable[static_cast<std::size_t>(i)] = GridQueryCondition().CanFilter(*setting);
  }
}

bool TZEBGridFilterDataSource::IsLookupColumn(int col) const {
  TZEBCustomFieldSetting* setting = FGrid.GetFilterFieldSetting(FGrid.MapFilterCol(col));
  if (!setting || !setting->GetSchema()) return false;
  auto field = setting->GetSchema()->Fields().Find(ColumnExpression(*setting));
  return field && field->Kind() == zeb::TZEBFieldKind::fkForeignKey;
}

bool TZEBGridFilterDataSource::CanFilterColumn(int col) const {
  const int index = FGrid.MapFilterCol(col);
  TZEBCustomFieldSetting* setting = FGrid.GetFilterFieldSetting(index);
  if (!setting || (!setting->GetSchema() && setting->GetDisplayExpr().empty())) return false;
  return index >= 0 && index < static_cast<int>(FFilterable.size()) &&
         FFilterable[static_cast<std::size_t>(index)];
}

std::shared_ptr<zeb::IZEBField> TZEBGridFilterDataSource::GetConditionField(int col) const {
  if (!FConditions) return nullptr;
  const std::string name = FieldName(col);
  return FConditions->HasField(name) ? FConditions->Field(name) : nullptr;
}

std::string TZEBGridFilterDataSource::GetConditionText(int col) const {
  auto field = GetConditionField(col);
  return field ? field->GetAsString() : std::string();
}

std::string TZEBGridFilterDataSource::GetDisplayText(int col) const {
  if (!FDisplays) return {};
  const std::string name = FieldName(col);
  const std::string text = FDisplays->HasField(name) ? FDisplays->GetAsString(name) : "";
  return text.empty() ? GetConditionText(col) : text;
}

void TZEBGridFilterDataSource::Store(int col, const std::string& condition,
                                     const std::string& display) {
  const std::string name = FieldName(col);
  if (!FConditions->HasField(name)) return;
  FConditions->SetAsString(name, condition);
  FDisplays->SetAsString(name, display);
}

void TZEBGridFilterDataSource::SetCondition(int col, const std::string& condition,
                                            const std::string& displayText) {
  if (!FModel || !CanFilterColumn(col) || base::SameText(condition, GetConditionText(col))) return;
  if (FGrid.IsFilterEditorShown()) {
    FGrid.PutFilterEditorText(condition);
    FWaitingDisplay = displayText;
    return;
  }
  FGrid.ApplyFilterCondition(col, condition);
  Store(col, condition, displayText);
}

void TZEBGridFilterDataSource::SetConditionFromEditor(int col, const std::string& text) {
  if (!FModel || text == GetConditionText(col)) return;
  // The cell of a column that cannot filter is read-only; a refused condition is not stored,
  // the cell keeps the last good one.
  if (!CanFilterColumn(col)) return;
  if (TZEBCustomFieldSetting* setting = FGrid.GetFilterFieldSetting(FGrid.MapFilterCol(col)))
    GridQueryCondition().CheckCondition(*setting, text);
  FGrid.ApplyFilterCondition(col, text);
  Store(col, text, FWaitingDisplay);
  FWaitingDisplay.clear();
}

std::string TZEBGridFilterDataSource::BuildFilterText(int kind, int col,
                                                      const std::string& text) const {
  std::string result;
  for (int c = 0; c < FGrid.GetFilterColCount(); ++c) {
    const std::string condition = c == col ? text : GetConditionText(c);
    if (base::Trim(condition).empty()) continue;
    const bool lookup = IsLookupColumn(c);
    if ((kind == 1 && !lookup) || (kind == 2 && lookup)) continue;
    TZEBCustomFieldSetting* setting = FGrid.GetFilterFieldSetting(FGrid.MapFilterCol(c));
    if (!setting || !CanFilterColumn(c)) continue;
    const std::string part = GridQueryCondition().GetFilterText(*setting, condition);
    if (part.empty()) continue;
    result =
        result.empty() ? base::Format("(%s)", {part}) : base::Format("%s and (%s)", {result, part});
  }
  return result;
}

}  // namespace grids
