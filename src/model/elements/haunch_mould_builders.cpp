/*
 * Builds the extra solids that go with line-shaped elements: haunch wedges on a beam's top or
 * bottom, and brick moulds around strip foundation units and beams. A haunch is first collected
 * from the shape as a segment with elevation, depth and tilt, then made as a wedge, and last
 * turned to suit the beam's slope. The foundation moulds are rings extruded around a plan outline
 * or walls swept along the axis. The beam moulds place a thin band against each chosen side of the
 * section and sweep it along a shifted copy of the left or right line. Section polygons are turned
 * counter-clockwise first, because the edge directions and index steps depend on it.
 */
#include "model/elements/haunch_mould_builders.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/str_utils.h"
#include "geom/offset.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "geom/solid_constructors.h"
#include "model/core/common_utils.h"
#include "model/core/edo_materials.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {

using geom::kTolerance;

// One tolerance serves lengths, elevations and angles in radians alike.
bool Same(double a, double b) {
  return std::abs(a - b) <= kTolerance;
}

// Brings an angle into the range from 0 up to 2 pi, so -pi/2 becomes 3 pi/2. A value within
// tolerance of a full turn becomes 0; otherwise an edge pointing a hair below the X axis would not
// compare equal to direction 0.
double NormalizeAngle(double a) {
  a = std::fmod(a, geom::kTwoPi);
  if (a < 0) a += geom::kTwoPi;
  if (Same(a, geom::kTwoPi)) a = 0;
  return a;
}

double EdgeAngle(const geom::THVNPolygon2d& polygon, int i) {
  return NormalizeAngle(polygon.GetEdge(i)->StartDirection().Angle());
}

bool IsStraightEdge(const geom::THVNPolygon2d& polygon, int i) {
  const int n = polygon.Count();
  // The double modulo wraps negative indices too: with n = 6, index -1 reads vertex 5.
  return !polygon.Vertex(((i % n) + n) % n).IsArc();
}

std::unique_ptr<geom::THVNPolyhedron3d> HaunchSolid(geom::THVNPolyhedron3d&& body) {
  return std::make_unique<geom::THVNPolyhedron3d>(std::move(body));
}

// Works on a clone, so the caller's curve is untouched. A failed offset gives null, which callers
// have to test.
std::unique_ptr<geom::THVNCustomLine2d> OffsetCopy(const geom::THVNCustomLine2d& curve, double d) {
  auto copy = curve.Clone();
  if (!geom::THVNOffsetFunc2d::Offset(*copy, d)) return nullptr;
  return copy;
}

}  // namespace

// ---- haunches ----

double TMXTHaunchedBeamPolyhedronBuilder::InterpolateElev(double startValue, double endValue,
                                                          double length, double p) {
  // A zero length returns the start value instead of dividing by it. Otherwise p is a distance
  // along the axis: from 3000 to 3600 over 6000, p = 2000 gives 3200. A p outside the axis is
  // extrapolated, not clamped.
  if (Same(p, 0) || Same(endValue - startValue, 0) || Same(length, 0)) return startValue;
  return startValue + p * (endValue - startValue) / length;
}

double TMXTHaunchedBeamPolyhedronBuilder::ArcSlopeAllowance(const TMXTLineShape& shape) {
  const auto* axis = shape.GetLine();
  const double startTop = shape.GetStartPtTopElev();
  const double endTop = shape.GetEndPtTopElev();
  // Straight or level beams need no allowance, and BuildHaunchPrism takes 0 as the sign to leave
  // the wedge as it is.
  if (!axis || !axis->IsArc() || Same(startTop, endTop)) return 0;
  const double r = static_cast<const geom::THVNArc2d&>(*axis).Radius();
  const double length = axis->Length();
  // A degenerate arc gets the minimum allowance, before radius and length are used as divisors.
  if (r <= kTolerance || length <= kTolerance) return 20;
  const double sweep = length / r;
  // The height change per radian. Its sign does not matter, as it is squared below.
  const double rise = (startTop - endTop) / sweep;
  // The ratio of the sloping arc's length to its plan length. With radius 3000, plan length 6000
  // and a height difference of 4500, the sweep is 2, rise is 2250 and k is 3750 / 3000 = 1.25. A
  // section 600 high then gives 600 * 0.25 = 150, while a gentle slope falls back to 20.
  const double k = std::sqrt(r * r + rise * rise) / r;
  double h = 0;
  if (const auto* section = shape.GetSection(); section && section->GetCount() > 0) {
    const auto box = section->Box();
    h = box.Y2 - box.Y1;
  }
  return std::max(20.0, h * (k - 1));
}

