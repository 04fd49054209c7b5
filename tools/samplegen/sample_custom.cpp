/*
 * Draws an equipment base, a moulding and a raised floor on each storey and works out what they
 * book and store. Sizes and elevations live as text in an element's Geo map: AddCustomElements
 * writes them, ApplyCustomDifference overwrites one of them, and CustomQuantitiesOf reads them
 * back, so quantities taken after a change follow the new size. Sizes are in millimetres,
 * elevations in metres above the storey's bottom. Walls, rooms and columns have to be in the plan
 * first, since the moulding, the raised floor and the concrete grade are taken from them.
 */
#include "sample_custom.h"
#include "sample_text.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

// CustomTopText writes this prefix and CustomAboveFloor insists on it, so both have to use the
// same text.
constexpr const char* kCustomFloorBottom = "层底标高";
// The equipment base: a square of kBaseSide standing kBaseHeight on the floor.
constexpr double kBaseSide = 600, kBaseHeight = 300;
// The moulding: kMouldWidth out of the wall, kMouldDepth deep, its top kMouldTop above the
// floor, stopping kMouldClear short of the wall's ends (the columns there).
constexpr double kMouldWidth = 100, kMouldDepth = 150, kMouldTop = 2700, kMouldClear = 300;
// The raised floor: kRaisedLength by kRaisedWidth, kRaisedInset in from the room's first
// corner, kRaisedThickness thick with its top that high above the floor.
constexpr double kRaisedLength = 2000, kRaisedWidth = 1500, kRaisedInset = 300,
                 kRaisedThickness = 150;

// The base books by volume, a quantity that CustomQuantitiesOf derives; the moulding books by
// length and the raised floor by area.
constexpr TSampleItem kCustomItems[] = {
    {kCustomPoint, "010501006001", "设备基础", "m3", "TJ", "5-8", "现浇混凝土设备基础"},
    {kCustomLine, "011502003001", "石膏装饰线", "m", "CD", "15-62", "石膏装饰线安装"},
    {kCustomFace, "011104004001", "防静电活动地板", "m2", "MJ", "11-150", "防静电活动地板安装"}};

// Each type needs its TJ row here, because CustomPropertyCodes lists that code for all three.
constexpr TSampleQtyNameRow kCustomQtyNames[] = {
    {kCustomPoint, "SL", "数量", "个"}, {kCustomPoint, "TJ", "体积", "m3"},
    {kCustomLine, "CD", "长度", "m"},   {kCustomLine, "TJ", "体积", "m3"},
    {kCustomFace, "MJ", "面积", "m2"},  {kCustomFace, "TJ", "体积", "m3"}};

// A field that is absent counts as 0, which makes a product built on it 0 as well; a text that
// does not start with a number makes std::stod throw.
double CustomGeo(const TSampleElement& e, const char* field) {
  const auto found = e.Geo.find(field);
  return found == e.Geo.end() ? 0 : std::stod(found->second);
}

// A top above the storey's bottom: "层底标高+0.3".
std::string CustomTopText(double millimetres) {
  return std::string(kCustomFloorBottom) + "+" + MetresText(millimetres);
}

// The millimetres an elevation text lies above the storey's bottom ("层底标高" alone: 0).
double CustomAboveFloor(const TSampleElement& e, const char* field) {
  const auto found = e.Geo.find(field);
  if (found == e.Geo.end()) return 0;
  const std::string_view text = found->second;
  const std::string_view bottom = kCustomFloorBottom;
  // substr stops at the end of the text, so one shorter than the prefix is refused too.
  if (text.substr(0, bottom.size()) != bottom)
    throw std::logic_error("sample plan: " + e.Name + " has no elevation above its floor");
  const std::string_view rest = text.substr(bottom.size());
  // The rest keeps its sign, which std::stod accepts: "+0.3" gives 0.3 m, hence 300.
  return rest.empty() ? 0 : std::stod(std::string(rest)) * 1000;
}

// The section's perimeter and area, kept beside its sizes.
void SettleCustomSection(TSampleElement& e) {
  // Both sizes have to be in Geo already. A 600 by 600 section gives a perimeter of 2400 and an
  // area of 360000 mm².
  const double w = CustomGeo(e, "SectionWidth"), h = CustomGeo(e, "SectionHeight");
  e.Geo["Perimeter"] = WholeText(2 * (w + h));
  e.Geo["Area"] = WholeText(w * h);
}

