#include "sample_vaults.h"
#include "sample_text.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "sample_stairs.h"
#include "sample_type_ids.h"

namespace samplegen {

namespace {

constexpr int kVaultRoof = 67;
// The vault reaches this far beyond the stair's ends and sides, rises this high over its
// span and is this thick.
constexpr double kVaultOverEnd = 400, kVaultOverSide = 300, kVaultRise = 750, kVaultThickness = 120;
// The stair's plan from its insertion point: its landings, run and beams, its width.
constexpr double kVaultStairLength = 5200, kVaultStairWidth = 2400;
constexpr const char* kVaultSlab = "B-拱-楼梯间";
constexpr const char* kVaultCover = "屋面-拱-楼梯间";

// The crown above the storey's top, as the takeoff product writes a top elevation.
std::string VaultTop(double rise) {
  char text[64];
  std::snprintf(text, sizeof text, "层顶标高+%g", rise / 1000);
  return text;
}

// The radius of the vault's top, from its span and rise.
double VaultRadius(double span, double rise) {
  return (span * span / 4 + rise * rise) / (2 * rise);
}

// The area under a circle of radius r over the chord from -a to a of its top half, above its
// centre: the vault's section stands on its outline's edges, cut plumb.
double UnderArc(double r, double a) {
  return a * std::sqrt(r * r - a * a) + r * r * std::asin(a / r);
}

double VaultDistance(TPoint a, TPoint b) {
  return std::hypot(b.X - a.X, b.Y - a.Y);
}

}  // namespace

void AddVaults(TSamplePlan& plan) {
  if (plan.Floors.empty()) return;
  const TSampleFloor& top = plan.Floors.front();
  const TSampleElement* stair = nullptr;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kStair && e.FloorID == top.FloorID) stair = &e;
  if (!stair) return;
  const TPoint at = stair->Points.at(0);
  const double x0 = at.X - kVaultOverEnd, x1 = at.X + kVaultStairLength + kVaultOverEnd;
  const double y0 = at.Y - kVaultOverSide, y1 = at.Y + kVaultStairWidth + kVaultOverSide;
  const double springing = (top.Elevation + top.Height) * 1000;
  std::string grade = "C30";
  for (const auto& e : plan.Elements)
    if (e.TypeID == kColumn && e.Mxt.count("ConcreteGrade")) {
      grade = e.Mxt.at("ConcreteGrade");
      break;
    }

  for (const auto& [type, name] :
       {std::pair{kSlab, kVaultSlab}, std::pair{kVaultRoof, kVaultCover}}) {
    TSampleElement e;
    e.TypeID = type;
    e.FloorID = top.FloorID;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    e.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    e.ArchRise = kVaultRise;
    e.ArchBase = springing;
    e.Geo = {{"TopElev", VaultTop(kVaultRise)}};
    if (type == kSlab) {
      e.Geo["Thickness"] = WholeText(kVaultThickness);
      e.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", grade}};
    } else {
      e.Mxt = {{"Material", "改性沥青卷材"}};
    }
    plan.Add(std::move(e));
  }
  // A steeper vault changes what the slab holds; the roof on it books its plan as before.
  plan.Planted.push_back({"vault-rise", top.FloorID, kVaultSlab, "ArchRise", WholeText(kVaultRise),
                          WholeText(kVaultRise + 150)});
  plan.Planted.push_back({"vault-cover", top.FloorID, kVaultCover, "ArchRise",
                          WholeText(kVaultRise), WholeText(kVaultRise + 150)});
}

bool ApplyVaultDifference(const TPlanted& planted, TSamplePlan& plan) {
  if (planted.Kind != "vault-rise" && planted.Kind != "vault-cover") return false;
  TSampleElement* e = plan.FindByName(planted.Name);
  if (!e) throw std::logic_error("sample plan: no vault " + planted.Name);
  e->ArchRise = std::stod(planted.B);
  e->Geo["TopElev"] = VaultTop(e->ArchRise);
  return true;
}

std::vector<TSampleQuantity> VaultQuantitiesOf(const TSampleElement& element) {
  if (element.ArchRise <= 0 || element.Points.size() != 4) return {};
  const auto& p = element.Points;
  const double length = VaultDistance(p[0], p[1]) / 1000;
  const double span = VaultDistance(p[1], p[2]);
  const double r = VaultRadius(span, element.ArchRise) / 1000, a = span / 2000;
  const double inner = r - std::stod(element.Geo.at("Thickness")) / 1000;
  // Between the top's arc and the underside's, both cut plumb at the outline's edges; the
  // underside's arc over the same chord.
  const double section = UnderArc(r, a) - UnderArc(inner, a);
  const double underside = 2 * inner * std::asin(a / inner);
  return {{"TJ", length * section, Fixed3Text(length) + "*" + Fixed3Text(section)},
          {"MB", length * underside, Fixed3Text(length) + "*" + Fixed3Text(underside)}};
}

}  // namespace samplegen
