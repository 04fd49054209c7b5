/*
 * Fills the confirmed quantities of the comparison rows from the stored confirm tables. Each load
 * first looks up values by row key, then works out the unconfirmed rows of the upper levels from
 * the rows below them, lowest level first. Unless reloadOnly is set it also cleans the table:
 * MarkAllInvalid clears the IsValid flags, GetConfirmValue raises the flag on the record it
 * matches, and DeleteInvalid drops the records still unmarked. Those three depend on that order,
 * and mode 2 changes which load runs which step.
 */
#include "compare/confirm_value_loader.h"

#include <optional>

#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "compare/compare_data_pool.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/xir_literal.h"
#include "projects/lump_sum.h"

namespace vpq {

namespace {

// The stored value of the row's key, or the fallback; a stored value also sets the flag.
// Without any stored value (anyStored false) every row takes its fallback unlooked-up.
template <class TRow>
void Restore(zeb::IZEBModel& model, const std::string& table, bool reloadOnly, TRow& row,
             const std::string& key, double fallback, bool anyStored = true) {
  std::optional<double> value;
  if (anyStored) value = TVPQConfirmValueLoader::GetConfirmValue(model, key, reloadOnly, table);
  // Tests whether a value was found, not its size: a stored 0 still confirms the row.
  if (value) {
    row.ConfirmedQty = *value;
    row.IsConfirmed = true;
  } else {
    row.ConfirmedQty = fallback;
  }
}

template <class TRow>
void RestoreArray(zeb::IZEBModel& model, const std::string& table, bool reloadOnly,
                  TVPQDynArrayWapper& rows, bool fallbackAudited, bool anyStored) {
  // Element rows fall back to their audited quantity, the lowest level looked up here; floor rows
  // start from 0 and get their sum in DeriveFromChildren.
  for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
    auto& row = *rows.Item<TRow>(i);
    Restore(model, table, reloadOnly, row, row.Key, fallbackAudited ? row.AuditQty : 0, anyStored);
  }
}

// A drawn-element row counted as one lump sum: a measure item in the unit "项".
template <class TEDO>
bool IsLumpSumEDO(const TEDO& row) {
  return IsLumpSumItem(row.IsMeasureItem, row.Unit);
}
// Element and floor rows carry the work item of their drawn-element rows.
template <class TEDO>
bool IsLumpSum(const TVPQEntWorkQtyBranch<TEDO>& ent) {
  return !ent.Children.empty() && IsLumpSumEDO(*ent.Children.front());
}
template <class TEnt>
bool IsLumpSum(const TVPQWorkQtyBranch<TEnt>& floor) {
  // The first drawn-element row of the first element speaks for the whole floor; a floor without
  // children is no lump sum.
  return !floor.Children.empty() && IsLumpSum(*floor.Children.front());
}

// An unconfirmed row takes the sum of its children's values; a lump-sum child gives the
// row its audited quantity instead, and the last child decides which of the two stands.
template <class TRow>
void DeriveFromChildren(TRow& row) {
  // A confirmed value wins over anything below it. Otherwise children of 3, a lump sum and 4 give
  // 7, while 3, 4 and the lump sum last give the row its own AuditQty. A row without children gets
  // 0.
  if (row.IsConfirmed) return;
  double sum = 0;
  bool lastLumpSum = false;
  for (const auto* child : row.Children) {
    lastLumpSum = IsLumpSum(*child);
    if (lastLumpSum)
      row.ConfirmedQty = row.AuditQty;
    else
      sum += child->ConfirmedQty;
  }
  if (!lastLumpSum) row.ConfirmedQty = sum;
}

// Shared by the bill and norm loads. The row types must fit the pool arrays passed with them,
// because the arrays carry no row type and Item is told which one to use.
template <class TItem, class TFloor, class TEnt, class TEDO>
void LoadWorkConfirm(TVPQCompareDataPool& pool, const std::string& table, bool reloadOnly,
                     TVPQPoolArray items, TVPQPoolArray floors, TVPQPoolArray nmFloors,
                     TVPQPoolArray ents, TVPQPoolArray nmEnts, TVPQPoolArray edos) {
  auto& model = *pool.GetModel();
  const auto mode = pool.GetWorkMode();
  if (!reloadOnly) TVPQConfirmValueLoader::MarkAllInvalid(model, table, mode);
  // An empty table spares every row its own query.
  const bool any = TVPQConfirmValueLoader::ConfirmRecordCount(model, table) > 0;

  auto& itemRows = pool.Array(items);
  for (std::int32_t i = 0; i < itemRows.GetCount(); ++i) {
    auto& item = *itemRows.Item<TItem>(i);
    Restore(model, table, reloadOnly, item, item.Key, 0, any);
    Restore(model, table, reloadOnly, item.ModelA, item.ModelA.Key, 0, any);
    Restore(model, table, reloadOnly, item.ModelB, item.ModelB.Key, 0, any);
  }
  for (auto which : {floors, nmFloors})
    RestoreArray<TFloor>(model, table, reloadOnly, pool.Array(which), false, any);
  for (auto which : {ents, nmEnts})
    RestoreArray<TEnt>(model, table, reloadOnly, pool.Array(which), true, any);
  auto& edoRows = pool.Array(edos);
  for (std::int32_t i = 0; i < edoRows.GetCount(); ++i) {
    auto& row = *edoRows.Item<TEDO>(i);
    // Drawn-element rows have no stored value of their own and always take the audited quantity.
    row.ConfirmedQty = row.AuditQty;
  }

  // Has to follow every Restore above, since a record's flag is raised only by its lookup. In mode
  // 2 the unmatched records stay in the table, flagged as not valid.
  if (!reloadOnly && mode != 2) TVPQConfirmValueLoader::DeleteInvalid(model, table);

  // Floors come before the items, whose two model sides add up the values of their own children.
  for (auto which : {floors, nmFloors}) {
    auto& rows = pool.Array(which);
    for (std::int32_t i = 0; i < rows.GetCount(); ++i)
      DeriveFromChildren(*rows.template Item<TFloor>(i));
  }
  for (std::int32_t i = 0; i < itemRows.GetCount(); ++i) {
    auto& item = *itemRows.Item<TItem>(i);
    DeriveFromChildren(item.ModelA);
    DeriveFromChildren(item.ModelB);
    // Model sides of 12 and 3 give an unconfirmed item 15; a lump-sum item takes its audited
    // quantity instead of that sum.
    if (item.IsConfirmed) continue;
    if (IsLumpSumItem(item.IsMeasureItem, item.Unit))
      item.ConfirmedQty = item.AuditQty;
    else
      item.ConfirmedQty = item.ModelA.ConfirmedQty + item.ModelB.ConfirmedQty;
  }
}

// The confirmed values of the child groups' records of a quantity, each child's first.
template <class TGroup>
double SumOfLinked(const std::vector<std::unique_ptr<TGroup>>& groups, const std::string& qtyKey) {
  // A child group without a record for this quantity adds nothing.
  double sum = 0;
  for (const auto& group : groups)
    if (const auto* record = group->Records.Find(qtyKey)) sum += record->Rec.ConfirmedQty;
  return sum;
}

}  // namespace

