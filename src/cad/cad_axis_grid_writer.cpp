/*
 * Turns two sets of drawn axis lines into one axis-grid element. Each set filters its lines in
 * Add, where the first lines accepted decide which later ones fit. CreateGrid has WriteGridText
 * measure both sets, which gives an ini text and two origin lines: the factory builds the grid
 * from the text, and the origins fix its position and rotation. ApplyAxisSegments then goes back
 * to the drawn lines to cut each grid axis into the pieces drawn and choose its label side. The
 * sets hold bare pointers, so the lines must outlive the sets and each call that reads them.
 */
#include "cad/cad_axis_grid_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "base/registry.h"
#include "cad/cad_axis_labels.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "engine/guards.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/edo_container.h"
#include "model/core/element_types.h"
#include "model/core/model_db_utils.h"
#include "model/elements/axis_grid.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/axis_grid_texts.h"
#include "model/geometry/linear_calc.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;
using geom::THVNCustomLine2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

constexpr char kGridWriterSection[] = "AxisData";
constexpr double kGridWriterTol = geom::kTolerance;
constexpr double kGridWriterPar = geom::kParallelTolerance;

// The vector is not normalised, and for an arc it is the chord. Callers use it just for angles and
// for the signs of products, where its length does not matter.
THVNVector2d GridWriterDir(const THVNCustomLine2d& line) {
  return line.EndPt() - line.StartPt();
}

bool GridWriterCollinear(const THVNCustomLine2d& a, const THVNCustomLine2d& b, double tol) {
  if (a.IsArc() || b.IsArc()) return false;
  // The parallel test comes first, because one end near the other line would otherwise be enough
  // for a crossing line to pass. With it, either end of b within tol of a will do.
  if (!THVNPositionFunc2d::IsParallel(a, b, kGridWriterPar)) return false;
  return Hvncommon2d::SameValue(THVNPositionFunc2d::DistanceTo(b.StartPt(), a, true), 0, tol) ||
         Hvncommon2d::SameValue(THVNPositionFunc2d::DistanceTo(b.EndPt(), a, true), 0, tol);
}

// The point in at is meaningful only when the result is true. The second point, p2, is needed for
// the call and then dropped, since two straight lines meet at most once.
bool GridWriterMeet(const THVNCustomLine2d& a, const THVNCustomLine2d& b, THVNVector2d& at) {
  THVNVector2d p2;
  return geom::THVNIntersectFunc2d::ExtIntersect(a, b, kGridWriterTol, at, p2) ==
         geom::TIntersectResult::OnePoint;
}

// Integers without decimals, other values with up to three.
std::string GridWriterNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", std::round(value * 1000) / 1000);
  // The fixed three decimals guarantee a point in the text, so stripping zeros stops there and the
  // zeros of a whole number survive: 3600 gives "3600.000", then "3600.", then "3600"; 22.5 gives
  // "22.5".
  std::string text = buffer;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A tiny negative value such as -0.0001 rounds to minus zero, prints as "-0.000" and is stripped
  // to "-0", which must read as plain zero in the list.
  if (text == "-0") text = "0";
  return text;
}

// The first count characters of a UTF-8 text.
std::string GridWriterCut(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  // Each round takes one lead byte and then its continuation bytes (those of the form 10xxxxxx),
  // so the cut falls between characters. A text shorter than count comes back whole.
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

double GridWriterRound3(double v) {
  return std::round(v * 1000) / 1000;
}

// Parallel and oblique sets measure from their first line taken upwards (rightwards when
// level).
std::unique_ptr<THVNCustomLine2d> GridWriterNormalised(const THVNCustomLine2d& line) {
  std::unique_ptr<THVNCustomLine2d> copy = line.Clone();
  const THVNVector2d s = copy->StartPt();
  const THVNVector2d e = copy->EndPt();
  // A height difference within 1.2 counts as level, so a slightly crooked horizontal line is
  // ordered by X rather than by its stray Y. A line from (5000, 0) to (0, 0.5) is level and gets
  // reversed, although it rises a little.
  if (Hvncommon2d::SameValue(s.Y, e.Y, 1.2)) {
    if (Hvncommon2d::CompareValue(s.X, e.X, 1.2) > 0) copy->Reverse();
  } else if (s.Y > e.Y) {
    copy->Reverse();
  }
  return copy;
}

}  // namespace

// ---- axis sets ----

void TMXTCADAxes::MapSource(const THVNCustomLine2d* line, TMXTCADLineEDO* source) {
  if (GetSource(line)) return;
  FSources.emplace_back(line, source);
}

TMXTCADLineEDO* TMXTCADAxes::GetSource(const THVNCustomLine2d* line) const {
  // Lines are matched by address, not by shape, so a clone of a mapped line finds no source.
  for (const auto& [l, s] : FSources)
    if (l == line) return s;
  return nullptr;
}

