#include "sample_fittings.h"
#include "sample_text.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

constexpr const char* kFitFloorBottom = "层底标高";
constexpr const char* kFitFloorTop = "层顶标高";
// Hung ceilings hang 800 below the storey's top; dados stand 1200 high; column plaster is 20
// thick; the balcony is 3600 wide and 1500 deep before the walls' outer faces (the walls are
// 240 thick on their axes), its slab 100 thick under a front parapet 100 thick, 1100 high.
constexpr double kHungBelowTop = 800, kDadoHeight = 1200, kColumnPlaster = 20;
constexpr double kBalconyWidth = 3600, kBalconyDepth = 1500, kFitWallHalf = 120;
constexpr double kBalconySlab = 100, kBalconyParapet = 100, kBalconyParapetHeight = 1100,
                 kCopingHeight = 100;
// Door-window: a door 900 wide and 2400 high beside a window 1500 wide from 900 up to the
// door's head.
constexpr double kDoorWinDoor = 900, kDoorWinWindow = 1500, kDoorWinHeight = 2400,
                 kDoorWinSill = 900;

constexpr TSampleItem kFittingItems[] = {
    {kDoorWin, "010802001001", "金属(塑钢)门", "樘", "SL", "8-30", "塑钢门连窗安装"},
    {kHungCeiling, "011302001001", "吊顶天棚", "m2", "MJ", "13-25", "轻钢龙骨石膏板吊顶"},
    {kDado, "011204003001", "块料墙面", "m2", "MJ", "12-45", "瓷砖墙裙"},
    {kCoping, "010507005001", "扶手、压顶", "m3", "TJ", "5-60", "现浇压顶"}};

constexpr TSampleQtyNameRow kFittingQtyNames[] = {
    {kDoorWin, "SL", "数量", "樘"},      {kDoorWin, "DKMJ", "洞口面积", "m2"},
    {kWallOpening, "SL", "数量", "个"},  {kWallOpening, "DKMJ", "洞口面积", "m2"},
    {kHungCeiling, "MJ", "面积", "m2"},  {kDado, "CD", "长度", "m"},
    {kDado, "MJ", "面积", "m2"},         {kColumnFinish, "SL", "数量", "个"},
    {kColumnFinish, "MJ", "面积", "m2"}, {kColumnFinish, "TJ", "体积", "m3"},
    {kBalcony, "MJ", "面积", "m2"},      {kCoping, "CD", "长度", "m"},
    {kCoping, "TJ", "体积", "m3"}};

// An elevation text: the storey's bottom with an offset in millimetres, written in metres.
std::string FittingAboveBottom(double offsetMm) {
  char text[64];
  std::snprintf(text, sizeof text, "%s+%g", kFitFloorBottom, offsetMm / 1000);
  return text;
}

double FitField(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

// main times the factors, their texts appended as the quantity files write them.
TSampleQuantity FitTimes(const char* code, const TSampleQuantity& main,
                         std::initializer_list<double> factors) {
  TSampleQuantity q{code, main.Value, main.Expression};
  for (double factor : factors) {
    q.Value *= factor;
    q.Expression += "*" + Fixed3Text(factor);
  }
  return q;
}

double StoreyOf(const TSamplePlan& plan, int floor) {
  for (const auto& f : plan.Floors)
    if (f.FloorID == floor) return f.Height * 1000;
  return 0;
}

// A wall free for a fitting: drawn, not named by a planted difference, and hosting nothing
// (no opening, finish or layer names it as its parent).
TSampleElement* FreeWall(TSamplePlan& plan, const std::string& name,
                         const std::set<std::string>& planted) {
  TSampleElement* wall = plan.FindByName(name);
  if (!wall || wall->TypeID != kWall || planted.count(name)) return nullptr;
  for (const auto& e : plan.Elements)
    if (e.ParentKey == wall->Key) return nullptr;
  return wall;
}

// A point of the wall's axis, along millimetres from its start.
TPoint Along(const TSampleElement& wall, double along) {
  const TPoint a = wall.Points.at(0), b = wall.Points.at(1);
  const double length = std::hypot(b.X - a.X, b.Y - a.Y);
  return {a.X + (b.X - a.X) * along / length, a.Y + (b.Y - a.Y) * along / length};
}

double WallLength(const TSampleElement& wall) {
  const TPoint a = wall.Points.at(0), b = wall.Points.at(1);
  return std::hypot(b.X - a.X, b.Y - a.Y);
}

TSampleElement Hosted(int type, const TSampleElement& host, const std::string& name) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = host.FloorID;
  e.Name = name;
  e.ParentKey = host.Key;
  return e;
}

