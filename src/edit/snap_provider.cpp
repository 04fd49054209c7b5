/*
 * Gathers snap points from building elements and chooses the one to hand back for a cursor
 * position. Candidates fill a point list according to the enabled kinds, pairs of elements fill a
 * separate intersection list, and feet that depend on the cursor are rebuilt at each lookup.
 * Lookup tries those feet, then the point list, and falls back on intersections. Kinds and base
 * point have to be set before candidates are added, because the listed points are worked out at
 * that moment and not on lookup. Distances are measured in plan, and the point handed back takes
 * its height from the cursor.
 */
#include "edit/snap_provider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/record.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/element_draw_obj.h"
#include "model/core/shape_kinds.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/earthwork_elements.h"
#include "model/elements/opening_elements.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;
using geom::kTolerance;
using geom::THVNCustomLine2d;
using geom::THVNVector2d;

constexpr int kSnapAxisType = 75;
constexpr int kSnapAxisItemType = 250;
// Elements whose intersections are taken along their axis rather than their outline: wall
// face finishes, dados, skirts and insulating layers, and the axes.
constexpr int kSnapCurveTypes[] = {36, 37, 38, 68, kSnapAxisType, kSnapAxisItemType};

bool SnapIsAxisType(int type) {
  return type == kSnapAxisType || type == kSnapAxisItemType;
}

// The set holds one bit per kind, the kind's value being the bit number: kind 3 is tested with
// mask 8.
bool SnapHasKind(TMXTSnapKinds kinds, int kind) {
  return (kinds & (1u << kind)) != 0;
}

// Plan position rounded to three decimals, so 1.00004 and 1.0 share a key. Height is left out,
// which makes points above one another equal here although SnapSamePoint tells them apart.
std::string SnapKey(double x, double y) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%.3f,%.3f", x, y);
  return buffer;
}

bool SnapSamePoint(const geom::THVNPoint3d& a, const geom::THVNPoint3d& b) {
  return Hvncommon2d::SameValue(a.X, b.X) && Hvncommon2d::SameValue(a.Y, b.Y) &&
         Hvncommon2d::SameValue(a.Z, b.Z);
}

// Whichever kind reaches a position first keeps it: a later point at the same place is dropped
// even if its kind differs. The order in which kinds are added therefore decides what a shared
// position is reported as.
bool SnapAddUnique(TMXTSnapEDOPointDynArray& list, const geom::THVNPoint3d& pt, std::uint8_t kind) {
  for (const auto& item : list)
    if (SnapSamePoint(item.Point, pt)) return false;
  list.push_back({pt, kind, false});
  return true;
}

double SnapPlanDistance(const geom::THVNPoint3d& a, const geom::THVNPoint3d& b) {
  return std::hypot(a.X - b.X, a.Y - b.Y);
}

// Null for straight curves and for arcs that fail validation, so callers can use centre and radius
// without further checks. The cast relies on IsArc being true only for THVNArc2d objects.
const geom::THVNArc2d* SnapValidArc(const THVNCustomLine2d& curve) {
  if (!curve.IsArc()) return nullptr;
  const auto& arc = static_cast<const geom::THVNArc2d&>(curve);
  return arc.IsValidateArc() ? &arc : nullptr;
}

// The feet of the perpendiculars from p to the curve; true when there is at least one.
bool SnapPerpendicularFeet(const THVNVector2d& p, const THVNCustomLine2d& curve, THVNVector2d& f1,
                           THVNVector2d& f2) {
  // A perpendicular to a circle runs through its centre, so the feet lie one radius from the
  // centre on either side along the line to p. With centre (0,0), radius 5 and p (10,0) the
  // candidates are (5,0) and (-5,0); those off the drawn part of the arc are dropped.
  if (const auto* arc = SnapValidArc(curve)) {
    const THVNVector2d c = arc->CenterPt();
    const double r = arc->Radius();
    const THVNVector2d u = (p - c).Normal();
    std::vector<THVNVector2d> feet;
    for (const THVNVector2d& candidate : {c + u * r, c - u * r})
      if (geom::THVNPositionFunc2d::PointPosition(candidate, curve) !=
          geom::TPointCurvePosition::Off)
        feet.push_back(candidate);
    if (feet.empty()) return false;
    // With a single foot left, front and back are the same element, so f1 equals f2 and the caller
    // adds just one point.
    f1 = feet.front();
    f2 = feet.back();
    return true;
  }
  // An arc that failed validation has no usable centre or radius and must not fall through to the
  // straight-line case.
  if (curve.IsArc()) return false;
  f1 = f2 = geom::THVNPositionFunc2d::ClosestPointTo(p, curve);
  return true;
}

