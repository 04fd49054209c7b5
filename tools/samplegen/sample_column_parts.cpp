#include "sample_column_parts.h"
#include "sample_text.h"

#include "sample_openings.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

constexpr const char* kPartFloorBottom = "层底标高";
constexpr const char* kPartFloorTop = "层顶标高";
// A tie column as thick as its wall, a quarter along the wall (clear of a door in its middle),
// its teeth 60 deep and 300 high every 600 from its bottom while one fits under the wall's top.
constexpr double kTieSide = 240, kToothDepth = 60, kToothHeight = 300, kToothPitch = 600;
// A pier 490 along its wall and 240 out from its face, in the middle of the wall.
constexpr double kPierAlong = 490, kPierOut = 240;
// A cap widening from the column's section at its bottom to 1100 square at the slab's bottom,
// 400 deep, under a slab 120 thick.
constexpr double kCapTop = 1100, kCapDepth = 400;
constexpr const char* kCapTopElev = "层顶标高-0.12";
// A base on the raft, 900 square on it and 600 square at its top, 300 high.
constexpr double kBaseLow = 900, kBaseHigh = 600, kBaseHeight = 300;

constexpr TSampleItem kColumnPartItems[] = {
    {kPier, "010402001003", "砌块墙 墙垛", "m3", "TJ", "4-35", "加气混凝土砌块墙"},
    {kTieColumn, "010502002001", "构造柱", "m3", "TJ", "5-15", "现浇构造柱"},
    {kColumnCap, "010505002001", "无梁板 柱帽", "m3", "TJ", "5-34", "现浇混凝土柱帽"},
    {kColumnBase, "010501004002", "满堂基础 柱墩", "m3", "TJ", "5-9", "现浇混凝土柱墩"}};

constexpr TSampleQtyNameRow kColumnPartQtyNames[] = {
    {kPier, "SL", "数量", "个"},       {kPier, "TJ", "体积", "m3"},
    {kTieColumn, "SL", "数量", "根"},  {kTieColumn, "TJ", "体积", "m3"},
    {kColumnCap, "SL", "数量", "个"},  {kColumnCap, "TJ", "体积", "m3"},
    {kColumnBase, "SL", "数量", "个"}, {kColumnBase, "TJ", "体积", "m3"}};

double PartField(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

const TSampleElement* PartByName(const TSamplePlan& plan, const std::string& name) {
  for (const auto& e : plan.Elements)
    if (e.Name == name) return &e;
  return nullptr;
}

std::string PartGridName(const char* prefix, int floor, int i, int j, const char* suffix = "") {
  return prefix + std::to_string(floor) + "-" + std::to_string(i) + "-" + std::to_string(j) +
         suffix;
}

TSampleElement PartAt(int type, int floor, const std::string& name, TPoint at) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Point;
  e.Points = {at};
  return e;
}

// The volume of a rectangular frustum (a prismatoid): its height over 6 times the bottom and
// top areas and four times the middle section's, in m³ from millimetres.
double PartFrustumVolume(double height, double w1, double h1, double w2, double h2) {
  const double middle = (w1 + w2) / 2 * (h1 + h2) / 2;
  return height / 6 * (w1 * h1 + w2 * h2 + 4 * middle) / 1e9;
}

double PartStoreyHeight(const TSamplePlan& plan, int floor) {
  for (const auto& f : plan.Floors)
    if (f.FloorID == floor) return f.Height * 1000;
  return 0;
}

}  // namespace

