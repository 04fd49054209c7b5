#include "sample_strips.h"
#include "sample_text.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace samplegen {

namespace {

// The boundary wall runs 6 m from each gate post's footing, on a strip of two steps (800 wide
// below, 500 above, 300 high each) whose bottom lies with the footings' 1.2 m down.
constexpr double kStripRun = 6000, kStripLow = 800, kStripHigh = 500, kStripStep = 300;
constexpr const char* kStripBottom = "层底标高-1.2";
// The trench in the service ditch, as wide as the ditch's bottom: a bottom slab 100 thick, two
// side walls 120 thick and 600 high on it, and a cover 80 thick over them.
constexpr double kDuctWidth = 800, kDuctSlab = 100, kDuctWall = 120, kDuctWallHeight = 600,
                 kDuctCover = 80;

constexpr TSampleItem kStripItems[] = {
    {kStripFDUnit, "010501002001", "带形基础", "m3", "TJ", "5-4", "现浇混凝土带形基础"},
    {kTrenchUnit, "010507003001", "电缆沟、地沟", "m3", "TJ", "5-32", "现浇混凝土地沟"}};

constexpr TSampleQtyNameRow kStripQtyNames[] = {
    {kStripFD, "CD", "长度", "m"},      {kStripFD, "TJ", "体积", "m3"},
    {kStripFDUnit, "TJ", "体积", "m3"}, {kTrench, "CD", "长度", "m"},
    {kTrench, "TJ", "体积", "m3"},      {kTrenchUnit, "TJ", "体积", "m3"}};

double StripField(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

// One layer of a strip or trench: a rectangle width wide and height high, bottom above the
// parent's bottom, its middle offset across the axis; it lies on its parent's axis.
struct TStripLayer {
  double Width, Height, Bottom, Offset;
};

// A parent on its axis and its layers, the lowest first.
void AddLayered(TSamplePlan& plan, int type, int unitType, int ground, const std::string& name,
                std::vector<TPoint> axis, std::map<std::string, std::string> geo,
                const std::vector<TStripLayer>& layers) {
  TSampleElement parent;
  parent.TypeID = type;
  parent.FloorID = ground;
  parent.Name = name;
  parent.Kind = TShapeKind::Line;
  parent.Points = axis;
  parent.Geo = std::move(geo);
  parent.Mxt = {{"Material", "现浇混凝土"}};
  const int parentKey = plan.Add(std::move(parent)).Key;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const TStripLayer& layer = layers[i];
    TSampleElement unit;
    unit.TypeID = unitType;
    unit.FloorID = ground;
    unit.Name = name + "-" + std::to_string(i + 1);
    unit.Kind = TShapeKind::Line;
    unit.Points = axis;
    unit.ParentKey = parentKey;
    unit.Unit = true;
    unit.Geo = {{"SectionTypeID", "0"},
                {"SectionWidth", WholeText(layer.Width)},
                {"SectionHeight", WholeText(layer.Height)},
                {"BottomElev", WholeText(layer.Bottom)},
                {"Offset", WholeText(layer.Offset)}};
    unit.Mxt = {{"Material", "现浇混凝土"}};
    SettleStrip(unit);
    plan.Add(std::move(unit));
  }
}

}  // namespace

void AddStrips(TSamplePlan& plan, int ground, TPoint gateWest, TPoint gateEast, double footingWidth,
               TPoint ditchStart, TPoint ditchEnd, const std::string& ditchBottom) {
  const double reach = footingWidth / 2;
  const std::vector<TStripLayer> steps = {{kStripLow, kStripStep, 0, 0},
                                          {kStripHigh, kStripStep, kStripStep, 0}};
  const std::map<std::string, std::string> strip = {{"Width", WholeText(kStripLow)},
                                                    {"Height", WholeText(2 * kStripStep)},
                                                    {"AxisOffset", WholeText(kStripLow / 2)},
                                                    {"StartPtBottomElev", kStripBottom},
                                                    {"EndPtBottomElev", kStripBottom}};
  // Each strip drawn from its outer end towards its gate post.
  AddLayered(plan, kStripFD, kStripFDUnit, ground, "TJ-围墙-西",
             {{gateWest.X - reach - kStripRun, gateWest.Y}, {gateWest.X - reach, gateWest.Y}},
             strip, steps);
  AddLayered(plan, kStripFD, kStripFDUnit, ground, "TJ-围墙-东",
             {{gateEast.X + reach + kStripRun, gateEast.Y}, {gateEast.X + reach, gateEast.Y}},
             strip, steps);
  plan.Planted.push_back({"property", ground, "TJ-围墙-东", "Height", WholeText(2 * kStripStep),
                          WholeText(2 * kStripStep + 100)});
  plan.Planted.push_back({"layer", ground, "TJ-围墙-东-2", "SectionHeight", WholeText(kStripStep),
                          WholeText(kStripStep + 100)});

  // The trench's walls stand on its slab at its edges, its cover on them.
  const double wallMiddle = kDuctWidth / 2 - kDuctWall / 2;
  const double height = kDuctSlab + kDuctWallHeight + kDuctCover;
  AddLayered(plan, kTrench, kTrenchUnit, ground, "DG-南", {ditchStart, ditchEnd},
             {{"Width", WholeText(kDuctWidth)},
              {"Height", WholeText(height)},
              {"AxisOffset", WholeText(kDuctWidth / 2)},
              {"BottomElev", ditchBottom}},
             {{kDuctWidth, kDuctSlab, 0, 0},
              {kDuctWall, kDuctWallHeight, kDuctSlab, -wallMiddle},
              {kDuctWall, kDuctWallHeight, kDuctSlab, wallMiddle},
              {kDuctWidth, kDuctCover, kDuctSlab + kDuctWallHeight, 0}});
  plan.Planted.push_back(
      {"property", ground, "DG-南", "Height", WholeText(height), WholeText(height + 20)});
  plan.Planted.push_back({"layer", ground, "DG-南-4", "SectionHeight", WholeText(kDuctCover),
                          WholeText(kDuctCover + 20)});
}

void SettleStrip(TSampleElement& element) {
  if (element.TypeID != kStripFDUnit && element.TypeID != kTrenchUnit) return;
  const double width = StripField(element, "SectionWidth");
  const double height = StripField(element, "SectionHeight");
  element.Geo["Perimeter"] = WholeText(2 * (width + height));
  element.Geo["Area"] = WholeText(width * height);
}

const TSampleItem* StripItemOf(int typeID) {
  return FindSampleItem(kStripItems, typeID);
}

bool StripQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kStripQtyNames, typeID, code, name);
}

std::vector<std::string> StripPropertyCodes(int typeID) {
  for (int type : {kStripFD, kStripFDUnit, kTrench, kTrenchUnit})
    if (typeID == type) return {"TJ"};
  return {};
}

std::vector<TSampleQuantity> StripQuantitiesOf(const TSampleElement& element,
                                               const TSampleQuantity& main) {
  if (element.TypeID != kStripFDUnit && element.TypeID != kTrenchUnit) return {};
  // The unit's section along its parent's axis.
  TSampleQuantity q{"TJ", main.Value, main.Expression};
  for (double factor :
       {StripField(element, "SectionWidth") / 1000, StripField(element, "SectionHeight") / 1000}) {
    q.Value *= factor;
    q.Expression += "*" + Fixed3Text(factor);
  }
  return {q};
}

}  // namespace samplegen