// The floor's elevation, scaled by 1000, comes first; an axis without a floor record uses its
// grid's cached elevation, and anything else lies at 0.
double SnapZ(const TMXTElementDrawObj& edo) {
  if (auto floor = edo.GetFloorRecord()) return floor->GetAsFloat("StructuralElevation") * 1000;
  if (const auto* axis = dynamic_cast<const TMXTAxisEDO*>(&edo))
    return axis->GetGridElement().GetCachedElevation();
  return 0;
}

// The top outline of an excavation or backfill; nil for other elements.
std::unique_ptr<geom::THVNMultiPolygon2d> SnapEarthTop(TMXTElementDrawObj& edo) {
  if (auto* earth = dynamic_cast<TMXTEarthEDO*>(&edo)) return earth->GetTopPolygon();
  if (auto* backfill = dynamic_cast<TMXTBackfillEDO*>(&edo)) return backfill->GetTopPolygon();
  return nullptr;
}

}  // namespace

// The curve still belongs to the element, so callers must not delete it or hold it beyond the
// element's life. Null when the element is neither an axis nor line-shaped.
const THVNCustomLine2d* SnapAxisCurve(const TMXTElementDrawObj& edo) {
  if (const auto* axis = dynamic_cast<const TCustomAxisEDO*>(&edo)) return axis->GetFullCurve();
  if (const auto* line = MXTShapeKinds::AsLineShape(edo.GetShape())) return line->GetLine();
  return nullptr;
}

TMXTSnapEDOPointProvider::TMXTSnapEDOPointProvider() {
  Clear(true, true);
}

TMXTSnapEDOPointProvider::~TMXTSnapEDOPointProvider() = default;

// Zero and negative values select the default range rather than turning highlighting off.
void TMXTSnapEDOPointProvider::SetHighlightRange(int value) {
  FHighlightRange = value <= 0 ? kDefaultHighlightRange : value;
}

void TMXTSnapEDOPointProvider::SetBasePoint(const geom::THVNPoint3d& pt) {
  FBasePoint = pt;
  FHasBasePoint = true;
}

// Switching either way drops the collected candidates and points, but keeps the base point and the
// kinds. Setting the current value again changes nothing.
void TMXTSnapEDOPointProvider::SetEnabled(bool value) {
  if (value == FEnabled) return;
  Clear(false, false);
  FEnabled = value;
}

void TMXTSnapEDOPointProvider::SetExplicitEnabled(bool value) {
  if (value == FExplicitEnabled) return;
  // Unlike SetEnabled, this also forgets the base point, so perpendicular feet need a new
  // SetBasePoint afterwards.
  Clear(true, false);
  FExplicitEnabled = value;
}

void TMXTSnapEDOPointProvider::SetIntersectEnabled(bool value) {
  if (value == FIntersectEnabled) return;
  FIntersectEnabled = value;
  FIntersections.clear();
}

// Empties the candidates, the points and the key sets together, as the keys describe points in the
// list. The intersections and the cursor feet are not touched; they are emptied where they are
// rebuilt.
void TMXTSnapEDOPointProvider::Clear(bool resetBase, bool resetKinds) {
  FCentreKeys.clear();
  FFootKeys.clear();
  FShapeCandidates.clear();
  FAxisCandidates.clear();
  FPoints.clear();
  if (resetBase) {
    FBasePoint = {};
    FHasBasePoint = false;
  }
  if (resetKinds) FSnapKinds = 0;
}

