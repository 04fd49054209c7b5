#include "sample_openings.h"
#include "sample_text.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

constexpr std::string_view kRibbonFloorBottom = "层底标高";
// A ribbon keeps 600 from either end of its wall; the window runs from 900 to 2400 above the
// storey's bottom in a frame 80 thick on the wall's axis, the hole from 1500 to 2400.
constexpr double kRibbonInset = 600, kRibbonFrame = 80;
constexpr double kWindowSill = 900, kWindowHead = 2400, kHoleSill = 1500, kHoleHead = 2400;

constexpr TSampleItem kWallOpeningItems[] = {
    {kRibbonWin, "010807001002", "带形塑钢窗", "m2", "DKMJ", "8-75", "带形塑钢窗安装"}};

constexpr TSampleQtyNameRow kWallOpeningQtyNames[] = {{kRibbonWin, "CD", "长度", "m"},
                                                      {kRibbonWin, "DKMJ", "洞口面积", "m2"},
                                                      {kRibbonHole, "CD", "长度", "m"},
                                                      {kRibbonHole, "DKMJ", "洞口面积", "m2"}};

// An elevation text: the storey's bottom with an offset in millimetres, written in metres.
std::string RibbonAboveBottom(double offsetMm) {
  char text[64];
  std::snprintf(text, sizeof text, "%s+%g", std::string(kRibbonFloorBottom).c_str(),
                offsetMm / 1000);
  return text;
}

// The offset in metres of an elevation text written as RibbonAboveBottom writes it.
double RibbonOffsetOf(const TSampleElement& element, const char* field) {
  const auto found = element.Geo.find(field);
  if (found == element.Geo.end() || found->second.rfind(kRibbonFloorBottom, 0) != 0) return 0;
  const std::string rest = found->second.substr(kRibbonFloorBottom.size());
  return rest.empty() ? 0 : std::stod(rest);
}

// A ribbon along the wall's axis, kRibbonInset in from either end, between sill and head
// above the storey's bottom.
TSampleElement RibbonIn(int type, const TSampleElement& wall, const std::string& name, double sill,
                        double head) {
  const TPoint a = wall.Points.at(0), b = wall.Points.at(1);
  const double length = std::hypot(b.X - a.X, b.Y - a.Y);
  const double ux = (b.X - a.X) / length, uy = (b.Y - a.Y) / length;
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = wall.FloorID;
  e.Name = name;
  e.Kind = TShapeKind::Line;
  e.Points = {{a.X + ux * kRibbonInset, a.Y + uy * kRibbonInset},
              {b.X - ux * kRibbonInset, b.Y - uy * kRibbonInset}};
  e.ParentKey = wall.Key;
  e.Geo = {{"StartPtBottomElev", RibbonAboveBottom(sill)},
           {"StartPtTopElev", RibbonAboveBottom(head)}};
  if (type == kRibbonWin) {
    e.Geo["FrameThickness"] = WholeText(kRibbonFrame);
    e.Geo["AxisOffset"] = WholeText(kRibbonFrame / 2);
    e.Mxt = {{"Material", "塑钢"}};
  }
  SettleWallOpening(e);
  return e;
}

}  // namespace

void AddWallOpenings(TSamplePlan& plan) {
  if (plan.Grid.Bays.size() < 2 || plan.Grid.Depths.size() < 2 || plan.Floors.empty()) return;
  const int ground = plan.Floors.back().FloorID;
  const std::string last = std::to_string(plan.Grid.Bays.size() - 1);
  std::set<std::string> planted;
  for (const auto& p : plan.Planted) planted.insert(p.Name);
  bool windowPlanted = false, holePlanted = false;
  for (const auto& floor : plan.Floors) {
    const int f = floor.FloorID;
    if (f == ground) continue;  // its end walls hold the entrance's doors
    const std::string tag = std::to_string(f);
    // A window in the west end wall, a hole in the east one, where a wall is free of
    // openings, finishes, layers and planted changes.
    for (const bool window : {true, false}) {
      const std::string wallName = "Q" + tag + "-" + (window ? "0" : last) + "-0y";
      const TSampleElement* wall = plan.FindByName(wallName);
      if (!wall || wall->TypeID != kWall || planted.count(wallName)) continue;
      bool hosts = false;
      for (const auto& e : plan.Elements) hosts = hosts || e.ParentKey == wall->Key;
      if (hosts) continue;
      const TSampleElement ribbon =
          window ? RibbonIn(kRibbonWin, *wall, "带形窗", kWindowSill, kWindowHead)
                 : RibbonIn(kRibbonHole, *wall, "带形洞", kHoleSill, kHoleHead);
      plan.Add(ribbon);
      if (window && !windowPlanted) {
        windowPlanted = true;
        plan.Planted.push_back({"opening-size", f, ribbon.Name, "StartPtTopElev",
                                RibbonAboveBottom(kWindowHead),
                                RibbonAboveBottom(kWindowHead + 300)});
      } else if (!window && !holePlanted) {
        holePlanted = true;
        plan.Planted.push_back({"opening-size", f, ribbon.Name, "StartPtBottomElev",
                                RibbonAboveBottom(kHoleSill), RibbonAboveBottom(kHoleSill - 300)});
      }
    }
  }
}

bool ApplyWallOpeningDifference(const TPlanted& planted, TSampleElement& element) {
  if (planted.Kind != "opening-size") return false;
  element.Geo[planted.Field] = planted.B;
  SettleWallOpening(element);
  return true;
}

void SettleWallOpening(TSampleElement& element) {
  if (element.TypeID != kRibbonWin && element.TypeID != kRibbonHole) return;
  element.Geo["EndPtBottomElev"] = element.Geo["StartPtBottomElev"];
  element.Geo["EndPtTopElev"] = element.Geo["StartPtTopElev"];
}

bool RibbonHeightsOf(const TSampleElement& ribbon, double& sill, double& head) {
  if ((ribbon.TypeID != kRibbonWin && ribbon.TypeID != kRibbonHole) || ribbon.Points.size() < 2)
    return false;
  sill = RibbonOffsetOf(ribbon, "StartPtBottomElev");
  head = RibbonOffsetOf(ribbon, "StartPtTopElev");
  return true;
}

const TSampleItem* WallOpeningItemOf(int typeID) {
  return FindSampleItem(kWallOpeningItems, typeID);
}

bool WallOpeningQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kWallOpeningQtyNames, typeID, code, name);
}

std::vector<std::string> WallOpeningPropertyCodes(int typeID) {
  if (typeID == kRibbonWin || typeID == kRibbonHole) return {"DKMJ"};
  return {};
}

std::vector<TSampleQuantity> WallOpeningQuantitiesOf(const TSampleElement& element,
                                                     const TSampleQuantity& main) {
  if (element.TypeID != kRibbonWin && element.TypeID != kRibbonHole) return {};
  // Level at both ends: its length times its height.
  const double height =
      RibbonOffsetOf(element, "StartPtTopElev") - RibbonOffsetOf(element, "StartPtBottomElev");
  return {{"DKMJ", main.Value * height, main.Expression + "*" + Fixed3Text(height)}};
}

}  // namespace samplegen
