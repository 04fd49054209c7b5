/*
 * Keeps the choices behind a report and turns them into parameters. Settings that belong to the
 * project are read from and written to rows of its model, while the selected report, the key sets
 * and the template folder live in members that Reset puts back to their defaults. The comparison
 * service extends Reset and GetParams by calling the base versions, and passes quantity questions
 * to its rules object together with the current report id.
 */
#include "report/report_view_state.h"

#include "base/file_utils.h"
#include "engine/record.h"
#include "engine/table.h"
#include "report/lur_engine.h"

namespace lur {

// Delegates to the deferring constructor and then resets. A derived service calls the deferring
// one directly, so Reset runs once, after its own members are set.
TORVAReportViewStateService::TORVAReportViewStateService(
    std::shared_ptr<zeb::IZEBModel> projectModel, std::shared_ptr<zeb::IZEBModel> sysInfo)
    : TORVAReportViewStateService(TDeferReset{}, std::move(projectModel), std::move(sysInfo)) {
  TORVAReportViewStateService::Reset();
}

TORVAReportViewStateService::TORVAReportViewStateService(
    TDeferReset, std::shared_ptr<zeb::IZEBModel> projectModel,
    std::shared_ptr<zeb::IZEBModel> sysInfo)
    : FModel(std::move(projectModel)), FSysInfo(std::move(sysInfo)) {
  // The tables are looked up once, here. Without a project model both stay nil, and the methods
  // that use them fall back to defaults or do nothing.
  if (FModel) {
    FProjSetting = FModel->FindTable("Business", "ProjSetting");
    FReportExtInfo = FModel->FindTable("Business", "ReportExtInfo");
  }
}

std::shared_ptr<zeb::IZEBRecord> TORVAReportViewStateService::ProjSetting() const {
  // The settings are the table's first row; further rows are ignored.
  return FProjSetting && FProjSetting->Count() > 0 ? FProjSetting->Item(0) : nullptr;
}

std::shared_ptr<zeb::IZEBRecord> TORVAReportViewStateService::ProjSetting(
    std::string_view field) const {
  // A project whose settings lack the field keeps the choice for the session only.
  auto row = ProjSetting();
  return row && row->HasField(field) ? row : nullptr;
}

bool TORVAReportViewStateService::IsPopSetReportRangeForm() const {
  auto row = ProjSetting("PopSetReportRangeForm");
  return row && row->GetAsBoolean("PopSetReportRangeForm");
}

void TORVAReportViewStateService::SetPopSetReportRangeForm(bool value) {
  if (auto row = ProjSetting("PopSetReportRangeForm"))
    row->SetAsBoolean("PopSetReportRangeForm", value);
}

void TORVAReportViewStateService::GetReportName(std::string& text) const {
  // An id of -1 stands for no selection; Reset selects DefaultReportID, here 0, instead.
  if (FReportID == -1 || !FSysInfo) return;
  auto dict = FSysInfo->FindTable("ReportDict");
  if (!dict) return;
  if (auto row = dict->ByID(FReportID)) text = row->GetAsString("Description");
}

std::shared_ptr<zeb::IZEBRecord> TORVAReportViewStateService::ExtInfoRow(int id) const {
  return FReportExtInfo ? FReportExtInfo->Locate("ReportID", base::Variant(id)) : nullptr;
}

int TORVAReportViewStateService::GetFitPageQty(int id) const {
  auto row = ExtInfoRow(id);
  return row ? row->GetAsInteger("FitPageQty") : 1;
}

void TORVAReportViewStateService::SetFitPageQty(int id, int count) {
  if (auto row = ExtInfoRow(id)) row->SetAsInteger("FitPageQty", count);
}

// Clears session state only: the range-form switch and the fit-page counts sit in project rows and
// keep their values.
void TORVAReportViewStateService::Reset() {
  FReportID = DefaultReportID();
  FFirstKeys.clear();
  FFlagged.clear();
  FSecondKeys.clear();
  // The trailing slash is required, because the report service joins folder and file name without
  // adding a separator. The same holds for SetTemplateFolder.
  FTemplateFolder = base::GetExePath() + "data/ReportMetaData/";
}

// One object is created on first use and emptied on each call, so earlier values are lost and
// everyone holding the pointer sees the new content.
std::shared_ptr<ILURParameters> TORVAReportViewStateService::GetParams() {
  if (!FParams) FParams = LUREngineUtils::GetEngine("")->CreateParameters();
  FParams->Clear();
  return FParams;
}

// The sets list what is left out, so empty sets let everything through. With flag set only
// FFlagged counts; otherwise a hit in either key set is enough to exclude. With "12" only in
// FSecondKeys, b = 12 is out of range without the flag and in range with it.
bool TORVAReportViewStateService::IsInRange(bool flag, const std::string& a, int b) const {
  if (flag) return !FFlagged.contains(std::to_string(b));
  return !FFirstKeys.contains(a) && !FSecondKeys.contains(std::to_string(b));
}

// ---- comparison ----

TVPQReportViewStateService::TVPQReportViewStateService(
    std::shared_ptr<zeb::IZEBModel> projectModel, std::uint8_t workMode,
    std::shared_ptr<const IVPQReportQtyRules> rules, std::shared_ptr<zeb::IZEBModel> sysInfo)
    : TORVAReportViewStateService(TDeferReset{}, std::move(projectModel), std::move(sysInfo)),
      FWorkMode(workMode),
      FRules(std::move(rules)) {
  // Has to follow the member initialisers, since the bill-quantity default is derived from
  // FWorkMode.
  TVPQReportViewStateService::Reset();
}

void TVPQReportViewStateService::Reset() {
  // Mode 1 starts with bill quantities off, every other mode with them on.
  FIsBillQtyForReport = FWorkMode != 1;
  FIsMeasureItem = false;
  FFurtherFlag = false;
  // Read back from the project, so a stored choice survives a reset; without the row or the field
  // it becomes false.
  auto row = ProjSetting("IsStatisticQtySeparately");
  FIsStatisticQtySeparately = row && row->GetAsBoolean("IsStatisticQtySeparately");
  FList1.clear();
  FList2.clear();
  TORVAReportViewStateService::Reset();
}

std::shared_ptr<ILURParameters> TVPQReportViewStateService::GetParams() {
  // The base call comes first because it clears the set; anything added before it would be lost.
  auto params = TORVAReportViewStateService::GetParams();
  params->Add("IsBillQtyForReport", kLURTypeBoolean).SetAsBoolean(FIsBillQtyForReport);
  params->Add("CurElementTypeID", kLURTypeInteger).SetAsInteger(FCurElementTypeID);
  params->Add("IsMeasureItem", kLURTypeBoolean).SetAsBoolean(FIsMeasureItem);
  params->Add("IsStatisticQtySeparately", kLURTypeBoolean).SetAsBoolean(FIsStatisticQtySeparately);
  return params;
}

void TVPQReportViewStateService::SetStatisticQtySeparately(bool value) {
  // The member is set even when the project can't store the value, so the parameters carry the
  // choice until the next Reset.
  FIsStatisticQtySeparately = value;
  if (auto row = ProjSetting("IsStatisticQtySeparately"))
    row->SetAsBoolean("IsStatisticQtySeparately", value);
}

// The rule questions all pass through here, so a service built without rules works until the first
// question and then raises instead of dereferencing nil.
const IVPQReportQtyRules& TVPQReportViewStateService::Rules() const {
  if (!FRules) throw ELUREngine("报表工程量规则不可用");
  return *FRules;
}

// Like the two questions below, it uses the report selected at the time of the call, so the answer
// may change after SetReportID.
int TVPQReportViewStateService::ReportQtyState(const std::string& entTypeName,
                                               const std::string& qtyName,
                                               const std::string& qtyCode) const {
  return Rules().ReportQtyState(entTypeName, qtyName, qtyCode, 2, ReportID(), *FModel);
}

bool TVPQReportViewStateService::QtyAppliesToEntType(int entTypeID) const {
  return Rules().QtyAppliesToEntType(entTypeID, ReportID());
}

bool TVPQReportViewStateService::IsExcludedReportQty(const std::string& entTypeName,
                                                     const std::string& qtyName) const {
  return Rules().IsExcludedReportQty(entTypeName, qtyName, ReportID());
}

}  // namespace lur
