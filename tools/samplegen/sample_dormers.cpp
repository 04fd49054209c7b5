#include "sample_dormers.h"
#include "sample_text.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "sample_inlays.h"
#include "sample_outer_works.h"
#include "sample_type_ids.h"

namespace samplegen {

namespace {

// The roof reaches kDormerRoofDepth out from the west walls' outer faces (the walls
// kDormerWallHalf either side of their axes) and kDormerRoofOverEnd beyond the end walls,
// rising kDormerRoofSlope over its run to the walls, where it meets the storey's top.
constexpr double kDormerRoofDepth = 3600, kDormerRoofSlope = 0.75, kDormerWallHalf = 120,
                 kDormerRoofOverEnd = 300, kDormerRoofThickness = 100;
constexpr const char* kDormerRoof = "B-坡屋面-西";
constexpr const char* kDormerRoofCover = "屋面-坡-西";
// The gable dormer with a rectangular window, its front kDormerFront up the roof from the eave.
constexpr int kDormerForm = 173;
constexpr double kDormerFront = 400;
// Its clear width B, side and front walls B1 and B2 thick, its top slab overhanging them by B3
// and B4, A thick, its gable H1 high over the window H2 high on a sill H3 high.
constexpr double kDormerB = 900, kDormerB1 = 120, kDormerB2 = 120, kDormerB3 = 200, kDormerB4 = 200,
                 kDormerA = 100, kDormerH1 = 450, kDormerH2 = 900, kDormerH3 = 300;
constexpr const char* kDormerName = "LHC-1";
// Kinds of the parts the dormer finds by kind.
constexpr int kDormerTop = 0, kDormerFrontWall = 1, kDormerSideWalls = 2, kDormerFrontInner = 3,
              kDormerFrontOuter = 4, kDormerInnerCeiling = 5, kDormerWindow = 6, kDormerHole = 7,
              kDormerEaveCeilings = 8, kDormerSideInner = 9, kDormerSideOuter = 10;
// The plaster of its faces and ceilings: thickness (mm) and material.
constexpr double kDormerFinish = 20, kDormerCeilingThickness = 10;
constexpr const char* kDormerPlaster = "混合砂浆";

constexpr TSampleItem kDormerItems[] = {
    {kDormer, "010902008001", "老虎窗", "个", "SL", "9-60", "老虎窗制作安装"}};
constexpr TSampleQtyNameRow kDormerQtyNames[] = {{kDormer, "SL", "数量", "个"},
                                                 {kDormer, "TJ", "砼体积", "m3"}};

// The named values of a parameter text ("+type+name=value;...+base point").
std::map<std::string, double> DormerParams(const TSampleElement& dormer) {
  std::map<std::string, double> params;
  const auto found = dormer.Geo.find("SectionInfo");
  if (found == dormer.Geo.end()) return params;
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

std::string DormerParamText(double width) {
  const std::pair<const char*, double> values[] = {
      {"B", width},    {"B1", kDormerB1}, {"B2", kDormerB2}, {"B3", kDormerB3}, {"B4", kDormerB4},
      {"A", kDormerA}, {"H1", kDormerH1}, {"H2", kDormerH2}, {"H3", kDormerH3}};
  std::string list;
  for (const auto& [name, value] : values)
    list += (list.empty() ? "" : ";") + std::string(name) + "=" + WholeText(value);
  return "+" + std::to_string(kDormerForm) + "+" + list + "+0,0";
}

double DormerGeo(const TSampleElement& e, const char* field) {
  const auto found = e.Geo.find(field);
  return found == e.Geo.end() ? 0 : std::stod(found->second);
}

// A float property as the parametric element stores it: every digit kept.
std::string DormerFloatText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string DormerGrade(const TSamplePlan& plan) {
  for (const auto& e : plan.Elements)
    if (e.TypeID == kColumn)
      if (const auto grade = e.Mxt.find("ConcreteGrade"); grade != e.Mxt.end())
        return grade->second;
  return "C30";
}

// The dormer's frame from its parameters and the roof's slope angle: x across it from the
// left, y from its top slab's front edge up the roof (mm).
struct TDormerLayout {
  double B, B1, B2, B3, B4, A, H1, H2, H3;
  double C, S, T;  // run per rise of the roof, rise per run of the gable, the slab's vertical depth
  double XL0, XLc, XLi, XM, XRi, XRc, XR0, W, YO, YC, YI;
};

TDormerLayout LayoutOf(const std::map<std::string, double>& p, double slopeAngle) {
  TDormerLayout f{};
  f.B = p.at("B");
  f.B1 = p.at("B1");
  f.B2 = p.at("B2");
  f.B3 = p.at("B3");
  f.B4 = p.at("B4");
  f.A = p.at("A");
  f.H1 = p.at("H1");
  f.H2 = p.at("H2");
  f.H3 = p.at("H3");
  f.C = 1 / std::tan(slopeAngle);
  f.S = f.H1 / (f.B / 2);
  f.T = f.A * std::sqrt(1 + f.S * f.S);
  f.XL0 = f.B3;
  f.XLc = f.B3 + f.B1 / 2;
  f.XLi = f.B3 + f.B1;
  f.XM = f.B3 + f.B1 + f.B / 2;
  f.XRi = f.B3 + f.B1 + f.B;
  f.XRc = f.B3 + 3 * f.B1 / 2 + f.B;
  f.XR0 = f.B3 + 2 * f.B1 + f.B;
  f.W = f.B + 2 * (f.B1 + f.B3);
  f.YO = f.B4;
  f.YC = f.B4 + f.B2 / 2;
  f.YI = f.B4 + f.B2;
  return f;
}

// A part of the dormer at key: its points given in the dormer's frame, turned by the dormer's
// angle about its insertion point at.
TSampleElement DormerPart(int type, int floor, int key, int kind, const std::string& dormerName,
                          const char* part, TShapeKind shape, std::vector<TPoint> points, TPoint at,
                          double angle) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = "老虎窗_" + dormerName + "_" + part;
  e.Kind = shape;
  const double c = std::cos(angle), n = std::sin(angle);
  for (auto& p : points) p = {at.X + p.X * c - p.Y * n, at.Y + p.X * n + p.Y * c};
  e.Points = std::move(points);
  e.ParentKey = e.CompositeKey = key;
  e.ParamSubID = kind;
  return e;
}

std::map<std::string, std::string> DormerWallGeo(double thickness, double startBottom,
                                                 double endBottom, double startTop, double endTop) {
  return {{"Thickness", WholeText(thickness)},
          {"AxisOffset", "0"},
          {"Type", "1"},
          {"StartPtBottomElev", MetresText(startBottom)},
          {"EndPtBottomElev", MetresText(endBottom)},
          {"StartPtTopElev", MetresText(startTop)},
          {"EndPtTopElev", MetresText(endTop)}};
}

// A wall face finish of the dormer under the part of partKey, along its face.
TSampleElement DormerFace(TSampleElement face, int partKey, double startBottom, double endBottom,
                          double startTop, double endTop) {
  const TPoint a = face.Points.at(0), b = face.Points.at(1);
  face.ParentKey = partKey;
  face.Geo = DormerWallGeo(kDormerFinish, startBottom, endBottom, startTop, endTop);
  face.Geo["AxisOffset"] = WholeText(kDormerFinish);
  face.Geo["Width"] = WholeText(kDormerFinish);
  face.Geo["Len"] = WholeText(std::hypot(b.X - a.X, b.Y - a.Y));
  face.Geo.erase("Type");
  face.Mxt = {{"Material", kDormerPlaster}};
  return face;
}

// A ceiling of the dormer under the pane of paneKey, its top on the pane's underside at its
// outline's vertices 1 to 3 (a ceiling follows the slab it hangs under).
TSampleElement DormerCeiling(TSampleElement ceiling, int paneKey, std::vector<double> tops,
                             double topElev) {
  ceiling.ParentKey = paneKey;
  ceiling.PointElevs = std::move(tops);
  ceiling.Geo = {{"Thickness", WholeText(kDormerCeilingThickness)},
                 {"TopElev", MetresText(topElev)}};
  ceiling.Mxt = {{"Material", kDormerPlaster}};
  return ceiling;
}

// The dormer's parts in the order its kinds are made, from its parameters, its slope angle and
// its bottom (mm) at its insertion point; the hole goes into the roof slab of hostKey.
void PlaceDormerParts(TSamplePlan& plan, const TSampleElement& dormer, int hostKey,
                      double floorBottom, const std::string& grade) {
  const auto params = DormerParams(dormer);
  const double x = DormerGeo(dormer, "BottomElev");
  const TDormerLayout f = LayoutOf(params, DormerGeo(dormer, "SlabAngle"));
  const TPoint at = dormer.Points.at(0);
  const double angle = dormer.Angle;
  const int floor = dormer.FloorID, key = dormer.Key;
  const std::string& name = dormer.Name;

  // The top slab: two panes falling from the level ridge to the gable's eaves; each runs back
  // up the roof to where its top meets the roof's.
  const double ye = f.YC + f.C * (f.H2 + f.H3 + f.T);
  const double yr = f.YC + f.C * (f.H1 + f.H2 + f.H3 + f.T);
  const double k = (yr - ye) / ((f.B1 + f.B) / 2);
  const double y0 = std::max(0.0, ye - (f.B3 + f.B1 / 2) * k);
  const double ridge = x + f.H1 + f.H2 + f.H3 + f.T;
  const double edge = x + f.H2 + f.H3 + f.T - (f.B3 + f.B1 / 2) * f.S;
  // Each pane's top is level along the dormer's depth and falls from the ridge to its side's
  // edge; its underside lies the slab's thickness below it, square to it. Over a ceiling's
  // outline (vertices 1 to 3, all on the pane's side of the ridge):
  const double fall = (ridge - edge) / f.XM;
  auto underside = [&](const std::vector<TPoint>& outline) {
    std::vector<double> tops;
    for (std::size_t k = 1; k <= 3; ++k)
      tops.push_back(ridge - fall * std::fabs(outline.at(k).X - f.XM) -
                     f.A * std::sqrt(1 + fall * fall));
    return tops;
  };
  const std::vector<TPoint> panes[] = {{{0, 0}, {f.XM, 0}, {f.XM, yr}, {0, y0}},
                                       {{f.XM, 0}, {f.W, 0}, {f.W, y0}, {f.XM, yr}}};
  const std::vector<double> paneTops[] = {{ridge, ridge, edge}, {edge, edge, ridge}};
  int first = 0;
  int paneKeys[2] = {};
  for (int i = 0; i < 2; ++i) {
    TSampleElement pane = DormerPart(kSlab, floor, key, kDormerTop, name, "顶板", TShapeKind::Face,
                                     panes[i], at, angle);
    pane.PointElevs = paneTops[i];
    pane.Geo = {{"Thickness", WholeText(f.A)}, {"TopElev", MetresText(edge)}};
    pane.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
    pane.DrawingOf = first;
    paneKeys[i] = plan.Add(std::move(pane)).Key;
    if (!first) first = paneKeys[i];
  }

  // The gable front wall in two halves meeting under the ridge, on the roof line; its ends at
  // the side walls stand as high as the side walls.
  const double side = f.H2 + f.H3 - (f.B1 / 2) * f.S, top = f.H1 + f.H2 + f.H3;
  // Each half rises from its side wall to the ridge: two drawings of the kind's one element
  // row, each with its elevations in its own private values (the row keeps the first's).
  const std::vector<TPoint> halves[] = {{{f.XLc, f.YC}, {f.XM, f.YC}},
                                        {{f.XM, f.YC}, {f.XRc, f.YC}}};
  int halfKeys[2] = {};
  for (int i = 0; i < 2; ++i) {
    TSampleElement wall = DormerPart(kWall, floor, key, kDormerFrontWall, name, "正立面墙",
                                     TShapeKind::Line, halves[i], at, angle);
    wall.Geo = i == 0 ? DormerWallGeo(f.B2, x, x, x + side, x + top)
                      : DormerWallGeo(f.B2, x, x, x + top, x + side);
    wall.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}, {"InnerOuterFlag", "1"}};
    wall.DrawingOf = halfKeys[0];
    halfKeys[i] = plan.Add(std::move(wall)).Key;
  }
  const int frontWall = halfKeys[0];
  // The side walls run from the front wall up the roof, their bottoms on it, their tops level.
  first = 0;
  int sideKeys[2] = {};
  for (int i = 0; i < 2; ++i) {
    const double across = i == 0 ? f.XLc : f.XRc;
    TSampleElement wall =
        DormerPart(kWall, floor, key, kDormerSideWalls, name, "侧立面墙", TShapeKind::Line,
                   {{across, f.YC}, {across, f.YC + f.C * side}}, at, angle);
    wall.Geo = DormerWallGeo(f.B1, x, x + side, x + side, x + side);
    wall.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}, {"InnerOuterFlag", "1"}};
    wall.DrawingOf = first;
    sideKeys[i] = plan.Add(std::move(wall)).Key;
    if (!first) first = sideKeys[i];
  }

  // The front wall's inner and outer faces, each half on its half of the wall, half the wall's
  // thickness lower than it; like the wall's halves, two drawings of one row.
  for (const auto& [kind, y, part] : {std::tuple{kDormerFrontInner, f.YI, "正立面内墙面"},
                                      std::tuple{kDormerFrontOuter, f.YO, "正立面外墙面"}}) {
    const double low = x - f.B2 / 2;
    first = 0;
    for (int i = 0; i < 2; ++i) {
      const TSampleElement line =
          DormerPart(kWallFaceFinish, floor, key, kind, name, part, TShapeKind::Line,
                     {{i == 0 ? f.XLc : f.XM, y}, {i == 0 ? f.XM : f.XRc, y}}, at, angle);
      TSampleElement face = i == 0 ? DormerFace(line, halfKeys[i], low, low, x + side, x + top)
                                   : DormerFace(line, halfKeys[i], low, low, x + top, x + side);
      face.DrawingOf = first;
      const int added = plan.Add(std::move(face)).Key;
      if (!first) first = added;
    }
  }

  // The inner ceiling: two panes under the top slab's, from the front wall's inner face up to
  // the ridge and the eaves.
  {
    const double ridgeY = f.YC + f.C * (f.A / 2 + f.H1 + f.H2 + f.H3);
    const double eaveY = f.YO + f.C * (f.H2 + f.H3);
    const double low = x + f.A + f.H2 + f.H3;
    const std::vector<TPoint> faces[] = {
        {{f.XLi, f.YI}, {f.XM, f.YI}, {f.XM, ridgeY}, {f.XLi, eaveY}},
        {{f.XM, f.YI}, {f.XRi, f.YI}, {f.XRi, eaveY}, {f.XM, ridgeY}}};
    first = 0;
    for (int i = 0; i < 2; ++i) {
      TSampleElement ceiling =
          DormerCeiling(DormerPart(kCeiling, floor, key, kDormerInnerCeiling, name, "内天棚",
                                   TShapeKind::Face, faces[i], at, angle),
                        paneKeys[i], underside(faces[i]), low);
      ceiling.DrawingOf = first;
      const int added = plan.Add(std::move(ceiling)).Key;
      if (!first) first = added;
    }
  }

  // The window under the ridge, H3 above the dormer's bottom, hanging in the front wall's left
  // half (it reaches into both).
  TSampleElement window = DormerPart(kWindow, floor, key, kDormerWindow, name, "窗",
                                     TShapeKind::Point, {{f.XM, f.YC}}, at, angle);
  window.Angle = angle;
  window.ParentKey = frontWall;
  window.Geo = {{"SectionTypeID", "0"},
                {"OpeningWidth", WholeText(f.B)},
                {"OpeningHeight", WholeText(f.H2)},
                {"AboveFloorHeight", WholeText(x - floorBottom + f.H3)},
                {"FrameThickness", "0"}};
  window.Mxt = {{"Material", "塑钢"}};
  plan.Add(std::move(window));

  // The hole in the roof: between the side walls' inner faces, from before the front wall's
  // inner face up the roof to where the ridge meets it, widened along the slope.
  const double c0 = f.C * (f.H2 + f.H3), c1 = f.C * (f.H1 + f.H2 + f.H3);
  const double cosine = 1 / std::sqrt(1 + 1 / (f.C * f.C));
  const double d0 = c0 / cosine - c0, d1 = c1 / cosine - c1;
  TSampleElement hole =
      DormerPart(kSlabHole, floor, key, kDormerHole, name, "板洞", TShapeKind::Face,
                 {{f.XLi, f.YI - d0 / 2},
                  {f.XRi, f.YI - d0 / 2},
                  {f.XRi, f.YI + c0 + d0 / 2},
                  {f.XM, f.YI + c1 + d1 - d0 / 2},
                  {f.XLi, f.YI + c0 + d0 / 2}},
                 at, angle);
  hole.ParentKey = hostKey;
  hole.Geo = {{"SectionTypeID", "4"}};
  plan.Add(std::move(hole));

  // The ceilings under the top slab's overhangs: beside each side wall and before each half of
  // the front wall, the left two under the left pane, the right two under the right.
  {
    const double ye0 = f.YO + f.C * (f.H2 + f.H3), yr0 = f.YO + f.C * (f.H1 + f.H2 + f.H3);
    const double yd0 = ye0 - f.B3 * (yr0 - ye0) / (f.B1 + f.B / 2);
    const double ceilingEdge = x + f.A + f.H2 + f.H3 - f.B3 * f.S;
    const std::vector<TPoint> faces[] = {{{0, 0}, {f.XLc, 0}, {f.XLc, ye0}, {0, yd0}},
                                         {{f.XLc, 0}, {f.XM, 0}, {f.XM, f.YO}, {f.XLc, f.YO}},
                                         {{f.XRc, 0}, {f.W, 0}, {f.W, yd0}, {f.XRc, ye0}},
                                         {{f.XM, 0}, {f.XRc, 0}, {f.XRc, f.YO}, {f.XM, f.YO}}};
    first = 0;
    for (int i = 0; i < 4; ++i) {
      TSampleElement ceiling =
          DormerCeiling(DormerPart(kCeiling, floor, key, kDormerEaveCeilings, name,
                                   "顶板出檐底部天棚", TShapeKind::Face, faces[i], at, angle),
                        paneKeys[i < 2 ? 0 : 1], underside(faces[i]), ceilingEdge);
      ceiling.DrawingOf = first;
      const int added = plan.Add(std::move(ceiling)).Key;
      if (!first) first = added;
    }
  }

  // The side walls' inner and outer faces, standing as the walls do.
  for (const auto& [kind, left, right, part] :
       {std::tuple{kDormerSideInner, f.XLi, f.XRi, "侧立面内墙面"},
        std::tuple{kDormerSideOuter, f.XL0, f.XR0, "侧立面外墙面"}}) {
    first = 0;
    for (int i = 0; i < 2; ++i) {
      const double across = i == 0 ? left : right;
      TSampleElement face =
          DormerFace(DormerPart(kWallFaceFinish, floor, key, kind, name, part, TShapeKind::Line,
                                {{across, f.YC}, {across, f.YC + f.C * side}}, at, angle),
                     sideKeys[i], x, x + side, x + side, x + side);
      face.DrawingOf = first;
      const int added = plan.Add(std::move(face)).Key;
      if (!first) first = added;
    }
  }
}