// The marker turns red on a yellowish background, where yellow would not show. The lowest byte is
// red, then green, then blue. 0x00FFFF gives red 255, green 255, blue 0, thus 0, 0 and 1 in the
// tests, and a red marker; white 0xFFFFFF fails the blue test and stays yellow. Updating, setting
// or adding candidates resets the colour to yellow, so call this after them.
void TMXTSnapEDOPointProvider::SetBackColor(std::int64_t colour) {
  FMarkerColor = kSnapMarkerYellow;
  if (colour <= 0) return;
  const double red = static_cast<double>(colour & 0xFF);
  const double green = static_cast<double>((colour >> 8) & 0xFF);
  const double blue = static_cast<double>((colour >> 16) & 0xFF);
  if (Hvncommon2d::LessThan((255 - red) / 255, 0.2) &&
      Hvncommon2d::LessThan((255 - green) / 255, 0.2) &&
      Hvncommon2d::GreaterThan((255 - blue) / 255, 0.9))
    FMarkerColor = kSnapMarkerRed;
}

void TMXTSnapEDOPointProvider::AddPoint(const geom::THVNPoint3d& pt, std::uint8_t kind) {
  if (!SnapAddUnique(FPoints, pt, kind)) return;
  // Keys are noted only for points really added. UpdateCandidates uses them to tell whether a
  // remembered centre or foot has already been produced again.
  if (kind == kSnapCenterPt) FCentreKeys.insert(SnapKey(pt.X, pt.Y));
  if (kind == kSnapVerticalPt) FFootKeys.insert(SnapKey(pt.X, pt.Y));
}

void TMXTSnapEDOPointProvider::AddPoint2d(const THVNVector2d& pt, std::uint8_t kind, double z) {
  AddPoint({pt, z}, kind);
}

void TMXTSnapEDOPointProvider::AddFeet(const THVNCustomLine2d& curve, double z) {
  if (!FHasBasePoint) return;
  const THVNVector2d base = geom::Point3dTo2D(FBasePoint);
  // From the centre of an arc every radius is perpendicular, so there is no particular foot to
  // list. BuildCursorFeet covers this case by using the cursor's direction.
  if (const auto* arc = SnapValidArc(curve); arc != nullptr && arc->CenterPt().IsEqualTo(base))
    return;
  THVNVector2d f1, f2;
  if (!SnapPerpendicularFeet(base, curve, f1, f2)) return;
  AddPoint2d(f1, kSnapVerticalPt, z);
  if (!f2.IsEqualTo(f1)) AddPoint2d(f2, kSnapVerticalPt, z);
}

// The flag ends matters only for the end-point kind; callers that pass false get no end points
// from the curve.
void TMXTSnapEDOPointProvider::AddCurvePoints(const THVNCustomLine2d& curve, int kind, double z,
                                              bool ends) {
  switch (kind) {
    case kSnapMidPt:
      AddPoint2d(curve.MiddlePt(), kSnapMidPt, z);
      break;
    case kSnapCenterPt:
      if (const auto* arc = SnapValidArc(curve)) AddPoint2d(arc->CenterPt(), kSnapCenterPt, z);
      break;
    case kSnapVerticalPt:
      AddFeet(curve, z);
      break;
    case kSnapEndPt:
      if (ends) {
        AddPoint2d(curve.StartPt(), kSnapEndPt, z);
        AddPoint2d(curve.EndPt(), kSnapEndPt, z);
      }
      break;
    default:
      break;
  }
}

void TMXTSnapEDOPointProvider::AddOutlinePoints(const geom::THVNMultiPolygon2d& outline, int kind,
                                                double z) {
  switch (kind) {
    case kSnapMidPt:
    case kSnapCenterPt:
    case kSnapVerticalPt:
      for (int i = 0; i < outline.GetEdgeCount(); ++i)
        if (auto edge = outline.GetEdge(i)) AddCurvePoints(*edge, kind, z, false);
      break;
    case kSnapFaceVertexPt:
    case kSnapFaceVertexPt2:
      for (int p = 0; p < outline.GetCount(); ++p)
        for (const auto& vertex : outline.GetItems(p).Vertices())
          AddPoint2d(vertex.Pt, kSnapFaceVertexPt, z);
      break;
    case kSnapLineVertexPt:
      // Line vertices come from the first polygon alone, whereas face vertices above are taken
      // from each polygon of the outline.
      if (outline.GetCount() > 0)
        for (const auto& vertex : outline.GetItems(0).Vertices())
          AddPoint2d(vertex.Pt, kSnapLineVertexPt, z);
      break;
    default:
      break;
  }
}

