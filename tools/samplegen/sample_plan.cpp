#include "sample_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>

#include "sample_bays.h"
#include "sample_column_parts.h"
#include "sample_curved.h"
#include "sample_custom.h"
#include "sample_dormers.h"
#include "sample_earthwork.h"
#include "sample_fittings.h"
#include "sample_foundations.h"
#include "sample_grades.h"
#include "sample_inlays.h"
#include "sample_openings.h"
#include "sample_outer_works.h"
#include "sample_post_cast.h"
#include "sample_size_marks.h"
#include "sample_sloped_roofs.h"
#include "sample_stairs.h"
#include "sample_standing.h"
#include "sample_structures.h"
#include "sample_type_ids.h"
#include "sample_vaults.h"

namespace samplegen {

namespace {

constexpr const char* kFloorBottom = "层底标高";
constexpr const char* kFloorTop = "层顶标高";
constexpr double kSlabThickness = 120;
constexpr int kHugeFloors = 40;

// Draws from the seeded generator without the library's distributions, whose results
// differ between standard libraries: the same seed gives the same model everywhere.
class TDraw {
 public:
  explicit TDraw(std::uint32_t seed) : FEngine(seed) {}
  int Pick(int lo, int hi) {
    return lo + static_cast<int>(FEngine() % static_cast<std::uint32_t>(hi - lo + 1));
  }

