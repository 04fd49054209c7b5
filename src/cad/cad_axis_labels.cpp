/*
 * Finds the texts that name the two ends of an axis, starting from the axis curve. FindAxisLabels
 * follows lead lines outward, gathers the circles met there and picks a text lying in one of the
 * nearest. Straight axes are searched along their own direction, arcs along a line square to each
 * end. Drawing queries go through InRect, which is limited to the label layer's type, so without
 * that layer nothing is found. A returned text is tagged, which keeps it from going to another
 * axis until the tag is cleared.
 */
#include "cad/cad_axis_labels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/position.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;
using geom::THVNCustomLine2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

constexpr double kAxisLabelsTol = geom::kTolerance;
// How far a lead line may lie off the axis, and how near a point must be to count as on the grown
// segment.
constexpr double kAxisLabelsLeadTol = 35;
// Largest radius still accepted as a bubble.
constexpr double kAxisLabelsMaxBubble = 2000;

const THVNCustomLine2d* AxisLabelsStraight(TMXTCADElementDrawObj* edo) {
  auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
  const THVNCustomLine2d* curve = line ? line->GetLine() : nullptr;
  return curve && !curve->IsArc() ? curve : nullptr;
}

bool AxisLabelsCollinear(const THVNCustomLine2d& a, const THVNCustomLine2d& b, double tol) {
  if (!THVNPositionFunc2d::IsParallel(a, b, geom::kParallelTolerance)) return false;
  return Hvncommon2d::SameValue(THVNPositionFunc2d::DistanceTo(b.StartPt(), a, true), 0, tol) ||
         Hvncommon2d::SameValue(THVNPositionFunc2d::DistanceTo(b.EndPt(), a, true), 0, tol);
}

// Lines along x are ordered by x, all others by y.
bool AxisLabelsByX(const THVNCustomLine2d& line) {
  // A horizontal line has the same y at both ends, so y could not order its points. Oblique lines
  // are ordered by y.
  return Hvncommon2d::SameValue(line.StartPt().Y, line.EndPt().Y, 1.2);
}
double AxisLabelsCoord(const THVNVector2d& p, bool byX) {
  return byX ? p.X : p.Y;
}
bool AxisLabelsBefore(const THVNVector2d& p, const THVNVector2d& q, bool byX) {
  // Differences up to 1.2 count as equal, so drawing noise is not mistaken for growth.
  return Hvncommon2d::CompareValue(AxisLabelsCoord(p, byX), AxisLabelsCoord(q, byX), 1.2) == -1;
}

// One side of the line grown through the lead lines that touch it, repeatedly.
std::unique_ptr<THVNCustomLine2d> AxisLabelsGrowOneSide(
    const std::vector<const THVNCustomLine2d*>& candidates, bool startSide, double reach,
    bool& found) {
  // The first candidate is the axis itself, so the list must not be empty. It is marked used below
  // to keep it from joining itself.
  const THVNCustomLine2d& axis = *candidates.front();
  const bool byX = AxisLabelsByX(axis);
  std::unique_ptr<THVNCustomLine2d> copy = axis.Clone();
  // The added reach bridges a gap between the axis and its first lead line.
  if (startSide)
    copy->ExtendBack(reach);
  else
    copy->ExtendForward(reach);
  // lo and hi order the ends by coordinate, whatever the drawn direction. For a line drawn from x
  // 10000 to 0 the start is hi, so growing the start side moves hi.
  const bool ascending = AxisLabelsBefore(copy->StartPt(), copy->EndPt(), byX);
  THVNVector2d lo = ascending ? copy->StartPt() : copy->EndPt();
  THVNVector2d hi = ascending ? copy->EndPt() : copy->StartPt();
  // Which of lo and hi is the lengthened end.
  const bool growLo = startSide == ascending;
  std::vector<bool> used(candidates.size(), false);
  used[0] = true;
  bool changed = true;
  // A candidate may touch only after a later one has moved the end, so passes repeat until one
  // adds nothing. Each repeated pass uses up at least one candidate, which makes the loop end.
  while (changed) {
    changed = false;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
      if (used[i]) continue;
      const geom::THVNLine2d segment(lo, hi);
      auto belongs = [&](const THVNVector2d& p) {
        if (THVNPositionFunc2d::PointPosition(p, segment, kAxisLabelsLeadTol) !=
            geom::TPointCurvePosition::Off)
          return true;
        return p.DistanceTo(lo) < 1000 || p.DistanceTo(hi) < 1000;
      };
      const THVNCustomLine2d& c = *candidates[i];
      if (!belongs(c.StartPt()) && !belongs(c.EndPt())) continue;
      bool moved = false;
      // Take an axis from x 0 to 10000, start side, reach 500: lo begins at -500. A lead line from
      // -400 to -900 touches and moves lo to -900. One from -950 to -1500 is then 50 away and
      // moves it to -1500.
      for (const THVNVector2d& p : {c.StartPt(), c.EndPt()}) {
        if (growLo && AxisLabelsBefore(p, lo, byX)) {
          lo = p;
          moved = true;
        } else if (!growLo && AxisLabelsBefore(hi, p, byX)) {
          hi = p;
          moved = true;
        }
      }
      if (moved) {
        used[i] = true;
        found = true;
        changed = true;
      }
    }
  }
  // Runs from lo to hi regardless of the axis direction and includes the reach even when nothing
  // joined. The caller must look at found and restore the direction.
  return std::make_unique<geom::THVNLine2d>(lo, hi);
}

}  // namespace

