/*
 * Sorts the lines of the first line layer into crossing families and hands each matching pair to a
 * grid writer. A whole-floor run cleans up the drawn lines, then tries straight grids, arc grids
 * and auxiliary axes in that order. The tags on the drawing objects are the state these steps
 * share: each step takes lines still tagged cadmark::Free, and the grid steps tag what they use,
 * so changing the order changes who gets a line. Straight lines travel as TMXTCadAxisLineType
 * records, grouped by angle and carrying their labels until bay and depth sets are built from
 * them.
 */
#include "cad/cad_axis_identifier.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "cad/cad_assist_axes.h"
#include "cad/cad_axis_grid_writer.h"
#include "cad/cad_axis_labels.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/element_types.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;
using geom::THVNCustomLine2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

constexpr double kAxisIdTol = geom::kTolerance;
constexpr double kAxisIdPar = geom::kParallelTolerance;

// One candidate straight axis line, taken so that its angle lies in (-pi/2, pi/2].
struct TMXTCadAxisLineType {
  // True when StartPt is the drawn line's end point, that is, when the two ends were exchanged to
  // bring the angle into range. Line itself is left as drawn.
  bool Reversed = false;
  double Angle = 0;
  THVNVector2d StartPt;
  THVNVector2d EndPt;
  const THVNCustomLine2d* Line = nullptr;  // the CAD line's own curve
  // The labels belong to StartPt and EndPt of this record, not to the ends of Line; for a reversed
  // record the two differ. Null means that no label is held for that end.
  TMXTCADTextEDO* StartLabel = nullptr;
  TMXTCADTextEDO* EndLabel = nullptr;
  TMXTCADLineEDO* Source = nullptr;

  THVNVector2d Direction() const { return EndPt - StartPt; }
};

using TAxisIdGroup = std::vector<std::unique_ptr<TMXTCadAxisLineType>>;

// The source must have a curve, since it is read here without a check; the caller filters with
// AxisIdStraight first.
std::unique_ptr<TMXTCadAxisLineType> AxisIdLineType(TMXTCADLineEDO* source) {
  auto type = std::make_unique<TMXTCadAxisLineType>();
  type->Source = source;
  type->Line = source->GetLine();
  double angle = THVNVector2d(1, 0).AngleTo(type->Line->EndPt() - type->Line->StartPt(), false);
  // Folds opposite directions together, so the way a line was drawn does not split a group. A line
  // drawn straight down has 3*pi/2 and becomes pi/2 with its ends exchanged, the same as one drawn
  // upward. A line at 350 degrees keeps its ends and becomes -10.
  if (angle > geom::kPi / 2 && angle <= 3 * geom::kPi / 2) {
    type->Reversed = true;
    type->StartPt = type->Line->EndPt();
    type->EndPt = type->Line->StartPt();
    angle -= geom::kPi;
  } else {
    type->StartPt = type->Line->StartPt();
    type->EndPt = type->Line->EndPt();
    if (angle > 3 * geom::kPi / 2) angle -= geom::kTwoPi;
  }
  type->Angle = angle;
  return type;
}

double AxisIdLineDistance(const THVNVector2d& p, const THVNVector2d& a, const THVNVector2d& b) {
  const geom::THVNLine2d line(a, b);
  return THVNPositionFunc2d::DistanceTo(p, line, true);
}

// Lines counted once where a later one lies (within 5) on the line of an earlier one.
int AxisIdDistinctCount(const TAxisIdGroup& group) {
  int count = static_cast<int>(group.size());
  for (std::size_t i = 1; i < group.size(); ++i) {
    // Parallel lines at offsets 0, 3 and 100 give 2, because the second lies within 5 of the
    // first. Leaving the inner loop at the first hit keeps one line from being subtracted twice.
    const THVNVector2d mid = group[i]->StartPt.MiddlePoint(group[i]->EndPt);
    for (std::size_t j = i; j-- > 0;)
      if (AxisIdLineDistance(mid, group[j]->StartPt, group[j]->EndPt) <= 5) {
        --count;
        break;
      }
  }
  return count;
}

// Two distinct axes already span a grid direction (a floor of two depth axes is common).
bool AxisIdUsable(const TAxisIdGroup& group) {
  return AxisIdDistinctCount(group) >= 2;
}

