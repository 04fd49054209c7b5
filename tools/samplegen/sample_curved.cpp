#include "sample_curved.h"
#include "sample_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

constexpr int kStairType = 29, kRoofType = 67;
constexpr double kCurvedWallHalf = 120;
// The bay: its straight part reaches kBayDepth beyond the west walls' outer face between
// kBayFrom and kBayFrom + kBayChord up the first depth; the arc over its outer edge has radius
// kBayRadius (a sagitta of 600 over the chord); side B's is flatter.
constexpr double kBayFrom = 300, kBayChord = 2400, kBayDepth = 1200, kBayRadius = 1500,
                 kBayRadiusB = 2000, kBaySlab = 120;
// The spiral stair: a band kSpiralWidth wide outside kSpiralInner about a centre kSpiralOff
// beyond the building's north-west corner each way, sweeping kSpiralSweep degrees
// counter-clockwise from east (the quarter towards the building left open).
constexpr double kSpiralInner = 600, kSpiralWidth = 1000, kSpiralSweep = 270, kSpiralOff = 3300,
                 kSpiralStep = 150, kSpiralThickness = 120;
constexpr const char* kCurvedConcrete = "现浇混凝土";

constexpr TSampleItem kCurvedItems[] = {
    {kSpiralSlab, "010505010001", "其他板", "m3", "TJ", "5-33", "现浇螺旋板"},
    {kSpiralFlight, "010506002001", "弧形楼梯", "m2", "MJ", "5-47", "现浇整体楼梯 弧形"}};

constexpr TSampleQtyNameRow kCurvedQtyNames[] = {{kSpiralSlab, "MJ", "面积", "m2"},
                                                 {kSpiralSlab, "TJ", "体积", "m3"},
                                                 {kSpiralFlight, "MJ", "水平投影面积", "m2"},
                                                 {kSpiralFlight, "TJ", "体积", "m3"},
                                                 {kStairWell, "MJ", "面积", "m2"}};

double CurvedField(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

std::string CurvedGrade(const TSamplePlan& plan) {
  for (const auto& e : plan.Elements)
    if (e.TypeID == kColumn) {
      const auto grade = e.Mxt.find("ConcreteGrade");
      if (grade != e.Mxt.end()) return grade->second;
    }
  return "C30";
}

TSampleElement CurvedFace(int type, int floor, const std::string& name,
                          std::vector<TPoint> points) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Face;
  e.Points = std::move(points);
  return e;
}

// Over the box of each storey's stair and its parts, on every storey but the lowest.
void AddStairWells(TSamplePlan& plan) {
  const int lowest = plan.Floors.back().FloorID;
  for (const auto& floor : plan.Floors) {
    if (floor.FloorID == lowest) continue;
    const TSampleElement* stair = nullptr;
    for (const auto& e : plan.Elements)
      if (e.TypeID == kStairType && e.FloorID == floor.FloorID && !e.ParentKey) stair = &e;
    if (!stair) continue;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (const auto& part : plan.Elements) {
      if (part.ParentKey != stair->Key) continue;
      for (const TPoint& p : part.Points) {
        x0 = first ? p.X : std::min(x0, p.X);
        y0 = first ? p.Y : std::min(y0, p.Y);
        x1 = first ? p.X : std::max(x1, p.X);
        y1 = first ? p.Y : std::max(y1, p.Y);
        first = false;
      }
    }
    if (first) continue;
    plan.Add(CurvedFace(kStairWell, floor.FloorID, "楼梯井-" + std::to_string(floor.FloorID),
                        {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}));
  }
  const int top = plan.Floors.front().FloorID;
  if (const TSampleElement* well = plan.FindByName("楼梯井-" + std::to_string(top)))
    plan.Planted.push_back({"face-depth", top, well->Name, "Depth",
                            WholeText(well->Points[2].Y - well->Points[0].Y),
                            WholeText(well->Points[2].Y - well->Points[0].Y + 400)});
}