 private:
  std::mt19937 FEngine;
};

std::string Num(double value) {
  std::ostringstream out;
  out.precision(3);
  out << std::fixed << value;
  std::string text = out.str();
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// An elevation text: a reference name with an offset in millimetres, written in metres.
std::string Elev(const char* reference, double offsetMm = 0) {
  if (offsetMm == 0) return reference;
  return std::string(reference) + (offsetMm > 0 ? "+" : "-") + Num(std::fabs(offsetMm) / 1000);
}

double Length(TPoint a, TPoint b) {
  return std::hypot(b.X - a.X, b.Y - a.Y);
}

// Walls are masonry infill between the concrete frame.
TSampleElement Wall(int floor, const std::string& name, TPoint a, TPoint b, double thickness) {
  TSampleElement e;
  e.TypeID = kWall;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Line;
  e.Points = {a, b};
  e.Geo = {{"Thickness", Num(thickness)},
           {"AxisOffset", Num(thickness / 2)},
           {"Width", Num(thickness)},
           {"Len", Num(Length(a, b))},
           {"Type", "0"},
           {"StartPtTopElev", kFloorTop},
           {"EndPtTopElev", kFloorTop},
           {"StartPtBottomElev", kFloorBottom},
           {"EndPtBottomElev", kFloorBottom}};
  e.Mxt = {{"Material", "加气混凝土砌块"}, {"ConcreteGrade", ""}};
  return e;
}

// A rectangular beam hanging from the floor top. Width and the bottom elevations stand in
// for what the beam class derives from its section.
TSampleElement Beam(int floor, const std::string& name, TPoint a, TPoint b, double width,
                    double height, const std::string& grade) {
  TSampleElement e;
  e.TypeID = kBeam;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Line;
  e.Points = {a, b};
  e.Geo = {{"SectionTypeID", "0"},
           {"SectionWidth", Num(width)},
           {"SectionHeight", Num(height)},
           {"EndPtGradChangeHeight", Num(height)},
           {"AxisOffset", Num(width / 2)},
           {"Perimeter", Num(2 * (width + height))},
           {"Area", Num(width * height)},
           {"Width", Num(width)},
           {"StartPtTopElev", kFloorTop},
           {"EndPtTopElev", kFloorTop},
           {"StartPtBottomElev", Elev(kFloorTop, -height)},
           {"EndPtBottomElev", Elev(kFloorTop, -height)}};
  e.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
  return e;
}

TSampleElement Column(int floor, const std::string& name, TPoint at, double size,
                      const std::string& grade) {
  TSampleElement e;
  e.TypeID = kColumn;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Point;
  e.Points = {at};
  e.Geo = {{"SectionTypeID", "0"},       {"SectionWidth", Num(size)}, {"SectionHeight", Num(size)},
           {"Perimeter", Num(4 * size)}, {"Area", Num(size * size)},  {"TopElev", kFloorTop},
           {"BottomElev", kFloorBottom}};
  e.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
  return e;
}

TSampleElement Face(int type, int floor, const std::string& name, double x1, double y1, double x2,
                    double y2) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Face;
  e.Points = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
  return e;
}

TSampleElement Slab(int floor, const std::string& name, double x1, double y1, double x2, double y2,
                    const std::string& grade) {
  TSampleElement e = Face(kSlab, floor, name, x1, y1, x2, y2);
  e.Geo = {{"Thickness", Num(kSlabThickness)}, {"TopElev", kFloorTop}};
  e.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
  return e;
}

// A door or window standing in its host wall: insertion point on the wall's axis, angle
// along the axis. TopElev stands in for what the opening class derives from its section.
TSampleElement Opening(int type, const TSampleElement& host, const std::string& name, double along,
                       double width, double height, double sill) {
  const TPoint a = host.Points.at(0), b = host.Points.at(1);
  const double length = Length(a, b);
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = host.FloorID;
  e.Name = name;
  e.Kind = TShapeKind::Point;
  e.Points = {{a.X + (b.X - a.X) * along / length, a.Y + (b.Y - a.Y) * along / length}};
  e.Angle = std::atan2(b.Y - a.Y, b.X - a.X);
  e.ParentKey = host.Key;
  e.Geo = {{"SectionTypeID", "0"},
           {"OpeningWidth", Num(width)},
           {"OpeningHeight", Num(height)},
           {"OpeningArea", Num(width * height)},
           {"AboveFloorHeight", Num(sill)},
           {"FrameThickness", "60"},
           {"FrameOffset", "0"},
           {"BottomElev", Elev(kFloorBottom, sill)},
           {"TopElev", Elev(kFloorBottom, sill + height)}};
  e.Mxt = {{"Material", type == kDoor ? "木质夹板门" : "塑钢窗"}};
  return e;
}

double StoreyHeight(const TSamplePlan& plan, int floor) {
  for (const auto& f : plan.Floors)
    if (f.FloorID == floor) return f.Height * 1000;
  return 0;
}

// A finish laid along one face of its host wall, from a to b, its band of 20 mm lying on the
// left of a->b (the room's side). top: millimetres above the floor's bottom, 0 for the floor top.
TSampleElement WallFinish(int type, const TSampleElement& wall, const std::string& name, TPoint a,
                          TPoint b, double top) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = wall.FloorID;
  e.Name = name;
  e.Kind = TShapeKind::Line;
  e.Points = {a, b};
  e.ParentKey = wall.Key;
  const std::string topElev = top > 0 ? Elev(kFloorBottom, top) : kFloorTop;
  e.Geo = {{"Thickness", "20"},
           {"AxisOffset", "20"},
           {"Width", "20"},
           {"Len", Num(Length(a, b))},
           {"StartPtTopElev", topElev},
           {"EndPtTopElev", topElev},
           {"StartPtBottomElev", kFloorBottom},
           {"EndPtBottomElev", kFloorBottom}};
  if (type == kSkirting) e.Geo["Height"] = Num(top);
  e.Mxt = {{"Material", type == kSkirting ? "水泥砂浆" : "混合砂浆"}};
  return e;
}

// A room in the bay between four walls (bottom, right, top, left), drawn as the region their
// faces close: its floor finish, wall face finishes on the four walls, a skirting along the
// bottom wall, and the ceiling under the slab above (a part of that slab).
void AddRoom(TSamplePlan& plan, int floor, const std::string& room, const std::string& finish,
             const std::string& ceiling, const std::array<std::string, 4>& walls) {
  std::array<TSampleElement*, 4> w{};
  for (std::size_t i = 0; i < walls.size(); ++i)
    if (!(w[i] = plan.FindByName(walls[i])))
      throw std::logic_error("sample plan: no element " + walls[i]);
  auto half = [](const TSampleElement* e) { return std::stod(e->Geo.at("Width")) / 2; };
  const double x1 = w[3]->Points[0].X + half(w[3]), x2 = w[1]->Points[0].X - half(w[1]);
  const double y1 = w[0]->Points[0].Y + half(w[0]), y2 = w[2]->Points[0].Y - half(w[2]);
  TSampleElement r = Face(kRoom, floor, room, x1, y1, x2, y2);
  r.Geo = {{"Thickness", Num(StoreyHeight(plan, floor))},
           {"TopElev", kFloorTop},
           {"BottomElev", kFloorBottom}};
  const int roomKey = plan.Add(std::move(r)).Key;
  TSampleElement f = Face(kFloorFinish, floor, finish, x1, y1, x2, y2);
  f.ParentKey = roomKey;
  f.Geo = {{"Thickness", "30"}, {"NeedCalcWaterProof", "0"}, {"TopElev", kFloorBottom}};
  f.Mxt = {{"Material", "水泥砂浆"}};
  plan.Add(std::move(f));

  // Counter-clockwise round the room, each finish on the room's side of its wall.
  const std::array<TPoint, 4> corners{TPoint{x1, y1}, TPoint{x2, y1}, TPoint{x2, y2},
                                      TPoint{x1, y2}};
  std::array<int, 4> wallKeys{};
  for (std::size_t i = 0; i < 4; ++i) wallKeys[i] = w[i]->Key;
  for (std::size_t i = 0; i < 4; ++i)
    plan.Add(WallFinish(kWallFaceFinish, *plan.Find(wallKeys[i]), "墙面-" + room, corners[i],
                        corners[(i + 1) % 4], 0));
  plan.Add(
      WallFinish(kSkirting, *plan.Find(wallKeys[0]), "踢脚-" + room, corners[0], corners[1], 150));

  TSampleElement c = Face(kCeiling, floor, ceiling, x1, y1, x2, y2);
  c.ParentKey = roomKey;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kSlab && e.FloorID == floor && e.Points.at(0).X <= x1 &&
        e.Points.at(0).Y <= y1 && e.Points.at(2).X >= x2 && e.Points.at(2).Y >= y2) {
      c.ParentKey = e.Key;
      break;
    }
  c.Geo = {{"Thickness", "10"}, {"TopElev", Elev(kFloorTop, -kSlabThickness)}};
  c.Mxt = {{"Material", "混合砂浆"}};
  plan.Add(std::move(c));
}

