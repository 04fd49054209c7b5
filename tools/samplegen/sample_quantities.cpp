#include "sample_quantities.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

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

namespace {
constexpr int kWall = 0, kFloorFinish = 33;
constexpr TSampleQtyName kPropertyQuantities[] = {{kWall, "TJ", "体积", "m3"},
                                                  {kFloorFinish, "KLMJ", "块料面积", "m2"}};
}  // namespace

std::vector<TSampleQtyName> PropertyQuantityNamesOf(int typeID) {
  std::vector<TSampleQtyName> names;
  for (const auto& name : kPropertyQuantities)
    if (name.TypeID == typeID) names.push_back(name);
  return names;
}

std::vector<TSampleQuantity> PropertyQuantitiesOf(const TSampleElement& element,
                                                  const TSamplePlan& plan) {
  std::vector<TSampleQuantity> quantities;
  if (element.TypeID == kWall && element.Geo.count("Thickness")) {
    double height = 0;
    for (const auto& floor : plan.Floors)
      if (floor.FloorID == element.FloorID) height = floor.Height;
    const double length = QuantityOf(element).Value;
    const double thickness = std::stod(element.Geo.at("Thickness")) / 1000;
    quantities.push_back({"TJ", length * thickness * height,
                          Fixed3(length) + "*" + Fixed3(thickness) + "*" + Fixed3(height)});
  }
  // Tiles are also counted by their block area; a mortar finish has none.
  const auto material = element.Mxt.find("Material");
  if (element.TypeID == kFloorFinish && material != element.Mxt.end() &&
      material->second == "地砖") {
    TSampleQuantity area = QuantityOf(element);
    area.Code = "KLMJ";
    quantities.push_back(area);
  }
  return quantities;
}

