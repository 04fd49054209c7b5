/*
 * Stores the condition and display text of each filter cell in a small in-memory model and turns
 * them into one filter expression on request. A grid column is mapped to its column setting first,
 * and the setting's index picks the field in both records. New text comes from outside or from the
 * cell editor; on either path the grid applies it first and the store takes it afterwards. The
 * condition object installed here decides which columns can filter, and Build records its answers,
 * so it has to be installed before Build runs.
 */
#include "ui/grids/db_grid_filter.h"

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "ui/grids/field_setting.h"

namespace grids {

namespace {

// The name a column reads: its display expression without "=" and one "#" or "&", else the
// edit field.
std::string ColumnExpression(const TZEBCustomFieldSetting& setting) {
  // "= #Amount" loses the equals sign, is trimmed to "#Amount" and ends as "Amount". A lone "="
  // leaves nothing, so the edit field name is used instead.
  std::string text = base::Trim(setting.GetDisplayExpr());
  if (!text.empty() && text[0] == '=') text = base::Trim(text.substr(1));
  if (text.empty()) text = base::Trim(setting.GetEditFieldName());
  if (!text.empty() && (text[0] == '#' || text[0] == '&')) text = text.substr(1);
  return text;
}

// Until the query language installs its conditions no column can filter: a condition that
// cannot be read must not be guessed at.
class TZEBNoQueryCondition : public IZEBGridQueryCondition {
 public:
  void CheckCondition(const TZEBCustomFieldSetting&, const std::string&) const override {}
  std::string GetFilterText(const TZEBCustomFieldSetting&, const std::string&) const override {
    return {};
  }
  bool CanFilter(const TZEBCustomFieldSetting&) const override { return false; }
};

// A function-local static is constructed on first use, so the slot exists even when a static
// initializer elsewhere installs a condition.
std::shared_ptr<IZEBGridQueryCondition>& InstalledQueryCondition() {
  static std::shared_ptr<IZEBGridQueryCondition> installed;
  return installed;
}

}  // namespace

void SetGridQueryCondition(std::shared_ptr<IZEBGridQueryCondition> condition) {
  InstalledQueryCondition() = std::move(condition);
}

// The reference points into the installed object, which may be freed when another one is set, so
// don't keep it across SetGridQueryCondition.
const IZEBGridQueryCondition& GridQueryCondition() {
  static const TZEBNoQueryCondition none;
  const auto& installed = InstalledQueryCondition();
  if (installed) return *installed;
  return none;
}

namespace {
TZEBGridQueryDialog& InstalledQueryDialog() {
  static TZEBGridQueryDialog installed;
  return installed;
}
}  // namespace

void SetGridQueryDialog(TZEBGridQueryDialog dialog) {
  InstalledQueryDialog() = std::move(dialog);
}

// Empty until a dialog is installed; test it before calling, because calling an empty
// std::function throws std::bad_function_call.
const TZEBGridQueryDialog& GridQueryDialog() {
  return InstalledQueryDialog();
}

TZEBGridFilterDataSource::~TZEBGridFilterDataSource() = default;

// Takes a grid column, while Build numbers the fields by column setting: grid column 2 mapped to
// setting 5 reads "Field5".
std::string TZEBGridFilterDataSource::FieldName(int col) const {
  return "Field" + std::to_string(FGrid.MapFilterCol(col));
}

// Starts over with a new model, so stored conditions are lost; Rebuild keeps an existing one.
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
    // The record Append returns is the one kept for all later reads and writes.
    records[i] = tables[i]->Append(row);
  }
  FModel->SetState(zeb::TZEBState::Ready);
  FConditions = records[0];
  FDisplays = records[1];
  // Filterability is sampled once, here. Without filter rows every entry stays false, and a
  // condition object installed later has no effect until the next Build.
  FFilterable.assign(static_cast<std::size_t>(count), false);
  if (!FGrid.FilterRowsDefined()) return;
  for (int i = 0; i < count; ++i) {
    TZEBCustomFieldSetting* setting = FGrid.GetFilterFieldSetting(i);
    if (setting)
      FFilterable[static_cast<std::size_t>(i)] = GridQueryCondition().CanFilter(*setting);
  }
}

// A column without a setting, a schema or a matching field counts as no lookup, so BuildFilterText
// puts it under kind 2.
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
  // The vector has the size it got in Build; a setting index beyond it cannot filter.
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
  // Typed conditions usually have no display text, so the cell shows the condition itself.
  return text.empty() ? GetConditionText(col) : text;
}

void TZEBGridFilterDataSource::Store(int col, const std::string& condition,
                                     const std::string& display) {
  const std::string name = FieldName(col);
  if (!FConditions->HasField(name)) return;
  FConditions->SetAsString(name, condition);
  // No second field check is needed: Build gives both tables the same fields.
  FDisplays->SetAsString(name, display);
}

void TZEBGridFilterDataSource::SetCondition(int col, const std::string& condition,
                                            const std::string& displayText) {
  if (!FModel || !CanFilterColumn(col) || base::SameText(condition, GetConditionText(col))) return;
  // Nothing is stored on this branch; the text comes back through SetConditionFromEditor, which
  // picks up the waiting display text.
  if (FGrid.IsFilterEditorShown()) {
    // The editor may hand its new text on at once: its display text must be waiting by then.
    FWaitingDisplay = displayText;
    FGrid.PutFilterEditorText(condition);
    return;
  }
  // The store still holds the old condition during this call, so the new one travels as an
  // argument. If applying throws, the old one stays.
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
  // Applying reloads the grid, which may close the editor and come back here: the display
  // text is taken first, and this call stores last.
  const std::string display = std::move(FWaitingDisplay);
  // A moved-from string has unspecified content; clearing it keeps this display text from being
  // attached to a later condition.
  FWaitingDisplay.clear();
  FGrid.ApplyFilterCondition(col, text);
  Store(col, text, display);
}

std::string TZEBGridFilterDataSource::BuildFilterText(int kind, int col,
                                                      const std::string& text) const {
  std::string result;
  for (int c = 0; c < FGrid.GetFilterColCount(); ++c) {
    // The pending text replaces the column's stored one, so a filter can be built before Store
    // runs. A col outside the grid's range, such as -1, uses stored conditions only.
    const std::string condition = c == col ? text : GetConditionText(c);
    if (base::Trim(condition).empty()) continue;
    const bool lookup = IsLookupColumn(c);
    if ((kind == 1 && !lookup) || (kind == 2 && lookup)) continue;
    TZEBCustomFieldSetting* setting = FGrid.GetFilterFieldSetting(FGrid.MapFilterCol(c));
    if (!setting || !CanFilterColumn(c)) continue;
    const std::string part = GridQueryCondition().GetFilterText(*setting, condition);
    if (part.empty()) continue;
    // Each part gets its own parentheses so that an "or" inside it stays contained: "a=1 or a=2"
    // and "b=3" give "(a=1 or a=2) and (b=3)".
    result =
        result.empty() ? base::Format("(%s)", {part}) : base::Format("%s and (%s)", {result, part});
  }
  return result;
}

}  // namespace grids
