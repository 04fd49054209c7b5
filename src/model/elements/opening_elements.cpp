/*
 * Turns the stored values of doors, windows, wall openings and ribbons into elevations, plan
 * outlines, boxes and solids. A point-placed opening takes its host from its parent element and
 * works from a projection of its insertion point onto the host's centre line; its section is swept
 * across the host, or, for a rectangle on a curved host, boxes follow the arc. Ribbons carry their
 * own axis and find their wall by searching the box tree. The build methods share FCutDepth:
 * Build3DBody sets it, BuildOpeningBody clears it, and GetCutDepth reads it.
 * RegisterOpeningClasses ties the classes to their type numbers and supplies the deduction hooks.
 */
#include "model/elements/opening_elements.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/record.h"
#include "geom/offset.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/elevation_checks.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/deduction.h"
#include "model/elements/element_helpers.h"
#include "model/elements/foundation_elements.h"
#include "model/elements/wall_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

// Type numbers under which RegisterOpeningClasses registers the matching classes. They are also
// compared with GetElementTypeID, so a number changed here changes both the registration and those
// tests.
constexpr int kWallOpeningType = 7;
constexpr int kOpeningRibbonWinType = 8;
constexpr int kOpeningRibbonOpeningType = 9;
// Stands in for a wall width where none is known: GetCutDepth returns it without a host line, and
// a ribbon's plain body is this thick when it is given no depth.
constexpr double kOpeningNoHostDepth = 5000.0;
constexpr double kDefaultFrameWidth = 70.0;

std::unique_ptr<geom::THVNMultiPolygon2d> Single(geom::THVNPolygon2d polygon) {
  auto multi = std::make_unique<geom::THVNMultiPolygon2d>();
  multi->Add(polygon);
  return multi;
}

// A band of the width along the line, centred on the line shifted right by shift.
std::unique_ptr<geom::THVNMultiPolygon2d> Band(const geom::THVNCustomLine2d& line, double width,
                                               double shift = 0) {
  // Gives nullptr for a degenerate width or line, so callers must test the result. With width 200
  // and shift -30 the third argument is 130 instead of 100, which moves the band sideways by 30.
  if (width <= kTol || line.Length() <= kTol) return nullptr;
  return Single(geom::THVNPolygon2d::BandPolygon(line, width, width / 2 - shift));
}

// The left normal of a direction.
THVNVector2d LeftOf(const THVNVector2d& d) {
  return {-d.Y, d.X};
}

// A zero vector has no direction; it comes back as (1, 0), so callers get a unit vector without a
// division by zero.
THVNVector2d OpeningUnit(const THVNVector2d& v) {
  const double length = v.Length();
  return length > 0 ? v * (1 / length) : THVNVector2d(1, 0);
}

// Accepts a text only when the whole of it is one finite number: " 12.5 " passes, while "12mm", an
// empty text and "inf" fail. On failure value may already have been overwritten, so use it only
// after true.
bool ParseFloat(const std::string& text, double& value) {
  const std::string t = base::Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(value);
}

// A null values pointer, a missing field and a null field all read as 0; the caller can't tell
// them from a stored zero.
double OpeningStoredFloat(const IPropValues* values, const char* name) {
  return values && values->HasField(name) && !values->IsNull(name) ? values->GetStoredFloat(name)
                                                                   : 0.0;
}

std::int32_t OpeningStoredInteger(const IPropValues* values, const char* name) {
  return values && values->HasField(name) && !values->IsNull(name) ? values->GetStoredInteger(name)
                                                                   : 0;
}

// The type numbers a ribbon accepts as a wall to lie on. PieceBox, WallsUnder and CheckOwnValidity
// share this test, so a new wall type has to be added here for ribbons to find it.
bool IsWallLike(int type) {
  return type == 0 || type == 1 || type == 69;
}

}  // namespace

// ---- opening base ----

TMXTLineShape* TMXTCustomOpeningEDO::GetHostLineShape() const {
  // Null when there is no parent, when the parent's shape is no line shape, or when that shape
  // holds no line. A non-null result therefore guarantees GetLine(), and the callers below
  // dereference it without another test.
  TMXTElementDrawObj* host = GetParentEDO();
  auto* line = host ? dynamic_cast<TMXTLineShape*>(host->GetShape()) : nullptr;
  return line && line->GetLine() ? line : nullptr;
}

TMXTPointShape* TMXTCustomOpeningEDO::GetPointShape() const {
  return dynamic_cast<TMXTPointShape*>(GetShape());
}

// The stored floor level is a thousandth of the unit used here: 3.6 becomes 3600. On false the
// argument is left untouched, which is why callers set it to 0 first.
bool TMXTCustomOpeningEDO::FloorElevation(double& elevation) const {
  auto floor = GetFloorRecord();
  if (!floor || !floor->HasField("StructuralElevation")) return false;
  elevation = floor->GetAsFloat("StructuralElevation") * 1000;
  return true;
}

// Height and width are read off the bounding box of the section drawn in the shape, so a round or
// arched section counts with its full extent. No section, or an empty one, gives 0.
double TMXTCustomOpeningEDO::GetOpeningHeight() const {
  const auto* section = GetShape() ? GetShape()->GetSection() : nullptr;
  if (!section || section->GetCount() == 0) return 0;
  const auto box = section->Box();
  return box.Y2 - box.Y1;
}

double TMXTCustomOpeningEDO::GetOpeningWidth() const {
  const auto* section = GetShape() ? GetShape()->GetSection() : nullptr;
  if (!section || section->GetCount() == 0) return 0;
  const auto box = section->Box();
  return box.X2 - box.X1;
}

// The bottom and top are the same along the whole opening here, so the point is ignored.
// SweepSection asks through this virtual method, which lets a derived class answer differently.
void TMXTCustomOpeningEDO::GetElevsAt(const THVNVector2d&, double& bottom, double& top) const {
  bottom = GetBottomElev();
  top = GetTopElev();
}

double TMXTCustomOpeningEDO::GetHostAxisOffset() const {
  auto* line = GetHostLineShape();
  return line ? line->GetAxisOffset() : 0.0;
}

double TMXTCustomOpeningEDO::GetHostWidth() const {
  auto* line = GetHostLineShape();
  return line ? line->GetWidth() : 2.0;
}

// Returns a copy, so callers may normalize, mirror or add to it without changing the section held
// by the shape.
std::unique_ptr<geom::THVNMultiPolygon2d> TMXTCustomOpeningEDO::GetSectionPolygon() const {
  const auto* section = GetShape() ? GetShape()->GetSection() : nullptr;
  return section ? section->Clone() : nullptr;
}

// Looks at the first polygon only. Four corners are not enough: a leaning parallelogram or a
// rotated rectangle fails because its edges are neither horizontal nor vertical. IsOnArcHost
// relies on this to decide whether width, bottom and top describe the section completely.
bool TMXTCustomOpeningEDO::IsRectangular() const {
  auto section = GetSectionPolygon();
  if (!section || section->GetCount() == 0) return false;
  geom::THVNPolygon2d polygon = section->GetItems(0);
  // Works on a copy. Normalizing first drops superfluous vertices, so that a rectangle with an
  // extra point in the middle of an edge can still count four corners.
  polygon.Normalize(kTol);
  if (polygon.Count() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (polygon.Vertex(i).IsArc()) return false;
    // Unit length makes the comparison with kTol independent of the edge's size. The last pass
    // asks for Point(4), which relies on the index wrapping round to the first corner.
    const THVNVector2d d = OpeningUnit(polygon.Point(i + 1) - polygon.Point(i));
    const bool vertical = std::fabs(d.X) <= kTol && std::fabs(std::fabs(d.Y) - 1) <= kTol;
    const bool horizontal = std::fabs(d.Y) <= kTol && std::fabs(std::fabs(d.X) - 1) <= kTol;
    if (!vertical && !horizontal) return false;
  }
  return true;
}

// A parent object alone is not enough: a row whose EDOPID is missing or null gives false.
// GetAcrossLine then centres its line on the projected point, and SweepSection takes its level
// from the insertion point instead of GetElevsAt.
bool TMXTCustomOpeningEDO::HasHostRecord() const {
  if (!GetParentEDO()) return false;
  auto row = GetEDORecord();
  // An element built in memory, without rows, is in the host its parent is.
  return !row || (row->HasField("EDOPID") && !row->IsNull("EDOPID"));
}

// Chooses between the two ways of building a solid. The curved way knows just a line, a bottom and
// a top, so it is taken for rectangles only; a round window in a curved wall goes through the
// straight sweep and keeps its outline.
bool TMXTCustomOpeningEDO::IsOnArcHost() const {
  auto* line = GetHostLineShape();
  const auto* arc = line ? dynamic_cast<const geom::THVNArc2d*>(line->GetLine()) : nullptr;
  return arc && arc->IsValidateArc() && IsRectangular();
}

// The common reference point for the across line, the host segment and the arc tangent. Without a
// host line the insertion point comes back unprojected, and without a point shape the origin.
THVNVector2d TMXTCustomOpeningEDO::ProjectOnHostCentre() const {
  auto* point = GetPointShape();
  const THVNVector2d at = point ? point->GetInsertPoint2d() : THVNVector2d();
  auto* line = GetHostLineShape();
  auto centre = line ? line->GetCenterLine() : nullptr;
  return centre ? THVNPositionFunc2d::ClosestPointTo(at, *centre) : at;
}

