/*
 * Builds the solids of columns, tie columns, column caps and column bases, and checks how they
 * stand to walls, rooms and slabs. LoadProps evaluates the elevations first, and the checks and
 * solids then read the stored values. A column is a prism over its outline; a tie column joins to
 * it teeth shaped by the walls it meets; a cap or base is lofted from its sections and clipped to
 * the flat-topped hosts around it. Builders return null when a needed solid operation fails, which
 * callers must keep apart from an empty solid. Box queries find the neighbours throughout, so
 * boxes have to be up to date.
 */
#include "model/elements/column_elements.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "geom/transform2d.h"
#include "model/core/box_tree_service.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_materials.h"
#include "model/core/elevation_checks.h"
#include "model/core/list_wrapper.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/element_helpers.h"
#include "model/elements/foundation_elev_refs.h"
#include "model/elements/room_element.h"
#include "model/elements/wall_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

constexpr int kColumnType = 25;
constexpr int kTieColumnType = 26;
constexpr int kColumnCapType = 27;
constexpr int kColumnBaseType = 28;
// Teeth are 300 high and start every 600, which leaves a gap of 300 between one and the next.
constexpr double kToothHeight = 300;
constexpr double kToothPitch = 600;

// Boxes that merely meet do not overlap: 0 to 3000 and 3000 to 6000 share a height of 0, which is
// not above the tolerance.
bool ZOverlaps(const TMXTBox3d& a, const TMXTBox3d& b) {
  return std::min(a.MaxZ, b.MaxZ) - std::max(a.MinZ, b.MinZ) > kTol;
}

}  // namespace

// ---- column base ----

void TMXTCustomColumnEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTCustomColumnEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTCustomColumnEDO::GetBottomElev), 1);
  values->EndRegister();
}

void TMXTCustomColumnEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
}

TMXTElementTypeSet TMXTCustomColumnEDO::GetTypeSet() const {
  // Columns and tie columns are treated as one group whichever of the two asks; the element's own
  // type is added for derived classes of another type.
  TMXTElementTypeSet set{kColumnType, kTieColumnType};
  set.Include(GetElementTypeID());
  return set;
}

bool TMXTCustomColumnEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                         std::string& message) const {
  if (!TMXTCustomModelEdo::CheckPropValue(field, value, message)) return false;
  // A field falls under the elevation check by having "Elev" anywhere in its name, so a new field
  // named that way is checked as well. A null value reaches the check as an empty string.
  if (field.Name().find("Elev") == std::string::npos) return true;
  auto& self = const_cast<TMXTCustomColumnEDO&>(*this);
  return MXTEDOCommon::CheckPointElevValue(
      self.GetElevCalculator(), field.Name(), value.IsNull() ? std::string() : value.AsString(),
      FTopElev, FBottomElev, MXTElementDrawObj::GetElementTypeDescription(*this), message);
}

bool TMXTCustomColumnEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  // The bottom must lie below the top by more than the tolerance; equal elevations are reported as
  // an error too.
  if (FBottomElev < FTopElev - kTol) return true;
  MXTEDOCommon::AddEDOError(errors, MXTEDOCommon::kTopBelowBottom, this);
  return false;
}

TMXTEDOErrorSet TMXTCustomColumnEDO::CheckOwnValidity(TMXTElementDrawObj*& /*other*/) {
  std::string message;
  // A column has a single top and a single bottom, so the same pair fills both sets of arguments.
  if (MXTEDOCommon::CheckBodyHeight(message, FTopElev, FBottomElev, FTopElev, FBottomElev))
    return {};
  return OneEDOFault(kErrColumnHeight);
}

void TMXTCustomColumnEDO::CalcBox() {
  TMXTShape* shape = GetShape();
  const auto* outline = shape ? shape->GetOutline() : nullptr;
  // On either early return the stored box is left as it was. The height is not widened below,
  // because ZOverlaps relies on the true elevations.
  if (!outline || outline->GetCount() < 1) return;
  TMXTBox3d box = shape->GetBox3d(*outline);
  if (box.IsUnset()) return;
  // Widened in plan, so that walls touching the column's sides are found by box queries.
  box.MinX -= 1;
  box.MinY -= 1;
  box.MaxX += 1;
  box.MaxY += 1;
  AssignBox(box);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomColumnEDO::BuildPlainBody(bool flag) const {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return nullptr;
  // Asked for by an element that deducts it, the column stands 1 mm proud of its outline, so
  // that faces lying on the column's sides are cut through cleanly rather than left as a
  // sheet of no thickness; the stored quantities of the deducting elements carry that
  // millimetre. An outline that cannot be grown stands in as it is, and the column is listed.
  if (flag) {
    geom::THVNMultiPolygon2d grown;
    if (geom::THVNOffsetFunc2d::Offset(*outline, 1, grown) && grown.GetCount() > 0)
      *outline = std::move(grown);
    else
      ReportOffsetFailure();
  }
  // A column whose top lies below its bottom still shows between the two.
  const double bottom = std::min(FTopElev, FBottomElev);
  // With a top of 2000 and a bottom of 3000 the prism starts at 2000 and is 1000 high, so no
  // negative height is passed on.
  return OwnSolid(geom::MakePrism(*outline, bottom, std::fabs(FTopElev - FBottomElev), flag));
}

// ---- column ----

std::unique_ptr<geom::THVNPolyhedron3d> TMXTColumnEDO::Build3DBody(bool plain, double) {
  return BuildPlainBody(plain);
}

bool TMXTColumnEDO::CheckNoOverlap() {
  // Forgets the room found earlier, so that the next FindContainingRoom searches again. The
  // function returns true when no conflict is found.
  FRoomID = -1;
  const TMXTBox3d box = GetBox();
  auto own = GetOutline2d();
  for (TMXTElementDrawObj* other : ElementsInBox(*this, box)) {
    const int type = other->GetElementTypeID();
    if (type != 0 && type != 1 && type != 69) continue;
    // The box query can return walls that merely touch, because CalcBox widens the box in plan.
    // The height test and the outline comparison below make the real decision.
    if (!ZOverlaps(box, other->GetBox())) continue;
    if (auto* wall = dynamic_cast<TMXTWallEDO*>(other); wall && wall->IsVirtualWall()) continue;
    if (MXTEDOValidation::GetRelation(*this, *other)) return false;
    auto theirs = other->GetOutline2d();
    // Compares the first ring of each outline only; holes play no part.
    if (own && theirs && own->GetCount() > 0 && theirs->GetCount() > 0 &&
        static_cast<int>(
            geom::THVNPositionFunc2d::PolyPolyPosition(own->GetItems(0), theirs->GetItems(0))) == 2)
      return false;
  }
  return true;
}

void TMXTColumnEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  // The base handling comes first, since the snapping compares the previous box with the current
  // one.
  TMXTCustomColumnEDO::Changed(sender, info);
  if (CanNotify()) SnapAttachedFinishes();
}