// Throws when the table is missing, so callers use the result without a null test.
std::shared_ptr<zeb::IZEBTable> ComparisonTable(const zeb::IZEBModel& model,
                                                const std::string& name) {
  auto table = model.FindTable("VPQ", name);
  if (!table) throw base::Exception(base::Format("比较工程缺少数据表%s", {name}));
  return table;
}

std::int32_t TVPQConfirmValueLoader::ConfirmRecordCount(const zeb::IZEBModel& model,
                                                        const std::string& table) {
  return ComparisonTable(model, table)->Count();
}

std::optional<double> TVPQConfirmValueLoader::GetConfirmValue(zeb::IZEBModel& model,
                                                              const std::string& key,
                                                              bool reloadOnly,
                                                              const std::string& table) {
  auto rows = ComparisonTable(model, table)
                  ->Select(base::Format("%s = %s", {"ConfirmKey", zeb::QuoteText(key)}));
  // Only a single match counts. With two records under one key neither is used, and neither has
  // its flag raised here.
  if (!rows || rows->Count() != 1) return std::nullopt;
  auto record = rows->Item(0);
  // Set before the value is parsed, so a matched record outlives the cleanup even if its text is
  // not a number and the row takes its fallback.
  if (!reloadOnly) record->SetAsBoolean("IsValid", true);
  double value = 0;
  if (!base::TryStrToFloat(record->GetAsString("ConfirmValue"), value)) return std::nullopt;
  return value;
}