// The bay's outline: the straight part from the wall face out, its outer edge an arc about a
// centre on the wall's side (counter-clockwise from its north end to its south end).
std::vector<TPoint> BayOutline() {
  const double inner = -kCurvedWallHalf, outer = inner - kBayDepth;
  return {{inner, kBayFrom},
          {inner, kBayFrom + kBayChord},
          {outer, kBayFrom + kBayChord},
          {outer, kBayFrom}};
}

void AddCurvedBay(TSamplePlan& plan, const std::string& grade) {
  const int ground = plan.Floors.back().FloorID;
  TSampleElement slab = CurvedFace(kSlab, ground, "B-弧形", BayOutline());
  slab.Arcs[2] = {kBayRadius, true, false};
  slab.Geo = {{"Thickness", WholeText(kBaySlab)}, {"TopElev", "层顶标高"}};
  slab.Mxt = {{"Material", kCurvedConcrete}, {"ConcreteGrade", grade}};
  plan.Add(std::move(slab));
  TSampleElement roof = CurvedFace(kRoofType, ground, "屋面-弧形", BayOutline());
  roof.Arcs[2] = {kBayRadius, true, false};
  roof.Geo = {{"TopElev", "层顶标高"}};
  roof.Mxt = {{"Material", "SBS改性沥青卷材"}};
  plan.Add(std::move(roof));
  for (const char* name : {"B-弧形", "屋面-弧形"})
    plan.Planted.push_back(
        {"arc-radius", ground, name, "Radius", WholeText(kBayRadius), WholeText(kBayRadiusB)});
}

// A spiral about centre: its insertion point, from which the band its parameters give is
// placed (starting east, turning counter-clockwise).
TSampleElement Spiral(int type, int floor, const std::string& name, TPoint centre,
                      const std::string& grade) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Point;
  e.Points = {centre};
  e.Geo = {{"Width", WholeText(kSpiralWidth)},
           {"InternalRadius", WholeText(kSpiralInner)},
           {"SpiralAngle", WholeText(kSpiralSweep)},
           {"ClockWise", "0"},
           {"Thickness", WholeText(kSpiralThickness)}};
  e.Mxt = {{"Material", kCurvedConcrete}, {"ConcreteGrade", grade}};
  return e;
}

void AddSpiralStair(TSamplePlan& plan, const std::string& grade) {
  double north = 0;
  for (double d : plan.Grid.Depths) north += d;
  const TPoint centre{-kSpiralOff, north + kSpiralOff};
  const TSampleFloor& ground = plan.Floors.back();
  TSampleElement flight = Spiral(kSpiralFlight, ground.FloorID, "LXTD-1", centre, grade);
  flight.Geo["StepHeight"] = WholeText(kSpiralStep);
  flight.Geo["Height"] = WholeText(ground.Height * 1000);
  flight.Geo["BottomElev"] = "层底标高";
  plan.Add(std::move(flight));
  plan.Planted.push_back({"property", ground.FloorID, "LXTD-1", "Thickness",
                          WholeText(kSpiralThickness), WholeText(kSpiralThickness + 30)});
  const TSampleFloor& top = plan.Floors.front();
  if (top.FloorID == ground.FloorID) return;
  const std::string ramp = "LXB-" + std::to_string(top.FloorID);
  TSampleElement slab = Spiral(kSpiralSlab, top.FloorID, ramp, centre, grade);
  slab.Geo["TopElev"] = "层顶标高";
  slab.Geo["BottomElev"] = "层底标高";
  plan.Add(std::move(slab));
  plan.Planted.push_back({"property", top.FloorID, ramp, "Thickness", WholeText(kSpiralThickness),
                          WholeText(kSpiralThickness + 20)});
}

}  // namespace