bool TMXTCircle2dCntr::Add(const geom::THVNCircle2d& circle) {
  // Two half arcs of one bubble arrive as the same circle and are stored once, while concentric
  // circles of different radius are kept apart.
  for (const auto& c : FItems)
    if (Hvncommon2d::SameValue(c.Center().X, circle.Center().X, kAxisLabelsTol) &&
        Hvncommon2d::SameValue(c.Center().Y, circle.Center().Y, kAxisLabelsTol) &&
        Hvncommon2d::SameValue(c.Radius(), circle.Radius(), kAxisLabelsTol))
      return false;
  FItems.push_back(circle);
  return true;
}

bool TMXTCircle2dCntr::FindNearestTwo(const THVNCustomLine2d& line, int& nearest,
                                      int& second) const {
  nearest = second = -1;
  double best = std::numeric_limits<double>::max();
  double next = best;
  for (int i = 0; i < Count(); ++i) {
    const double d = THVNPositionFunc2d::DistanceTo(FItems[i].Center(), line, true);
    // Distances 40, 10, 25 give nearest 1 and second 2: the 10 pushes index 0 into second place,
    // then the 25 replaces it. With a single circle second stays -1, with none both do.
    if (d < best) {
      second = nearest;
      next = best;
      nearest = i;
      best = d;
    } else if (d < next) {
      second = i;
      next = d;
    }
  }
  return nearest >= 0;
}

TMXTCadAxisLabelFinder::TMXTCadAxisLabelFinder(TMXTCADEdoContainer* drawing,
                                               const TMXTCADLayer* labelLayer)
    : FDrawing(drawing), FTypes(labelLayer ? CADLayerTypeBit(labelLayer->GetLayerType()) : 0) {}

std::vector<TMXTCADElementDrawObj*> TMXTCadAxisLabelFinder::InRect(
    const geom::THVNBox2d& box) const {
  if (!FDrawing || FTypes == 0) return {};
  std::vector<TMXTCADElementDrawObj*> found = FDrawing->FindEdosInRect(box, FTypes, false);
  std::erase(found, nullptr);
  return found;
}

std::unique_ptr<THVNCustomLine2d> TMXTCadAxisLabelFinder::ExtendAlongLeadLines(
    const THVNCustomLine2d& line, bool& found) {
  found = false;
  std::vector<const THVNCustomLine2d*> candidates{&line};
  // Grown by 3200, the longest reach tried below, so lead lines within that reach are among the
  // candidates.
  geom::THVNBox2d box = line.Box().Offset(3200);
  for (TMXTCADElementDrawObj* edo : InRect(box)) {
    const THVNCustomLine2d* c = AxisLabelsStraight(edo);
    if (c && AxisLabelsCollinear(line, *c, kAxisLabelsLeadTol)) candidates.push_back(c);
  }
  bool startFound = false;
  auto startSide = AxisLabelsGrowOneSide(candidates, true, 500, startFound);
  // The short reach goes first, so a lead line close to the axis is preferred to one further away.
  if (!startFound) startSide = AxisLabelsGrowOneSide(candidates, true, 3200, startFound);
  bool endFound = false;
  auto endSide = AxisLabelsGrowOneSide(candidates, false, 500, endFound);
  if (!endFound) endSide = AxisLabelsGrowOneSide(candidates, false, 3200, endFound);
  std::unique_ptr<THVNCustomLine2d> result;
  // Each side grew one end only, so the union takes the lower start and the higher end. The last
  // branch also serves the case where neither side found anything, so the result is not null but
  // is 3200 longer at its end.
  if (startFound && endFound) {
    const bool byX = AxisLabelsByX(line);
    const THVNVector2d lo = AxisLabelsBefore(endSide->StartPt(), startSide->StartPt(), byX)
                                ? endSide->StartPt()
                                : startSide->StartPt();
    const THVNVector2d hi = AxisLabelsBefore(startSide->EndPt(), endSide->EndPt(), byX)
                                ? endSide->EndPt()
                                : startSide->EndPt();
    result = std::make_unique<geom::THVNLine2d>(lo, hi);
  } else if (startFound) {
    result = std::move(startSide);
  } else {
    result = std::move(endSide);
  }
  // Growing lost the direction of the line; the caller needs start and end to mean the same as on
  // the input.
  if ((result->EndPt() - result->StartPt()).InnerProduct(line.EndPt() - line.StartPt()) < 0)
    result->Reverse();
  found = startFound || endFound;
  return result;
}

