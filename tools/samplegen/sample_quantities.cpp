#include "sample_quantities.h"
#include "sample_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"
#include "sample_bays.h"
#include "sample_curved.h"
#include "sample_custom.h"
#include "sample_dormers.h"
#include "sample_fittings.h"
#include "sample_foundations.h"
#include "sample_inlays.h"
#include "sample_openings.h"
#include "sample_outer_works.h"
#include "sample_stairs.h"
#include "sample_standing.h"
#include "sample_structures.h"
#include "sample_type_ids.h"
#include "sample_vaults.h"

namespace samplegen {

namespace {

constexpr TSampleItem kItems[] = {
    {kWall, "010402001001", "砌块墙", "m3", "TJ", "4-35", "加气混凝土砌块墙"},
    // A parapet is masonry like the walls: drawn as a wall or as a parapet, it books the same.
    {kParapet, "010402001001", "砌块墙", "m3", "TJ", "4-35", "加气混凝土砌块墙"},
    {kDoor, "010801001001", "木质门", "樘", "SL", "8-1", "木质夹板门安装"},
    {kWindow, "010807001001", "金属(塑钢、断桥)窗", "樘", "SL", "8-70", "塑钢窗安装"},
    {kBeam, "010503002001", "矩形梁", "m3", "TJ", "5-20", "现浇矩形梁"},
    {kSlab, "010505001001", "有梁板", "m3", "TJ", "5-30", "现浇有梁板"},
    {kColumn, "010502001001", "矩形柱", "m3", "TJ", "5-12", "现浇矩形柱"},
    {kFloorFinish, "011101001001", "水泥砂浆楼地面", "m2", "MJ", "11-1", "水泥砂浆楼地面"},
    {kCeiling, "011301001001", "天棚抹灰", "m2", "MJ", "13-1", "混合砂浆天棚抹灰"},
    {kWallFaceFinish, "011201001001", "墙面一般抹灰", "m2", "MJ", "12-1", "混合砂浆墙面抹灰"},
    {kSkirting, "011105001001", "水泥砂浆踢脚线", "m2", "MJ", "11-60", "水泥砂浆踢脚线"},
    {kColumnFinish, "011202001001", "柱、梁面一般抹灰", "m2", "MJ", "12-20", "独立柱面抹灰"}};

// Names and units of the quantities by type; kAnyType gives the shape quantities' names
// where a type has no name of its own.
constexpr int kAnyType = -1;
struct TQtyNameRow {
  int TypeID;
  const char* Code;
  const char* Name;
  const char* Unit;
};
constexpr TQtyNameRow kQtyNames[] = {{kWall, "CD", "长度", "m"},
                                     {kWall, "MJ", "面积", "m2"},
                                     {kWall, "TJ", "体积", "m3"},
                                     {kParapet, "TJ", "体积", "m3"},
                                     {kBeam, "TJ", "体积", "m3"},
                                     {kBeam, "MB", "模板面积", "m2"},
                                     {kColumn, "SL", "数量", "根"},
                                     {kColumn, "TJ", "体积", "m3"},
                                     {kColumn, "MB", "模板面积", "m2"},
                                     {kSlab, "TJ", "体积", "m3"},
                                     {kSlab, "MB", "模板面积", "m2"},
                                     {kDoor, "SL", "数量", "樘"},
                                     {kDoor, "DKMJ", "洞口面积", "m2"},
                                     {kWindow, "SL", "数量", "樘"},
                                     {kWindow, "DKMJ", "洞口面积", "m2"},
                                     {kFloorFinish, "KLMJ", "块料面积", "m2"},
                                     {kWallFaceFinish, "MJ", "面积", "m2"},
                                     {kSkirting, "MJ", "面积", "m2"},
                                     {kAnyType, "SL", "数量", "个"},
                                     {kAnyType, "CD", "长度", "m"},
                                     {kAnyType, "MJ", "面积", "m2"}};
// The quantities each type's properties give besides its shape's, in the order listed.
constexpr std::pair<int, const char*> kPropertyCodes[] = {
    {kWall, "MJ"},           {kWall, "TJ"},    {kParapet, "TJ"},  {kBeam, "TJ"},
    {kBeam, "MB"},           {kColumn, "TJ"},  {kColumn, "MB"},   {kSlab, "TJ"},
    {kSlab, "MB"},           {kDoor, "DKMJ"},  {kWindow, "DKMJ"}, {kFloorFinish, "KLMJ"},
    {kWallFaceFinish, "MJ"}, {kSkirting, "MJ"}};

}  // namespace

TSampleQuantity QuantityOf(const TSampleElement& element) {
  const auto& p = element.Points;
  switch (element.Kind) {
    case TShapeKind::Point:
      return {"SL", 1, "1"};
    case TShapeKind::Line: {
      const double length = p.size() < 2 ? 0 : std::hypot(p[1].X - p[0].X, p[1].Y - p[0].Y) / 1000;
      return {"CD", length, Fixed3Text(length)};
    }
    case TShapeKind::Face: {
      double twice = 0;
      for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        twice += a.X * b.Y - b.X * a.Y;
      }
      // An arc edge adds the segment between it and its chord (or takes it out).
      const double area = std::abs(twice / 2 + ArcSegmentsArea(element)) / 1e6;
      // A top through three points measures along its plane.
      if (element.PointElevs.size() == 3 && p.size() > 3) {
        const double ux = p[2].X - p[1].X, uy = p[2].Y - p[1].Y,
                     uz = element.PointElevs[1] - element.PointElevs[0];
        const double vx = p[3].X - p[1].X, vy = p[3].Y - p[1].Y,
                     vz = element.PointElevs[2] - element.PointElevs[0];
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double factor = std::sqrt(nx * nx + ny * ny + nz * nz) / std::abs(nz);
        return {"MJ", area * factor, Fixed3Text(area) + "*" + Fixed3Text(factor)};
      }
      // A sloped top measures along its slope.
      if (element.Slope > 0) {
        const double factor = std::sqrt(1 + element.Slope * element.Slope);
        return {"MJ", area * factor, Fixed3Text(area) + "*" + Fixed3Text(factor)};
      }
      return {"MJ", area, Fixed3Text(area)};
    }
  }
  return {};
}

