#include "sample_stairs.h"
#include "sample_text.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

// The dog-leg stair (the takeoff product's parametric stair 257): from the floor landing up
// along the near side to the half landing, and back along the far side; both flights LTKD wide
// less the gap between them, each climbing half the storey in steps of kStairRiser over treads
// of kStairTread, each landing kStairLanding long, the beams kStairBeam wide and
// kStairBeamDepth deep; no landing or beam reaches beyond the stair's outline.
constexpr int kDogLegStair = 257;
constexpr double kStairWidth = 2400, kStairGap = 100, kStairTread = 270, kStairRiser = 150,
                 kStairFlightThickness = 120, kStairLanding = 1200, kStairLandingThickness = 100,
                 kStairBeam = 200, kStairBeamDepth = 400;
// The stair stands this far east of the building and this far up its first depth.
constexpr double kStairOffsetX = 1500, kStairOffsetY = 500;
// Its railing runs this far in from the flights' and landings' edges.
constexpr double kStairRailing = 60;
// A storey's stair is named after its storey ("LT-1" on the ground storey).
constexpr const char* kStairPrefix = "LT-";

constexpr TSampleItem kStairItems[] = {
    {kStair, "010506001001", "直形楼梯", "m2", "MJ", "5-46", "现浇整体楼梯 直形"}};

constexpr TSampleQtyNameRow kStairQtyNames[] = {{kStair, "SL", "数量", "个"},
                                                {kStair, "MJ", "水平投影面积", "m2"},
                                                {kStair, "LGCD", "栏杆扶手长度", "m"},
                                                {kFlight, "MJ", "面积", "m2"},
                                                {kFlight, "TJ", "体积", "m3"}};

// The named values of a stair's parameter text ("polygon+type+name=value;...+base point").
std::map<std::string, double> StairParams(const TSampleElement& stair) {
  std::map<std::string, double> params;
  const auto found = stair.Geo.find("SectionInfo");
  if (found == stair.Geo.end()) return params;
  const std::string& text = found->second;
  const std::size_t first = text.find('+');
  const std::size_t second = first == std::string::npos ? first : text.find('+', first + 1);
  if (second == std::string::npos) return params;
  const std::size_t end = text.find('+', second + 1);
  const std::string list = text.substr(second + 1, end - second - 1);
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t stop = list.find(';', start);
    if (stop == std::string::npos) stop = list.size();
    const std::string item = list.substr(start, stop - start);
    if (const std::size_t eq = item.find('='); eq != std::string::npos)
      params[item.substr(0, eq)] = std::stod(item.substr(eq + 1));
    start = stop + 1;
  }
  return params;
}

std::string StairParamText(int treads, double flightThickness, double halfLanding) {
  const std::pair<const char*, double> values[] = {{"LTKD", kStairWidth},
                                                   {"TJKD", kStairGap},
                                                   {"TB1KD", kStairTread},
                                                   {"TB2KD", kStairTread},
                                                   {"N1", treads},
                                                   {"N2", treads},
                                                   {"TB1GD", kStairRiser},
                                                   {"TB2GD", kStairRiser},
                                                   {"TB1HD", flightThickness},
                                                   {"TB2HD", flightThickness},
                                                   {"PT1CD", halfLanding},
                                                   {"PT2CD", kStairLanding},
                                                   {"BGZCD", 0},
                                                   {"PTB1HD", kStairLandingThickness},
                                                   {"PTB2HD", kStairLandingThickness},
                                                   {"TL1KD", kStairBeam},
                                                   {"TL1GD", kStairBeamDepth},
                                                   {"TL2KD", kStairBeam},
                                                   {"TL2GD", kStairBeamDepth},
                                                   {"TL3KD", kStairBeam},
                                                   {"TL3GD", kStairBeamDepth},
                                                   {"LGZCD", 0},
                                                   {"LGJB", kStairRailing}};
  std::string list;
  for (const auto& [name, value] : values)
    list += (list.empty() ? "" : ";") + std::string(name) + "=" + WholeText(value);
  return "+" + std::to_string(kDogLegStair) + "+" + list + "+0,0";
}

std::string StairNameOf(int floor) {
  return kStairPrefix + std::to_string(floor);
}

// A part of the stair at key, its plan points moved from the stair's frame to at.
TSampleElement StairPart(int type, int floor, int stairKey, int kind, const std::string& part,
                         TShapeKind shape, std::vector<TPoint> points, TPoint at) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = "楼梯_" + StairNameOf(floor) + "_" + part;
  e.Kind = shape;
  for (auto& p : points) p = {p.X + at.X, p.Y + at.Y};
  e.Points = std::move(points);
  e.ParentKey = e.CompositeKey = stairKey;
  e.ParamSubID = kind;
  return e;
}

std::map<std::string, std::string> FlightGeo(double rise, double bottom, double thickness) {
  return {{"Height", WholeText(rise)},
          {"StepHeight", WholeText(kStairRiser)},
          {"Thickness", WholeText(thickness)},
          {"BottomElev", MetresText(bottom)}};
}