// The grade of the first column in plan order that carries one, or C30 when none does.
std::string CustomGrade(const TSamplePlan& plan) {
  for (const auto& e : plan.Elements)
    if (e.TypeID == kColumn)
      if (const auto grade = e.Mxt.find("ConcreteGrade"); grade != e.Mxt.end())
        return grade->second;
  return "C30";
}

}  // namespace

void AddCustomElements(TSamplePlan& plan) {
  // Guards the index 1 reads and Floors.back() below; a plan that is too small gets no elements
  // and no planted differences.
  if (plan.Grid.Bays.size() < 3 || plan.Grid.Depths.size() < 2 || plan.Floors.empty()) return;
  const std::string grade = CustomGrade(plan);
  const TPoint origin = plan.Grid.Origin;
  const double bay = plan.Grid.Bays[1], depth = plan.Grid.Depths[1];
  const int ground = plan.Floors.back().FloorID;
  for (const auto& floor : plan.Floors) {
    const int f = floor.FloorID;
    const std::string tag = std::to_string(f);

    TSampleElement base;
    base.TypeID = kCustomPoint;
    base.FloorID = f;
    base.Name = "设备基础-" + tag;
    base.Kind = TShapeKind::Point;
    base.Points = {{origin.X + bay / 2, origin.Y + depth / 2}};
    base.Geo = {{"SectionTypeID", "0"},
                {"SectionWidth", WholeText(kBaseSide)},
                {"SectionHeight", WholeText(kBaseSide)},
                {"TopElev", CustomTopText(kBaseHeight)},
                {"BottomElev", kCustomFloorBottom}};
    // Has to follow the assignment of Geo above, which replaces the whole map.
    SettleCustomSection(base);
    base.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
    plan.Add(std::move(base));

    // Along the room's side of the first cross wall, from its start to its end.
    if (const TSampleElement* wall = plan.FindByName("Q" + tag + "-0-0y");
        wall && wall->Points.size() == 2) {
      const TPoint a = wall->Points[0], b = wall->Points[1];
      const double length = std::hypot(b.X - a.X, b.Y - a.Y);
      const double ux = (b.X - a.X) / length, uy = (b.Y - a.Y) / length;
      // The room lies on the right of the wall's direction (the wall runs up the west side).
      const double half = CustomGeo(*wall, "Width") / 2;
      // The right of a direction (ux, uy) is (uy, -ux). For a wall 240 wide running straight up,
      // (0, 1), the face lies 120 further along X at the same Y.
      const TPoint face{a.X + uy * half, a.Y - ux * half};
      TSampleElement mould;
      mould.TypeID = kCustomLine;
      mould.FloorID = f;
      mould.Name = "装饰线-" + tag;
      mould.Kind = TShapeKind::Line;
      // Trimmed at both ends: on a wall 6000 long the moulding runs from 300 to 5700, so it is
      // 5400 long.
      mould.Points = {{face.X + ux * kMouldClear, face.Y + uy * kMouldClear},
                      {face.X + ux * (length - kMouldClear), face.Y + uy * (length - kMouldClear)}};
      mould.Geo = {{"SectionTypeID", "0"},
                   {"SectionWidth", WholeText(kMouldWidth)},
                   {"SectionHeight", WholeText(kMouldDepth)},
                   {"AxisOffset", "0"},
                   {"StartPtTopElev", CustomTopText(kMouldTop)},
                   {"EndPtTopElev", CustomTopText(kMouldTop)}};
      mould.Mxt = {{"Material", "石膏"}};
      plan.Add(std::move(mould));
    }

    // In the storey's first room; a storey without one gets it in the second bay, clear of
    // the walls round it.
    TPoint corner{origin.X + bay + 2 * kRaisedInset, origin.Y + 2 * kRaisedInset};
    for (const auto& room : plan.Elements)
      if (room.TypeID == kRoom && room.FloorID == f && !room.Points.empty()) {
        // The outline grows from here towards larger X and Y, so it stays inside the room only if
        // the room's first point is its corner with the smallest X and Y and the room reaches at
        // least 2300 by 1800 from there.
        corner = {room.Points[0].X + kRaisedInset, room.Points[0].Y + kRaisedInset};
        break;
      }
    TSampleElement raised;
    raised.TypeID = kCustomFace;
    raised.FloorID = f;
    raised.Name = "架空地板-" + tag;
    raised.Kind = TShapeKind::Face;
    raised.Points = {corner,
                     {corner.X + kRaisedLength, corner.Y},
                     {corner.X + kRaisedLength, corner.Y + kRaisedWidth},
                     {corner.X, corner.Y + kRaisedWidth}};
    // The top lies as high as the floor is thick, which puts the underside on the storey's bottom.
    raised.Geo = {{"Thickness", WholeText(kRaisedThickness)},
                  {"TopElev", CustomTopText(kRaisedThickness)}};
    raised.Mxt = {{"Material", "防静电地板"}};
    plan.Add(std::move(raised));
  }
  const std::string g = std::to_string(ground);
  plan.Planted.push_back({"property", ground, "设备基础-" + g, "SectionWidth", WholeText(kBaseSide),
                          WholeText(kBaseSide + 200)});
  // A ground storey whose cross wall was not found has no moulding, and a difference must not name
  // an element that is not in the plan.
  if (plan.FindByName("装饰线-" + g))
    plan.Planted.push_back({"property", ground, "装饰线-" + g, "SectionHeight",
                            WholeText(kMouldDepth), WholeText(kMouldDepth + 50)});
  plan.Planted.push_back({"property", ground, "架空地板-" + g, "Thickness",
                          WholeText(kRaisedThickness), WholeText(kRaisedThickness + 50)});
}