void AddColumnParts(TSamplePlan& plan) {
  if (plan.Floors.empty() || plan.Grid.Bays.size() < 2 || plan.Grid.Depths.size() < 2) return;
  const int upper = plan.Floors.front().FloorID, ground = plan.Floors.back().FloorID;
  const int north = static_cast<int>(plan.Grid.Depths.size()) - 1;
  const double depth = plan.Grid.Depths[1];

  // The tie column in the upper storey's first cross wall, a quarter along it.
  if (const TSampleElement* wall = PartByName(plan, PartGridName("Q", upper, 0, 0, "y"))) {
    const TPoint a = wall->Points.at(0);
    TSampleElement tie = PartAt(kTieColumn, upper, "GZ-" + wall->Name, {a.X, a.Y + depth / 4});
    tie.Geo = {{"SectionTypeID", "0"},
               {"SectionWidth", WholeText(kTieSide)},
               {"SectionHeight", WholeText(kTieSide)},
               {"Type", "0"},
               {"IndentingWidth", WholeText(kToothDepth)},
               {"IndentingHeight", WholeText(kToothHeight)},
               {"TopElev", kPartFloorTop},
               {"BottomElev", kPartFloorBottom}};
    tie.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C20"}};
    SettleColumnPart(tie);
    const std::string name = tie.Name;
    plan.Add(std::move(tie));
    plan.Planted.push_back(
        {"property", upper, name, "SectionHeight", WholeText(kTieSide), WholeText(kTieSide + 60)});
  }

  // The pier against the outer face of the upper storey's first north wall, in its middle.
  if (const TSampleElement* wall = PartByName(plan, PartGridName("Q", upper, 0, north, "x"))) {
    const TPoint a = wall->Points.at(0), b = wall->Points.at(1);
    const double out = PartField(*wall, "Thickness") / 2 + kPierOut / 2;
    TSampleElement pier =
        PartAt(kPier, upper, "DZ-" + wall->Name, {(a.X + b.X) / 2, (a.Y + b.Y) / 2 + out});
    pier.ParentKey = wall->Key;
    pier.Geo = {{"SectionTypeID", "0"},
                {"SectionWidth", WholeText(kPierAlong)},
                {"SectionHeight", WholeText(kPierOut)},
                {"Width", WholeText(kPierOut)},
                {"TopElev", kPartFloorTop},
                {"BottomElev", kPartFloorBottom}};
    pier.Mxt = {{"Material", "加气混凝土砌块"}};
    SettleColumnPart(pier);
    const std::string name = pier.Name;
    plan.Add(std::move(pier));
    plan.Planted.push_back({"property", upper, name, "SectionWidth", WholeText(kPierAlong),
                            WholeText(kPierAlong + 130)});
  }

  // The cap over the upper storey's north middle column, at the roof slab's edge: an edge cap
  // keeps its whole body.
  if (const TSampleElement* column = PartByName(plan, PartGridName("KZ", upper, 1, north))) {
    const double side = PartField(*column, "SectionWidth");
    TSampleElement cap = PartAt(kColumnCap, upper, "ZM-" + column->Name, column->Points.at(0));
    cap.Geo = {{"ColumnCapType", "0"},
               {"SectionWidth1", "0"},
               {"SectionHeight1", "0"},
               {"SectionWidth2", WholeText(kCapTop)},
               {"SectionHeight2", WholeText(kCapTop)},
               {"SectionWidth3", WholeText(side)},
               {"SectionHeight3", WholeText(side)},
               {"Height1", WholeText(kCapDepth)},
               {"Height2", "0"},
               {"IsEdge", "1"},
               {"TopElev", kCapTopElev}};
    cap.Mxt = {{"Material", "现浇混凝土"}};
    const std::string name = cap.Name;
    plan.Add(std::move(cap));
    plan.Planted.push_back(
        {"property", upper, name, "Height1", WholeText(kCapDepth), WholeText(kCapDepth + 100)});
  }

  // A base on the raft's top under each middle column of the ground storey.
  const TSampleElement* raft = PartByName(plan, "FB-1");
  if (!raft) return;
  char top[32];
  std::snprintf(top, sizeof top, "%g",
                std::stod(raft->Geo.at("BottomElev")) + PartField(*raft, "Thickness") / 1000);
  std::string first;
  for (int j : {0, north}) {
    const TSampleElement* column = PartByName(plan, PartGridName("KZ", ground, 1, j));
    if (!column) continue;
    TSampleElement base = PartAt(kColumnBase, ground, "ZD-" + column->Name, column->Points.at(0));
    base.Geo = {{"ColumnBaseType", "2"},
                {"SectionWidth1", WholeText(kBaseLow)},
                {"SectionHeight1", WholeText(kBaseLow)},
                {"SectionWidth2", WholeText(kBaseHigh)},
                {"SectionHeight2", WholeText(kBaseHigh)},
                {"Height", WholeText(kBaseHeight)},
                {"IsEdge", "0"},
                {"BottomElev", top}};
    base.Mxt = {{"Material", "现浇混凝土"}};
    if (first.empty()) first = base.Name;
    plan.Add(std::move(base));
  }
  if (!first.empty())
    plan.Planted.push_back({"property", ground, first, "Height", WholeText(kBaseHeight),
                            WholeText(kBaseHeight + 100)});
}

void SettleColumnPart(TSampleElement& element) {
  const double width = PartField(element, "SectionWidth");
  const double height = PartField(element, "SectionHeight");
  if (element.TypeID == kTieColumn) {
    element.Geo["Perimeter"] = WholeText(2 * (width + height));
    element.Geo["Area"] = WholeText(width * height);
  } else if (element.TypeID == kPier) {
    // Its length along the wall is its section's width.
    element.Geo["Len"] = WholeText(width);
  }
}