std::map<std::string, std::string> StairBeamGeo(double top) {
  return {{"SectionTypeID", "0"},
          {"SectionWidth", WholeText(kStairBeam)},
          {"SectionHeight", WholeText(kStairBeamDepth)},
          {"EndPtGradChangeHeight", WholeText(kStairBeamDepth)},
          {"AxisOffset", WholeText(kStairBeam / 2)},
          {"Perimeter", WholeText(2 * (kStairBeam + kStairBeamDepth))},
          {"Area", WholeText(kStairBeam * kStairBeamDepth)},
          {"Width", WholeText(kStairBeam)},
          {"StartPtTopElev", MetresText(top)},
          {"EndPtTopElev", MetresText(top)},
          {"StartPtBottomElev", MetresText(top - kStairBeamDepth)},
          {"EndPtBottomElev", MetresText(top - kStairBeamDepth)}};
}

std::string StairGrade(const TSamplePlan& plan) {
  for (const auto& e : plan.Elements)
    if (e.TypeID == kColumn) {
      const auto grade = e.Mxt.find("ConcreteGrade");
      if (grade != e.Mxt.end()) return grade->second;
    }
  return "C30";
}

// The stair of one storey at at: its element, then its parts in the order the stair makes
// them (the flights, the landings, the beams).
void AddStair(TSamplePlan& plan, const TSampleFloor& floor, TPoint at, const std::string& grade) {
  // Each flight climbs half the storey.
  const double rise = floor.Height * 1000 / 2;
  const int treads = static_cast<int>(rise / kStairRiser) - 1;
  const double run = treads * kStairTread, bottom = floor.Elevation * 1000;
  const double half = (kStairWidth - kStairGap) / 2, far = (kStairWidth + kStairGap) / 2;
  // Where the flights meet the half landing.
  const double turn = kStairLanding + run;

  TSampleElement stair;
  stair.TypeID = kStair;
  stair.FloorID = floor.FloorID;
  stair.Name = StairNameOf(floor.FloorID);
  stair.Kind = TShapeKind::Point;
  stair.Points = {at};
  stair.Geo = {{"SectionInfo", StairParamText(treads, kStairFlightThickness, kStairLanding)},
               {"BottomElev", "层底标高"}};
  const int key = plan.Add(std::move(stair)).Key;
  const int f = floor.FloorID;

  const struct {
    const char* Part;
    int Kind;
    std::vector<TPoint> Points;
    double Bottom;
  } flights[] = {{"梯段1",
                  0,
                  {{turn, far}, {turn, far + half}, {turn - run, far + half}, {turn - run, far}},
                  bottom},
                 {"梯段2",
                  1,
                  {{turn, 0}, {turn, half}, {kStairLanding, half}, {kStairLanding, 0}},
                  bottom + rise}};
  for (const auto& flight : flights) {
    TSampleElement e =
        StairPart(kFlight, f, key, flight.Kind, flight.Part, TShapeKind::Face, flight.Points, at);
    e.Geo = FlightGeo(rise, flight.Bottom, kStairFlightThickness);
    plan.Add(std::move(e));
  }

  const struct {
    const char* Part;
    int Kind;
    std::vector<TPoint> Points;
    double Top;
  } landings[] = {{"平台板1",
                   3,
                   {{turn, 0},
                    {turn + kStairLanding, 0},
                    {turn + kStairLanding, kStairWidth},
                    {turn, kStairWidth}},
                   bottom + rise},
                  {"平台板2",
                   4,
                   {{kStairLanding, 0}, {kStairLanding, half}, {0, half}, {0, 0}},
                   bottom + 2 * rise}};
  for (const auto& landing : landings) {
    TSampleElement e =
        StairPart(kSlab, f, key, landing.Kind, landing.Part, TShapeKind::Face, landing.Points, at);
    e.Geo = {{"Thickness", WholeText(kStairLandingThickness)},
             {"TopElev", MetresText(landing.Top)}};
    e.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
    plan.Add(std::move(e));
  }

  // At the half landing's inner edge, at the floor landing's outer edge, at the half landing's
  // outer edge.
  const std::pair<double, double> beams[] = {
      {turn + kStairBeam / 2, bottom + rise},
      {-kStairBeam / 2, bottom + 2 * rise},
      {turn + kStairLanding + kStairBeam / 2, bottom + rise}};
  for (int i = 0; i < 3; ++i) {
    const auto [x, top] = beams[i];
    TSampleElement beam = StairPart(kBeam, f, key, 5 + i, "梯梁" + std::to_string(i + 1),
                                    TShapeKind::Line, {{x, 0}, {x, kStairWidth}}, at);
    beam.Geo = StairBeamGeo(top);
    beam.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
    plan.Add(std::move(beam));
  }
}

}  // namespace

