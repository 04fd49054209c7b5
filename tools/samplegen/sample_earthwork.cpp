#include "sample_earthwork.h"
#include "sample_text.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace samplegen {

namespace {

// The excavation reaches 1000 beyond the columns' lines (the caps' beddings end 700 beyond),
// down to the beddings' bottom 1.6 m below the storey's; its backfill fills it in two layers.
constexpr double kMassReach = 1000, kMassDepth = 1600, kMassLayer = 800;
constexpr double kWorkingFace = 300, kSlope = 0.33;
// The service trench runs 3 m south of the first column line, 1000 beyond the columns' box at
// both ends; the inspection pit sits at its east end.
constexpr double kTrenchOffset = 3000, kTrenchReach = 1000, kTrenchWidth = 800, kTrenchDepth = 1000;
constexpr double kPitSide = 1500, kPitDepth = 1500;
constexpr double kDeeper = 200;
// Each ground-storey room is filled 270 thick up to 30 below the storey's bottom, under its
// floor finish and over the raft.
constexpr double kRoomFill = 270;
constexpr const char* kRoomFillTop = "层底标高-0.03";
constexpr int kRoomType = 32;

// A backfill's layers book the fill, each its own (a layer may take another fill).
constexpr TSampleItem kEarthworkItems[] = {
    {kMassExcavation, "010101002001", "挖一般土方", "m3", "TJ", "1-3", "挖掘机挖一般土方"},
    {kTrenchEarth, "010101003001", "挖沟槽土方", "m3", "TJ", "1-8", "人工挖沟槽土方"},
    {kPitEarth, "010101004001", "挖基坑土方", "m3", "TJ", "1-12", "人工挖基坑土方"},
    {kMassBackfillLayer, "010103001001", "回填方 基础回填", "m3", "TJ", "1-45", "回填土 夯填"},
    {kTrenchBackfillLayer, "010103001002", "回填方 沟槽回填", "m3", "TJ", "1-45", "回填土 夯填"},
    {kPitBackfillLayer, "010103001003", "回填方 基坑回填", "m3", "TJ", "1-45", "回填土 夯填"},
    {kRoomBackfill, "010103001004", "回填方 房心回填", "m3", "TJ", "1-46", "房心回填土 夯填"}};

// A backfill keeps its plan quantity, its layers the volume (which its dictionary lists too).
constexpr TSampleQtyNameRow kEarthworkQtyNames[] = {{kMassExcavation, "MJ", "底面积", "m2"},
                                                    {kMassExcavation, "TJ", "土方体积", "m3"},
                                                    {kTrenchEarth, "CD", "长度", "m"},
                                                    {kTrenchEarth, "TJ", "土方体积", "m3"},
                                                    {kPitEarth, "SL", "数量", "个"},
                                                    {kPitEarth, "TJ", "土方体积", "m3"},
                                                    {kMassBackfill, "MJ", "底面积", "m2"},
                                                    {kMassBackfill, "TJ", "回填体积", "m3"},
                                                    {kTrenchBackfill, "CD", "长度", "m"},
                                                    {kTrenchBackfill, "TJ", "回填体积", "m3"},
                                                    {kPitBackfill, "SL", "数量", "个"},
                                                    {kPitBackfill, "TJ", "回填体积", "m3"},
                                                    {kMassBackfillLayer, "TJ", "回填体积", "m3"},
                                                    {kTrenchBackfillLayer, "TJ", "回填体积", "m3"},
                                                    {kPitBackfillLayer, "TJ", "回填体积", "m3"},
                                                    {kRoomBackfill, "MJ", "面积", "m2"},
                                                    {kRoomBackfill, "TJ", "回填体积", "m3"}};

// An elevation text the given depth (mm) below the ground storey's bottom, which lies at 0: a
// plain number of metres, as one types it. A generic element reads a pit's bottom as a number
// when it computes its box, and a reference name would not read as one.
std::string EarthworkBelow(double depth) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", -depth / 1000);
  return text;
}

double EarthworkField(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

TSampleElement EarthworkElement(int type, int floor, const std::string& name, TShapeKind kind,
                                std::vector<TPoint> points) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = kind;
  e.Points = std::move(points);
  return e;
}

// A backfill's layers, top first (the takeoff product lists the lowest layer last), each on
// the backfill's own shape.
void AddEarthworkLayers(TSamplePlan& plan, const TSampleElement& backfill, int layerType,
                        const std::vector<double>& depths, const char* fill) {
  const int parent = backfill.Key;
  for (std::size_t i = 0; i < depths.size(); ++i) {
    TSampleElement layer =
        EarthworkElement(layerType, backfill.FloorID, backfill.Name + "-" + std::to_string(i + 1),
                         backfill.Kind, backfill.Points);
    layer.ParentKey = parent;
    layer.Unit = true;
    layer.Geo = {{"Depth", WholeText(depths[i])}};
    layer.Mxt = {{"Material", fill}};
    plan.Add(std::move(layer));
  }
}

