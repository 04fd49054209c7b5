#include "sample_bays.h"
#include "sample_text.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "sample_openings.h"
#include "sample_type_ids.h"

namespace samplegen {

namespace {

// The rectangular swing window (the takeoff product's parametric type 179): CC along the wall
// and CK out of it, its bottom slab H1 thick with its top H1 above the window's bottom (the
// storey's bottom raised by AboveFloorHeight), the panes CG high on it, the top slab H2 thick
// on them, overhanging the panes by X4 to the front and X5, X6 at the ends (the bottom slab
// by X1, X2, X3), no base (ZG 0); the opening DK wide and DG high in the wall.
constexpr int kSwingBayForm = 179;
constexpr double kSwingBayLength = 1800, kSwingBayDepth = 600, kSwingBaySlab = 100,
                 kSwingBayPanes = 1800, kSwingBayAbove = 500, kSwingBayTopOverhang = 100,
                 kSwingBayFrame = 5;
// Kinds of the parts the swing window finds by kind.
constexpr double kSwingBayPi = 3.14159265358979323846;
constexpr int kSwingBayTopSlab = 0, kSwingBayBottomSlab = 1, kSwingBayPane = 2,
              kSwingBayOpening = 3;
// An alcove 600 wide and 1200 high, 600 above the floor, 120 deep in its wall, its middle
// kAlcoveAlong from the wall's start (clear of the column there), kAlcoveClear from any opening.
constexpr double kAlcoveWidth = 600, kAlcoveHeight = 1200, kAlcoveAbove = 600, kAlcoveDepth = 120,
                 kAlcoveAlong = 650, kAlcoveClear = 50;
// What may stand in a wall beside them: wall insulation, a doorway hole.
constexpr int kSwingBayInsulation = 68, kSwingBayWallHole = 7;
// A roof light 1200 by 900 with a frame of 60, 1000 in from the slab's first corner.
constexpr double kLightLength = 1200, kLightWidth = 900, kLightFrame = 60, kLightInset = 1000;

constexpr TSampleItem kSwingBayItems[] = {
    {kSwingWin, "010807007001", "塑钢飘(凸)窗", "樘", "SL", "8-80", "塑钢飘窗安装"},
    {kRoofLight, "010807005001", "金属天窗", "m2", "MJ", "8-96", "铝合金天窗安装"}};

constexpr TSampleQtyNameRow kSwingBayQtyNames[] = {{kSwingWin, "SL", "数量", "樘"},
                                                   {kSwingWin, "TJ", "砼体积", "m3"},
                                                   {kAlcove, "SL", "数量", "个"},
                                                   {kAlcove, "TJ", "体积", "m3"},
                                                   {kRoofLight, "MJ", "面积", "m2"}};

double BayGeo(const TSampleElement& e, const char* field) {
  const auto found = e.Geo.find(field);
  return found == e.Geo.end() ? 0 : std::stod(found->second);
}

// The named values of a parameter text ("+type+name=value;...+base point").
std::map<std::string, double> BayParams(const TSampleElement& window) {
  std::map<std::string, double> params;
  const auto found = window.Geo.find("SectionInfo");
  if (found == window.Geo.end()) return params;
  const std::string& text = found->second;
  const std::size_t first = text.find('+');
  const std::size_t second = first == std::string::npos ? first : text.find('+', first + 1);
  if (second == std::string::npos) return params;
  const std::string list = text.substr(second + 1, text.find('+', second + 1) - second - 1);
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

std::string BayParamText(double depth) {
  const std::pair<const char*, double> values[] = {{"H1", kSwingBaySlab},
                                                   {"H2", kSwingBaySlab},
                                                   {"ZG", 0},
                                                   {"ZK", 0},
                                                   {"CG", kSwingBayPanes},
                                                   {"DG", kSwingBayPanes},
                                                   {"DK", kSwingBayLength},
                                                   {"CC", kSwingBayLength},
                                                   {"CK", depth},
                                                   {"X1", 0},
                                                   {"X2", 0},
                                                   {"X3", 0},
                                                   {"X4", kSwingBayTopOverhang},
                                                   {"X5", kSwingBayTopOverhang},
                                                   {"X6", kSwingBayTopOverhang}};
  std::string list;
  for (const auto& [name, value] : values)
    list += (list.empty() ? "" : ";") + std::string(name) + "=" + WholeText(value);
  return "+" + std::to_string(kSwingBayForm) + "+" + list + "+0,0";
}

const TSampleFloor* BayFloorOf(const TSamplePlan& plan, int floorID) {
  for (const auto& floor : plan.Floors)
    if (floor.FloorID == floorID) return &floor;
  return nullptr;
}

std::string BayGrade(const TSamplePlan& plan) {
  for (const auto& e : plan.Elements)
    if (e.TypeID == kColumn)
      if (const auto grade = e.Mxt.find("ConcreteGrade"); grade != e.Mxt.end())
        return grade->second;
  return "C30";
}

// A wall of the plan no planted difference names, whose elements (what stands in or on it)
// are all of the types allowed and leave its stretch from `from` to `to` (mm along it) clear.
bool BayWallIsFree(const TSamplePlan& plan, const TSampleElement* wall,
                   const std::set<std::string>& taken, const std::set<int>& allowed, double from,
                   double to) {
  if (!wall || wall->TypeID != kWall || wall->Points.size() != 2 || taken.count(wall->Name))
    return false;
  const TPoint a = wall->Points[0], b = wall->Points[1];
  const double length = std::hypot(b.X - a.X, b.Y - a.Y);
  for (const auto& e : plan.Elements) {
    if (e.ParentKey != wall->Key) continue;
    if (!allowed.count(e.TypeID)) return false;
    // An opening centred on its insertion point.
    if (e.Kind == TShapeKind::Point && !e.Points.empty() && e.Geo.count("OpeningWidth")) {
      const TPoint p = e.Points[0];
      const double along = ((p.X - a.X) * (b.X - a.X) + (p.Y - a.Y) * (b.Y - a.Y)) / length;
      const double half = std::stod(e.Geo.at("OpeningWidth")) / 2;
      if (along + half > from && along - half < to) return false;
    }
  }
  return true;
}

// A part of the window at key on floor, given in the window's frame (x along the wall, y out of
// the building) turned by the window's angle about its insertion point at.
TSampleElement BayPart(int type, int floor, int key, int kind, const std::string& windowName,
                       const char* part, TShapeKind shape, std::vector<TPoint> points, TPoint at,
                       double angle) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = "飘窗_" + windowName + "_" + part;
  e.Kind = shape;
  const double c = std::cos(angle), n = std::sin(angle);
  for (auto& p : points) p = {at.X + p.X * c - p.Y * n, at.Y + p.X * n + p.Y * c};
  e.Points = std::move(points);
  e.ParentKey = e.CompositeKey = key;
  e.ParamSubID = kind;
  return e;
}

std::vector<TPoint> BaySlabOutline(double depth, double front, double end) {
  const double h = kSwingBayLength / 2 + end;
  return {{h, 0}, {h, depth + front}, {-h, depth + front}, {-h, 0}};
}

// The window's parts in the order it makes them, from its parameters at its insertion point.
void PlaceBayParts(TSamplePlan& plan, const TSampleElement& window, const std::string& grade) {
  const auto params = BayParams(window);
  const TSampleFloor* floor = BayFloorOf(plan, window.FloorID);
  if (!floor || params.empty() || window.Points.empty()) return;
  const double depth = params.at("CK"), cc = params.at("CC") / 2, dk = params.at("DK") / 2;
  const double bottom = floor->Elevation * 1000 + BayGeo(window, "AboveFloorHeight");
  const double floorTop = bottom + params.at("H1");
  const double paneTop = floorTop + params.at("ZG") + params.at("CG");
  const TPoint at = window.Points[0];
  const int f = window.FloorID, key = window.Key;

  TSampleElement top =
      BayPart(kSlab, f, key, kSwingBayTopSlab, window.Name, "顶板", TShapeKind::Face,
              BaySlabOutline(depth, params.at("X4"), params.at("X6")), at, window.Angle);
  top.Geo = {{"Thickness", WholeText(params.at("H2"))},
             {"TopElev", MetresText(paneTop + params.at("H2"))}};
  top.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
  plan.Add(std::move(top));
  TSampleElement floorSlab =
      BayPart(kSlab, f, key, kSwingBayBottomSlab, window.Name, "底板", TShapeKind::Face,
              BaySlabOutline(depth, params.at("X1"), params.at("X3")), at, window.Angle);
  floorSlab.Geo = {{"Thickness", WholeText(params.at("H1"))}, {"TopElev", MetresText(floorTop)}};
  floorSlab.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
  plan.Add(std::move(floorSlab));

  // The panes: both sides, then the front; one element drawn three times.
  const std::vector<TPoint> panes[] = {
      {{-cc, 0}, {-cc, depth}}, {{cc, 0}, {cc, depth}}, {{-cc, depth}, {cc, depth}}};
  int first = 0;
  for (const auto& line : panes) {
    TSampleElement pane = BayPart(kRibbonWin, f, key, kSwingBayPane, window.Name, "窗",
                                  TShapeKind::Line, line, at, window.Angle);
    pane.Geo = {{"FrameThickness", WholeText(kSwingBayFrame)},
                {"StartPtBottomElev", MetresText(floorTop + params.at("ZG"))},
                {"EndPtBottomElev", MetresText(floorTop + params.at("ZG"))},
                {"StartPtTopElev", MetresText(paneTop)},
                {"EndPtTopElev", MetresText(paneTop)}};
    pane.Mxt = {{"Material", "塑钢"}};
    pane.DrawingOf = first;
    const int added = plan.Add(std::move(pane)).Key;
    if (!first) first = added;
  }

  TSampleElement opening = BayPart(kRibbonHole, f, key, kSwingBayOpening, window.Name, "洞口",
                                   TShapeKind::Line, {{-dk, 0}, {dk, 0}}, at, window.Angle);
  opening.Geo = {{"StartPtBottomElev", MetresText(floorTop)},
                 {"EndPtBottomElev", MetresText(floorTop)},
                 {"StartPtTopElev", MetresText(floorTop + params.at("DG"))},
                 {"EndPtTopElev", MetresText(floorTop + params.at("DG"))}};
  plan.Add(std::move(opening));
}

bool IsBayPart(const TSamplePlan& plan, const TSampleElement& e) {
  if (!e.CompositeKey || e.ParamSubID < 0) return false;
  for (const auto& owner : plan.Elements)
    if (owner.Key == e.CompositeKey) return owner.TypeID == kSwingWin;
  return false;
}

// Where a line of the wall's direction lies along the wall from its start (mm).
double BayAlong(const TSampleElement& wall, TPoint p) {
  const TPoint a = wall.Points[0], b = wall.Points[1];
  const double length = std::hypot(b.X - a.X, b.Y - a.Y);
  return length == 0 ? 0 : ((p.X - a.X) * (b.X - a.X) + (p.Y - a.Y) * (b.Y - a.Y)) / length;
}

// The distance of p from the wall's line (mm).
double BayOffLine(const TSampleElement& wall, TPoint p) {
  const TPoint a = wall.Points[0], b = wall.Points[1];
  const double length = std::hypot(b.X - a.X, b.Y - a.Y);
  return length == 0 ? 0
                     : std::fabs((p.X - a.X) * (b.Y - a.Y) - (p.Y - a.Y) * (b.X - a.X)) / length;
}

}  // namespace

void AddBays(TSamplePlan& plan) {
  if (plan.Grid.Bays.size() < 2 || plan.Grid.Depths.size() < 2 || plan.Floors.empty()) return;
  const std::string grade = BayGrade(plan);
  const int top = plan.Floors.front().FloorID;
  const int nx = static_cast<int>(plan.Grid.Bays.size()) - 1;
  const int ny = static_cast<int>(plan.Grid.Depths.size()) - 1;
  std::set<std::string> taken;
  for (const auto& p : plan.Planted) taken.insert(p.Name);
  bool bayPlanted = false, alcovePlanted = false;
  for (const auto& floor : plan.Floors) {
    const int f = floor.FloorID;
    const std::string tag = std::to_string(f);
    auto wallAt = [&](int i, int j, const char* along) {
      return plan.FindByName("Q" + tag + "-" + std::to_string(i) + "-" + std::to_string(j) + along);
    };
    // The swing window at the middle of the first free facade wall, north, south, west, east;
    // its frame turned so that it stands out of the building.
    struct TFacade {
      const TSampleElement* Wall;
      double Angle;
    };
    std::vector<TFacade> facades;
    for (int i = 0; i < nx; ++i) facades.push_back({wallAt(i, ny, "x"), 0});
    for (int i = 0; i < nx; ++i) facades.push_back({wallAt(i, 0, "x"), kSwingBayPi});
    for (int j = 0; j < ny; ++j) facades.push_back({wallAt(0, j, "y"), kSwingBayPi / 2});
    for (int j = 0; j < ny; ++j) facades.push_back({wallAt(nx, j, "y"), -kSwingBayPi / 2});
    for (const auto& [wall, angle] : facades) {
      // Wall insulation may cover its face: it keeps the wall's whole face, as over windows.
      if (!BayWallIsFree(plan, wall, taken, {kSwingBayInsulation}, 0, 1e300)) continue;
      TSampleElement window;
      window.TypeID = kSwingWin;
      window.FloorID = f;
      window.Name = "PC-" + tag;
      window.Kind = TShapeKind::Point;
      window.Points = {{(wall->Points[0].X + wall->Points[1].X) / 2,
                        (wall->Points[0].Y + wall->Points[1].Y) / 2}};
      window.Angle = angle;
      window.Geo = {{"SectionInfo", BayParamText(kSwingBayDepth)},
                    {"AboveFloorHeight", WholeText(kSwingBayAbove)}};
      taken.insert(wall->Name);  // the wall pointer goes stale as the plan grows
      const TSampleElement added = plan.Add(std::move(window));
      PlaceBayParts(plan, added, grade);
      if (!bayPlanted) {
        bayPlanted = true;
        plan.Planted.push_back({"bay-depth", f, added.Name, "CK", WholeText(kSwingBayDepth),
                                WholeText(kSwingBayDepth + 200)});
      }
      break;
    }
    // The alcove near the start of the first free wall, cross walls first, in its left face.
    std::vector<const TSampleElement*> walls;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i <= nx; ++i) walls.push_back(wallAt(i, j, "y"));
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i < nx; ++i) walls.push_back(wallAt(i, j, "x"));
    for (const TSampleElement* wall : walls) {
      // Plain openings may stand in it away from the alcove.
      if (!BayWallIsFree(plan, wall, taken, {kDoor, kWindow, kSwingBayWallHole},
                         kAlcoveAlong - kAlcoveWidth / 2 - kAlcoveClear,
                         kAlcoveAlong + kAlcoveWidth / 2 + kAlcoveClear))
        continue;
      TSampleElement alcove;
      alcove.TypeID = kAlcove;
      alcove.FloorID = f;
      alcove.Name = "BK-" + tag;
      alcove.Kind = TShapeKind::Point;
      const TPoint a = wall->Points[0], b = wall->Points[1];
      const double length = std::hypot(b.X - a.X, b.Y - a.Y);
      alcove.Points = {
          {a.X + (b.X - a.X) * kAlcoveAlong / length, a.Y + (b.Y - a.Y) * kAlcoveAlong / length}};
      alcove.Angle = std::atan2(b.Y - a.Y, b.X - a.X);
      alcove.ParentKey = wall->Key;
      alcove.Geo = {{"SectionTypeID", "0"},
                    {"SectionWidth", WholeText(kAlcoveWidth)},
                    {"SectionHeight", WholeText(kAlcoveHeight)},
                    {"AboveFloorHeight", WholeText(kAlcoveAbove)},
                    {"Depth", WholeText(kAlcoveDepth)}};
      alcove.Mxt = {{"Material", "加气混凝土砌块"}};
      taken.insert(wall->Name);
      const std::string name = plan.Add(std::move(alcove)).Name;
      if (!alcovePlanted) {
        alcovePlanted = true;
        plan.Planted.push_back({"recess-depth", f, name, "Depth", WholeText(kAlcoveDepth),
                                WholeText(kAlcoveDepth / 2)});
      }
      break;
    }
  }
  // The roof light in the top storey's first slab (one no planted difference names, if there
  // is one), by its first corner.
  const TSampleElement* host = nullptr;
  for (const auto& slab : plan.Elements)
    if (slab.TypeID == kSlab && slab.FloorID == top && !slab.ParentKey && !slab.CompositeKey &&
        slab.ArchRise == 0 && slab.Points.size() == 4 &&
        (!host || (taken.count(host->Name) && !taken.count(slab.Name))))
      host = &slab;
  if (!host) return;
  const double x0 = std::min(host->Points[0].X, host->Points[2].X) + kLightInset;
  const double y0 = std::min(host->Points[0].Y, host->Points[2].Y) + kLightInset;
  TSampleElement light;
  light.TypeID = kRoofLight;
  light.FloorID = top;
  light.Name = "TC-1";
  light.Kind = TShapeKind::Face;
  light.Points = {{x0, y0},
                  {x0 + kLightLength, y0},
                  {x0 + kLightLength, y0 + kLightWidth},
                  {x0, y0 + kLightWidth}};
  light.ParentKey = host->Key;
  light.Geo = {{"FrameThickness", WholeText(kLightFrame)}};
  light.Mxt = {{"Material", "铝合金"}};
  plan.Add(std::move(light));
  plan.Planted.push_back(
      {"light-size", top, "TC-1", "-", WholeText(kLightLength), WholeText(kLightLength + 300)});
}