std::vector<TMXTHaunchedPoly3dInfo> TMXTHaunchedBeamPolyhedronBuilder::CollectHaunches(
    const TMXTLineShape& shape, bool upward) {
  std::vector<TMXTHaunchedPoly3dInfo> result;
  const auto* list = shape.GetHaunchInfos();
  const auto* axis = shape.GetLine();
  if (!list || !axis) return result;
  const double startTop = shape.GetStartPtTopElev(), startBottom = shape.GetStartPtBottomElev();
  const double endTop = shape.GetEndPtTopElev(), endBottom = shape.GetEndPtBottomElev();
  const double length = axis->Length();
  for (const auto& haunch : *list) {
    const IBeamHaunchedInfo* info = haunch.get();
    // A haunch without a positive length and depth has no body and is dropped.
    if (!info || info->GetFirstSize() <= 0 || info->GetSecondSize() <= 0) continue;
    TMXTHaunchedPoly3dInfo item;
    const double p = info->GetPosition();
    // The elevation comes from the face carrying the haunch, the tilt from the other face.
    if (upward) {
      item.Elevation = InterpolateElev(startTop, endTop, length, p);
      // A beam too short to divide by is treated as level.
      item.Angle = length > kTolerance ? -std::atan((endBottom - startBottom) / length) : 0;
    } else {
      item.Elevation = InterpolateElev(startBottom, endBottom, length, p);
      item.Angle = length > kTolerance ? -std::atan((endTop - startTop) / length) : 0;
    }
    item.Depth = info->GetSecondSize();
    // The flag tells on which side of Position the haunch lies. With Position 2000 and a first
    // size of 500, Side 0 covers 1500 to 2000 and Side 1 covers 2000 to 2500 along the axis.
    if (info->GetFlag() != 0) {
      item.Side = 0;
      item.Segment = geom::THVNPositionFunc2d::SubSeg(*axis, p - info->GetFirstSize(), p);
    } else {
      item.Side = 1;
      item.Segment = geom::THVNPositionFunc2d::SubSeg(*axis, p, p + info->GetFirstSize());
    }
    if (!item.Segment) continue;  // the haunch lies off the axis
    item.ArcAllowance = ArcSlopeAllowance(shape);
    result.push_back(std::move(item));
  }
  return result;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTHaunchedBeamPolyhedronBuilder::BuildHaunchPrism(
    const TMXTHaunchedPoly3dInfo& info, bool upward, double width, double axisOffset,
    std::uint8_t flag) {
  double g = info.Elevation;
  // On a sloping arc the wedge is raised by the allowance and made 10 wider. Moving the axis
  // offset by half of that spreads the extra width evenly, 5 to each side.
  if (info.ArcAllowance > 0) {
    g += info.ArcAllowance;
    width += 10;
    axisOffset += 5;
  }
  // With g = 3000 and a depth of 200, an upward haunch spans 3000 to 3200 and a downward one 2800
  // to 3000.
  const double high = upward ? g + info.Depth : g;
  const double low = upward ? g : g - info.Depth;
  // Full depth at Position, none at the segment's other end.
  if (info.Side == 0)
    return HaunchSolid(
        geom::MakeLineWall(*info.Segment, width, axisOffset, g, g, low, high, flag != 0));
  // Side 1 begins at Position, so the deep pair of levels comes first; Side 0 ends there and
  // passes the flat pair g, g first.
  return HaunchSolid(
      geom::MakeLineWall(*info.Segment, width, axisOffset, low, high, g, g, flag != 0));
}

// Turns the wedge about a horizontal line that crosses the beam at right angles through the pivot.
// On a curved axis the direction is therefore taken at the pivot itself.
void TMXTHaunchedBeamPolyhedronBuilder::TiltHaunchSolid(const geom::THVNCustomLine2d& axis,
                                                        const geom::THVNVector2d& pivot,
                                                        double angle, double elevation,
                                                        geom::THVNPolyhedron3d& solid) {
  if (Same(angle, 0)) return;
  const auto d = axis.DirectionAt(pivot).RotateHalfPi().Normal();
  solid.Rotate(geom::THVNPoint3d(pivot, elevation), geom::THVNPoint3d(d.X, d.Y, 0), std::cos(angle),
               std::sin(angle));
}

TPolyhedronList TMXTHaunchedBeamPolyhedronBuilder::BuildHaunchSolids(const TMXTLineShape& shape,
                                                                     bool upward,
                                                                     std::uint8_t flag) {
  TPolyhedronList solids;
  if (shape.GetHaunchCount() <= 0 || !shape.GetLine()) return solids;
  auto haunches = CollectHaunches(shape, upward);
  for (const auto& info : haunches) {
    auto solid = BuildHaunchPrism(info, upward, shape.GetWidth(), shape.GetAxisOffset(), flag);
    // The pivot is the segment's end at Position, where the wedge is deepest. Segment can be
    // dereferenced here because CollectHaunches drops haunches without one. The tilt uses the
    // elevation without the arc allowance.
    const auto pivot = info.Side == 1 ? info.Segment->StartPt() : info.Segment->EndPt();
    TiltHaunchSolid(*shape.GetLine(), pivot, info.Angle, info.Elevation, *solid);
    solids.push_back(std::move(solid));
  }
  return solids;
}

TPolyhedronList TMXTHaunchedBeamPolyhedronBuilder::BuildBeamHaunches(const TMXTLineShape& shape,
                                                                     std::uint8_t flag) {
  // These haunches hang from the beam's bottom face and take their tilt from the top.
  return BuildHaunchSolids(shape, false, flag);
}

TPolyhedronList TMXTHaunchedBeamPolyhedronBuilder::BuildFDBeamHaunches(const TMXTLineShape& shape,
                                                                       std::uint8_t flag) {
  // These haunches rise from the beam's top face and take their tilt from the bottom.
  return BuildHaunchSolids(shape, true, flag);
}

// ---- strip foundation unit moulds ----

std::unique_ptr<geom::THVNPolyhedron3d> TMXTStripUnitBrickMoldBuilder::BuildRingMould(
    std::int32_t thickness, std::int32_t height, double base, const geom::THVNPolygon2d& plan,
    std::uint8_t flag) {
  geom::THVNPolygon2d inner = plan;
  geom::THVNPolygon2d outer;
  std::vector<int> edgeMap;
  // One distance per edge, all equal, so the ring has the same thickness all round.
  const std::vector<double> distances(static_cast<std::size_t>(inner.Count()), thickness);
  // Two vertices can be enough, since arcs between them may enclose an area. A plan that encloses
  // nothing, or cannot be offset, gives an empty solid rather than null, so callers can store the
  // result unchecked.
  if (std::abs(inner.Area()) <= kTolerance || inner.Count() < 2 ||
      !geom::THVNOffsetFunc2d::Offset(inner, distances, outer, edgeMap))
    return std::make_unique<geom::THVNPolyhedron3d>();
  // The outer boundary counter-clockwise, the inner one clockwise: a ring.
  if (outer.IsClockwise()) outer.Reverse();
  if (!inner.IsClockwise()) inner.Reverse();
  geom::THVNMultiPolygon2d ring;
  ring.Add(outer);
  ring.Add(inner);
  return HaunchSolid(geom::MakePrism(ring, base, height, flag != 0));
}

TPolyhedronList TMXTStripUnitBrickMoldBuilder::BuildSectionMould(
    const std::string& sectionInfo, std::int32_t thickness, double base,
    const geom::THVNCustomLine2d& /*axis*/, const geom::THVNPolygon2d& plan, std::uint8_t flag) {
  TPolyhedronList solids;
  const auto info = MXTCommonUtils::ParseSectionInfo(sectionInfo);
  const int kind = info.Id;
  // Reads a parameter by name for this section kind; text that is no number counts as 0.
  const auto real = [&](const char* name) {
    std::string v;
    MXTEDOCommon::GetSectionParam(info.Part4, name, kind, v);
    return base::StrToFloatDef(base::Trim(v), 0);
  };
  const auto integer = [&](const char* name) {
    std::string v;
    MXTEDOCommon::GetSectionParam(info.Part4, name, kind, v);
    return base::StrToIntDef(base::Trim(v), 0);
  };
  double height = 0;
  // The kind decides which heights make up the mould. For 103 and 139, h1 is added only when a and
  // b agree: h2 = 300 and h1 = 200 give 500 then, and 300 otherwise. Kind 137 treats h1 + h2 the
  // same way on top of h3. Kind 6 with unequal a and b, like an unlisted kind, gives no mould.
  switch (kind) {
    case 6:
      if (!Same(real("b"), real("a"))) return solids;
      height = real("h");
      break;
    case 103:
    case 139:
      height = real("h2") + (integer("b") == integer("a") ? real("h1") : 0);
      break;
    case 137:
      height = real("h3") + (integer("B") == integer("A") ? real("h1") + real("h2") : 0);
      break;
    case 138:
    case 171:
      height = real("h3");
      break;
    default:
      return solids;
  }
  solids.push_back(
      BuildRingMould(thickness, static_cast<std::int32_t>(std::lround(height)), base, plan, flag));
  return solids;
}

// Goes over the section's bottom edges and moulds the upright sides that rise from their ends.
// Equal sides are closed into one ring; unequal ones get a wall each. ringMade reports whether at
// least one ring was added.
TPolyhedronList TMXTStripUnitBrickMoldBuilder::BuildSideMoulds(
    const geom::THVNPolygon2d& section, double& centreX, const geom::THVNCustomLine2d& axis,
    std::int32_t thickness, double base, bool& ringMade, std::uint8_t flag,
    const geom::THVNCustomLine2d* q, const geom::THVNCustomLine2d* p) {
  TPolyhedronList solids;
  ringMade = false;
  geom::THVNPolygon2d poly = section;
  // Counter-clockwise order makes an underside run at angle 0, with the left side coming down
  // before it and the right side going up after it.
  if (poly.IsClockwise()) poly.Reverse();
  const int n = poly.Count();
  if (n < 3) return solids;
  const double minY = poly.Box().Y1;
  const double t = thickness;
  const auto edgeLength = [&](int i) { return poly.GetEdge(i)->Length(); };
  for (int i = 0; i < n; ++i) {
    if (!Same(EdgeAngle(poly, i), 0)) continue;
    const auto e = poly.GetEdge(i);
    // The lowest point of the section sits at base. With base -2000, an edge 300 higher starts at
    // -1700.
    const double elev = base + (e->StartPt().Y - minY);
    const int before = (i + n - 1) % n, after = (i + 1) % n;
    // A side counts only if it is straight and upright; a curved or sloping neighbour gives 0 and
    // gets no wall.
    const double leftRise =
        IsStraightEdge(poly, before) && Same(EdgeAngle(poly, before), 1.5 * geom::kPi)
            ? edgeLength(before)
            : 0;
    const double rightRise =
        IsStraightEdge(poly, after) && Same(EdgeAngle(poly, after), geom::kHalfPi)
            ? edgeLength(after)
            : 0;
    if (leftRise != 0 && rightRise != 0 && Same(leftRise, rightRise)) {
      // centreX is the section's X that lies on the axis, so this shifts the axis to the left end
      // of the edge.
      auto m = OffsetCopy(axis, e->StartPt().X - centreX);
      if (!m) continue;
      geom::THVNPolygon2d band;
      // The band is laid out from the longer of the two given side lines, moved onto the path m.
      // The sign of the shift differs because p serves the right side and q the left, as in the
      // walls below.
      if (flag != 0 && p && q) {
        const bool pLonger = p->Length() >= q->Length();
        const auto& longer = pLonger ? *p : *q;
        const double d = geom::THVNPositionFunc2d::DistanceTo(longer.StartPt(), *m);
        auto copy = OffsetCopy(longer, pLonger ? -d : d);
        if (copy) band = geom::THVNPolygon2d::BandPolygon(*copy, e->Length(), 0, flag != 0);
      } else {
        band = geom::THVNPolygon2d::BandPolygon(*m, e->Length(), 0, flag != 0);
      }
      solids.push_back(BuildRingMould(thickness, static_cast<std::int32_t>(std::lround(leftRise)),
                                      elev, band, flag));
      ringMade = true;
      // The ring already covers both sides, so the separate walls must be skipped.
      continue;
    }
    if (rightRise > 0) {
      geom::THVNMultiPolygon2d profile;
      // The right wall lies from 0 to t across its path, outside the section, and the left wall
      // below from -t to 0. Both stand on the path and reach as high as their side.
      profile.Add(geom::THVNPolygon2d::FromBox({0, 0, t, rightRise}));
      // With the flag set, a given side line replaces the shifted axis. If the shift fails, only
      // this wall is left out.
      auto path = flag != 0 && p ? p->Clone() : OffsetCopy(axis, e->EndPt().X - centreX);
      if (path)
        solids.push_back(
            HaunchSolid(geom::MakeSweep(profile, *path, {0, 0}, elev, elev, flag != 0)));
    }
    if (leftRise > 0) {
      geom::THVNMultiPolygon2d profile;
      profile.Add(geom::THVNPolygon2d::FromBox({-t, 0, 0, leftRise}));
      auto path = flag != 0 && q ? q->Clone() : OffsetCopy(axis, e->StartPt().X - centreX);
      if (path)
        solids.push_back(
            HaunchSolid(geom::MakeSweep(profile, *path, {0, 0}, elev, elev, flag != 0)));
    }
  }
  return solids;
}

// ---- beam moulds ----

double TMXTBeamBrickMoldBuilder::VertexTurnAngle(const geom::THVNPolygon2d& polygon, int i) {
  const auto before = polygon.GetEdge(i - 1)->StartDirection();
  const auto here = polygon.GetEdge(i)->StartDirection();
  return NormalizeAngle(here.Angle() - before.Angle());
}

// An L has six corners, five outer right angles and one inner. index receives the inner corner,
// but it can also be set when the result is false, so test the result first. The polygon must run
// counter-clockwise, or the two kinds of corner swap.
bool TMXTBeamBrickMoldBuilder::IsLSection(const geom::THVNPolygon2d& polygon, int& index) {
  index = -1;
  if (polygon.Count() != 6) return false;
  int quarter = 0, reflex = 0;
  for (int i = 0; i < 6; ++i) {
    const double a = VertexTurnAngle(polygon, i);
    if (Same(a, geom::kHalfPi)) {
      ++quarter;
    } else if (Same(a, 1.5 * geom::kPi)) {
      ++reflex;
      index = i;
    }
  }
  if (quarter != 5 || reflex != 1) return false;
  // The edge leaving the inner corner must be parallel to an axis, because BuildBeamBrickMoulds
  // tells four cases apart by its direction.
  const double d = EdgeAngle(polygon, index);
  return Same(d, 0) || Same(d, geom::kHalfPi) || Same(d, geom::kPi) || Same(d, 1.5 * geom::kPi);
}

int TMXTBeamBrickMoldBuilder::FirstLeftHorizontalEdge(const geom::THVNPolygon2d& polygon) {
  const double minX = polygon.Box().X1;
  for (int i = 0; i < polygon.Count(); ++i) {
    const auto edge = polygon.GetEdge(i);
    if (Same(edge->StartPt().X, minX) && Same(edge->StartPt().Y, edge->EndPt().Y)) return i;
  }
  // The same value is returned when edge 0 itself qualifies, so a caller cannot tell that nothing
  // was found.
  return 0;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTBeamBrickMoldBuilder::BuildMouldPiece(
    const geom::THVNCustomLine2d& path, const geom::THVNCustomLine2d& profileLine, int cornerSide,
    double width1, double width2, double elevation1, double elevation2, std::uint8_t flag) {
  geom::THVNMultiPolygon2d profile;
  profile.Add(geom::THVNPolygon2d::BandPolygon(profileLine, width1, width2));
  const auto box = profile.Box();
  // The band hangs from the path by a top corner: by the right one for side 0, so it lies to the
  // left of the path, and by the left one otherwise. Callers pair side 0 with widths t, t and side
  // 1 with t, 0; keep these together.
  const geom::THVNVector2d corner =
      cornerSide == 0 ? geom::THVNVector2d(box.X2, box.Y2) : geom::THVNVector2d(box.X1, box.Y2);
  return HaunchSolid(geom::MakeSweep(profile, path, corner, elevation1, elevation2, flag != 0));
}

TPolyhedronList TMXTBeamBrickMoldBuilder::BuildBeamBrickMoulds(
    const geom::THVNCustomLine2d& left, const geom::THVNCustomLine2d& right, std::int32_t thickness,
    std::uint8_t flag, const geom::THVNMultiPolygon2d& section, const std::string& sectionInfo,
    std::int32_t sectionType, double e1, double e2) {
  TPolyhedronList solids;
  if (section.GetCount() == 0) return solids;
  const double t = thickness;
  const auto box = section.Box();
  // Only the first polygon is searched for edges, while the box sides used by the default moulds
  // come from the whole section.
  geom::THVNPolygon2d poly = section.GetItems(0);
  if (poly.IsClockwise()) poly.Reverse();

  const geom::THVNLine2d leftSide(geom::THVNVector2d(box.X1, box.Y1),
                                  geom::THVNVector2d(box.X1, box.Y2));
  const geom::THVNLine2d rightSide(geom::THVNVector2d(box.X2, box.Y1),
                                   geom::THVNVector2d(box.X2, box.Y2));
  const auto edge = [&](int i) { return poly.GetEdge(i); };
  // A path copy: offset sideways by d, then (extended) forwards by u and backwards by -u.
  const auto pathOf = [&](const geom::THVNCustomLine2d& base, double d, bool extended, double u) {
    auto copy = OffsetCopy(base, d);
    if (copy && extended) {
      copy->ExtendForward(u);
      copy->ExtendBack(-u);
    }
    return copy;
  };
  const auto add = [&](const std::unique_ptr<geom::THVNCustomLine2d>& path,
                       const geom::THVNCustomLine2d& profile, int corner, double a, double b,
                       double w1, double w2) {
    // A path that could not be offset costs only its own piece; the others are still built.
    if (!path) return;
    solids.push_back(BuildMouldPiece(*path, profile, corner, w1, w2, a, b, flag));
  };
  // Two moulds over the full height of the section's box, used whenever no stepped form is
  // recognised.
  const auto defaults = [&]() {
    add(left.Clone(), leftSide, 0, e1, e2, t, t);
    add(right.Clone(), rightSide, 1, e1, e2, t, 0);
  };

  if (sectionType == 3) {
    const auto info = MXTCommonUtils::ParseSectionInfo(sectionInfo);
    const auto param = [&](int i) {
      std::string v;
      MXTEDOCommon::GetDelimitedItemValue(info.Part4, i, v);
      return base::StrToFloat(base::Trim(v));
    };
    const int type = info.Id;
    if (type != 82 && type != 83 && type != 86) {
      defaults();
      return solids;
    }
    const int k = FirstLeftHorizontalEdge(poly);
    const double lambda = left.Length();
    const double slope = lambda > kTolerance ? std::atan((e2 - e1) / lambda) : 0;
    if (type == 82) {
      const double m = param(0), l = param(1);
      // A lower wall starts l below the top, measured square to the sloping beam, so its path
      // drops by ld and slides forwards by u. With a rise of 3000 over 4000, sin is 0.6 and cos
      // 0.8, so l = 500 gives u = 300 and ld = 400. On a level beam u is 0 and ld equals l.
      const double u = l * std::sin(slope), ld = l * std::cos(slope);
      add(left.Clone(), *edge(k - 1), 0, e1, e2, t, t);
      // The upper right wall is placed from the left line, m away, whereas the lower right wall
      // below follows the right line.
      add(pathOf(left, m, false, 0), *edge(k + 3), 1, e1, e2, t, 0);
      add(pathOf(right, 0, true, u), *edge(k + 1), 1, e1 - ld, e2 - ld, t, 0);
    } else if (type == 83) {
      const double l = param(0), m = param(1), m2 = param(4);
      const double u = l * std::sin(slope), ld = l * std::cos(slope);
      add(left.Clone(), *edge(k - 3), 0, e1, e2, t, t);
      add(pathOf(left, m, true, u), *edge(k - 1), 0, e1 - ld, e2 - ld, t, t);
      add(right.Clone(), *edge(k + 3), 1, e1, e2, t, 0);
      add(pathOf(right, -m2, true, u), *edge(k + 1), 1, e1 - ld, e2 - ld, t, 0);
    } else {
      // The upper walls stand m in from either side line at the full elevation; the lower ones
      // keep to the side lines and start l further down.
      const double l = param(1), m = param(2);
      const double u = l * std::sin(slope), ld = l * std::cos(slope);
      add(pathOf(left, m, false, 0), *edge(k - 3), 0, e1, e2, t, t);
      add(pathOf(left, 0, true, u), *edge(k - 1), 0, e1 - ld, e2 - ld, t, t);
      add(pathOf(right, -m, false, 0), *edge(k + 3), 1, e1, e2, t, 0);
      add(pathOf(right, 0, true, u), *edge(k + 1), 1, e1 - ld, e2 - ld, t, 0);
    }
    return solids;
  }

  int o = -1;
  // The index o is only used after IsLSection has confirmed it.
  if (sectionType != 2 || !IsLSection(poly, o)) {
    defaults();
    return solids;
  }
  const auto len = [&](int i) { return edge(i)->Length(); };
  // The direction of the edge leaving the inner corner tells which corner of the box is cut away.
  const double notch = EdgeAngle(poly, o);
  if (Same(notch, 0)) {
    // Lower right corner cut away: l is the height of the right side above the cut and m the cut's
    // width, so the lower right wall runs m inside the right line.
    const double l = len((o + 1) % 6), m = len(o);
    auto v = pathOf(right, -m, false, 0);
    // An offset arc differs in length from its original, so the slope is measured on the shifted
    // path. If the shift failed, the slope is 0 and add skips that piece.
    const double lambda = v ? v->Length() : 0;
    const double slope = lambda > kTolerance ? std::atan((e2 - e1) / lambda) : 0;
    const double u = l * std::sin(slope), ld = l * std::cos(slope);
    // Done here rather than in pathOf, because u depends on the length of the path before it is
    // moved.
    if (v) v->ExtendForward(u), v->ExtendBack(-u);
    add(left.Clone(), leftSide, 0, e1, e2, t, t);
    add(v, *edge(o - 1), 1, e1 - ld, e2 - ld, t, 0);
    add(right.Clone(), *edge(o + 1), 1, e1, e2, t, 0);
  } else if (Same(notch, geom::kPi)) {
    // Upper left corner cut away: the upper left wall stands m inside the left line at full
    // elevation, and the lower one follows the left line, starting l down.
    const double l = len(o - 1), m = len(o);
    auto v = pathOf(left, m, false, 0);
    const double lambda = v ? v->Length() : 0;
    const double slope = lambda > kTolerance ? std::atan((e2 - e1) / lambda) : 0;
    const double u = l * std::sin(slope), ld = l * std::cos(slope);
    add(right.Clone(), rightSide, 1, e1, e2, t, 0);
    add(v, *edge(o - 1), 0, e1, e2, t, t);
    add(pathOf(left, 0, true, u), *edge(o + 1), 0, e1 - ld, e2 - ld, t, t);
  } else if (Same(notch, geom::kHalfPi)) {
    // Upper right corner cut away: m is here the width of the remaining top, not of the cut, so
    // the upper right wall is placed from the left line.
    const double l = len(o), m = len((o + 1) % 6);
    const double lambda = left.Length();
    const double slope = lambda > kTolerance ? std::atan((e2 - e1) / lambda) : 0;
    const double u = l * std::sin(slope), ld = l * std::cos(slope);
    add(left.Clone(), leftSide, 0, e1, e2, t, t);
    add(pathOf(left, m, false, 0), *edge(o), 1, e1, e2, t, 0);
    add(pathOf(right, 0, true, u), *edge(o - 2), 1, e1 - ld, e2 - ld, t, 0);
  } else {
    // The remaining direction, 3 pi/2, means the lower left corner is cut away. The left side
    // above the cut is l high, and the wall below it runs m inside the left line.
    const double l = len(o - 2), m = len(o - 1);
    auto v = pathOf(left, m, false, 0);
    const double lambda = v ? v->Length() : 0;
    const double slope = lambda > kTolerance ? std::atan((e2 - e1) / lambda) : 0;
    const double u = l * std::sin(slope), ld = l * std::cos(slope);
    if (v) v->ExtendForward(u), v->ExtendBack(-u);
    add(right.Clone(), rightSide, 1, e1, e2, t, 0);
    add(v, *edge(o), 0, e1 - ld, e2 - ld, t, t);
    add(left.Clone(), *edge(o - 2), 0, e1, e2, t, t);
  }
  return solids;
}

}  // namespace mxt