TMXTCircle2dCntr TMXTCadAxisLabelFinder::CollectBubbles(const THVNCustomLine2d& probe,
                                                        const THVNCustomLine2d* second) {
  TMXTCircle2dCntr circles;
  for (TMXTCADElementDrawObj* edo : InRect(probe.Box())) {
    auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
    const auto* arc = line ? dynamic_cast<const geom::THVNArc2d*>(line->GetLine()) : nullptr;
    if (!arc || !arc->IsValidateArc()) continue;
    if (arc->Radius() > kAxisLabelsMaxBubble) continue;
    THVNVector2d p1, p2;
    if (geom::THVNIntersectFunc2d::Intersect(*arc, probe, kAxisLabelsTol, p1, p2) ==
        geom::TIntersectResult::None)
      continue;
    // An axis that passes right through a circle does not end at it.
    if (second && !second->IsArc() &&
        geom::THVNIntersectFunc2d::Intersect(*second, *arc, 1.2, p1, p2) ==
            geom::TIntersectResult::TwoPoints)
      continue;
    // Length divided by radius is the sweep, which must reach 135 degrees. A half circle passes;
    // an arc of radius 400 and length 800 sweeps 2 radians, about 115 degrees, and is passed over.
    if (arc->Length() / arc->Radius() < 0.75 * geom::kPi) continue;
    circles.Add(geom::THVNCircle2d(arc->CenterPt(), arc->Radius()));
  }
  return circles;
}

TMXTCADTextEDO* TMXTCadAxisLabelFinder::BubbleText(const geom::THVNCircle2d& circle) {
  const geom::THVNBox2d box = circle.Box();
  TMXTCADTextEDO* best = nullptr;
  double bestDistance = 2147483647.0;
  for (TMXTCADElementDrawObj* edo : InRect(box)) {
    auto* text = dynamic_cast<TMXTCADTextEDO*>(edo);
    if (!text) continue;
    if (THVNPositionFunc2d::BoxBoxPosition(text->GetBox2d(), box, kAxisLabelsTol) ==
        geom::TPolyPosition::Apart)
      continue;
    // Distance is taken to the middle line of the text and not to its centre, so a long text
    // running through the bubble still counts as near. If the box has no width, the line shrinks
    // to a point and is measured as one.
    const geom::THVNLine2d middle(text->GetBoxLeftCenter(), text->GetBoxRightCenter());
    const double d = middle.StartPt().IsEqualTo(middle.EndPt())
                         ? middle.StartPt().DistanceTo(circle.Center())
                         : THVNPositionFunc2d::DistanceTo(circle.Center(), middle);
    if (d < bestDistance) {
      bestDistance = d;
      best = text;
    }
  }
  return best;
}

TMXTCADTextEDO* TMXTCadAxisLabelFinder::NearestTwoText(const TMXTCircle2dCntr& circles,
                                                       const THVNCustomLine2d& line,
                                                       TMXTCADTextEDO** secondText) {
  int nearest = -1;
  int second = -1;
  circles.FindNearestTwo(line, nearest, second);
  TMXTCADTextEDO* first = nearest >= 0 ? BubbleText(circles.Item(nearest)) : nullptr;
  TMXTCADTextEDO* other = second >= 0 ? BubbleText(circles.Item(second)) : nullptr;
  // With secondText the two results stay separate and the first may be null while the second is
  // set. Without it the second bubble steps in when the nearest has no text.
  if (secondText) {
    *secondText = other;
    return first;
  }
  return first ? first : other;
}