std::string GridName(const char* prefix, int floor, int i, int j, const char* suffix = "") {
  return std::string(prefix) + std::to_string(floor) + "-" + std::to_string(i) + "-" +
         std::to_string(j) + suffix;
}

// One bay grid of nx by ny bays on a floor, from the origin: columns at the grid points,
// walls and beams on the grid lines, slabs per bay (one slab over the floor when small;
// the small building also has no inner x-beams).
void AddStructure(TSamplePlan& plan, TDraw& draw, int floor, int nx, int ny, double bay,
                  const std::string& grade, bool small) {
  for (int i = 0; i <= nx; ++i) {
    for (int j = 0; j <= ny; ++j) {
      const TPoint at{i * bay, j * bay};
      plan.Add(Column(floor, GridName("KZ", floor, i, j), at, 500, grade));
      if (i < nx) {
        const TPoint to{(i + 1) * bay, j * bay};
        plan.Add(Wall(floor, GridName("Q", floor, i, j, "x"), at, to, 240));
        if (!(small && j > 0 && j < ny))
          plan.Add(Beam(floor, GridName("KL", floor, i, j, "x"), at, to, 250,
                        draw.Pick(5, 7) * 100.0, grade));
      }
      if (j < ny) {
        const TPoint to{i * bay, (j + 1) * bay};
        plan.Add(Wall(floor, GridName("Q", floor, i, j, "y"), at, to, 240));
        plan.Add(Beam(floor, GridName("KL", floor, i, j, "y"), at, to, 250, 600, grade));
      }
      if (!small && i < nx && j < ny)
        plan.Add(
            Slab(floor, GridName("B", floor, i, j), at.X, at.Y, at.X + bay, at.Y + bay, grade));
    }
  }
  if (small) plan.Add(Slab(floor, "B-" + std::to_string(floor), 0, 0, nx * bay, ny * bay, grade));
}

