#include "sample_structures.h"
#include "sample_text.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

constexpr const char* kStructFloorBottom = "层底标高";
constexpr const char* kStructFloorTop = "层顶标高";
// A lintel reaches this far into its wall beyond each side of the opening, and stands this
// deep on the opening's head.
constexpr double kLintelBearing = 250, kLintelDepth = 120;
// The partition: block and rock wool, its axis at its middle, across the first bay between
// the faces of the 240 walls it runs between.
constexpr double kBlockLayer = 200, kWoolLayer = 80, kWallFaceHalf = 120;

constexpr TSampleItem kStructureItems[] = {
    {kLintel, "010503005001", "过梁", "m3", "TJ", "5-22", "现浇过梁"},
    // The wall's volume is its layers': they book it.
    {kInsulatingWallLayer, "010402001002", "保温复合墙", "m3", "TJ", "4-40", "砌块岩棉复合墙"}};

constexpr TSampleQtyNameRow kStructureQtyNames[] = {{kLintel, "CD", "长度", "m"},
                                                    {kLintel, "TJ", "体积", "m3"},
                                                    {kInsulatingWall, "CD", "长度", "m"},
                                                    {kInsulatingWall, "MJ", "面积", "m2"},
                                                    {kInsulatingWall, "TJ", "体积", "m3"},
                                                    {kInsulatingWallLayer, "CD", "长度", "m"},
                                                    {kInsulatingWallLayer, "TJ", "体积", "m3"}};

double StructureField(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

// An elevation above the storey's bottom, in millimetres, as the takeoff product writes it.
std::string AboveBottom(double millimetres) {
  char text[64];
  std::snprintf(text, sizeof text, "%s+%g", kStructFloorBottom, millimetres / 1000);
  return text;
}

// main times the factors, their texts appended as the quantity files write them.
TSampleQuantity StructureTimes(const char* code, const TSampleQuantity& main,
                               std::initializer_list<double> factors) {
  TSampleQuantity q{code, main.Value, main.Expression};
  for (double factor : factors) {
    q.Value *= factor;
    q.Expression += "*" + Fixed3Text(factor);
  }
  return q;
}

// A lintel over the window, on its wall's axis: the opening's width and a bearing at each end,
// as deep as kLintelDepth and as wide as the wall, its top on the opening's head.
TSampleElement LintelOver(const TSampleElement& window, const TSampleElement& wall,
                          const std::string& name) {
  const double width = StructureField(window, "OpeningWidth");
  const double head =
      StructureField(window, "AboveFloorHeight") + StructureField(window, "OpeningHeight");
  const double thickness = StructureField(wall, "Thickness");
  const double half = width / 2 + kLintelBearing;
  const TPoint at = window.Points.at(0);
  const double c = std::cos(window.Angle), s = std::sin(window.Angle);
  TSampleElement lintel;
  lintel.TypeID = kLintel;
  lintel.FloorID = window.FloorID;
  lintel.Name = name;
  lintel.Kind = TShapeKind::Line;
  lintel.Points = {{at.X - c * half, at.Y - s * half}, {at.X + c * half, at.Y + s * half}};
  lintel.ParentKey = window.Key;
  lintel.Geo = {{"SectionTypeID", "0"},
                {"SectionWidth", WholeText(thickness)},
                {"SectionHeight", WholeText(kLintelDepth)},
                {"Perimeter", WholeText(2 * (thickness + kLintelDepth))},
                {"Area", WholeText(thickness * kLintelDepth)},
                {"StartPtLenInWall", WholeText(kLintelBearing)},
                {"EndPtLenInWall", WholeText(kLintelBearing)},
                {"WallWidth", WholeText(thickness)},
                {"OpeningWidth", WholeText(width)},
                // Its axis on the wall's: half the wall from the wall's left face.
                {"CenterAxisOffset", WholeText(thickness / 2)},
                {"TopElev", AboveBottom(head + kLintelDepth)}};
  lintel.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C20"}};
  return lintel;
}

// The geometry row of a wall standing from the storey's bottom to its top.
std::map<std::string, std::string> StoreyWallGeo(double thickness, double length) {
  return {{"Thickness", WholeText(thickness)},       {"AxisOffset", WholeText(thickness / 2)},
          {"Width", WholeText(thickness)},           {"Len", WholeText(length)},
          {"StartPtTopElev", kStructFloorTop},       {"EndPtTopElev", kStructFloorTop},
          {"StartPtBottomElev", kStructFloorBottom}, {"EndPtBottomElev", kStructFloorBottom}};
}

TSampleElement FaceFinish(const TSampleElement& wall, const std::string& name, TPoint a, TPoint b) {
  TSampleElement e;
  e.TypeID = kWallFaceFinish;
  e.FloorID = wall.FloorID;
  e.Name = name;
  e.Kind = TShapeKind::Line;
  e.Points = {a, b};
  e.ParentKey = wall.Key;
  e.Geo = StoreyWallGeo(20, std::hypot(b.X - a.X, b.Y - a.Y));
  e.Geo["AxisOffset"] = "20";
  e.Mxt = {{"Material", "混合砂浆"}};
  return e;
}

constexpr const char* kColdRoomWall = "保温墙-冷库";

}  // namespace