// The element joins the candidates even if no enabled kind yields a point, because BuildCursorFeet
// and RefreshCandidates work from that list. Kinds are handled in ascending order, so where two
// kinds fall on one position the lower one is kept.
void TMXTSnapEDOPointProvider::AddShapeCandidate(TMXTElementDrawObj* edo) {
  TMXTShape* shape = edo->GetShape();
  if (shape == nullptr) return;
  FShapeCandidates.push_back(edo);
  const double z = SnapZ(*edo);
  const int type = edo->GetElementTypeID();
  const auto* line = MXTShapeKinds::AsLineShape(shape);
  const bool reference = edo->GetDrawMode() == 1;
  std::unique_ptr<geom::THVNMultiPolygon2d> outline = edo->GetOutline2d();
  std::unique_ptr<geom::THVNMultiPolygon2d> top;
  const bool earth = type >= 40 && type <= 45;
  if (earth) top = SnapEarthTop(*edo);
  for (int kind = 0; kind <= kSnapFaceVertexPt2; ++kind) {
    if (!SnapHasKind(FSnapKinds, kind)) continue;
    if (line != nullptr) {
      const THVNCustomLine2d* axis = line->GetLine();
      switch (kind) {
        case kSnapMidPt:
          // In draw mode 1 the middle is taken from the shape's centre line, otherwise from its
          // own line; the two need not coincide.
          if (reference) {
            if (auto centre = line->GetCenterLine()) AddCurvePoints(*centre, kind, z, false);
          } else if (axis != nullptr) {
            AddCurvePoints(*axis, kind, z, false);
          }
          break;
        case kSnapCenterPt:
        case kSnapVerticalPt:
        case kSnapEndPt:
          if (axis != nullptr) AddCurvePoints(*axis, kind, z, true);
          break;
        case kSnapLineVertexPt:
          if (outline) AddOutlinePoints(*outline, kind, z);
          break;
        // Edge middles are listed as ordinary mid-points, so consumers of the list do not see a
        // separate kind for them.
        case kSnapEdgeMidPt:
          if (reference) {
            if (auto centre = line->GetCenterLine()) AddPoint2d(centre->MiddlePt(), kSnapMidPt, z);
          } else {
            if (auto left = line->GetLeftEdgeLine()) AddPoint2d(left->MiddlePt(), kSnapMidPt, z);
            if (auto right = line->GetRightEdgeLine()) AddPoint2d(right->MiddlePt(), kSnapMidPt, z);
          }
          break;
        default:
          break;
      }
    } else {
      switch (kind) {
        case kSnapMidPt:
        case kSnapCenterPt:
        case kSnapVerticalPt:
        case kSnapFaceVertexPt:
        case kSnapFaceVertexPt2:
          if (outline) AddOutlinePoints(*outline, kind, z);
          break;
        case kSnapEndPt:
          // An opening snaps at its insertion point on the host, but with the height from SnapZ. A
          // point shape, handled next, keeps the height of its own insertion point.
          if (const auto* opening = dynamic_cast<const TMXTCustomOpeningEDO*>(edo)) {
            const geom::THVNPoint3d at = opening->GetInsertPointOnHost();
            AddPoint2d({at.X, at.Y}, kSnapEndPt, z);
          } else if (const auto* point = dynamic_cast<const TMXTPointShape*>(shape)) {
            AddPoint(point->GetInsertPoint3d(), kSnapEndPt);
          }
          break;
        default:
          break;
      }
    }
    // The excavation's top outline snaps as well as its bottom.
    if (top) {
      // Types 40, 42, 43 and 45 take the kinds up to the face vertex, plus its second form; types
      // 41 and 44 take only line vertices. Top points get the same z as the bottom ones, so a top
      // point directly above a listed bottom point merges with it.
      const bool pitLike = type == 40 || type == 42 || type == 43 || type == 45;
      const bool ditchLike = type == 41 || type == 44;
      if ((pitLike && (kind <= kSnapFaceVertexPt || kind == kSnapFaceVertexPt2)) ||
          (ditchLike && kind == kSnapLineVertexPt))
        AddOutlinePoints(*top, kind, z);
    }
  }
}

