#include "sample_plan.h"

#include <algorithm>
#include <random>

namespace samplegen {

namespace {

// Type ids of the takeoff model.
constexpr int kWall = 0, kDoor = 4, kWindow = 5, kBeam = 15, kSlab = 19, kColumn = 25,
              kRoom = 32, kFloorFinish = 33, kCeiling = 34, kParapet = 69;

// Planted elements are found by name on both sides.
constexpr const char* kThickWall = "Q-南1";
constexpr const char* kLongBeam = "KL-中";
constexpr const char* kOnlyInA = "KZ-A独有";
constexpr const char* kWallToParapet = "Q-屋面";
constexpr const char* kRoomFloor = "楼地面-办公室";
constexpr const char* kSlabFloor2 = "B-2";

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

// Floor bottoms and tops in millimetres (floor 2 is a standard floor counted twice).
double FloorBottom(int floor) { return floor == 1 ? 0 : 3600; }
double FloorTop(int floor) { return floor == 1 ? 3600 : 9600; }

std::string Num(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

TSampleElement Wall(int floor, const std::string& name, TPoint a, TPoint b, double thickness,
                    const std::string& grade) {
  TSampleElement e;
  e.TypeID = kWall;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Line;
  e.Points = {a, b};
  e.Geo = {{"Thickness", Num(thickness)},
           {"AxisOffset", Num(thickness / 2)},
           {"StartPtTopElev", Num(FloorTop(floor))},
           {"EndPtTopElev", Num(FloorTop(floor))},
           {"StartPtBottomElev", Num(FloorBottom(floor))},
           {"EndPtBottomElev", Num(FloorBottom(floor))}};
  e.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
  return e;
}

TSampleElement Beam(int floor, const std::string& name, TPoint a, TPoint b, double width,
                    double height, const std::string& grade) {
  TSampleElement e;
  e.TypeID = kBeam;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Line;
  e.Points = {a, b};
  e.Geo = {{"SectionWidth", Num(width)},
           {"SectionHeight", Num(height)},
           {"AxisOffset", Num(width / 2)},
           {"StartPtBottomElev", Num(FloorTop(floor) - height)},
           {"EndPtBottomElev", Num(FloorTop(floor) - height)},
           {"StartPtTopElev", Num(FloorTop(floor))},
           {"EndPtTopElev", Num(FloorTop(floor))}};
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
  e.Geo = {{"SectionWidth", Num(size)},
           {"SectionHeight", Num(size)},
           {"TopElev", Num(FloorTop(floor))},
           {"BottomElev", Num(FloorBottom(floor))}};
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

TSampleElement Opening(int type, int floor, const std::string& name, TPoint at, double width,
                       double height, double sill, int host) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Point;
  e.Points = {at};
  e.ParentKey = host;
  e.Geo = {{"Width", Num(width)},
           {"Height", Num(height)},
           {"BottomElev", Num(FloorBottom(floor) + sill)}};
  return e;
}

// One bay grid of nx by ny bays on a floor, from the origin.
void AddStructure(TSamplePlan& plan, TDraw& draw, int floor, int nx, int ny, double bay,
                  const std::string& grade, bool small) {
  const std::string f = std::to_string(floor);
  for (int i = 0; i <= nx; ++i) {
    for (int j = 0; j <= ny; ++j) {
      const TPoint at{i * bay, j * bay};
      const std::string id = f + "-" + std::to_string(i) + "-" + std::to_string(j);
      plan.Add(Column(floor, "KZ" + id, at, 500, grade));
      if (i < nx) {
        const TPoint to{(i + 1) * bay, j * bay};
        const bool south = small && j == 0 && i == 0 && floor == 1;
        plan.Add(Wall(floor, south ? kThickWall : "Q" + id + "x", at, to, 240, grade));
        if (!(small && j > 0 && j < ny))
          plan.Add(Beam(floor, "KL" + id + "x", at, to, 250, draw.Pick(5, 7) * 100.0, grade));
      }
      if (j < ny) {
        const TPoint to{i * bay, (j + 1) * bay};
        plan.Add(Wall(floor, "Q" + id + "y", at, to, 240, grade));
        plan.Add(Beam(floor, "KL" + id + "y", at, to, 250, 600, grade));
      }
      if (i < nx && j < ny) {
        TSampleElement slab = Face(kSlab, floor, small ? "B-" + f : "B" + id, at.X, at.Y,
                                   at.X + bay, at.Y + bay);
        if (small) slab.Points = {{0, 0}, {nx * bay, 0}, {nx * bay, ny * bay}, {0, ny * bay}};
        slab.Geo = {{"Thickness", "120"}, {"TopElev", Num(FloorTop(floor))}};
        slab.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
        if (!small || (i == 0 && j == 0)) plan.Add(std::move(slab));
      }
    }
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

  if (options.Large) {
    // 29 by 29 bays on two floors: about 10,000 elements.
    for (int floor : {1, 2}) AddStructure(plan, draw, floor, 29, 28, bay, grade, false);
    return plan;
  }

  for (int floor : {1, 2}) AddStructure(plan, draw, floor, 2, 1, bay, grade, true);
  auto keyOf = [&](const std::string& name) {
    for (const auto& e : plan.Elements)
      if (e.Name == name) return e.Key;
    return 0;
  };
  // The middle beam of floor 1 across both bays.
  plan.Add(Beam(1, kLongBeam, {0, bay / 2}, {2 * bay, bay / 2}, 250, 500, grade));
  // Three doors of one size in the walls of floor 1, two windows per floor.
  const int southWall = keyOf(kThickWall);
  const int westWall = keyOf("Q1-0-0y");
  const int eastWall = keyOf("Q1-2-0y");
  plan.Add(Opening(kDoor, 1, "M1021", {bay / 2, 0}, 1000, 2100, 0, southWall));
  plan.Add(Opening(kDoor, 1, "M1021", {0, bay / 2}, 1000, 2100, 0, westWall));
  plan.Add(Opening(kDoor, 1, "M1021", {2 * bay, bay / 2}, 1000, 2100, 0, eastWall));
  for (int floor : {1, 2}) {
    const std::string f = std::to_string(floor);
    plan.Add(Opening(kWindow, floor, "C1515", {bay + bay / 2, 0}, 1500, 1500, 900,
                     keyOf("Q" + f + "-1-0x")));
    plan.Add(Opening(kWindow, floor, "C1515", {bay + bay / 2, bay}, 1500, 1500, 900,
                     keyOf("Q" + f + "-1-1x")));
  }
  // A column that side B leaves out, and a low wall on the roof line of floor 2.
  plan.Add(Column(2, kOnlyInA, {bay, bay / 2}, 400, grade));
  TSampleElement roofWall = Wall(2, kWallToParapet, {0, bay + 1200}, {2 * bay, bay + 1200}, 200,
                                 grade);
  roofWall.Geo["StartPtTopElev"] = roofWall.Geo["EndPtTopElev"] = Num(FloorBottom(2) + 1100);
  plan.Add(std::move(roofWall));
  // A room of the first bay with its floor finish and ceiling.
  TSampleElement room = Face(kRoom, 1, "办公室", 0, 0, bay, bay);
  room.Geo = {{"TopElev", Num(FloorTop(1))}, {"BottomElev", Num(FloorBottom(1))}};
  const int roomKey = plan.Add(std::move(room)).Key;
  TSampleElement floorFinish = Face(kFloorFinish, 1, kRoomFloor, 0, 0, bay, bay);
  floorFinish.ParentKey = roomKey;
  floorFinish.Geo = {{"Thickness", "30"}};
  floorFinish.Mxt = {{"Material", "水泥砂浆"}};
  plan.Add(std::move(floorFinish));
  TSampleElement ceiling = Face(kCeiling, 1, "天棚-办公室", 0, 0, bay, bay);
  ceiling.ParentKey = roomKey;
  ceiling.Geo = {{"Thickness", "10"}};
  ceiling.Mxt = {{"Material", "混合砂浆"}};
  plan.Add(std::move(ceiling));
  return plan;
}

TSamplePlan ApplySideBDifferences(TSamplePlan plan) {
  std::vector<int> removed;
  std::vector<TSampleElement> added;
  for (auto& e : plan.Elements) {
    if (e.Name == kThickWall) {
      e.Geo["Thickness"] = "370";
      e.Geo["AxisOffset"] = "185";
    } else if (e.Name == kSlabFloor2) {
      e.Points[1].X += 600;
      e.Points[2].X += 600;
    } else if (e.Name == kOnlyInA) {
      removed.push_back(e.Key);
    } else if (e.Name == kLongBeam) {
      // Two halves meeting at the middle column line.
      const TPoint mid{(e.Points[0].X + e.Points[1].X) / 2, e.Points[0].Y};
      TSampleElement first = e, second = e;
      first.Name = std::string(kLongBeam) + "-1";
      first.Points = {e.Points[0], mid};
      second.Name = std::string(kLongBeam) + "-2";
      second.Points = {mid, e.Points[1]};
      added.push_back(std::move(first));
      added.push_back(std::move(second));
      removed.push_back(e.Key);
    } else if (e.Name == kWallToParapet) {
      e.TypeID = kParapet;
      e.Geo = {{"Thickness", e.Geo["Thickness"]},
               {"Height", "1100"},
               {"StartPtTopElev", e.Geo["StartPtTopElev"]},
               {"EndPtTopElev", e.Geo["EndPtTopElev"]},
               {"StartPtBottomElev", e.Geo["StartPtBottomElev"]},
               {"EndPtBottomElev", e.Geo["EndPtBottomElev"]}};
    } else if (e.Name == kRoomFloor) {
      e.Mxt["Material"] = "地砖";
    }
  }
  for (int key : removed) plan.Remove(key);
  for (auto& e : added) plan.Add(std::move(e));
  return plan;
}

}  // namespace samplegen