// The room's finishes besides its own: a hung ceiling over its outline and a dado on the wall
// its fourth wall face finish lies on (the left one, which holds no opening). The room is a
// copy: adding elements moves the plan's.
void AddRoomFittings(TSamplePlan& plan, TSampleElement room, bool& planted) {
  TSampleElement hung;
  hung.TypeID = kHungCeiling;
  hung.FloorID = room.FloorID;
  hung.Name = "吊顶-" + room.Name;
  hung.Kind = TShapeKind::Face;
  hung.Points = room.Points;
  hung.Geo = {{"AboveFloorHeight", WholeText(StoreyOf(plan, room.FloorID) - kHungBelowTop)}};
  hung.Mxt = {{"Material", "纸面石膏板"}};
  const TSampleElement* face = nullptr;
  int seen = 0;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kWallFaceFinish && e.FloorID == room.FloorID && e.Name == "墙面-" + room.Name &&
        ++seen == 4)
      face = &e;
  TSampleElement dado;
  if (face) {
    dado = *face;
    dado.Key = 0;
    dado.TypeID = kDado;
    dado.Name = "墙裙-" + room.Name;
    dado.Geo["Height"] = WholeText(kDadoHeight);
    dado.Mxt = {{"Material", "瓷砖"}};
    SettleFitting(dado);
  }
  const std::string hungName = hung.Name, dadoName = dado.Name;
  plan.Add(std::move(hung));
  if (face) plan.Add(std::move(dado));
  if (planted) return;
  planted = true;
  // Side B leaves the hung ceiling 300 short of the room's south wall.
  const double depth = room.Points[2].Y - room.Points[0].Y;
  plan.Planted.push_back(
      {"face-depth", room.FloorID, hungName, "Depth", WholeText(depth), WholeText(depth - 300)});
  if (face)
    plan.Planted.push_back({"property", room.FloorID, dadoName, "Height", WholeText(kDadoHeight),
                            WholeText(kDadoHeight + 300)});
}

// A balcony in front of the wall (its outer face on the south): the composite over its
// slab and its front parapet, both its parts.
void AddBalcony(TSamplePlan& plan, const TSampleElement& wall, const std::string& tag, bool plant) {
  const double middle = (wall.Points[0].X + wall.Points[1].X) / 2;
  const double x0 = middle - kBalconyWidth / 2, x1 = middle + kBalconyWidth / 2;
  const double y1 = wall.Points[0].Y - kFitWallHalf, y0 = y1 - kBalconyDepth;
  TSampleElement balcony;
  balcony.TypeID = kBalcony;
  balcony.FloorID = wall.FloorID;
  balcony.Name = "YT-" + tag;
  balcony.Kind = TShapeKind::Face;
  balcony.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  balcony.Geo = {{"BalconyIsClosed", "0"}};
  const int key = plan.Add(balcony).Key;
  TSampleElement slab = balcony;
  slab.TypeID = kSlab;
  slab.Name = "YT-" + tag + "-板";
  slab.ParentKey = slab.CompositeKey = key;
  slab.Geo = {{"Thickness", WholeText(kBalconySlab)}, {"TopElev", kFitFloorBottom}};
  slab.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C30"}};
  const std::string slabName = slab.Name;
  plan.Add(std::move(slab));
  TSampleElement parapet;
  parapet.TypeID = kParapet;
  parapet.FloorID = wall.FloorID;
  parapet.Name = "YT-" + tag + "-栏板";
  parapet.Kind = TShapeKind::Line;
  parapet.ParentKey = parapet.CompositeKey = key;
  const double half = kBalconyParapet / 2;
  parapet.Points = {{x0, y0 + half}, {x1, y0 + half}};
  parapet.Geo = {{"SectionTypeID", "0"},
                 {"SectionWidth", WholeText(kBalconyParapet)},
                 {"SectionHeight", WholeText(kBalconyParapetHeight)},
                 {"Thickness", WholeText(kBalconyParapet)},
                 {"Height", WholeText(kBalconyParapetHeight)},
                 {"AxisOffset", WholeText(half)},
                 {"Width", WholeText(kBalconyParapet)},
                 {"Len", WholeText(kBalconyWidth)},
                 {"StartPtTopElev", FittingAboveBottom(kBalconyParapetHeight)},
                 {"EndPtTopElev", FittingAboveBottom(kBalconyParapetHeight)},
                 {"StartPtBottomElev", kFitFloorBottom},
                 {"EndPtBottomElev", kFitFloorBottom}};
  parapet.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C30"}};
  // The coping caps the parapet, as wide as it and hanging from its own top.
  TSampleElement coping = parapet;
  coping.TypeID = kCoping;
  coping.Name = "YT-" + tag + "-压顶";
  coping.ParentKey = coping.CompositeKey = 0;
  const std::string copingTop = FittingAboveBottom(kBalconyParapetHeight + kCopingHeight);
  coping.Geo = {{"SectionTypeID", "0"},
                {"SectionWidth", WholeText(kBalconyParapet)},
                {"SectionHeight", WholeText(kCopingHeight)},
                {"AxisOffset", WholeText(half)},
                {"StartPtTopElev", copingTop},
                {"EndPtTopElev", copingTop}};
  const std::string copingName = coping.Name;
  plan.Add(std::move(parapet));
  plan.Add(std::move(coping));
  if (!plant) return;
  plan.Planted.push_back({"property", wall.FloorID, slabName, "Thickness", WholeText(kBalconySlab),
                          WholeText(kBalconySlab + 20)});
  plan.Planted.push_back({"property", wall.FloorID, copingName, "SectionHeight",
                          WholeText(kCopingHeight), WholeText(kCopingHeight + 50)});
}

}  // namespace