void AddStructures(TSamplePlan& plan) {
  if (plan.Floors.empty()) return;
  // A lintel over each window, named after the window's wall (one window a wall).
  std::vector<std::pair<int, int>> windows;  // window key, wall key
  for (const auto& e : plan.Elements)
    if (e.TypeID == kWindow && e.ParentKey) windows.emplace_back(e.Key, e.ParentKey);
  std::map<std::string, int> seen;
  for (const auto& [windowKey, wallKey] : windows) {
    const TSampleElement window = *plan.Find(windowKey);
    const TSampleElement* wall = plan.Find(wallKey);
    if (!wall || wall->TypeID != kWall) continue;
    std::string name = "GL-" + wall->Name;
    if (const int n = seen[std::to_string(window.FloorID) + name]++; n > 0)
      name += "-" + std::to_string(n + 1);
    plan.Add(LintelOver(window, *wall, name));
  }

  // The partition of a cold room across the ground storey's first bay, halfway along it.
  const int ground = plan.Floors.back().FloorID;
  if (plan.Grid.Bays.size() >= 2 && plan.Grid.Depths.size() >= 2) {
    const double x = plan.Grid.Bays[1] / 2;
    const TPoint a{x, kWallFaceHalf}, b{x, plan.Grid.Depths[1] - kWallFaceHalf};
    const double length = b.Y - a.Y, thickness = kBlockLayer + kWoolLayer;
    TSampleElement wall;
    wall.TypeID = kInsulatingWall;
    wall.FloorID = ground;
    wall.Name = kColdRoomWall;
    wall.Kind = TShapeKind::Line;
    wall.Points = {a, b};
    wall.Geo = StoreyWallGeo(thickness, length);
    wall.Mxt = {{"Material", "砌块岩棉复合"}};
    const int wallKey = plan.Add(std::move(wall)).Key;
    for (const auto& [name, layer, material] :
         {std::tuple{"保温墙-冷库-砌块", kBlockLayer, "加气混凝土砌块"},
          std::tuple{"保温墙-冷库-岩棉", kWoolLayer, "岩棉"}}) {
      TSampleElement unit;
      unit.TypeID = kInsulatingWallLayer;
      unit.FloorID = ground;
      unit.Name = name;
      unit.Kind = TShapeKind::Line;
      unit.Points = {a, b};
      unit.ParentKey = wallKey;
      unit.Unit = true;
      unit.Geo = {{"Thickness", WholeText(layer)}};
      unit.Mxt = {{"Material", material}};
      plan.Add(std::move(unit));
    }
    // A finish on each face, its band on the side away from the wall.
    const double face = thickness / 2;
    const TSampleElement host = *plan.Find(wallKey);
    plan.Add(FaceFinish(host, "墙面-冷库-西", {x - face, a.Y}, {x - face, b.Y}));
    plan.Add(FaceFinish(host, "墙面-冷库-东", {x + face, b.Y}, {x + face, a.Y}));
  }

  // Each changes what the element measures: a comparison explains it by the property.
  for (const auto& e : plan.Elements)
    if (e.TypeID == kLintel) {
      plan.Planted.push_back({"property", e.FloorID, e.Name, "SectionHeight",
                              WholeText(kLintelDepth), WholeText(kLintelDepth + 60)});
      break;
    }
  if (plan.FindByName(kColdRoomWall))
    plan.Planted.push_back({"wall-layer", ground, kColdRoomWall, "Thickness",
                            WholeText(kBlockLayer + kWoolLayer),
                            WholeText(kBlockLayer + kWoolLayer + 40)});
}