const TSampleElement* EarthworkParent(const TSampleElement& layer, const TSamplePlan& plan) {
  for (const auto& e : plan.Elements)
    if (e.Key == layer.ParentKey) return &e;
  return nullptr;
}

}  // namespace

void AddEarthwork(TSamplePlan& plan, int ground, TPoint low, TPoint high) {
  // The mass excavation and its backfill share the outline, bottom and depth.
  const std::vector<TPoint> pit = {{low.X - kMassReach, low.Y - kMassReach},
                                   {high.X + kMassReach, low.Y - kMassReach},
                                   {high.X + kMassReach, high.Y + kMassReach},
                                   {low.X - kMassReach, high.Y + kMassReach}};
  const std::map<std::string, std::string> mass = {{"BottomElev", EarthworkBelow(kMassDepth)},
                                                   {"Depth", WholeText(kMassDepth)},
                                                   {"WorkingFaceWidth", WholeText(kWorkingFace)},
                                                   {"SlopeFactor", Fixed3Text(kSlope)}};
  TSampleElement dig = EarthworkElement(kMassExcavation, ground, "大开挖-1", TShapeKind::Face, pit);
  dig.Geo = mass;
  plan.Add(std::move(dig));
  TSampleElement refill =
      EarthworkElement(kMassBackfill, ground, "大开挖回填-1", TShapeKind::Face, pit);
  refill.Geo = mass;
  refill.Mxt = {{"Material", "素土"}};
  const TSampleElement& massFill = plan.Add(std::move(refill));
  AddEarthworkLayers(plan, TSampleElement(massFill), kMassBackfillLayer, {kMassLayer, kMassLayer},
                     "素土");

  // The service trench and its backfill along one axis; no working face, no slope.
  const double y = low.Y - kTrenchOffset;
  const std::vector<TPoint> axis = {{low.X - kTrenchReach, y}, {high.X + kTrenchReach, y}};
  const std::map<std::string, std::string> trench = {
      {"BottomWidth", WholeText(kTrenchWidth)},
      {"Depth", WholeText(kTrenchDepth)},
      {"LeftWorkingFaceWidth", "0"},
      {"RightWorkingFaceWidth", "0"},
      {"LeftSlopeFactor", "0"},
      {"RightSlopeFactor", "0"},
      {"AxisOffset", WholeText(kTrenchWidth / 2)},
      {"StartPtBottomElev", EarthworkBelow(kTrenchDepth)},
      {"EndPtBottomElev", EarthworkBelow(kTrenchDepth)}};
  TSampleElement ditch = EarthworkElement(kTrenchEarth, ground, "基槽-南", TShapeKind::Line, axis);
  ditch.Geo = trench;
  plan.Add(std::move(ditch));
  TSampleElement ditchFill =
      EarthworkElement(kTrenchBackfill, ground, "基槽回填-南", TShapeKind::Line, axis);
  ditchFill.Geo = trench;
  ditchFill.Mxt = {{"Material", "素土"}};
  const TSampleElement& trenchFill = plan.Add(std::move(ditchFill));
  AddEarthworkLayers(plan, TSampleElement(trenchFill), kTrenchBackfillLayer, {kTrenchDepth},
                     "素土");

  // The inspection pit at the trench's east end: a square section at a point.
  const std::map<std::string, std::string> square = {{"SectionTypeID", "0"},
                                                     {"SectionWidth", WholeText(kPitSide)},
                                                     {"SectionHeight", WholeText(kPitSide)},
                                                     {"BottomElev", EarthworkBelow(kPitDepth)},
                                                     {"Depth", WholeText(kPitDepth)},
                                                     {"WorkingFaceWidth", WholeText(kWorkingFace)},
                                                     {"SlopeFactor", Fixed3Text(kSlope)}};
  const TPoint chamber{high.X + kTrenchReach, y};
  TSampleElement hole =
      EarthworkElement(kPitEarth, ground, "基坑-检查井", TShapeKind::Point, {chamber});
  hole.Geo = square;
  plan.Add(std::move(hole));
  TSampleElement holeFill =
      EarthworkElement(kPitBackfill, ground, "基坑回填-检查井", TShapeKind::Point, {chamber});
  holeFill.Geo = square;
  holeFill.Mxt = {{"Material", "素土"}};
  const TSampleElement& pitFill = plan.Add(std::move(holeFill));
  AddEarthworkLayers(plan, TSampleElement(pitFill), kPitBackfillLayer, {kPitDepth}, "素土");

  // Each ground-storey room's backfill, a part of its room as its floor finish is.
  std::vector<std::pair<std::string, TSampleElement>> rooms;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kRoomType && e.FloorID == ground) rooms.emplace_back(e.Name, e);
  for (const auto& [name, room] : rooms) {
    TSampleElement fill =
        EarthworkElement(kRoomBackfill, ground, "房心回填-" + name, TShapeKind::Face, room.Points);
    fill.ParentKey = room.Key;
    fill.Geo = {{"Thickness", WholeText(kRoomFill)}, {"TopElev", kRoomFillTop}};
    fill.Mxt = {{"Material", "素土"}};
    plan.Add(std::move(fill));
  }
  if (!rooms.empty())
    plan.Planted.push_back({"property", ground, "房心回填-" + rooms.front().first, "Thickness",
                            WholeText(kRoomFill), WholeText(kRoomFill + 50)});

  // Side B digs deeper under the foundations and fills the extra depth into the lowest
  // layer, widens the trench, enlarges the pit and refills both 200 deeper.
  auto deeper = [&](const std::string& name, double depth) {
    plan.Planted.push_back(
        {"depth", ground, name, "Depth", WholeText(depth), WholeText(depth + kDeeper)});
  };
  auto thicker = [&](const std::string& name, double depth) {
    plan.Planted.push_back(
        {"layer", ground, name, "Depth", WholeText(depth), WholeText(depth + kDeeper)});
  };
  deeper("大开挖-1", kMassDepth);
  deeper("大开挖回填-1", kMassDepth);
  thicker("大开挖回填-1-2", kMassLayer);
  plan.Planted.push_back({"property", ground, "基槽-南", "BottomWidth", WholeText(kTrenchWidth),
                          WholeText(kTrenchWidth + 200)});
  deeper("基槽回填-南", kTrenchDepth);
  thicker("基槽回填-南-1", kTrenchDepth);
  plan.Planted.push_back({"property", ground, "基坑-检查井", "SectionWidth", WholeText(kPitSide),
                          WholeText(kPitSide + 300)});
  deeper("基坑回填-检查井", kPitDepth);
  thicker("基坑回填-检查井-1", kPitDepth);
}