// When the column changes its size about an unchanged centre, the attached elements of types 37
// and 38 are put onto the matching edges of the new outline. Growing from 400 by 400 to 600 by 400
// moves such a line on the left side from 200 to 300 left of the centre.
void TMXTColumnEDO::SnapAttachedFinishes() {
  const auto& values = GetPropValues();
  if (!values || !values->HasField("SectionTypeID") || values->IsNull("SectionTypeID") ||
      values->GetInteger("SectionTypeID") >= 2)
    return;
  const TMXTBox3d prev = GetPrevBox();
  // A previous box of exactly this size is taken as no previous box, besides the regular unset
  // state.
  const TMXTBox3d unset{-1, -1, -1, 1, 1, 1};
  if (prev.IsUnset() || MXTCommonUtils::SameBox3d(prev, unset)) return;
  const TMXTBox3d now = GetBox();
  const auto same = [](double a, double b) { return std::fabs(a - b) <= kTol; };
  // A shifted centre means the column was moved, or moved and resized; neither is handled here.
  if (!same((prev.MinX + prev.MaxX) / 2, (now.MinX + now.MaxX) / 2) ||
      !same((prev.MinY + prev.MaxY) / 2, (now.MinY + now.MaxY) / 2))
    return;
  // With the same centre and the same plan size there is nothing to snap, even if the height
  // changed.
  if (same(prev.MaxX - prev.MinX, now.MaxX - now.MinX) &&
      same(prev.MaxY - prev.MinY, now.MaxY - now.MinY))
    return;
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return;
  const geom::THVNPolygon2d& polygon = outline->GetItems(0);
  for (int i = 0; i < SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = GetSubEDO(i);
    if (!sub || (sub->GetElementTypeID() != 37 && sub->GetElementTypeID() != 38)) continue;
    auto* line = dynamic_cast<TMXTLineShape*>(sub->GetShape());
    if (!line || !line->GetLine()) continue;
    const geom::THVNCustomLine2d& current = *line->GetLine();
    for (int e = 0; e < polygon.GetEdgeCount(); ++e) {
      auto edge = polygon.GetEdge(e);
      // A straight line is matched with straight edges and an arc with arcs. The first edge that
      // fits is taken.
      if (!edge || edge->IsArc() != current.IsArc()) continue;
      if (edge->IsArc()) {
        const auto* a = dynamic_cast<const geom::THVNArc2d*>(edge.get());
        const auto* b = dynamic_cast<const geom::THVNArc2d*>(&current);
        // Arcs are told apart by the way they turn, straight edges by their direction. Opposite
        // sides of a rectangle run in opposite directions, so a line finds its own side and not
        // the one facing it.
        if (!a || !b || a->Clockwise() != b->Clockwise()) continue;
      } else if (!geom::THVNPositionFunc2d::IsSameDirection(*edge, current,
                                                            geom::kParallelTolerance)) {
        continue;
      }
      line->SetLine(std::move(edge));  // notifies the finish of its new line
      // The loop has to end here: edge has been moved from, and current refers to the line that
      // was just replaced.
      break;
    }
  }
}

void TMXTColumnEDO::Delete(int flag) {
  std::vector<TMXTRoomEDO*> rooms;
  // The rooms are gathered before the column itself is deleted, while it can still be used to find
  // them. A room already deleted by then is passed over.
  MXTRoomElements::CollectRoomsOfEDO(this, rooms, 0, 1);
  for (TMXTRoomEDO* room : rooms)
    if (room && !room->IsDeleted()) room->Delete(0);
  TMXTCustomColumnEDO::Delete(flag);
}

std::int32_t TMXTColumnEDO::FindContainingRoom() {
  // -1 means not searched yet and -2 searched without finding a room. Both outcomes of a search
  // are kept, so repeated calls cost nothing until the value is set back to -1.
  if (FRoomID != -1) return FRoomID;
  const TMXTBox3d box = GetBox();
  auto own = GetOutline2d();
  std::int32_t found = -2;
  for (TMXTElementDrawObj* other : ElementsInBox(*this, box)) {
    if (other->GetElementTypeID() != ett::Room || other->GetFloorID() != GetFloorID()) continue;
    if (!ZOverlaps(box, other->GetBox())) continue;
    auto room = other->GetOutline2d();
    if (!own || !room || own->GetCount() == 0 || room->GetCount() == 0) continue;
    // Only the room's first ring is used, so a hole in the room's outline does not keep the column
    // from being found inside it.
    geom::THVNMultiPolygon2d first;
    first.Add(room->GetItems(0));
    if (static_cast<int>(
            geom::THVNPositionFunc2d::PolyMultiPolyPosition(own->GetItems(0), first)) != 1)
      continue;
    // Where several rooms qualify the smallest ID wins, which makes the answer independent of the
    // order of the box query: rooms 57 and 42 give 42.
    if (found < 0 || other->GetEDOID() < found) found = other->GetEDOID();
  }
  FRoomID = found;
  return FRoomID;
}

// ---- tie column ----

void TMXTTieColumnEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomColumnEDO::CacheProps(propValues);
  // Without property values the earlier cached ones stay. A missing or empty field becomes 0; an
  // indenting width of 0 later yields no teeth.
  if (!propValues) return;
  auto integer = [&](const char* name) {
    return propValues->HasField(name) && !propValues->IsNull(name) ? propValues->GetInteger(name)
                                                                   : 0;
  };
  FType = integer("Type");
  FIndentingWidth = integer("IndentingWidth");
  FIndentingHeight = integer("IndentingHeight");
}

std::vector<double> TMXTTieColumnEDO::ToothBottoms(double bottom, double top) {
  std::vector<double> bottoms;
  // A tooth is placed only if its full height fits. From 0 to 3000 the bottoms are 0, 600, 1200,
  // 1800 and 2400; the next would end at 3300 and is left out. A range shorter than 300 has none.
  for (double z = bottom; z + kToothHeight <= top + kTol; z += kToothPitch) bottoms.push_back(z);
  return bottoms;
}

