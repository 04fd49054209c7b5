#include "sample_quantities.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "projects/qty_store.h"

namespace samplegen {

namespace {

constexpr TSampleItem kItems[] = {
    {"SL", "数量", "010801001001", "木质门", "樘", "7-1", "木门制作安装"},
    {"CD", "长度", "010503002001", "矩形梁", "m", "5-20", "现浇矩形梁"},
    {"MJ", "面积", "011101001001", "水泥砂浆楼地面", "m2", "11-1", "水泥砂浆楼地面"}};

std::string Fixed3(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

TSampleQuantity QuantityOf(const TSampleElement& element) {
  const auto& p = element.Points;
  switch (element.Kind) {
    case TShapeKind::Point:
      return {"SL", 1, "1"};
    case TShapeKind::Line: {
      const double length = p.size() < 2 ? 0 : std::hypot(p[1].X - p[0].X, p[1].Y - p[0].Y) / 1000;
      return {"CD", length, Fixed3(length)};
    }
    case TShapeKind::Face: {
      double twice = 0;
      for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        twice += a.X * b.Y - b.X * a.Y;
      }
      const double area = std::abs(twice) / 2 / 1e6;
      return {"MJ", area, Fixed3(area)};
    }
  }
  return {};
}

const TSampleItem& SampleItemOf(const std::string& qtyCode) {
  for (const auto& item : kItems)
    if (qtyCode == item.QtyCode) return item;
  return kItems[0];
}

int SampleItemNumber(const std::string& qtyCode) {
  return static_cast<int>(&SampleItemOf(qtyCode) - kItems) + 1;
}

void PlantQuantityDifferences(TSamplePlan& plan) {
  std::map<std::string, bool> planted;
  for (const auto& p : plan.Planted) planted[p.Name] = true;
  for (const auto& e : plan.Elements) {
    if (e.Kind != TShapeKind::Line || e.ParentKey != 0 || planted.count(e.Name)) continue;
    // Only a name that is unique on its floor, so the element is found again by name.
    int same = 0;
    for (const auto& other : plan.Elements)
      same += other.FloorID == e.FloorID && other.Name == e.Name;
    if (same != 1) continue;
    const TSampleQuantity q = QuantityOf(e);
    plan.Planted.push_back(
        {"expression", e.FloorID, e.Name, q.Code, q.Expression, q.Expression + "+0.500"});
    return;
  }
}

void WriteQuantities(const zeb::IZEBModel& model, const TSamplePlan& plan, bool sideB,
                     const std::string& folder) {
  std::map<std::pair<int, std::string>, const TSampleElement*> byName;
  for (const auto& e : plan.Elements) byName.emplace(std::pair{e.FloorID, e.Name}, &e);
  std::map<std::pair<int, std::string>, const TPlanted*> expressions;
  for (const auto& p : plan.Planted)
    if (p.Kind == "expression") expressions[{p.FloorID, p.Name}] = &p;

  auto store = mxt::TMXTEDOQtyManagerFactory::CreateForBuild(kSampleSoftwareVersion);
  store->Open(folder + "/ProjData.Qty");
  mxt::TMXTEDOQtyStoreWriter writer(*store);
  auto draws = model.FindTable("Business", "ElementDrawObj");
  auto elements = model.FindTable("Business", "Element");
  for (int i = 0; i < draws->Count(); ++i) {
    auto draw = draws->Item(i);
    auto row = elements->ByID(draw->GetAsInteger("ElementID"));
    if (!row) continue;
    const std::pair key{row->GetAsInteger("FloorID"), row->GetAsString("Description")};
    const auto found = byName.find(key);
    if (found == byName.end()) continue;  // the region
    TSampleQuantity q = QuantityOf(*found->second);
    if (auto planted = expressions.find(key); sideB && planted != expressions.end()) {
      q.Expression = planted->second->B;
      q.Value += 0.5;
    }
    const std::int32_t edoID = draw->ID();
    const std::int32_t elementID = row->ID();
    const int workItem = SampleItemNumber(q.Code);
    for (bool isBill : {true, false}) {
      mxt::TMXTReportQtyRecord report;
      report.Id = edoID;
      report.Code = q.Code;
      report.Quantity = q.Value;
      report.Expression = q.Expression;
      report.HasExpression = true;
      writer.AddReportQty(isBill, report);
      writer.AddInternalQty(isBill, {edoID, q.Code, q.Value});
      writer.AddEDOQty(isBill, {edoID, workItem, q.Value, q.Expression, ""});
    }
    mxt::TMXTEntReportQtyRecord sum;
    sum.Id = elementID;
    sum.Code = q.Code;
    sum.Quantity = q.Value;
    sum.ElementTypeId = row->GetAsInteger("ElementTypeID");
    writer.AddEntReport(sum);
    mxt::TMXTEntBQWorkSumQtyRecord bill;
    bill.Code = SampleItemOf(q.Code).Code;
    bill.WorkQtyItemId = workItem;
    bill.Quantity = q.Value;
    bill.Counted = true;
    writer.AddEntBQWorkSum(elementID, bill);
    mxt::TMXTEntNormWorkSumQtyRecord norm;
    norm.Code = SampleItemOf(q.Code).NormCode;
    norm.WorkQtyItemId = workItem;
    norm.Quantity = q.Value;
    writer.AddEntNormWorkSum(elementID, norm);
  }
  store->Close();
}

void WriteInterfaceModel(zeb::IZEBEngine& engine, const zeb::IZEBModel& takeoff,
                         const std::string& folder) {
  auto model = engine.CreateModel(false);
  auto& fields = model->CreateDatabase("PCW")->CreateTable("BQItem")->Schema()->Fields();
  fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  fields.Add(zeb::TZEBFieldKind::fkNormalData, "Code", zeb::TZEBDataType::dtShortString);
  fields.Add(zeb::TZEBFieldKind::fkNormalData, "Description", zeb::TZEBDataType::dtShortString);
  fields.Add(zeb::TZEBFieldKind::fkNormalData, "Unit", zeb::TZEBDataType::dtShortString);
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("PCW", "BQItem");
  // Every bill item the side books, once, in the order first booked.
  std::map<std::string, bool> listed;
  for (const char* name : {"ElementBQWorkQtyItem", "ElementBQWorkItem", "NMElementBQWorkQtyItem"}) {
    auto rows = takeoff.FindTable("Business", name);
    for (int i = 0; rows && i < rows->Count(); ++i) {
      auto row = rows->Item(i);
      if (!listed.emplace(row->GetAsString("Code"), true).second) continue;
      auto record = table->NewRecord();
      record->SetID(static_cast<std::int32_t>(listed.size()));
      for (const char* field : {"Code", "Description", "Unit"})
        record->SetAsString(field, row->GetAsString(field));
      table->Append(record);
    }
  }
  engine.GetSaver()->Save(folder + "/PCWIntf.ZEB", *model);
}

}  // namespace samplegen