// Unlike ProjectOnHostCentre, this moves the centre line by the frame offset before projecting, so
// the result lies on the frame's own line. The Z of the insertion point is kept.
geom::THVNPoint3d TMXTCustomOpeningEDO::GetInsertPointOnHost() const {
  auto* point = GetPointShape();
  geom::THVNPoint3d at = point ? point->GetInsertPoint3d() : geom::THVNPoint3d();
  auto* line = GetHostLineShape();
  auto centre = line ? line->GetCenterLine() : nullptr;
  if (!centre) return at;
  double thickness = 0, offset = 0;
  GetThicknessAndOffset(thickness, offset);
  // Projected onto the unshifted centre line the point would lie off the opening's own line:
  // the stored point is kept as it is instead.
  if (!geom::THVNOffsetFunc2d::Offset(*centre, offset)) return at;
  const THVNVector2d p = THVNPositionFunc2d::ClosestPointTo({at.X, at.Y}, *centre);
  return {p.X, p.Y, at.Z};
}

// Without a host the direction comes from the point's angle, taken in radians. Reversing the
// host's line turns the direction round, and with it the left normal GetAcrossLine measures from.
THVNVector2d TMXTCustomOpeningEDO::HostDirection() const {
  auto* line = GetHostLineShape();
  if (!line) {
    auto* point = GetPointShape();
    const double angle = point ? point->GetAngle() : 0;
    return {std::cos(angle), std::sin(angle)};
  }
  const auto* axis = line->GetLine();
  // An arc has no single direction, so the tangent at the projected insertion point is used.
  if (axis->IsArc()) return OpeningUnit(axis->DirectionAt(ProjectOnHostCentre()));
  return OpeningUnit(axis->EndPt() - axis->StartPt());
}

// The order of the cases matters. A depth handed to Build3DBody wins over the host's geometry and
// stays in force until the next build call sets or clears it; then come the missing host, the
// strip foundation and finally the host's width. Build3DBody(true, 0) in a 200 wide wall thus
// works with 200.
double TMXTCustomOpeningEDO::GetCutDepth() const {
  if (FCutDepth > kTol) return FCutDepth;
  if (!GetHostLineShape()) return kOpeningNoHostDepth;
  // A strip foundation is as wide as its unit at the opening's bottom (its top unit when the
  // opening sits above them all); the strip's own width is only the fallback.
  if (auto* strip = dynamic_cast<const TMXTStripFDEDO*>(GetParentEDO());
      strip && strip->GetElementTypeID() == kStripFDType) {
    // The width is looked up at the opening's bottom, so an opening set lower in a stepped
    // foundation can get a different depth from one set higher.
    const double width = strip->GetWidthAtElev(GetBottomElev());
    if (width > kTol) return width;
  }
  return GetHostWidth();
}

// Cuts a piece of the given length out of the host's centre line, centred on the opening. The
// offset is applied first, so on an arc the length is measured along the shifted line and not
// along the centre line. Null without a host centre line or when offsetting fails.
std::unique_ptr<geom::THVNCustomLine2d> TMXTCustomOpeningEDO::HostSegment(double offset,
                                                                          double length) const {
  auto* line = GetHostLineShape();
  auto centre = line ? line->GetCenterLine() : nullptr;
  if (!centre) return nullptr;
  if (offset != 0 && !geom::THVNOffsetFunc2d::Offset(*centre, offset)) return nullptr;
  const THVNVector2d at = ProjectOnHostCentre();
  // The position is a distance along the line: with middle at 2000 and length 900 the piece runs
  // from 1550 to 2450. If a straight host ends at 2300, the cut piece comes out short and the
  // branch below rebuilds it to the full 900. On an arc it is left as SubSeg gives it.
  const double middle = THVNPositionFunc2d::LengthAtPoint(*centre, at);
  auto segment = THVNPositionFunc2d::SubSeg(*centre, middle - length / 2, middle + length / 2);
  // An opening reaching past the host's end keeps its width, straight along the host.
  if (!centre->IsArc() && (!segment || std::fabs(segment->Length() - length) > kTol)) {
    const THVNVector2d d = OpeningUnit(centre->EndPt() - centre->StartPt());
    const THVNVector2d p = THVNPositionFunc2d::PointAtLength(*centre, middle);
    return std::make_unique<geom::THVNLine2d>(p - d * (length / 2), p + d * (length / 2));
  }
  return segment;
}

// The opening's stretch in plan, without any frame offset. Lacking a host, it is drawn through the
// insertion point along the point's own angle, half the width to either side.
std::unique_ptr<geom::THVNCustomLine2d> TMXTCustomOpeningEDO::GetLineInWall() const {
  const double width = GetOpeningWidth();
  if (GetHostLineShape()) return HostSegment(0, width);
  auto* point = GetPointShape();
  if (!point) return nullptr;
  const double angle = point->GetAngle();
  const THVNVector2d d(std::cos(angle), std::sin(angle));
  const THVNVector2d at = point->GetInsertPoint2d();
  return std::make_unique<geom::THVNLine2d>(at - d * (width / 2), at + d * (width / 2));
}

// The path along which SweepSection moves the section: it runs through the host, at right angles
// to it. With forCut it reaches far past both faces, so that the cutting solid leaves no skin;
// without, it spans just the frame or opening thickness.
std::unique_ptr<geom::THVNCustomLine2d> TMXTCustomOpeningEDO::GetAcrossLine(bool forCut) const {
  const THVNVector2d at = ProjectOnHostCentre();
  double thickness = 0, offset = 0;
  GetThicknessAndOffset(thickness, offset);
  const THVNVector2d normal = LeftOf(HostDirection());
  double from = 0, to = 0;
  if (HasHostRecord()) {
    // GetCutDepth reads FCutDepth, so Build3DBody must store its depth before asking for this
    // line.
    const double depth = GetCutDepth();
    // The frame lies offset to the right of the centre line: the left normal runs against.
    from = forCut ? 4 * depth : thickness / 2 + offset;
    // For thickness 70 and offset 30 the line runs from 65 to -5 along the left normal: 70 long,
    // with its middle 30 away from the centre line. The cut ignores the offset, since 4 times the
    // depth on either side covers the frame anyway.
    to = forCut ? -4 * depth : thickness / 2 + offset - thickness;
  } else {
    // Without a host record the line stays centred on the point. Thickness 100 and depth 200 give
    // a cut of 50 + 400 = 450 to either side.
    const double half = forCut ? thickness / 2 + 2 * GetCutDepth() : thickness / 2;
    from = half;
    to = -half;
  }
  return std::make_unique<geom::THVNLine2d>(at + normal * from, at + normal * to);
}

// Cleans and, where needed, mirrors a copy of the section, finds the bottom level, and sweeps the
// result along the line. Returns null for an empty section or a line without length; callers pass
// that on as "no body".
std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomOpeningEDO::SweepSection(
    bool flag, const geom::THVNCustomLine2d& line, const geom::THVNMultiPolygon2d& section) const {
  if (section.GetCount() == 0 || line.Length() <= kTol) return nullptr;
  geom::THVNMultiPolygon2d cleaned;
  for (int i = 0; i < section.GetCount(); ++i) {
    geom::THVNPolygon2d polygon = section.GetItems(i);
    polygon.Normalize(kTol);
    cleaned.Add(polygon);
  }
  auto* point = GetPointShape();
  if (point && point->IsMirrored()) {
    // Mirrors about the vertical through the shape's base point: with the base at 0, a section
    // from 0 to 900 becomes -900 to 0. This changes its form only, since the anchor below is taken
    // from the box after mirroring.
    const double x = point->GetBasePoint().X;
    geom::THVNMultiPolygon2d mirrored;
    for (int i = 0; i < cleaned.GetCount(); ++i) {
      geom::THVNPolygon2d polygon = cleaned.GetItems(i);
      for (auto& vertex : polygon.Vertices()) vertex.Pt.X = 2 * x - vertex.Pt.X;
      polygon.Reverse();  // mirroring turns the sense round
      mirrored.Add(polygon);
    }
    cleaned = std::move(mirrored);
  }
  double elevation = point ? point->GetInsertPointZ() : 0;
  // With a host the level comes from the element's own elevations, which follow the floor; the
  // stored Z of the insertion point counts only without one.
  if (HasHostRecord()) {
    double top = 0;
    GetElevsAt(ProjectOnHostCentre(), elevation, top);
  }
  // The middle of the section's lower edge is the anchor laid on the line at the elevation. Where
  // the section was drawn in its own coordinates therefore doesn't matter: a box from 100 to 1000
  // is swept centred on the line.
  const auto box = cleaned.Box();
  return OwnSolid(geom::MakeSweep(cleaned, line, {(box.X1 + box.X2) / 2, box.Y1}, elevation,
                                  elevation, flag, 0, 2));
}

// A solid of constant height along a line, straight or curved. half is the distance from the line
// to one side of the solid, so half = thickness / 2 centres it and another value shifts it
// sideways.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomOpeningEDO::LineBox(
    const geom::THVNCustomLine2d& line, double thickness, double half, double bottom, double top,
    bool flag) {
  // Written as a negated comparison so that an elevation that is not a number is refused too,
  // along with a height of zero or less.
  if (thickness <= kTol || !(top > bottom + kTol) || line.Length() <= kTol) return nullptr;
  // Bottom and top are passed twice because MakeLineWall takes them separately for the start and
  // the end; ribbons use that for sloping bodies.
  return OwnSolid(geom::MakeLineWall(line, thickness, half, bottom, top, bottom, top, flag));
}

// The cutting solid for a curved host. The virtual GetThicknessAndHalf is asked with forCut, so
// the derived class decides how far the solid stands out of the wall.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomOpeningEDO::BuildArcCutBody(bool flag) {
  auto line = GetFrameLine();
  if (!line) return nullptr;
  double thickness = 0, half = 0, top = 0, bottom = 0;
  GetThicknessAndHalf(thickness, half, true);
  GetTopAndBottom(top, bottom);
  return LineBox(*line, thickness, half, bottom, top, flag);
}