const TSampleItem* ColumnPartItemOf(int typeID) {
  return FindSampleItem(kColumnPartItems, typeID);
}

bool ColumnPartQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kColumnPartQtyNames, typeID, code, name);
}

std::vector<std::string> ColumnPartPropertyCodes(int typeID) {
  for (int type : {kPier, kTieColumn, kColumnCap, kColumnBase})
    if (typeID == type) return {"TJ"};
  return {};
}

std::vector<TSampleQuantity> ColumnPartQuantitiesOf(const TSampleElement& element,
                                                    const TSamplePlan& plan,
                                                    const TSampleQuantity& main) {
  TSampleQuantity q{"TJ", main.Value, main.Expression};
  auto times = [&q](double factor) {
    q.Value *= factor;
    q.Expression += "*" + Fixed3Text(factor);
  };
  const double width = PartField(element, "SectionWidth");
  const double height = PartField(element, "SectionHeight");
  switch (element.TypeID) {
    case kPier:
      // Its section from the storey's bottom to its top.
      times(width / 1000);
      times(height / 1000);
      times(PartStoreyHeight(plan, element.FloorID) / 1000);
      return {q};
    case kTieColumn: {
      const double storey = PartStoreyHeight(plan, element.FloorID);
      times(width / 1000);
      times(height / 1000);
      times(storey / 1000);
      // Its teeth: on the two sides that cross its wall, as wide as the wall, each 300 high
      // every 600 from the storey's bottom while one fits under the wall's top. The wall's body
      // keeps the masonry under the beam over it (only its openings are taken out of it), so
      // the teeth reach up there too.
      const TPoint at = element.Points.at(0);
      const TSampleElement* wall = nullptr;
      for (const auto& e : plan.Elements)
        if (e.TypeID == kWall && e.FloorID == element.FloorID && e.Points.size() == 2 &&
            e.Points[0].X == at.X && e.Points[1].X == at.X &&
            std::min(e.Points[0].Y, e.Points[1].Y) < at.Y &&
            std::max(e.Points[0].Y, e.Points[1].Y) > at.Y)
          wall = &e;
      if (!wall) return {q};
      // A ribbon in the wall across the column takes its band out of the teeth, as it does
      // out of the wall.
      std::vector<std::pair<double, double>> bands;  // mm above the storey's bottom
      for (const auto& e : plan.Elements) {
        double sill = 0, head = 0;
        if (e.ParentKey != wall->Key || e.Points.size() != 2 || !RibbonHeightsOf(e, sill, head))
          continue;
        if (std::min(e.Points[0].Y, e.Points[1].Y) < at.Y &&
            std::max(e.Points[0].Y, e.Points[1].Y) > at.Y)
          bands.emplace_back(sill * 1000, head * 1000);
      }
      double toothed = 0;  // mm of teeth height per side
      for (double z = 0; z + kToothHeight <= storey; z += kToothPitch) {
        double row = kToothHeight;
        for (const auto& [low, high] : bands)
          row -= std::max(0.0, std::min(z + kToothHeight, high) - std::max(z, low));
        toothed += std::max(0.0, row);
      }
      const double thickness = PartField(*wall, "Thickness");
      const double teeth = 2 * thickness * PartField(element, "IndentingWidth") * toothed / 1e9;
      q.Value += main.Value * teeth;
      q.Expression += "+2*" + Fixed3Text(thickness / 1000) + "*" +
                      Fixed3Text(PartField(element, "IndentingWidth") / 1000) + "*" +
                      Fixed3Text(toothed / 1000);
      return {q};
    }
    case kColumnCap: {
      // A frustum from the column's section up to the cap's top section.
      const double v = PartFrustumVolume(
          PartField(element, "Height1"), PartField(element, "SectionWidth3"),
          PartField(element, "SectionHeight3"), PartField(element, "SectionWidth2"),
          PartField(element, "SectionHeight2"));
      times(v);
      return {q};
    }
    case kColumnBase: {
      // A frustum from its section on the raft up to its top section.
      const double v = PartFrustumVolume(
          PartField(element, "Height"), PartField(element, "SectionWidth1"),
          PartField(element, "SectionHeight1"), PartField(element, "SectionWidth2"),
          PartField(element, "SectionHeight2"));
      times(v);
      return {q};
    }
    default:
      return {};
  }
}

}  // namespace samplegen
