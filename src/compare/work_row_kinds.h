#pragma once

// The bill and norm work rows side by side for code that treats both alike: their record
// types, the pool arrays that hold them, and the roles of their drawn-element rows' unnamed
// fields, in one place. In stored order: the same-expression flag (per row, then the group's
// value), the work-mismatch flag and the candidate codes side by side before the reason text;
// after it the three merge flags; then per side the element ids, names and display texts.

#include "compare/compare_data_pool.h"
#include "compare/compare_records.h"

namespace vpq::detail {

template <bool IsBill>
struct TWorkKind;

template <>
struct TWorkKind<true> {
  using TItem = TVPQBillCompareWorkQtyRecord;
  using TFloor = TVPQFloorCompareBQWorkQtyRecord;
  using TEnt = TVPQEntCompareBQWorkQtyRecord;
  using TEDO = TVPQEDOCompareBQWorkQtyRecord;
  static constexpr TVPQPoolArray kEDOs = TVPQPoolArray::EDOBill;
  static constexpr TVPQPoolArray kNMEDOs = TVPQPoolArray::NMEDOBill;
  static constexpr TVPQPoolArray kEnts = TVPQPoolArray::EntBill;
  static constexpr TVPQPoolArray kNMEnts = TVPQPoolArray::NMEntBill;
  static constexpr TVPQPoolArray kFloors = TVPQPoolArray::FloorBill;
  static constexpr TVPQPoolArray kNMFloors = TVPQPoolArray::NMFloorBill;
  static constexpr TVPQPoolArray kItems = TVPQPoolArray::Bill;
  // Bill rows of a measure item in "项" count 1 on every level.
  static constexpr bool kLumpSumRule = true;
  // A member row that a merged row absorbed; kept hidden for a later split.
  static bool& MergedAway(TEDO& row) { return row.Item29; }
  // A row made by a merge.
  static bool& Merged(TEDO& row) { return row.Item30; }
  static bool& ModelledMerge(TEDO& row) { return row.Item28; }
  static std::int32_t TradeID(const TEDO& row) { return row.Item14; }
  static std::int32_t& TradeID(TEDO& row) { return row.Item14; }
  static const TVPQRowText& TradeName(const TEDO& row) { return row.Item15; }
  static TVPQRowText& TradeName(TEDO& row) { return row.Item15; }
  static const TVPQRowText& QtyExpr(const TEDO& row) { return row.Item9; }
  static TVPQRowText& QtyExpr(TEDO& row) { return row.Item9; }
  static bool SameQtyExpr(const TEDO& row) { return row.Item24; }
  static bool& SameQtyExpr(TEDO& row) { return row.Item24; }
  static bool WorkMismatch(const TEDO& row) { return row.Item25; }
  static bool& WorkMismatch(TEDO& row) { return row.Item25; }
  static TVPQRowText& WorkCodes(TEDO& row) { return row.Item26; }
  static TVPQRowText& ElementIDs(TEDO& row, bool sideA) { return sideA ? row.Item43 : row.Item50; }
  static TVPQRowText& Names(TEDO& row, bool sideA) { return sideA ? row.Item44 : row.Item51; }
  static const TVPQRowText& Names(const TEDO& row, bool sideA) {
    return sideA ? row.Item44 : row.Item51;
  }
  static TVPQRowText& Display(TEDO& row, bool sideA) { return sideA ? row.Item45 : row.Item52; }
  static const TVPQRowText& Display(const TEDO& row, bool sideA) {
    return sideA ? row.Item45 : row.Item52;
  }
  // The two stored copies of the row's key.
  static void CopyKey(TEDO& row) { row.Item35 = row.Item37 = row.Key; }
};

template <>
struct TWorkKind<false> {
  using TItem = TVPQNormCompareWorkQtyRecord;
  using TFloor = TVPQFloorCompareWorkQtyRecord;
  using TEnt = TVPQEntCompareWorkQtyRecord;
  using TEDO = TVPQEDOCompareWorkQtyRecord;
  static constexpr TVPQPoolArray kEDOs = TVPQPoolArray::EDONorm;
  static constexpr TVPQPoolArray kNMEDOs = TVPQPoolArray::NMEDONorm;
  static constexpr TVPQPoolArray kEnts = TVPQPoolArray::EntNorm;
  static constexpr TVPQPoolArray kNMEnts = TVPQPoolArray::NMEntNorm;
  static constexpr TVPQPoolArray kFloors = TVPQPoolArray::FloorNorm;
  static constexpr TVPQPoolArray kNMFloors = TVPQPoolArray::NMFloorNorm;
  static constexpr TVPQPoolArray kItems = TVPQPoolArray::Norm;
  static constexpr bool kLumpSumRule = false;
  static bool& MergedAway(TEDO& row) { return row.Item28; }
  static bool& Merged(TEDO& row) { return row.Item29; }
  static bool& ModelledMerge(TEDO& row) { return row.Item27; }
  static std::int32_t TradeID(const TEDO& row) { return row.Item12; }
  static std::int32_t& TradeID(TEDO& row) { return row.Item12; }
  static const TVPQRowText& TradeName(const TEDO& row) { return row.Item13; }
  static TVPQRowText& TradeName(TEDO& row) { return row.Item13; }
  static const TVPQRowText& QtyExpr(const TEDO& row) { return row.Item10; }
  static TVPQRowText& QtyExpr(TEDO& row) { return row.Item10; }
  static bool SameQtyExpr(const TEDO& row) { return row.Item23; }
  static bool& SameQtyExpr(TEDO& row) { return row.Item23; }
  static bool WorkMismatch(const TEDO& row) { return row.Item24; }
  static bool& WorkMismatch(TEDO& row) { return row.Item24; }
  static TVPQRowText& WorkCodes(TEDO& row) { return row.Item25; }
  static TVPQRowText& ElementIDs(TEDO& row, bool sideA) { return sideA ? row.Item42 : row.Item48; }
  static TVPQRowText& Names(TEDO& row, bool sideA) { return sideA ? row.Item43 : row.Item49; }
  static const TVPQRowText& Names(const TEDO& row, bool sideA) {
    return sideA ? row.Item43 : row.Item49;
  }
  static TVPQRowText& Display(TEDO& row, bool sideA) { return sideA ? row.Item44 : row.Item50; }
  static const TVPQRowText& Display(const TEDO& row, bool sideA) {
    return sideA ? row.Item44 : row.Item50;
  }
  static void CopyKey(TEDO& row) { row.Item34 = row.Item36 = row.Key; }
};

// Every drawn-element row of both sets, in array order.
template <class K, class F>
void ForEachEDO(TVPQCompareDataPool& pool, F&& visit) {
  for (auto which : {K::kEDOs, K::kNMEDOs}) {
    auto& rows = pool.Array(which);
    for (std::int32_t i = 0; i < rows.GetCount(); ++i)
      visit(*rows.template Item<typename K::TEDO>(i));
  }
}

}  // namespace vpq::detail