// The first member stands for the whole group, since members share one angle; the group must not
// be empty. An angle of -45 degrees counts as bay and +45 as depth, so the border cases are not
// ambiguous.
bool AxisIdDepthOriented(const TAxisIdGroup& group) {
  const double a = group.front()->Angle;
  return a > -geom::kPi / 4 && a <= geom::kPi / 4;
}

bool AxisIdCollinear(const THVNCustomLine2d& a, const THVNCustomLine2d& b, double tol) {
  if (!THVNPositionFunc2d::IsParallel(a, b, kAxisIdPar)) return false;
  // One end near the unbounded line of a is enough, because the two are already known to be
  // parallel.
  return Hvncommon2d::SameValue(THVNPositionFunc2d::DistanceTo(b.StartPt(), a, true), 0, tol) ||
         Hvncommon2d::SameValue(THVNPositionFunc2d::DistanceTo(b.EndPt(), a, true), 0, tol);
}

// The ends may match in either order, so the drawing direction does not count. Two arcs can share
// both ends and still bulge to opposite sides, hence the extra look at their middle points.
bool AxisIdCoincide(const THVNCustomLine2d& a, const THVNCustomLine2d& b, double tol) {
  if (a.IsArc() != b.IsArc()) return false;
  const bool same = a.StartPt().IsEqualTo(b.StartPt(), tol) && a.EndPt().IsEqualTo(b.EndPt(), tol);
  const bool crossed =
      a.StartPt().IsEqualTo(b.EndPt(), tol) && a.EndPt().IsEqualTo(b.StartPt(), tol);
  if (!same && !crossed) return false;
  if (!a.IsArc()) return true;
  return a.MiddlePt().IsEqualTo(b.MiddlePt(), tol);
}

// Two lines of one group stand in one row of a grid.
bool AxisIdSameRow(const TMXTCadAxisLineType& a, const TMXTCadAxisLineType& b) {
  if (!Hvncommon2d::SameValue(a.Angle, b.Angle, kAxisIdTol)) return false;
  // Two pieces of one broken axis count as one row when the gap between them is below 3000. A
  // piece lying wholly on the longer one does not qualify here and falls through to the tests
  // below.
  if (AxisIdCollinear(*a.Line, *b.Line, 1.2)) {
    const bool aShorter = a.Line->Length() < b.Line->Length();
    const THVNCustomLine2d& shorter = aShorter ? *a.Line : *b.Line;
    const THVNCustomLine2d& longer = aShorter ? *b.Line : *a.Line;
    const bool offLonger =
        THVNPositionFunc2d::PointPosition(shorter.StartPt(), longer, kAxisIdTol) ==
            geom::TPointCurvePosition::Off ||
        THVNPositionFunc2d::PointPosition(shorter.EndPt(), longer, kAxisIdTol) ==
            geom::TPointCurvePosition::Off;
    const double gap = std::min(THVNPositionFunc2d::DistanceTo(shorter.StartPt(), longer),
                                THVNPositionFunc2d::DistanceTo(shorter.EndPt(), longer));
    if (offLonger && gap < 3000) return true;
  }
  // Otherwise matching ends must line up square to the axis. For vertical axes starting at (0, 0)
  // and (6000, 0) the difference is (6000, 0), perpendicular to (0, 1), so they share a row.
  // Labels are tested besides the line ends because bubbles can line up where the lines themselves
  // stop at different heights.
  const THVNVector2d dir = a.Direction();
  if (a.StartLabel && b.StartLabel &&
      (b.StartLabel->GetPosition() - a.StartLabel->GetPosition()).IsApeakTo(dir, 0.015))
    return true;
  if (a.EndLabel && b.EndLabel &&
      (b.EndLabel->GetPosition() - a.EndLabel->GetPosition()).IsApeakTo(dir, 0.015))
    return true;
  if ((b.StartPt - a.StartPt).IsApeakTo(dir, 0.015)) return true;
  return (b.EndPt - a.EndPt).IsApeakTo(dir, 0.015);
}

// The returned function keeps a reference to the group and matches curves by address. The group
// must therefore stay in place while the set is in use, and a cloned curve would find no labels.
TMXTCADAxes::TLabelLookup AxisIdLookup(const TAxisIdGroup& group) {
  return [&group](const THVNCustomLine2d* line, TMXTCADTextEDO*& s, TMXTCADTextEDO*& e) {
    s = e = nullptr;
    for (const auto& type : group)
      if (type->Line == line) {
        s = type->StartLabel;
        e = type->EndLabel;
        return s || e;
      }
    return false;
  };
}