bool TMXTBayCADAxes::Add(const THVNCustomLine2d* line, std::string& message) {
  message.clear();
  // Lines shorter than 100 are refused with an empty message, so a caller has to look at the
  // result and not at the message to know whether the line was taken.
  if (!line || line->Length() < 100) return false;
  if (line->IsArc()) {
    message = "弧形不允许被选为开间轴线，重新选择";
    return false;
  }
  // The first two lines are taken without being compared, and together they decide what the set
  // is. If they are parallel, later lines must be parallel to the first; if not, later lines must
  // pass within 2 of the point where those two meet.
  if (FLines.size() >= 2) {
    if (THVNPositionFunc2d::IsParallel(*FLines[0], *FLines[1], kGridWriterPar)) {
      if (!THVNPositionFunc2d::IsParallel(*FLines[0], *line, kGridWriterPar)) {
        message = "当前选择轴线与已选择轴线不平行，重新选择";
        return false;
      }
    } else {
      THVNVector2d centre;
      if (!GridWriterMeet(*FLines[0], *FLines[1], centre)) return false;
      if (THVNPositionFunc2d::DistanceTo(centre, *line, true) > 2) {
        message = "当前选择轴线与已选择开间轴线不能组成弧形轴网，重新选择";
        return false;
      }
    }
  }
  FLines.push_back(line);
  return true;
}

THVNVector2d TMXTBayCADAxes::GetCentre() const {
  THVNVector2d centre;
  if (FLines.size() >= 2 && !THVNPositionFunc2d::IsParallel(*FLines[0], *FLines[1], kGridWriterPar))
    if (GridWriterMeet(*FLines[0], *FLines[1], centre)) return centre;
  return {};
}

bool TMXTDepthCADAxes::Add(const THVNCustomLine2d* line, std::string& message) {
  message.clear();
  if (!line || line->Length() < 100) return false;
  // ArcMode has to be set before the first line is added, because it selects the checks. The first
  // arc accepted fixes FCentre, and later arcs must have their centre within 1.2 of it.
  if (ArcMode) {
    const auto* arc = dynamic_cast<const geom::THVNArc2d*>(line);
    if (!arc || (!FLines.empty() && !arc->CenterPt().IsEqualTo(FCentre, 1.2))) {
      message = "当前选择的进深轴线不能组成弧形轴网，重新选择";
      return false;
    }
    if (FLines.empty()) FCentre = arc->CenterPt();
  } else if (!FLines.empty()) {
    if (line->IsArc() || !THVNPositionFunc2d::IsParallel(*FLines[0], *line, kGridWriterPar)) {
      message = "当前选择轴线与已选择轴线不平行，重新选择";
      return false;
    }
  } else if (line->IsArc() || (ReferenceBay && THVNPositionFunc2d::IsParallel(*ReferenceBay, *line,
                                                                              kGridWriterPar))) {
    message = "当前选择的进深轴线不能与开间轴线平行，重新选择";
    return false;
  }
  FLines.push_back(line);
  return true;
}

// ---- shared helpers ----

namespace MXTCadAxisGrid {

double CcwAngle(const THVNVector2d& direction) {
  return THVNVector2d(1, 0).AngleTo(direction, false);
}

std::vector<std::unique_ptr<THVNCustomLine2d>> DirectedRadials(
    const std::vector<const THVNCustomLine2d*>& lines, int& first) {
  std::vector<std::unique_ptr<THVNCustomLine2d>> copies;
  first = -1;
  if (lines.empty()) return copies;
  bool meets = false;
  THVNVector2d centre;
  // The centre comes from the first line and the earliest other line that is not parallel to it.
  // If there is none, meets stays false and the copies keep their drawn directions.
  for (std::size_t j = 1; j < lines.size() && !meets; ++j) {
    if (THVNPositionFunc2d::IsParallel(*lines[0], *lines[j], kGridWriterPar)) continue;
    if (GridWriterCollinear(*lines[0], *lines[j], 1.2)) continue;
    meets = GridWriterMeet(*lines[0], *lines[j], centre);
  }
  double smallest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::unique_ptr<THVNCustomLine2d> copy = lines[i]->Clone();
    if (meets) {
      // The centre is dropped onto each line and the copy rebuilt from that foot to the farther
      // end, so how the line was drawn no longer matters. With the centre at (0, 0), a line drawn
      // from (0, 3000) to (0, 1000) becomes (0, 0) to (0, 3000), at 90 degrees.
      const THVNVector2d foot = THVNPositionFunc2d::ClosestPointTo(centre, *copy, true);
      const THVNVector2d far = foot.DistanceTo(copy->StartPt()) > foot.DistanceTo(copy->EndPt())
                                   ? copy->StartPt()
                                   : copy->EndPt();
      copy = std::make_unique<geom::THVNLine2d>(foot, far);
    }
    const double angle = CcwAngle(GridWriterDir(*copy));
    // The strict comparison keeps the earlier line when angles are equal. Copies stay in the order
    // of the input, so first is valid as an index into both lists; it remains -1 only for an empty
    // input.
    if (first < 0 || angle < smallest) {
      first = static_cast<int>(i);
      smallest = angle;
    }
    copies.push_back(std::move(copy));
  }
  return copies;
}

}  // namespace MXTCadAxisGrid

