#include "sample_outer_works.h"
#include "sample_text.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace samplegen {

namespace {

constexpr const char* kOuterFloorBottom = "层底标高";
constexpr const char* kOuterFloorTop = "层顶标高";
// Aprons are this wide beyond the walls' outer faces; the walls are 240 thick on their axes.
constexpr double kApronWidth = 800, kWallHalf = 120;
// The entrance: steps 3000 wide and 1200 deep before the first bay's south wall, under a
// canopy of the same plan.
constexpr double kEntranceWidth = 3000, kEntranceDepth = 1200;
constexpr double kEaveDepth = 600;

constexpr TSampleItem kOuterItems[] = {
    {kSiteLeveling, "010101001001", "平整场地", "m2", "MJ", "1-1", "人工平整场地"},
    {kApron, "010507001001", "散水、坡道", "m2", "MJ", "5-52", "混凝土散水"},
    {kFootStep, "010507004001", "台阶", "m2", "MJ", "5-55", "混凝土台阶"},
    {kEave, "010505007001", "天沟(檐沟)、挑檐板", "m3", "TJ", "5-40", "现浇挑檐"},
    {kCanopy, "010505008001", "雨篷、悬挑板、阳台板", "m3", "TJ", "5-42", "现浇雨篷"},
    {kRoof, "010902001001", "屋面卷材防水", "m2", "MJ", "9-30", "改性沥青卷材防水"},
    {kInsulatingLayer, "011001003001", "保温隔热墙面", "m2", "MJ", "10-62", "墙面保温板"}};

constexpr TSampleQtyNameRow kOuterQtyNames[] = {
    {kFloorArea, "MJ", "建筑面积", "m2"},  {kSiteLeveling, "MJ", "面积", "m2"},
    {kApron, "MJ", "面积", "m2"},          {kFootStep, "MJ", "水平投影面积", "m2"},
    {kFootStep, "TJ", "体积", "m3"},       {kEave, "MJ", "面积", "m2"},
    {kEave, "TJ", "体积", "m3"},           {kCanopy, "MJ", "面积", "m2"},
    {kCanopy, "TJ", "体积", "m3"},         {kRoof, "MJ", "面积", "m2"},
    {kInsulatingLayer, "CD", "长度", "m"}, {kInsulatingLayer, "MJ", "面积", "m2"},
    {kInsulatingLayer, "TJ", "体积", "m3"}};

TSampleElement OuterFace(int type, int floor, const std::string& name, double x1, double y1,
                         double x2, double y2) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Face;
  e.Points = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
  return e;
}

double Sum(const std::vector<double>& spacings) {
  double total = 0;
  for (double s : spacings) total += s;
  return total;
}

double Field(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

// main times one factor, the factor's text appended as the quantity files write it.
TSampleQuantity Scaled(const char* code, const TSampleQuantity& main, double factor) {
  return {code, main.Value * factor, main.Expression + "*" + Fixed3Text(factor)};
}

}  // namespace