// The base has no frame to show on a curved host; classes with a frame override this.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomOpeningEDO::BuildArcFrameBody(bool) {
  return nullptr;
}

// The opening's footprint through the host, used for the auxiliary body and, by doors and windows,
// for the box. It spans the host's width even where the frame is thinner.
std::unique_ptr<geom::THVNMultiPolygon2d> TMXTCustomOpeningEDO::GetPlanCutPolygon() const {
  auto line = GetFrameLine();
  if (!line) return nullptr;
  double thickness = 0, offset = 0;
  GetThicknessAndOffset(thickness, offset);
  // A wall opening takes its thickness from GetCutDepth, which in a strip foundation is the width
  // of the unit at that level and not the strip's own width.
  const double width = GetElementTypeID() == kWallOpeningType ? thickness : GetHostWidth();
  // The frame line lies offset to the right: the band goes back onto the centre line.
  return Band(*line, width, -offset);
}

// Puts the auxiliary outline a little above the host, higher for taller openings. With the floor
// at 0, the opening's top at 2100 and the host's top at 3000, it is 2100 / 50 + 3000 + 30 = 3072.
double TMXTCustomOpeningEDO::GetAuxElevation() const {
  double floor = 0;
  FloorElevation(floor);
  const double lift = std::fabs(GetTopElev() - floor) / 50;
  TMXTElementDrawObj* host = GetParentEDO();
  auto* line = GetHostLineShape();
  if (!host || !line) return lift;
  double top = 0;
  auto* wall = dynamic_cast<TMXTWallEDO*>(host);
  // For a wall, parallel concrete walls may reach higher than the wall itself; their top is used
  // if there is one, so that they don't cover the outline.
  if (!wall || !wall->GetMaxTopOfParallelConcreteWalls(top)) top = line->GetTopElev();
  return lift + top + 30;
}

// The plan outline at the host's full width, centred on the host's centre line. Doors and windows
// replace it with the outline of the frame.
std::unique_ptr<geom::THVNMultiPolygon2d> TMXTCustomOpeningEDO::GetOutline2d() const {
  auto line = GetLineInWall();
  if (!line) return nullptr;
  return Band(*line, GetHostWidth());
}

void TMXTCustomOpeningEDO::CalcBox() {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) {
    // A box whose minimum lies above its maximum contains nothing, so an opening without an
    // outline has no extent, rather than a point at the origin.
    AssignBox(TMXTBox3d{1, 1, 1, -1, -1, -1});
    return;
  }
  const auto box = outline->Box();
  AssignBox(TMXTBox3d{box.X1, box.Y1, GetBottomElev(), box.X2, box.Y2, GetTopElev()});
}

// Makes the elevations readable as properties that are calculated on demand. The getters call the
// virtual methods, so a derived class changes the values without registering again.
void TMXTCustomOpeningEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTCustomOpeningEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTCustomOpeningEDO::GetBottomElev), 1);
  values->EndRegister();
}

void TMXTCustomOpeningEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  FAboveFloorHeight = OpeningStoredFloat(propValues, "AboveFloorHeight");
}

TMXTElementTypeSet TMXTCustomOpeningEDO::GetTypeSet() const {
  TMXTElementTypeSet set{4, 5, 6, 7, 8, 9, 13};
  set.Include(GetElementTypeID());
  return set;
}

// An opening is valid when its height range meets the host's and the two plan outlines are not
// apart; outlines that merely touch still pass. other receives the host even when no fault is
// found, and null when there is no host.
TMXTEDOErrorSet TMXTCustomOpeningEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTElementDrawObj* host = GetParentEDO();
  other = host;
  if (!host) return OneEDOFault(kErrOpeningOffHost);
  const TMXTBox3d own = GetBox();
  const TMXTBox3d theirs = host->GetBox();
  auto a = GetOutline2d();
  auto b = host->GetOutline2d();
  if (MXTCommonUtils::RangesOverlap(own.MinZ, own.MaxZ, theirs.MinZ, theirs.MaxZ) && a && b &&
      a->GetCount() > 0 && b->GetCount() > 0 &&
      THVNPositionFunc2d::PolyPolyPosition(a->GetItems(0), b->GetItems(0), kTol) !=
          geom::TPolyPosition::Apart)
    return {};
  return OneEDOFault(kErrOpeningOffHost);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomOpeningEDO::BuildOpeningBody(bool flag) {
  // Drops a depth left by an earlier Build3DBody. Otherwise GetCutDepth, and with it the thickness
  // of a wall opening, would follow that call instead of the host.
  FCutDepth = 0;
  if (IsOnArcHost()) {
    auto line = GetFrameLine();
    if (!line) return nullptr;
    double thickness = 0, half = 0, top = 0, bottom = 0;
    GetThicknessAndHalf(thickness, half, false);
    GetTopAndBottom(top, bottom);
    return LineBox(*line, thickness, half, bottom, top, flag);
  }
  auto section = GetSectionPolygon();
  auto across = GetAcrossLine(false);
  if (!section || !across) return nullptr;
  return SweepSection(flag, *across, *section);
}

// A thin plate above the host that marks the opening's footprint. It is 5 high and ends at
// FAuxElev, the level GetAuxOutlineAt reports, so that plate and outline lie together.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomOpeningEDO::BuildAuxBody() {
  if (!GetHostLineShape()) return nullptr;
  FAuxElev = GetAuxElevation();
  auto band = GetPlanCutPolygon();
  if (!band) return nullptr;
  return OwnSolid(geom::MakePrism(*band, FAuxElev - 5, 5, true));
}

// Returns the footprint shrunk by 20 together with the plan outline, at the level of the auxiliary
// plate. elevation is written only when there is a host line, and the result can be empty without
// being null.
std::unique_ptr<geom::THVNMultiPolygon2d> TMXTCustomOpeningEDO::GetAuxOutlineAt(double& elevation) {
  if (!GetHostLineShape()) return nullptr;
  FAuxElev = GetAuxElevation();
  elevation = FAuxElev;
  auto band = GetPlanCutPolygon();
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  if (band) {
    geom::THVNMultiPolygon2d shrunk;
    // A footprint too narrow to lose 20 on its sides may leave nothing; the outline added below is
    // then the only polygon.
    if (geom::THVNOffsetFunc2d::Offset(*band, -20, shrunk))
      for (int i = 0; i < shrunk.GetCount(); ++i) result->Add(shrunk.GetItems(i));
  }
  if (auto outline = GetOutline2d(); outline && outline->GetCount() > 0)
    result->Add(outline->GetItems(0));
  return result;
}

// Compares directions only: an element qualifies when its line runs parallel to the opening's
// stretch, however far away it is. Closeness has to be settled by the caller.
bool TMXTCustomOpeningEDO::CanAttachTo(TMXTElementDrawObj* edo) const {
  auto* line = edo ? dynamic_cast<TMXTLineShape*>(edo->GetShape()) : nullptr;
  auto own = GetLineInWall();
  return line && line->GetLine() && own &&
         THVNPositionFunc2d::IsParallel(*line->GetLine(), *own, geom::kParallelTolerance);
}

// ---- doors and windows ----

void TMXTDoorWinOpeningEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomOpeningEDO::CacheProps(propValues);
  FFrameThickness = OpeningStoredInteger(propValues, "FrameThickness");
  FFrameOffset = OpeningStoredFloat(propValues, "FrameOffset");
}

// Floor level plus the height above the floor, such as 3000 + 900 = 3900. The top is derived from
// this value, so both move together when the floor moves.
double TMXTDoorWinOpeningEDO::GetBottomElev() const {
  double floor = 0;
  const bool hasFloor = FloorElevation(floor);
  if (!hasFloor) {
    // Without a floor (an element being placed) the insertion point holds the floor's level.
    auto* point = GetPointShape();
    return (point ? point->GetInsertPointZ() : 0) + GetAboveFloorHeight();
  }
  return floor + GetAboveFloorHeight();
}

double TMXTDoorWinOpeningEDO::GetTopElev() const {
  return GetBottomElev() + GetOpeningHeight();
}

// A thickness stored as 0 is replaced by 2, so the sweep across the wall still has some length.
// The checks of the frame against its host use FFrameThickness itself and see the 0.
void TMXTDoorWinOpeningEDO::GetThicknessAndOffset(double& thickness, double& offset) const {
  thickness = FFrameThickness != 0 ? FFrameThickness : 2.0;
  offset = FFrameOffset;
}

// The host's centre line moved by the frame offset and cut to the opening's width. It is null
// without a host, which is why GetOutline2d has a fallback.
std::unique_ptr<geom::THVNCustomLine2d> TMXTDoorWinOpeningEDO::GetFrameLine() const {
  return HostSegment(FFrameOffset, GetOpeningWidth());
}

// Describes the box that LineBox lays along the frame line. A frame is centred on that line; a cut
// must be centred on the wall instead, although the line itself is shifted.
void TMXTDoorWinOpeningEDO::GetThicknessAndHalf(double& thickness, double& half,
                                                bool forCut) const {
  if (forCut) {
    // With depth 200 and offset 30 the cut is 400 thick and half is 230: the extra 30 takes back
    // the shift already in the frame line. Leaving it out would move the cut off the wall's
    // centre.
    const double depth = GetHostLineShape() ? GetCutDepth() : FFrameThickness;
    thickness = 2 * depth;
    half = depth + FFrameOffset;
    return;
  }
  double offset = 0;
  GetThicknessAndOffset(thickness, offset);
  half = thickness / 2;
}

void TMXTDoorWinOpeningEDO::GetTopAndBottom(double& top, double& bottom) const {
  bottom = GetBottomElev();
  top = bottom + GetOpeningHeight();
}