void AddFittings(TSamplePlan& plan) {
  if (plan.Grid.Bays.size() < 2 || plan.Grid.Depths.size() < 2 || plan.Floors.empty()) return;
  const int ground = plan.Floors.back().FloorID;
  std::set<std::string> planted;
  for (const auto& p : plan.Planted) planted.insert(p.Name);

  // Rooms first: adding elements may move the plan's elements.
  std::vector<int> rooms;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kRoom) rooms.push_back(e.Key);
  bool roomPlanted = false;
  for (int key : rooms) AddRoomFittings(plan, *plan.Find(key), roomPlanted);

  bool columnPlanted = false, doorWinPlanted = false;
  for (const auto& floor : plan.Floors) {
    const int f = floor.FloorID;
    const std::string tag = std::to_string(f);
    // Plaster round the columns on the first inner axis of the bottom row and the row above.
    for (int j : {0, 1}) {
      const std::string columnName = "KZ" + tag + "-1-" + std::to_string(j);
      const TSampleElement* column = plan.FindByName(columnName);
      if (!column || planted.count(columnName)) continue;
      TSampleElement finish = Hosted(kColumnFinish, *column, "柱面-" + columnName);
      finish.Kind = TShapeKind::Point;
      finish.Points = column->Points;
      finish.Geo = {{"Thickness", WholeText(kColumnPlaster)},
                    {"TopElev", kFitFloorTop},
                    {"BottomElev", kFitFloorBottom}};
      finish.Mxt = {{"Material", "水泥砂浆"}};
      const std::string finishName = finish.Name;
      plan.Add(std::move(finish));
      if (!columnPlanted) {
        columnPlanted = true;
        plan.Planted.push_back({"property", f, finishName, "Thickness", WholeText(kColumnPlaster),
                                WholeText(kColumnPlaster + 10)});
      }
    }

    // Above the ground storey: a door-window in the first south wall onto a balcony.
    if (f != ground)
      if (TSampleElement* wall = FreeWall(plan, "Q" + tag + "-0-0x", planted)) {
        TSampleElement door = Hosted(kDoorWin, *wall, "门联窗");
        door.Kind = TShapeKind::Point;
        door.Points = {Along(*wall, WallLength(*wall) / 2)};
        door.Angle = std::atan2(wall->Points[1].Y - wall->Points[0].Y,
                                wall->Points[1].X - wall->Points[0].X);
        door.Geo = {{"SectionTypeID", "0"},
                    {"OpeningWidth", WholeText(kDoorWinDoor + kDoorWinWindow)},
                    {"OpeningHeight", WholeText(kDoorWinHeight)},
                    {"OpeningArea", WholeText((kDoorWinDoor + kDoorWinWindow) * kDoorWinHeight)},
                    {"WinWidth", WholeText(kDoorWinWindow)},
                    {"DoorAboveFloorHeight", "0"},
                    {"WinAboveFloorHeight", WholeText(kDoorWinSill)},
                    {"WinPosition", "0"},
                    {"FrameThickness", "60"},
                    {"FrameOffset", "0"}};
        door.Mxt = {{"Material", "塑钢"}};
        const TSampleElement host = *wall;
        plan.Add(door);
        AddBalcony(plan, host, tag, !doorWinPlanted);
        if (!doorWinPlanted)
          plan.Planted.push_back({"opening-sill", f, door.Name, "WinAboveFloorHeight",
                                  WholeText(kDoorWinSill), WholeText(kDoorWinSill - 300)});
        doorWinPlanted = true;
      }

    // A doorway hole in the first inner cross wall.
    if (TSampleElement* wall = FreeWall(plan, "Q" + tag + "-1-0y", planted)) {
      TSampleElement hole = Hosted(kWallOpening, *wall, "DK" + tag);
      hole.Kind = TShapeKind::Point;
      hole.Points = {Along(*wall, WallLength(*wall) / 2)};
      hole.Angle =
          std::atan2(wall->Points[1].Y - wall->Points[0].Y, wall->Points[1].X - wall->Points[0].X);
      hole.Geo = {{"SectionTypeID", "0"},
                  {"OpeningWidth", "1000"},
                  {"OpeningHeight", "2100"},
                  {"OpeningArea", "2100000"},
                  {"AboveFloorHeight", "0"}};
      plan.Add(std::move(hole));
    }
  }
}