void TVPQConfirmValueLoader::MarkAllInvalid(zeb::IZEBModel& model, const std::string& table,
                                            std::uint8_t workMode) {
  auto confirms = ComparisonTable(model, table);
  for (int i = 0; i < confirms->Count(); ++i) confirms->Item(i)->SetAsBoolean("IsValid", false);
  // Element records get no merged-key exception: each must be matched again by a lookup to stay.
  if (table == kElementConfirmTable) return;
  // The values of merged rows stay: their keys hold a stored merged key.
  auto merged =
      model.ExecuteSQL(workMode == 1 ? "select MergedKey from NormKeyRelation group by MergedKey "
                                     : "select MergedKey from BillKeyRelation group by MergedKey ");
  if (!merged) return;
  for (int i = 0; i < merged->Count(); ++i) {
    const std::string key = merged->Item(i)->GetAsString("MergedKey");
    if (key.empty()) continue;
    // A record is kept if its ConfirmKey contains the merged key at any position, not only if the
    // two are equal.
    auto rows =
        confirms->Select(base::Format("Pos(%s, %s) > 0", {zeb::QuoteText(key), "ConfirmKey"}));
    for (int j = 0; rows && j < rows->Count(); ++j) rows->Item(j)->SetAsBoolean("IsValid", true);
  }
}

void TVPQConfirmValueLoader::DeleteInvalid(zeb::IZEBModel& model, const std::string& table) {
  auto confirms = ComparisonTable(model, table);
  // Runs from the end so that a deletion does not shift the records still to be visited.
  for (int i = confirms->Count() - 1; i >= 0; --i)
    if (!confirms->Item(i)->GetAsBoolean("IsValid")) confirms->DeleteAt(i);
}

void TVPQConfirmValueLoader::LoadBillConfirm(TVPQCompareDataPool& pool, bool reloadOnly) {
  LoadWorkConfirm<TVPQBillCompareWorkQtyRecord, TVPQFloorCompareBQWorkQtyRecord,
                  TVPQEntCompareBQWorkQtyRecord, TVPQEDOCompareBQWorkQtyRecord>(
      pool, kBillConfirmTable, reloadOnly, TVPQPoolArray::Bill, TVPQPoolArray::FloorBill,
      TVPQPoolArray::NMFloorBill, TVPQPoolArray::EntBill, TVPQPoolArray::NMEntBill,
      TVPQPoolArray::EDOBill);
}

void TVPQConfirmValueLoader::LoadNormConfirm(TVPQCompareDataPool& pool, bool reloadOnly) {
  LoadWorkConfirm<TVPQNormCompareWorkQtyRecord, TVPQFloorCompareWorkQtyRecord,
                  TVPQEntCompareWorkQtyRecord, TVPQEDOCompareWorkQtyRecord>(
      pool, kNormConfirmTable, reloadOnly, TVPQPoolArray::Norm, TVPQPoolArray::FloorNorm,
      TVPQPoolArray::NMFloorNorm, TVPQPoolArray::EntNorm, TVPQPoolArray::NMEntNorm,
      TVPQPoolArray::EDONorm);
}

// In mode 2 the bill and norm passes share one table. A second marking would undo the flags raised
// by the bill pass, and deleting after the bill pass would drop records the norm pass has yet to
// match. In other modes one pass does both steps.
void TVPQConfirmValueLoader::LoadElementConfirm(TVPQCompareDataPool& pool, bool isBill,
                                                bool reloadOnly) {
  auto& model = *pool.GetModel();
  const auto mode = pool.GetWorkMode();
  const std::string table = kElementConfirmTable;
  // With both kinds the bill pass marks and the norm pass, which runs after it, deletes.
  if (!reloadOnly && (mode != 2 || isBill)) MarkAllInvalid(model, table, mode);
  const auto& types = pool.EntProvider(isBill).Groups();
  auto restore = [&](const auto& records, bool fromAudited) {
    for (const auto& item : records)
      Restore(model, table, reloadOnly, item->Rec, item->Rec.ConfirmKey,
              fromAudited ? item->Rec.AuditQty : 0);
  };
  // Types and floors without a stored value start at 0 until the sums below; elements keep their
  // audited quantity.
  for (const auto& type : types) {
    restore(type.second->Records, false);
    for (const auto& floor : type.second->Children) {
      restore(floor->Records, false);
      for (const auto& ent : floor->Children) restore(ent->Records, true);
    }
  }
  if (!reloadOnly && (mode != 2 || !isBill)) DeleteInvalid(model, table);

  // Floors are summed before their type, which reads the results. Elements of 2 and 3 make a floor
  // 5, and with another floor of 4 the type gets 9; had the first floor been confirmed at 6, the
  // type would get 10.
  for (const auto& type : types) {
    for (const auto& floor : type.second->Children)
      for (const auto& item : floor->Records)
        if (!item->Rec.IsConfirmed)
          item->Rec.ConfirmedQty = SumOfLinked(floor->Children, item->Rec.QtyKey);
    for (const auto& item : type.second->Records)
      if (!item->Rec.IsConfirmed)
        item->Rec.ConfirmedQty = SumOfLinked(type.second->Children, item->Rec.QtyKey);
  }
}

}  // namespace vpq