// The thickness of the whole wall at the opening, for bodies that fill the hole from face to face.
// Without a host line the frame's thickness has to do.
void TMXTDoorWinOpeningEDO::GetWallThicknessAndHalf(double& thickness, double& half) const {
  auto* line = GetHostLineShape();
  if (line) {
    thickness = line->GetWidth();
  } else {
    double offset = 0;
    GetThicknessAndOffset(thickness, offset);
  }
  half = thickness / 2;
}

// Like GetAcrossLine, but from face to face of the host and without the frame offset: a depth of
// 200 gives 100 to either side of the centre line. BuildOpeningBody sweeps along it when the whole
// hole is wanted.
std::unique_ptr<geom::THVNCustomLine2d> TMXTDoorWinOpeningEDO::GetWholeAcrossLine() const {
  if (HasHostRecord() && GetHostLineShape()) {
    const double d = GetCutDepth();
    const THVNVector2d at = ProjectOnHostCentre();
    const THVNVector2d normal = LeftOf(HostDirection());
    return std::make_unique<geom::THVNLine2d>(at + normal * (d / 2), at - normal * (d / 2));
  }
  if (HasHostRecord()) return GetAcrossLine(false);
  auto* point = GetPointShape();
  const THVNVector2d at = point ? point->GetInsertPoint2d() : THVNVector2d();
  // With no host record the line runs along the plan's Y direction through the insertion point.
  // Without a host line either, the depth is 5000, so it reaches 2500 each way.
  const double d = GetCutDepth();
  return std::make_unique<geom::THVNLine2d>(at + THVNVector2d(0, d / 2),
                                            at - THVNVector2d(0, d / 2));
}

// The frame's own footprint. The offset is already part of the frame line and must not be applied
// a second time, so only the thickness goes into the band.
std::unique_ptr<geom::THVNMultiPolygon2d> TMXTDoorWinOpeningEDO::GetOutline2d() const {
  double thickness = 0, offset = 0;
  GetThicknessAndOffset(thickness, offset);
  auto line = GetFrameLine();
  if (!line) line = GetLineInWall();
  if (!line) return nullptr;
  return Band(*line, thickness);
}

// With a host the box is taken from the full-width footprint, not from GetOutline2d: a 70 wide
// frame in a 200 wide wall still needs the 200 to be found across the whole wall.
void TMXTDoorWinOpeningEDO::CalcBox() {
  if (!GetHostLineShape()) {
    TMXTCustomOpeningEDO::CalcBox();
    return;
  }
  auto band = GetPlanCutPolygon();
  if (!band || band->GetCount() == 0) {
    AssignBox(TMXTBox3d{1, 1, 1, -1, -1, -1});
    return;
  }
  const auto box = band->Box();
  AssignBox(TMXTBox3d{box.X1, box.Y1, GetBottomElev(), box.X2, box.Y2, GetTopElev()});
}

// A ring: the section's first polygon with an inward offset of it as a hole. A 900 by 2100 section
// with a frame width of 50 gets a hole of 800 by 2000. If the offset leaves nothing, the section
// stays solid.
std::unique_ptr<geom::THVNMultiPolygon2d> TMXTDoorWinOpeningEDO::GetFrameSection() const {
  auto section = GetSectionPolygon();
  if (!section || section->GetCount() == 0) return nullptr;
  geom::THVNMultiPolygon2d outer;
  outer.Add(section->GetItems(0));
  geom::THVNMultiPolygon2d inner;
  if (geom::THVNOffsetFunc2d::Offset(outer, -GetFrameWidth(), inner))
    for (int i = 0; i < inner.GetCount(); ++i) {
      geom::THVNPolygon2d hole = inner.GetItems(i);
      // Holes run clockwise, so that they count as openings and not as further material.
      if (!hole.IsClockwise()) hole.Reverse();
      outer.Add(hole);
    }
  return std::make_unique<geom::THVNMultiPolygon2d>(std::move(outer));
}

// plain asks for the solid that cuts the host, and otherwise the frame itself is built. The same
// flag serves as forCut for the across line, so the cut reaches past the faces while the frame
// keeps its thickness.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTDoorWinOpeningEDO::Build3DBody(bool plain,
                                                                           double hostThickness) {
  // Has to come first: the thickness and across-line calculations below read the depth through
  // GetCutDepth. A value of 0 leaves the choice to the host.
  FCutDepth = hostThickness;
  if (IsOnArcHost()) return plain ? BuildArcCutBody(plain) : BuildArcFrameBody(plain);
  auto section = plain ? GetSectionPolygon() : GetFrameSection();
  auto across = GetAcrossLine(plain);
  if (!section || !across) return nullptr;
  return SweepSection(plain, *across, *section);
}

// With flag the body fills the host from face to face; without it, the base builds one of the
// frame's thickness at the frame's place.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTDoorWinOpeningEDO::BuildOpeningBody(bool flag) {
  if (!flag) return TMXTCustomOpeningEDO::BuildOpeningBody(flag);
  FCutDepth = 0;
  double thickness = 0, half = 0;
  GetWallThicknessAndHalf(thickness, half);
  if (IsOnArcHost()) {
    auto line = GetFrameLine();
    double top = 0, bottom = 0;
    GetTopAndBottom(top, bottom);
    return line ? LineBox(*line, thickness, half, bottom, top, flag) : nullptr;
  }
  auto section = GetSectionPolygon();
  auto across = GetWholeAcrossLine();
  if (!section || !across) return nullptr;
  return SweepSection(flag, *across, *section);
}

// Builds a full box along the curved frame line and subtracts a smaller one, leaving a rim of the
// frame width. A failed subtraction gives null, not the solid box.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTDoorWinOpeningEDO::BuildArcFrameBody(bool flag) {
  auto line = GetFrameLine();
  if (!line) return nullptr;
  double thickness = 0, half = 0, top = 0, bottom = 0;
  GetThicknessAndHalf(thickness, half, false);
  GetTopAndBottom(top, bottom);
  auto body = LineBox(*line, thickness, half, bottom, top, flag);
  const double w = GetFrameWidth();
  // An opening no wider or no higher than two frame widths has no clear space inside, so it stays
  // solid.
  if (!body || !(line->Length() > 2 * w) || !(top - bottom > 2 * w)) return body;
  auto inner = THVNPositionFunc2d::SubSeg(*line, w, line->Length() - w);
  // The inner box stands out by w on both faces: thickness 70, half 35 and w 50 give 170 and 85.
  // Faces lying in the same plane would make the subtraction unreliable.
  auto cut =
      inner ? LineBox(*inner, thickness + 2 * w, half + w, bottom + w, top - w, flag) : nullptr;
  if (cut &&
      !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract, 1))
    return nullptr;
  return body;
}

// Returns an empty text when the offset is acceptable. In a 200 wide host a 70 thick frame may
// move (200 - 70) / 2 = 65 either way; the 0.001 lets an exact 65 through despite rounding.
std::string TMXTDoorWinOpeningEDO::FrameOffsetFault(const std::string& text) const {
  double value = 0;
  if (!ParseFloat(text, value)) return kMsgFrameOffsetInvalid;
  if ((GetHostWidth() - FFrameThickness) / 2 + 0.001 >= std::fabs(value)) return {};
  TMXTElementDrawObj* host = GetParentEDO();
  const std::string what = MXTElementDrawObj::GetElementTypeDescription(
      host ? *host : static_cast<const TMXTElementDrawObj&>(*this));
  const std::string outside = base::Format(kMsgFrameOutsideHost, {what});
  return host ? outside + kMsgSettingFailed : std::string(kMsgSettingFailed) + outside;
}

// The inherited check comes first and its refusal stands. For FrameOffset the message is
// overwritten by the result here, and left empty when the value passes.
bool TMXTDoorWinOpeningEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                           std::string& message) const {
  if (!TMXTCustomOpeningEDO::CheckPropValue(field, value, message)) return false;
  if (!base::SameText(field.Name(), "FrameOffset")) return true;
  const std::string text = value.IsNull() ? std::string() : value.AsString();
  if (base::Trim(text).empty()) return true;  // an empty value clears the property
  message = FrameOffsetFault(text);
  return message.empty();
}

// Both rules are tested so that the user sees both errors in one go. A 240 thick frame in a 200
// wide host breaks the two of them: the room to move is then -20, less than even an offset of 0.
bool TMXTDoorWinOpeningEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  TMXTElementDrawObj* host = GetParentEDO();
  if (!host || !GetHostLineShape()) return true;
  bool ok = true;
  const double width = GetHostWidth();
  const std::string what = MXTElementDrawObj::GetElementDescription(*host);
  if (FFrameThickness > width + 0.001) {
    MXTEDOCommon::AddEDOError(errors, base::Format(kMsgFrameThicknessTooLarge, {what}), this);
    ok = false;
  }
  // The same limit as in FrameOffsetFault, applied to the stored values. The two must change
  // together, or a value accepted on entry would be reported later.
  if ((width - FFrameThickness) / 2 + 0.001 < std::fabs(FFrameOffset)) {
    MXTEDOCommon::AddEDOError(errors, base::Format(kMsgFrameOutsideHost, {what}), this);
    ok = false;
  }
  return ok;
}

// ---- door-window ----

void TMXTDoorWinEDO::CacheProps(IPropValues* propValues) {
  TMXTDoorWinOpeningEDO::CacheProps(propValues);
  FOpeningWidth = OpeningStoredFloat(propValues, "OpeningWidth");
  FOpeningHeight = OpeningStoredFloat(propValues, "OpeningHeight");
  FWinWidth = OpeningStoredFloat(propValues, "WinWidth");
  // Replaces the height the base call has just read from AboveFloorHeight, so this has to stay
  // behind that call. GetBottomElev then starts from the door part.
  FAboveFloorHeight = OpeningStoredFloat(propValues, "DoorAboveFloorHeight");
  FWinAboveFloorHeight = OpeningStoredFloat(propValues, "WinAboveFloorHeight");
  FWinPosition = static_cast<std::uint8_t>(OpeningStoredInteger(propValues, "WinPosition"));
}