// The smallest distance between the ends of two lines.
double AxisIdEndDistance(const THVNCustomLine2d& a, const THVNCustomLine2d& b) {
  double best = std::numeric_limits<double>::max();
  for (const THVNVector2d& p : {a.StartPt(), a.EndPt()})
    for (const THVNVector2d& q : {b.StartPt(), b.EndPt()}) best = std::min(best, p.DistanceTo(q));
  return best;
}

// A set whose lines do not all lie on one line.
bool AxisIdSpreads(const TMXTCADAxes& set) {
  if (set.Count() < 2) return false;
  for (int i = 1; i < set.Count(); ++i)
    if (!AxisIdCollinear(*set.Line(0), *set.Line(i), 1.2)) return true;
  return false;
}

// Gives null for a null object, an object of another kind, a straight or missing curve and an arc
// that fails validation, so callers need a single test.
const geom::THVNArc2d* AxisIdValidArc(TMXTCADElementDrawObj* edo) {
  auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
  const auto* arc = line ? dynamic_cast<const geom::THVNArc2d*>(line->GetLine()) : nullptr;
  return arc && arc->IsValidateArc() ? arc : nullptr;
}

const THVNCustomLine2d* AxisIdStraight(TMXTCADElementDrawObj* edo) {
  auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
  const THVNCustomLine2d* curve = line ? line->GetLine() : nullptr;
  return curve && !curve->IsArc() ? curve : nullptr;
}

}  // namespace

void TMXTCADAxisIdentifier::InitLabelLayer() {
  SetLabelLayer(GetLayers() ? GetLayers()->FindLayerByType(cadlt::AxisLabel) : nullptr);
}

bool TMXTCADAxisIdentifier::CanIdentify() {
  // Exactly one line layer is required, as the recognition steps read just the first one.
  return FLayers.size() == 1 && FLayers.front()->GetCount() > 0 && FLabelLayer &&
         FLabelLayer->GetCount() > 0;
}

TMXTCadElementTypeSet TMXTCADAxisIdentifier::GetElementTypeSet() const {
  TMXTCadElementTypeSet types;
  types.set(ett::AxisGrid);
  types.set(ett::AssitAxis);
  return types;
}

void TMXTCADAxisIdentifier::Identify(bool rangeMode, const std::string& text, std::int32_t param) {
  // Axes are recognised over the whole floor only: a range run just marks, as the base does.
  if (rangeMode) {
    TMXTCadIdentifier::Identify(rangeMode, text, param);
    return;
  }
  if (!FEdoContainer) return;
  // Old tags would hide objects, because the clean-up passes over ToDelete lines and recognition
  // takes Free ones. The clean-up has to come before the grids, since a doubled or broken axis
  // would otherwise enter the groups as several lines.
  FEdoContainer->SetAllTags(cadmark::Free);
  CleanAxisLines();
  IdentifyGrids();
}

// ---- clean-up ----