const TSampleFloor* DormerFloorOf(const TSamplePlan& plan, int floorID) {
  for (const auto& floor : plan.Floors)
    if (floor.FloorID == floorID) return &floor;
  return nullptr;
}

// Lays the dormer's parts out anew after its parameters changed.
void RelayDormer(TSamplePlan& plan, int key) {
  std::erase_if(plan.Elements, [key](const TSampleElement& part) {
    return part.CompositeKey == key && part.ParamSubID >= 0;
  });
  const TSampleElement dormer = *plan.Find(key);
  const TSampleElement* roof = plan.FindByName(kDormerRoof);
  const TSampleFloor* floor = DormerFloorOf(plan, dormer.FloorID);
  if (!roof || !floor) throw std::logic_error("sample plan: no roof under dormer " + dormer.Name);
  PlaceDormerParts(plan, dormer, roof->Key, floor->Elevation * 1000, DormerGrade(plan));
}

double ShoelaceArea(const std::vector<TPoint>& p) {
  double twice = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const TPoint a = p[i], b = p[(i + 1) % p.size()];
    twice += a.X * b.Y - b.X * a.Y;
  }
  return std::fabs(twice / 2);
}

}  // namespace

void AddDormers(TSamplePlan& plan) {
  if (plan.Grid.Depths.size() < 2 || plan.Floors.empty()) return;
  const TSampleFloor& top = plan.Floors.front();
  double length = 0;
  for (double depth : plan.Grid.Depths) length += depth;
  // Counter-clockwise from the eave, which runs south along the west: the top rises east.
  const double x1 = plan.Grid.Origin.X - kDormerWallHalf, x0 = x1 - kDormerRoofDepth;
  const double y0 = plan.Grid.Origin.Y - kDormerWallHalf - kDormerRoofOverEnd;
  const double y1 = plan.Grid.Origin.Y + length + kDormerWallHalf + kDormerRoofOverEnd;
  const double storeyTop = (top.Elevation + top.Height) * 1000;
  const double rise = kDormerRoofDepth * kDormerRoofSlope, eave = storeyTop - rise;
  const std::string grade = DormerGrade(plan);

  TSampleElement roof;
  roof.TypeID = kSlab;
  roof.FloorID = top.FloorID;
  roof.Name = kDormerRoof;
  roof.Kind = TShapeKind::Face;
  roof.Points = {{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1}};
  roof.Slope = kDormerRoofSlope;
  roof.SlopeBase = eave;
  roof.Geo = {{"TopElev", "层顶标高-" + MetresText(rise)},
              {"Thickness", WholeText(kDormerRoofThickness)}};
  roof.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
  // Its covering lies on the same plane over the whole roof; it books its area along the slope.
  TSampleElement covering = roof;
  covering.TypeID = kRoof;
  covering.Name = kDormerRoofCover;
  covering.Geo.erase("Thickness");
  covering.Mxt = {{"Material", "SBS改性沥青卷材"}};
  const int roofKey = plan.Add(std::move(roof)).Key;
  plan.Add(std::move(covering));

  // The dormer in the middle of the roof's length, its frame's y running up the roof (east):
  // turned from (0, -1) to the roof's fall (west), so its x runs south.
  const double angle = std::atan2(-1.0, 0.0);
  const TDormerLayout f = LayoutOf(DormerParams([&] {
                                     TSampleElement probe;
                                     probe.Geo["SectionInfo"] = DormerParamText(kDormerB);
                                     return probe;
                                   }()),
                                   std::atan(kDormerRoofSlope));
  TSampleElement dormer;
  dormer.TypeID = kDormer;
  dormer.FloorID = top.FloorID;
  dormer.Name = kDormerName;
  dormer.Kind = TShapeKind::Point;
  dormer.Points = {{x0 + kDormerFront, (y0 + y1) / 2 + f.W / 2}};
  dormer.Angle = angle;
  // Its bottom: the roof's top under its front wall's centre line.
  const double bottom = eave + (kDormerFront + f.YC) * kDormerRoofSlope;
  dormer.Geo = {{"SectionInfo", DormerParamText(kDormerB)},
                {"SlabAngle", DormerFloatText(std::atan(kDormerRoofSlope))},
                {"BottomElev", DormerFloatText(bottom)}};
  const TSampleElement added = plan.Add(std::move(dormer));
  PlaceDormerParts(plan, added, roofKey, top.Elevation * 1000, grade);
  // A wider dormer: its top slab, front wall, window and hole grow with it.
  plan.Planted.push_back({"dormer-width", top.FloorID, kDormerName, "B", WholeText(kDormerB),
                          WholeText(kDormerB + 300)});
  // The roof loses the wider dormer's wider hole.
  plan.Planted.push_back({"dormer-hole", top.FloorID, kDormerRoof, "B", WholeText(kDormerB),
                          WholeText(kDormerB + 300)});
}