// Callers have already checked that the curve has a length. Where the axis is split into segments,
// middles, centres and feet are taken per segment; the full curve stands in only when there are no
// segments. For an axis from 0 to 30 with segments 0-10 and 15-30, the end points listed are 10
// and 15.
void TMXTSnapEDOPointProvider::AddAxisCandidate(TMXTElementDrawObj* edo) {
  const auto* axis = dynamic_cast<const TCustomAxisEDO*>(edo);
  if (axis == nullptr || axis->GetFullCurve() == nullptr) return;
  FAxisCandidates.push_back(edo);
  const double z = SnapZ(*edo);
  const THVNCustomLine2d& curve = *axis->GetFullCurve();
  std::vector<std::unique_ptr<THVNCustomLine2d>> segments;
  for (int i = 0; i < axis->GetSegmentCount(); ++i)
    if (auto segment = axis->GetSegment(i)) segments.push_back(std::move(segment));
  for (int kind = 0; kind <= kSnapFaceVertexPt2; ++kind) {
    if (!SnapHasKind(FSnapKinds, kind)) continue;
    if (kind == kSnapMidPt || kind == kSnapCenterPt || kind == kSnapVerticalPt) {
      if (segments.empty()) AddCurvePoints(curve, kind, z, false);
      for (const auto& segment : segments) AddCurvePoints(*segment, kind, z, false);
    } else if (kind == kSnapEndPt) {
      // The inner ends of the segments; the ends of the whole axis are not snap points.
      for (const auto& segment : segments)
        for (const THVNVector2d& end : {segment->StartPt(), segment->EndPt()})
          if (!end.IsEqualTo(curve.StartPt()) && !end.IsEqualTo(curve.EndPt()))
            AddPoint2d(end, kSnapEndPt, z);
    }
  }
}

// Replaces the candidates with the elements now near the cursor, but carries the centres and feet
// found earlier across the clearing. This lets the user leave an arc and still snap to its centre.
// An empty list therefore keeps those points and drops the rest.
void TMXTSnapEDOPointProvider::UpdateCandidates(const std::vector<TMXTElementDrawObj*>& list,
                                                const geom::THVNPoint3d& cursor) {
  FMarkerColor = kSnapMarkerYellow;
  TMXTSnapEDOPointDynArray saved;
  if (IsEnabled()) {
    // The copy has to be made before Clear, which empties both the points and the keys.
    for (const auto& point : FPoints)
      if (point.Kind == kSnapCenterPt || point.Kind == kSnapVerticalPt) saved.push_back(point);
    Clear(false, false);
  } else if (FIntersectEnabled) {
    FIntersections.clear();
  }
  if (!list.empty()) {
    if (IsEnabled()) {
      for (TMXTElementDrawObj* edo : list) {
        if (edo == nullptr) continue;
        if (SnapIsAxisType(edo->GetElementTypeID())) {
          // Axes without a curve or with zero length are left out, as they have no direction and
          // no distinct points.
          const THVNCustomLine2d* curve = SnapAxisCurve(*edo);
          if (curve != nullptr && Hvncommon2d::GreaterThan(curve->Length(), 0))
            AddAxisCandidate(edo);
        } else {
          AddShapeCandidate(edo);
        }
      }
    }
    if (FIntersectEnabled || SnapHasKind(FSnapKinds, kSnapIntersection)) BuildIntersections(list);
    // Runs before the remembered points are put back, so only points of the present candidates and
    // the intersections compete for the highlight here.
    if (IsEnabled()) HighlightNearest(cursor);
  }
  if (IsEnabled()) {
    // Centres and feet of earlier candidates stay while the cursor moves on.
    for (auto point : saved) {
      auto& keys = point.Kind == kSnapCenterPt ? FCentreKeys : FFootKeys;
      // Already listed again by the new candidates. The keys were emptied by Clear, so they
      // describe only what was added in this call.
      if (keys.count(SnapKey(point.Point.X, point.Point.Y)) != 0) continue;
      point.Highlighted = false;
      FPoints.push_back(point);
    }
  }
}

// Starts afresh: unlike UpdateCandidates it does not carry earlier centres and feet over. Elements
// are all treated as shapes, and null entries are skipped.
void TMXTSnapEDOPointProvider::SetCandidates(const std::vector<TMXTElementDrawObj*>& list) {
  FMarkerColor = kSnapMarkerYellow;
  Clear(false, false);
  if (!IsActive()) return;
  for (TMXTElementDrawObj* edo : list)
    if (edo != nullptr) AddShapeCandidate(edo);
}

