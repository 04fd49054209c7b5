/*
 * Offers the comparison's bill, norm and element quantity rows to reports as tables of typed
 * columns. The tables point at row arrays held by the pool; Refresh has the pool recompute and
 * then takes the array again. BuildFields and GetCellValue are tied by position: the place of a
 * column in the first is its case number in the second, so both must change together. Bill and
 * norm rows share one template with a traits struct for their differences, while element rows have
 * their own table, which asks the view state what is visible.
 */
#include "report/vpq_report_data.h"

#include <cmath>

namespace lur {

namespace {

// A plain aggregate, so the column lists below can be written as nested braces.
struct TColumn {
  const char* Name;
  std::uint8_t Type;
  const char* DisplayName;
};

void AddColumns(std::vector<std::unique_ptr<TReportField>>& fields,
                std::initializer_list<TColumn> columns) {
  // Clearing first lets BuildFields run again without doubling the columns.
  fields.clear();
  for (auto& c : columns)
    fields.push_back(std::make_unique<TReportField>(c.Name, c.Type, c.DisplayName));
}

// What differs between bill and norm rows: where the pool keeps them, how they are
// recomputed, the captions and the name and code texts.
template <class TRow>
struct TWorkRows;

// The primary template is only declared, so using a row type without a specialisation fails to
// compile.
template <>
struct TWorkRows<vpq::TVPQBillCompareReportQtyRecord> {
  static constexpr const char* kNameCaption = "清单名称";
  static constexpr const char* kCodeCaption = "清单编码";
  static auto& Rows(IVPQReportDataPool& pool) { return pool.GetBillReportRows(); }
  static void Rebuild(IVPQReportDataPool& pool) { pool.RebuildBillReport(); }
  // The item's features follow its name on a line of their own.
  static std::string Name(const vpq::TVPQBillCompareReportQtyRecord& row) {
    // Description "Wall" with Features "C30" gives "Wall", a line break, two spaces and "C30";
    // empty features add no blank second line.
    return row.Features.empty() ? row.Description : row.Description + "\r\n  " + row.Features;
  }
  static const std::string& Code(const vpq::TVPQBillCompareReportQtyRecord& row) {
    return row.FullCode;
  }
};

template <>
struct TWorkRows<vpq::TVPQNormCompareReportQtyRecord> {
  static constexpr const char* kNameCaption = "定额名称";
  static constexpr const char* kCodeCaption = "定额编码";
  static auto& Rows(IVPQReportDataPool& pool) { return pool.GetNormReportRows(); }
  static void Rebuild(IVPQReportDataPool& pool) { pool.RebuildNormReport(); }
  static std::string Name(const vpq::TVPQNormCompareReportQtyRecord& row) {
    return row.Description;
  }
  static const std::string& Code(const vpq::TVPQNormCompareReportQtyRecord& row) {
    return row.Code;
  }
};

}  // namespace

template <class TRow>
TWorkCompareReportQtyData<TRow>::TWorkCompareReportQtyData(IVPQReportDataPool& pool,
                                                           std::shared_ptr<zeb::IZEBModel> model,
                                                           IORVAReportViewStateService* viewState)
    : TBaseData(viewState, std::move(model)), FPool(pool), FRows(&TWorkRows<TRow>::Rows(pool)) {
  // Virtual dispatch in a constructor does not reach classes derived from this one; the qualified
  // name makes plain which version runs.
  TWorkCompareReportQtyData::BuildFields();
}

template <class TRow>
void TWorkCompareReportQtyData<TRow>::BuildFields() {
  // Order matters here: "QtyA" is the sixth entry, so it is column 5 and GetCellValue fills it
  // from AuditQty, while "Qty_A", column 7, comes from CollectedQtyA.
  AddColumns(FFields, {{"Index", kLURTypeInteger, "排序字段"},
                       {"IsMeasureItem", kLURTypeBoolean, "是否措施"},
                       {"Name", kLURTypeText, TWorkRows<TRow>::kNameCaption},
                       {"Code", kLURTypeText, TWorkRows<TRow>::kCodeCaption},
                       {"SUnit", kLURTypeText, "单位"},
                       {"QtyA", kLURTypeFloat, "工程量A"},
                       {"QtyB", kLURTypeFloat, "工程量B"},
                       {"Qty_A", kLURTypeFloat, "工程量_A"},
                       {"Qty_B", kLURTypeFloat, "工程量_B"},
                       {"QtyAModified", kLURTypeFloat, "审定值"}});
}

template <class TRow>
void TWorkCompareReportQtyData<TRow>::Refresh() {
  // The rebuild comes before the array is taken, so later counts and cells come from the
  // recomputed rows.
  TWorkRows<TRow>::Rebuild(FPool);
  FRows = &TWorkRows<TRow>::Rows(FPool);
}

template <class TRow>
base::Variant TWorkCompareReportQtyData<TRow>::GetCellValue(int row, int column) const {
  // The at call throws for a row outside the array, a negative one included, because it converts
  // to a huge unsigned index. An unknown column is milder and gives an empty text.
  const auto& r = FRows->at(row);
  switch (column) {
    case 0:
      return base::Variant(r.ReportNo);
    case 1:
      return base::Variant(r.IsMeasureItem);
    case 2:
      return base::Variant(TWorkRows<TRow>::Name(r));
    case 3:
      return base::Variant(TWorkRows<TRow>::Code(r));
    case 4:
      return base::Variant(r.UnitText);
    case 5:
      return base::Variant(r.AuditQty);
    case 6:
      return base::Variant(r.SubmittedQty);
    case 7:
      return base::Variant(r.CollectedQtyA);
    case 8:
      return base::Variant(r.CollectedQtyB);
    case 9:
      return base::Variant(r.ConfirmedQty);
    default:
      return base::Variant(std::string());
  }
}

// The member bodies live in this source file, so both row types are instantiated here for other
// files to link against. A further row type needs a specialisation of TWorkRows and a line here.
template class TWorkCompareReportQtyData<vpq::TVPQBillCompareReportQtyRecord>;
template class TWorkCompareReportQtyData<vpq::TVPQNormCompareReportQtyRecord>;

// ---- element quantities ----

TEntCompareReportQtyData::TEntCompareReportQtyData(IVPQReportDataPool& pool,
                                                   std::shared_ptr<zeb::IZEBModel> model,
                                                   IORVAReportViewStateService* viewState)
    : TBaseData(viewState, std::move(model)), FPool(pool), FRows(&pool.GetEntReportRows()) {
  // IsRowVisible uses the result of the same cast without testing it, so a wrong kind of view
  // state has to be refused here. A null pointer also fails the cast and throws.
  if (!dynamic_cast<IVPQReportViewStateService*>(viewState))
    throw ELUREngine("构件报表数据需要对比报表视图状态");
  TEntCompareReportQtyData::BuildFields();
}

void TEntCompareReportQtyData::BuildFields() {
  AddColumns(FFields, {{"IsBQ", kLURTypeBoolean, "是否清单"},
                       {"Visible", kLURTypeBoolean, "是否显示"},
                       {"OwnerID", kLURTypeInteger, "父ID"},
                       {"ID", kLURTypeInteger, "ID"},
                       {"EntTypeName", kLURTypeText, "构件类型"},
                       {"EntTypeID", kLURTypeInteger, "构建类型ID"},
                       {"QtyName", kLURTypeText, "工程量名称"},
                       {"QtyCode", kLURTypeText, "工程量code"},
                       {"SUnit", kLURTypeText, "单位"},
                       {"QtyIndex", kLURTypeInteger, "工程量排序"},
                       {"CanCollected", kLURTypeBoolean, "是否汇总"},
                       {"QtyA", kLURTypeFloat, "工程量A"},
                       {"QtyB", kLURTypeFloat, "工程量B"},
                       {"Qty_A", kLURTypeFloat, "工程量_A"},
                       {"Qty_B", kLURTypeFloat, "工程量_B"},
                       {"QtyAModified", kLURTypeFloat, "审定值"},
                       {"GroupID", kLURTypeInteger, "分组ID"},
                       {"ExternalQtyName", kLURTypeText, "扩展工程量名称"},
                       {"ExternalQtyCode", kLURTypeText, "扩展工程量code"},
                       {"IsModified", kLURTypeBoolean, "是否修改过"}});
}

void TEntCompareReportQtyData::Refresh() {
  // The pool updates the element rows first, so cells read after the refresh show the approved
  // quantities it copies in.
  FPool.RefreshBillAndNorm();
  FRows = &FPool.GetEntReportRows();
}

// The record's unnamed members: Field3 is the shown flag, Field4 the owner id, Field6 the
// row id, Field11 and Field12 the extended quantity code and name.
base::Variant TEntCompareReportQtyData::GetCellValue(int row, int column) const {
  const auto& r = FRows->at(row);
  switch (column) {
    case 0:
      return base::Variant(r.IsBill);
    case 1:
      // IsRowVisible writes this flag, so the cell reflects the current view state only once the
      // row has been tested against it.
      return base::Variant(r.Field3);
    case 2:
      return base::Variant(r.Field4);
    case 3:
      return base::Variant(r.Field6);
    case 4:
      return base::Variant(r.ElementTypeName);
    case 5:
      return base::Variant(r.ElementTypeID);
    case 6: {
      // Room quantities get the part of their code before the colon as a prefix: code "Floor:Area"
      // with name "Area" reads "Floor: Area". If the code has no colon, find returns npos and the
      // whole code becomes the prefix.
      if (r.ElementTypeID != kRoomElementTypeID) return base::Variant(r.QtyName);
      return base::Variant(r.QtyCode.substr(0, r.QtyCode.find(':')) + ": " + r.QtyName);
    }
    case 7:
      return base::Variant(r.QtyCode);
    case 8:
      return base::Variant(r.Unit);
    case 9:
      return base::Variant(r.QtyOrder);
    case 10:
      return base::Variant(r.QtyAdds);
    case 11:
      return base::Variant(r.AuditQty);
    case 12:
      return base::Variant(r.SubmittedQty);
    case 13:
      return base::Variant(r.CollectedQtyA);
    case 14:
      return base::Variant(r.CollectedQtyB);
    case 15:
      return base::Variant(r.ConfirmedQty);
    case 16:
      return base::Variant(r.GroupNo);
    case 17:
      return base::Variant(r.Field12);
    case 18:
      return base::Variant(r.Field11);
    case 19:
      // Computed on each read, not stored. The difference counts in either direction: 10.0 against
      // 10.001 is unmodified, 10.0 against 10.002 is modified.
      return base::Variant(std::fabs(r.AuditQty - r.ConfirmedQty) > kModifiedTolerance);
    default:
      return base::Variant(std::string());
  }
}

// Although const, this writes to the pool's row, which the pointer to a non-const array allows.
// Other readers of that row see the answer of the latest test.
bool TEntCompareReportQtyData::IsRowVisible(int row) const {
  auto& r = FRows->at(row);
  auto* state = dynamic_cast<IVPQReportViewStateService*>(FViewState);
  // The tests stop at the first that fails. The last one compares two flags, so bill rows pass
  // while the view state reports bills, and norm rows pass while it does not.
  bool shown = state->ReportQtyState(r.ElementTypeName, r.Field12, r.Field11) != 0 &&
               state->QtyAppliesToEntType(r.ElementTypeID) &&
               r.IsBill == state->IsBillQtyForReport();
  r.Field3 = shown;
  return shown;
}

}  // namespace lur