void TMXTCADAxisIdentifier::RemoveOverlappingLines(TMXTCADLayer& layer) {
  const TMXTCADLayerTypes types = CADLayerTypeBit(layer.GetLayerType());
  // Removal takes two passes. This one only tags, so objects returned by the rectangle search
  // remain usable while they are compared. The second pass deletes from the back, so a vanished
  // entry does not shift those still to be visited.
  for (int i = layer.GetCount() - 1; i >= 0; --i) {
    auto* self = dynamic_cast<TMXTCADLineEDO*>(layer.GetEdo(i));
    if (!self || self->GetTag() == cadmark::ToDelete || !self->GetLine()) continue;
    for (TMXTCADElementDrawObj* edo :
         FEdoContainer->FindEdosInRect(self->GetBox2d().Offset(2), types, false)) {
      auto* other = dynamic_cast<TMXTCADLineEDO*>(edo);
      if (!other || other == self || other->GetTag() == cadmark::ToDelete || !other->GetLine())
        continue;
      // Both curves are read again for each neighbour, because stretching self further down
      // replaces its curve.
      const THVNCustomLine2d& l = *self->GetLine();
      const THVNCustomLine2d& m = *other->GetLine();
      if (AxisIdCoincide(l, m, 2)) {
        self->SetTag(cadmark::ToDelete);
        break;
      }
      THVNVector2d p1, p2;
      if (geom::THVNIntersectFunc2d::Intersect(l, m, 2, p1, p2) != geom::TIntersectResult::Overlap)
        continue;
      // When self is the redundant line the search ends, as nothing is left to compare. When other
      // is the redundant one, self goes on to its next neighbour.
      if (THVNPositionFunc2d::IsSubSeg(l, m, 2)) {
        self->SetTag(cadmark::ToDelete);
        break;
      }
      if (THVNPositionFunc2d::IsSubSeg(m, l, 2)) {
        other->SetTag(cadmark::ToDelete);
        continue;
      }
      if (l.IsArc() || m.IsArc()) continue;
      // Overlapping pieces: this line is stretched over both.
      const THVNVector2d start =
          THVNPositionFunc2d::PointPosition(l.StartPt(), m, 2) != geom::TPointCurvePosition::Within
              ? l.StartPt()
              : l.EndPt();
      // Each line contributes the end that lies outside the other. With l from 0 to 100 and m from
      // 60 to 200, start is 0 and end is 200.
      const THVNVector2d end =
          THVNPositionFunc2d::PointPosition(m.StartPt(), l, 2) != geom::TPointCurvePosition::Within
              ? m.StartPt()
              : m.EndPt();
      if (TMXTLineShape* shape = self->GetLineShape()) {
        // start and end are copies, which matters here: l refers to the curve that this call
        // replaces.
        shape->SetLine(std::make_unique<geom::THVNLine2d>(start, end));
        self->Changed(self, nullptr);
      }
      other->SetTag(cadmark::ToDelete);
    }
  }
  for (int i = layer.GetCount() - 1; i >= 0; --i)
    if (layer.GetEdo(i)->GetTag() == cadmark::ToDelete) layer.GetEdo(i)->Delete();
}

void TMXTCADAxisIdentifier::CleanAxisLines() {
  if (!FEdoContainer) return;
  for (TMXTCADLayer* layer : FLayers)
    if (layer) RemoveOverlappingLines(*layer);
  // Joining is a separate loop, so it begins once overlaps are gone from all the layers and does
  // not meet duplicate pieces.
  for (TMXTCADLayer* layer : FLayers)
    if (layer) layer->JoinTouchingLines(true, nullptr, this);
}

// ---- the run ----

void TMXTCADAxisIdentifier::IdentifyGrids() {
  if (TMXTCADLayers* layers = GetLayers())
    layers->HideLayersOfType(FEditorService, FProject, true, cadlt::AxisLabel);
  for (TMXTCADLayer* layer : FLayers)
    for (int i = 0; layer && i < layer->GetCount(); ++i)
      if (layer->GetEdo(i)->GetTag() == cadmark::Used) layer->GetEdo(i)->SetTag(cadmark::Free);
  // Finding a label tags its text, and a tagged text is refused to later lines. Texts are
  // therefore freed before the run, and again afterwards so that no claim outlives it.
  auto freeTexts = [this] {
    for (int i = 0; FLabelLayer && i < FLabelLayer->GetCount(); ++i)
      if (dynamic_cast<TMXTCADTextEDO*>(FLabelLayer->GetEdo(i)))
        FLabelLayer->GetEdo(i)->SetTag(cadmark::Free);
  };
  freeTexts();
  {
    TProgressScope progress(*this, 4, "正在识别轴网");
    StepProgress(1, "正在识别轴网");
    IdentifyParallelGrids();
    StepProgress(2, "正在识别轴网");
    IdentifyArcGrids();
    StepProgress(3, "正在识别轴网");
    IdentifyAuxiliaryAxes();
    StepProgress(4, "正在识别轴网");
  }
  freeTexts();
}

