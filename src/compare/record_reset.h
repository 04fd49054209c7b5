#pragma once

// Undoes the user's approvals, colour marks and remarks of one difference table at once: the
// rows held by the compare data pool get IsConfirmed false, ConfirmedQty back to the audited
// quantity, no mark and no remark. Only the rows in memory change; the grids refresh after.

namespace vpq {

class TVPQCompareDataPool;

class TVPQInitRecord {
 public:
  // The bill rows with both project rows, then the floor, element and drawn-element bill
  // rows of the drawn set, then the floor and element bill rows of the NM set (its
  // drawn-element rows keep their confirmations).
  static void ResetBillRecords(TVPQCompareDataPool& pool);
  static void ResetNormRecords(TVPQCompareDataPool& pool);
  // Every row of the element grid provider of the kind, down to the drawn elements.
  static void ResetEntTypeRecords(TVPQCompareDataPool& pool, bool isBill);
  // Marks and remarks of the summary rows of the kind; confirmations stay.
  static void ResetSummaryMarks(TVPQCompareDataPool& pool, bool isBill);
};

}  // namespace vpq