void TMXTSnapEDOPointProvider::AddCandidate(TMXTElementDrawObj* edo) {
  FMarkerColor = kSnapMarkerYellow;
  if (edo == nullptr || !IsActive()) return;
  if (SnapIsAxisType(edo->GetElementTypeID())) {
    // Points pile up only while the same element leads its list. Another element, or a change
    // between axis and shape, starts over, since Clear empties both candidate lists.
    if (FAxisCandidates.empty() || FAxisCandidates.front() != edo) Clear(false, false);
    const THVNCustomLine2d* curve = SnapAxisCurve(*edo);
    if (curve != nullptr && Hvncommon2d::GreaterThan(curve->Length(), 0)) AddAxisCandidate(edo);
  } else {
    if (FShapeCandidates.empty() || FShapeCandidates.front() != edo) Clear(false, false);
    AddShapeCandidate(edo);
  }
}

void TMXTSnapEDOPointProvider::RefreshCandidates() {
  // The copy is needed because SetCandidates clears FShapeCandidates before reading its argument.
  // Axis candidates are dropped by this and not rebuilt.
  const std::vector<TMXTElementDrawObj*> copy = FShapeCandidates;
  SetCandidates(copy);
}

// Compares each pair of elements once: three elements give the pairs 0-1, 0-2 and 1-2. Geometry is
// fetched once per element beforehand, so the pair loop does not build outlines repeatedly. Curves
// are borrowed from the elements, while outlines are owned by the items and end with this call.
void TMXTSnapEDOPointProvider::BuildIntersections(const std::vector<TMXTElementDrawObj*>& list) {
  FIntersections.clear();
  struct TSnapGeometry {
    TMXTElementDrawObj* Edo = nullptr;
    const THVNCustomLine2d* Curve = nullptr;  // for curve-like elements
    std::unique_ptr<geom::THVNMultiPolygon2d> Outline;
    bool LineLike = false;
  };
  std::vector<TSnapGeometry> items;
  for (TMXTElementDrawObj* edo : list) {
    if (edo == nullptr) continue;
    TSnapGeometry item;
    item.Edo = edo;
    const int type = edo->GetElementTypeID();
    const bool curveType = std::find(std::begin(kSnapCurveTypes), std::end(kSnapCurveTypes),
                                     type) != std::end(kSnapCurveTypes);
    item.LineLike = SnapIsAxisType(type) || MXTShapeKinds::AsLineShape(edo->GetShape()) != nullptr;
    if (curveType || item.LineLike) item.Curve = SnapAxisCurve(*edo);
    if (!curveType) {
      item.Outline = edo->GetOutline2d();
      // Dropping an empty outline here lets the pair loop take GetItems(0) without checking the
      // count.
      if (item.Outline && item.Outline->GetCount() == 0) item.Outline.reset();
    }
    items.push_back(std::move(item));
  }
  const auto addAll = [this](const std::vector<THVNVector2d>& points) {
    // Height is stored as 0 because only the plan position counts; FindSnapPoint puts in the
    // cursor's height.
    for (const auto& p : points) SnapAddUnique(FIntersections, {p, 0}, kSnapIntersection);
  };
  const auto curveCurve = [&addAll](const THVNCustomLine2d& a, const THVNCustomLine2d& b) {
    THVNVector2d p1, p2;
    const auto result = geom::THVNIntersectFunc2d::Intersect(a, b, kTolerance, p1, p2);
    if (result == geom::TIntersectResult::OnePoint) addAll({p1});
    if (result == geom::TIntersectResult::TwoPoints) addAll({p1, p2});
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      const TSnapGeometry& a = items[i];
      const TSnapGeometry& b = items[j];
      // The list may name an element twice, and it must not be intersected with itself.
      if (a.Edo == b.Edo) continue;
      const int typeA = a.Edo->GetElementTypeID();
      const int typeB = b.Edo->GetElementTypeID();
      const auto isCurve = [](int type) {
        return std::find(std::begin(kSnapCurveTypes), std::end(kSnapCurveTypes), type) !=
               std::end(kSnapCurveTypes);
      };
      // General intersections: types in kSnapCurveTypes enter with their curve, others with the
      // first polygon of their outline. Two outlines are crossed with each other, and an element
      // lacking both gives nothing.
      if (FIntersectEnabled) {
        const THVNCustomLine2d* curveA = isCurve(typeA) ? a.Curve : nullptr;
        const THVNCustomLine2d* curveB = isCurve(typeB) ? b.Curve : nullptr;
        if (curveA != nullptr && curveB != nullptr) {
          curveCurve(*curveA, *curveB);
        } else if (curveA != nullptr && b.Outline) {
          addAll(geom::THVNIntersectFunc2d::Intersect(*curveA, b.Outline->GetItems(0)));
        } else if (curveB != nullptr && a.Outline) {
          addAll(geom::THVNIntersectFunc2d::Intersect(*curveB, a.Outline->GetItems(0)));
        } else if (a.Outline && b.Outline) {
          addAll(
              geom::THVNIntersectFunc2d::Intersect(a.Outline->GetItems(0), b.Outline->GetItems(0)));
        }
      }
      // The intersection kind works separately and crosses the axes of line-like elements. Two
      // walls thus add their axis crossing here, besides the outline crossings above if those are
      // enabled; coinciding results are merged by SnapAddUnique.
      if (SnapHasKind(FSnapKinds, kSnapIntersection) && a.LineLike && b.LineLike && a.Curve &&
          b.Curve)
        curveCurve(*a.Curve, *b.Curve);
    }
  }
}

