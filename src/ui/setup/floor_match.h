#pragma once

// Floor matching ("楼层匹配"): which audit floors (side A) correspond to which submitted
// floors (side B). The relation is edited as a list of rows, each holding the floor ids of
// both sides; a default pairs floors of equal code; settings made by ticking floors of both
// sides take those floors out of other rows (splitting rows that get a hole); a check makes
// sure the rows cover both buildings from the base floor to the top without a gap; the rows
// are then written to the comparison model's Business.FloorRelation. The dialog drives
// TVPQFloorMatch; everything here is free of windows.

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zeb {
class IZEBModel;
}

namespace setup {

// In an id list: no floor here. An empty side is the list {kNoFloor}.
inline constexpr std::int32_t kNoFloor = -100000;

inline constexpr char kMsgFloorGap[] = "匹配关系中有断层，请重新构建匹配关系。";
inline constexpr char kMsgFloorsMissing[] = "缺少楼层，请继续添加楼层匹配关系。";
inline constexpr char kSideA[] = "审核工程";
inline constexpr char kSideB[] = "送审工程";

// One floor of a takeoff project.
struct THashObj {
  std::string Description;
  std::string Code;
  double StructuralElevation = 0;
  std::int32_t StartFloorNo = 0;
  std::int32_t StdFloorCount = 1;
};

// Floors by FloorID, plus the ids in table order.
struct TFloorIndex {
  std::unordered_map<std::int32_t, THashObj> ById;
  std::vector<std::int32_t> Order;
  const THashObj* Find(std::int32_t id) const;
};

// Every floor of Business.Floor, or only those of the main region (RegionID 0).
TFloorIndex ReadFloors(const zeb::IZEBModel& model, bool mainRegionOnly);

struct TLinkNode {
  std::vector<std::int32_t> FloorIDsA{kNoFloor};
  std::vector<std::int32_t> FloorIDsB{kNoFloor};
};
using TLinkList = std::vector<TLinkNode>;

// A row side's extent; kNoFloor where no floor of the index gives the value.
struct TFloorRange {
  std::int32_t FirstStartNo = kNoFloor, FirstStdCount = kNoFloor;
  std::int32_t LastStartNo = kNoFloor, LastStdCount = kNoFloor;
  bool HasFloor() const { return FirstStartNo != kNoFloor || LastStartNo != kNoFloor; }
};

// "1,2,3" → {1,2,3}; blanks are not separators, empty items are skipped, "" → {kNoFloor}.
// A non-number raises the conversion error.
std::vector<std::int32_t> ParseIds(const std::string& text);
// The real ids joined by ","; "" for an empty side.
std::string JoinIds(const std::vector<std::int32_t>& ids);

// The relation being edited over the floors of both takeoff projects.
class TLinkNodeOperation {
 public:
  TLinkNodeOperation(TFloorIndex floorsA, TFloorIndex floorsB);

  TLinkList Working;
  TLinkList Default;
  std::int32_t ErrorRow1 = -1, ErrorRow2 = -1;

  const TFloorIndex& FloorsA() const { return FFloorsA; }
  const TFloorIndex& FloorsB() const { return FFloorsB; }

  static void AddNode(TLinkList& list, const std::string& idsA, const std::string& idsB);
  // The row's first audit floor's start number (the first submitted one when it has no audit
  // floor); running when that floor is not in the index. Updates running.
  std::int32_t StartNo(const TLinkNode& node, std::int32_t& running) const;
  // Base floors first, then by start number.
  void Sort(TLinkList& list) const;
  bool PrecedesOnTie(const TLinkNode& candidate, const TLinkNode& minimum,
                     std::int32_t startNo) const;
  TFloorRange RangeA(const TLinkNode& node) const;
  TFloorRange RangeB(const TLinkNode& node) const;

  // Places a new row in the working list and takes its floors out of every other row,
  // splitting rows that are left with a hole and dropping rows left empty.
  void AddSetting(const std::string& idsA, const std::string& idsB);
  // True when the rows cover both sides without a gap up to the top floors; otherwise
  // message is set (and ErrorRow1/2 name the grid rows around a gap).
  bool CheckRelation(std::int32_t topStartNoA, std::int32_t topStartNoB, std::string& message);

 private:
  // Index in Working of the placed row, or -1 when it was not placed.
  int InsertSetting(const TLinkNode& node);
  // Takes the ids out of every row but the placed one; splits, compacts, drops empty rows.
  void ApplyTaken(int placed, const std::vector<std::int32_t>& takeA,
                  const std::vector<std::int32_t>& takeB);
  void InsertPart(const std::vector<std::int32_t>& idsA, const std::vector<std::int32_t>& idsB);

  TFloorIndex FFloorsA, FFloorsB;
};

// The dialog's state: the grid rows, the floors of the two trees and the operation.
class TVPQFloorMatch {
 public:
  // One grid row: number, audit names, audit ids, submitted names, submitted ids.
  using TGridRow = std::array<std::string, 5>;

  TVPQFloorMatch(zeb::IZEBModel& compareModel, const zeb::IZEBModel& modelA,
                 const zeb::IZEBModel& modelB);

  // Row 0 is the header.
  const std::vector<TGridRow>& Rows() const { return FRows; }
  std::int32_t RowCount() const { return static_cast<std::int32_t>(FRows.size()); }
  // Column 0 the number, 1 the audit names, 2 the submitted names; "" out of range.
  std::string CellValue(std::int32_t col, std::int32_t row) const;
  // Light yellow behind "-", red text on the rows of the last gap.
  bool CellIsEmptySide(std::int32_t col, std::int32_t row) const;
  bool RowIsError(std::int32_t row) const;

  // The floors the trees list, bottom to top: (FloorID, text).
  std::vector<std::pair<std::int32_t, std::string>> TreeFloors(bool sideA) const;

  // Ticked FloorIDs of each tree in tree order. False (after showing why) when the ticks of a
  // side are not contiguous; nothing changes then.
  bool AddSetting(const std::vector<std::int32_t>& tickedA,
                  const std::vector<std::int32_t>& tickedB);
  void RestoreDefault();
  // The selected grid rows: FirstSelectedRow is the first of them, and the ids of both sides
  // to tick come back.
  void SyncTrees(std::vector<std::int32_t> selectedRows, std::set<std::int32_t>& idsA,
                 std::set<std::int32_t>& idsB);
  std::int32_t FirstSelectedRow() const { return FFirstSelectedRow; }
  // The row to focus after a setting was added.
  std::int32_t FocusRowAfterSetting() const;

  // The check and, when it passes, the rewrite of Business.FloorRelation (not undoable).
  // False after showing the check's message.
  bool Save();

  TLinkNodeOperation& Operation() { return FOperation; }
  std::int32_t TopStartNoA() const { return FTopStartNoA; }
  std::int32_t TopStartNoB() const { return FTopStartNoB; }

 private:
  std::string NamesOf(const std::vector<std::int32_t>& ids, bool sideA) const;
  void RebuildGrid(const TLinkList& list);
  void BuildDefault();
  bool Contiguous(const std::vector<std::int32_t>& ticked, bool sideA, std::string& message) const;

  zeb::IZEBModel& FModel;
  TLinkNodeOperation FOperation;
  TFloorIndex FFormFloorsA, FFormFloorsB;
  std::vector<TGridRow> FRows;
  std::int32_t FFirstSelectedRow = 0;
  std::int32_t FTopStartNoA = 1, FTopStartNoB = 1;
};

}  // namespace setup
