#pragma once

// The rows of the bill and norm difference tables: each row pairs one compared record of the
// data pool's bill (norm) tree with its level and turns the record's fields into the table's
// cell texts. The column infos tell generic routines which columns hold quantities.
//
// The tree per item: the item, its drawing-input group (ModelA) and table-input group
// (ModelB), their floors, the floors' elements and the elements' drawn elements. The records
// carry no visibility flag of their own: the filters and the row binding share a
// TVPQWorkRowFlags that keeps the hidden records beside them.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "compare/compare_data_pool.h"
#include "compare/compare_records.h"
#include "compare/results/result_intf.h"

namespace vpq {

inline constexpr char kDrawingInputName[] = "绘图输入";
inline constexpr char kTableInputName[] = "表格输入";

// The record kinds of one table's tree.
template <bool Bill>
struct TVPQWorkTree;
template <>
struct TVPQWorkTree<true> {
  using Item = TVPQBillCompareWorkQtyRecord;
  using Model = TVPQModelCompareBQWorkQtyRecord;
  using Floor = TVPQFloorCompareBQWorkQtyRecord;
  using Ent = TVPQEntCompareBQWorkQtyRecord;
  using EDO = TVPQEDOCompareBQWorkQtyRecord;
  static constexpr TVPQGridLevel kItemLevel = TVPQGridLevel::glBill;
  static constexpr TVPQPoolArray kItems = TVPQPoolArray::Bill;
};
template <>
struct TVPQWorkTree<false> {
  using Item = TVPQNormCompareWorkQtyRecord;
  using Model = TVPQModelCompareWorkQtyRecord;
  using Floor = TVPQFloorCompareWorkQtyRecord;
  using Ent = TVPQEntCompareWorkQtyRecord;
  using EDO = TVPQEDOCompareWorkQtyRecord;
  static constexpr TVPQGridLevel kItemLevel = TVPQGridLevel::glNorm;
  static constexpr TVPQPoolArray kItems = TVPQPoolArray::Norm;
};

// The item records of a table, in the pool's stored order.
template <bool Bill>
std::vector<typename TVPQWorkTree<Bill>::Item*> WorkItems(TVPQCompareDataPool& pool) {
  using Item = typename TVPQWorkTree<Bill>::Item;
  auto& array = pool.Array(TVPQWorkTree<Bill>::kItems);
  std::vector<Item*> items;
  items.reserve(static_cast<std::size_t>(array.GetCount()));
  for (std::int32_t i = 0; i < array.GetCount(); ++i) items.push_back(array.template Item<Item>(i));
  return items;
}

// The hidden records of the bill and norm trees; every record not in it is visible.
class TVPQWorkRowFlags {
 public:
  bool IsVisible(const void* record) const { return !FHidden.contains(record); }
  void SetVisible(const void* record, bool visible) {
    if (visible)
      FHidden.erase(record);
    else
      FHidden.insert(record);
  }
  // The frames make everything visible before the filters run.
  void ShowAll() { FHidden.clear(); }

 private:
  std::unordered_set<const void*> FHidden;
};

// An element row's names of one side: the names of its drawn elements, each once, in the
// order they first appear (the element records keep no names of their own).
template <bool Bill>
std::string WorkElementName(const typename TVPQWorkTree<Bill>::Ent& ent, bool isAudited);

// One row of the bill (Bill true) or norm table. Record is owned by the pool; Item is the
// row's item record (the unit of the rows between the item and the drawn elements).
template <bool Bill>
class TVPQWorkQtyRowData {
 public:
  using TTree = TVPQWorkTree<Bill>;
  TVPQWorkQtyRowData(const void* record, TVPQGridLevel level, const void* item = nullptr)
      : Record(record), Level(level), Item(item) {}

  const void* Record;
  TVPQGridLevel Level;
  const void* Item;

  // Audited side: the item's code and name (bill: and features), the group's name, or the
  // floor's, element's or drawn element's name of the side.
  std::string GetSideText(bool isAudited) const;
  std::string GetFeatureText() const;
  std::string GetUnit() const;
  std::string GetQtyText(bool isAudited) const;
  std::string GetDifferenceText() const;
  std::string GetAmplitudeText() const;
  std::string GetConfirmedText() const;
  std::string GetAuditedText() const;
  std::string GetReasonText() const;
  std::string GetRemarkText() const;
  std::string GetTradeText() const;
  bool GetMeasureFlag() const;
  std::int32_t GetMarkColor() const;
  std::string GetRowKey() const;
  std::string GetMarkKey() const;
  // The row key inside the record (an empty text for an unknown level).
  std::string_view RowKeyRef() const;
  std::string GetAttachText() const;

  // The quantities the comparators and filters read; false for a level the table lacks.
  bool GetQuantities(double& audited, double& submitted) const;
};

using TVPQBillQtyRowData = TVPQWorkQtyRowData<true>;
using TVPQNormQtyRowData = TVPQWorkQtyRowData<false>;

// Which columns of a bill or norm grid hold quantities.
class IVPQResultGridColInfos {
 public:
  virtual ~IVPQResultGridColInfos() = default;
  virtual bool IsDiffCol(std::int32_t col) const = 0;
  virtual bool IsAmpCol(std::int32_t col) const = 0;
  virtual bool IsQtyCol(std::int32_t col) const = 0;
  virtual std::int32_t GetQtyColCount() const = 0;
  virtual std::int32_t GetColCount() const = 0;
  virtual std::int32_t GetFixedRowCount() const = 0;
};

// The two tables differ by one column (the bill table's 项目特征 before the unit).
class TVPQWorkQtyGridColInfos : public IVPQResultGridColInfos {
 public:
  explicit TVPQWorkQtyGridColInfos(bool isBill) : FShift(isBill ? 1 : 0) {}
  bool IsDiffCol(std::int32_t col) const override { return col == 6 + FShift; }
  bool IsAmpCol(std::int32_t col) const override { return col == 7 + FShift; }
  bool IsQtyCol(std::int32_t col) const override { return col >= 4 + FShift && col <= 7 + FShift; }
  std::int32_t GetQtyColCount() const override { return 4; }
  std::int32_t GetColCount() const override { return 14 + FShift; }
  std::int32_t GetFixedRowCount() const override { return 2; }

 private:
  std::int32_t FShift;
};

class TVPQBillQtyGridColInfos : public TVPQWorkQtyGridColInfos {
 public:
  TVPQBillQtyGridColInfos() : TVPQWorkQtyGridColInfos(true) {}
};
class TVPQNormQtyGridColInfos : public TVPQWorkQtyGridColInfos {
 public:
  TVPQNormQtyGridColInfos() : TVPQWorkQtyGridColInfos(false) {}
};

extern template std::string WorkElementName<true>(const TVPQEntCompareBQWorkQtyRecord&, bool);
extern template std::string WorkElementName<false>(const TVPQEntCompareWorkQtyRecord&, bool);
extern template class TVPQWorkQtyRowData<true>;
extern template class TVPQWorkQtyRowData<false>;

}  // namespace vpq
