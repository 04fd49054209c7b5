#include "sample_post_cast.h"
#include "sample_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

// The strip, 800 wide, across the building's depth in the middle of its second bay; the
// auditor's of expansive concrete, as such strips are cast.
constexpr double kStripBand = 800;
constexpr const char* kExpansiveConcrete = "微膨胀混凝土";
constexpr const char* kCastInPlace = "现浇混凝土";
// The courtyard between the apron and the service ditch, the building's length wide.
constexpr double kYardNear = 1200, kYardDepth = 1400;

constexpr TSampleItem kPostCastItems[] = {
    {kPostCastStrip, "010508001001", "后浇带", "m3", "TJ", "5-40", "现浇混凝土后浇带"}};

constexpr TSampleQtyNameRow kPostCastQtyNames[] = {{kPostCastStrip, "CD", "长度", "m"},
                                                   {kPostCastStrip, "TJ", "体积", "m3"},
                                                   {kCourtyard, "MJ", "面积", "m2"}};

double PostCastField(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

// An axis-aligned box, mm: x, y and z from low to high.
struct TCastBox {
  std::array<double, 3> Low, High;
};

// The volume of the union of boxes (mm³), over the cells their faces cut space into.
double UnionVolume(const std::vector<TCastBox>& boxes) {
  std::array<std::vector<double>, 3> cuts;
  for (const auto& b : boxes)
    for (int a = 0; a < 3; ++a) {
      cuts[a].push_back(b.Low[a]);
      cuts[a].push_back(b.High[a]);
    }
  for (auto& c : cuts) {
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
  }
  double volume = 0;
  for (std::size_t i = 0; i + 1 < cuts[0].size(); ++i)
    for (std::size_t j = 0; j + 1 < cuts[1].size(); ++j)
      for (std::size_t k = 0; k + 1 < cuts[2].size(); ++k) {
        const std::array<double, 3> mid = {(cuts[0][i] + cuts[0][i + 1]) / 2,
                                           (cuts[1][j] + cuts[1][j + 1]) / 2,
                                           (cuts[2][k] + cuts[2][k + 1]) / 2};
        for (const auto& b : boxes)
          if (b.Low[0] < mid[0] && mid[0] < b.High[0] && b.Low[1] < mid[1] && mid[1] < b.High[1] &&
              b.Low[2] < mid[2] && mid[2] < b.High[2]) {
            volume += (cuts[0][i + 1] - cuts[0][i]) * (cuts[1][j + 1] - cuts[1][j]) *
                      (cuts[2][k + 1] - cuts[2][k]);
            break;
          }
      }
  return volume;
}

// The cast-in-place slabs and beams of the strip's storey, each cut to the strip's band (the
// storey's top at its height): a slab's plan times its thickness under its top, a beam's
// width about its axis times its depth under its top. Both hang from the storey's top.
std::vector<TCastBox> CrossedMembers(const TSampleElement& strip, const TSamplePlan& plan,
                                     double storeyHeight) {
  const TPoint a = strip.Points.at(0), b = strip.Points.at(1);
  const double half = PostCastField(strip, "Width") / 2;
  const std::array<double, 2> bandLow = {std::min(a.X, b.X) - half, std::min(a.Y, b.Y)};
  const std::array<double, 2> bandHigh = {std::max(a.X, b.X) + half, std::max(a.Y, b.Y)};
  std::vector<TCastBox> boxes;
  for (const auto& e : plan.Elements) {
    if (e.FloorID != strip.FloorID || (e.TypeID != kSlab && e.TypeID != kBeam)) continue;
    const auto material = e.Mxt.find("Material");
    if (material == e.Mxt.end() || material->second != kCastInPlace) continue;
    TCastBox box;
    if (e.TypeID == kSlab) {
      box.Low = {e.Points.at(0).X, e.Points.at(0).Y, storeyHeight - PostCastField(e, "Thickness")};
      box.High = {e.Points.at(2).X, e.Points.at(2).Y, storeyHeight};
    } else {
      const double w = PostCastField(e, "SectionWidth") / 2;
      const TPoint p = e.Points.at(0), q = e.Points.at(1);
      box.Low = {std::min(p.X, q.X) - (p.Y == q.Y ? 0 : w),
                 std::min(p.Y, q.Y) - (p.X == q.X ? 0 : w),
                 storeyHeight - PostCastField(e, "SectionHeight")};
      box.High = {std::max(p.X, q.X) + (p.Y == q.Y ? 0 : w),
                  std::max(p.Y, q.Y) + (p.X == q.X ? 0 : w), storeyHeight};
    }
    for (int axis = 0; axis < 2; ++axis) {
      box.Low[axis] = std::max(box.Low[axis], bandLow[axis]);
      box.High[axis] = std::min(box.High[axis], bandHigh[axis]);
    }
    if (box.Low[0] < box.High[0] && box.Low[1] < box.High[1]) boxes.push_back(box);
  }
  return boxes;
}

}  // namespace

void AddPostCastWorks(TSamplePlan& plan) {
  if (plan.Floors.empty() || plan.Grid.Bays.size() < 3 || plan.Grid.Depths.size() < 2) return;
  const int upper = plan.Floors.front().FloorID, ground = plan.Floors.back().FloorID;
  double depth = 0;
  for (double d : plan.Grid.Depths) depth += d;
  const double x = plan.Grid.Bays[1] + plan.Grid.Bays[2] / 2;
  TSampleElement strip;
  strip.TypeID = kPostCastStrip;
  strip.FloorID = upper;
  strip.Name = "HJD-1";
  strip.Kind = TShapeKind::Line;
  strip.Points = {{x, 0}, {x, depth}};
  strip.Geo = {{"Width", WholeText(kStripBand)}};
  strip.Mxt = {{"Material", kExpansiveConcrete}, {"ConcreteGrade", "C35"}};
  plan.Add(std::move(strip));
  // The contractor's side has not drawn it.
  plan.Planted.push_back({"only-in-a", upper, "HJD-1", "-", "1", "0"});

  double length = 0;
  for (double bay : plan.Grid.Bays) length += bay;
  TSampleElement yard;
  yard.TypeID = kCourtyard;
  yard.FloorID = ground;
  yard.Name = "天井-前院";
  yard.Kind = TShapeKind::Face;
  const double near = -kYardNear, far = near - kYardDepth;
  yard.Points = {{0, far}, {length, far}, {length, near}, {0, near}};
  plan.Add(std::move(yard));
  plan.Planted.push_back({"face-depth", ground, "天井-前院", "Depth", WholeText(kYardDepth),
                          WholeText(kYardDepth + 400)});
}

const TSampleItem* PostCastItemOf(int typeID) {
  return FindSampleItem(kPostCastItems, typeID);
}

bool PostCastQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kPostCastQtyNames, typeID, code, name);
}

std::vector<std::string> PostCastPropertyCodes(int typeID) {
  if (typeID == kPostCastStrip) return {"TJ"};
  return {};
}

std::vector<TSampleQuantity> PostCastQuantitiesOf(const TSampleElement& element,
                                                  const TSamplePlan& plan,
                                                  const TSampleQuantity& main) {
  if (element.TypeID != kPostCastStrip) return {};
  double storey = 0;
  for (const auto& floor : plan.Floors)
    if (floor.FloorID == element.FloorID) storey = floor.Height * 1000;
  // The members' parts inside the band, where a beam runs under a slab counted once.
  (void)main;
  const double volume = UnionVolume(CrossedMembers(element, plan, storey)) / 1e9;
  return {{"TJ", volume, Fixed3Text(volume)}};
}

}  // namespace samplegen