// The names of one site of planted differences.
struct TSite {
  int Floor = 1;       // doors, windows, the thick wall, the long beam, the room
  int UpperFloor = 1;  // the column only in A, the low wall, the larger slab
  int I = 0, J = 0;    // the site covers bays (I, J) and (I + 1, J)
  std::string ThickWall, LongBeam, OnlyInA, LowWall, Room, RoomFloor, RoomCeiling, Slab;
};

// A site of two bays: a wall of A that B draws thicker, a beam across both bays that B
// draws as two halves, a column only A has, a low wall that B calls a parapet, a slab B
// draws larger, a room whose floor finish B gives another material, three equal doors and
// two windows.
void AddSite(TSamplePlan& plan, const TSite& s, double bay, const std::string& grade) {
  auto named = [&](const std::string& name) -> TSampleElement& {
    TSampleElement* e = plan.FindByName(name);
    if (!e) throw std::logic_error("sample plan: no element " + name);
    return *e;
  };
  const double x0 = s.I * bay, y0 = s.J * bay;
  const std::string f = std::to_string(s.Floor), upper = std::to_string(s.UpperFloor);

  // The site's first x-wall gets the planted thickness under its own name.
  named(GridName("Q", s.Floor, s.I, s.J, "x")).Name = s.ThickWall;
  plan.Planted.push_back({"thickness", s.Floor, s.ThickWall, "Thickness", "240", "370"});

  plan.Add(
      Beam(s.Floor, s.LongBeam, {x0, y0 + bay / 2}, {x0 + 2 * bay, y0 + bay / 2}, 250, 500, grade));
  plan.Planted.push_back({"split", s.Floor, s.LongBeam, "-", "1", "2"});

  // Three doors of one size: in the thick wall and in the two y-walls at the site's ends.
  for (const std::string& host : {s.ThickWall, GridName("Q", s.Floor, s.I, s.J, "y"),
                                  GridName("Q", s.Floor, s.I + 2, s.J, "y")}) {
    TSampleElement door = Opening(kDoor, named(host), "M1021", bay / 2, 1000, 2100, 0);
    plan.Add(std::move(door));
  }
  for (int j : {s.J, s.J + 1}) {
    TSampleElement window = Opening(kWindow, named(GridName("Q", s.Floor, s.I + 1, j, "x")),
                                    "C1515", bay / 2, 1500, 1500, 900);
    plan.Add(std::move(window));
  }

  plan.Add(Column(s.UpperFloor, s.OnlyInA, {x0 + bay, y0 + bay / 2}, 400, grade));
  plan.Planted.push_back({"only-in-a", s.UpperFloor, s.OnlyInA, "-", "1", "0"});

  TSampleElement low =
      Wall(s.UpperFloor, s.LowWall, {x0, y0 + bay + 1200}, {x0 + 2 * bay, y0 + bay + 1200}, 200);
  low.Geo["StartPtTopElev"] = low.Geo["EndPtTopElev"] = Elev(kFloorBottom, 1100);
  plan.Add(std::move(low));
  plan.Planted.push_back({"type", s.UpperFloor, s.LowWall, "ElementTypeID", std::to_string(kWall),
                          std::to_string(kParapet)});

  TSampleElement& slab = named(s.Slab);
  const double width = slab.Points.at(1).X - slab.Points.at(0).X;
  plan.Planted.push_back(
      {"slab-size", s.UpperFloor, s.Slab, "Width", Num(width), Num(width + 600)});

  // The room takes the site's second bay, whose walls are equal on both sides.
  AddRoom(
      plan, s.Floor, s.Room, s.RoomFloor, s.RoomCeiling,
      {GridName("Q", s.Floor, s.I + 1, s.J, "x"), GridName("Q", s.Floor, s.I + 2, s.J, "y"),
       GridName("Q", s.Floor, s.I + 1, s.J + 1, "x"), GridName("Q", s.Floor, s.I + 1, s.J, "y")});
  plan.Planted.push_back({"material", s.Floor, s.RoomFloor, "Material", "水泥砂浆", "地砖"});
  // B draws the room's left wall the other way round; its finish stays where it is, on the
  // room's side.
  plan.Planted.push_back(
      {"reversed", s.Floor, GridName("Q", s.Floor, s.I + 1, s.J, "y"), "Direction", "1", "-1"});
}