// Groups lines by direction, gives them labels, regroups them by rows, then sorts and splits them.
// What remains becomes bay and depth sets, which are paired by position and written as grids. The
// steps depend on each other's order: rows need the labels, and splitting needs the sorted
// neighbours.
void TMXTCADAxisIdentifier::IdentifyParallelGrids() {
  TMXTCADLayer* layer = FirstLineLayer();
  if (!layer) return;
  std::vector<TAxisIdGroup> groups;
  // 1. Straight lines of 1000 or more grouped by direction.
  for (int i = 0; i < layer->GetCount(); ++i) {
    auto* source = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
    if (!source || source->GetTag() != cadmark::Free) continue;
    const THVNCustomLine2d* curve = AxisIdStraight(source);
    if (!curve || curve->Length() < 1000) continue;
    auto type = AxisIdLineType(source);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const TAxisIdGroup& g) {
      // A line is compared with the first member of a group, so small angle differences cannot add
      // up from member to member.
      return Hvncommon2d::SameValue(g.front()->Angle, type->Angle, kAxisIdTol);
    });
    if (group == groups.end()) {
      groups.emplace_back();
      groups.back().push_back(std::move(type));
    } else {
      group->push_back(std::move(type));
    }
  }
  // Done before the label search, so that directions too poor for a grid do not claim texts.
  std::erase_if(groups, [](const TAxisIdGroup& g) { return !AxisIdUsable(g); });

  // 2. Labels; a line without any takes no part.
  TMXTCadAxisLabelFinder finder(FEdoContainer, FLabelLayer);
  for (auto& group : groups) {
    // Counts down because a line without labels is erased on the way.
    for (std::size_t i = group.size(); i-- > 0;) {
      TMXTCadAxisLineType& type = *group[i];
      TMXTCADTextEDO* s = nullptr;
      TMXTCADTextEDO* e = nullptr;
      finder.FindAxisLabels(*type.Line, s, e);
      auto distance = [](TMXTCADTextEDO* t, const THVNVector2d& p) {
        return t->GetBoxCenter().DistanceTo(p);
      };
      // The finder assigns labels by the drawn direction, or merely by nearness to the axis, so
      // they are matched to StartPt and EndPt here. For a reversed line the start label sits at
      // EndPt and the two change places. A lone end label that is nearer StartPt moves to the
      // start.
      if ((s && distance(s, type.EndPt) < distance(s, type.StartPt)) ||
          (!s && e && distance(e, type.StartPt) < distance(e, type.EndPt)))
        std::swap(s, e);
      type.StartLabel = s;
      type.EndLabel = e;
      if (!s && !e) group.erase(group.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  std::erase_if(groups, [](const TAxisIdGroup& g) { return g.empty(); });

  // 3. Shortest first.
  for (auto& group : groups)
    std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
      return a->Line->Length() < b->Line->Length();
    });

  // 4. Lines that stand in no row with the later ones of their group move to a group
  // where they do.
  for (std::size_t g = groups.size(); g-- > 0;) {
    // The last line, the longest, is not examined and anchors its group; the others are tested
    // against those after them, from long to short. Counting down keeps the index right after an
    // erase. The groups are indexed afresh each time because emplace_back below may move them in
    // memory.
    for (std::size_t i = groups[g].size() >= 2 ? groups[g].size() - 1 : 0; i-- > 0;) {
      TMXTCadAxisLineType& type = *groups[g][i];
      bool stays = false;
      for (std::size_t j = i + 1; j < groups[g].size() && !stays; ++j)
        stays = AxisIdSameRow(type, *groups[g][j]);
      if (stays) continue;
      std::unique_ptr<TMXTCadAxisLineType> moving = std::move(groups[g][i]);
      // The slot is null once its record has been moved out, so it must go before the group is
      // walked again.
      groups[g].erase(groups[g].begin() + static_cast<std::ptrdiff_t>(i));
      std::size_t target = groups.size();
      // The search starts behind g, where groups split off earlier are found, including those just
      // made from this same group.
      for (std::size_t h = g + 1; h < groups.size() && target == groups.size(); ++h) {
        if (groups[h].empty() ||
            !Hvncommon2d::SameValue(groups[h].front()->Angle, moving->Angle, kAxisIdTol))
          continue;
        for (const auto& member : groups[h])
          if (AxisIdSameRow(*moving, *member)) {
            target = h;
            break;
          }
      }
      // Without a match target still equals the old size, which is the index of the group added
      // here.
      if (target == groups.size()) groups.emplace_back();
      groups[target].push_back(std::move(moving));
    }
  }
  std::erase_if(groups, [](const TAxisIdGroup& g) { return g.empty(); });

  // 5. Across their direction.
  for (auto& group : groups) {
    const geom::THVNLine2d reference(group.front()->StartPt, group.front()->EndPt);
    const bool ascending = AxisIdDepthOriented(group) == group.front()->Reversed;
    std::vector<std::pair<double, std::unique_ptr<TMXTCadAxisLineType>>> keyed;
    for (auto& type : group) {
      // The first line is the reference and gets 0. The others get a signed offset, so lines on
      // opposite sides of it sort apart instead of mixing.
      const double key =
          keyed.empty() ? 0 : THVNPositionFunc2d::SignedDistanceTo(type->StartPt, reference, true);
      keyed.emplace_back(key, std::move(type));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
      return ascending ? a.first < b.first : a.first > b.first;
    });
    group.clear();
    for (auto& [key, type] : keyed) group.push_back(std::move(type));
  }

  // 6. Groups split where neighbours are not parallel or 30000 or more apart.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t i = 0; i + 1 < groups[g].size(); ++i) {
      const TMXTCadAxisLineType& a = *groups[g][i];
      const TMXTCadAxisLineType& b = *groups[g][i + 1];
      if (THVNPositionFunc2d::IsParallel(*a.Line, *b.Line, kAxisIdPar) &&
          AxisIdLineDistance(a.StartPt, b.StartPt, b.EndPt) < 30000)
        continue;
      // The remainder becomes a new group at the back, which the outer loop reaches later and may
      // split again. Offsets 0, 6000, 40000 and 46000 break at the gap of 34000 into two groups of
      // two.
      TAxisIdGroup rest;
      for (std::size_t j = i + 1; j < groups[g].size(); ++j)
        rest.push_back(std::move(groups[g][j]));
      // Cuts off the records that were moved out and are now null.
      groups[g].resize(i + 1);
      groups.push_back(std::move(rest));
      break;
    }
  }

  // 7. A line drawn twice counts once.
  for (auto& group : groups)
    for (std::size_t i = group.size(); i-- > 1;)
      if (AxisIdCoincide(*group[i]->Line, *group[i - 1]->Line, kAxisIdTol))
        group.erase(group.begin() + static_cast<std::ptrdiff_t>(i));

  // 8, 9. The bay and depth sets of the usable groups.
  std::vector<std::unique_ptr<TMXTBayCADAxes>> bays;
  std::vector<std::unique_ptr<TMXTDepthCADAxes>> depths;
  const geom::THVNLine2d upright({0, 0}, {0, 100});
  for (const auto& group : groups) {
    // Asked again, because moving, splitting and dropping duplicates may have left fewer than two
    // distinct axes.
    if (!AxisIdUsable(group)) continue;
    std::unique_ptr<TMXTCADAxes> set;
    if (AxisIdDepthOriented(group)) {
      auto depth = std::make_unique<TMXTDepthCADAxes>();
      // A provisional vertical reference, replaced in step 10 by a line of the chosen bay set.
      // upright lives until the function ends, so the pointer stays valid.
      depth->ReferenceBay = &upright;
      set = std::move(depth);
    } else {
      set = std::make_unique<TMXTBayCADAxes>();
    }
    std::string message;
    // A refused line is not mapped to its source. It is therefore not tagged Used with the grid
    // and remains for the later steps.
    for (const auto& type : group)
      if (set->Add(type->Line, message)) set->MapSource(type->Line, type->Source);
    // From here on groups must not grow or be reordered, as the lookup refers to this very
    // element.
    set->LabelLookup = AxisIdLookup(group);
    if (auto* depth = dynamic_cast<TMXTDepthCADAxes*>(set.get())) {
      set.release();
      depths.emplace_back(depth);
    } else {
      bays.emplace_back(static_cast<TMXTBayCADAxes*>(set.release()));
    }
  }

  // 10. Each bay set with the nearest perpendicular depth set not yet taken.
  for (std::size_t i = 0; i < bays.size(); ++i) {
    if (bays[i]->Count() == 0) {
      depths.insert(depths.begin() + static_cast<std::ptrdiff_t>(std::min(i, depths.size())),
                    nullptr);
      continue;
    }
    const THVNCustomLine2d& f = *bays[i]->Line(0);
    const THVNCustomLine2d& g = *bays[i]->Line(bays[i]->Count() - 1);
    double best = 2147483647.0;
    std::size_t chosen = depths.size();
    for (std::size_t j = i; j < depths.size(); ++j) {
      if (!depths[j] || depths[j]->Count() == 0) continue;
      const THVNCustomLine2d& h = *depths[j]->Line(0);
      const THVNCustomLine2d& k = *depths[j]->Line(depths[j]->Count() - 1);
      // One pair of lines decides this, because the lines within a set are parallel.
      if (!THVNPositionFunc2d::IsApeak(f, k, kAxisIdTol)) continue;
      // The smallest end-to-end distance between the outermost lines of both sets, so that among
      // several perpendicular sets the one drawn next to this bay set wins.
      const double d = std::min({AxisIdEndDistance(h, f), AxisIdEndDistance(h, g),
                                 AxisIdEndDistance(k, f), AxisIdEndDistance(k, g)});
      if (d < best) {
        best = d;
        chosen = j;
      }
    }
    if (chosen < depths.size()) {
      std::swap(depths[i], depths[chosen]);
      depths[i]->ReferenceBay = &f;
    } else {
      depths.insert(depths.begin() + static_cast<std::ptrdiff_t>(std::min(i, depths.size())),
                    nullptr);
    }
  }
  for (std::size_t j = bays.size(); j < depths.size(); ++j)
    if (depths[j]) depths[j]->ReferenceBay = nullptr;

  // 11. The grids.
  TMXTCadAxisGridWriter writer(FEdoContainer, FLabelLayer);
  for (std::size_t i = 0; i < bays.size() && i < depths.size(); ++i) {
    // A missing partner, or a set whose lines all lie on one line, yields no grid, and the lines
    // stay Free.
    if (!depths[i] || !AxisIdSpreads(*bays[i]) || !AxisIdSpreads(*depths[i])) continue;
    writer.CreateGrid(*bays[i], *depths[i]);
    for (const TMXTCADAxes* set : {static_cast<const TMXTCADAxes*>(bays[i].get()),
                                   static_cast<const TMXTCADAxes*>(depths[i].get())})
      for (const THVNCustomLine2d* line : set->Lines())
        if (TMXTCADLineEDO* source = set->GetSource(line)) source->SetTag(cadmark::Used);
  }
  // A line no grid took keeps its labels for the auxiliary axis it becomes.
  for (const auto& group : groups)
    for (const auto& type : group)
      if (type->Source->GetTag() != cadmark::Used)
        for (TMXTCADTextEDO* label : {type->StartLabel, type->EndLabel})
          if (label) label->SetTag(cadmark::Free);
}