namespace {

constexpr double kQuarterPi = geom::kPi / 4;

// The wall's axis direction at a point (the tangent where an arc axis passes nearest).
geom::THVNVector2d AxisAt(const geom::THVNCustomLine2d& axis, const geom::THVNVector2d& p) {
  return axis.DirectionAt(p).Normal();
}

// True when a direction runs along the axis direction: within 45 degrees of it either way.
bool RunsAlong(const geom::THVNVector2d& axis, const geom::THVNVector2d& d) {
  // The absolute value accepts both ways along the axis. The tolerance puts a direction at exactly
  // 45 degrees outside, so a straight piece at that angle still grows a tooth.
  return std::fabs(axis.InnerProduct(d.Normal())) > std::cos(kQuarterPi) + kTol;
}

// Where the line through p along dir meets the circle, on the side the outward point lies.
std::optional<geom::THVNVector2d> AlongToCircle(const geom::THVNVector2d& p,
                                                const geom::THVNVector2d& dir,
                                                const geom::THVNVector2d& centre, double radius,
                                                const geom::THVNVector2d& outward) {
  // Solves for the distance s along dir at which p + dir * s lies on the circle; dir must have
  // unit length. With p 100 from the centre, dir pointing outward and a radius of 160, b is 100
  // and the root 160, so s is 60 or -260. The point nearer to outward is returned, here the one at
  // 60.
  const geom::THVNVector2d rel = p - centre;
  const double b = dir.InnerProduct(rel);
  const double disc = b * b - (rel.InnerProduct(rel) - radius * radius);
  // The line misses the circle, which can happen when the copy is the smaller circle of an inward
  // tooth.
  if (disc < 0) return std::nullopt;
  const geom::THVNVector2d first = p + dir * (-b + std::sqrt(disc));
  const geom::THVNVector2d second = p + dir * (-b - std::sqrt(disc));
  return first.DistanceTo(outward) <= second.DistanceTo(outward) ? first : second;
}

// The parts of an arc edge that meet the wall: inside the wall's outline and, unless the arc
// is concentric with an arc axis, facing along the wall (its radius within 45 degrees of the
// axis). Cutting at those angles keeps a round column's teeth the same however its outline's
// edges happen to start and however the wall turns.
std::vector<std::unique_ptr<geom::THVNCustomLine2d>> ArcContactPieces(
    const geom::THVNArc2d& arc, const geom::THVNMultiPolygon2d& wall,
    const geom::THVNCustomLine2d& axis) {
  using geom::THVNPositionFunc2d;
  // The arc is cut, by length along it, at its ends, where it crosses the wall's outline and at
  // the 45 degree points. Each stretch is then kept or dropped by its middle, and kept neighbours
  // become one piece. For a radius of 200 in a wall 240 thick the wall's sides cut at about 37
  // degrees; in a wall 400 thick the 45 degree points cut first.
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> pieces;
  const geom::THVNVector2d c = arc.CenterPt();
  const double r = arc.Radius();
  const auto* axisArc = dynamic_cast<const geom::THVNArc2d*>(&axis);
  const bool concentric = axisArc && axisArc->CenterPt().IsEqualTo(c);
  const geom::THVNVector2d along = AxisAt(axis, c);
  std::vector<double> cuts{0, arc.Length()};
  for (const auto& p : geom::THVNIntersectFunc2d::Intersect(arc, wall))
    cuts.push_back(THVNPositionFunc2d::LengthAtPoint(arc, p));
  // Around a shared centre the axis is always square to the radius, so a test by angle would drop
  // the whole arc. There the wall's outline alone decides.
  if (!concentric) {
    // The circle's four points at 45 degrees to the axis; those that are not on this particular
    // arc edge are skipped.
    for (double turn : {kQuarterPi, 3 * kQuarterPi, 5 * kQuarterPi, 7 * kQuarterPi}) {
      const geom::THVNVector2d p = c + along.Rotate(turn) * r;
      if (THVNPositionFunc2d::DistanceTo(p, arc) <= kTol)
        cuts.push_back(THVNPositionFunc2d::LengthAtPoint(arc, p));
    }
  }
  std::sort(cuts.begin(), cuts.end());
  // A negative value means no run is open; 0 is a valid start, at the beginning of the arc.
  double runStart = -1;
  auto close = [&](double end) {
    if (runStart >= 0)
      if (auto piece = THVNPositionFunc2d::SubSeg(arc, runStart, end))
        pieces.push_back(std::move(piece));
    runStart = -1;
  };
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    // Cuts can coincide, for example where the wall's side crosses at a 45 degree point. Such an
    // empty stretch neither ends nor starts a run.
    if (cuts[i + 1] - cuts[i] <= kTol) continue;
    // No cut lies within the stretch, so its middle speaks for the whole of it.
    const geom::THVNVector2d mid =
        THVNPositionFunc2d::PointAtLength(arc, (cuts[i] + cuts[i + 1]) / 2);
    const bool keep =
        THVNPositionFunc2d::PointPosition(mid, wall) != geom::TPointPosition::Outside &&
        (concentric || RunsAlong(along, mid - c));
    if (keep && runStart < 0) runStart = cuts[i];
    if (!keep) close(cuts[i]);
  }
  // A run still open at the end of the arc has to be closed, or its piece would be lost.
  close(cuts.back());
  return pieces;
}