// The equal doors of each floor, as one group.
void CountSameDoors(TSamplePlan& plan) {
  for (const auto& floor : plan.Floors) {
    const auto count = std::count_if(plan.Elements.begin(), plan.Elements.end(), [&](auto& e) {
      return e.TypeID == kDoor && e.FloorID == floor.FloorID && e.Name == "M1021";
    });
    if (count > 1)
      plan.Planted.push_back({"same-doors", floor.FloorID, "M1021", "count", std::to_string(count),
                              std::to_string(count)});
  }
}

}  // namespace

TSampleElement& TSamplePlan::Add(TSampleElement element) {
  element.Key = NextKey++;
  Elements.push_back(std::move(element));
  return Elements.back();
}

TSampleElement* TSamplePlan::Find(int key) {
  for (auto& e : Elements)
    if (e.Key == key) return &e;
  return nullptr;
}

TSampleElement* TSamplePlan::FindByName(const std::string& name) {
  for (auto& e : Elements)
    if (e.Name == name) return &e;
  return nullptr;
}

void TSamplePlan::Remove(int key) {
  std::erase_if(Elements, [key](const TSampleElement& e) { return e.Key == key; });
}

TSamplePlan BuildCommonPlan(const TSampleOptions& options) {
  TDraw draw(options.Seed);
  TSamplePlan plan;
  // The standard floor 2 counts twice.
  plan.Floors = {{2, "2", "第2层", 3.6, 3.0, 2}, {1, "1", "首层", 0.0, 3.6, 1}};
  const std::string grade = draw.Pick(0, 1) ? "C30" : "C25";
  const double bay = draw.Pick(10, 14) * 300.0;

  if (!options.Large && !options.Huge) {
    plan.Extent = {2 * bay, 2 * bay + 1200};
    plan.Grid = {{0, bay, bay}, {0, bay}, {}};
    for (int floor : {1, 2}) AddStructure(plan, draw, floor, 2, 1, bay, grade, true);
    AddSite(plan,
            {1, 2, 0, 0, "Q-南1", "KL-中", "KZ-A独有", "Q-屋面", "办公室", "楼地面-办公室",
             "天棚-办公室", "B-2"},
            bay, grade);
    for (int j : {0, 1}) {
      TSampleElement window = Opening(kWindow, *plan.FindByName(GridName("Q", 2, 1, j, "x")),
                                      "C1515", bay / 2, 1500, 1500, 900);
      plan.Add(std::move(window));
    }
    AddOuterWorks(plan);
    AddFoundations(plan);
    AddStructures(plan);
    AddFittings(plan);
    AddColumnParts(plan);
    AddPostCastWorks(plan);
    AddWallOpenings(plan);
    AddStairs(plan);
    AddVaults(plan);
    AddInlays(plan);
    AddCurvedWorks(plan);
    AddBays(plan);
    AddSizeMarks(plan);
    AddCustomElements(plan);
    AddSlopedRoof(plan);
    AddDormers(plan);
    CountSameDoors(plan);
    PlantGradeDifference(plan);
    StandColumnsOnFoundations(plan);
    return plan;
  }

  // 29 by 28 bays on two floors, three sites of planted differences on each floor: about
  // 10,000 elements a side. Huge: 20 by 20 bays on 40 floors (the ground floor and 39
  // standard floors of one storey each), the sites on every floor: about 100,000.
  const int nx = options.Huge ? 20 : 29, ny = options.Huge ? 20 : 28;
  std::vector<int> floors{1, 2};
  if (options.Huge) {
    plan.Floors.clear();
    floors.clear();
    for (int floor = kHugeFloors; floor >= 2; --floor)
      plan.Floors.push_back({floor, std::to_string(floor), "第" + std::to_string(floor) + "层",
                             3.6 + 3.0 * (floor - 2), 3.0, 1});
    plan.Floors.push_back({1, "1", "首层", 0.0, 3.6, 1});
    for (int floor = 1; floor <= kHugeFloors; ++floor) floors.push_back(floor);
  }
  plan.Extent = {nx * bay, ny * bay};
  plan.Grid.Bays.assign(nx + 1, bay);
  plan.Grid.Depths.assign(ny + 1, bay);
  plan.Grid.Bays[0] = plan.Grid.Depths[0] = 0;
  for (int floor : floors) AddStructure(plan, draw, floor, nx, ny, bay, grade, false);
  for (int floor : floors) {
    for (int n = 0; n < 3; ++n) {
      // Sites in separate bands of rows, so they never share a wall.
      const int i = draw.Pick(0, nx - 2);
      const int j = n * (ny / 3) + draw.Pick(0, ny / 3 - 2);
      const std::string tag = "-" + std::to_string(floor) + "-" + std::to_string(n + 1);
      AddSite(plan,
              {floor, floor, i, j, "Q-厚" + tag, "KL-中" + tag, "KZ-A独有" + tag, "Q-屋面" + tag,
               "办公室" + tag, "楼地面-办公室" + tag, "天棚-办公室" + tag,
               GridName("B", floor, i + 1, j)},
              bay, grade);
    }
  }
  AddOuterWorks(plan);
  AddFoundations(plan);
  AddStructures(plan);
  AddFittings(plan);
  AddColumnParts(plan);
  AddPostCastWorks(plan);
  AddWallOpenings(plan);
  AddStairs(plan);
  AddVaults(plan);
  AddInlays(plan);
  AddCurvedWorks(plan);
  AddBays(plan);
  AddSizeMarks(plan);
  AddCustomElements(plan);
  AddSlopedRoof(plan);
  AddDormers(plan);
  CountSameDoors(plan);
  PlantGradeDifference(plan);
  StandColumnsOnFoundations(plan);
  return plan;
}