// ---- the writer ----

TMXTCadAxisGridWriter::TMXTCadAxisGridWriter(TMXTCADEdoContainer* drawing, TMXTCADLayer* labelLayer)
    : FDrawing(drawing), FLabelLayer(labelLayer) {}

bool TMXTCadAxisGridWriter::Labels(const TMXTCADAxes& set, const THVNCustomLine2d* line,
                                   TMXTCADTextEDO*& startLabel, TMXTCADTextEDO*& endLabel) {
  startLabel = endLabel = nullptr;
  // A set's own lookup takes precedence over searching the label layer. Its return value is not
  // used: success is judged by whether either pointer was filled in, which is why both are cleared
  // first.
  if (set.LabelLookup) {
    set.LabelLookup(line, startLabel, endLabel);
  } else {
    TMXTCadAxisLabelFinder finder(FDrawing, FLabelLayer);
    finder.FindAxisLabels(*line, startLabel, endLabel);
  }
  return startLabel || endLabel;
}

std::string TMXTCadAxisGridWriter::AxisName(const TMXTCADAxes& set, int index) {
  TMXTCADTextEDO* s = nullptr;
  TMXTCADTextEDO* e = nullptr;
  if (!Labels(set, set.Line(index), s, e)) return {};
  // Labels returned true, so at least one of the two is not null. The start label wins when both
  // exist.
  return GridWriterCut((s ? s : e)->GetText(), 10);
}

