#pragma once

// The comparison's difference report rows as report tables: bill rows, norm rows and the
// quantity rows of each element type, read from the comparison's report data pool. The
// rows are the pool's own arrays (not copied); each table takes them again on Refresh,
// after asking the pool to recompute its kind of rows.

#include <memory>
#include <vector>

#include "compare/compare_records.h"
#include "report/lur_mxt_data_source.h"

namespace lur {

// What the report tables need of the comparison's report data pool: the three row arrays
// (shared, not copied; the element rows' shown flag is written by the row test) and the
// recomputations run before the rows are taken again.
class IVPQReportDataPool {
 public:
  virtual ~IVPQReportDataPool() = default;
  virtual std::vector<vpq::TVPQBillCompareReportQtyRecord>& GetBillReportRows() = 0;
  virtual std::vector<vpq::TVPQNormCompareReportQtyRecord>& GetNormReportRows() = 0;
  virtual std::vector<vpq::TVPQEntCompareReportQtyRecord>& GetEntReportRows() = 0;
  // Drop merged rows, clear merged-away flags, apply the key relations again.
  virtual void RebuildBillReport() = 0;
  virtual void RebuildNormReport() = 0;
  // Copy the approved quantities into the element rows.
  virtual void RefreshBillAndNorm() = 0;
};

// Element type id of rooms: their quantity codes carry the finish type before a colon.
inline constexpr int kRoomElementTypeID = 32;
// Quantity A and the audited value differ when further apart than this.
inline constexpr double kModifiedTolerance = 0.0015;

// Bill rows ("BillWorkCompareReportQty") and norm rows ("NormWorkCompareReportQty"): the
// same ten columns, with the bill's or the norm's captions for name and code. A row folded
// into a merged row is not shown. Defined for the two row types only.
template <class TRow>
class TWorkCompareReportQtyData : public TBaseData {
 public:
  TWorkCompareReportQtyData(IVPQReportDataPool& pool, std::shared_ptr<zeb::IZEBModel> model,
                            IORVAReportViewStateService* viewState);
  int RowCount() const override { return static_cast<int>(FRows->size()); }
  void BuildFields() override;
  void Refresh() override;
  base::Variant GetCellValue(int row, int column) const override;
  bool IsRowVisible(int row) const override { return !FRows->at(row).Flag2; }

 private:
  IVPQReportDataPool& FPool;
  std::vector<TRow>* FRows;
};

class TBillWorkCompareReportQtyData
    : public TWorkCompareReportQtyData<vpq::TVPQBillCompareReportQtyRecord> {
 public:
  using TWorkCompareReportQtyData::TWorkCompareReportQtyData;
};

class TNormWorkCompareReportQtyData
    : public TWorkCompareReportQtyData<vpq::TVPQNormCompareReportQtyRecord> {
 public:
  using TWorkCompareReportQtyData::TWorkCompareReportQtyData;
};

// Element quantity rows ("EntCompareReportQty"). A row is shown when the report shows its
// quantity, the report's quantity set applies to its element type and its kind (bill or
// norm) is the one the view state reports; the answer is stored in the row's shown flag.
// The view state must be a comparison view state (IVPQReportViewStateService).
class TEntCompareReportQtyData : public TBaseData {
 public:
  TEntCompareReportQtyData(IVPQReportDataPool& pool, std::shared_ptr<zeb::IZEBModel> model,
                           IORVAReportViewStateService* viewState);
  int RowCount() const override { return static_cast<int>(FRows->size()); }
  void BuildFields() override;
  void Refresh() override;
  base::Variant GetCellValue(int row, int column) const override;
  bool IsRowVisible(int row) const override;

 private:
  IVPQReportDataPool& FPool;
  std::vector<vpq::TVPQEntCompareReportQtyRecord>* FRows;
};

}  // namespace lur