TSamplePlan ApplySideBDifferences(TSamplePlan plan) {
  plan.SideB = true;
  for (const TPlanted& p : plan.Planted) {
    TSampleElement* e = plan.FindByName(p.Name);
    // A size mark is no plan element: the writer draws side B's with its planted text.
    if (!e && p.Kind != "same-doors" && p.Kind != "grade" && p.Kind != "table-input" &&
        p.Kind != "mark-text")
      throw std::logic_error("sample plan: no element " + p.Name);
    if (p.Kind == "thickness") {
      const double t = std::stod(p.B);
      e->Geo["Thickness"] = p.B;
      e->Geo["Width"] = p.B;
      e->Geo["AxisOffset"] = Num(t / 2);
    } else if (p.Kind == "slab-size") {
      const double grow = std::stod(p.B) - std::stod(p.A);
      e->Points[1].X += grow;
      e->Points[2].X += grow;
    } else if (p.Kind == "only-in-a") {
      plan.Remove(e->Key);
    } else if (p.Kind == "split") {
      // Broken at the middle column line: the element keeps the first half, its second
      // drawing the rest.
      const TPoint mid{(e->Points[0].X + e->Points[1].X) / 2, e->Points[0].Y};
      TSampleElement second = *e;
      second.DrawingOf = e->Key;
      second.Points = {mid, e->Points[1]};
      e->Points = {e->Points[0], mid};
      plan.Add(std::move(second));
    } else if (p.Kind == "type") {
      e->TypeID = std::stoi(p.B);
      e->Geo.erase("Type");
      e->Geo["Height"] = "1100";
      // A parapet is swept along its line from its section: a 200 x 1100 rectangle.
      e->Geo["SectionTypeID"] = "0";
      e->Geo["SectionWidth"] = "200";
      e->Geo["SectionHeight"] = "1100";
    } else if (p.Kind == "material") {
      e->Mxt["Material"] = p.B;
    } else if (p.Kind == "reversed") {
      std::swap(e->Points.at(0), e->Points.at(1));
    } else if (e && !ApplyCustomDifference(p, *e) && !ApplyStructureDifference(p, plan) &&
               !ApplyStairDifference(p, plan) && !ApplyVaultDifference(p, plan) &&
               !ApplySlopedRoofDifference(p, plan) && !ApplyDormerDifference(p, plan) &&
               !ApplyInlayDifference(p, plan) && !ApplyCurvedDifference(p, plan) &&
               !ApplyBayDifference(p, plan) && !ApplyStandingDifference(p)) {
      if (!ApplyOuterWorksDifference(p, *e)) ApplyEarthworkDifference(p, *e);
      ApplyFittingDifference(p, *e);
      ApplyWallOpeningDifference(p, *e);
      SettleFoundation(*e);
      SettleFitting(*e);
      SettleWallOpening(*e);
    }
  }
  return plan;
}