bool ApplyDormerDifference(const TPlanted& planted, TSamplePlan& plan) {
  // The roof's follows from its dormer's.
  if (planted.Kind == "dormer-hole") return true;
  if (planted.Kind != "dormer-width") return false;
  TSampleElement* dormer = nullptr;
  for (auto& e : plan.Elements)
    if (e.TypeID == kDormer && e.FloorID == planted.FloorID && e.Name == planted.Name) dormer = &e;
  if (!dormer) throw std::logic_error("sample plan: no dormer " + planted.Name);
  dormer->Geo["SectionInfo"] = DormerParamText(std::stod(planted.B));
  RelayDormer(plan, dormer->Key);
  return true;
}

bool IsDormerPart(const TSamplePlan& plan, const TSampleElement& element) {
  if (!element.CompositeKey || element.ParamSubID < 0 || element.Name.rfind("老虎窗_", 0) != 0)
    return false;
  for (const auto& owner : plan.Elements)
    if (owner.Key == element.CompositeKey) return owner.TypeID == kDormer;
  return false;
}

double DormerHoleAreaOf(const TSamplePlan& plan, int slabKey) {
  double area = 0;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kSlabHole && e.ParentKey == slabKey && e.ParamSubID == kDormerHole)
      area += ShoelaceArea(e.Points) / 1e6;
  return area;
}