// Without a host line the insertion point's level is the bottom and the stored opening height
// gives the top; the floor isn't consulted.
void TMXTDoorWinEDO::GetElevsAt(const THVNVector2d& point, double& bottom, double& top) const {
  if (GetHostLineShape()) {
    TMXTCustomOpeningEDO::GetElevsAt(point, bottom, top);
    return;
  }
  auto* shape = GetPointShape();
  bottom = shape ? shape->GetInsertPointZ() : 0;
  top = bottom + FOpeningHeight;
}

double TMXTDoorWinEDO::GetNormalAngle() const {
  if (FWinPosition == 0) return 90.0;
  if (FWinPosition == 1) return -90.0;
  return TMXTCustomOpeningEDO::GetNormalAngle();
}

// Turns the line round for window position 1, so that in both positions the door part comes first.
// SplitFrameLine measures from the start and depends on this.
std::unique_ptr<geom::THVNCustomLine2d> TMXTDoorWinEDO::GetFrameLine() const {
  auto line = TMXTDoorWinOpeningEDO::GetFrameLine();
  if (line && FWinPosition == 1) line->Reverse();
  return line;
}

// Divides the frame line into door and window: an opening 1800 wide with a window of 900 gives 0
// to 900 and 900 to 1800. True means that at least one part exists, so the callers still test
// both.
bool TMXTDoorWinEDO::SplitFrameLine(std::unique_ptr<geom::THVNCustomLine2d>& door,
                                    std::unique_ptr<geom::THVNCustomLine2d>& window) const {
  auto line = GetFrameLine();
  if (!line) return false;
  const double split = FOpeningWidth - FWinWidth;
  door = THVNPositionFunc2d::SubSeg(*line, 0, split);
  window = THVNPositionFunc2d::SubSeg(*line, split, FOpeningWidth);
  return door || window;
}

// The two parts share their top and differ in their bottom. With bottom 0, top and height 2100 and
// a window sill of 900, the door box goes from 0 to 2100 and the window box from 900 to 2100;
// their union is the body.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTDoorWinEDO::PartBoxes(double thickness, double half,
                                                                  bool flag) {
  std::unique_ptr<geom::THVNCustomLine2d> door, window;
  if (!SplitFrameLine(door, window)) return nullptr;
  double top = 0, bottom = 0;
  GetTopAndBottom(top, bottom);
  auto body = door ? LineBox(*door, thickness, half, top - FOpeningHeight, top, flag) : nullptr;
  auto win = window ? LineBox(*window, thickness, half, bottom + FWinAboveFloorHeight, top, flag)
                    : nullptr;
  // A missing part is no failure: the other one is returned alone. A union that fails gives null.
  if (!body) return win;
  if (win &&
      !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *win, geom::TBoolOp::Union, 1))
    return nullptr;
  return body;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTDoorWinEDO::BuildArcCutBody(bool flag) {
  double thickness = 0, half = 0;
  GetThicknessAndHalf(thickness, half, true);
  return PartBoxes(thickness, half, flag);
}

// The curved frame of a door-window: the joined boxes, with the clear space of door and window cut
// out one after the other.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTDoorWinEDO::BuildArcFrameBody(bool flag) {
  double thickness = 0, half = 0;
  GetThicknessAndHalf(thickness, half, false);
  auto body = PartBoxes(thickness, half, flag);
  std::unique_ptr<geom::THVNCustomLine2d> door, window;
  const double w = GetFrameWidth();
  // Any part without room for two frame widths, or a window that is too low, leaves the whole body
  // solid. FOpeningHeight less FWinAboveFloorHeight is the window's height.
  if (!body || !SplitFrameLine(door, window) || !door || !window || !(door->Length() > 2 * w) ||
      !(window->Length() > 2 * w) || !(FOpeningHeight - FWinAboveFloorHeight > 2 * w))
    return body;
  double top = 0, bottom = 0;
  GetTopAndBottom(top, bottom);
  auto doorInner = THVNPositionFunc2d::SubSeg(*door, 0, door->Length() - w);
  auto winInner = THVNPositionFunc2d::SubSeg(*window, w, window->Length() - w);
  // Each cut starts one frame width above the lower edge of its part and both end the same
  // distance below the top: with top 2100, sill 900 and w 50, the door is cut from 50 and the
  // window from 950, both up to 2050.
  for (auto [inner, low] : {std::pair{doorInner.get(), top - FOpeningHeight + w},
                            std::pair{winInner.get(), bottom + FWinAboveFloorHeight + w}}) {
    auto cut = inner ? LineBox(*inner, thickness + 2 * w, half + w, low, top - w, flag) : nullptr;
    if (cut &&
        !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract, 1))
      return nullptr;
  }
  return body;
}

// On a curved host the body is put together from the two parts, because one box would also fill
// the space below the window. flag chooses between the wall's thickness and the frame's.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTDoorWinEDO::BuildOpeningBody(bool flag) {
  if (!IsOnArcHost()) return TMXTDoorWinOpeningEDO::BuildOpeningBody(flag);
  FCutDepth = 0;
  double thickness = 0, half = 0;
  if (flag)
    GetWallThicknessAndHalf(thickness, half);
  else
    GetThicknessAndHalf(thickness, half, false);
  return PartBoxes(thickness, half, flag);
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTDoorWinEDO::GetFrameSection() const {
  return TMXTDoorWinOpeningEDO::GetFrameSection();
}

// ---- wall opening ----

double TMXTOpeningEDO::GetBottomElev() const {
  // The floor rule of doors and windows applies here as well: without a floor record, the
  // insertion point's level takes the floor's place.
  double floor = 0;
  if (!FloorElevation(floor)) {
    auto* point = GetPointShape();
    return (point ? point->GetInsertPointZ() : 0) + GetAboveFloorHeight();
  }
  return floor + GetAboveFloorHeight();
}

double TMXTOpeningEDO::GetTopElev() const {
  return GetBottomElev() + GetOpeningHeight();
}

// A wall opening has no frame: it is as thick as it cuts and sits on the centre line. The
// thickness therefore follows FCutDepth while a depth is set.
void TMXTOpeningEDO::GetThicknessAndOffset(double& thickness, double& offset) const {
  thickness = HasHostRecord() ? GetCutDepth() : 2.0;
  offset = 0;
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTOpeningEDO::GetFrameLine() const {
  return GetLineInWall();
}

// The cut is twice the opening's thickness and stays centred: a depth of 200 gives 400 and half
// 200, so it stands out 100 beyond either face.
void TMXTOpeningEDO::GetThicknessAndHalf(double& thickness, double& half, bool forCut) const {
  double offset = 0;
  GetThicknessAndOffset(thickness, offset);
  if (forCut) thickness *= 2;
  half = thickness / 2;
}

void TMXTOpeningEDO::GetTopAndBottom(double& top, double& bottom) const {
  bottom = GetBottomElev();
  top = GetOpeningHeight() + bottom;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTOpeningEDO::Build3DBody(bool plain,
                                                                    double hostThickness) {
  FCutDepth = hostThickness;
  // A wall opening adds no material of its own. The empty solid says so, while null below means
  // that a body could not be built.
  if (!plain) return std::make_unique<geom::THVNPolyhedron3d>();
  if (IsOnArcHost()) return BuildArcCutBody(plain);
  auto section = GetSectionPolygon();
  auto across = GetAcrossLine(true);
  if (!section || !across) return nullptr;
  return SweepSection(plain, *across, *section);
}

// ---- ribbons ----

const geom::THVNCustomLine2d* TMXTRibbonOpeningBaseEDO::GetAxis() const {
  // The pointer belongs to the shape; callers that need a line of their own clone it.
  auto* line = dynamic_cast<TMXTLineShape*>(GetShape());
  return line ? line->GetLine() : nullptr;
}

bool TMXTRibbonOpeningBaseEDO::BodyHeightValid() const {
  std::string message;
  return MXTEDOCommon::CheckBodyHeight(message, FStartTopElev, FStartBottomElev, FEndTopElev,
                                       FEndBottomElev);
}

void TMXTRibbonOpeningBaseEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("StartPtTopElev",
                         FloatGetterOf(&TMXTRibbonOpeningBaseEDO::GetStartTopElev), 1);
  values->RegisterGetter("StartPtBottomElev",
                         FloatGetterOf(&TMXTRibbonOpeningBaseEDO::GetStartBottomElev), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTRibbonOpeningBaseEDO::GetEndTopElev),
                         1);
  values->RegisterGetter("EndPtBottomElev",
                         FloatGetterOf(&TMXTRibbonOpeningBaseEDO::GetEndBottomElev), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTRibbonOpeningBaseEDO::GetWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTRibbonOpeningBaseEDO::GetAxisOffset), 1);
  values->EndRegister();
}

// The order is essential. The calculator evaluates the start texts first and is then moved to the
// line's end, so that the end texts are worked out there. An elevation that refers to something
// sloping would otherwise get the start's value at both ends.
void TMXTRibbonOpeningBaseEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "StartPtTopElev", FStartTopElev);
  EvaluateElevProp(propValues, "StartPtBottomElev", FStartBottomElev);
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtTopElev", FEndTopElev);
  EvaluateElevProp(propValues, "EndPtBottomElev", FEndBottomElev);
}

TMXTElementTypeSet TMXTRibbonOpeningBaseEDO::GetTypeSet() const {
  TMXTElementTypeSet set{4, 5, 6, 7, 8, 9, 13};
  set.Include(GetElementTypeID());
  return set;
}

