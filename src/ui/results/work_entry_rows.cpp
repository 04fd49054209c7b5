/*
 * Keeps an editable copy of the bill or norm records' entries and writes it back on request. Build
 * creates one row per record and Link fills it and remembers which record it belongs to; editors
 * then change the rows, and CopyBack moves the entries into the records. Rows and records are tied
 * by plain pointers, so the pool's records must stay in place from Build until the last CopyBack.
 */
#include "ui/results/work_entry_rows.h"

namespace vpq {

namespace {

// A template because the record types of the levels differ but share these field names. Only the
// entries go back; keys and audited quantities are never written.
template <class R>
void CopyInto(const TVPQResultRow& row, R& record) {
  record.ConfirmedQty = row.ConfirmValue;
  record.IsConfirmed = row.ConfirmChanged;
  record.Remark = row.Remark;
  record.Attachment = row.Attachment;
  record.MarkColor = row.MarkColor;
}

}  // namespace

// Stores the row's address in both lookups, so the tree must not move rows while more are added.
// The row's Level must already be set, as CopyBack picks its cast by it.
template <bool Bill>
template <class R>
TVPQResultRow& TVPQWorkEntryRows<Bill>::Link(TVPQResultRow& row, R& record) {
  // The editors look rows up by the keys the records are stored under.
  row.RowKey = row.MarkKey = row.ConfirmKey = record.Key;
  row.AuditQty = record.AuditQty;
  row.ConfirmValue = record.ConfirmedQty;
  row.ConfirmChanged = record.IsConfirmed;
  row.Remark = record.Remark;
  row.Attachment = record.Attachment;
  row.MarkColor = record.MarkColor;
  FByRecord[&record] = &row;
  FLinks.push_back({&row, {&record, row.Level}});
  return row;
}

template <bool Bill>
void TVPQWorkEntryRows<Bill>::Build(TVPQCompareDataPool& pool) {
  // Replacing the tree invalidates all rows handed out before, so both lookups are emptied with
  // it.
  FTree = TVPQResultRows();
  FByRecord.clear();
  FLinks.clear();
  for (auto* item : WorkItems<Bill>(pool)) {
    TVPQResultRow& row =
        Link(FTree.AddItem(TVPQWorkTree<Bill>::kItemLevel, item->Key, item->AuditQty), *item);
    row.IsMerged = item->Merged;
    row.MergedText = item->Code;
    row.IsMeasure = item->IsMeasureItem;
    row.Unit = item->Unit;
    // Adding the item already provides the two input-method rows; here they are only linked to
    // their records.
    Link(*row.DrawingInput, item->ModelA);
    Link(*row.TableInput, item->ModelB);
    for (const bool table : {false, true}) {
      auto& model = table ? item->ModelB : item->ModelA;
      for (auto* floor : model.Children) {
        TVPQResultRow& floorRow =
            Link(FTree.AddFloor(row, table, floor->Key, floor->AuditQty), *floor);
        floorRow.Unit = item->Unit;
        floorRow.IsMeasure = item->IsMeasureItem;
        for (auto* ent : floor->Children) {
          TVPQResultRow& entRow = Link(FTree.AddChild(floorRow, ent->Key, ent->AuditQty), *ent);
          entRow.Unit = item->Unit;
          entRow.IsMeasure = item->IsMeasureItem;
          // Drawn-element rows get no unit or measure flag from the item, unlike floors and
          // elements.
          for (auto* edo : ent->Children)
            Link(FTree.AddChild(entRow, edo->Key, edo->AuditQty), *edo);
        }
      }
    }
  }
}

template <bool Bill>
TVPQResultRow* TVPQWorkEntryRows<Bill>::Find(const void* record) const {
  const auto it = FByRecord.find(record);
  return it == FByRecord.end() ? nullptr : it->second;
}

// A row whose record is not mirrored yields a null entry, so positions still match the table's
// rows and callers must check for null.
template <bool Bill>
std::vector<TVPQResultRow*> TVPQWorkEntryRows<Bill>::RowsOf(
    const std::vector<TVPQWorkQtyRowData<Bill>>& rows) const {
  std::vector<TVPQResultRow*> list;
  list.reserve(rows.size());
  for (const auto& row : rows) list.push_back(Find(row.Record));
  return list;
}

template <bool Bill>
void TVPQWorkEntryRows<Bill>::CopyBack() const {
  using T = TVPQWorkTree<Bill>;
  for (const auto& [row, link] : FLinks) {
    // The record's type was erased to void*, so the stored level is the only guide to the right
    // cast. A new level needs its own case, or its entries are silently dropped.
    switch (link.Level) {
      case T::kItemLevel:
        CopyInto(*row, *static_cast<typename T::Item*>(link.Record));
        break;
      case TVPQGridLevel::glModel:
        CopyInto(*row, *static_cast<typename T::Model*>(link.Record));
        break;
      case TVPQGridLevel::glFloor:
        CopyInto(*row, *static_cast<typename T::Floor*>(link.Record));
        break;
      case TVPQGridLevel::glElement:
        CopyInto(*row, *static_cast<typename T::Ent*>(link.Record));
        break;
      case TVPQGridLevel::glEDO:
        CopyInto(*row, *static_cast<typename T::EDO*>(link.Record));
        break;
      default:
        break;
    }
  }
}

template class TVPQWorkEntryRows<true>;
template class TVPQWorkEntryRows<false>;

}  // namespace vpq