const TSampleItem* DormerItemOf(int typeID) {
  return FindSampleItem(kDormerItems, typeID);
}

bool DormerQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kDormerQtyNames, typeID, code, name);
}

std::vector<std::string> DormerPropertyCodes(int typeID) {
  if (typeID == kDormer) return {"TJ"};
  return {};
}

std::vector<TSampleQuantity> DormerQuantitiesOf(const TSampleElement& element,
                                                const TSamplePlan& plan,
                                                const TSampleQuantity& main) {
  if (element.TypeID == kDormer) {
    // The concrete of its top slab: each pane's plan along its slope times its thickness.
    TSampleQuantity volume{"TJ", 0, ""};
    for (const auto& pane : plan.Elements) {
      if (pane.CompositeKey != element.Key || pane.ParamSubID != kDormerTop) continue;
      const TSampleQuantity area = QuantityOf(pane);
      const double thickness = DormerGeo(pane, "Thickness") / 1000;
      volume.Value += area.Value * thickness;
      volume.Expression += (volume.Expression.empty() ? "" : "+") + Fixed3Text(area.Value) + "*" +
                           Fixed3Text(thickness);
    }
    volume.Value *= main.Value;
    volume.Expression = main.Expression + "*(" + volume.Expression + ")";
    return {volume};
  }
  if ((element.TypeID != kWall && element.TypeID != kWallFaceFinish) ||
      !IsDormerPart(plan, element))
    return {};
  // The face between the bottom line and the top line (a trapezoid, metres).
  const double startHeight =
      DormerGeo(element, "StartPtTopElev") - DormerGeo(element, "StartPtBottomElev");
  const double endHeight =
      DormerGeo(element, "EndPtTopElev") - DormerGeo(element, "EndPtBottomElev");
  const double height = (startHeight + endHeight) / 2;
  TSampleQuantity area{"MJ", main.Value * height, main.Expression + "*" + Fixed3Text(height)};
  // The window stands under the ridge, where the front wall's halves meet: half its width in
  // each, and in each half of the wall's faces.
  if (element.ParamSubID == kDormerFrontWall || element.ParamSubID == kDormerFrontInner ||
      element.ParamSubID == kDormerFrontOuter)
    for (const auto& window : plan.Elements)
      if (window.TypeID == kWindow && window.CompositeKey == element.CompositeKey &&
          window.ParamSubID == kDormerWindow) {
        const double cut =
            DormerGeo(window, "OpeningWidth") / 2000 * DormerGeo(window, "OpeningHeight") / 1000;
        area.Value -= cut;
        area.Expression += "-" + Fixed3Text(cut);
      }
  // A face finish books its face.
  if (element.TypeID == kWallFaceFinish) return {area};
  const double thickness = DormerGeo(element, "Thickness") / 1000;
  TSampleQuantity volume{"TJ", area.Value * thickness,
                         "(" + area.Expression + ")*" + Fixed3Text(thickness)};
  return {area, volume};
}

}  // namespace samplegen