const TSampleItem& SampleItemOf(const std::string& qtyCode) {
  for (const auto& item : kItems)
    if (qtyCode == item.QtyCode) return item;
  return kItems[0];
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

namespace {

// One work row of an element: the bill or norm item it books and how its quantity follows
// from the element's quantity.
struct TWorkRow {
  std::int32_t ID = 0;
  std::string Code, Description, Unit, QtyExpr;
  bool Measure = false;
};

// The bill (or norm) work rows of every element, in table order, from the tables of the
// model's work mode: work quantities (0) hang on ElementWorkQty, work items (1) on the element.
std::map<std::int32_t, std::vector<TWorkRow>> WorkRowsByElement(const zeb::IZEBModel& model,
                                                                bool bill) {
  const bool workQty =
      model.FindTable("Business", "ProjInfo")->Item(0)->GetAsInteger("WorkMode") == 0;
  const char* name = bill ? (workQty ? "ElementBQWorkQtyItem" : "ElementBQWorkItem")
                          : (workQty ? "ElementNormWorkQtyItem" : "ElementNormWorkItem");
  auto rows = model.FindTable("Business", name);
  auto owners = model.FindTable("Business", "ElementWorkQty");
  std::map<std::int32_t, std::vector<TWorkRow>> byElement;
  for (int i = 0; rows && i < rows->Count(); ++i) {
    auto row = rows->Item(i);
    std::int32_t elementID = 0;
    if (workQty) {
      auto owner = owners->ByID(row->GetAsInteger("ElementWorkQtyID"));
      if (!owner) continue;
      elementID = owner->GetAsInteger("ElementID");
    } else {
      elementID = row->GetAsInteger("ElementID");
    }
    TWorkRow work;
    work.ID = row->ID();
    work.Code = row->GetAsString(bill ? "Code" : "_Code");
    work.Description = row->GetAsString("Description");
    work.Unit = row->GetAsString("Unit");
    work.QtyExpr = row->GetAsString("QtyExpr");
    work.Measure = row->HasField("MeasureItem") && row->GetAsBoolean("MeasureItem");
    byElement[elementID].push_back(std::move(work));
  }
  return byElement;
}

// A work row's quantity and expression text: its QtyExpr is a product of numbers and the
// element's quantity code.
std::pair<double, std::string> WorkQuantity(const std::string& qtyExpr, const TSampleQuantity& q) {
  double value = 1;
  std::string text;
  std::size_t start = 0;
  while (start <= qtyExpr.size()) {
    std::size_t end = qtyExpr.find('*', start);
    if (end == std::string::npos) end = qtyExpr.size();
    const std::string factor = qtyExpr.substr(start, end - start);
    if (!text.empty()) text += "*";
    if (factor == q.Code) {
      value *= q.Value;
      const bool compound = q.Expression.find_first_of("+-") != std::string::npos;
      text += compound && qtyExpr != q.Code ? "(" + q.Expression + ")" : q.Expression;
    } else {
      value *= std::strtod(factor.c_str(), nullptr);
      text += factor;
    }
    start = end + 1;
  }
  return {value, text};
}

// The fields a bill and a norm sum of a work row share.
template <class TSum>
TSum SumOf(const TWorkRow& work, double value) {
  TSum sum;
  sum.Code = work.Code;
  sum.Text1 = work.Description;
  sum.WorkQtyItemId = work.ID;
  sum.Quantity = value;
  sum.Flag2 = work.Measure;
  sum.Text2 = work.Unit;
  return sum;
}

}  // namespace

void WriteQuantities(const zeb::IZEBModel& model, const TSamplePlan& plan, bool sideB,
                     const std::string& folder) {
  // Drawings by floor and name in plan order, which is the order of the drawn objects.
  std::map<std::pair<int, std::string>, std::vector<const TSampleElement*>> byName;
  for (const auto& e : plan.Elements) byName[{e.FloorID, e.Name}].push_back(&e);
  std::map<std::pair<int, std::string>, std::size_t> drawn;
  std::map<std::pair<int, std::string>, const TPlanted*> expressions;
  for (const auto& p : plan.Planted)
    if (p.Kind == "expression") expressions[{p.FloorID, p.Name}] = &p;
  const auto billRows = WorkRowsByElement(model, true);
  const auto normRows = WorkRowsByElement(model, false);

  auto store = mxt::TMXTEDOQtyManagerFactory::CreateForBuild(kSampleSoftwareVersion);
  store->Open(folder + "/ProjData.Qty");
  mxt::TMXTEDOQtyStoreWriter writer(*store);
  auto draws = model.FindTable("Business", "ElementDrawObj");
  auto elements = model.FindTable("Business", "Element");
  std::map<std::pair<std::int32_t, std::string>, mxt::TMXTEntReportQtyRecord> entReports;
  std::map<std::pair<std::int32_t, std::int32_t>, mxt::TMXTEntBQWorkSumQtyRecord> billSums;
  std::map<std::pair<std::int32_t, std::int32_t>, mxt::TMXTEntNormWorkSumQtyRecord> normSums;
  for (int i = 0; i < draws->Count(); ++i) {
    auto draw = draws->Item(i);
    auto row = elements->ByID(draw->GetAsInteger("ElementID"));
    if (!row) continue;
    const std::pair key{row->GetAsInteger("FloorID"), row->GetAsString("Description")};
    const auto found = byName.find(key);
    if (found == byName.end()) continue;  // the region
    const auto& drawings = found->second;
    const TSampleElement& drawing = *drawings[std::min(drawn[key]++, drawings.size() - 1)];
    TSampleQuantity q = QuantityOf(drawing);
    if (auto planted = expressions.find(key); sideB && planted != expressions.end()) {
      q.Expression = planted->second->B;
      q.Value += 0.5;
    }
    const std::int32_t edoID = draw->ID();
    const std::int32_t elementID = row->ID();
    const std::int32_t floorID = row->GetAsInteger("FloorID");
    std::vector<TSampleQuantity> reported{q};
    for (auto& extra : PropertyQuantitiesOf(drawing, plan)) reported.push_back(extra);
    for (const TSampleQuantity& r : reported) {
      for (bool isBill : {true, false}) {
        mxt::TMXTReportQtyRecord report;
        report.Id = edoID;
        report.Code = r.Code;
        report.Quantity = r.Value;
        report.Expression = r.Expression;
        report.HasExpression = true;
        writer.AddReportQty(isBill, report);
        writer.AddInternalQty(isBill, {edoID, r.Code, r.Value});
      }
      // The element's sums add up all its drawings.
      mxt::TMXTEntReportQtyRecord& sum = entReports[{elementID, r.Code}];
      sum.Id = elementID;
      sum.Code = r.Code;
      sum.Quantity += r.Value;
      sum.ElementTypeId = row->GetAsInteger("ElementTypeID");
    }
    // Every work row of the element: its share of the drawn element, and the element's sum
    // on the element's floor.
    auto book = [&](bool isBill, const auto& rowsByElement, auto addSum) {
      const auto rows = rowsByElement.find(elementID);
      if (rows == rowsByElement.end()) return;
      for (const TWorkRow& work : rows->second) {
        const auto [value, text] = WorkQuantity(work.QtyExpr, q);
        writer.AddEDOQty(isBill, {edoID, work.ID, value, text, ""});
        addSum(work, value);
      }
    };
    book(true, billRows, [&](const TWorkRow& work, double value) {
      auto [it, added] = billSums.try_emplace({elementID, work.ID},
                                              SumOf<mxt::TMXTEntBQWorkSumQtyRecord>(work, value));
      if (!added) it->second.Quantity += value;
      it->second.Counted = true;
      it->second.Int7 = floorID;
    });
    book(false, normRows, [&](const TWorkRow& work, double value) {
      auto [it, added] = normSums.try_emplace(
          {elementID, work.ID}, SumOf<mxt::TMXTEntNormWorkSumQtyRecord>(work, value));
      if (!added) it->second.Quantity += value;
      it->second.Int8 = floorID;
    });
  }
  for (const auto& [key, sum] : entReports) writer.AddEntReport(sum);
  for (const auto& [key, sum] : billSums) writer.AddEntBQWorkSum(key.first, sum);
  for (const auto& [key, sum] : normSums) writer.AddEntNormWorkSum(key.first, sum);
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