bool ApplyBayDifference(const TPlanted& planted, TSamplePlan& plan) {
  if (planted.Kind != "bay-depth" && planted.Kind != "recess-depth" && planted.Kind != "light-size")
    return false;
  TSampleElement* e = nullptr;
  for (auto& candidate : plan.Elements)
    if (candidate.FloorID == planted.FloorID && candidate.Name == planted.Name &&
        !candidate.CompositeKey)
      e = &candidate;
  if (!e) throw std::logic_error("sample plan: no element " + planted.Name);
  if (planted.Kind == "recess-depth") {
    e->Geo["Depth"] = planted.B;
  } else if (planted.Kind == "light-size") {
    const double grow = std::stod(planted.B) - std::stod(planted.A);
    e->Points[1].X += grow;
    e->Points[2].X += grow;
  } else {
    // A deeper window: its parameter text, and its parts laid out anew from it.
    e->Geo["SectionInfo"] = BayParamText(std::stod(planted.B));
    const int key = e->Key;
    const std::string grade = BayGrade(plan);
    std::erase_if(plan.Elements,
                  [key](const TSampleElement& part) { return part.CompositeKey == key; });
    TSampleElement window = *plan.Find(key);
    PlaceBayParts(plan, window, grade);
  }
  return true;
}

std::vector<TBayCut> BayCutsIn(const TSamplePlan& plan, int wallKey) {
  std::vector<TBayCut> cuts;
  const TSampleElement* wall = nullptr;
  for (const auto& e : plan.Elements)
    if (e.Key == wallKey) wall = &e;
  if (!wall || wall->TypeID != kWall || wall->Points.size() != 2) return cuts;
  const TSampleFloor* floor = BayFloorOf(plan, wall->FloorID);
  const double base = floor ? floor->Elevation : 0;
  for (const auto& e : plan.Elements) {
    if (e.FloorID != wall->FloorID) continue;
    if (e.TypeID == kAlcove && e.ParentKey == wallKey && !e.Points.empty()) {
      const double along = BayAlong(*wall, e.Points[0]), half = BayGeo(e, "SectionWidth") / 2;
      const TPoint a = wall->Points[0], b = wall->Points[1];
      const double length = std::hypot(b.X - a.X, b.Y - a.Y);
      auto at = [&](double s) {
        return TPoint{a.X + (b.X - a.X) * s / length, a.Y + (b.Y - a.Y) * s / length};
      };
      const double sill = BayGeo(e, "AboveFloorHeight") / 1000;
      cuts.push_back({at(along - half), at(along + half), sill,
                      sill + BayGeo(e, "SectionHeight") / 1000, BayGeo(e, "Depth")});
    } else if (e.TypeID == kRibbonHole && e.Points.size() == 2 && IsBayPart(plan, e) &&
               BayOffLine(*wall, e.Points[0]) < 1 && BayOffLine(*wall, e.Points[1]) < 1) {
      const double sill = BayGeo(e, "StartPtBottomElev") - base;
      const double head = BayGeo(e, "StartPtTopElev") - base;
      cuts.push_back({e.Points[0], e.Points[1], sill, head, 0});
    }
  }
  return cuts;
}