// Joins arc pieces of one circle that follow each other (across the seams of the outline's
// edges) into one arc, the last onto the first when they meet there.
void JoinArcPieces(std::vector<std::unique_ptr<geom::THVNCustomLine2d>>& pieces) {
  auto joinable = [](const geom::THVNCustomLine2d& a, const geom::THVNCustomLine2d& b) {
    // Two arcs whose sweeps add up to a full turn are not joined, since the result would start and
    // end at one point and no longer define an arc.
    const auto* x = dynamic_cast<const geom::THVNArc2d*>(&a);
    const auto* y = dynamic_cast<const geom::THVNArc2d*>(&b);
    return x && y && x->Clockwise() == y->Clockwise() && x->CenterPt().IsEqualTo(y->CenterPt()) &&
           std::fabs(x->Radius() - y->Radius()) <= kTol && x->EndPt().IsEqualTo(y->StartPt()) &&
           x->SweepAngle() + y->SweepAngle() < geom::kTwoPi - 1e-6;
  };
  auto join = [](const geom::THVNCustomLine2d& a, const geom::THVNCustomLine2d& b) {
    const auto& x = static_cast<const geom::THVNArc2d&>(a);
    return std::make_unique<geom::THVNArc2d>(
        geom::THVNArc2d::FromCenter(x.CenterPt(), x.StartPt(), b.EndPt(), !x.Clockwise()));
  };
  // The index stays in place after a join, so that the longer arc can also take up the piece that
  // follows.
  for (std::size_t i = 0; i + 1 < pieces.size();) {
    if (joinable(*pieces[i], *pieces[i + 1])) {
      pieces[i] = join(*pieces[i], *pieces[i + 1]);
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
  // The size test keeps a single arc from being joined to itself.
  if (pieces.size() > 1 && joinable(*pieces.back(), *pieces.front())) {
    pieces.front() = join(*pieces.back(), *pieces.front());
    pieces.pop_back();
  }
}

// The tooth on an arc piece: the piece, its copy offset by depth away from the column, and
// the lines along the wall's axis from the piece's ends to the copy (radial ends when the arc
// is concentric with the axis, where those lines would run along the piece itself).
std::optional<geom::THVNPolygon2d> ArcTooth(const geom::THVNArc2d& piece,
                                            const geom::THVNPolygon2d& column,
                                            const geom::THVNCustomLine2d& axis, double depth) {
  const geom::THVNVector2d c = piece.CenterPt();
  const double r = piece.Radius();
  const geom::THVNVector2d mid = piece.MiddlePt();
  const geom::THVNVector2d radial = (mid - c).Normal();
  // Probes half the depth beyond the middle of the piece. If that point is outside the column, the
  // tooth grows away from the centre; on a hollow edge it grows towards it. A radius of 200 and a
  // depth of 60 give 260 or 140.
  const bool outward = geom::THVNPositionFunc2d::PointPosition(
                           mid + radial * (depth / 2), column) == geom::TPointPosition::Outside;
  const double offsetRadius = outward ? r + depth : r - depth;
  // An inward tooth as deep as the radius or deeper has no copy, so there is no tooth.
  if (offsetRadius <= kTol) return std::nullopt;
  const auto* axisArc = dynamic_cast<const geom::THVNArc2d*>(&axis);
  const bool concentric = axisArc && axisArc->CenterPt().IsEqualTo(c);
  auto copyEnd = [&](const geom::THVNVector2d& p) -> std::optional<geom::THVNVector2d> {
    const geom::THVNVector2d radialEnd = c + (p - c).Normal() * offsetRadius;
    if (concentric) return radialEnd;
    return AlongToCircle(p, AxisAt(axis, p), c, offsetRadius, radialEnd);
  };
  const auto start = copyEnd(piece.StartPt());
  const auto end = copyEnd(piece.EndPt());
  if (!start || !end || start->IsEqualTo(*end)) return std::nullopt;
  // The copy runs from the end back to the start and so turns against the piece, which is why
  // Clockwise is passed as it is here and negated in JoinArcPieces.
  const auto copy = geom::THVNArc2d::FromCenter(c, *end, *start, piece.Clockwise());
  geom::THVNPolygon2d tooth;
  // Each vertex carries the edge that leaves it: the piece's arc, the line out to the copy, the
  // copy's arc back, and the closing line.
  tooth.AddArcPoint(piece.StartPt(), piece.Kind(), r);
  tooth.AddLinePoint(piece.EndPt());
  tooth.AddArcPoint(*end, copy.Kind(), offsetRadius);
  tooth.AddLinePoint(*start);
  tooth.SetStandardOrientation();
  return tooth;
}

// True when a straight piece runs along the wall and so grows no tooth: within 45 degrees
// of the axis direction. An arc axis counts a piece as running along the wall only when it
// does so at both its ends.
bool LineRunsAlongWall(const geom::THVNCustomLine2d& piece, const geom::THVNCustomLine2d& axis) {
  const geom::THVNVector2d d = piece.StartDirection();
  const geom::THVNVector2d atStart = AxisAt(axis, piece.StartPt());
  if (!axis.IsArc()) return RunsAlong(atStart, d);
  const geom::THVNVector2d atEnd = AxisAt(axis, piece.EndPt());
  // Signed angles from the axis to the piece. Both ends must be under 45 degrees, or both over
  // 135; a piece at 30 degrees to the axis at one end and 60 at the other therefore grows a tooth.
  const double a1 = std::atan2(atStart.CrossProduct(d), atStart.InnerProduct(d));
  const double a2 = std::atan2(atEnd.CrossProduct(d), atEnd.InnerProduct(d));
  auto forward = [](double a) { return std::fabs(a) < kQuarterPi - kTol; };
  auto backward = [](double a) { return std::fabs(a) > 3 * kQuarterPi + kTol; };
  return (forward(a1) && forward(a2)) || (backward(a1) && backward(a2));
}

// The far corner of a tooth's end: from p along the wall's axis to the piece's copy moved
// depth along the unit normal n. An end where the axis runs nearly along the piece takes
// the plain offset.
geom::THVNVector2d ToothEnd(const geom::THVNCustomLine2d& axis, const geom::THVNVector2d& p,
                            const geom::THVNVector2d& n, double depth) {
  const geom::THVNVector2d a = AxisAt(axis, p);
  // The step along the axis is lengthened so that its part along n equals depth: with the axis at
  // 60 degrees to n, across is 0.5 and a depth of 60 needs a step of 120. A negative across turns
  // the step round. Below 1e-3 the step would exceed a thousand depths, hence the plain offset.
  const double across = a.InnerProduct(n);
  return p + (std::fabs(across) < 1e-3 ? n * depth : a * (depth / across));
}

// The tooth on a lone straight piece: the piece, its copy offset by depth away from the
// column's centre, ends along the wall's axis where it passes each end.
geom::THVNPolygon2d LineTooth(const geom::THVNCustomLine2d& piece, const geom::THVNVector2d& centre,
                              const geom::THVNCustomLine2d& axis, double depth) {
  const geom::THVNVector2d d = piece.StartDirection();
  // Starts with the normal on the right of the piece and turns it if it points towards the centre
  // of the column's box.
  geom::THVNVector2d n{d.Y, -d.X};
  if ((piece.MiddlePt() - centre).InnerProduct(n) < 0) n = -n;
  geom::THVNPolygon2d tooth;
  tooth.AddLinePoint(piece.StartPt());
  tooth.AddLinePoint(piece.EndPt());
  tooth.AddLinePoint(ToothEnd(axis, piece.EndPt(), n, depth));
  tooth.AddLinePoint(ToothEnd(axis, piece.StartPt(), n, depth));
  tooth.SetStandardOrientation();
  return tooth;
}

// The vertices of straight pieces that follow each other along the column's outline.
using TPieceChain = std::vector<geom::THVNVector2d>;

// Joins the straight pieces, in edge order, into chains: a piece goes on the end of a
// chain that ends where it starts, or in front of one that starts where it ends; the
// chain running up to the outline's seam is then joined to the one running on from it.
// Chains whose first edge has no length are dropped.
std::vector<TPieceChain> JoinLinePieces(const std::vector<const geom::THVNCustomLine2d*>& lines) {
  std::vector<TPieceChain> chains;
  for (const auto* piece : lines) {
    const geom::THVNVector2d start = piece->StartPt(), end = piece->EndPt();
    // The search starts with the newest chain, since pieces arrive in edge order and usually
    // continue that one.
    auto chain = std::find_if(chains.rbegin(), chains.rend(), [&](const TPieceChain& c) {
      return start.IsEqualTo(c.back()) || end.IsEqualTo(c.front());
    });
    if (chain == chains.rend()) {
      chains.push_back({start, end});
    } else if (start.IsEqualTo(chain->back())) {
      chain->push_back(end);
    } else {
      chain->insert(chain->begin(), start);
    }
  }
  // An outline may start in the middle of a contact, which splits one chain into the last and the
  // first. The shared vertex is dropped from the second part, so that it does not appear twice.
  if (chains.size() > 1 && chains.back().back().IsEqualTo(chains.front().front())) {
    TPieceChain last = std::move(chains.back());
    chains.pop_back();
    last.insert(last.end(), chains.front().begin() + 1, chains.front().end());
    chains.front() = std::move(last);
  }
  std::erase_if(chains, [](const TPieceChain& c) { return c[0].IsEqualTo(c[1]); });
  return chains;
}

// The teeth on a chain of several straight pieces. outwardRight tells on which side of the
// pieces (as the outline runs) the column is not. A closed chain gives itself and its copy
// offset by depth; an open one the band between the chain and its copy, the copy's
// segments meeting in mitres and its ends along the wall's axis as a lone piece's are.
std::vector<geom::THVNPolygon2d> ChainTeeth(const TPieceChain& chain, bool outwardRight,
                                            const geom::THVNCustomLine2d& axis, double depth) {
  std::vector<geom::THVNPolygon2d> teeth;
  // A chain holds one vertex more than it has segments. The caller passes chains of at least three
  // vertices here and gives those of two to LineTooth.
  const std::size_t segments = chain.size() - 1;
  if (chain.front().IsEqualTo(chain.back())) {
    geom::THVNPolygon2d ring;
    // The last vertex repeats the first and is left out of the ring.
    for (std::size_t i = 0; i < segments; ++i) ring.AddLinePoint(chain[i]);
    ring.SetStandardOrientation();
    geom::THVNMultiPolygon2d source, copy;
    source.Add(ring);
    if (!geom::THVNOffsetFunc2d::Offset(source, depth, copy)) return teeth;
    teeth.push_back(std::move(ring));
    for (int i = 0; i < copy.GetCount(); ++i) teeth.push_back(copy.GetItems(i));
    return teeth;
  }
  std::vector<geom::THVNLine2d> copies;
  std::vector<geom::THVNVector2d> normals;
  for (std::size_t i = 0; i < segments; ++i) {
    geom::THVNLine2d copy(chain[i], chain[i + 1]);
    const geom::THVNVector2d d = copy.StartDirection();
    // The normal and the signed offset below must choose the same side. For a piece running along
    // +X, the right-hand normal is (0, -1).
    normals.push_back(outwardRight ? geom::THVNVector2d{d.Y, -d.X} : geom::THVNVector2d{-d.Y, d.X});
    if (!geom::THVNOffsetFunc2d::Offset(copy, outwardRight ? depth : -depth)) return teeth;
    copies.push_back(copy);
  }
  geom::THVNPolygon2d tooth;
  for (const auto& p : chain) tooth.AddLinePoint(p);
  tooth.AddLinePoint(ToothEnd(axis, chain.back(), normals.back(), depth));
  // The outline has run forward along the chain, so the copy is followed backwards to close the
  // band. With the chain (0,0), (400,0), (400,300), the right side outward and a depth of 60, the
  // copies lie at y = -60 and x = 460 and meet at (460, -60).
  for (std::size_t i = segments - 1; i > 0; --i) {
    // Pieces running straight on share their copy's line; elsewhere the copies meet.
    geom::THVNVector2d p1, p2;
    const auto met =
        geom::THVNIntersectFunc2d::ExtIntersect(copies[i - 1], copies[i], kTol, p1, p2);
    tooth.AddLinePoint(met == geom::TIntersectResult::OnePoint ? p1 : copies[i].StartPt());
  }
  tooth.AddLinePoint(ToothEnd(axis, chain.front(), normals.front(), depth));
  tooth.SetStandardOrientation();
  teeth.push_back(std::move(tooth));
  return teeth;
}

}  // namespace

// Each edge of the column's first outline is cut down to its contact with the wall. Arcs get their
// teeth one by one, while straight pieces are gathered first, so that neighbours round a corner
// share one tooth.
std::vector<geom::THVNPolygon2d> TMXTTieColumnEDO::ToothOutlines(
    const geom::THVNMultiPolygon2d& column, const geom::THVNMultiPolygon2d& wall,
    const geom::THVNCustomLine2d& axis, double depth) {
  std::vector<geom::THVNPolygon2d> teeth;
  if (column.GetCount() == 0 || depth <= kTol) return teeth;
  const auto& outline = column.GetItems(0);
  const auto box = outline.Box();
  // The centre of the bounding box, used by LineTooth to tell inside from outside.
  const geom::THVNVector2d centre{(box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2};
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> pieces;
  for (int i = 0; i < outline.GetEdgeCount(); ++i) {
    auto edge = outline.GetEdge(i);
    if (!edge) continue;
    if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(edge.get());
        arc && arc->IsValidateArc()) {
      for (auto& piece : ArcContactPieces(*arc, wall, axis)) pieces.push_back(std::move(piece));
      continue;
    }
    // The contact of a straight edge is the stretch between its first two meeting points with the
    // wall's outline; with fewer than two there is no stretch to take.
    auto hits = geom::THVNIntersectFunc2d::Intersect(*edge, wall);
    if (hits.size() < 2) continue;
    if (auto piece = geom::THVNPositionFunc2d::SubSeg(*edge, hits[0], hits[1]))
      pieces.push_back(std::move(piece));
  }
  // Done before any tooth is made: a round outline drawn as several arcs would otherwise get
  // separate teeth with ends at the seams.
  JoinArcPieces(pieces);
  std::vector<const geom::THVNCustomLine2d*> lines;
  for (const auto& piece : pieces) {
    if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(piece.get())) {
      if (auto tooth = ArcTooth(*arc, outline, axis, depth)) teeth.push_back(std::move(*tooth));
    } else if (!LineRunsAlongWall(*piece, axis)) {
      // These are plain pointers into pieces, which must stay unchanged until the chains have been
      // built.
      lines.push_back(piece.get());
    }
  }
  // The pieces run the outline's way, so the side away from the column is the same for
  // every piece of a chain: right of them for a counter-clockwise outline.
  const bool outwardRight = !outline.IsClockwise();
  for (const auto& chain : JoinLinePieces(lines)) {
    if (chain.size() == 2) {
      teeth.push_back(LineTooth(geom::THVNLine2d(chain[0], chain[1]), centre, axis, depth));
    } else {
      for (auto& tooth : ChainTeeth(chain, outwardRight, axis, depth))
        teeth.push_back(std::move(tooth));
    }
  }
  return teeth;
}