// Finds the point one radius from the base point towards the cursor and keeps it if it lies on the
// arc, which serves above all a base point at the arc's centre. With base and centre (0,0), radius
// 5 and cursor (6,8), the direction is (0.6,0.8) and the foot is (3,4). It moves with the cursor,
// so it cannot be kept in FPoints.
void TMXTSnapEDOPointProvider::BuildCursorFeet(const geom::THVNPoint3d& cursor) {
  FCursorFeet.clear();
  if (!FHasBasePoint) return;
  const THVNVector2d base = geom::Point3dTo2D(FBasePoint);
  const THVNVector2d direction = (geom::Point3dTo2D(cursor) - base).Normal();
  const auto tryCurve = [&](const THVNCustomLine2d& curve) {
    const auto* arc = SnapValidArc(curve);
    // Straight curves are passed over; their feet do not depend on the cursor and come from
    // AddFeet.
    if (arc == nullptr) return;
    const THVNVector2d foot = base + direction * arc->Radius();
    if (geom::THVNPositionFunc2d::PointPosition(foot, curve) != geom::TPointCurvePosition::Off)
      SnapAddUnique(FCursorFeet, {foot, 0}, kSnapVerticalPt);
  };
  if (!FShapeCandidates.empty()) {
    for (TMXTElementDrawObj* edo : FShapeCandidates) {
      if (dynamic_cast<const IMXTPointShape*>(edo->GetShape()) != nullptr) continue;
      if (const auto* line = MXTShapeKinds::AsLineShape(edo->GetShape())) {
        if (line->GetLine() != nullptr) tryCurve(*line->GetLine());
      } else if (auto outline = edo->GetOutline2d(); outline && outline->GetCount() > 0) {
        const auto& polygon = outline->GetItems(0);
        for (int i = 0; i < polygon.GetEdgeCount(); ++i)
          if (auto edge = polygon.GetEdge(i)) tryCurve(*edge);
      }
    }
    // Axes are looked at only when there is no shape candidate.
    return;
  }
  for (TMXTElementDrawObj* edo : FAxisCandidates) {
    const auto* axis = dynamic_cast<const TCustomAxisEDO*>(edo);
    if (axis == nullptr) continue;
    if (axis->GetSegmentCount() == 0) {
      if (axis->GetFullCurve() != nullptr) tryCurve(*axis->GetFullCurve());
      continue;
    }
    for (int i = 0; i < axis->GetSegmentCount(); ++i)
      if (auto segment = axis->GetSegment(i)) tryCurve(*segment);
  }
}

