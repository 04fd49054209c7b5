/*
 * Builds the inputs of a comparison report in code. ComparisonModel fills a model in memory,
 * ProjectOf opens it as a project, and ShippedSysInfo loads a second model from disk. TFakePool
 * hands out its own vectors by reference and counts rebuild calls, so a test can edit the rows and
 * then see which recomputations the report asked for. TFakeRules answers from two sets that start
 * empty, so a test narrows the report by adding to them. The disk helpers start from the running
 * program's path, not the working directory, and need Linux's /proc.
 */
#pragma once

// A comparison project for the report service tests: a project model with the settings the
// report parameters read, a report data pool holding a few rows of each kind, the quantity
// rules and the shipped system model with its report configuration.
//
//   Business.ProjInfo      Description "示例对比工程"
//   Business.AuthorInfo    Date "2026-12-01"
//   Business.ProjSetting   PopSetReportRangeForm, IsStatisticQtySeparately
//   Business.ReportExtInfo report 2 fits to 2 pages

#include <unistd.h>

#include <filesystem>
#include <set>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/base_project.h"
#include "report/report_view_state.h"
#include "report/vpq_report_data.h"
#include "report_fixture.h"

namespace lur::test {

// Sets up the schema but adds no row: integer key ID first, then the given fields in their order.
// The caller appends the row.
inline std::shared_ptr<IZEBTable> OneRowTable(
    IZEBDatabase& db, const std::string& name,
    const std::vector<std::pair<std::string, TZEBDataType>>& fields) {
  auto table = db.CreateTable(name);
  AddField(*table->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  for (auto& [field, type] : fields)
    AddField(*table->Schema(), TZEBFieldKind::fkNormalData, field, type, "");
  return table;
}

inline std::shared_ptr<IZEBModel> ComparisonModel() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto info = OneRowTable(*db, "ProjInfo", {{"Description", TZEBDataType::dtShortString}});
  auto author = OneRowTable(*db, "AuthorInfo", {{"Date", TZEBDataType::dtShortString}});
  auto setting = OneRowTable(*db, "ProjSetting",
                             {{"PopSetReportRangeForm", TZEBDataType::dtBoolean},
                              {"IsStatisticQtySeparately", TZEBDataType::dtBoolean}});
  auto ext =
      OneRowTable(*db, "ReportExtInfo",
                  {{"ReportID", TZEBDataType::dtInteger}, {"FitPageQty", TZEBDataType::dtInteger}});
  // The four schemas are complete before the model becomes Ready, and rows go in after it; a new
  // table belongs above this line.
  model->SetState(TZEBState::Ready);
  auto add = [](IZEBTable& table, std::vector<std::pair<std::string, base::Variant>> values) {
    auto row = table.NewRecord();
    // Count is read before the append, so the first row of a table gets ID 1 and the next gets 2.
    row->SetValue("ID", table.Count() + 1);
    for (auto& [name, value] : values) row->SetValue(name, value);
    table.Append(row);
  };
  add(*info, {{"Description", "示例对比工程"}});
  add(*author, {{"Date", "2026-12-01"}});
  // PopSetReportRangeForm gets no value here, so readers of it meet an unset field.
  add(*setting, {{"IsStatisticQtySeparately", false}});
  // The row's own ID is 1 while its ReportID is 2, so a lookup has to go by ReportID.
  add(*ext, {{"ReportID", 2}, {"FitPageQty", 2}});
  return model;
}

inline std::shared_ptr<orva::IORVABaseProject> ProjectOf(std::shared_ptr<IZEBModel> model) {
  auto project = std::make_shared<orva::TORVABaseProject>();
  project->OpenModel(std::move(model));
  return project;
}

// The shipped system model (build/bin/data/SysInfo.ZEB beside the test program).
inline std::shared_ptr<IZEBModel> ShippedSysInfo() {
  namespace fs = std::filesystem;
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  auto model = Engine()->CreateModel(false);
  model->Engine()->GetLoader()->Load((bin / "data" / "SysInfo.ZEB").string(), *model);
  model->SetState(TZEBState::Ready);
  return model;
}

inline std::string ShippedTemplateFolder() {
  namespace fs = std::filesystem;
  // Ends with a slash so that a file name can be appended directly.
  return (fs::read_symlink("/proc/self/exe").parent_path() / "data" / "ReportMetaData").string() +
         "/";
}

inline vpq::TVPQBillCompareReportQtyRecord BillRow(int no, std::string code, std::string name,
                                                   std::string features, double a, double b) {
  vpq::TVPQBillCompareReportQtyRecord row;
  row.ReportNo = no;
  row.FullCode = std::move(code);
  row.Description = std::move(name);
  row.Features = std::move(features);
  row.UnitText = "m3";
  row.AuditQty = a;
  row.SubmittedQty = b;
  // The confirmed quantity follows the audit side: for a 12.5 and b 12 it is 12.5.
  row.ConfirmedQty = a;
  return row;
}

inline vpq::TVPQEntCompareReportQtyRecord EntRow(bool bill, int typeID, std::string typeName,
                                                 std::string code, std::string name, double a,
                                                 double b) {
  vpq::TVPQEntCompareReportQtyRecord row;
  row.IsBill = bill;
  row.Field3 = true;
  row.ElementTypeID = typeID;
  row.ElementTypeName = std::move(typeName);
  // Copied here because the same strings are moved into Field11 and Field12 below; moving first
  // would leave QtyCode and QtyName with moved-from text.
  row.QtyCode = code;
  row.QtyName = name;
  row.Field11 = std::move(code);
  row.Field12 = std::move(name);
  row.Unit = "m3";
  row.AuditQty = a;
  row.SubmittedQty = b;
  row.ConfirmedQty = a;
  return row;
}

// The pool's rows live in it; the recomputations are counted.
class TFakePool : public IVPQReportDataPool {
 public:
  TFakePool() {
    // The differences have both signs, 12.5 - 12 = 0.5 and 8 - 8.25 = -0.25, and the second row
    // has empty features.
    Bill = {BillRow(0, "010502001001", "矩形柱", "C30", 12.5, 12),
            BillRow(1, "010503002001", "矩形梁", "", 8, 8.25)};
    vpq::TVPQNormCompareReportQtyRecord norm;
    norm.Code = "5-12";
    norm.Description = "现浇混凝土 柱";
    norm.UnitText = "10m3";
    norm.AuditQty = 1.25;
    norm.SubmittedQty = 1.2;
    Norm = {norm};
    // Type 15 stands before type 1 in both the bill and the non-bill half, so an order by type ID
    // cannot come from the input order. The bill rows repeat the quantities of the two bill items.
    Ent = {EntRow(true, 15, "梁", "TJ", "体积", 8, 8.25),
           EntRow(true, 1, "柱", "TJ", "体积", 12.5, 12),
           EntRow(false, 15, "梁", "TJ", "体积", 8.1, 8.2),
           EntRow(false, 1, "柱", "MBMJ", "模板面积", 40, 41)};
  }
  std::vector<vpq::TVPQBillCompareReportQtyRecord>& GetBillReportRows() override { return Bill; }
  std::vector<vpq::TVPQNormCompareReportQtyRecord>& GetNormReportRows() override { return Norm; }
  std::vector<vpq::TVPQEntCompareReportQtyRecord>& GetEntReportRows() override { return Ent; }
  void RebuildBillReport() override { ++BillRebuilds; }
  void RebuildNormReport() override { ++NormRebuilds; }
  // Counted in EntRefreshes, apart from the two rebuild counters; the rows stay as they are.
  void RefreshBillAndNorm() override { ++EntRefreshes; }

  std::vector<vpq::TVPQBillCompareReportQtyRecord> Bill;
  std::vector<vpq::TVPQNormCompareReportQtyRecord> Norm;
  std::vector<vpq::TVPQEntCompareReportQtyRecord> Ent;
  int BillRebuilds = 0, NormRebuilds = 0, EntRefreshes = 0;
};

// Every quantity shown and every element type in the report's set, but those named here.
class TFakeRules : public IVPQReportQtyRules {
 public:
  int ReportQtyState(const std::string&, const std::string& qtyName, const std::string&, int, int,
                     IZEBModel&) const override {
    // Matches the quantity's name, such as 体积, not its code: 0 hides it, 1 shows it.
    return HiddenQty.contains(qtyName) ? 0 : 1;
  }
  bool QtyAppliesToEntType(int entTypeID, int) const override {
    return !OutsideTypes.contains(entTypeID);
  }
  bool IsExcludedReportQty(const std::string&, const std::string&, int) const override {
    return false;
  }
  std::set<std::string> HiddenQty;
  std::set<int> OutsideTypes;
};

}  // namespace lur::test