// Null means that an operation failed or the column has no outline; an empty solid means that
// there are simply no teeth. Build3DBody relies on the difference.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTTieColumnEDO::BuildTeeth(bool plain) {
  auto own = GetOutline2d();
  if (!own || own->GetCount() == 0) return nullptr;
  std::unique_ptr<geom::THVNPolyhedron3d> teeth;
  TMXTShape* shape = GetShape();
  for (TMXTElementDrawObj* other : ElementsInBox(*this, GetBox())) {
    const int type = other->GetElementTypeID();
    if (type != 0 && type != 81 && type != 86) continue;
    if (other->GetStateBit2() || other->IsCastInPlace()) continue;
    if (auto* wall = dynamic_cast<TMXTWallEDO*>(other); wall && wall->IsVirtualWall()) continue;
    auto* line = dynamic_cast<TMXTCustomModelEdo*>(other);
    const auto* axisShape = MXTShapeKinds::AsLineShape(other->GetShape());
    if (!line || !axisShape || !axisShape->GetLine() || !other->GetShape() || !shape) continue;
    // Teeth fill just the height that the column and the wall share. A column from 0 to 3000 and a
    // wall from 600 to 2800 give bottoms at 600, 1200, 1800 and 2400.
    const double bottom = std::max(shape->GetBottomElev(), other->GetShape()->GetBottomElev());
    const double top = std::min(shape->GetTopElev(), other->GetShape()->GetTopElev());
    auto wallOutline = other->GetOutline2d();
    if (!wallOutline) continue;
    auto outlines = ToothOutlines(*own, *wallOutline, *axisShape->GetLine(), FIndentingWidth);
    if (outlines.empty()) continue;
    // The teeth are collected wall by wall, because each set is cut by its own wall's body. Joined
    // sooner, the teeth in one wall would be cut away by the body of another.
    std::unique_ptr<geom::THVNPolyhedron3d> layers;
    for (double z : ToothBottoms(bottom, top)) {
      for (const auto& tooth : outlines) {
        auto block = OwnSolid(geom::MakePrism(tooth, z, kToothHeight, plain));
        if (!layers) {
          layers = std::move(block);
        } else if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*layers, *block,
                                                                     geom::TBoolOp::Union, 1)) {
          return nullptr;
        }
      }
    }
    if (!layers) continue;
    // Teeth stay inside the wall: its own band (its deducted body would deduct this
    // column and ask for these teeth again).
    auto wallBody = line->Build3DBody(true, 0);
    if (!wallBody || !geom::THVNNewPolyBooleanOperator::BooleanOperate(*layers, *wallBody,
                                                                       geom::TBoolOp::Intersect, 1))
      return nullptr;
    if (!teeth) {
      teeth = std::move(layers);
    } else if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*teeth, *layers,
                                                                 geom::TBoolOp::Union, 1)) {
      return nullptr;
    }
  }
  return teeth ? std::move(teeth) : std::make_unique<geom::THVNPolyhedron3d>();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTTieColumnEDO::Build3DBody(bool plain, double) {
  auto body = BuildPlainBody(plain);
  // Under any of these conditions the column remains a plain prism, without a search for walls.
  if (!body || FNoTeeth || FType == 1 || IsLoading() || GetStateBit2()) return body;
  auto teeth = BuildTeeth(plain);
  if (!teeth) return nullptr;  // teeth that cannot be made leave no true body
  if (teeth->GetVolume() <= 0) return body;
  // Openings in the wall take their space from the teeth.
  for (TMXTElementDrawObj* other : ElementsInBox(*this, GetBox())) {
    const int type = other->GetElementTypeID();
    auto* opening = dynamic_cast<TMXTCustomModelEdo*>(other);
    // The numbers 4 to 9 are taken as the opening types. They are cut from the teeth before these
    // join the column; cutting afterwards would take material from the column itself.
    if (type < 4 || type > 9 || !opening) continue;
    auto cut = opening->Build3DBody(true, 0);
    if (cut &&
        !geom::THVNNewPolyBooleanOperator::BooleanOperate(*teeth, *cut, geom::TBoolOp::Subtract, 1))
      return nullptr;
  }
  if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *teeth, geom::TBoolOp::Union, 1))
    return nullptr;
  return body;
}

// ---- accessories ----

double TMXTColumnAccBaseEDO::Prop(const char* name) const {
  // A missing or empty property reads as 0. The same holds for the type properties, so an element
  // without one is built as kind 0.
  const auto& values = GetPropValues();
  if (!values || !values->HasField(name) || values->IsNull(name)) return 0;
  return values->GetFloat(name);
}

void TMXTColumnAccBaseEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTColumnAccBaseEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTColumnAccBaseEDO::GetBottomElev), 1);
  values->EndRegister();
}