// The axis offset is the distance from the line to one side, so a ribbon needn't be centred on its
// axis. TMXTRibbonOpeningEDO overrides this with half the thickness.
void TMXTRibbonOpeningBaseEDO::GetThicknessAndHalf(double& thickness, double& half) const {
  thickness = GetThickness();
  half = GetAxisOffset();
}

// The box of this piece alone; CalcBox joins those of the chain. An axis without length gives an
// unset box, which CalcBox skips.
TMXTBox3d TMXTRibbonOpeningBaseEDO::PieceBox() {
  const auto* axis = GetAxis();
  if (!axis || axis->Length() <= kTol) return TMXTBox3d{};
  const double low = std::min(FStartBottomElev, FEndBottomElev);
  const double high = std::max(FStartTopElev, FEndTopElev);
  // The search band is at least 120 wide and centred on the ribbon's body, not on its axis. For
  // width 70 and axis offset 20 the body runs from 20 to -50; the third argument is 60 - 15 = 45,
  // so the band runs from 45 to -75.
  geom::THVNPolygon2d band = geom::THVNPolygon2d::BandPolygon(
      *axis, std::max(120.0, GetWidth()),
      std::max(120.0, GetWidth()) / 2 - (GetWidth() / 2 - GetAxisOffset()));
  auto box = band.Box();
  TMXTBox3d result{box.X1, box.Y1, low, box.X2, box.Y2, high};
  // The band alone finds the host wall; with one the box takes the wall's width too.
  double wallWidth = 0;
  // Searches with the box worked out so far and not with GetBox(), which is what is being
  // calculated here. The first wall found decides: a 70 wide ribbon on a 200 wide wall gets a band
  // of 270 centred on the axis.
  for (TMXTElementDrawObj* wall : ElementsInBox(*this, result)) {
    if (!IsWallLike(wall->GetElementTypeID()) || !LiesOn(*wall, nullptr)) continue;
    auto* line = dynamic_cast<TMXTLineShape*>(wall->GetShape());
    wallWidth = line ? line->GetWidth() : 0;
    const double w = GetWidth() + wallWidth;
    box = geom::THVNPolygon2d::BandPolygon(*axis, w, w / 2).Box();
    result = {box.X1, box.Y1, low, box.X2, box.Y2, high};
    break;
  }
  return result;
}

// Climbs through parents of the same type; a parent of another type ends the chain. Coming back to
// this piece stops the walk at once, and a loop further up is ended by the guard.
TMXTRibbonOpeningBaseEDO* TMXTRibbonOpeningBaseEDO::GetChainHead() {
  TMXTRibbonOpeningBaseEDO* head = this;
  // Bounded by the number of pieces a chain can have: a damaged chain that loops ends.
  for (int guard = 0; guard < 100000; ++guard) {
    auto* parent = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(head->GetParentEDO());
    if (!parent || parent->GetElementTypeID() != GetElementTypeID() || parent == this) break;
    head = parent;
  }
  return head;
}

// Collects the pieces level by level from the head. The vector grows while it is being walked,
// hence the indices: iterators would be invalidated by push_back. The search for next keeps a
// piece from being entered twice, which also ends loops.
std::vector<TMXTRibbonOpeningBaseEDO*> TMXTRibbonOpeningBaseEDO::GetChainList() {
  std::vector<TMXTRibbonOpeningBaseEDO*> chain{GetChainHead()};
  for (std::size_t i = 0; i < chain.size() && chain.size() < 100000; ++i)
    for (int k = 0; k < chain[i]->SubEDOCount(); ++k) {
      auto* next = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(chain[i]->GetSubEDO(k));
      if (next && next->GetElementTypeID() == GetElementTypeID() &&
          std::find(chain.begin(), chain.end(), next) == chain.end())
        chain.push_back(next);
    }
  return chain;
}

// Every piece gets the box of its whole chain, not its own. Tests that use GetBox(), such as the
// search for walls and the height comparison in SameWallOverlap, therefore work with the chain's
// extent.
void TMXTRibbonOpeningBaseEDO::CalcBox() {
  TMXTRibbonOpeningBaseEDO* head = GetChainHead();
  TMXTBox3d box;
  for (TMXTRibbonOpeningBaseEDO* piece : head->GetChainList()) {
    const TMXTBox3d b = piece->PieceBox();
    if (b.IsUnset()) continue;
    if (box.IsUnset()) {
      box = b;
      continue;
    }
    box = {std::min(box.MinX, b.MinX), std::min(box.MinY, b.MinY), std::min(box.MinZ, b.MinZ),
           std::max(box.MaxX, b.MaxX), std::max(box.MaxY, b.MaxY), std::max(box.MaxZ, b.MaxZ)};
  }
  AssignBox(box);
}

// Tests this ribbon, or the one passed in. The element must run parallel and its outline must
// share area with the ribbon's; touching along an edge is not enough, so a wall merely adjoining
// the ribbon isn't taken for its host.
bool TMXTRibbonOpeningBaseEDO::LiesOn(const TMXTElementDrawObj& element,
                                      const TMXTRibbonOpeningBaseEDO* ribbon) const {
  const TMXTRibbonOpeningBaseEDO& r = ribbon ? *ribbon : *this;
  auto own = r.GetOutline2d();
  auto* line = dynamic_cast<TMXTLineShape*>(element.GetShape());
  const auto* axis = r.GetAxis();
  if (!own || own->GetCount() == 0 || !line || !line->GetLine() || !axis) return false;
  if (!THVNPositionFunc2d::IsParallel(*axis, *line->GetLine(), geom::kParallelTolerance))
    return false;
  auto theirs = element.GetOutline2d();
  if (!theirs || theirs->GetCount() == 0) return false;
  const auto position = THVNPositionFunc2d::MultiPolyMultiPolyPosition(*own, *theirs, kTol);
  return position != geom::TPolyPosition::Apart && position != geom::TPolyPosition::Touching;
}

// Keeps the order in which the search returns the elements, and the first entry is taken as the
// host. The cast is needed because GetBox is not const.
std::vector<TMXTElementDrawObj*> TMXTRibbonOpeningBaseEDO::WallsUnder(bool withUnits) const {
  std::vector<TMXTElementDrawObj*> walls;
  auto& self = const_cast<TMXTRibbonOpeningBaseEDO&>(*this);
  for (TMXTElementDrawObj* e : ElementsInBox(*this, self.GetBox())) {
    const int type = e->GetElementTypeID();
    if (IsWallLike(type) && LiesOn(*e, nullptr)) {
      // For an element of type 86 its parent is entered instead. Several such elements under one
      // ribbon can enter the same parent more than once.
      walls.push_back(e);
    } else if (withUnits && type == 86 && LiesOn(*e, nullptr) && e->GetParentEDO()) {
      walls.push_back(e->GetParentEDO());
    }
  }
  return walls;
}

// Walls alone count here; GetHostWallOrUnit also accepts the parents of units. Both give null when
// the ribbon lies on nothing.
TMXTElementDrawObj* TMXTRibbonOpeningBaseEDO::GetHostWall() const {
  auto walls = WallsUnder(false);
  return walls.empty() ? nullptr : walls.front();
}

TMXTElementDrawObj* TMXTRibbonOpeningBaseEDO::GetHostWallOrUnit() const {
  auto walls = WallsUnder(true);
  return walls.empty() ? nullptr : walls.front();
}

namespace {

// The wall's stretch is cut from the projection of the ribbon's start to that of its end.
// Where it then turns the other way round than the ribbon (a ribbon going the long way
// round), it is the wrong one of the two arcs between those ends: the other arc of the same
// circle is taken (minor counter-clockwise with major clockwise, minor clockwise with major
// counter-clockwise).
void TurnLikeAxis(geom::THVNCustomLine2d& line, const geom::THVNCustomLine2d& axis) {
  auto* arc = dynamic_cast<geom::THVNArc2d*>(&line);
  const auto* own = dynamic_cast<const geom::THVNArc2d*>(&axis);
  if (!arc || !own || arc->Clockwise() == own->Clockwise()) return;
  switch (arc->Kind()) {
    case geom::THVNArcType::CCW:
      arc->SetKind(geom::THVNArcType::CWMajor);
      break;
    case geom::THVNArcType::CWMajor:
      arc->SetKind(geom::THVNArcType::CCW);
      break;
    case geom::THVNArcType::CW:
      arc->SetKind(geom::THVNArcType::CCWMajor);
      break;
    case geom::THVNArcType::CCWMajor:
      arc->SetKind(geom::THVNArcType::CW);
      break;
    default:
      break;
  }
}

}  // namespace