// Tries each free arc as the seed of a family of concentric arcs crossed by straight lines through
// their centre. Objects used by one candidate are no longer free, so later seeds pass over them.
void TMXTCADAxisIdentifier::IdentifyArcGrids() {
  TMXTCADLayer* layer = FirstLineLayer();
  if (!layer) return;
  TMXTCadAxisGridWriter writer(FEdoContainer, FLabelLayer);
  for (int seedIndex = 0; seedIndex < layer->GetCount(); ++seedIndex) {
    auto* seed = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(seedIndex));
    if (!seed || seed->GetTag() != cadmark::Free) continue;
    const geom::THVNArc2d* seedArc = AxisIdValidArc(seed);
    if (!seedArc) continue;
    const THVNVector2d centre = seedArc->CenterPt();
    // 1. The arcs about the same centre, other radii first, the seed last.
    std::vector<TMXTCADLineEDO*> other, same;
    for (int i = 0; i < layer->GetCount(); ++i) {
      auto* edo = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
      if (!edo || edo == seed || edo->GetTag() != cadmark::Free) continue;
      const geom::THVNArc2d* arc = AxisIdValidArc(edo);
      if (!arc || !arc->CenterPt().IsEqualTo(centre, 1.2)) continue;
      (Hvncommon2d::SameValue(arc->Radius(), seedArc->Radius(), 1.2) ? same : other).push_back(edo);
    }
    std::vector<TMXTCADLineEDO*> arcObjects = other;
    // Arcs of the seed's own radius join only if another radius exists. Two arcs of radius 5000
    // leave the seed alone and the candidate ends; with an 8000 arc added the order is 8000, 5000,
    // seed.
    if (!other.empty()) arcObjects.insert(arcObjects.end(), same.begin(), same.end());
    arcObjects.push_back(seed);
    if (arcObjects.size() < 2) continue;
    // 2. The straight lines through the centre.
    std::vector<TMXTCADLineEDO*> radialObjects;
    for (int i = 0; i < layer->GetCount(); ++i) {
      auto* edo = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
      const THVNCustomLine2d* line = edo ? AxisIdStraight(edo) : nullptr;
      if (!line || edo->GetTag() != cadmark::Free) continue;
      // The line is measured as unbounded, so a radial that stops short of the centre still
      // counts.
      if (THVNPositionFunc2d::DistanceTo(centre, *line, true) <= 1.2) radialObjects.push_back(edo);
    }
    if (radialObjects.size() < 2) continue;
    // 3. The radial lines as bays, starting from the one turned least from the x axis.
    std::vector<std::unique_ptr<THVNCustomLine2d>> radialCopies, arcCopies;
    std::vector<const THVNCustomLine2d*> radialLines;
    for (TMXTCADLineEDO* edo : radialObjects) {
      radialCopies.push_back(edo->GetLine()->Clone());
      radialLines.push_back(radialCopies.back().get());
    }
    int first = 0;
    MXTCadAxisGrid::DirectedRadials(radialLines, first);
    TMXTBayCADAxes bays;
    TMXTDepthCADAxes depths;
    depths.ArcMode = true;
    std::string message;
    // With four radials and first equal to 2 they are added as 2, 0, 1, 3. An index must name the
    // same line in radialLines and radialObjects, since a refused one is tagged through it.
    std::vector<std::size_t> order{static_cast<std::size_t>(first)};
    for (std::size_t i = 0; i < radialLines.size(); ++i)
      if (i != static_cast<std::size_t>(first)) order.push_back(i);
    for (std::size_t i : order)
      if (!bays.Add(radialLines[i], message)) radialObjects[i]->SetTag(kCadAxisRefusedTag);
    for (TMXTCADLineEDO* edo : arcObjects) {
      arcCopies.push_back(edo->GetLine()->Clone());
      if (!depths.Add(arcCopies.back().get(), message)) edo->SetTag(kCadAxisRefusedTag);
    }
    // Radials through one centre that are all parallel are pieces of a single line, for example at
    // 0 and 180 degrees, and span no grid. An empty bay set leaves the flag true as well.
    bool allOnOneLine = true;
    for (int i = 0; i < bays.Count() && allOnOneLine; ++i)
      for (int j = 0; j < bays.Count() && allOnOneLine; ++j)
        allOnOneLine = THVNPositionFunc2d::IsParallel(*bays.Line(i), *bays.Line(j), kAxisIdPar);
    for (int i = 0; i + 1 < bays.Count() && allOnOneLine; ++i)
      allOnOneLine = THVNPositionFunc2d::PointSegSide(bays.Line(i)->StartPt(), *bays.Line(i + 1),
                                                      kAxisIdTol) == geom::TPointSide::On;
    if (!allOnOneLine && bays.Count() > 0 && depths.Count() > 0) writer.CreateGrid(bays, depths);
    // The refusal tag lasts no longer than this loop: refused objects become free again for a
    // later seed or for the auxiliary axes.
    for (auto* objects : {&radialObjects, &arcObjects})
      for (TMXTCADLineEDO* edo : *objects)
        edo->SetTag(edo->GetTag() == kCadAxisRefusedTag ? cadmark::Free : cadmark::Used);
  }
}

// Has to run after both grid steps, as it takes whatever they left Free, including arcs and
// straight lines shorter than 1000. The list is complete before any axis is made, so changes to
// the layer cannot disturb the loop.
void TMXTCADAxisIdentifier::IdentifyAuxiliaryAxes() {
  TMXTCADLayer* layer = FirstLineLayer();
  if (!layer) return;
  std::vector<TMXTCADLineEDO*> lines;
  for (int i = 0; i < layer->GetCount(); ++i)
    if (auto* line = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
        line && line->GetTag() == cadmark::Free)
      lines.push_back(line);
  TMXTCadAssistAxes(FEdoContainer, FLabelLayer).CreateAuxiliaryAxes(lines);
}

void RegisterAxisIdentifier() {
  // The registry gets a factory instead of an object, so each call makes a new identifier for the
  // given editor and project and passes its ownership to the caller.
  MXTCadIdentifierClasses::RegisterClass(
      MXTCadIdentifierClasses::TKindClass::Axis,
      [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return std::unique_ptr<TMXTCadIdentifier>(
            TMXTCadIdentifier::Create<TMXTCADAxisIdentifier>(editor, project));
      });
}

}  // namespace mxt