double RoofLightAreaOf(const TSamplePlan& plan, int slabKey) {
  double area = 0;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kRoofLight && e.ParentKey == slabKey && e.Points.size() == 4)
      area += std::fabs((e.Points[2].X - e.Points[0].X) * (e.Points[2].Y - e.Points[0].Y)) / 1e6;
  return area;
}

const TSampleItem* BayItemOf(int typeID) {
  return FindSampleItem(kSwingBayItems, typeID);
}

bool BayQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kSwingBayQtyNames, typeID, code, name);
}

std::vector<std::string> BayPropertyCodes(int typeID) {
  if (typeID == kSwingWin || typeID == kAlcove) return {"TJ"};
  return {};
}

std::vector<TSampleQuantity> BayQuantitiesOf(const TSampleElement& element, const TSamplePlan& plan,
                                             const TSampleQuantity& main) {
  switch (element.TypeID) {
    case kSwingWin: {
      // Its two slabs' concrete: each one's plan times its thickness.
      const auto p = BayParams(element);
      if (p.empty()) return {};
      const double top = (p.at("CC") + p.at("X5") + p.at("X6")) / 1000 * (p.at("CK") + p.at("X4")) /
                         1000 * p.at("H2") / 1000;
      const double bottom = (p.at("CC") + p.at("X2") + p.at("X3")) / 1000 *
                            (p.at("CK") + p.at("X1")) / 1000 * p.at("H1") / 1000;
      return {{"TJ", main.Value * (top + bottom),
               main.Expression + "*(" + Fixed3Text(top) + "+" + Fixed3Text(bottom) + ")"}};
    }
    case kAlcove: {
      const double w = BayGeo(element, "SectionWidth") / 1000;
      const double h = BayGeo(element, "SectionHeight") / 1000;
      const double d = BayGeo(element, "Depth") / 1000;
      return {{"TJ", main.Value * w * h * d,
               main.Expression + "*" + Fixed3Text(w) + "*" + Fixed3Text(h) + "*" + Fixed3Text(d)}};
    }
    case kRibbonWin:
    case kRibbonHole: {
      // A window's pane or opening: its length times its height between its absolute
      // elevations.
      if (!IsBayPart(plan, element)) return {};
      const double height =
          BayGeo(element, "StartPtTopElev") - BayGeo(element, "StartPtBottomElev");
      return {{"DKMJ", main.Value * height, main.Expression + "*" + Fixed3Text(height)}};
    }
    default:
      return {};
  }
}

}  // namespace samplegen
