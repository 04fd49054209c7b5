#pragma once

// The compared records: plain value rows that the comparison fills, the comparison quantity
// store keeps and the result grids and reports read. Side A is the audit project, side B the
// submitted one; a difference is never stored. Texts are UTF-8 in memory (GBK on disk).
//
// Every row the user can confirm carries the confirmation group: Remark, MarkColor (0: not
// marked), ConfirmedQty, IsConfirmed and BaseQty, where BaseQty is the row's AuditQty. Fields
// without a name of their own are filled by the comparison and carried unchanged; they are
// named after their position (FieldN in a numbered record, ItemN after the stored item,
// IntN / FlagN / TextN counted within the record otherwise).
//
// The drawn-element and element rows, which the result tree keeps a few of per drawn element,
// and the drawn-element work rows, one per work item of every compared pair, hold their texts
// as row texts (compare/row_text.h): a pointer each, shared by copies. A pair's rows repeat its
// floor, element and reason texts, and a work row carries its key three times.

#include <cstdint>
#include <string>
#include <vector>

#include "compare/row_text.h"

namespace vpq {

// ---- report-quantity rows ----

// One quantity of one compared pair of drawn elements (or of one unmatched drawn element).
// The result tree keeps one per quantity of every pair, so the fields are held grouped by
// kind, without gaps between them; the stored order is the codec's.
struct TVPQEDOCompareQtyRecord {
  std::int32_t GroupID = 0;
  std::int32_t Field2 = 0;
  std::int32_t Field3 = 0;
  std::int32_t FloorID = 0;
  std::int32_t FloorOrder = 0;
  std::int32_t Field10 = 0;
  std::int32_t ElementTypeID = 0;
  std::int32_t Field13 = 0;
  std::int32_t QtyID = 0;
  std::int32_t MarkColor = 0;
  std::int32_t ElementIDA = 0;
  std::int32_t ElementIDB = 0;
  std::int32_t SortNoA = 0;
  std::int32_t SortNoB = 0;
  double ConfirmedQty = 0;
  double AuditQty = 0;
  double SubmittedQty = 0;
  TVPQRowText FloorKey;
  TVPQRowText FloorTextA;
  TVPQRowText FloorTextB;
  TVPQRowText ElementTypeName;
  TVPQRowText ReasonText;
  TVPQRowText Key;
  TVPQRowText Remark;
  TVPQRowText QtyKey;
  TVPQRowText QtyName;
  TVPQRowText QtyUnit;
  TVPQRowText RowKey;
  TVPQRowText ConfirmKey;
  TVPQRowText EDOIDsA;
  TVPQRowText EDOTextsA;
  TVPQRowText ElementNameA;
  TVPQRowText CaptionA;
  TVPQRowText EDOIDsB;
  TVPQRowText EDOTextsB;
  TVPQRowText ElementNameB;
  TVPQRowText CaptionB;
  bool IsBill = false;
  bool Field14 = false;
  bool Field15 = false;
  bool IsOpening = false;
  bool Field17 = false;
  bool QtyAdds = false;
  bool IsConfirmed = false;
  bool operator==(const TVPQEDOCompareQtyRecord&) const = default;
};

// One quantity of one element; held as the drawn-element rows are. Element rows are made by
// every run from the drawn-element rows and never stored, so they hold only what is read.
struct TVPQElementCompareQtyRecord {
  std::int32_t QtyID = 0;
  std::int32_t MarkColor = 0;
  std::int32_t SortNoA = 0;
  std::int32_t SortNoB = 0;
  double ConfirmedQty = 0;
  double AuditQty = 0;
  double SubmittedQty = 0;
  TVPQRowText Key;
  TVPQRowText Remark;
  TVPQRowText QtyKey;
  TVPQRowText QtyName;
  TVPQRowText QtyUnit;
  TVPQRowText RowKey;
  TVPQRowText ConfirmKey;
  TVPQRowText ElementNameA;
  TVPQRowText CaptionA;
  TVPQRowText ElementIDA;
  TVPQRowText ElementNameB;
  TVPQRowText CaptionB;
  TVPQRowText ElementIDB;
  bool IsBill = false;
  bool QtyAdds = false;
  bool IsConfirmed = false;
  bool operator==(const TVPQElementCompareQtyRecord&) const = default;
};

// One quantity of one floor.
struct TVPQFloorCompareQtyRecord {
  std::int32_t Int1 = 0;
  bool IsBill = false;
  bool Flag1 = false;
  bool Flag2 = false;
  bool Flag3 = false;
  std::string Text1;
  std::string Key;
  std::string Remark;
  std::string FloorTextA;
  std::string FloorTextB;
  std::int32_t FloorOrder = 0;
  std::string FloorKey;
  std::string QtyKey;
  std::string QtyName;
  std::string QtyUnit;
  std::int32_t QtyID = 0;
  bool QtyAdds = false;
  std::string RowKey;
  std::int32_t MarkColor = 0;
  std::string ConfirmKey;
  double ConfirmedQty = 0;
  bool IsConfirmed = false;
  double AuditQty = 0;
  double SubmittedQty = 0;
  std::string Text2;
  bool operator==(const TVPQFloorCompareQtyRecord&) const = default;
};

// One quantity of one element type. QtyKey2 and QtyName2 are the second copies; QtyKey2 is
// the row's index key.
struct TVPQEntTypeCompareQtyRecord {
  std::int32_t Int1 = 0;
  std::int32_t GroupNo = 0;
  bool IsBill = false;
  bool Flag1 = false;
  bool Flag2 = false;
  bool Flag3 = false;
  std::string Text1;
  std::string Key;
  std::string Remark;
  std::string ElementTypeName;
  std::int32_t ElementTypeID = 0;
  std::int32_t Int2 = 0;
  std::string QtyKey;
  std::string QtyName;
  std::string QtyKey2;
  std::string QtyName2;
  std::string QtyUnit;
  std::int32_t QtyID = 0;
  bool QtyAdds = false;
  std::string RowKey;
  std::int32_t MarkColor = 0;
  std::string ConfirmKey;
  double ConfirmedQty = 0;
  bool IsConfirmed = false;
  double AuditQty = 0;
  double SubmittedQty = 0;
  std::string Text2;
  bool operator==(const TVPQEntTypeCompareQtyRecord&) const = default;
};

// ---- work-quantity rows ----
// A bill (norm) row holds two project rows, a project row its floor rows, a floor row its
// element rows and an element row its drawn-element rows. Children are pointers to records
// that the record arrays own; a record never frees its children.

// One bill or norm work item of one compared pair of drawn elements, or of one NM work
// quantity (IsNMItem). There is one for every work item of every pair: the fields are held
// grouped by kind, without gaps between them; the stored order is the codec's (it puts items
// 37 to 39 after 36).
struct TVPQEDOCompareBQWorkQtyRecord {
  std::int32_t Item1 = 0;
  std::int32_t DBID = 0;
  std::int32_t DBItemID = 0;
  std::int32_t Item14 = 0;
  std::int32_t FloorID = 0;
  std::int32_t FloorOrder = 0;
  std::int32_t Item21 = 0;
  std::int32_t ItemRef = 0;
  std::int32_t ElementTypeID = 0;
  std::int32_t MarkColor = 0;
  std::int32_t WorkItemIDA = 0;
  std::int32_t WorkItemIDB = 0;
  std::int32_t SortNoA = 0;
  std::int32_t SortNoB = 0;
  double ConfirmedQty = 0;
  double AuditQty = 0;
  double SubmittedQty = 0;
  TVPQRowText Code;
  TVPQRowText Description;
  TVPQRowText Item9;
  TVPQRowText Features;
  TVPQRowText Item11;
  TVPQRowText ItemKeyText;
  TVPQRowText Item15;
  TVPQRowText FloorKey;
  TVPQRowText FloorTextA;
  TVPQRowText FloorTextB;
  TVPQRowText Item26;
  TVPQRowText ReasonText;
  TVPQRowText Key;
  TVPQRowText Remark;
  TVPQRowText Item37;  // a copy of Key
  TVPQRowText Attachment;  // ids of the attached files, comma-separated
  TVPQRowText Unit;
  TVPQRowText Item35;  // a copy of Key
  TVPQRowText EDOIDsA;
  TVPQRowText EDOTextsA;
  TVPQRowText Item43;
  TVPQRowText Item44;
  TVPQRowText Item45;
  TVPQRowText EDOIDsB;
  TVPQRowText EDOTextsB;
  TVPQRowText Item50;
  TVPQRowText Item51;
  TVPQRowText Item52;
  TVPQRowText LastText;  // not stored
  std::uint8_t BQItemType = 0;
  bool FromSideA = false;
  bool IsNMItem = false;
  bool IsMeasureItem = false;
  bool Item24 = false;
  bool Item25 = false;
  bool Item28 = false;
  bool Item29 = false;  // cleared on the rows a new run keeps
  bool Item30 = false;  // such a row is dropped when a new run keeps the last results
  bool IsConfirmed = false;
  // Not stored: set on a row the collection made, cleared once the drawn-element comparison
  // analysed it (table-input rows never are); a loaded row gets it back from IsNMItem.
  bool NotAnalysed = false;
  bool operator==(const TVPQEDOCompareBQWorkQtyRecord&) const = default;
};

// Held as the bill rows are.
struct TVPQEDOCompareWorkQtyRecord {
  std::int32_t Item1 = 0;
  std::int32_t WorkQtyItemID = 0;
  std::int32_t DBID = 0;
  std::int32_t DBItemID = 0;
  std::int32_t NormItemType = 0;
  std::int32_t Item12 = 0;
  std::int32_t FloorID = 0;
  std::int32_t FloorOrder = 0;
  std::int32_t Item20 = 0;
  std::int32_t ItemRef = 0;
  std::int32_t ElementTypeID = 0;
  std::int32_t MarkColor = 0;
  std::int32_t SortNoA = 0;
  std::int32_t SortNoB = 0;
  double ConfirmedQty = 0;
  double AuditQty = 0;
  double SubmittedQty = 0;
  TVPQRowText Code;
  TVPQRowText Description;
  TVPQRowText Item10;
  TVPQRowText Item13;
  TVPQRowText ItemKeyText;
  TVPQRowText FloorKey;
  TVPQRowText FloorTextA;
  TVPQRowText FloorTextB;
  TVPQRowText Item25;
  TVPQRowText ReasonText;
  TVPQRowText Key;
  TVPQRowText Remark;
  TVPQRowText Attachment;  // ids of the attached files, comma-separated
  TVPQRowText Unit;
  TVPQRowText Item34;  // a copy of Key
  TVPQRowText Item36;  // a copy of Key
  TVPQRowText EDOIDsA;
  TVPQRowText EDOTextsA;
  TVPQRowText Item42;
  TVPQRowText Item43;
  TVPQRowText Item44;
  TVPQRowText EDOIDsB;
  TVPQRowText EDOTextsB;
  TVPQRowText Item48;
  TVPQRowText Item49;
  TVPQRowText Item50;
  TVPQRowText LastText;      // not stored
  bool FromSideA = false;
  bool IsNMItem = false;
  bool IsMeasureItem = false;
  bool Item23 = false;
  bool Item24 = false;
  bool Item27 = false;
  bool Item28 = false;  // cleared on the rows a new run keeps
  bool Item29 = false;  // such a row is dropped when a new run keeps the last results
  bool IsConfirmed = false;
  bool NotAnalysed = false;  // not stored; as on the bill rows
  bool operator==(const TVPQEDOCompareWorkQtyRecord&) const = default;
};

// The confirmation group of a work row above the drawn elements, and its children. There is
// one for every element of every work item: its texts are row texts, mostly empty (remark,
// attachment, codes) or taken over from the drawn-element rows (the element ids).
template <class TChild>
struct TVPQWorkQtyBranch {
  TVPQRowText Key;
  TVPQRowText Remark;
  std::int32_t MarkColor = 0;
  double ConfirmedQty = 0;
  bool IsConfirmed = false;
  double AuditQty = 0;  // BaseQty
  double SubmittedQty = 0;
  TVPQRowText Attachment;  // ids of the attached files, comma-separated
  std::vector<TChild*> Children;
  // Not stored: whether a drawn-element row below is booked on one side only, and the codes
  // the other side booked instead (comma list).
  bool MethodMismatch = false;
  TVPQRowText MatchedCodes;
};

// An element row adds the inputs of the element reason analysis.
template <class TChild>
struct TVPQEntWorkQtyBranch : TVPQWorkQtyBranch<TChild> {
  bool ReasonFlag = false;
  TVPQRowText ReasonText;
  TVPQRowText ReasonInput1;
  TVPQRowText ReasonInput2;
};

struct TVPQEntCompareBQWorkQtyRecord : TVPQEntWorkQtyBranch<TVPQEDOCompareBQWorkQtyRecord> {};
struct TVPQEntCompareWorkQtyRecord : TVPQEntWorkQtyBranch<TVPQEDOCompareWorkQtyRecord> {};
struct TVPQFloorCompareBQWorkQtyRecord : TVPQWorkQtyBranch<TVPQEntCompareBQWorkQtyRecord> {};
struct TVPQFloorCompareWorkQtyRecord : TVPQWorkQtyBranch<TVPQEntCompareWorkQtyRecord> {};
struct TVPQModelCompareBQWorkQtyRecord : TVPQWorkQtyBranch<TVPQFloorCompareBQWorkQtyRecord> {};
struct TVPQModelCompareWorkQtyRecord : TVPQWorkQtyBranch<TVPQFloorCompareWorkQtyRecord> {};

// One bill item; ModelA and ModelB are the project rows of side A and side B.
struct TVPQBillCompareWorkQtyRecord {
  bool Flag1 = false;
  bool IsMeasureItem = false;
  std::string MergedKey;
  bool Flag2 = false;
  bool Flag3 = false;
  bool Merged = false;
  bool Flag4 = false;
  std::string Key;
  std::string Remark;
  std::string Description;
  std::string Code;
  std::int32_t DBID = 0;
  std::int32_t DBItemID = 0;
  std::string Features;
  std::uint8_t BQItemType = 0;
  std::string Text1;
  std::int32_t Int1 = 0;
  std::string ReasonText;  // "做法不匹配" when the two sides' work items differ, else empty
  std::string Attachment;  // ids of the attached files, comma-separated
  std::int32_t Int2 = 0;
  std::string Unit;
  std::int32_t TradeID = 0;
  std::string TradeCode;  // the trade's name, the table shows its prefix
  std::string Text5;
  std::int32_t MarkColor = 0;
  std::string Text6;
  double ConfirmedQty = 0;
  bool IsConfirmed = false;
  double AuditQty = 0;
  std::string SeqTextA;
  double SubmittedQty = 0;
  std::string SeqTextB;
  TVPQModelCompareBQWorkQtyRecord ModelA;
  TVPQModelCompareBQWorkQtyRecord ModelB;
  std::string Text7;
  std::int32_t Int3 = 0;
  // Not stored: whether a row below is booked on one side only, the codes the other side
  // booked instead (comma list), and the automatic match remark.
  bool MethodMismatch = false;
  std::string MatchedCodes;
  std::string MatchText;
};

// One norm item.
struct TVPQNormCompareWorkQtyRecord {
  std::int32_t Int1 = 0;
  bool Flag1 = false;
  std::string MergedKey;
  bool Flag2 = false;
  bool Flag3 = false;
  bool Merged = false;
  bool Flag4 = false;
  std::string Key;
  std::string Remark;
  std::string Description;
  std::string Code;
  bool IsMeasureItem = false;
  std::int32_t DBID = 0;
  std::int32_t DBItemID = 0;
  std::uint8_t NormItemType = 0;
  std::int32_t Int2 = 0;
  bool Flag5 = false;
  std::string ReasonText;  // as on the bill item
  std::string Attachment;
  std::int32_t Int3 = 0;
  std::string Unit;
  std::int32_t TradeID = 0;
  std::string TradeCode;
  std::string Text4;
  std::int32_t MarkColor = 0;
  std::string Text5;
  std::int32_t Int4 = 0;
  double ConfirmedQty = 0;
  bool IsConfirmed = false;
  double AuditQty = 0;
  double SubmittedQty = 0;
  TVPQModelCompareWorkQtyRecord ModelA;
  TVPQModelCompareWorkQtyRecord ModelB;
  std::string Text6;
  std::string Text7;
  // Not stored: whether a row below is booked on one side only, the codes the other side
  // booked instead (comma list), and the automatic match remark.
  bool MethodMismatch = false;
  std::string MatchedCodes;
  std::string MatchText;
};

// ---- report rows ----

struct TVPQBillCompareReportQtyRecord {
  std::int32_t SeqNo = 0;
  std::int32_t DBID = 0;
  std::int32_t DBItemID = 0;
  std::uint8_t BQItemType = 0;
  std::int32_t ReportNo = 0;
  std::string MergedKey;
  bool IsMeasureItem = false;
  std::string Description;
  std::string FullCode;
  std::string UnitText;
  std::string Features;
  double AuditQty = 0;
  double SubmittedQty = 0;
  double CollectedQtyA = 0;
  double CollectedQtyB = 0;
  double ConfirmedQty = 0;
  bool MergedRow = false;  // not stored
  bool Flag2 = false;      // not stored
  bool operator==(const TVPQBillCompareReportQtyRecord&) const = default;
};

struct TVPQNormCompareReportQtyRecord {
  std::int32_t DBID = 0;
  std::int32_t DBItemID = 0;
  std::uint8_t NormItemType = 0;
  std::int32_t ReportNo = 0;
  std::string MergedKey;
  bool IsMeasureItem = false;
  std::string Description;
  std::string Code;
  std::string UnitText;
  double AuditQty = 0;
  double SubmittedQty = 0;
  double CollectedQtyA = 0;
  double CollectedQtyB = 0;
  double ConfirmedQty = 0;
  bool MergedRow = false;  // not stored
  bool Flag2 = false;      // not stored
  bool operator==(const TVPQNormCompareReportQtyRecord&) const = default;
};

struct TVPQEntCompareReportQtyRecord {
  std::string RowKey;
  bool IsBill = false;
  bool Field3 = false;
  std::int32_t Field4 = 0;
  std::int32_t GroupNo = 0;
  std::int32_t Field6 = 0;
  std::string ElementTypeName;
  std::int32_t ElementTypeID = 0;
  std::string QtyCode;
  std::string QtyName;
  std::string Field11;
  std::string Field12;
  std::string Unit;
  std::int32_t QtyOrder = 0;
  bool QtyAdds = false;
  double AuditQty = 0;
  double SubmittedQty = 0;
  double CollectedQtyA = 0;
  double CollectedQtyB = 0;
  double ConfirmedQty = 0;
  bool operator==(const TVPQEntCompareReportQtyRecord&) const = default;
};

// One element-type quantity as the first calculation gave it.
struct TVPQEntTypeOriginalReportQtyRecord {
  std::int32_t GroupIndex = 0;
  bool IsBill = false;
  std::string ElementTypeName;
  std::int32_t ElementTypeID = 0;
  std::string FloorKey;
  std::int32_t FloorOrder = 0;
  std::string Text1;
  std::int32_t Int1 = 0;
  std::int32_t FloorID = 0;
  std::string QtyKey;
  std::string QtyName;
  std::string QtyUnit;
  std::int32_t QtyID = 0;
  bool QtyAdds = false;
  std::string QtyKey2;
  std::string QtyName2;
  double AuditQty = 0;
  double SubmittedQty = 0;
  bool operator==(const TVPQEntTypeOriginalReportQtyRecord&) const = default;
};

// ---- collected work quantities of one takeoff project (not stored) ----

struct TMXTBQWorkQtyCollectedRecord {
  std::string Text1;
  std::int32_t Int1 = 0;
  std::string Text2;
  std::int32_t FloorID = 0;
  std::int32_t Int2 = 0;
  std::int32_t DBID = 0;
  std::int32_t DBItemID = 0;
  std::uint8_t BQItemType = 0;
  std::int32_t SeqNo = 0;
  std::string Key;
  bool IsMeasureItem = false;
  std::string Text3;
  std::string Description;
  std::string FullCode;
  std::string UnitText;
  double Quantity = 0;
  std::int32_t Int3 = 0;
  bool Flag1 = false;
  bool operator==(const TMXTBQWorkQtyCollectedRecord&) const = default;
};

struct TMXTNormWorkQtyCollectedRecord {
  std::string Text1;
  std::int32_t Int1 = 0;
  std::string Text2;
  std::int32_t FloorID = 0;
  std::int32_t Int2 = 0;
  std::int32_t DBID = 0;
  std::int32_t DBItemID = 0;
  std::uint8_t NormItemType = 0;
  std::int32_t SeqNo = 0;
  std::string Key;
  bool IsMeasureItem = false;
  std::string Description;
  std::string Code;
  std::string UnitText;
  double Quantity = 0;
  std::int32_t Int3 = 0;
  bool Flag1 = false;
  bool operator==(const TMXTNormWorkQtyCollectedRecord&) const = default;
};

using TVPQEDOCompareQtyRecordDynArray = std::vector<TVPQEDOCompareQtyRecord>;
using TVPQEDOCompareBQWorkQtyRecordDynArray = std::vector<TVPQEDOCompareBQWorkQtyRecord>;
using TVPQEDOCompareWorkQtyRecordDynArray = std::vector<TVPQEDOCompareWorkQtyRecord>;
using TVPQBillCompareReportQtyRecordDynArray = std::vector<TVPQBillCompareReportQtyRecord>;
using TVPQNormCompareReportQtyRecordDynArray = std::vector<TVPQNormCompareReportQtyRecord>;
using TVPQEntCompareReportQtyRecordDynArray = std::vector<TVPQEntCompareReportQtyRecord>;
using TVPQEntTypeOriginalReportQtyRecordDynArray = std::vector<TVPQEntTypeOriginalReportQtyRecord>;

}  // namespace vpq