TMXTCADTextEDO* TMXTCadAxisLabelFinder::LabelAlongProbe(const THVNCustomLine2d& probe,
                                                        const THVNCustomLine2d& second) {
  return NearestTwoText(CollectBubbles(probe, &second), probe, nullptr);
}

TMXTCADTextEDO* TMXTCadAxisLabelFinder::LabelAtPoint(const THVNVector2d& point,
                                                     const THVNCustomLine2d& axis) {
  geom::THVNBox2d box{point.X - 1.2, point.Y - 1.2, point.X + 1.2, point.Y + 1.2};
  for (TMXTCADElementDrawObj* edo : InRect(box)) {
    const THVNCustomLine2d* lead = AxisLabelsStraight(edo);
    if (!lead) continue;
    if (!lead->StartPt().IsEqualTo(point, 1.2) && !lead->EndPt().IsEqualTo(point, 1.2)) continue;
    std::unique_ptr<THVNCustomLine2d> probe = lead->Clone();
    // Lengthened so that it crosses a circle which the lead line merely touches or stops just
    // short of. If no lead line ends at the point, the result is null.
    probe->ExtendBoth(300);
    if (TMXTCADTextEDO* text = LabelAlongProbe(*probe, axis)) return text;
  }
  return nullptr;
}

TMXTCADTextEDO* TMXTCadAxisLabelFinder::LabelForProbe(const THVNCustomLine2d& probe,
                                                      const THVNCustomLine2d& arc) {
  // Lead lines at either end of the probe are tried first; a bubble lying directly along the probe
  // is the last resort.
  if (TMXTCADTextEDO* text = LabelAtPoint(probe.StartPt(), arc)) return text;
  if (TMXTCADTextEDO* text = LabelAtPoint(probe.EndPt(), arc)) return text;
  std::unique_ptr<THVNCustomLine2d> longer = probe.Clone();
  longer->ExtendBoth(300);
  return LabelAlongProbe(*longer, arc);
}

bool TMXTCadAxisLabelFinder::FindAxisLabels(const THVNCustomLine2d& curve,
                                            TMXTCADTextEDO*& startLabel,
                                            TMXTCADTextEDO*& endLabel) {
  startLabel = endLabel = nullptr;
  if (!curve.IsArc()) {
    bool found = false;
    std::unique_ptr<THVNCustomLine2d> extended = ExtendAlongLeadLines(curve, found);
    if (!found) extended = curve.Clone();
    startLabel = LabelAtPoint(extended->StartPt(), curve);
    endLabel = LabelAtPoint(extended->EndPt(), curve);
    // A bubble right at the end, without lead line: search along the axis itself.
    for (double more : {300.0, 1800.0}) {
      if (startLabel || endLabel) break;
      extended->ExtendBoth(more);
      // Nearness to the line decides which text becomes the start label, not which end it is at,
      // so the caller has to sort the two out.
      startLabel = NearestTwoText(CollectBubbles(*extended, &curve), *extended, &endLabel);
    }
  } else {
    // The probe starts 100 long, square to the arc at the given end. found is not consulted:
    // without lead lines the probe comes back 3300 long, and LabelForProbe adds 300 at both ends.
    auto probeAt = [&](const THVNVector2d& p, const THVNVector2d& direction) {
      const THVNVector2d normal = direction.RotateHalfPi().Normal();
      auto probe = std::make_unique<geom::THVNLine2d>(p, p + normal * 100.0);
      bool found = false;
      return ExtendAlongLeadLines(*probe, found);
    };
    auto startProbe = probeAt(curve.StartPt(), curve.StartDirection());
    auto endProbe = probeAt(curve.EndPt(), curve.EndDirection());
    startLabel = LabelForProbe(*startProbe, curve);
    endLabel = LabelForProbe(*endProbe, curve);
  }
  // A text that already carries a tag belongs to something else and is dropped, so callers must
  // clear old tags before a run.
  for (TMXTCADTextEDO** label : {&startLabel, &endLabel}) {
    if (*label && (*label)->GetTag() != 0) *label = nullptr;
    if (*label) (*label)->SetTag(kCadAxisLabelTag);
  }
  // True needs both labels; a caller content with one has to test the pointers.
  return startLabel && endLabel;
}

}  // namespace mxt
