/*
 * Edits the classification terms and output quantities of an element type directly on their
 * database rows and can put them back. Load picks the rows, keeps the terms as a view and the
 * quantities as a list, and records the used flag of each row at the start of the operation list.
 * Later flag changes write the row and add nothing to that list, while a move swaps the contents
 * of two neighbouring rows and appends one operation. Cancel walks the list backwards, so it
 * relies on Load having run before the edits.
 */
#include "report/query_condition_settings.h"

#include <algorithm>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "model/core/common_utils.h"

namespace lur {

namespace {

// A null flag counts as false, so callers need no null check of their own.
bool ReadFlag(const zeb::IZEBRecord& row, std::string_view field) {
  return !row.IsNull(field) && row.GetAsBoolean(field);
}

void WriteFlag(zeb::IZEBRecord& row, std::string_view field, bool value) {
  row.SetAsBoolean(field, value);
}

}  // namespace

// The swap is its own inverse, so repeating it on the same two rows restores both. With a row or
// the database null, nothing happens.
void TMoveOperation::Undo() {
  if (Row1 && Row2 && Database) SwapQtyGroupSettings(*Database, *Row1, *Row2);
}

void TCheckOperation::Undo() {
  if (Row) WriteFlag(*Row, FieldName, OldValue);
}

void SwapQtyGroupSettings(zeb::IZEBDatabase& database, zeb::IZEBRecord& row1,
                          zeb::IZEBRecord& row2) {
  for (const char* field : {"GroupTerm", "GroupFieldName", "UsedFlag", "HasRangeSet"}) {
    // Held aside because the next line overwrites it in row1.
    const base::Variant first = row1.GetValue(field);
    row1.SetValue(field, row2.GetValue(field));
    row2.SetValue(field, first);
  }
  auto ranges = database.TableByName("QtyRangeSettings");
  if (!ranges) return;
  // Both sets are gathered before any id changes, so neither is taken for the other.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> of1, of2;
  for (int i = 0; i < ranges->Count(); ++i) {
    auto range = ranges->Item(i);
    if (range->IsNull("QtyGroupSettingID")) continue;
    const std::int32_t owner = range->GetAsInteger("QtyGroupSettingID");
    if (owner == row1.ID())
      of1.push_back(range);
    else if (owner == row2.ID())
      of2.push_back(range);
  }
  // Ranges follow their term: when rows 5 and 8 trade contents, a range that named 5 now names 8,
  // and the other way round.
  for (auto& range : of1) range->SetAsInteger("QtyGroupSettingID", row2.ID());
  for (auto& range : of2) range->SetAsInteger("QtyGroupSettingID", row1.ID());
}

std::set<std::int32_t> QueryConditionEntTypes(zeb::IZEBDatabase& database, std::int32_t entType) {
  std::set<std::int32_t> types{entType};
  if (!mxt::MXTCommonUtils::IsUnitBuiltElementType(entType)) return types;
  auto elements = database.TableByName("Element");
  if (!elements) return types;
  std::shared_ptr<zeb::IZEBRecord> first;
  // The first element row of this type serves as the sample. Only its direct children add types,
  // and without such a row the set holds entType alone.
  for (int i = 0; i < elements->Count() && !first; ++i)
    if (auto row = elements->Item(i);
        !row->IsNull("ElementTypeID") && row->GetAsInteger("ElementTypeID") == entType)
      first = row;
  if (!first) return types;
  const std::int32_t parent = first->ID();
  for (int i = 0; i < elements->Count(); ++i) {
    auto row = elements->Item(i);
    if (row->IsNull("ElementPID") || row->GetAsInteger("ElementPID") != parent) continue;
    const std::int32_t type = row->GetAsInteger("ElementTypeID");
    if (type >= 0 && type <= 255) types.insert(type);
  }
  return types;
}

TQueryConditionSettings::TQueryConditionSettings(std::int32_t entType, std::int32_t showQtyType,
                                                 bool billQtys,
                                                 std::shared_ptr<zeb::IZEBDatabase> database)
    : FEntType(entType),
      FShowQtyType(showQtyType),
      FBillQtys(billQtys),
      FDatabase(std::move(database)) {}

TQueryConditionSettings::~TQueryConditionSettings() = default;

void TQueryConditionSettings::Load(bool withGroups) {
  // Starting over forgets the earlier operations, so edits made before a second Load can no longer
  // be cancelled.
  FOperations.clear();
  FGroupView.reset();
  FQtyRows.clear();
  if (!FDatabase) return;
  FEntTypes = QueryConditionEntTypes(*FDatabase, FEntType);
  // Copies for the lambda below, so the filter handed to the view holds no reference to this
  // object.
  const auto types = FEntTypes;
  const std::int32_t showQtyType = FShowQtyType;
  auto ofTypes = [types, showQtyType](const zeb::IZEBRecord& row) {
    return !row.IsNull("ElementTypeID") && types.count(row.GetAsInteger("ElementTypeID")) &&
           !row.IsNull("ShowQtyType") && row.GetAsInteger("ShowQtyType") == showQtyType;
  };
  if (withGroups)
    if (auto groups = FDatabase->TableByName("QtyGroupSetting")) {
      FGroupView = groups->View("", [ofTypes](zeb::IZEBRecord& row) { return ofTypes(row); });
      for (int i = 0; FGroupView && i < FGroupView->Count(); ++i) {
        auto row = FGroupView->Item(i);
        FOperations.push_back(std::make_unique<TCheckOperation>(row, ReadFlag(*row, "UsedFlag")));
      }
    }
  if (auto qtys = FDatabase->TableByName("ShowQtySetting")) {
    const std::int32_t qtyType = FBillQtys ? 0 : 1;
    for (int i = 0; i < qtys->Count(); ++i) {
      auto row = qtys->Item(i);
      if (!ofTypes(*row) || row->IsNull("QtyType") || row->GetAsInteger("QtyType") != qtyType)
        continue;
      // The operation copies the row pointer, so it has to be made before the next line moves that
      // pointer into the list.
      FOperations.push_back(std::make_unique<TCheckOperation>(row, ReadFlag(*row, "UsedFlag")));
      FQtyRows.push_back(std::move(row));
    }
  }
}

int TQueryConditionSettings::GroupCount() const {
  return FGroupView ? FGroupView->Count() : 0;
}

std::shared_ptr<zeb::IZEBRecord> TQueryConditionSettings::GroupRow(int index) const {
  return index >= 0 && index < GroupCount() ? FGroupView->Item(index) : nullptr;
}

void TQueryConditionSettings::SetGroupUsed(int index, bool used) {
  if (auto row = GroupRow(index)) WriteFlag(*row, "UsedFlag", used);
}

bool TQueryConditionSettings::MoveUp(int index) {
  if (!CanMoveUp(index)) return false;
  auto upper = GroupRow(index - 1), row = GroupRow(index);
  // CanMoveUp passed, so there is a view, and Load makes one only with a database. Both rows lie
  // inside the count as well.
  SwapQtyGroupSettings(*FDatabase, *upper, *row);
  FOperations.push_back(std::make_unique<TMoveOperation>(upper, row, FDatabase));
  return true;
}

bool TQueryConditionSettings::MoveDown(int index) {
  if (!CanMoveDown(index)) return false;
  auto lower = GroupRow(index + 1), row = GroupRow(index);
  SwapQtyGroupSettings(*FDatabase, *lower, *row);
  FOperations.push_back(std::make_unique<TMoveOperation>(lower, row, FDatabase));
  return true;
}

bool TQueryConditionSettings::CanMoveUp(int current) const {
  return GroupCount() > 1 && current > 0 && current < GroupCount();
}

// With three terms, indexes 0 and 1 can move down, while 1 and 2 can move up. A lone term or an
// index of -1 can do neither.
bool TQueryConditionSettings::CanMoveDown(int current) const {
  return GroupCount() > 1 && current >= 0 && current < GroupCount() - 1;
}

bool TQueryConditionSettings::CanSetRange(int current) const {
  for (int i = 0; i < GroupCount(); ++i) {
    auto row = GroupRow(i);
    // The first term with ranges decides, whatever current is: if terms 1 and 3 have them, only
    // current 1 can give true, and if term 1 is unused the answer is false for both.
    if (!ReadFlag(*row, "HasRangeSet")) continue;
    return ReadFlag(*row, "UsedFlag") && i == current;
  }
  return false;
}

std::string TQueryConditionSettings::RangeUnit(int index,
                                               const TQueryConditionUnitLookup& lookup) const {
  auto row = GroupRow(index);
  std::string unit;
  if (row && lookup)
    unit = lookup(row->GetAsInteger("ElementTypeID"), row->GetAsString("GroupFieldName"));
  return unit.empty() ? std::string("mm") : unit;
}

std::string TQueryConditionSettings::QtyCaption(int index) const {
  const auto& row = FQtyRows.at(static_cast<std::size_t>(index));
  auto dict = FDatabase->TableByName("QtyDict");
  // The caption is empty when the dictionary table, the quantity id or its row is absent. A bad
  // index throws earlier, in at().
  auto qty = dict && !row->IsNull("QtyID") ? dict->ByID(row->GetAsInteger("QtyID")) : nullptr;
  return qty ? qty->GetAsString("Description") : std::string();
}

bool TQueryConditionSettings::QtyUsed(int index) const {
  return ReadFlag(*FQtyRows.at(static_cast<std::size_t>(index)), "UsedFlag");
}

void TQueryConditionSettings::SetQtyUsed(int index, bool used) {
  WriteFlag(*FQtyRows.at(static_cast<std::size_t>(index)), "UsedFlag", used);
}

void TQueryConditionSettings::SetAllQtyUsed(bool used) {
  for (auto& row : FQtyRows) WriteFlag(*row, "UsedFlag", used);
}

int TQueryConditionSettings::RootState() const {
  int used = 0;
  for (int i = 0; i < QtyCount(); ++i) used += QtyUsed(i) ? 1 : 0;
  // Tested first so that an empty list gives unchecked; the comparison below would find 0 of 0 and
  // answer checked. Two used of three gives grayed.
  if (used == 0) return kUnchecked;
  return used == QtyCount() ? kChecked : kGrayed;
}

bool TQueryConditionSettings::OkEnabled() const {
  return QtyCount() == 0 || RootState() != kUnchecked;
}

void TQueryConditionSettings::Cancel() {
  // Moves also swap the used flag, so they must be undone before the loaded flags are written.
  // Take rows A used and B unused, swapped once: swapping back and then writing the flags restores
  // both, while writing the flags first would let the swap exchange them again.
  for (auto it = FOperations.rbegin(); it != FOperations.rend(); ++it) (*it)->Undo();
  FOperations.clear();
}

void TQueryConditionSettings::DropPendingCommand() {
  if (!FDatabase) return;
  // The command is taken and discarded. Cancel does not do this, and its undo writes are row edits
  // too, so this call belongs after it.
  if (auto model = FDatabase->Model()) model->TakePendingCommand();
}

}  // namespace lur
