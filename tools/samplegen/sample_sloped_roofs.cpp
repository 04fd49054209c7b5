#include "sample_sloped_roofs.h"
#include "sample_text.h"

#include <stdexcept>
#include <string>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

constexpr int kSlopedCovering = 67;
// The roof reaches kSlopedDepth out from the walls' outer faces (the walls kSlopedWallHalf
// either side of their axes) and kSlopedOverEnd beyond the end walls; it rises kSlopedRise
// over its run to the walls, where it meets the storey's top, and is kSlopedThickness thick.
constexpr double kSlopedDepth = 1500, kSlopedWallHalf = 120, kSlopedOverEnd = 300,
                 kSlopedRise = 750, kSlopedThickness = 100;
constexpr const char* kSlopedSlab = "B-坡屋面";
constexpr const char* kSlopedCover = "屋面-坡";

}  // namespace

void AddSlopedRoof(TSamplePlan& plan) {
  if (plan.Grid.Bays.size() < 2 || plan.Floors.empty()) return;
  const TSampleFloor& top = plan.Floors.front();
  double length = 0;
  for (double bay : plan.Grid.Bays) length += bay;
  const double x0 = plan.Grid.Origin.X - kSlopedWallHalf - kSlopedOverEnd;
  const double x1 = plan.Grid.Origin.X + length + kSlopedWallHalf + kSlopedOverEnd;
  const double y1 = plan.Grid.Origin.Y - kSlopedWallHalf, y0 = y1 - kSlopedDepth;
  const double slope = kSlopedRise / kSlopedDepth;
  const double eave = (top.Elevation + top.Height) * 1000 - kSlopedRise;
  // The eave's elevation, as the takeoff product writes a top below the storey's.
  const std::string eaveText = "层顶标高-" + MetresText(kSlopedRise);
  std::string grade = "C30";
  for (const auto& e : plan.Elements)
    if (e.TypeID == kColumn && e.Mxt.count("ConcreteGrade")) {
      grade = e.Mxt.at("ConcreteGrade");
      break;
    }
  for (const auto& [type, name] :
       {std::pair{kSlab, kSlopedSlab}, std::pair{kSlopedCovering, kSlopedCover}}) {
    TSampleElement e;
    e.TypeID = type;
    e.FloorID = top.FloorID;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    // Counter-clockwise from the eave: the top rises to the left of the first edge, north.
    e.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    e.Slope = slope;
    e.SlopeBase = eave;
    e.Geo = {{"TopElev", eaveText}};
    if (type == kSlab) {
      e.Geo["Thickness"] = WholeText(kSlopedThickness);
      e.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
    } else {
      e.Mxt = {{"Material", "SBS改性沥青卷材"}};
    }
    plan.Add(std::move(e));
  }
  // A steeper roof over the same run: slab and covering both measure more along it.
  for (const char* name : {kSlopedSlab, kSlopedCover})
    plan.Planted.push_back(
        {"roof-slope", top.FloorID, name, "Slope", Fixed3Text(slope), Fixed3Text(slope + 0.1)});
}

bool ApplySlopedRoofDifference(const TPlanted& planted, TSamplePlan& plan) {
  if (planted.Kind != "roof-slope") return false;
  TSampleElement* e = plan.FindByName(planted.Name);
  if (!e) throw std::logic_error("sample plan: no sloped roof " + planted.Name);
  e->Slope = std::stod(planted.B);
  return true;
}

}  // namespace samplegen