// On failure the output arguments are left as they were, so callers must test the result before
// reading them.
bool TMXTSnapEDOPointProvider::FindSnapPoint(const geom::THVNPoint3d& cursor,
                                             geom::THVNPoint3d& snapPt, double pickDistance,
                                             geom::THVNPoint3d& adjustedPt, int& n,
                                             std::int64_t& m) {
  if (!IsActive()) return false;
  BuildCursorFeet(cursor);
  const TMXTSnapPoint* winner = nullptr;
  for (const auto* list : {&FCursorFeet, &FPoints}) {
    for (const auto& point : *list) {
      // The first point within the distance wins, not the nearest, so list order sets the
      // priority: cursor feet, then points in the order they were added. A point at exactly
      // pickDistance still counts.
      if (Hvncommon2d::CompareValue(SnapPlanDistance(point.Point, cursor), pickDistance) <= 0) {
        winner = &point;
        break;
      }
    }
    if (winner != nullptr) break;
  }
  bool found = false;
  if (winner != nullptr) {
    snapPt = adjustedPt = {winner->Point.X, winner->Point.Y, cursor.Z};
    n = 0;
    m = 0;
    found = true;
    double dx = 0, dy = 0;
    // The callback's offset goes into adjustedPt only, so the caller can still see the true snap
    // position in snapPt.
    if (FOnAdjust && FOnAdjust(dx, dy)) {
      adjustedPt.X += dx;
      adjustedPt.Y += dy;
    }
  }
  // Highlighting uses its own range and picks the nearest point, so the marked point may differ
  // from the one returned, and one may be marked when nothing is returned.
  HighlightNearest(cursor);
  if (!found && (FIntersectEnabled || SnapHasKind(FSnapKinds, kSnapIntersection))) {
    // Starts near the largest double so that the first intersection in reach replaces it. Here the
    // nearest one is taken, and the adjusting callback is not asked.
    double best = 1.7e308;
    const TMXTSnapPoint* nearest = nullptr;
    for (const auto& point : FIntersections) {
      const double distance = SnapPlanDistance(point.Point, cursor);
      if (Hvncommon2d::CompareValue(distance, pickDistance) > 0) continue;
      n = 0;
      m = 0;
      if (distance < best) {
        best = distance;
        nearest = &point;
      }
      if (Hvncommon2d::SameValue(best, 0)) break;
    }
    if (nearest != nullptr) {
      snapPt = adjustedPt = {nearest->Point.X, nearest->Point.Y, cursor.Z};
      found = true;
    }
  }
  return found;
}

void TMXTSnapEDOPointProvider::HighlightNearest(const geom::THVNPoint3d& cursor) {
  // Clears the old highlight throughout the list while searching, so at most one point of it is
  // marked afterwards. A point at exactly the highlight range is not taken.
  const auto scan = [&](TMXTSnapEDOPointDynArray& list, double& distance) -> TMXTSnapPoint* {
    TMXTSnapPoint* nearest = nullptr;
    distance = 0;
    for (auto& point : list) {
      point.Highlighted = false;
      const double d = SnapPlanDistance(point.Point, cursor);
      if (!(d < FHighlightRange)) continue;
      if (nearest == nullptr || d < distance) {
        nearest = &point;
        distance = d;
      }
    }
    return nearest;
  };
  double pointDistance = 0, intDistance = 0, footDistance = 0;
  if (TMXTSnapPoint* point = scan(FPoints, pointDistance)) {
    TMXTSnapPoint* intersection = scan(FIntersections, intDistance);
    // An intersection must be closer by more than the tolerance to beat a point: at 3 against 4 it
    // wins, at 4 against 4 the point does. FOnHighlight is called for points and cursor feet, not
    // for intersections.
    if (intersection == nullptr || !Hvncommon2d::LessThan(intDistance, pointDistance)) {
      point->Highlighted = true;
      if (FOnHighlight) FOnHighlight(*point);
    } else {
      intersection->Highlighted = true;
    }
    return;
  }
  if (TMXTSnapPoint* intersection = scan(FIntersections, intDistance)) {
    intersection->Highlighted = true;
    return;
  }
  // Cursor feet are marked only when neither a point nor an intersection is in range, the reverse
  // of their first place in FindSnapPoint.
  if (TMXTSnapPoint* foot = scan(FCursorFeet, footDistance)) {
    foot->Highlighted = true;
    if (FOnHighlight) FOnHighlight(*foot);
  }
}

}  // namespace mxt