std::string TMXTCadAxisGridWriter::ListText(const TMXTCADAxes& set,
                                            std::vector<std::pair<double, int>> infos,
                                            double mergeDistance, bool degrees) {
  // The list is taken by value, so sorting and merging leave the caller's positions in their
  // original order. The stable sort keeps lines at equal positions in the order they were added.
  std::stable_sort(infos.begin(), infos.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Lines at (nearly) one position are one axis drawn twice.
  std::vector<std::vector<int>> merged(infos.size());
  for (std::size_t i = 0; i < infos.size(); ++i) merged[i] = {infos[i].second};
  // Walking from the back keeps the lower indexes valid while entries are erased. The lower
  // position of a close pair survives: with a merge distance of 100, positions 0, 60 and 3600
  // become 0 and 3600, and the line at 60 only serves as a second source for the name at 0.
  for (std::size_t i = infos.size(); i-- > 1;) {
    if (infos[i].first - infos[i - 1].first < mergeDistance) {
      merged[i - 1].push_back(infos[i].second);
      infos.erase(infos.begin() + static_cast<std::ptrdiff_t>(i));
      merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  std::string text;
  for (std::size_t i = 0; i < infos.size(); ++i) {
    std::string name;
    // The first line of the group that has a label names the axis; without any label the name
    // stays empty but its comma is still written, so the fields keep their places.
    for (int index : merged[i]) {
      name = AxisName(set, index);
      if (!name.empty()) break;
    }
    if (i > 0) text += ",";
    text += name + ",1";
    if (i + 1 < infos.size()) {
      const double spacing = infos[i + 1].first - infos[i].first;
      text += "," + GridWriterNumber(degrees ? GridWriterRound3(spacing) : spacing);
    }
  }
  // Each axis is written as name and 1, followed by the spacing to the next, and the last axis
  // carries 2 instead. Axes A and B that are 3600 apart give "A,1,3600,B,2". The text ends in the
  // last axis's 1, so changing the final character is enough.
  if (!text.empty() && text.back() == '1') text.back() = '2';
  return text;
}

std::string TMXTCadAxisGridWriter::Parse(TParseKind kind, const TMXTCADAxes& set,
                                         double includedAngle, const THVNCustomLine2d* reference,
                                         std::unique_ptr<THVNCustomLine2d>& origin) {
  origin.reset();
  if (set.Count() == 0) return {};
  std::unique_ptr<THVNCustomLine2d> base;
  if (kind == TParseKind::Arc) {
    // The base is a copy because it may be reversed, while the drawn lines must stay as they are.
    // Arcs are brought to counter-clockwise.
    base = set.Line(0)->Clone();
    if (auto* arc = dynamic_cast<geom::THVNArc2d*>(base.get()); arc && arc->Clockwise())
      base->Reverse();
  } else {
    base = GridWriterNormalised(*set.Line(0));
    // Positions grow toward the side the other set runs to, so that the grid's second
    // direction turns counter-clockwise from its first.
    if (reference && GridWriterDir(*base).CrossProduct(GridWriterDir(*reference)) > 0)
      base->Reverse();
  }
  const double sine = std::sin(Hvncommon2d::DegreeToRadian(includedAngle));
  std::vector<std::pair<double, int>> infos;
  for (int i = 0; i < set.Count(); ++i) {
    const THVNCustomLine2d& line = *set.Line(i);
    double position = 0;
    if (kind == TParseKind::Arc) {
      const auto* arc = dynamic_cast<const geom::THVNArc2d*>(&line);
      const auto* baseArc = dynamic_cast<const geom::THVNArc2d*>(base.get());
      position = arc && baseArc ? arc->Radius() - baseArc->Radius() : 0;
    } else {
      position = THVNPositionFunc2d::SignedDistanceTo(line.StartPt(), *base, true);
      if (kind == TParseKind::Diagonal && std::fabs(sine) > kGridWriterTol) position /= sine;
    }
    infos.emplace_back(static_cast<double>(Hvncommon2d::Round(position)), i);
  }
  std::string text = ListText(set, infos, 100, false);
  // ListText worked on its own copy, so infos still holds each position with its line. The grid
  // starts at the lowest position, which need not be the first line added: a line at -3600 becomes
  // the origin in place of the base at 0.
  const auto lowest = std::min_element(
      infos.begin(), infos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  origin = set.Line(lowest->second)->Clone();
  if (kind == TParseKind::Arc) {
    if (auto* arc = dynamic_cast<geom::THVNArc2d*>(origin.get()); arc && arc->Clockwise())
      origin->Reverse();
  } else if (GridWriterDir(*origin).InnerProduct(GridWriterDir(*base)) < 0) {
    // The origin takes the direction of the base, so callers can rely on it whichever way that
    // particular line was drawn.
    origin->Reverse();
  }
  return text;
}

std::string TMXTCadAxisGridWriter::ParseRadialAxes(const TMXTCADAxes& set,
                                                   std::unique_ptr<THVNCustomLine2d>& origin) {
  origin.reset();
  int first = -1;
  auto radials = MXTCadAxisGrid::DirectedRadials(set.Lines(), first);
  if (first < 0) return {};
  // Angles are measured counter-clockwise from the radial with the smallest angle, so that one
  // sits at 0 and the list grows from there. Radials at 30, 75 and 120 degrees become 0, 45 and
  // 90, and those less than 0.1 degree apart are merged.
  const THVNVector2d from = GridWriterDir(*radials[first]);
  std::vector<std::pair<double, int>> infos;
  for (std::size_t i = 0; i < radials.size(); ++i) {
    const double angle = from.AngleTo(GridWriterDir(*radials[i]), false);
    infos.emplace_back(GridWriterRound3(Hvncommon2d::RadianToDegree(angle)), static_cast<int>(i));
  }
  std::string text = ListText(set, infos, 0.1, true);
  // The origin is the line as drawn, not the copy directed away from the centre, so CreateGrid has
  // to find the outward end again for itself.
  origin = set.Line(first)->Clone();
  return text;
}

bool TMXTCadAxisGridWriter::WriteGridText(const TMXTBayCADAxes& bays,
                                          const TMXTDepthCADAxes& depths, std::string& text,
                                          std::unique_ptr<THVNCustomLine2d>& bayOrigin,
                                          std::unique_ptr<THVNCustomLine2d>& depthOrigin) {
  text.clear();
  if (bays.Count() == 0 || depths.Count() == 0) return false;
  try {
    int kind = agk::Arc;
    // A single bay, or two parallel first bays, means a straight grid, and the first depth axis
    // then settles whether it is Ortho or Diagonal. Two bays that are not parallel leave the kind
    // at Arc.
    if (bays.Count() < 2 ||
        THVNPositionFunc2d::IsParallel(*bays.Line(0), *bays.Line(1), kGridWriterPar))
      kind = THVNPositionFunc2d::IsApeak(*depths.Line(0), *bays.Line(0), kGridWriterTol)
                 ? agk::Ortho
                 : agk::Diagonal;
    base::TIniFile ini("");
    ini.WriteInteger(kGridWriterSection, "Type", kind);
    ini.WriteString(kGridWriterSection, "Name", "轴网");
    ini.WriteFloat(kGridWriterSection, "IPX", 0);
    ini.WriteFloat(kGridWriterSection, "IPY", 0);
    ini.WriteFloat(kGridWriterSection, "CrossAngle", 0);
    if (kind == agk::Ortho) {
      ini.WriteString(kGridWriterSection, "SKJ", "");
      ini.WriteString(kGridWriterSection, "XKJ",
                      Parse(TParseKind::Parallel, bays, 0, nullptr, bayOrigin));
      ini.WriteString(kGridWriterSection, "ZJS",
                      Parse(TParseKind::Parallel, depths, 0, bayOrigin.get(), depthOrigin));
      ini.WriteString(kGridWriterSection, "YJS", "");
    } else if (kind == agk::Diagonal) {
      ini.WriteString(kGridWriterSection, "SKJ", "");
      // The bays are parsed twice in this branch. The included angle is measured from bayOrigin,
      // so a first pass is needed to get it, and only then can the second pass divide the bay
      // positions by the sine of that angle.
      ini.WriteString(kGridWriterSection, "XKJ",
                      Parse(TParseKind::Parallel, bays, 0, nullptr, bayOrigin));
      const THVNCustomLine2d* second = nullptr;
      for (const THVNCustomLine2d* line : bays.Lines())
        if (THVNPositionFunc2d::DistanceTo(bayOrigin->StartPt(), *line, true) > 1.2) {
          second = line;
          break;
        }
      // The angle needs a direction from one bay to another, so an oblique grid with a single bay,
      // or with all its bays on one line, cannot be described. A right-angled grid has no such
      // need.
      if (!second) return false;
      // The angle between the bays and the depth axes, the depth axes taken toward the
      // other bays.
      THVNVector2d p, q;
      if (!GridWriterMeet(*bayOrigin, *depths.Line(0), p) ||
          !GridWriterMeet(*second, *depths.Line(0), q))
        return false;
      THVNVector2d depthDir = GridWriterDir(*depths.Line(0));
      // Points p and q are where the depth axis crosses the two bays, so q - p shows which way the
      // other bay lies. Without the flip the supplement could be written: 120 degrees instead of
      // 60.
      if (depthDir.InnerProduct(q - p) < 0) depthDir = -depthDir;
      const double angle = GridWriterRound3(
          Hvncommon2d::RadianToDegree(GridWriterDir(*bayOrigin).AngleBetween(depthDir)));
      ini.WriteFloat(kGridWriterSection, "IncludedAngle", angle);
      ini.WriteString(kGridWriterSection, "ZJS",
                      Parse(TParseKind::Diagonal, depths, angle, bayOrigin.get(), depthOrigin));
      ini.WriteString(kGridWriterSection, "XKJ",
                      Parse(TParseKind::Diagonal, bays, angle, nullptr, bayOrigin));
      ini.WriteString(kGridWriterSection, "YJS", "");
    } else {
      ini.WriteFloat(kGridWriterSection, "StartRadius", 0);
      ini.WriteBool(kGridWriterSection, "ClockWise", false);
      ini.WriteString(kGridWriterSection, "XKJ", ParseRadialAxes(bays, bayOrigin));
      std::string rings = Parse(TParseKind::Arc, depths, 0, nullptr, depthOrigin);
      // Parse returned the ring at the lowest position, which here is the one with the smallest
      // radius. The cast also rejects depth axes that are not arcs.
      const auto* ring = dynamic_cast<const geom::THVNArc2d*>(depthOrigin.get());
      if (!ring || !bayOrigin) return false;
      int through = 0;
      for (const THVNCustomLine2d* line : bays.Lines())
        through += THVNPositionFunc2d::PointPosition(ring->CenterPt(), *line, 1.2) !=
                   geom::TPointCurvePosition::Off;
      // When fewer than two bays reach the centre, the grid begins at the smallest ring and
      // StartRadius holds its radius. Otherwise StartRadius stays 0 and the list gains a ring at
      // the centre: "A,1,3000,B,2" with a smallest radius of 3000 becomes ",1,3000,A,1,3000,B,2".
      if (through < 2) {
        ini.WriteFloat(kGridWriterSection, "StartRadius", ring->Radius());
      } else {
        // The radial lines start at the centre: an unnamed first ring there.
        rings = ",1," + std::to_string(Hvncommon2d::Round(ring->Radius())) + "," + rings;
      }
      ini.WriteString(kGridWriterSection, "ZJS", rings);
    }
    // The text is filled only here, so each earlier failure leaves it empty. The origin lines may
    // already be set by then, so callers must go by the result.
    text = ini.SaveToString();
    return bayOrigin && depthOrigin;
  } catch (const std::exception&) {
    text.clear();
    return false;
  }
}

TMXTAxisGridEDO* TMXTCadAxisGridWriter::CreateGrid(TMXTBayCADAxes& bays, TMXTDepthCADAxes& depths) {
  // The text, the factory's grid and the model are all obtained before the batch is opened, so a
  // pair that cannot become a grid is turned away without touching the model.
  if (!FDrawing || !FDrawing->GetEDOContainer()) return nullptr;
  std::string text;
  std::unique_ptr<THVNCustomLine2d> b, d;
  if (!WriteGridText(bays, depths, text, b, d)) return nullptr;
  std::unique_ptr<TMXTCustomAxisGrid> grid;
  try {
    grid = TMXTAxisFactroy::CreateGridFromIniText(text, true);
  } catch (const std::exception&) {
    return nullptr;  // a grid the factory refuses is skipped
  }
  if (!grid) return nullptr;
  auto elementTable = FDrawing->GetElementTable();
  auto model = elementTable ? elementTable->Model() : nullptr;
  if (!model) return nullptr;
  // The grid's rows are written as one batch; a failure half-way takes the half-written
  // grid back instead of leaving it in the model.
  zeb::TZEBUpdateGuard batch(*model);
  const std::int32_t floorID = FDrawing->GetFloorID();
  TElementRecords records;
  // Two records are used afterwards: the grid's data is saved into records[1], while the ID of
  // records[0] ties the drawing object to the element.
  if (!MXTModelDBUtils::AddElement(floorID, ett::AxisGrid, *model, true, false, -1, records) ||
      !records[0] || !records[1])
    return nullptr;
  TMXTAxisFactroy::SaveGridToRecord(*grid, records[1]);

  // The grid stands where its first bay and first depth axis meet, turned along the depth
  // axis toward the other bays (for an arc grid: at the centre, along the first radial).
  THVNVector2d at;
  THVNVector2d direction(1, 0);
  if (const auto* ring = dynamic_cast<const geom::THVNArc2d*>(d.get())) {
    // The insert point is the ring centre dropped onto the first radial, and the direction runs to
    // that radial's farther end, since b still has its drawn direction.
    at = THVNPositionFunc2d::ClosestPointTo(ring->CenterPt(), *b, true);
    direction =
        (at.DistanceTo(b->StartPt()) > at.DistanceTo(b->EndPt()) ? b->StartPt() : b->EndPt()) - at;
  } else {
    GridWriterMeet(*b, *d, at);
    const THVNCustomLine2d* last = nullptr;
    // Any bay off the first one shows which way the grid extends; the loop ends with the last such
    // bay. If there is none, direction keeps its initial (1, 0) and the grid is not turned.
    for (const THVNCustomLine2d* line : bays.Lines())
      if (THVNPositionFunc2d::DistanceTo(b->StartPt(), *line, true) > 1.2) last = line;
    THVNVector2d r;
    if (last && GridWriterMeet(*last, *d, r)) direction = r - at;
  }
  auto shape = std::make_unique<TMXTPointShape>(nullptr, THVNVector2d());
  shape->SetInsertPoint3d({at.X, at.Y, 0});
  shape->SetAngle(MXTCadAxisGrid::CcwAngle(direction));
  TMXTElementDrawObj* edo =
      FDrawing->GetEDOContainer()->AddNewEDO(records[0]->ID(), floorID, std::move(shape), nullptr);
  auto* gridEdo = dynamic_cast<TMXTAxisGridEDO*>(edo);
  if (!gridEdo) return nullptr;
  // The segments can only be set once the drawing object exists, because they are edited on its
  // axes.
  ApplyAxisSegments(*gridEdo, bays, depths);
  gridEdo->SetTag(kCadNewElementTag);
  return gridEdo;
}

namespace {

// Joins pieces of one line that overlap or touch, longest first, then along it.
std::vector<std::unique_ptr<THVNCustomLine2d>> GridWriterMerge(
    std::vector<std::unique_ptr<THVNCustomLine2d>> copies) {
  if (copies.size() < 2) return copies;
  auto longest = std::max_element(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
    return a->Length() < b->Length();
  });
  std::iter_swap(copies.begin(), longest);
  // The sort moves the pieces about, so the comparison needs a separate copy of the longest piece
  // to measure along.
  const std::unique_ptr<THVNCustomLine2d> reference = copies.front()->Clone();
  std::stable_sort(copies.begin(), copies.end(), [&](const auto& a, const auto& b) {
    return THVNPositionFunc2d::LengthAtPoint(*reference, a->StartPt()) <
           THVNPositionFunc2d::LengthAtPoint(*reference, b->StartPt());
  });
  std::vector<std::unique_ptr<THVNCustomLine2d>> merged;
  for (auto& copy : copies) {
    // The pieces must already run the same way, since only the end of the last merged piece is
    // extended. Pieces 0 to 3000, 2500 to 5000 and 6000 to 8000 become 0 to 5000 and 6000 to 8000:
    // the second starts on the first and ends beyond it, the third starts clear of it.
    if (!merged.empty()) {
      THVNCustomLine2d& last = *merged.back();
      const auto startAt = THVNPositionFunc2d::PointPosition(copy->StartPt(), last, kGridWriterTol);
      const auto endAt = THVNPositionFunc2d::PointPosition(copy->EndPt(), last, kGridWriterTol);
      if (startAt != geom::TPointCurvePosition::Off && endAt != geom::TPointCurvePosition::Off)
        continue;  // lies within
      if (startAt != geom::TPointCurvePosition::Off &&
          THVNPositionFunc2d::LengthAtPoint(last, copy->EndPt()) > last.Length()) {
        last.SetEndPt(copy->EndPt());
        continue;
      }
    }
    merged.push_back(std::move(copy));
  }
  return merged;
}

// The point pairs of the drawn pieces on the axis, or nothing where a piece covers it all.
void GridWriterPairs(const THVNCustomLine2d& axis,
                     const std::vector<std::unique_ptr<THVNCustomLine2d>>& pieces,
                     std::vector<THVNVector2d>& points) {
  for (const auto& piece : pieces) {
    const bool s = THVNPositionFunc2d::PointPosition(piece->StartPt(), axis, 1.2) ==
                   geom::TPointCurvePosition::Within;
    const bool e = THVNPositionFunc2d::PointPosition(piece->EndPt(), axis, 1.2) ==
                   geom::TPointCurvePosition::Within;
    // An end not reported as Within the axis is replaced by the axis's own end, and a piece with
    // neither end Within adds nothing. The points are sorted at the end so that neighbours form
    // pairs, which holds because GridWriterMerge has already joined overlapping pieces.
    if (s && e) {
      points.push_back(piece->StartPt());
      points.push_back(piece->EndPt());
    } else if (e) {
      points.push_back(axis.StartPt());
      points.push_back(piece->EndPt());
    } else if (s) {
      points.push_back(piece->StartPt());
      points.push_back(axis.EndPt());
    }
  }
  THVNPositionFunc2d::SortPoint(axis, points);
}

// Whether arcs cover their whole circle.
bool GridWriterFullCircle(const std::vector<const THVNCustomLine2d*>& arcs) {
  THVNNumRangeCalc2d turn(true, geom::kTwoPi, 1.0);
  for (const THVNCustomLine2d* line : arcs) {
    const auto* arc = dynamic_cast<const geom::THVNArc2d*>(line);
    if (!arc) continue;
    geom::THVNArc2d ccw = *arc;
    if (ccw.Clockwise()) ccw.Reverse();
    const double a = MXTCadAxisGrid::CcwAngle(ccw.StartPt() - ccw.CenterPt());
    const double b = MXTCadAxisGrid::CcwAngle(ccw.EndPt() - ccw.CenterPt());
    // An arc whose end angle is smaller than its start passes through angle 0 and is claimed in
    // two parts: one from 300 to 60 degrees claims 300 to 360 and 0 to 60. The circle is covered
    // when no free length remains.
    if (b >= a) {
      turn.ClaimRange(1, nullptr, a, b, kGridWriterTol);
    } else {
      turn.ClaimRange(1, nullptr, a, geom::kTwoPi, kGridWriterTol);
      turn.ClaimRange(1, nullptr, 0, b, kGridWriterTol);
    }
  }
  return Hvncommon2d::SameValue(turn.GetFreeLength(), 0, kGridWriterTol);
}

}  // namespace

void TMXTCadAxisGridWriter::ApplyAxisSegments(TMXTAxisGridEDO& grid, const TMXTBayCADAxes& bays,
                                              const TMXTDepthCADAxes& depths) {
  const bool arcGrid = depths.Count() > 0 && depths.Line(0)->IsArc();
  // Notifications stay off while the axes are edited one by one, and a single Refresh at the end
  // covers them all. They must be switched on again before that call.
  grid.SetNotifyEnabled(false);
  for (int i = 0; i < grid.GetAxisCount(); ++i) {
    TMXTAxisEDO* axis = grid.GetAxisItem(i);
    const THVNCustomLine2d* full = axis ? axis->GetFullCurve() : nullptr;
    if (!full) continue;
    std::vector<THVNVector2d> points;
    if (!full->IsArc()) {
      // Bays are tried first and depths only if no bay lies on the axis. The set that matched is
      // remembered because the label search depends on the set's own lookup. An axis without a
      // match in either set keeps its segments and label side.
      const TMXTCADAxes* from = &bays;
      std::vector<const THVNCustomLine2d*> pieces;
      for (const THVNCustomLine2d* line : bays.Lines())
        if (GridWriterCollinear(*full, *line, 1.2)) pieces.push_back(line);
      if (pieces.empty()) {
        from = &depths;
        for (const THVNCustomLine2d* line : depths.Lines())
          if (GridWriterCollinear(*full, *line, 1.2)) pieces.push_back(line);
      }
      if (pieces.empty()) continue;
      std::vector<std::unique_ptr<THVNCustomLine2d>> copies;
      for (const THVNCustomLine2d* piece : pieces) {
        std::unique_ptr<THVNCustomLine2d> copy = piece->Clone();
        // GridWriterMerge and GridWriterPairs tell start from end, so each copy is turned to run
        // along the grid axis first.
        if (GridWriterDir(*copy).InnerProduct(GridWriterDir(*full)) < 0) copy->Reverse();
        const bool repeat = std::any_of(copies.begin(), copies.end(), [&](const auto& c) {
          return c->StartPt().IsEqualTo(copy->StartPt(), 1.2) &&
                 c->EndPt().IsEqualTo(copy->EndPt(), 1.2);
        });
        if (!repeat) copies.push_back(std::move(copy));
      }
      // Cloned before the copies are moved into the merge. The first piece is never dropped as a
      // repeat, so this is the same line as pieces.front(), whose labels are looked up below.
      const std::unique_ptr<THVNCustomLine2d> first = copies.front()->Clone();
      GridWriterPairs(*full, GridWriterMerge(std::move(copies)), points);
      axis->EditSegments(-1, points, true, false, false);
      int side = 2;
      if (!arcGrid) {
        TMXTCADTextEDO* s = nullptr;
        TMXTCADTextEDO* e = nullptr;
        Labels(*from, pieces.front(), s, e);
        auto nearer = [](TMXTCADTextEDO* label, const THVNVector2d& p, const THVNVector2d& q) {
          return label && label->GetBoxCenter().DistanceTo(p) < label->GetBoxCenter().DistanceTo(q);
        };
        // Labels come back by the drawn line's ends, which may be opposite to the axis. On an axis
        // running right, a line drawn from (5000, 0) to (0, 0) with a start label at (5300, 0) has
        // that label nearer the axis end, so it is swapped over and the side becomes 2.
        if (nearer(s, first->EndPt(), first->StartPt()) ||
            nearer(e, first->StartPt(), first->EndPt()))
          std::swap(s, e);
        // Side 1 stands for a label at the start, 2 at the end and 3 at both; an axis without
        // labels also gets 1.
        side = !s && e ? 2 : (s && e ? 3 : 1);
      }
      axis->SetDimSides(side);
    } else {
      const auto* circle = dynamic_cast<const geom::THVNArc2d*>(full);
      std::vector<const THVNCustomLine2d*> pieces;
      for (const THVNCustomLine2d* line : depths.Lines()) {
        const auto* arc = dynamic_cast<const geom::THVNArc2d*>(line);
        if (arc && Hvncommon2d::SameValue(arc->Radius(), circle->Radius(), 1.2))
          pieces.push_back(line);
      }
      if (pieces.empty()) continue;
      // Arcs that together close the circle leave the axis's segments as they are; only the label
      // side is set.
      if (!GridWriterFullCircle(pieces)) {
        // Angular stretches from the grid's start direction, where the axis starts.
        const double from = MXTCadAxisGrid::CcwAngle(circle->StartPt() - circle->CenterPt());
        std::vector<std::pair<double, double>> spans;
        for (const THVNCustomLine2d* line : pieces) {
          geom::THVNArc2d ccw = *dynamic_cast<const geom::THVNArc2d*>(line);
          if (ccw.Clockwise()) ccw.Reverse();
          auto rel = [&](const THVNVector2d& p) {
            double a = MXTCadAxisGrid::CcwAngle(p - circle->CenterPt()) - from;
            // Angles are measured from the axis start, so a point before it wraps round: with the
            // start at 30 degrees, a point at 10 gives -20 and then 340. Values just under zero
            // count as the start itself and are raised to 0, not sent round to a full turn.
            if (a < -kGridWriterTol) a += geom::kTwoPi;
            return std::max(0.0, a);
          };
          const double a = rel(ccw.StartPt());
          double b = rel(ccw.EndPt());
          // The arc runs across the axis start, so it is split there to keep each span rising: 300
          // to 40 degrees becomes 300 to 360 and 0 to 40. The second part is left out when the arc
          // ends at the start.
          if (b <= a) {
            spans.emplace_back(a, geom::kTwoPi);
            b = b < kGridWriterTol ? 0 : b;
            if (b > 0) spans.emplace_back(0, b);
          } else {
            spans.emplace_back(a, b);
          }
        }
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<double, double>> joined;
        // The spans are sorted by start, so comparing with the last joined one is enough. The
        // maximum keeps a long span from being shortened by a smaller one inside it.
        for (const auto& s : spans) {
          if (!joined.empty() && s.first <= joined.back().second + kGridWriterTol)
            joined.back().second = std::max(joined.back().second, s.second);
          else
            joined.push_back(s);
        }
        const double sweep = circle->SweepAngle();
        const bool clockwise = circle->Clockwise();
        for (const auto& [a, b] : joined) {
          // Spans are clipped to the stretch the axis covers. With a sweep of 180 degrees, 150 to
          // 300 becomes 150 to 180, while 200 to 300 shrinks to nothing and is skipped.
          const double lo = std::min(a, sweep);
          const double hi = std::min(b, sweep);
          if (hi - lo <= kGridWriterTol) continue;
          auto at = [&](double t) {
            const double angle = from + (clockwise ? -t : t);
            return circle->CenterPt() +
                   THVNVector2d(std::cos(angle), std::sin(angle)) * circle->Radius();
          };
          // A span over the whole axis adds no points, in line with GridWriterPairs for straight
          // axes.
          if (lo <= kGridWriterTol && hi >= sweep - kGridWriterTol) continue;
          points.push_back(at(lo));
          points.push_back(at(hi));
        }
        THVNPositionFunc2d::SortPoint(*full, points);
        axis->EditSegments(-1, points, true, false, false);
      }
      axis->SetDimSides(2);
    }
  }
  grid.SetNotifyEnabled(true);
  grid.Changed(&grid, eck::Kind(eck::Refresh));
}

}  // namespace mxt