TSampleQtyName QuantityNameOf(int typeID, const std::string& code) {
  if (TSampleQtyName outer; OuterWorksQuantityName(typeID, code, outer)) return outer;
  if (TSampleQtyName below; FoundationQuantityName(typeID, code, below)) return below;
  if (TSampleQtyName member; StructureQuantityName(typeID, code, member)) return member;
  if (TSampleQtyName fitting; FittingQuantityName(typeID, code, fitting)) return fitting;
  if (TSampleQtyName ribbon; WallOpeningQuantityName(typeID, code, ribbon)) return ribbon;
  if (TSampleQtyName stair; StairQuantityName(typeID, code, stair)) return stair;
  if (TSampleQtyName inlay; InlayQuantityName(typeID, code, inlay)) return inlay;
  if (TSampleQtyName curved; CurvedQuantityName(typeID, code, curved)) return curved;
  if (TSampleQtyName bay; BayQuantityName(typeID, code, bay)) return bay;
  if (TSampleQtyName dormer; DormerQuantityName(typeID, code, dormer)) return dormer;
  if (TSampleQtyName custom; CustomQuantityName(typeID, code, custom)) return custom;
  for (int type : {typeID, kAnyType})
    for (const auto& row : kQtyNames)
      if (row.TypeID == type && code == row.Code) return {typeID, code, row.Name, row.Unit};
  return {typeID, code, code, ""};
}

