/*
 * Makes an edit session on the options record reversible and maps grid rows to their groups and
 * hints. Construction takes two copies of the values: one inside the options object, which is what
 * gets written back, and FBefore, which only serves to detect a change. Defaults and the
 * normalising done by Confirm go straight into the record, so Finish has to run when the dialog
 * ends without OK. The row functions are static and use none of this state.
 */
#include "cad/cad_option_logic.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cad/cad_options.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "ui/grids/record_grid_setting.h"

namespace mxt {

namespace {

// Must stay ascending, because ParentRow keeps the last entry that is smaller than the row.
constexpr std::array<int, 8> kOptionGroupRows = {1, 6, 14, 25, 31, 34, 37, 40};

// Also false when the table, schema or field can't be found; ResetToDefaults then copies that
// value.
bool OptionFieldIsKey(const zeb::IZEBRecord& record, int index) {
  const auto table = record.Table();
  const auto schema = table ? table->Schema() : nullptr;
  const auto field = schema ? schema->Fields().Item(index) : nullptr;
  return field && field->Kind() == zeb::TZEBFieldKind::fkPrimaryKey;
}

}  // namespace

TMXTCADOptionLogic::TMXTCADOptionLogic(std::shared_ptr<zeb::IZEBRecord> record,
                                       TMXTCADOptions& options)
    : FRecord(std::move(record)), FOptions(options) {
  FOptions.SaveValues();
  FBefore = CurrentValues();
}

std::vector<base::Variant> TMXTCADOptionLogic::CurrentValues() const {
  std::vector<base::Variant> values;
  if (!FRecord) return values;
  for (int i = 0; i < FRecord->FieldCount(); ++i) values.push_back(FRecord->GetValue(i));
  return values;
}

bool TMXTCADOptionLogic::ResetToDefaults() {
  if (!FRecord) return false;
  const auto table = FRecord->Table();
  const auto database = table ? table->Database() : nullptr;
  const auto defaults = database ? database->TableByName(kCADDefaultOptionsTable) : nullptr;
  if (!defaults || defaults->Count() == 0) return false;
  const auto source = defaults->Item(0);
  if (!source) return false;
  // By position: a defaults table with more fields than the options has nowhere to put the
  // rest.
  const int count = std::min(source->FieldCount(), FRecord->FieldCount());
  for (int i = 0; i < count; ++i) {
    if (OptionFieldIsKey(*FRecord, i)) continue;
    FRecord->SetValue(i, source->GetValue(i));
  }
  return true;
}

bool TMXTCADOptionLogic::Confirm(std::string& message) {
  return FOptions.Validate(message);
}

void TMXTCADOptionLogic::Finish(bool accepted) {
  // A refused Confirm may already have rewritten texts, and comparing values catches that too.
  if (!accepted && CurrentValues() != FBefore) FOptions.RestoreValues();
}

bool TMXTCADOptionLogic::IsGroupRow(int row) {
  return std::find(kOptionGroupRows.begin(), kOptionGroupRows.end(), row) != kOptionGroupRows.end();
}

int TMXTCADOptionLogic::ParentRow(int row) {
  if (IsGroupRow(row)) return -1;
  int parent = -1;
  // Row 10 passes 1 and then 6, so its parent is 6; row 0 passes no group and stays at -1.
  for (const int group : kOptionGroupRows)
    if (group < row) parent = group;
  return parent;
}

std::string TMXTCADOptionLogic::RowHint(const grids::TZEBRecordGridSetting& setting, int row) {
  if (row < 0 || row >= setting.GetRowCount()) return {};
  for (int c = 0; c < setting.GetColCount(); ++c) {
    const auto* cell = setting.GetCellSetting(c, row);
    if (cell && !cell->GetExtData().empty()) return cell->GetExtData();
  }
  return {};
}

}  // namespace mxt