void TMXTColumnAccBaseEDO::PlaceSection(geom::THVNPolygon2d& polygon) const {
  auto* point = dynamic_cast<TMXTPointShape*>(GetShape());
  if (!point) return;
  // The section is drawn about the origin. It is mirrored first, since the mirror line is the X
  // direction of the unturned section, then turned about the base point and moved to the insert
  // point. With base (0,0), insert point (5000,2000) and a quarter turn, the corner (200,100) goes
  // to (-100,200) and then to (4900,2200).
  const geom::THVNVector2d base = point->GetBasePoint();
  if (point->IsMirrored())
    geom::THVNMirrorFunc2d::Mirror(polygon, base, base + geom::THVNVector2d{1, 0});
  geom::THVNRotateFunc2d::Rotate(polygon, base, point->GetAngle());
  geom::THVNMoveFunc2d::Move(polygon, point->GetInsertPoint2d() - base);
  // Mirroring reverses the direction of the ring, so the standard orientation is restored before a
  // solid is built from it.
  polygon.Normalize();
  polygon.SetStandardOrientation();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTColumnAccBaseEDO::RectFrustum(double height, double z,
                                                                          double wb, double hb,
                                                                          double wt,
                                                                          double ht) const {
  // Both sections go through the same placement, so their sides stay aligned. Equal sizes give an
  // upright block, different ones a tapered body.
  auto bottom = geom::THVNPolygon2d::FromRect({0, 0}, wb, hb);
  auto top = geom::THVNPolygon2d::FromRect({0, 0}, wt, ht);
  PlaceSection(bottom);
  PlaceSection(top);
  return OwnSolid(geom::MakeConvexLoft(bottom, z, top, z + height));
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTColumnAccBaseEDO::RoundFrustum(double height, double z,
                                                                           double rb,
                                                                           double rt) const {
  // The sizes are radii, not diameters.
  auto bottom = geom::THVNPolygon2d::FromCircle({0, 0}, rb);
  auto top = geom::THVNPolygon2d::FromCircle({0, 0}, rt);
  PlaceSection(bottom);
  PlaceSection(top);
  return OwnSolid(geom::MakeConvexLoft(bottom, z, top, z + height));
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTColumnAccBaseEDO::RoundRectLoft(
    double height, double z, double radius, double width, double depth, bool rectBelow) const {
  auto* point = dynamic_cast<TMXTPointShape*>(GetShape());
  // Insert point and angle are handed straight to the constructor, not applied through
  // PlaceSection. Without a point shape the body stands unturned at the origin.
  const geom::THVNVector2d centre = point ? point->GetInsertPoint2d() : geom::THVNVector2d{};
  const double angle = point ? point->GetAngle() : 0;
  return OwnSolid(
      geom::MakeRoundRectLoft(centre, radius, width, depth, angle, z, height, rectBelow));
}

std::vector<TMXTElementDrawObj*> TMXTColumnAccBaseEDO::FindHosts() {
  std::vector<TMXTElementDrawObj*> hosts;
  auto own = GetOutline2d();
  if (!own || own->GetCount() == 0) return hosts;
  const TMXTElementTypeSet types = GetHostTypes();
  const double ref = GetRefElev();
  for (TMXTElementDrawObj* other : ElementsInBox(*this, GetBox())) {
    if (other == this || !types.Contains(other->GetElementTypeID())) continue;
    TMXTShape* shape = other->GetShape();
    const IMXTFaceShape* face = MXTShapeKinds::AsFaceShape(shape);
    if (!face || face->GetElevKind() != 0) continue;  // a face with a flat top only
    auto outline = other->GetOutline2d();
    if (!outline || outline->GetCount() == 0) continue;
    const int position =
        static_cast<int>(geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(*outline, *own));
    if (position == 0 || position == 2) continue;
    // The reference elevation has to lie within the host's height, both ends included. A host from
    // 2880 to 3000 accepts a reference at 3000 and refuses one at 3100.
    if (shape->GetBottomElev() > ref + kTol || ref > shape->GetTopElev() + kTol) continue;
    hosts.push_back(other);
  }
  return hosts;
}

// Cutters are judged by the given box for height and by their outlines in plan. Unlike FindHosts,
// this asks for no flat top and no reference elevation.
std::vector<TMXTElementDrawObj*> TMXTColumnAccBaseEDO::FindCutters(const TMXTBox3d& box) {
  std::vector<TMXTElementDrawObj*> cutters;
  auto own = GetOutline2d();
  if (!own || own->GetCount() == 0) return cutters;
  const TMXTElementTypeSet types = GetCutTypes();
  for (TMXTElementDrawObj* other : ElementsInBox(*this, box)) {
    if (other == this || !types.Contains(other->GetElementTypeID())) continue;
    auto outline = other->GetOutline2d();
    if (!outline || outline->GetCount() == 0) continue;
    if (static_cast<int>(geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(*outline, *own)) == 0)
      continue;
    cutters.push_back(other);
  }
  return cutters;
}

geom::THVNMultiPolygon2d TMXTColumnAccBaseEDO::GetHostRegion(bool& ok) {
  ok = true;
  geom::THVNMultiPolygon2d region;
  // The query box is lifted by 5, so that elements standing on the accessory are found and those
  // ending at its underside are not. A box from 2500 to 3000 becomes 2505 to 3005, which reaches a
  // cutter that starts at 3000.
  TMXTBox3d raised = GetBox();
  raised.MinZ += 5;
  raised.MaxZ += 5;
  const auto cutters = FindCutters(raised);
  for (TMXTElementDrawObj* host : FindHosts()) {
    auto outline = host->GetOutline2d();
    if (!outline) continue;
    geom::THVNMultiPolygon2d part = *outline;
    for (TMXTElementDrawObj* cutter : cutters) {
      auto hole = cutter->GetOutline2d();
      if (!hole) continue;
      bool done = true;
      part = geom::THVNIntersectFunc2d::SubPolygon(part, *hole, nullptr, kTol, &done);
      // A failure does not stop the loop but is remembered in ok. The returned region must not be
      // used unless ok is true.
      ok = ok && done;
    }
    bool done = true;
    // The first part is taken over as it is, because there is nothing yet to merge it with.
    region = region.GetCount() == 0
                 ? std::move(part)
                 : geom::THVNIntersectFunc2d::MergePolygon(region, part, nullptr, kTol, &done);
    ok = ok && done;
  }
  return region;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTColumnAccBaseEDO::BuildHostRegionBody(bool flag,
                                                                                  bool& ok) {
  const geom::THVNMultiPolygon2d region = GetHostRegion(ok);
  auto own = GetOutline2d();
  // Null has two meanings that ok tells apart: with ok false the region could not be formed; with
  // ok true there is nothing to clip with, and the caller keeps the body whole.
  if (!ok || region.GetCount() == 0 || !own || own->GetCount() == 0) return nullptr;
  const int position =
      static_cast<int>(geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(*own, region));
  if (position != 1 && position != 4 && position != 6) return nullptr;
  // The prism spans the accessory's own height, not the hosts', so intersecting with it trims the
  // body in plan alone.
  return OwnSolid(geom::MakePrism(region, GetBottomElev(), GetTopElev() - GetBottomElev(), flag));
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTColumnAccBaseEDO::Build3DBody(bool plain, double) {
  auto body = BuildAccessoryBody(plain);
  // An edge accessory is returned whole, without being clipped to its hosts.
  if (!body || IsEdge()) return body;
  bool ok = true;
  auto region = BuildHostRegionBody(plain, ok);
  if (!ok) return nullptr;  // a region that could not be made leaves no true body
  if (!region) return body;
  // Clipping works on a copy. If the operation fails or leaves no volume, the untouched body is
  // still there to be returned.
  auto clipped = std::make_unique<geom::THVNPolyhedron3d>(*body);
  if (geom::THVNNewPolyBooleanOperator::BooleanOperate(*clipped, *region, geom::TBoolOp::Intersect,
                                                       1) &&
      clipped->GetVolume() > 0)
    return clipped;
  return body;
}

bool TMXTColumnAccBaseEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  // True for two accessories in the same place: equal first rings and equal bottom and top
  // elevations within the tolerance.
  if (!MXTEDOValidation::CommonRelation(*this, other)) return false;
  auto a = GetOutline2d();
  auto b = other.GetOutline2d();
  if (!a || !b || a->GetCount() == 0 || b->GetCount() == 0) return false;
  if (geom::THVNPositionFunc2d::PolyPolyPosition(a->GetItems(0), b->GetItems(0), kTol) !=
      geom::TPolyPosition::Equal)
    return false;
  const TMXTBox3d boxA = GetBox(), boxB = other.GetBox();
  return std::fabs(boxA.MinZ - boxB.MinZ) <= kTol && std::fabs(boxA.MaxZ - boxB.MaxZ) <= kTol;
}

void TMXTColumnCapEDO::LoadProps(IPropValues* propValues) {
  TMXTColumnAccBaseEDO::LoadProps(propValues);
  // Only the top is evaluated for a cap; GetBottomElev derives the bottom from the heights of its
  // tiers.
  EvaluateElevProp(propValues, "TopElev", FTopElev);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTColumnCapEDO::BuildAuxBody() {
  const auto hosts = FindHosts();
  // Without a host the base class decides about the auxiliary body.
  if (hosts.empty()) return TMXTColumnAccBaseEDO::BuildAuxBody();
  auto own = GetOutline2d();
  if (!own) return nullptr;
  geom::THVNMultiPolygon2d plate = *own;
  if (!IsEdge()) {
    bool ok = true;
    const geom::THVNMultiPolygon2d region = GetHostRegion(ok);
    // The intersection reports into the same flag, so the test below catches a failure of either
    // step.
    if (ok) plate = geom::THVNIntersectFunc2d::IntPolygon(plate, region, nullptr, kTol, &ok);
    if (!ok) return nullptr;
  }
  if (plate.GetCount() == 0) return nullptr;
  // Starts below any real elevation, so that the first host replaces it. The plate is 50 high and
  // stands on the highest host: tops at 3000 and 3050 put it between 3050 and 3100.
  double top = -1.7e308;
  for (TMXTElementDrawObj* host : hosts) top = std::max(top, host->GetShape()->GetTopElev());
  return OwnSolid(geom::MakePrism(plate, top, 50, false));
}

double TMXTColumnBaseEDO::GetRefElev() const {
  // Kinds above 4 are placed by their top and the others by their bottom, the same split as in
  // LoadProps. FindHosts looks for hosts at this elevation.
  return Prop("ColumnBaseType") > 4 ? FTopElev : FBottomElev;
}

double TMXTColumnCapEDO::GetBottomElev() const {
  const int type = static_cast<int>(Prop("ColumnCapType"));
  // These kinds must be the ones that BuildAccessoryBody joins from two tiers. With a top of 3000,
  // Height1 200 and Height2 300, kind 2 ends at 2500; kind 1 ends at 2800 whatever Height2 holds.
  const bool twoTiers = type == 2 || type == 3 || type == 6 || type == 7 || type == 9;
  return FTopElev - Prop("Height1") - (twoTiers ? Prop("Height2") : 0);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTColumnCapEDO::BuildAccessoryBody(bool) {
  const double t = FTopElev, h1 = Prop("Height1"), h2 = Prop("Height2");
  const double sw1 = Prop("SectionWidth1"), sh1 = Prop("SectionHeight1");
  const double sw2 = Prop("SectionWidth2"), sh2 = Prop("SectionHeight2");
  const double sw3 = Prop("SectionWidth3"), sh3 = Prop("SectionHeight3");
  // The upper tier runs from upZ to the top, and the lower one from lowZ to upZ, so the two share
  // a face at upZ. Kinds of one tier use upZ alone.
  const double lowZ = t - h1 - h2, upZ = t - h1;
  auto join =
      [](std::unique_ptr<geom::THVNPolyhedron3d> a,
         std::unique_ptr<geom::THVNPolyhedron3d> b) -> std::unique_ptr<geom::THVNPolyhedron3d> {
    // If a tier could not be built or the union fails, the whole cap is null rather than half a
    // cap.
    if (!a || !b) return nullptr;
    if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*a, *b, geom::TBoolOp::Union, 1))
      return nullptr;
    return a;
  };
  switch (static_cast<int>(Prop("ColumnCapType"))) {
    case 0:
      return RectFrustum(h1, upZ, sw3, sh3, sw2, sh2);
    case 1:
      return RectFrustum(h1, upZ, sw2, sh2, sw2, sh2);
    case 2:
      return join(RectFrustum(h2, lowZ, sw3, sh3, sw2, sh2),
                  RectFrustum(h1, upZ, sw2, sh2, sw1, sh1));
    case 3:
      return join(RectFrustum(h2, lowZ, sw3, sh3, sw2, sh2),
                  RectFrustum(h1, upZ, sw1, sh1, sw1, sh1));
    case 4:
      // For the round kinds the section widths serve as radii, and the section heights are not
      // read.
      return RoundFrustum(h1, upZ, sw3, sw2);
    case 5:
      return RoundFrustum(h1, upZ, sw2, sw2);
    case 6:
      return join(RoundFrustum(h2, lowZ, sw3, sw2), RoundFrustum(h1, upZ, sw2, sw1));
    case 7:
      return join(RoundFrustum(h2, lowZ, sw3, sw2), RoundFrustum(h1, upZ, sw1, sw1));
    case 8:
      // The round section of radius SectionWidth3 is at the bottom and the rectangle of section 2
      // at the top.
      return RoundRectLoft(h1, upZ, sw3, sw2, sh2, false);
    case 9:
      return join(RoundFrustum(h2, lowZ, sw3, sw2), RectFrustum(h1, upZ, sw1, sh1, sw1, sh1));
    default:
      return nullptr;
  }
}

void TMXTColumnBaseEDO::LoadProps(IPropValues* propValues) {
  TMXTColumnAccBaseEDO::LoadProps(propValues);
  // One elevation is evaluated and the other follows from the height. Kind 5 with its top at 0 and
  // a height of 800 has its bottom at -800; kind 0 with its bottom at 3000 and a height of 500 has
  // its top at 3500.
  const double height = Prop("Height");
  if (Prop("ColumnBaseType") > 4) {
    EvaluateElevProp(propValues, "TopElev", FTopElev);
    FBottomElev = FTopElev - height;
  } else {
    EvaluateElevProp(propValues, "BottomElev", FBottomElev);
    FTopElev = FBottomElev + height;
  }
}

void TMXTColumnBaseEDO::CacheProps(IPropValues* propValues) {
  TMXTColumnAccBaseEDO::CacheProps(propValues);
  FBrickMoldThickness = static_cast<std::int32_t>(Prop("BrickMoldThickness"));
}

int TMXTColumnBaseEDO::GetBrickMoldThickness() const {
  const int type = static_cast<int>(Prop("ColumnBaseType"));
  // Despite the name, the result is a yes or no as 1 or 0, and callers compare it with 1; the
  // thickness itself stays in FBrickMoldThickness. Only kinds 5 and 6 with a thickness of at least
  // 1 can have a mould.
  if (FBrickMoldThickness < 1 || (type != 5 && type != 6)) return 0;
  return MXTEDOCommon::IsBrickMoldThicknessVisible(*this) ? 1 : 0;
}

std::vector<std::unique_ptr<geom::THVNPolyhedron3d>> TMXTColumnBaseEDO::BuildBrickMoldBodies(
    bool flag) {
  std::vector<std::unique_ptr<geom::THVNPolyhedron3d>> bodies;
  const double thickness = FBrickMoldThickness, height = Prop("Height");
  const double sw2 = Prop("SectionWidth2"), sh2 = Prop("SectionHeight2");
  // Any kind other than 5 is treated as round here, so the caller should ask only for kinds 5 and
  // 6.
  geom::THVNPolygon2d section = static_cast<int>(Prop("ColumnBaseType")) == 5
                                    ? geom::THVNPolygon2d::FromRect({0, 0}, sw2, sh2)
                                    : geom::THVNPolygon2d::FromCircle({0, 0}, sw2);
  PlaceSection(section);
  geom::THVNPolygon2d outer;
  std::vector<int> edgeMap;
  // The offset takes one distance per edge, here the same for each. A section of 1000 by 800 with
  // a thickness of 120 gives an outer ring of 1240 by 1040.
  if (!geom::THVNOffsetFunc2d::Offset(
          section, std::vector<double>(section.GetEdgeCount(), thickness), outer, edgeMap))
    return bodies;
  geom::THVNMultiPolygon2d ring;
  outer.SetStandardOrientation();
  section.SetStandardOrientation();
  // The section becomes the hole of the ring and must run against the outer ring, so it is first
  // oriented like it and then reversed.
  section.Reverse();
  ring.Add(std::move(outer));
  ring.Add(std::move(section));
  auto mould = OwnSolid(geom::MakePrism(ring, FTopElev - height, height, flag));
  if (!IsEdge()) {
    bool ok = true;
    auto region = BuildHostRegionBody(flag, ok);
    // A failed region or a failed cut gives an empty list. If there is simply no region, the mould
    // is kept whole.
    if (!ok) return bodies;
    if (region && !geom::THVNNewPolyBooleanOperator::BooleanOperate(*mould, *region,
                                                                    geom::TBoolOp::Intersect, 1))
      return bodies;
  }
  bodies.push_back(std::move(mould));
  return bodies;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTColumnBaseEDO::GetOffsetOutline() const {
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  const int type = static_cast<int>(Prop("ColumnBaseType"));
  auto* point = dynamic_cast<TMXTPointShape*>(GetShape());
  // For kinds 7 and 8 section 2 is the foot of the tapered body, as BuildAccessoryBody lofts it,
  // so that section is placed here instead of the element's own outline.
  if ((type == 7 || type == 8) && point) {
    const double sw2 = Prop("SectionWidth2"), sh2 = Prop("SectionHeight2");
    geom::THVNPolygon2d section = type == 7 ? geom::THVNPolygon2d::FromRect({0, 0}, sw2, sh2)
                                            : geom::THVNPolygon2d::FromCircle({0, 0}, sw2);
    const geom::THVNVector2d base = point->GetBasePoint();
    geom::THVNRotateFunc2d::Rotate(section, base, point->GetAngle());
    geom::THVNMoveFunc2d::Move(section, point->GetInsertPoint2d() - base);
    outline->Add(std::move(section));
  } else if (auto own = GetOutline2d()) {
    outline = std::move(own);
  }
  // Only kinds 5 and 6 go further, so the feet of kinds 7 and 8 are returned without being grown.
  if (GetBrickMoldThickness() != 1) return outline;
  auto grown = std::make_unique<geom::THVNMultiPolygon2d>();
  // Each ring is offset by itself and then turned if needed, so that the first one runs
  // counter-clockwise and the holes clockwise.
  for (int i = 0; i < outline->GetCount(); ++i) {
    const geom::THVNPolygon2d& polygon = outline->GetItems(i);
    geom::THVNPolygon2d offset;
    std::vector<int> edgeMap;
    if (!geom::THVNOffsetFunc2d::Offset(
            polygon, std::vector<double>(polygon.GetEdgeCount(), FBrickMoldThickness), offset,
            edgeMap))
      return outline;  // no grown outline to give: the plain one
    // The first ring is the outer one, the others holes.
    if (offset.IsClockwise() == (i == 0)) offset.Reverse();
    grown->Add(std::move(offset));
  }
  return grown;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTColumnBaseEDO::BuildAccessoryBody(bool) {
  const double b = FBottomElev, t = FTopElev, h = Prop("Height");
  const double sw1 = Prop("SectionWidth1"), sh1 = Prop("SectionHeight1");
  const double sw2 = Prop("SectionWidth2"), sh2 = Prop("SectionHeight2");
  // Kinds 0 to 4 are built up from the bottom elevation and 5 to 8 from the top less the height,
  // matching the elevation that LoadProps evaluates for each group. Kinds 2 and 3 have section 1
  // at the bottom and section 2 at the top; kinds 7 and 8 have them the other way round.
  switch (static_cast<int>(Prop("ColumnBaseType"))) {
    case 0:
      return RectFrustum(h, b, sw2, sh2, sw2, sh2);
    case 1:
      return RoundFrustum(h, b, sw2, sw2);
    case 2:
      return RectFrustum(h, b, sw1, sh1, sw2, sh2);
    case 3:
      return RoundFrustum(h, b, sw1, sw2);
    case 4:
      // The rectangle of section 1 is at the bottom, and the circle of radius SectionWidth2 at the
      // top.
      return RoundRectLoft(h, b, sw2, sw1, sh1, true);
    case 5:
      return RectFrustum(h, t - h, sw2, sh2, sw2, sh2);
    case 6:
      return RoundFrustum(h, t - h, sw2, sw2);
    case 7:
      return RectFrustum(h, t - h, sw2, sh2, sw1, sh1);
    case 8:
      return RoundFrustum(h, t - h, sw2, sw1);
    default:
      return nullptr;
  }
}

// Columns standing on a foundation (foundation_elev_refs.h).
void TMXTCustomColumnEDO::UpdateRelatedElevRefs(std::int32_t floorID) {
  MXTFoundationElevRefs::RetargetOwnBottoms(*this, floorID);
}

namespace MXTColumnElements {

void RegisterColumnClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTColumnEDO>("TMXTColumnEDO"), kColumnType);
  RegisterEDOClass(EDOClassOf<TMXTTieColumnEDO>("TMXTTieColumnEDO"), kTieColumnType);
  RegisterEDOClass(EDOClassOf<TMXTColumnCapEDO>("TMXTColumnCapEDO"), kColumnCapType);
  RegisterEDOClass(EDOClassOf<TMXTColumnBaseEDO>("TMXTColumnBaseEDO"), kColumnBaseType);
}

std::vector<std::unique_ptr<TDeferredList>>& GetDeferredLists() {
  // One list for the whole process, made on first use. It is returned by reference, so the two
  // functions below change the same one.
  static std::vector<std::unique_ptr<TDeferredList>> lists;
  return lists;
}

void FreeDeferredLists() {
  auto& lists = GetDeferredLists();
  for (auto& list : lists) {
    if (!list) continue;
    for (TMXTElementDrawObj*& element : *list) {
      // Clears the tag on each element before its list goes, so the listed elements must still
      // exist when this is called.
      if (element) element->SetTag(0);
      element = nullptr;
    }
    list.reset();
  }
  lists.clear();
}

void DropDeferredLists() {
  // Discards the lists without touching the elements in them, so their tags keep their values and
  // the pointers are not followed.
  GetDeferredLists().clear();
}

}  // namespace MXTColumnElements

}  // namespace mxt