void AddOuterWorks(TSamplePlan& plan) {
  if (plan.Grid.Bays.size() < 2 || plan.Grid.Depths.size() < 2 || plan.Floors.empty()) return;
  const double x1 = Sum(plan.Grid.Bays), y1 = Sum(plan.Grid.Depths);
  const double bay = plan.Grid.Bays[1];
  const int ground = plan.Floors.back().FloorID, top = plan.Floors.front().FloorID;
  const double out = kWallHalf + kApronWidth;

  // Every storey: its floor area to the walls' outer faces, insulation on each north wall's
  // outer face (the wall's parent-child pair, as the takeoff product keeps it).
  for (const auto& floor : plan.Floors) {
    const std::string tag = std::to_string(floor.FloorID);
    TSampleElement area = OuterFace(kFloorArea, floor.FloorID, "建筑面积-" + tag, -kWallHalf,
                                    -kWallHalf, x1 + kWallHalf, y1 + kWallHalf);
    area.Geo = {{"BottomElev", kOuterFloorBottom}, {"FloorAreaCalcStyle", "0"}};
    plan.Add(std::move(area));
    const int bays = static_cast<int>(plan.Grid.Bays.size()) - 1;
    const int depths = static_cast<int>(plan.Grid.Depths.size()) - 1;
    double x = 0;
    for (int i = 0; i < bays; ++i) {
      const double next = x + plan.Grid.Bays[i + 1];
      const std::string wallName =
          "Q" + tag + "-" + std::to_string(i) + "-" + std::to_string(depths) + "x";
      const TSampleElement* wall = plan.FindByName(wallName);
      if (!wall) throw std::logic_error("sample plan: no element " + wallName);
      TSampleElement layer;
      layer.TypeID = kInsulatingLayer;
      layer.FloorID = floor.FloorID;
      layer.Name = "保温层-" + tag + "-" + std::to_string(i);
      layer.Kind = TShapeKind::Line;
      layer.Points = {{x, y1 + kWallHalf}, {next, y1 + kWallHalf}};
      layer.ParentKey = wall->Key;
      layer.Geo = {{"Thickness", "50"}};
      layer.Mxt = {{"Material", "挤塑聚苯板"}};
      plan.Add(std::move(layer));
      x = next;
    }
  }

  // The ground storey: the site levelled 2 m beyond the walls, aprons round the walls (the
  // south one broken by the entrance steps before the first bay) and the canopy over them.
  TSampleElement site =
      OuterFace(kSiteLeveling, ground, "平整场地", -2000, -2000, x1 + 2000, y1 + 2000);
  plan.Add(std::move(site));
  const double stepX0 = bay / 2 - kEntranceWidth / 2, stepX1 = bay / 2 + kEntranceWidth / 2;
  const struct {
    const char* Name;
    double X0, Y0, X1, Y1;
  } aprons[] = {
      {"散水-西南", -out, -out, stepX0, -kWallHalf},
      {"散水-南", stepX1, -out, x1 + out, -kWallHalf},
      {"散水-北", -out, y1 + kWallHalf, x1 + out, y1 + out},
      {"散水-西", -out, -kWallHalf, -kWallHalf, y1 + kWallHalf},
      {"散水-东", x1 + kWallHalf, -kWallHalf, x1 + out, y1 + kWallHalf},
  };
  for (const auto& a : aprons) {
    if (a.X1 - a.X0 <= 0) continue;
    TSampleElement apron = OuterFace(kApron, ground, a.Name, a.X0, a.Y0, a.X1, a.Y1);
    apron.Mxt = {{"Material", "混凝土"}};
    plan.Add(std::move(apron));
  }
  const double stepY0 = -kWallHalf - kEntranceDepth;
  TSampleElement steps =
      OuterFace(kFootStep, ground, "台阶-入口", stepX0, stepY0, stepX1, -kWallHalf);
  steps.Geo = {{"TopElev", kOuterFloorBottom}, {"Height", "450"}, {"StepCount", "3"}};
  steps.Mxt = {{"Material", "现浇混凝土"}};
  plan.Add(std::move(steps));
  TSampleElement canopy =
      OuterFace(kCanopy, ground, "雨篷-入口", stepX0, stepY0, stepX1, -kWallHalf);
  canopy.Geo = {{"TopElev", std::string(kOuterFloorBottom) + "+2.8"}, {"Thickness", "100"}};
  canopy.Mxt = {{"Material", "现浇混凝土"}};
  plan.Add(std::move(canopy));

  // The top storey: the roof over the walls' outer faces, the eave along its north edge.
  TSampleElement roof =
      OuterFace(kRoof, top, "屋面", -kWallHalf, -kWallHalf, x1 + kWallHalf, y1 + kWallHalf);
  roof.Geo = {{"TopElev", kOuterFloorTop}};
  roof.Mxt = {{"Material", "SBS改性沥青卷材"}};
  plan.Add(std::move(roof));
  TSampleElement eave = OuterFace(kEave, top, "挑檐-北", -kWallHalf, y1 + kWallHalf, x1 + kWallHalf,
                                  y1 + kWallHalf + kEaveDepth);
  eave.Geo = {{"TopElev", kOuterFloorTop}, {"Thickness", "120"}};
  eave.Mxt = {{"Material", "现浇混凝土"}};
  plan.Add(std::move(eave));

  // Each changes what the element measures: a comparison explains differences of quantities.
  // None leaves an element out: the auxiliary axes name their grid's element id, which would
  // then differ between the sides.
  plan.Planted.push_back({"face-depth", ground, "散水-南", "Depth", WholeText(kApronWidth),
                          WholeText(kApronWidth + 200)});
  plan.Planted.push_back({"face-depth", top, "屋面", "Depth", WholeText(y1 + 2 * kWallHalf),
                          WholeText(y1 + 2 * kWallHalf + kEaveDepth)});
  plan.Planted.push_back({"face-depth", ground, "雨篷-入口", "Depth", WholeText(kEntranceDepth),
                          WholeText(kEntranceDepth + 300)});
  plan.Planted.push_back({"property", top, "挑檐-北", "Thickness", "120", "150"});
  plan.Planted.push_back(
      {"property", ground, "保温层-" + std::to_string(ground) + "-0", "Thickness", "50", "80"});
  plan.Planted.push_back({"property", ground, "台阶-入口", "Height", "450", "600"});
}

bool ApplyOuterWorksDifference(const TPlanted& planted, TSampleElement& element) {
  if (planted.Kind == "property") {
    element.Geo[planted.Field] = planted.B;
    return true;
  }
  if (planted.Kind == "face-depth" && element.Points.size() == 4) {
    // The first edge of the rectangle moves out (down the y axis), the opposite one stays.
    const double grow = std::stod(planted.B) - std::stod(planted.A);
    element.Points[0].Y -= grow;
    element.Points[1].Y -= grow;
    return true;
  }
  return false;
}

const TSampleItem* OuterWorksItemOf(int typeID) {
  return FindSampleItem(kOuterItems, typeID);
}

bool OuterWorksQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kOuterQtyNames, typeID, code, name);
}

std::vector<std::string> OuterWorksPropertyCodes(int typeID) {
  switch (typeID) {
    case kFootStep:
    case kEave:
    case kCanopy:
      return {"TJ"};
    case kInsulatingLayer:
      return {"MJ", "TJ"};
    default:
      return {};
  }
}

std::vector<TSampleQuantity> OuterWorksQuantitiesOf(const TSampleElement& element,
                                                    const TSampleQuantity& main,
                                                    double storeyHeight) {
  switch (element.TypeID) {
    // Steps: their plan area times their rise; eaves and canopies: area times thickness.
    case kFootStep:
      return {Scaled("TJ", main, Field(element, "Height") / 1000)};
    case kEave:
    case kCanopy:
      return {Scaled("TJ", main, Field(element, "Thickness") / 1000)};
    case kInsulatingLayer: {
      // Wall insulation covers its wall's face from the storey's bottom to its top.
      const TSampleQuantity area = Scaled("MJ", main, storeyHeight);
      return {area, Scaled("TJ", area, Field(element, "Thickness") / 1000)};
    }
    default:
      return {};
  }
}

}  // namespace samplegen