bool ApplyStructureDifference(const TPlanted& planted, TSamplePlan& plan) {
  TSampleElement* lintel = plan.FindByName(planted.Name);
  if (planted.Kind == "property" && lintel && lintel->TypeID == kLintel) {
    // The section's perimeter and area follow its sizes, as the takeoff product keeps them.
    lintel->Geo[planted.Field] = planted.B;
    const double w = StructureField(*lintel, "SectionWidth");
    const double h = StructureField(*lintel, "SectionHeight");
    lintel->Geo["Perimeter"] = WholeText(2 * (w + h));
    lintel->Geo["Area"] = WholeText(w * h);
    return true;
  }
  if (planted.Kind != "wall-layer") return false;
  TSampleElement* wall = plan.FindByName(planted.Name);
  TSampleElement* layer = nullptr;  // its last layer, the insulation
  for (auto& e : plan.Elements)
    if (wall && e.TypeID == kInsulatingWallLayer && e.ParentKey == wall->Key) layer = &e;
  if (!layer) throw std::logic_error("sample plan: no layer in " + planted.Name);
  // The wall is as thick as its layers: it grows with its insulation, about its middle.
  const double grow = std::stod(planted.B) - std::stod(planted.A);
  layer->Geo["Thickness"] = WholeText(StructureField(*layer, "Thickness") + grow);
  const double thickness = StructureField(*wall, "Thickness") + grow;
  wall->Geo["Thickness"] = WholeText(thickness);
  wall->Geo["Width"] = WholeText(thickness);
  wall->Geo["AxisOffset"] = WholeText(thickness / 2);
  return true;
}

const TSampleItem* StructureItemOf(int typeID) {
  return FindSampleItem(kStructureItems, typeID);
}

bool StructureQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kStructureQtyNames, typeID, code, name);
}

std::vector<std::string> StructurePropertyCodes(int typeID) {
  switch (typeID) {
    case kLintel:
    case kInsulatingWallLayer:
      return {"TJ"};
    // The wall lists the volume its layers store.
    case kInsulatingWall:
      return {"MJ", "TJ"};
    default:
      return {};
  }
}

std::vector<TSampleQuantity> StructureQuantitiesOf(const TSampleElement& element,
                                                   const TSampleQuantity& main,
                                                   double storeyHeight) {
  switch (element.TypeID) {
    // A lintel: its length times its section.
    case kLintel:
      return {StructureTimes("TJ", main,
                             {StructureField(element, "SectionWidth") / 1000,
                              StructureField(element, "SectionHeight") / 1000})};
    // The partition stands the storey high, and so do its layers, each its own thickness. A
    // comparison adds a layer's quantities to its wall's of the same code, so the wall stores
    // its area but not its volume, which its layers store.
    case kInsulatingWall:
      return {StructureTimes("MJ", main, {storeyHeight})};
    case kInsulatingWallLayer:
      return {
          StructureTimes("TJ", main, {storeyHeight, StructureField(element, "Thickness") / 1000})};
    default:
      return {};
  }
}

}  // namespace samplegen