std::vector<TSampleQtyName> QuantityNamesOf(int typeID, const std::string& mainCode) {
  std::vector<TSampleQtyName> names{QuantityNameOf(typeID, mainCode)};
  for (const auto& [type, code] : kPropertyCodes)
    if (type == typeID && mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : OuterWorksPropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : FoundationPropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : StructurePropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : FittingPropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : StairPropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : InlayPropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : CurvedPropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : WallOpeningPropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : BayPropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : CustomPropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  for (const auto& code : DormerPropertyCodes(typeID))
    if (mainCode != code) names.push_back(QuantityNameOf(typeID, code));
  return names;
}

namespace {

double Millimetres(const TSampleElement& element, const char* field) {
  const auto found = element.Geo.find(field);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

// The height in metres of a wall or a wall finish: its top above the storey's bottom where
// its top is given so ("层底标高+1.1"), else the storey's height.
double HeightOf(const TSampleElement& element, double storeyHeight) {
  constexpr std::string_view kAboveBottom = "层底标高+";
  const auto top = element.Geo.find("StartPtTopElev");
  if (top == element.Geo.end() || top->second.rfind(kAboveBottom, 0) != 0) return storeyHeight;
  return std::stod(top->second.substr(kAboveBottom.size()));
}

// A quantity derived from the shape's quantity: main times the factors, its text the main
// expression (bracketed when it is a sum) times the factors' texts.
TSampleQuantity Times(const char* code, const TSampleQuantity& main,
                      std::initializer_list<double> factors) {
  TSampleQuantity q{code, main.Value, main.Expression};
  if (q.Expression.find_first_of("+-") != std::string::npos)
    q.Expression = "(" + q.Expression + ")";
  for (double factor : factors) {
    q.Value *= factor;
    q.Expression += "*" + Fixed3Text(factor);
  }
  return q;
}

// What an opening takes out of a face along a line (a wall's axis, or a finish laid on the
// wall): its width between the line's ends times its height between the face's bottom (the
// storey's) and top, in metres.
struct TCut {
  double Width = 0, Height = 0;
};

// The cuts of the openings (doors, windows, wall openings) standing in the wall of hostKey,
// on the face of element whose top lies top metres above the storey's bottom. Openings are
// centred on their insertion point.
std::vector<TCut> OpeningCuts(const TSampleElement& element, int hostKey, const TSamplePlan& plan,
                              double top) {
  std::vector<TCut> cuts;
  if (hostKey == 0 || element.Points.size() < 2) return cuts;
  const TPoint a = element.Points[0], b = element.Points[1];
  const double length = std::hypot(b.X - a.X, b.Y - a.Y);
  if (length == 0) return cuts;
  auto cut = [&](double from, double to, double sill, double head) {
    const double width = (std::min(length, to) - std::max(0.0, from)) / 1000;
    const double height = std::min(top, head) - std::max(0.0, sill);
    if (width > 0 && height > 0) cuts.push_back({width, height});
  };
  auto alongOf = [&](TPoint p) {
    return ((p.X - a.X) * (b.X - a.X) + (p.Y - a.Y) * (b.Y - a.Y)) / length;
  };
  for (const auto& opening : plan.Elements) {
    // A ribbon along the wall: its stretch of the line between its sill and head.
    if (double sill = 0, head = 0;
        opening.ParentKey == hostKey && RibbonHeightsOf(opening, sill, head)) {
      const double from = alongOf(opening.Points.at(0)), to = alongOf(opening.Points.at(1));
      cut(std::min(from, to), std::max(from, to), sill, head);
      continue;
    }
    if (opening.ParentKey != hostKey || opening.Kind != TShapeKind::Point ||
        !opening.Geo.count("OpeningWidth"))
      continue;
    const double along = alongOf(opening.Points.at(0));
    const double half = Millimetres(opening, "OpeningWidth") / 2;
    const double head = Millimetres(opening, "OpeningHeight") / 1000;
    if (opening.Geo.count("WinWidth")) {
      // A door-window: the door's part from the floor, the window's from its own sill.
      const double split = along + half - Millimetres(opening, "WinWidth");
      cut(along - half, split, 0, head);
      cut(split, along + half, Millimetres(opening, "WinAboveFloorHeight") / 1000, head);
      continue;
    }
    const double sill = Millimetres(opening, "AboveFloorHeight") / 1000;
    cut(along - half, along + half, sill, sill + head);
  }
  // A bay window's opening through the wall (an alcove goes only partway: its wall's volume).
  for (const TBayCut& bay : BayCutsIn(plan, hostKey))
    if (bay.Depth == 0) {
      const double from = alongOf(bay.From), to = alongOf(bay.To);
      cut(std::min(from, to), std::max(from, to), bay.Sill, bay.Head);
    }
  return cuts;
}

// An area less the cuts, each written into its text as "-width*height".
TSampleQuantity Less(TSampleQuantity area, const std::vector<TCut>& cuts) {
  for (const TCut& cut : cuts) {
    area.Value -= cut.Width * cut.Height;
    area.Expression += "-" + Fixed3Text(cut.Width) + "*" + Fixed3Text(cut.Height);
  }
  return area;
}

}  // namespace

std::vector<TSampleQuantity> PropertyQuantitiesOf(const TSampleElement& element,
                                                  const TSamplePlan& plan,
                                                  const TSampleQuantity& main) {
  double height = 0;  // the storey's, in metres
  for (const auto& floor : plan.Floors)
    if (floor.FloorID == element.FloorID) height = floor.Height;
  const double width = Millimetres(element, "SectionWidth") / 1000;
  const double depth = Millimetres(element, "SectionHeight") / 1000;
  std::vector<TSampleQuantity> quantities;
  // A dormer's walls stand on its roof between their own bottom and top lines.
  if (auto dormer = DormerQuantitiesOf(element, plan, main); !dormer.empty()) return dormer;
  switch (element.TypeID) {
    case kWall:
    case kParapet: {
      // Masonry loses its openings through its thickness.
      if (!element.Geo.count("Thickness")) break;
      const double top = HeightOf(element, height);
      const double thickness = Millimetres(element, "Thickness") / 1000;
      const auto cuts = OpeningCuts(element, element.Key, plan, top);
      const TSampleQuantity area = Less(Times("MJ", main, {top}), cuts);
      if (element.TypeID == kWall) quantities.push_back(area);
      TSampleQuantity volume =
          cuts.empty() ? Times("TJ", main, {thickness, top}) : Times("TJ", area, {thickness});
      for (const TBayCut& alcove : BayCutsIn(plan, element.Key))
        if (alcove.Depth > 0) {
          const double width =
              std::hypot(alcove.To.X - alcove.From.X, alcove.To.Y - alcove.From.Y) / 1000;
          const double recess = width * (alcove.Head - alcove.Sill) * alcove.Depth / 1000;
          volume.Value -= recess;
          volume.Expression += "-" + Fixed3Text(recess);
        }
      quantities.push_back(volume);
      break;
    }
    case kBeam:
      quantities.push_back(Times("TJ", main, {width, depth}));
      quantities.push_back(Times("MB", main, {width + 2 * depth}));
      break;
    case kColumn: {
      // From its bottom to its top: a column standing on a foundation reaches down to it.
      const double tall = StandingColumnHeight(plan, element);
      quantities.push_back(Times("TJ", main, {width, depth, tall}));
      quantities.push_back(Times("MB", main, {2 * (width + depth), tall}));
      break;
    }
    case kSlab:
      // A vault holds the ring under its arc, not its plan times its thickness.
      if (element.ArchRise > 0) {
        quantities = VaultQuantitiesOf(element);
        break;
      }
      {
        // A slab loses the holes through it.
        TSampleQuantity area = main;
        // A dormer's hole in a sloped roof measures along its slope, as the roof does.
        const double slope = element.Slope > 0 ? std::sqrt(1 + element.Slope * element.Slope) : 1;
        if (const double holes = HoleAreaOf(plan, element.Key) +
                                 RoofLightAreaOf(plan, element.Key) +
                                 DormerHoleAreaOf(plan, element.Key) * slope;
            holes > 0) {
          area.Value -= holes;
          area.Expression += "-" + Fixed3Text(holes);
        }
        quantities.push_back(Times("TJ", area, {Millimetres(element, "Thickness") / 1000}));
        quantities.push_back(Times("MB", area, {1}));
      }
      break;
    case kDoor:
    case kWindow:
      quantities.push_back(Times("DKMJ", main,
                                 {Millimetres(element, "OpeningWidth") / 1000,
                                  Millimetres(element, "OpeningHeight") / 1000}));
      break;
    case kFloorFinish: {
      // Tiles are also counted by their block area; a mortar finish has none.
      const auto material = element.Mxt.find("Material");
      if (material != element.Mxt.end() && material->second == "地砖") {
        TSampleQuantity area = main;
        area.Code = "KLMJ";
        quantities.push_back(area);
      }
      break;
    }
    case kWallFaceFinish:
    case kSkirting:
    case kDado: {
      // A finish covers one side of its wall: it loses the part of each opening in its face.
      const double top = HeightOf(element, height);
      quantities.push_back(
          Less(Times("MJ", main, {top}), OpeningCuts(element, element.ParentKey, plan, top)));
      break;
    }
    default:
      quantities = OuterWorksQuantitiesOf(element, main, height);
      if (quantities.empty()) quantities = FoundationQuantitiesOf(element, plan, main);
      if (quantities.empty()) quantities = StructureQuantitiesOf(element, main, height);
      if (quantities.empty()) quantities = FittingQuantitiesOf(element, plan, main, height);
      if (quantities.empty()) quantities = BayQuantitiesOf(element, plan, main);
      if (quantities.empty()) quantities = WallOpeningQuantitiesOf(element, main);
      if (quantities.empty()) quantities = StairQuantitiesOf(element, main);
      if (quantities.empty()) quantities = InlayQuantitiesOf(element, main);
      if (quantities.empty()) quantities = CurvedQuantitiesOf(element, main);
      if (quantities.empty()) quantities = CustomQuantitiesOf(element, main);
      break;
  }
  return quantities;
}

const TSampleItem* SampleItemOf(int typeID) {
  for (const auto& item : kItems)
    if (item.TypeID == typeID) return &item;
  if (const TSampleItem* outer = OuterWorksItemOf(typeID)) return outer;
  if (const TSampleItem* member = StructureItemOf(typeID)) return member;
  if (const TSampleItem* fitting = FittingItemOf(typeID)) return fitting;
  if (const TSampleItem* ribbon = WallOpeningItemOf(typeID)) return ribbon;
  if (const TSampleItem* stair = StairItemOf(typeID)) return stair;
  if (const TSampleItem* inlay = InlayItemOf(typeID)) return inlay;
  if (const TSampleItem* curved = CurvedItemOf(typeID)) return curved;
  if (const TSampleItem* bay = BayItemOf(typeID)) return bay;
  if (const TSampleItem* dormer = DormerItemOf(typeID)) return dormer;
  if (const TSampleItem* custom = CustomItemOf(typeID)) return custom;
  return FoundationItemOf(typeID);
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

// A work row's quantity and expression text: its QtyExpr is a product of numbers and one of
// the element's quantity codes.
std::pair<double, std::string> WorkQuantity(const std::string& qtyExpr,
                                            const std::vector<TSampleQuantity>& quantities) {
  double value = 1;
  std::string text;
  std::size_t start = 0;
  while (start <= qtyExpr.size()) {
    std::size_t end = qtyExpr.find('*', start);
    if (end == std::string::npos) end = qtyExpr.size();
    const std::string factor = qtyExpr.substr(start, end - start);
    if (!text.empty()) text += "*";
    const auto q = std::find_if(quantities.begin(), quantities.end(),
                                [&](const TSampleQuantity& r) { return r.Code == factor; });
    if (q != quantities.end()) {
      value *= q->Value;
      const bool compound = q->Expression.find_first_of("+-") != std::string::npos;
      text += compound && qtyExpr != q->Code ? "(" + q->Expression + ")" : q->Expression;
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

  // The files and record layouts of the build the project names (one file before 1858).
  const std::string version = mxt::MXT2008Project::ReadVersionInfo(model).SoftwareVersion;
  auto store = mxt::TMXTEDOQtyManagerFactory::CreateForBuild(
      version.empty() ? std::string(kSampleSoftwareVersion) : version);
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
    const std::int32_t typeID = row->GetAsInteger("ElementTypeID");
    // A layer unit's plan quantity is its parent's, which the comparison adds it to: the unit
    // reports only the quantities of its own layer.
    std::vector<TSampleQuantity> reported;
    if (!drawing.Unit) reported.push_back(q);
    for (auto& extra : PropertyQuantitiesOf(drawing, plan, q)) reported.push_back(extra);
    for (const TSampleQuantity& r : reported) {
      for (bool isBill : {true, false}) {
        mxt::TMXTReportQtyRecord report;
        report.Id = edoID;
        report.Code = r.Code;
        report.Quantity = r.Value;
        report.Expression = r.Expression;
        report.HasExpression = true;
        report.Text2 = QuantityNameOf(typeID, r.Code).Unit;
        writer.AddReportQty(isBill, report);
        writer.AddInternalQty(isBill, {edoID, r.Code, r.Value});
      }
      // The element's sums add up all its drawings.
      mxt::TMXTEntReportQtyRecord& sum = entReports[{elementID, r.Code}];
      sum.Id = elementID;
      sum.Code = r.Code;
      sum.Quantity += r.Value;
      sum.ElementTypeId = typeID;
    }
    // Every work row of the element: its share of the drawn element, and the element's sum
    // on the element's floor.
    auto book = [&](bool isBill, const auto& rowsByElement, auto addSum) {
      const auto rows = rowsByElement.find(elementID);
      if (rows == rowsByElement.end()) return;
      for (const TWorkRow& work : rows->second) {
        const auto [value, text] = WorkQuantity(work.QtyExpr, reported);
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
      auto [it, added] = normSums.try_emplace({elementID, work.ID},
                                              SumOf<mxt::TMXTEntNormWorkSumQtyRecord>(work, value));
      if (!added) it->second.Quantity += value;
      it->second.Int8 = floorID;
    });
  }
  // Table input: each work item's quantity, its typed expression times the element's amount,
  // summed on the element's floor as the drawn elements' are.
  if (auto nm = model.FindTable("Business", "NMElement"))
    for (int i = 0; i < nm->Count(); ++i) {
      auto element = nm->Item(i);
      const double amount = element->GetAsFloat("Amount");
      const std::int32_t floorID = element->GetAsInteger("FloorID");
      for (bool isBill : {true, false}) {
        auto items = model.FindTable(
            "Business", isBill ? "NMElementBQWorkQtyItem" : "NMElementNormWorkQtyItem");
        for (int j = 0; items && j < items->Count(); ++j) {
          auto item = items->Item(j);
          if (item->GetAsInteger("ElementID") != element->ID()) continue;
          const std::string expr = item->GetAsString("QtyExpr");
          if (expr.empty()) continue;  // still to be entered
          TWorkRow work;
          work.ID = item->ID();
          work.Code = item->GetAsString("Code");
          work.Description = item->GetAsString("Description");
          work.Unit = item->GetAsString("Unit");
          work.Measure = item->HasField("MeasureItem") && item->GetAsBoolean("MeasureItem");
          const double value = WorkQuantity(expr, {}).first * amount;
          if (isBill) {
            auto sum = SumOf<mxt::TMXTEntBQWorkSumQtyRecord>(work, value);
            sum.Counted = true;
            sum.Int7 = floorID;
            billSums[{element->ID(), work.ID}] = sum;
          } else {
            auto sum = SumOf<mxt::TMXTEntNormWorkSumQtyRecord>(work, value);
            sum.Int8 = floorID;
            normSums[{element->ID(), work.ID}] = sum;
          }
        }
      }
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