void AddStairs(TSamplePlan& plan) {
  if (plan.Floors.empty()) return;
  const std::string grade = StairGrade(plan);
  const TPoint at{plan.Extent.X + kStairOffsetX, kStairOffsetY};
  for (auto it = plan.Floors.rbegin(); it != plan.Floors.rend(); ++it)
    AddStair(plan, *it, at, grade);
  // The ground storey's half landing longer: the stair covers more.
  const TSampleFloor& ground = plan.Floors.back();
  plan.Planted.push_back({"stair-landing", ground.FloorID, StairNameOf(ground.FloorID), "PT1CD",
                          WholeText(kStairLanding), WholeText(kStairLanding + 300)});
}

bool ApplyStairDifference(const TPlanted& planted, TSamplePlan& plan) {
  if (planted.Kind != "stair-landing") return false;
  TSampleElement* stair = nullptr;
  for (auto& e : plan.Elements)
    if (e.TypeID == kStair && e.FloorID == planted.FloorID && e.Name == planted.Name) stair = &e;
  if (!stair) throw std::logic_error("sample plan: no stair " + planted.Name);
  const auto params = StairParams(*stair);
  const double grow = std::stod(planted.B) - std::stod(planted.A);
  stair->Geo["SectionInfo"] =
      StairParamText(static_cast<int>(params.at("N1")), params.at("TB1HD"), std::stod(planted.B));
  // The half landing reaches further, and the beam at its outer edge with it.
  const int key = stair->Key;
  for (auto& e : plan.Elements) {
    if (e.ParentKey != key) continue;
    if (e.ParamSubID == 3) {
      e.Points[1].X += grow;
      e.Points[2].X += grow;
    } else if (e.ParamSubID == 7) {
      for (auto& p : e.Points) p.X += grow;
    }
  }
  return true;
}

const TSampleItem* StairItemOf(int typeID) {
  return FindSampleItem(kStairItems, typeID);
}

bool StairQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kStairQtyNames, typeID, code, name);
}

std::vector<std::string> StairPropertyCodes(int typeID) {
  if (typeID == kStair) return {"MJ", "LGCD"};
  if (typeID == kFlight) return {"TJ"};
  return {};
}

std::vector<TSampleQuantity> StairQuantitiesOf(const TSampleElement& element,
                                               const TSampleQuantity& main) {
  if (element.TypeID == kFlight && element.Points.size() == 4) {
    // Its waist, as thick across its slope, and the wedge of each step on it.
    const auto& p = element.Points;
    const double width = std::hypot(p[1].X - p[0].X, p[1].Y - p[0].Y) / 1000;
    const double run = std::hypot(p[2].X - p[1].X, p[2].Y - p[1].Y) / 1000;
    const double rise = std::stod(element.Geo.at("Height")) / 1000;
    const double step = std::stod(element.Geo.at("StepHeight")) / 1000;
    const double waist = std::stod(element.Geo.at("Thickness")) / 1000;
    const double section = run * waist * std::sqrt(1 + rise * rise / (run * run)) + run * step / 2;
    return {{"TJ", width * section, Fixed3Text(width) + "*" + Fixed3Text(section)}};
  }
  if (element.TypeID != kStair) return {};
  // Its plan: the stair's width by its floor landing, its flights' run and its half landing.
  const auto params = StairParams(element);
  const double width = params.at("LTKD") / 1000;
  const double length =
      (params.at("PT2CD") + params.at("N2") * params.at("TB2KD") + params.at("PT1CD")) / 1000;
  TSampleQuantity area{"MJ", main.Value * width * length,
                       main.Expression + "*" + Fixed3Text(width) + "*" + Fixed3Text(length)};
  // Its handrail, LGJB in from the edges it follows: along the first flight (half a tread
  // beyond it at each end), across the half landing, along the second flight, along the floor
  // landing and across its end; the flights' stretches rise with their steps.
  const double gap = (params.at("TJKD") + 2 * params.at("LGJB")) / 1000;
  const double first = (params.at("N1") + 1) * params.at("TB1KD") / 1000;
  const double second =
      (params.at("N2") * params.at("TB2KD") + (params.at("TB1KD") + params.at("TB2KD")) / 2) / 1000;
  const double rise1 = std::hypot(1, params.at("TB1GD") / params.at("TB1KD"));
  const double rise2 = std::hypot(1, params.at("TB2GD") / params.at("TB2KD"));
  const double landing = params.at("PT2CD") / 1000;
  TSampleQuantity railing{"LGCD", main.Value * (first * rise1 + second * rise2 + landing + 2 * gap),
                          main.Expression + "*(" + Fixed3Text(first) + "*" + Fixed3Text(rise1) +
                              "+" + Fixed3Text(second) + "*" + Fixed3Text(rise2) + "+" +
                              Fixed3Text(landing) + "+2*" + Fixed3Text(gap) + ")"};
  return {area, railing};
}

}  // namespace samplegen
