/*
 * Builds the result rows as a linked tree and flattens it in display order. An item is added
 * first, then its floors on the returned item, then children on a returned floor or element. The
 * nodes sit in one deque, whose growth at the end leaves earlier nodes in place, so the plain
 * pointers between them hold. The full row list and both key maps share one walk, so they see the
 * same rows in the same order.
 */
#include "ui/results/result_rows.h"

#include <functional>

#include "base/str_utils.h"

namespace vpq {

namespace {

void SetKeys(TVPQResultRow& row, const std::string& key) {
  row.RowKey = key;
  row.MarkKey = key;
  row.ConfirmKey = key;
}

// The row and its subtree in display order.
void Walk(TVPQResultRow* row, const std::function<void(TVPQResultRow&)>& visit) {
  if (row == nullptr) return;
  visit(*row);
  // Floors hang on the item, split by input method, so the item visits them itself right after the
  // matching input-method row. Other levels go through Elements.
  if (row->Level == TVPQGridLevel::glBill || row->Level == TVPQGridLevel::glNorm) {
    Walk(row->DrawingInput, visit);
    for (auto* floor : row->DrawingFloors) Walk(floor, visit);
    Walk(row->TableInput, visit);
    for (auto* floor : row->TableFloors) Walk(floor, visit);
    return;
  }
  for (auto* child : row->Elements) Walk(child, visit);
}

TVPQRowsByKey MapBy(const std::vector<TVPQResultRow*>& items, std::string TVPQResultRow::*key) {
  TVPQRowsByKey map;
  // emplace keeps the first row walked when a key repeats; later rows with that key are left out
  // of the map.
  for (auto* item : items) Walk(item, [&](TVPQResultRow& row) { map.emplace(row.*key, &row); });
  return map;
}

}  // namespace

std::string InputMethodKey(const std::string& itemKey, bool isTableInput) {
  // The replacement runs over the joined text, so quotes within the item key change too: "A'1" for
  // table input gives "A^$1;-1". The item's own key keeps its quote.
  return base::StringReplace(itemKey + ";" + (isTableInput ? "-1" : "0"), "'", "^$", true, false);
}

TVPQResultRow& TVPQResultRows::AddItem(TVPQGridLevel level, const std::string& key,
                                       double auditQty) {
  auto& item = FRows.emplace_back();
  item.Level = level;
  SetKeys(item, key);
  item.AuditQty = auditQty;
  // The confirmed value starts equal to the audited quantity, matching ConfirmChanged being false.
  item.ConfirmValue = auditQty;
  for (bool table : {false, true}) {
    auto& input = FRows.emplace_back();
    input.Level = TVPQGridLevel::glModel;
    input.Owner = &item;
    input.IsTableInput = table;
    SetKeys(input, InputMethodKey(key, table));
    (table ? item.TableInput : item.DrawingInput) = &input;
  }
  FItems.push_back(&item);
  return item;
}

TVPQResultRow& TVPQResultRows::AddFloor(TVPQResultRow& item, bool isTableInput,
                                        const std::string& key, double auditQty) {
  auto& floor = FRows.emplace_back();
  floor.Level = TVPQGridLevel::glFloor;
  SetKeys(floor, key);
  // The owner is the item itself, not the input-method row shown above the floor.
  floor.Owner = &item;
  floor.IsTableInput = isTableInput;
  floor.AuditQty = auditQty;
  floor.ConfirmValue = auditQty;
  (isTableInput ? item.TableFloors : item.DrawingFloors).push_back(&floor);
  return floor;
}

TVPQResultRow& TVPQResultRows::AddChild(TVPQResultRow& owner, const std::string& key,
                                        double auditQty) {
  auto& child = FRows.emplace_back();
  // An owner of any level but glFloor yields a drawn element, so floors must come from AddFloor.
  child.Level =
      owner.Level == TVPQGridLevel::glFloor ? TVPQGridLevel::glElement : TVPQGridLevel::glEDO;
  SetKeys(child, key);
  child.Owner = &owner;
  child.IsTableInput = owner.IsTableInput;
  child.AuditQty = auditQty;
  child.ConfirmValue = auditQty;
  owner.Elements.push_back(&child);
  return child;
}

std::vector<TVPQResultRow*> TVPQResultRows::AllRows() const {
  std::vector<TVPQResultRow*> rows;
  for (auto* item : FItems) Walk(item, [&](TVPQResultRow& row) { rows.push_back(&row); });
  return rows;
}

TVPQRowsByKey RowsByKey(const std::vector<TVPQResultRow*>& items) {
  return MapBy(items, &TVPQResultRow::RowKey);
}

TVPQRowsByKey RowsByMarkKey(const std::vector<TVPQResultRow*>& items) {
  return MapBy(items, &TVPQResultRow::MarkKey);
}

}  // namespace vpq
