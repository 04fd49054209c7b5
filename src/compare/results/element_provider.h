#pragma once
// Turns one element-type group into the cell matrices of the element difference table.
// Every text is formatted once in BuildData; the getters only index. Until a BuildData
// succeeds (and after one fails) every getter answers empty.
//
// Layout, V visible quantities: columns 0 序号, 1 审核工程, 2 送审工程, 3 差异原因, five
// columns per quantity from 4, then 备注 and 附件 (5V + 6 columns). Rows: three title rows
// (four for rooms, whose row 0 names the finish kind of each run of quantities), then the
// element-type row and, depth-first, the visible floor, element and drawn-element rows.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compare/results/element_groups.h"
#include "compare/results/element_lookups.h"
#include "compare/results/filter_params.h"

namespace vpq::results {

inline constexpr char kElementBuildError[] = "构件汇总表数据构造出错";
inline constexpr std::int32_t kRoomEntType = 32;
inline constexpr std::int32_t kFinishKindCount = 7;

// One hit of SearchElements: the floor, the element's text and its row key.
struct TVPQElementHit {
  std::string Caption, SubItem, Key;
};

// What the room reasons ask of the room-finish relations of a run.
class IVPQRoomReasons {
 public:
  virtual ~IVPQRoomReasons() = default;
  // Record the finish elements and finish drawn elements with their reasons.
  virtual void AnalyzeSubmitted(const std::string& idTextA, const std::string& idTextB,
                                std::int32_t entTypeId, const std::string& reason) = 0;
  virtual void AnalyzeAudit(const std::string& edoIdsA, const std::string& edoIdsB,
                            std::int32_t entTypeId, const std::string& reason) = 0;
  // The reason of a room element or room drawn element; empty for none.
  virtual std::string PositionReason(const std::string& idTextA, const std::string& idTextB,
                                     const std::string& reason) = 0;
  virtual std::string RoomReason(const std::string& edoIdsA, const std::string& edoIdsB,
                                 const std::string& reason) = 0;
};

class TVPQEntReportQtyGridProvider {
 public:
  // Whether a report quantity is shown: (element type name, quantity name, quantity code).
  using TQtyShown = std::function<bool(const std::string&, const std::string&,
                                       const std::string&)>;
  // The element reason of a pair whose quantities differ: (work matched, ids A, ids B).
  using TElementReason =
      std::function<std::string(bool, const std::string&, const std::string&)>;

  TVPQEntReportQtyGridProvider(std::shared_ptr<zeb::IZEBModel> model, TQtyShown qtyShown);

  void AddGroup(std::unique_ptr<TVPQEntTypeCompareReportQtys> group);
  void ClearGroups();
  TVPQEntTypeCompareReportQtys* FindGroup(const std::string& entTypeName) const;
  const std::vector<std::pair<std::string, std::unique_ptr<TVPQEntTypeCompareReportQtys>>>&
  Groups() const {
    return FGroups;
  }
  void SetEntTypeGroup(TVPQEntTypeCompareReportQtys* group) { FGroup = group; }
  TVPQEntTypeCompareReportQtys* GetEntTypeGroup() const { return FGroup; }
  void SetFilterDescriptions(const TVPQFilterDescriptionContainer* container) {
    FFilterDescriptions = container;
  }
  void SetDiffFilterMode(bool diffMode) { FDiffFilterMode = diffMode; }

  // Raises EMXTException(kElementBuildError, -1) when anything inside fails.
  void BuildData(const std::string& entTypeName, const std::function<void()>& onFilter,
                 const std::function<void()>& onSort);
  bool IsBuilt() const { return FBuilt; }

