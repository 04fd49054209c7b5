#include "sample_standing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sample_column_parts.h"
#include "sample_foundations.h"
#include "sample_text.h"
#include "sample_type_ids.h"

namespace samplegen {

namespace {

// The types whose bottom a column standing on them takes, as the takeoff template's
// reference-elevation dictionary lists them for "基础底标高": foundation beams, rafts, strips,
// isolated foundations, pile caps and beddings.
constexpr int kStripFoundation = 51;
constexpr int kStandingTypes[] = {kFDBeam,     kRaft,    kStripFoundation,
                                  kIsolatedFD, kPileCap, kBedding};
constexpr std::string_view kStandFloorBottom = "层底标高";
constexpr std::string_view kStandFloorTop = "层顶标高";

using TOutline = std::vector<TPoint>;

const TSampleFloor* StandingFloor(const TSamplePlan& plan, int floorID) {
  for (const auto& floor : plan.Floors)
    if (floor.FloorID == floorID) return &floor;
  return nullptr;
}

double StandingField(const TSampleElement& e, const char* name) {
  const auto found = e.Geo.find(name);
  return found == e.Geo.end() ? 0 : std::stod(found->second);
}

// An elevation text of the element's floor in millimetres: a plain number of metres, or the
// storey's bottom or top with an offset in metres ("层底标高-1.5").
double StandingElev(const TSamplePlan& plan, const TSampleElement& e, const char* field) {
  const auto found = e.Geo.find(field);
  if (found == e.Geo.end()) throw std::logic_error("sample plan: " + e.Name + " has no " + field);
  std::string_view text = found->second;
  double base = 0;
  const TSampleFloor* floor = StandingFloor(plan, e.FloorID);
  for (const auto& [name, top] : {std::pair{kStandFloorBottom, false}, {kStandFloorTop, true}})
    if (text.substr(0, name.size()) == name) {
      if (!floor) throw std::logic_error("sample plan: " + e.Name + " has no floor");
      base = (floor->Elevation + (top ? floor->Height : 0)) * 1000;
      text.remove_prefix(name.size());
      break;
    }
  if (text.empty()) return base;
  std::size_t used = 0;
  const std::string offset(text);
  const double metres = std::stod(offset, &used);
  if (used != offset.size())
    throw std::logic_error("sample plan: " + e.Name + " has an elevation the columns cannot read");
  return base + metres * 1000;
}

// A rectangle a by b centred at c, turned by angle.
TOutline StandingRect(TPoint c, double a, double b, double angle) {
  const double cs = std::cos(angle), sn = std::sin(angle);
  TOutline outline;
  for (const auto& [u, v] :
       {std::pair{-a / 2, -b / 2}, {a / 2, -b / 2}, {a / 2, b / 2}, {-a / 2, b / 2}})
    outline.push_back({c.X + u * cs - v * sn, c.Y + u * sn + v * cs});
  return outline;
}

// A foundation's plan: a face's outline, a point's section about its insertion point, a line's
// band (its left edge AxisOffset left of the axis).
TOutline StandingPlanOf(const TSampleElement& e) {
  switch (e.Kind) {
    case TShapeKind::Face:
      return e.Points;
    case TShapeKind::Point: {
      const bool sized = e.Geo.count("Len");
      return StandingRect(e.Points.at(0), StandingField(e, sized ? "Len" : "SectionWidth"),
                          StandingField(e, sized ? "Width" : "SectionHeight"), e.Angle);
    }
    case TShapeKind::Line: {
      const TPoint a = e.Points.at(0), b = e.Points.at(1);
      const double length = std::hypot(b.X - a.X, b.Y - a.Y);
      const double width = StandingField(e, e.Geo.count("SectionWidth") ? "SectionWidth" : "Width");
      const double left = e.Geo.count("AxisOffset") ? StandingField(e, "AxisOffset") : width / 2;
      // The unit normal to the left of a->b.
      const double nx = -(b.Y - a.Y) / length, ny = (b.X - a.X) / length;
      const double right = width - left;
      return {{a.X - nx * right, a.Y - ny * right},
              {b.X - nx * right, b.Y - ny * right},
              {b.X + nx * left, b.Y + ny * left},
              {a.X + nx * left, a.Y + ny * left}};
    }
  }
  return {};
}

// The outlines' projections on each edge normal of either: convex outlines share area when no
// normal separates them (touching along an edge or at a corner shares none).
bool StandingShareArea(const TOutline& p, const TOutline& q) {
  constexpr double kTouch = 1e-6;
  for (const TOutline* side : {&p, &q})
    for (std::size_t i = 0; i < side->size(); ++i) {
      const TPoint a = (*side)[i], b = (*side)[(i + 1) % side->size()];
      const double nx = -(b.Y - a.Y), ny = b.X - a.X;
      auto span = [&](const TOutline& o) {
        double lo = std::numeric_limits<double>::max(), hi = -lo;
        for (const TPoint& v : o) {
          const double d = (v.X * nx + v.Y * ny) / std::hypot(nx, ny);
          lo = std::min(lo, d);
          hi = std::max(hi, d);
        }
        return std::pair{lo, hi};
      };
      const auto [plo, phi] = span(p);
      const auto [qlo, qhi] = span(q);
      if (phi <= qlo + kTouch || qhi <= plo + kTouch) return false;
    }
  return true;
}

// Every vertex of inner lies in outer or on its edge (outer convex).
bool StandingHolds(const TOutline& outer, const TOutline& inner) {
  constexpr double kOnEdge = 1e-6;
  double turn = 0;  // the orientation of outer
  for (std::size_t i = 0; i < outer.size(); ++i) {
    const TPoint a = outer[i], b = outer[(i + 1) % outer.size()];
    turn += a.X * b.Y - b.X * a.Y;
  }
  for (const TPoint& v : inner)
    for (std::size_t i = 0; i < outer.size(); ++i) {
      const TPoint a = outer[i], b = outer[(i + 1) % outer.size()];
      const double cross = (b.X - a.X) * (v.Y - a.Y) - (b.Y - a.Y) * (v.X - a.X);
      if ((turn > 0 ? cross : -cross) < -kOnEdge * std::hypot(b.X - a.X, b.Y - a.Y)) return false;
    }
  return true;
}

double StandingBottomOf(const TSamplePlan& plan, const TSampleElement& e) {
  switch (e.TypeID) {
    case kBedding:
      return StandingElev(plan, e, "TopElev") - StandingField(e, "Thickness");
    case kFDBeam:
      return std::min(StandingElev(plan, e, "StartPtTopElev"),
                      StandingElev(plan, e, "EndPtTopElev")) -
             StandingField(e, "SectionHeight");
    case kStripFoundation:
      return std::min(StandingElev(plan, e, "StartPtBottomElev"),
                      StandingElev(plan, e, "EndPtBottomElev"));
    default:  // rafts, isolated foundations, pile caps
      return StandingElev(plan, e, "BottomElev");
  }
}

bool IsStandingColumn(const TSampleElement& e) {
  return e.TypeID == kColumn || e.TypeID == kTieColumn;
}

bool IsStandingFoundation(const TSampleElement& e) {
  return !e.Unit && !e.Points.empty() &&
         std::find(std::begin(kStandingTypes), std::end(kStandingTypes), e.TypeID) !=
             std::end(kStandingTypes);
}

// The bottom of the lowest foundation among candidates holding the column in plan, else of
// the lowest sharing area with it.
bool StandingBottomAmong(const TSamplePlan& plan, const TSampleElement& column,
                         const std::vector<const TSampleElement*>& candidates, double& bottom) {
  if (!IsStandingColumn(column) || column.Points.empty()) return false;
  const TOutline own = StandingRect(column.Points[0], StandingField(column, "SectionWidth"),
                                    StandingField(column, "SectionHeight"), column.Angle);
  constexpr double kNone = std::numeric_limits<double>::max();
  double holding = kNone, sharing = kNone;
  for (const TSampleElement* e : candidates) {
    if (e->FloorID != column.FloorID) continue;
    const TOutline footprint = StandingPlanOf(*e);
    if (!StandingShareArea(own, footprint)) continue;
    const double low = StandingBottomOf(plan, *e);
    if (StandingHolds(footprint, own)) {
      holding = std::min(holding, low);
    } else {
      sharing = std::min(sharing, low);
    }
  }
  bottom = holding != kNone ? holding : sharing;
  return bottom != kNone;
}

std::vector<const TSampleElement*> StandingFoundations(const TSamplePlan& plan) {
  std::vector<const TSampleElement*> found;
  for (const auto& e : plan.Elements)
    if (IsStandingFoundation(e)) found.push_back(&e);
  return found;
}

}  // namespace

bool FoundationBottomUnder(const TSamplePlan& plan, const TSampleElement& column, double& bottom) {
  return StandingBottomAmong(plan, column, StandingFoundations(plan), bottom);
}

void StandColumnsOnFoundations(TSamplePlan& plan) {
  const auto foundations = StandingFoundations(plan);
  std::vector<TSampleElement*> standing;
  for (auto& e : plan.Elements) {
    const auto found = e.Geo.find("BottomElev");
    double bottom = 0;
    if (IsStandingColumn(e) && found != e.Geo.end() && found->second == kStandFloorBottom &&
        StandingBottomAmong(plan, e, foundations, bottom)) {
      e.Geo["BottomElev"] = kStandingFoundationBottom;
      standing.push_back(&e);
    }
  }
  if (standing.empty()) return;

  // A planted difference of a foundation that moves its bottom moves the bottom of every
  // column standing on it: the column's own texts are equal on both sides, its figures not.
  const TSamplePlan sideB = ApplySideBDifferences(plan);
  const auto foundationsB = StandingFoundations(sideB);
  std::map<std::pair<int, std::string>, const TSampleElement*> columnsB;
  for (const auto& e : sideB.Elements)
    if (IsStandingColumn(e)) columnsB[{e.FloorID, e.Name}] = &e;
  for (const TSampleElement* column : standing) {
    const auto b = columnsB.find({column->FloorID, column->Name});
    if (b == columnsB.end()) continue;  // side B leaves the column out
    double bottomA = 0, bottomB = 0;
    StandingBottomAmong(plan, *column, foundations, bottomA);
    // Nothing under it on side B: the reference reads the storey's bottom.
    if (!StandingBottomAmong(sideB, *b->second, foundationsB, bottomB)) {
      const TSampleFloor* floor = StandingFloor(sideB, column->FloorID);
      bottomB = floor ? floor->Elevation * 1000 : 0;
    }
    if (std::fabs(bottomA - bottomB) > 0.5)
      plan.Planted.push_back({"standing", column->FloorID, column->Name, "BottomElev",
                              MetresText(bottomA), MetresText(bottomB)});
  }
}

bool ApplyStandingDifference(const TPlanted& planted) {
  // The foundation's own planted difference makes it.
  return planted.Kind == "standing";
}

double StandingColumnHeight(const TSamplePlan& plan, const TSampleElement& column) {
  const TSampleFloor* floor = StandingFloor(plan, column.FloorID);
  const double storey = floor ? floor->Height : 0;
  const auto found = column.Geo.find("BottomElev");
  double bottom = 0;
  if (found == column.Geo.end() || found->second != kStandingFoundationBottom ||
      !FoundationBottomUnder(plan, column, bottom))
    return storey;
  return (StandingElev(plan, column, "TopElev") - bottom) / 1000;
}

}  // namespace samplegen