bool ApplyCustomDifference(const TPlanted& planted, TSampleElement& element) {
  // Checked before anything is written, so a refused difference leaves the element as it was.
  if (planted.Kind != "property" ||
      (element.TypeID != kCustomPoint && element.TypeID != kCustomLine &&
       element.TypeID != kCustomFace))
    return false;
  element.Geo[planted.Field] = planted.B;
  // Only the base keeps a perimeter and area that depend on its sizes. Widened from 600 to 800, it
  // gets 2800 and 480000.
  if (element.TypeID == kCustomPoint) SettleCustomSection(element);
  return true;
}

const TSampleItem* CustomItemOf(int typeID) {
  return FindSampleItem(kCustomItems, typeID);
}

bool CustomQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kCustomQtyNames, typeID, code, name);
}

std::vector<std::string> CustomPropertyCodes(int typeID) {
  // Has to stay in step with CustomQuantitiesOf, which returns one TJ quantity for each of these
  // types.
  if (typeID == kCustomPoint || typeID == kCustomLine || typeID == kCustomFace) return {"TJ"};
  return {};
}

std::vector<TSampleQuantity> CustomQuantitiesOf(const TSampleElement& element,
                                                const TSampleQuantity& main) {
  // Value and expression take the same factors in the same order, so the stored text shows how the
  // number came about.
  const auto times = [&](double a, double b) {
    return std::vector<TSampleQuantity>{
        {"TJ", main.Value * a * b, main.Expression + "*" + Fixed3Text(a) + "*" + Fixed3Text(b)}};
  };
  switch (element.TypeID) {
    case kCustomPoint: {
      // The section standing from its bottom to its top.
      const double height =
          (CustomAboveFloor(element, "TopElev") - CustomAboveFloor(element, "BottomElev")) / 1000;
      // Square millimetres to square metres: 600 by 600 gives 0.36, and with a height of 0.3 each
      // base counted in main adds 0.108 m3.
      const double area =
          CustomGeo(element, "SectionWidth") * CustomGeo(element, "SectionHeight") / 1e6;
      return times(area, height);
    }
    case kCustomLine:
      // The section of 0.1 by 0.15 m times the length in main: 5.4 m gives 0.081 m3.
      return times(CustomGeo(element, "SectionWidth") / 1000,
                   CustomGeo(element, "SectionHeight") / 1000);
    case kCustomFace: {
      // One factor only, as main is already the plan area: 3 m2 at 0.15 m gives 0.45 m3.
      const double thickness = CustomGeo(element, "Thickness") / 1000;
      return {{"TJ", main.Value * thickness, main.Expression + "*" + Fixed3Text(thickness)}};
    }
    default:
      return {};
  }
}

}  // namespace samplegen