  std::int32_t GetRowCount() const { return FBuilt ? FRowCount : 0; }
  std::int32_t GetColCount() const { return FBuilt ? FColCount : 0; }
  std::int32_t GetFixedRowCount() const;
  std::int32_t GetFixedColCount() const { return 4; }
  TVPQGridLevel GetRowLevel(std::int32_t row) const;
  const void* GetRowObject(std::int32_t row) const;
  std::int32_t IndexOfRowObject(const void* object) const;
  std::int32_t GetParentRow(std::int32_t row) const;
  std::string GetRowKey(std::int32_t row) const;
  std::int32_t GetQtyColumn(const std::string& qtyCode) const;
  std::string GetFinishQtyCode(std::int32_t slot) const;
  static std::string GetKeyPart(const std::string& qtyCode);
  std::string GetCellText(std::int32_t row, std::int32_t col) const;
  std::int32_t GetCellColor(std::int32_t row, std::int32_t col) const;
  std::int32_t GetCellMergeID(std::int32_t row, std::int32_t col) const;
  std::uint8_t GetCellFlag(std::int32_t row, std::int32_t col) const;
  void SetCellText(std::int32_t row, std::int32_t col, const std::string& text);
  void SetCellColor(std::int32_t row, std::int32_t col, std::int32_t color);
  void SetCellFlag(std::int32_t row, std::int32_t col, std::uint8_t flag);

  // The first drawn-element group holding the id on that side; side B also looks under
  // other element types.
  TVPQEDOCompareReportQtys* FindEDOGroup(bool sideA, const std::string& entTypeName,
                                         std::int32_t drawnElementId) const;
  // Elements of the shown group whose name of that side matches text (without case).
  void SearchElements(const std::string& text, bool sideA, bool wholeName,
                      std::vector<std::string>& keys, std::vector<TVPQElementHit>& items) const;
  void ApplyElementReasons(const TElementReason& analyze);
  // The same reasons worked out side by side, a thread for each analyzer given at most (an
  // analyzer is asked from one thread at a time).
  void ApplyElementReasons(const std::vector<TElementReason>& analyzers);
  // Finishes (types 33 to 39) feed the analyzer first, then rooms (32) take its answers.
  void ApplyRoomReasons(IVPQRoomReasons& analyzer, bool elementsOnly);
  // Doors, windows and openings: elements of every floor in name order.
  void SortGroups();

 private:
  bool Valid(std::int32_t row, std::int32_t col) const;
  void Build(const std::string& entTypeName, const std::function<void()>& onFilter,
             const std::function<void()>& onSort);
  void MarkVisibleQtys();
  void BuildMergeIDs(const std::vector<TVPQEntTypeRecord*>& visible);
  void FillCells(const std::vector<TVPQEntTypeRecord*>& visible);
  template <class R>
  void FillQty(std::int32_t row, const R& record, bool withFlag);
  template <class G>
  std::int32_t FillGroupRow(std::int32_t& row, const G& group, TVPQGridLevel level,
                            std::int32_t parent);

  std::shared_ptr<zeb::IZEBModel> FModel;
  TQtyShown FQtyShown;
  bool FBuilt = false;
  std::vector<std::pair<std::string, std::unique_ptr<TVPQEntTypeCompareReportQtys>>> FGroups;
  TVPQEntTypeCompareReportQtys* FGroup = nullptr;
  std::int32_t FRowCount = 0, FColCount = 0;
  std::vector<TVPQGridLevel> FLevels;
  std::unordered_map<std::string, std::int32_t> FQtyColumns;
  std::vector<std::vector<std::int32_t>> FMergeIDs;
  std::vector<std::vector<std::string>> FTexts;
  std::vector<std::vector<std::int32_t>> FColors;
  std::vector<std::vector<std::uint8_t>> FFlags;
  std::string FFinishQtyCodes[kFinishKindCount];
  std::vector<const void*> FRowObjects;
  std::unordered_set<std::string> FVisibleQtyCodes;
  const TVPQFilterDescriptionContainer* FFilterDescriptions = nullptr;
  TVPQMarkHash FMarkHash;
  TVPQRemarkHash FRemarkHash;
  std::vector<std::int32_t> FParentRows;
  bool FDiffFilterMode = true;
};

}  // namespace vpq::results