void AddCurvedWorks(TSamplePlan& plan) {
  if (plan.Floors.empty() || plan.Grid.Depths.size() < 2) return;
  const std::string grade = CurvedGrade(plan);
  AddStairWells(plan);
  AddCurvedBay(plan, grade);
  AddSpiralStair(plan, grade);
}

bool ApplyCurvedDifference(const TPlanted& planted, TSamplePlan& plan) {
  if (planted.Kind != "arc-radius") return false;
  TSampleElement* e = nullptr;
  for (auto& candidate : plan.Elements)
    if (candidate.FloorID == planted.FloorID && candidate.Name == planted.Name) e = &candidate;
  if (!e || e->Arcs.empty()) throw std::logic_error("sample plan: no curved " + planted.Name);
  for (auto& [vertex, arc] : e->Arcs) arc.Radius = std::stod(planted.B);
  return true;
}

double ArcSegmentsArea(const TSampleElement& element) {
  double area = 0;
  const auto& p = element.Points;
  for (const auto& [vertex, arc] : element.Arcs) {
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= p.size() || arc.Radius <= 0) continue;
    const TPoint a = p[vertex], b = p[(vertex + 1) % p.size()];
    const double half = std::hypot(b.X - a.X, b.Y - a.Y) / 2;
    if (half > arc.Radius) continue;
    // The sweep of the arc, and its segment beyond the chord; a counter-clockwise arc adds to
    // a counter-clockwise outline.
    double sweep = 2 * std::asin(half / arc.Radius);
    if (arc.Major) sweep = 2 * std::numbers::pi - sweep;
    const double segment = arc.Radius * arc.Radius / 2 * (sweep - std::sin(sweep));
    area += arc.Ccw ? segment : -segment;
  }
  return area;
}

const TSampleItem* CurvedItemOf(int typeID) {
  return FindSampleItem(kCurvedItems, typeID);
}

bool CurvedQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kCurvedQtyNames, typeID, code, name);
}

std::vector<std::string> CurvedPropertyCodes(int typeID) {
  if (typeID == kSpiralSlab || typeID == kSpiralFlight) return {"MJ", "TJ"};
  return {};
}

std::vector<TSampleQuantity> CurvedQuantitiesOf(const TSampleElement& element,
                                                const TSampleQuantity& main) {
  (void)main;
  if (element.TypeID != kSpiralSlab && element.TypeID != kSpiralFlight) return {};
  // The band's plan: the ring between its radii over its sweep.
  const double inner = CurvedField(element, "InternalRadius") / 1000;
  const double outer = inner + CurvedField(element, "Width") / 1000;
  const double sweep = CurvedField(element, "SpiralAngle") * std::numbers::pi / 180;
  const double area = sweep / 2 * (outer * outer - inner * inner);
  const TSampleQuantity plan{"MJ", area, Fixed3Text(area)};
  const double thickness = CurvedField(element, "Thickness");
  if (element.TypeID == kSpiralSlab) {
    // The ramp keeps its thickness plumb under its sloping top: its plan times its thickness.
    const double t = thickness / 1000;
    return {plan, {"TJ", area * t, plan.Expression + "*" + Fixed3Text(t)}};
  }
  // n steps of equal rise h over equal shares of the band; below the line of their inner
  // corners the waist, thickness t plumb, down to the flight's bottom. Per share of the band,
  // the steps stand h (1 + 2 + ... + n) and what lies under the waist h (n - t / h)² / 2.
  const double height = CurvedField(element, "Height");
  const double step = CurvedField(element, "StepHeight");
  if (step <= 0 || height <= 0) return {plan};
  const double n = std::max(1.0, std::round(height / step));
  const double h = height / n;
  const double under = thickness / h < n ? h * (n - thickness / h) * (n - thickness / h) / 2 : 0;
  const double mean = (h * n * (n + 1) / 2 - under) / n / 1000;  // m, over the band
  return {plan, {"TJ", area * mean, plan.Expression + "*" + Fixed3Text(mean)}};
}

}  // namespace samplegen