// Gives the stretch of the wall's centre line that the ribbon covers. False means no usable wall
// or axis; line is then left as it was, and callers fall back on the ribbon's own axis.
bool TMXTRibbonOpeningBaseEDO::GetHostLine(std::unique_ptr<geom::THVNCustomLine2d>& line,
                                           double& wallWidth) const {
  TMXTElementDrawObj* wall = GetHostWall();
  auto* wallLine = wall ? dynamic_cast<TMXTLineShape*>(wall->GetShape()) : nullptr;
  const auto* axis = GetAxis();
  if (!wallLine || !wallLine->GetLine() || !axis) return false;
  wallWidth = wallLine->GetWidth();
  const auto& wallAxis = *wallLine->GetLine();
  // The ribbon's ends are projected onto the wall's axis, but the stretch is cut from its centre
  // line, so an axis lying off the middle doesn't push the opening sideways.
  const THVNVector2d p1 = THVNPositionFunc2d::ClosestPointTo(axis->StartPt(), wallAxis);
  const THVNVector2d p2 = THVNPositionFunc2d::ClosestPointTo(axis->EndPt(), wallAxis);
  if (p1.DistanceTo(p2) > kTol) {
    auto centre = wallLine->GetCenterLine();
    line = centre ? THVNPositionFunc2d::SubSeg(*centre, p1, p2) : nullptr;
    if (line) {
      TurnLikeAxis(*line, *axis);
      return true;
    }
  }
  // The projections coincide: the stretch the two axes share, else the own centre line.
  std::vector<THVNVector2d> shared;
  // Also reached when the cut above yields no line. Of the four end points those lying on both
  // axes are kept, up to two that differ; together they bound the common stretch. With fewer than
  // two, the own centre line is used whole.
  for (const THVNVector2d& p :
       {axis->StartPt(), axis->EndPt(), wallAxis.StartPt(), wallAxis.EndPt()}) {
    if (THVNPositionFunc2d::PointPosition(p, *axis, kTol) == geom::TPointCurvePosition::Off ||
        THVNPositionFunc2d::PointPosition(p, wallAxis, kTol) == geom::TPointCurvePosition::Off)
      continue;
    if (shared.empty() || (shared.size() == 1 && shared[0].DistanceTo(p) > kTol))
      shared.push_back(p);
  }
  auto* own = dynamic_cast<TMXTLineShape*>(GetShape());
  auto centre = own ? own->GetCenterLine() : nullptr;
  if (!centre) centre = axis->Clone();
  if (shared.size() == 2) {
    line = THVNPositionFunc2d::SubSeg(*centre, shared[0], shared[1]);
    if (line) return true;
  }
  line = std::move(centre);
  return true;
}

// The highest top and the largest width among the walls underneath. When there is none, both hold
// the lowest double and must not be used.
bool TMXTRibbonOpeningBaseEDO::GetHostTopAndWidth(double& top, double& width) const {
  top = std::numeric_limits<double>::lowest();
  width = std::numeric_limits<double>::lowest();
  bool found = false;
  for (TMXTElementDrawObj* wall : WallsUnder(false)) {
    found = true;
    top = std::max(top, wall->GetBox().MaxZ);
    auto* line = dynamic_cast<TMXTLineShape*>(wall->GetShape());
    width = std::max(width, line ? line->GetWidth() : 0.0);
  }
  // Callers add another 30, so a wall top of 3000 leads to 3030 here and an auxiliary outline at
  // 3060.
  if (found) top += 30;
  return found;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTRibbonOpeningBaseEDO::GetHostBand() const {
  std::unique_ptr<geom::THVNCustomLine2d> line;
  double width = 0;
  if (!GetHostLine(line, width) || !line) return nullptr;
  return Band(*line, width);
}

// plain gives the solid to cut with, otherwise the body of the ribbon. Heights that don't fit, or
// a missing line, give an empty solid and not null, so a caller can use the result without
// treating it as a failure.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTRibbonOpeningBaseEDO::Build3DBody(bool plain,
                                                                              double depth) {
  if (!BodyHeightValid()) return std::make_unique<geom::THVNPolyhedron3d>();
  double thickness = 0, half = 0;
  if (plain) {
    // Generously thicker than the wall: depth 200 and thickness 70 give 810, centred on the line,
    // which passes through both faces even when the ribbon lies off the middle.
    thickness = depth > kTol ? (depth + GetThickness()) * 3 : kOpeningNoHostDepth;
    half = thickness / 2;
  } else {
    GetThicknessAndHalf(thickness, half);
  }
  std::unique_ptr<geom::THVNCustomLine2d> line;
  double width = 0;
  if (!GetHostLine(line, width) || !line) line = GetAxis() ? GetAxis()->Clone() : nullptr;
  if (!line || line->Length() <= kTol) return std::make_unique<geom::THVNPolyhedron3d>();
  return OwnSolid(geom::MakeLineWall(*line, thickness, half, FStartBottomElev, FStartTopElev,
                                     FEndBottomElev, FEndTopElev, plain));
}

// With flag the body lies on the host's centre line, otherwise on the ribbon's own axis, which is
// also the fallback without a wall. In contrast to Build3DBody, a missing line gives null.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTRibbonOpeningBaseEDO::BuildOpeningBody(bool flag) {
  std::unique_ptr<geom::THVNCustomLine2d> line;
  double width = 0;
  if (!flag || !GetHostLine(line, width) || !line) line = GetAxis() ? GetAxis()->Clone() : nullptr;
  if (!line || line->Length() <= kTol) return nullptr;
  double thickness = 0, half = 0;
  GetThicknessAndHalf(thickness, half);
  return OwnSolid(geom::MakeLineWall(*line, thickness, half, FStartBottomElev, FStartTopElev,
                                     FEndBottomElev, FEndTopElev, flag));
}

// A plate 5 high over the host wall, ending at the level that GetAuxOutlineAt reports. Ribbons not
// longer than 1, or without a wall, get none.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTRibbonOpeningBaseEDO::BuildAuxBody() {
  const auto* axis = GetAxis();
  double top = 0, width = 0;
  if (!axis || !(axis->Length() > 1) || !GetHostTopAndWidth(top, width)) return nullptr;
  auto band = GetHostBand();
  if (!band) return nullptr;
  return OwnSolid(geom::MakePrism(*band, top + 30 - 5, 5, true));
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTRibbonOpeningBaseEDO::GetAuxOutlineAt(
    double& elevation) {
  const auto* axis = GetAxis();
  double top = 0, width = 0;
  if (!axis || !(axis->Length() > 1) || !GetHostTopAndWidth(top, width)) return nullptr;
  elevation = top + 30;
  return GetHostBand();
}

bool TMXTRibbonOpeningBaseEDO::CheckPropValue(const zeb::IZEBField& field,
                                              const base::Variant& value,
                                              std::string& message) const {
  if (!TMXTCustomModelEdo::CheckPropValue(field, value, message)) return false;
  const std::string name = field.Name();
  // Matches any field with "Elev" in its name, in exactly that case; the others have passed with
  // the inherited check.
  if (name.find("Elev") == std::string::npos) return true;
  auto& self = const_cast<TMXTRibbonOpeningBaseEDO&>(*this);
  const auto* axis = GetAxis();
  // Passes the current four elevations together with the new text, so that it can be judged
  // against the opposite edge, and both ends of the axis as the places to evaluate it. A null
  // value goes in as an empty text.
  return MXTEDOCommon::CheckElevField(
      self.GetElevCalculator(), name, value.IsNull() ? std::string() : value.AsString(),
      FStartTopElev, FStartBottomElev, FEndTopElev, FEndBottomElev,
      MXTElementDrawObj::GetElementTypeDescription(*this), axis ? axis->StartPt() : THVNVector2d(),
      axis ? axis->EndPt() : THVNVector2d(), message);
}

// A top equal to the bottom passes here; only a top below the bottom at either end is reported.
bool TMXTRibbonOpeningBaseEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  if (FStartTopElev >= FStartBottomElev && FEndTopElev >= FEndBottomElev) return true;
  MXTEDOCommon::AddEDOError(errors, kMsgRibbonTopBelowBottom, this);
  return false;
}

// Heights are tested first, since an overlap means little for a body that can't exist. other is
// set only for an overlap, where it names the second ribbon.
TMXTEDOErrorSet TMXTRibbonOpeningBaseEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  if (!BodyHeightValid()) return OneEDOFault(kErrRibbonHeight);
  for (TMXTElementDrawObj* wall : ElementsInBox(*this, GetBox())) {
    if (!IsWallLike(wall->GetElementTypeID())) continue;
    if (TMXTRibbonOpeningBaseEDO* ribbon = OverlapsOnWall(*wall)) {
      other = ribbon;
      return OneEDOFault(kErrRibbonOverlap);
    }
  }
  return {};
}

// Null both when this ribbon isn't on the wall and when nothing overlaps. The search covers the
// wall's box and not the ribbon's, so ribbons elsewhere along the wall are looked at too.
TMXTRibbonOpeningBaseEDO* TMXTRibbonOpeningBaseEDO::OverlapsOnWall(TMXTElementDrawObj& wall) const {
  if (!LiesOn(wall, nullptr)) return nullptr;
  for (TMXTElementDrawObj* e : ElementsInBox(wall, wall.GetBox())) {
    auto* ribbon = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(e);
    if (!ribbon || ribbon == this) continue;
    const int type = ribbon->GetElementTypeID();
    if ((type != kOpeningRibbonWinType && type != kOpeningRibbonOpeningType) ||
        !LiesOn(wall, ribbon))
      continue;
    // The first other ribbon on the wall decides.
    return SameWallOverlap(*this, *ribbon) ? ribbon : nullptr;
  }
  return nullptr;
}

namespace {

// Whether the point lies within the segment, and whether on one of its ends.
bool WithinSegment(const THVNVector2d& p, const geom::THVNCustomLine2d& segment, bool& onEnd) {
  // The foot on the segment's line: a point beyond an end is then not within.
  const THVNVector2d q = THVNPositionFunc2d::ClosestPointTo(p, segment, true);
  // Between the ends of a straight segment the two distances add up to its length: for length
  // 1000, a foot at 300 gives 300 + 700. A foot at 1200 gives 1200 + 200 and is outside.
  const double a = q.DistanceTo(segment.StartPt()), b = q.DistanceTo(segment.EndPt());
  onEnd = a <= kTol || b <= kTol;
  return std::fabs(a + b - segment.Length()) <= kTol;
}

}  // namespace