bool ApplyEarthworkDifference(const TPlanted& planted, TSampleElement& element) {
  if (planted.Kind == "layer") {
    element.Geo[planted.Field] = planted.B;
    return true;
  }
  if (planted.Kind != "depth") return false;
  element.Geo["Depth"] = planted.B;
  // An excavation or backfill keeps its top: its bottom goes down with its depth.
  const std::string bottom = EarthworkBelow(std::stod(planted.B));
  for (const char* field : {"BottomElev", "StartPtBottomElev", "EndPtBottomElev"})
    if (element.Geo.count(field)) element.Geo[field] = bottom;
  return true;
}

const TSampleItem* EarthworkItemOf(int typeID) {
  return FindSampleItem(kEarthworkItems, typeID);
}

bool EarthworkQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kEarthworkQtyNames, typeID, code, name);
}

std::vector<std::string> EarthworkPropertyCodes(int typeID) {
  for (const auto& row : kEarthworkQtyNames)
    if (row.TypeID == typeID && std::string(row.Code) == "TJ") return {"TJ"};
  return {};
}

std::vector<TSampleQuantity> EarthworkQuantitiesOf(const TSampleElement& element,
                                                   const TSamplePlan& plan,
                                                   const TSampleQuantity& main) {
  // A backfill's volume is its layers' (its dictionary lists it all the same).
  if (EarthworkPropertyCodes(element.TypeID).empty() || element.TypeID == kMassBackfill ||
      element.TypeID == kTrenchBackfill || element.TypeID == kPitBackfill)
    return {};
  // A layer's plan is its backfill's; its depth its own.
  const bool layer = element.TypeID == kMassBackfillLayer ||
                     element.TypeID == kTrenchBackfillLayer || element.TypeID == kPitBackfillLayer;
  const TSampleElement* plain = layer ? EarthworkParent(element, plan) : &element;
  if (!plain) return {};
  std::vector<double> factors;
  if (element.TypeID == kRoomBackfill) {
    // The room's area times the fill's thickness.
    TSampleQuantity q{"TJ", main.Value, main.Expression};
    const double thickness = EarthworkField(element, "Thickness") / 1000;
    q.Value *= thickness;
    q.Expression += "*" + Fixed3Text(thickness);
    return {q};
  }
  switch (element.Kind) {
    case TShapeKind::Face:  // the bottom area
      break;
    case TShapeKind::Line:  // the length times the bottom width
      factors.push_back(EarthworkField(*plain, "BottomWidth") / 1000);
      break;
    case TShapeKind::Point:  // per pit, its section
      factors.push_back(EarthworkField(*plain, "SectionWidth") / 1000);
      factors.push_back(EarthworkField(*plain, "SectionHeight") / 1000);
      break;
  }
  // Times the depth, without working faces or slopes.
  factors.push_back(EarthworkField(element, "Depth") / 1000);
  TSampleQuantity q{"TJ", main.Value, main.Expression};
  for (double factor : factors) {
    q.Value *= factor;
    q.Expression += "*" + Fixed3Text(factor);
  }
  return {q};
}

}  // namespace samplegen