std::string PlantedReason(const std::string& kind) {
  static const std::pair<const char*, const char*> reasons[] = {{"thickness", "属性"},
                                                                {"type", "属性"},
                                                                {"material", "属性"},
                                                                {"property", "属性"},
                                                                {"only-in-a", "位置不匹配"},
                                                                {"slab-size", "示意图"},
                                                                {"face-depth", "示意图"},
                                                                {"depth", "属性"},
                                                                {"layer", "-"},
                                                                {"wall-layer", "属性"},
                                                                {"stair-landing", "计算式"},
                                                                {"vault-rise", "计算式"},
                                                                {"roof-slope", "计算式"},
                                                                {"arc-radius", "示意图"},
                                                                {"member-section", "属性"},
                                                                {"embed-section", "位置不匹配"},
                                                                {"hole-size", "-"},
                                                                {"hole-host", "计算式"},
                                                                {"expression", "计算式"},
                                                                {"opening-sill", "计算式"},
                                                                {"opening-size", "位置不匹配"},
                                                                {"bay-depth", "计算式"},
                                                                {"dormer-width", "计算式"},
                                                                {"dormer-hole", "计算式"},
                                                                {"recess-depth", "属性"},
                                                                {"light-size", "示意图"},
                                                                {"mark-text", "-"},
                                                                {"work-item", "做法"},
                                                                {"standing", "计算式"}};
  for (const auto& [planted, reason] : reasons)
    if (kind == planted) return reason;
  return "-";
}

std::string DescribePlan(const TSamplePlan& plan) {
  std::string text = "kind\tfloor\tname\tfield\tA\tB\treason\n";
  for (const TPlanted& p : plan.Planted)
    text += p.Kind + "\t" + std::to_string(p.FloorID) + "\t" + p.Name + "\t" + p.Field + "\t" +
            p.A + "\t" + p.B + "\t" + PlantedReason(p.Kind) + "\n";
  return text;
}

}  // namespace samplegen