bool ApplyFittingDifference(const TPlanted& planted, TSampleElement& element) {
  if (planted.Kind != "opening-sill") return false;
  element.Geo[planted.Field] = planted.B;
  return true;
}

void SettleFitting(TSampleElement& element) {
  if (element.TypeID != kDado) return;
  // A dado's top lies its height above the storey's bottom at both ends.
  const std::string top = FittingAboveBottom(FitField(element, "Height"));
  element.Geo["StartPtTopElev"] = element.Geo["EndPtTopElev"] = top;
}

const TSampleItem* FittingItemOf(int typeID) {
  return FindSampleItem(kFittingItems, typeID);
}

bool FittingQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kFittingQtyNames, typeID, code, name);
}

std::vector<std::string> FittingPropertyCodes(int typeID) {
  switch (typeID) {
    case kDoorWin:
    case kWallOpening:
      return {"DKMJ"};
    case kDado:
      return {"MJ"};
    case kColumnFinish:
      return {"MJ", "TJ"};
    case kCoping:
      return {"TJ"};
    default:
      return {};
  }
}

std::vector<TSampleQuantity> FittingQuantitiesOf(const TSampleElement& element,
                                                 const TSamplePlan& plan,
                                                 const TSampleQuantity& main, double storeyHeight) {
  switch (element.TypeID) {
    case kDoorWin: {
      // The door's part stands its full height, the window's from its sill to the head.
      const double height = FitField(element, "OpeningHeight") / 1000;
      const double window = FitField(element, "WinWidth") / 1000;
      const double door = FitField(element, "OpeningWidth") / 1000 - window;
      const double sill = FitField(element, "WinAboveFloorHeight") / 1000;
      return {{"DKMJ", main.Value * (door * height + window * (height - sill)),
               main.Expression + "*(" + Fixed3Text(door) + "*" + Fixed3Text(height) + "+" +
                   Fixed3Text(window) + "*" + Fixed3Text(height - sill) + ")"}};
    }
    case kWallOpening:
      return {FitTimes(
          "DKMJ", main,
          {FitField(element, "OpeningWidth") / 1000, FitField(element, "OpeningHeight") / 1000})};
    case kCoping:
      return {FitTimes(
          "TJ", main,
          {FitField(element, "SectionWidth") / 1000, FitField(element, "SectionHeight") / 1000})};
    case kColumnFinish: {
      // Plaster round a square column: its outer perimeter times the storey's height, and
      // the ring between the column and that perimeter times the same height.
      const TSampleElement* column = nullptr;
      for (const auto& e : plan.Elements)
        if (e.Key == element.ParentKey) column = &e;
      const double side = column ? FitField(*column, "SectionWidth") / 1000 : 0;
      const double t = FitField(element, "Thickness") / 1000;
      const double outer = side + 2 * t;
      return {FitTimes("MJ", main, {4 * outer, storeyHeight}),
              FitTimes("TJ", main, {outer * outer - side * side, storeyHeight})};
    }
    default:
      return {};
  }
}

}  // namespace samplegen
