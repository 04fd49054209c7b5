#include "report/vpq_report_data.h"

#include <cmath>

namespace lur {

namespace {

struct TColumn {
  const char* Name;
  std::uint8_t Type;
  const char* DisplayName;
};

void AddColumns(std::vector<std::unique_ptr<TReportField>>& fields,
                std::initializer_list<TColumn> columns) {
  fields.clear();
  for (auto& c : columns)
    fields.push_back(std::make_unique<TReportField>(c.Name, c.Type, c.DisplayName));
}

// The ten columns of bill and norm rows; the name and code captions differ.
void AddWorkColumns(std::vector<std::unique_ptr<TReportField>>& fields, const char* nameCaption,
                    const char* codeCaption) {
  AddColumns(fields, {{"Index", kLURTypeInteger, "排序字段"},
                      {"IsMeasureItem", kLURTypeBoolean, "是否措施"},
                      {"Name", kLURTypeText, nameCaption},
                      {"Code", kLURTypeText, codeCaption},
                      {"SUnit", kLURTypeText, "单位"},
                      {"QtyA", kLURTypeFloat, "工程量A"},
                      {"QtyB", kLURTypeFloat, "工程量B"},
                      {"Qty_A", kLURTypeFloat, "工程量_A"},
                      {"Qty_B", kLURTypeFloat, "工程量_B"},
                      {"QtyAModified", kLURTypeFloat, "审定值"}});
}

// Bill and norm rows share every column but the name.
template <class TRow>
base::Variant WorkCell(const TRow& row, int column, const std::string& name,
                       const std::string& code) {
  switch (column) {
    case 0:
      return base::Variant(row.ReportNo);
    case 1:
      return base::Variant(row.IsMeasureItem);
    case 2:
      return base::Variant(name);
    case 3:
      return base::Variant(code);
    case 4:
      return base::Variant(row.UnitText);
    case 5:
      return base::Variant(row.AuditQty);
    case 6:
      return base::Variant(row.SubmittedQty);
    case 7:
      return base::Variant(row.CollectedQtyA);
    case 8:
      return base::Variant(row.CollectedQtyB);
    case 9:
      return base::Variant(row.ConfirmedQty);
    default:
      return base::Variant(std::string());
  }
}

}  // namespace

// ---- bill ----

TBillWorkCompareReportQtyData::TBillWorkCompareReportQtyData(IVPQReportDataPool& pool,
                                                             std::shared_ptr<zeb::IZEBModel> model,
                                                             IORVAReportViewStateService* viewState)
    : TBaseData(viewState, std::move(model)), FPool(pool), FRows(&pool.GetBillReportRows()) {
  TBillWorkCompareReportQtyData::BuildFields();
}

void TBillWorkCompareReportQtyData::BuildFields() {
  AddWorkColumns(FFields, "清单名称", "清单编码");
}

void TBillWorkCompareReportQtyData::Refresh() {
  FPool.RebuildBillReport();
  FRows = &FPool.GetBillReportRows();
}

base::Variant TBillWorkCompareReportQtyData::GetCellValue(int row, int column) const {
  const auto& r = FRows->at(row);
  std::string name = r.Description;
  if (!r.Features.empty()) name += "\r\n  " + r.Features;
  return WorkCell(r, column, name, r.FullCode);
}

bool TBillWorkCompareReportQtyData::IsRowVisible(int row) const {
  return !FRows->at(row).Flag2;
}

// ---- norm ----

TNormWorkCompareReportQtyData::TNormWorkCompareReportQtyData(IVPQReportDataPool& pool,
                                                             std::shared_ptr<zeb::IZEBModel> model,
                                                             IORVAReportViewStateService* viewState)
    : TBaseData(viewState, std::move(model)), FPool(pool), FRows(&pool.GetNormReportRows()) {
  TNormWorkCompareReportQtyData::BuildFields();
}

void TNormWorkCompareReportQtyData::BuildFields() {
  AddWorkColumns(FFields, "定额名称", "定额编码");
}

void TNormWorkCompareReportQtyData::Refresh() {
  FPool.RebuildNormReport();
  FRows = &FPool.GetNormReportRows();
}

base::Variant TNormWorkCompareReportQtyData::GetCellValue(int row, int column) const {
  const auto& r = FRows->at(row);
  return WorkCell(r, column, r.Description, r.Code);
}

bool TNormWorkCompareReportQtyData::IsRowVisible(int row) const {
  return !FRows->at(row).Flag2;
}

// ---- element quantities ----

TEntCompareReportQtyData::TEntCompareReportQtyData(IVPQReportDataPool& pool,
                                                   std::shared_ptr<zeb::IZEBModel> model,
                                                   IORVAReportViewStateService* viewState)
    : TBaseData(viewState, std::move(model)), FPool(pool), FRows(&pool.GetEntReportRows()) {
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
      return base::Variant(std::fabs(r.AuditQty - r.ConfirmedQty) > kModifiedTolerance);
    default:
      return base::Variant(std::string());
  }
}

bool TEntCompareReportQtyData::IsRowVisible(int row) const {
  auto& r = FRows->at(row);
  auto* state = dynamic_cast<IVPQReportViewStateService*>(FViewState);
  bool shown = state->ReportQtyState(r.ElementTypeName, r.Field12, r.Field11) != 0 &&
               state->QtyAppliesToEntType(r.ElementTypeID) &&
               r.IsBill == state->IsBillQtyForReport();
  r.Field3 = shown;
  return shown;
}

}  // namespace lur