// Compares two parallel axes by where their ends fall. Axes that only meet end to end don't
// overlap: for 0 to 1000 and 1000 to 2000 the shared point is an end, the roles are swapped, and
// the far end at 2000 lies outside the first.
bool TMXTRibbonOpeningBaseEDO::ExtentsOverlap(const geom::THVNCustomLine2d& a,
                                              const geom::THVNCustomLine2d& b, int depth) {
  bool onEnd = false;
  if (WithinSegment(a.StartPt(), b, onEnd)) {
    if (onEnd) {
      bool endOnEnd = false;
      return WithinSegment(a.EndPt(), b, endOnEnd);
    }
    return true;
  }
  if (!WithinSegment(a.EndPt(), b, onEnd)) {
    bool unused = false;
    // Neither end of a lies in b, so the remaining possibility is that a encloses b; one end of b
    // is enough to tell.
    return WithinSegment(b.StartPt(), a, unused);
  }
  // depth starts at 1 and the swap passes 2, so the roles are exchanged once at most and the
  // recursion ends.
  if (onEnd) return depth >= 2 ? false : ExtentsOverlap(b, a, depth + 1);
  return true;
}

// Ribbons clash when they are parallel, share some height and overlap along their axes. The height
// ranges must overlap by more than kTol, so one ribbon standing directly on another is allowed.
bool TMXTRibbonOpeningBaseEDO::SameWallOverlap(const TMXTRibbonOpeningBaseEDO& self,
                                               const TMXTRibbonOpeningBaseEDO& other) {
  const auto* a = self.GetAxis();
  const auto* b = other.GetAxis();
  if (!a || !b || !THVNPositionFunc2d::IsParallel(*a, *b, geom::kParallelTolerance)) return false;
  const TMXTBox3d own = const_cast<TMXTRibbonOpeningBaseEDO&>(self).GetBox();
  const TMXTBox3d theirs = const_cast<TMXTRibbonOpeningBaseEDO&>(other).GetBox();
  if (!(own.MinZ < theirs.MaxZ - kTol && own.MaxZ > theirs.MinZ + kTol)) return false;
  return ExtentsOverlap(*a, *b, 1);
}

// A ribbon opening is as thick as what it lies on: Thickness is tried first, then SectionWidth,
// then 2 if neither is stored. With no wall or unit beneath it, it is 100.
double TMXTRibbonOpeningEDO::GetThickness() const {
  TMXTElementDrawObj* wall = GetHostWallOrUnit();
  if (!wall) return 100.0;
  const auto& values = wall->GetPropValues();
  if (values && values->HasField("Thickness") && !values->IsNull("Thickness"))
    return values->GetStoredFloat("Thickness");
  if (values && values->HasField("SectionWidth") && !values->IsNull("SectionWidth"))
    return values->GetStoredFloat("SectionWidth");
  return 2.0;
}

void TMXTRibbonOpeningEDO::GetThicknessAndHalf(double& thickness, double& half) const {
  thickness = GetThickness();
  half = thickness / 2;
}

// Falls back on the ribbon's own outline at the top of its box when there is no host wall to place
// the plate above.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTRibbonOpeningEDO::BuildAuxBody() {
  if (auto base = TMXTRibbonOpeningBaseEDO::BuildAuxBody()) return base;
  const auto* axis = GetAxis();
  auto outline = GetOutline2d();
  if (!axis || !(axis->Length() > 1) || !outline || outline->GetCount() == 0) return nullptr;
  return OwnSolid(geom::MakePrism(*outline, GetBox().MaxZ, 5, true));
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTRibbonOpeningEDO::GetAuxOutlineAt(double& elevation) {
  if (auto base = TMXTRibbonOpeningBaseEDO::GetAuxOutlineAt(elevation)) return base;
  const auto* axis = GetAxis();
  if (!axis || !(axis->Length() > 1)) return nullptr;
  // On the fallback path elevation is written anew; the base leaves it alone when it returns null.
  elevation = GetBox().MaxZ + 30;
  return GetOutline2d();
}

void TMXTRibbonWinEDO::CacheProps(IPropValues* propValues) {
  TMXTRibbonOpeningBaseEDO::CacheProps(propValues);
  FFrameThickness = OpeningStoredInteger(propValues, "FrameThickness");
  // Without a stored offset the window is centred on its axis. Dividing by 2.0 keeps the fraction
  // of the integer thickness: 75 gives 37.5.
  FAxisOffset =
      propValues && propValues->HasField("AxisOffset") && !propValues->IsNull("AxisOffset")
          ? propValues->GetStoredFloat("AxisOffset")
          : FFrameThickness / 2.0;
}

// The vertical distance from a frame's outer corner to its inner one, where an upright side meets
// a sloping edge at the angle theta. Level edges give the frame width itself. For width 50, a rise
// equal to the length gives 45 degrees and 120.7; the opposite rise gives 135 degrees and 20.7.
double TMXTRibbonWinEDO::CornerInset(double frameWidth, double rise, double length) {
  double theta = std::numbers::pi / 2;
  if (rise != 0) {
    theta = std::atan(length / rise);  // arccot(rise / length)
    if (theta < 0) theta += std::numbers::pi;
  }
  return frameWidth / std::tan(theta / 2);
}

// Elevations of the inner opening at its two ends, which lie one frame width in from the ribbon's
// ends. For tops of 3000 and 2000 over a length of 1000 and width 50 they are 2879.3 and 1979.3: a
// fall of 900 over the remaining 900, so the inner edge stays parallel to the outer.
void TMXTRibbonWinEDO::AdjustFrameElevs(double& startTop, double& startBottom, double& endTop,
                                        double& endBottom) const {
  const double w = GetFrameWidth();
  const double length = GetAxis() ? GetAxis()->Length() : 0;
  const double st = FStartTopElev, sb = FStartBottomElev, et = FEndTopElev, eb = FEndBottomElev;
  // Set first, so that an end no higher than one frame width keeps its outer elevations.
  startTop = st, startBottom = sb, endTop = et, endBottom = eb;
  if (std::fabs(st - sb) > w) {
    startTop = st - CornerInset(w, st - et, length);
    startBottom = sb + CornerInset(w, eb - sb, length);
  }
  if (std::fabs(et - eb) > w) {
    endTop = et - CornerInset(w, et - st, length);
    endBottom = eb + CornerInset(w, sb - eb, length);
  }
}

// The base supplies the full body; for a frame the inner space is then cut out of it. A plain
// request, an empty body or a ribbon not longer than two frame widths is returned unchanged.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTRibbonWinEDO::Build3DBody(bool plain, double depth) {
  auto body = TMXTRibbonOpeningBaseEDO::Build3DBody(plain, depth);
  if (plain || !body || body->GetVolume() <= 0) return body;
  std::unique_ptr<geom::THVNCustomLine2d> line;
  double width = 0;
  // The same choice of line as in the base call. The cut has to follow the line the body was built
  // on, or the rim would come out uneven.
  if (!GetHostLine(line, width) || !line) line = GetAxis() ? GetAxis()->Clone() : nullptr;
  const double w = GetFrameWidth();
  if (!line || !(line->Length() > 2 * w)) return body;
  auto inner = THVNPositionFunc2d::SubSeg(*line, w, line->Length() - w);
  double st = 0, sb = 0, et = 0, eb = 0;
  AdjustFrameElevs(st, sb, et, eb);
  // Insets can cross in a low ribbon: at height 80 and width 50 the inner top is 30 above the
  // bottom and the inner bottom 50. Such a window stays solid.
  if (!inner || st < sb - kTol || et < eb - kTol) return body;
  // The cut is 50 thicker than the window and reaches 25 beyond either face: width 70 with axis
  // offset 35 becomes 120 with 60. This keeps the faces of the two solids from coinciding.
  auto cut = OwnSolid(
      geom::MakeLineWall(*inner, GetWidth() + 50, GetAxisOffset() + 25, sb, st, eb, et, plain));
  if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract, 1))
    return nullptr;
  return body;
}

namespace MXTOpeningElements {

// Has to run before elements of these types are created from their type number or deducted from
// others, since both go through what is registered here.
void RegisterOpeningClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTDoorEDO>("TMXTDoorEDO"), 4);
  RegisterEDOClass(EDOClassOf<TMXTWindowEDO>("TMXTWindowEDO"), 5);
  RegisterEDOClass(EDOClassOf<TMXTDoorWinEDO>("TMXTDoorWinEDO"), 6);
  RegisterEDOClass(EDOClassOf<TMXTOpeningEDO>("TMXTOpeningEDO"), kWallOpeningType);
  RegisterEDOClass(EDOClassOf<TMXTRibbonWinEDO>("TMXTRibbonWinEDO"), kOpeningRibbonWinType);
  RegisterEDOClass(EDOClassOf<TMXTRibbonOpeningEDO>("TMXTRibbonOpeningEDO"),
                   kOpeningRibbonOpeningType);
  // An opening reaches as far from its insertion point as it cuts; its stretch of the host
  // is its own line in the wall.
  MXTDeduction::SetDeductionDistance([](const TMXTElementDrawObj& edo) {
    // Elements of other classes, ribbons among them, report a distance of 0. For an opening, a
    // depth set by the last Build3DBody shows through here too.
    auto* opening = dynamic_cast<const TMXTCustomOpeningEDO*>(&edo);
    return opening ? opening->GetCutDepth() : 0.0;
  });
  MXTDeduction::SetLineInWall(
      [](const TMXTElementDrawObj& edo) -> std::unique_ptr<geom::THVNCustomLine2d> {
        if (auto* opening = dynamic_cast<const TMXTCustomOpeningEDO*>(&edo))
          return opening->GetLineInWall();
        // An element that is no point-placed opening answers with a copy of its host's entire
        // line, not just the stretch it covers; null without a host that has a line.
        const TMXTElementDrawObj* host = edo.GetParentEDO();
        auto* line = host ? MXTShapeKinds::AsLineShape(host->GetShape()) : nullptr;
        return line && line->GetLine() ? line->GetLine()->Clone() : nullptr;
      });
}

}  // namespace MXTOpeningElements

}  // namespace mxt
