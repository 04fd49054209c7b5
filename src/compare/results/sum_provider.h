#pragma once
// The total difference table by element type: one of six summary tables (group codes 8, 12,
// 16, 20, 24, 28) totals the element-type records of the element difference provider per
// element type and quantity. The audited column shows the confirmed values.
//
// The provider keeps copies of the source records (AllRecords): remarks, attachments and
// marks of the summary live in tables of their own ("SumEntTypeRemark", "SumEntTypeAttach",
// "SumEntTypeMark") and never reach the element difference data.
//
// Two layouts:
// - one row per quantity (codes 12 and 28): 8 columns 序号 工程量名称 审核工程量 送审工程量 量差
//   量差幅度 备注 附件, one title row; per element type a type row, then one row per quantity
//   (records sharing a title number add up in one row).
// - quantity columns (the other codes): 2 title rows; 序号, 构件类型, four columns per
//   quantity title, 备注, 附件; one row per element type and the total row 合计.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/report_qty_merger.h"
#include "compare/results/element_groups.h"

namespace zeb {
class IZEBModel;
}

namespace vpq::results {

class TVPQEntReportQtyGridProvider;

class TVPQEntReportQtyGridSumDataProvider {
 public:
  // Whether a report quantity is shown in a summary table: (element type name, quantity
  // name, quantity code, group code).
  using TQtyShown =
      std::function<bool(const std::string&, const std::string&, const std::string&, std::int32_t)>;
  using TGroupList = std::vector<std::unique_ptr<TVPQEntTypeCompareReportQtys>>;

  TVPQEntReportQtyGridSumDataProvider(std::shared_ptr<zeb::IZEBModel> model, TQtyShown qtyShown);
  // The summary's choices of shown quantities in the comparison model (display mode 0), else
  // the defaults of the system model that defaults() answers when asked (may be null).
  static TQtyShown ModelQtyShown(std::shared_ptr<zeb::IZEBModel> model,
                                 std::function<std::shared_ptr<zeb::IZEBModel>()> defaults);
  // The same with the defaults of the installed system model "SysInfo.ZEB".
  static TQtyShown InstalledQtyShown(std::shared_ptr<zeb::IZEBModel> model);
  // The installed system model whose defaults answer when the comparison has no choice of its
  // own; null when it cannot be loaded (then only the comparison's choices show quantities).
  static std::shared_ptr<zeb::IZEBModel> InstalledDefaults();

  // Selects the summary table; nothing is rebuilt.
  void SetGroupCode(std::int32_t code) { FGroupCode = code; }
  std::int32_t GetGroupCode() const { return FGroupCode; }
  // Codes 12 and 28 list one row per quantity; the others one row per element type.
  bool IsRowPerQty() const { return FGroupCode == 12 || FGroupCode == 28; }

  // fromSource: copy the source's records of the table's element types anew (the table
  // changed); false only regroups and refills (the order changed). onSort runs before the
  // quantity-column layout is filled. Raises EMXTException("构件汇总表数据构造出错", -1).
  void BuildData(const TVPQEntReportQtyGridProvider& source, bool fromSource,
                 const std::function<void()>& onSort);
  bool IsBuilt() const { return FBuilt; }

  std::int32_t GetRowCount() const { return FBuilt ? FRowCount : 0; }
  std::int32_t GetColCount() const { return FBuilt ? FColCount : 0; }
  std::int32_t GetFixedRowCount() const { return IsRowPerQty() ? 1 : 2; }
  std::int32_t GetFixedColCount() const { return IsRowPerQty() ? 1 : 2; }
  std::int32_t GetGroupCount() const { return static_cast<std::int32_t>(FGroups.size()); }
  std::int32_t GetTitleCount() const { return static_cast<std::int32_t>(FTitleOrder.size()); }
  // The element types shown; the sort controllers reorder this list.
  TGroupList& Groups() { return FGroups; }
  const TGroupList& Groups() const { return FGroups; }

  // What a row stands for: a record (quantity rows), a group (element-type rows of the
  // quantity-column layout) or nothing (titles, type rows of the other layout, the total).
  const void* GetRowObject(std::int32_t row) const;
  TVPQEntTypeRecord* GetRowRecord(std::int32_t row) const;
  TVPQEntTypeCompareReportQtys* GetRowGroup(std::int32_t row) const;

  // First column of a quantity title "name(unit)"; -1 for a title without columns.
  std::int32_t GetQtyTitleColumn(const std::string& title) const;
  // The quantity name of the block starting at col; empty when no block starts there.
  std::string GetQtyNameOfColumn(std::int32_t col) const;

  std::string GetCellText(std::int32_t row, std::int32_t col) const;
  std::int32_t GetCellColor(std::int32_t row, std::int32_t col) const;
  std::uint8_t GetCellFlag(std::int32_t row, std::int32_t col) const;
  std::int32_t GetCellMergeID(std::int32_t row, std::int32_t col) const;
  void SetCellText(std::int32_t row, std::int32_t col, const std::string& text);
  void SetCellColor(std::int32_t row, std::int32_t col, std::int32_t color);

 private:
  struct TRowObject {
    TVPQEntTypeCompareReportQtys* Group = nullptr;
    TVPQEntTypeRecord* Record = nullptr;
  };

  void Build(const TVPQEntReportQtyGridProvider& source, bool fromSource,
             const std::function<void()>& onSort);
  void CopyRecords(const TVPQEntReportQtyGridProvider& source);
  TVPQEntTypeRecord SummaryCopy(const TVPQEntTypeRecord& source) const;
  void Regroup();
  void NumberTitles();
  void Allocate();
  void BuildMergeIDs();
  void LoadRemarks();
  void LoadMarks();
  void FillRowPerQty();
  void FillQtyColumns();
  bool Valid(std::int32_t row, std::int32_t col) const;
  std::string& Text(std::int32_t row, std::int32_t col);
  double Number(std::int32_t row, std::int32_t col) const;

  std::shared_ptr<zeb::IZEBModel> FModel;
  TQtyShown FQtyShown;
  TVPQReportQtyMerger FMerger;
  bool FBuilt = false;
  std::int32_t FRowCount = 0, FColCount = 0;
  std::int32_t FGroupCode = -1;
  std::vector<std::pair<std::string, std::int32_t>> FTitleColumns;
  std::vector<TRowObject> FRowObjects;
  std::vector<std::vector<std::int32_t>> FMergeIDs;
  std::vector<std::vector<std::string>> FTexts;
  std::vector<std::vector<std::int32_t>> FColors;
  std::vector<std::vector<std::uint8_t>> FFlags;
  std::unordered_map<std::string, TVPQRemark> FRemarkEntries;
  std::unordered_map<std::string, TVPQMark> FMarkEntries;
  std::unique_ptr<TVPQEntTypeCompareReportQtys> FAllRecords;
  // Quantity titles in first-seen order with their order numbers.
  std::vector<std::pair<std::string, std::int32_t>> FTitleOrder;
  TGroupList FGroups;
};

}  // namespace vpq::results
