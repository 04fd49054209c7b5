/*
 * Puts the user-set fields of a difference table's rows back in place. The bill and norm resets
 * hand their record types and pool arrays to one shared routine, while the element-type reset
 * walks down the provider's tree and the summary reset clears marks and remarks only. Keys are not
 * written, so the arrays' key indexes stay valid.
 */
#include "compare/record_reset.h"

#include "compare/compare_data_pool.h"

namespace vpq {

namespace {

template <class TRow>
void ResetGroup(TRow& row) {
  row.IsConfirmed = false;
  row.ConfirmedQty = row.AuditQty;
  row.MarkColor = 0;
  row.Remark.clear();
}

// TRow must be the record type of the array's kind: Item raises on a mismatch, and arrays handled
// before that stay reset.
template <class TRow>
void ResetArray(TVPQCompareDataPool& pool, TVPQPoolArray which) {
  auto& array = pool.Array(which);
  for (std::int32_t i = 0; i < array.GetCount(); ++i) ResetGroup(*array.Item<TRow>(i));
}

template <class TItem, class TFloor, class TEnt, class TEDO>
void ResetWorkRecords(TVPQCompareDataPool& pool, TVPQPoolArray items, TVPQPoolArray floors,
                      TVPQPoolArray ents, TVPQPoolArray edos, TVPQPoolArray nmFloors,
                      TVPQPoolArray nmEnts) {
  auto& array = pool.Array(items);
  for (std::int32_t i = 0; i < array.GetCount(); ++i) {
    auto& item = *array.Item<TItem>(i);
    ResetGroup(item);
    // Each nested project row gets its confirmed quantity from its own audited quantity, not from
    // the item's.
    ResetGroup(item.ModelA);
    ResetGroup(item.ModelB);
  }
  ResetArray<TFloor>(pool, floors);
  ResetArray<TEnt>(pool, ents);
  ResetArray<TEDO>(pool, edos);
  ResetArray<TFloor>(pool, nmFloors);
  ResetArray<TEnt>(pool, nmEnts);
}

template <class TRecords>
void ResetAll(const TRecords& records) {
  for (const auto& item : records) ResetGroup(item->Rec);
}

}  // namespace

void TVPQInitRecord::ResetBillRecords(TVPQCompareDataPool& pool) {
  ResetWorkRecords<TVPQBillCompareWorkQtyRecord, TVPQFloorCompareBQWorkQtyRecord,
                   TVPQEntCompareBQWorkQtyRecord, TVPQEDOCompareBQWorkQtyRecord>(
      pool, TVPQPoolArray::Bill, TVPQPoolArray::FloorBill, TVPQPoolArray::EntBill,
      TVPQPoolArray::EDOBill, TVPQPoolArray::NMFloorBill, TVPQPoolArray::NMEntBill);
}

void TVPQInitRecord::ResetNormRecords(TVPQCompareDataPool& pool) {
  ResetWorkRecords<TVPQNormCompareWorkQtyRecord, TVPQFloorCompareWorkQtyRecord,
                   TVPQEntCompareWorkQtyRecord, TVPQEDOCompareWorkQtyRecord>(
      pool, TVPQPoolArray::Norm, TVPQPoolArray::FloorNorm, TVPQPoolArray::EntNorm,
      TVPQPoolArray::EDONorm, TVPQPoolArray::NMFloorNorm, TVPQPoolArray::NMEntNorm);
}

void TVPQInitRecord::ResetEntTypeRecords(TVPQCompareDataPool& pool, bool isBill) {
  // Each level has rows of its own beside its children, so resetting a type's rows does not reach
  // its floors, elements or drawn elements.
  for (const auto& type : pool.EntProvider(isBill).Groups()) {
    ResetAll(type.second->Records);
    for (const auto& floor : type.second->Children) {
      ResetAll(floor->Records);
      for (const auto& ent : floor->Children) {
        ResetAll(ent->Records);
        for (auto* edo : ent->Children) ResetAll(edo->Records);
      }
    }
  }
}

void TVPQInitRecord::ResetSummaryMarks(TVPQCompareDataPool& pool, bool isBill) {
  for (const auto& group : pool.SumProvider(isBill).Groups())
    for (const auto& row : group->Records) {
      // ResetGroup is not used here because it would also overwrite the confirmation and the
      // confirmed quantity.
      row->Rec.MarkColor = 0;
      row->Rec.Remark.clear();
    }
}

}  // namespace vpq
