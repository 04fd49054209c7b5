/*
 * Turns the stored properties of a bedding into a box, a 3D body and check results, for four
 * shapes: a plan outline given a thickness, a section swept along an axis, a face layer with
 * worked edges, and a solid built round a foundation. LoadProps and CacheProps fill the fields
 * that the box, the body and the checks read, so they come first. For a face, CalcBox and
 * BuildFaceBody read the same edge kinds and values, so a changed profile concerns both. The fixed
 * solids come from the two builders at the end, which report through a status and are handed over
 * by RegisterBeddingClasses.
 */
#include "model/elements/bedding_elements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/record.h"
#include "geom/curve.h"
#include "geom/offset.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/element_helpers.h"
#include "model/elements/fixed_solid_element.h"
#include "model/elements/generic_elements.h"
#include "model/elements/raft_elements.h"
#include "model/elements/sump_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/fixed3d_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_common.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

using TSolid = geom::THVNPolyhedron3d;
constexpr double kHalfPi = std::numbers::pi / 2;

// An absent field and a null one both read as 0, so a caller that must tell "not set" from a
// stored 0 has to ask for the field itself, as WidthFromSectionHeight does.
std::int32_t BeddingReadInt(IPropValues& values, const char* name) {
  return values.HasField(name) && !values.IsNull(name) ? values.GetStoredInteger(name) : 0;
}

// The polygon moved outward by per-edge distances; false when the offset fails.
bool Grow(const geom::THVNPolygon2d& polygon, const std::vector<double>& d,
          geom::THVNPolygon2d& result, std::vector<int>* map = nullptr) {
  // Stands in for the edge map when the caller has no use for it. A result of fewer than three
  // vertices counts as a failure even when Offset reports success.
  std::vector<int> own;
  return geom::THVNOffsetFunc2d::Offset(polygon, d, result, map ? *map : own, false, true) &&
         result.Count() >= 3;
}

// The polygon from bottom up by height, its top outline moved in by the per-edge insets.
TSolid InsetPrism(const geom::THVNPolygon2d& polygon, double bottom, double height,
                  const std::vector<double>& insets) {
  // MakeOffsetPrism takes these distances with the opposite sign, so 50 is passed as -50. Its
  // failure flag becomes an empty solid, which callers test with IsEmpty.
  std::vector<double> out(insets.size());
  std::transform(insets.begin(), insets.end(), out.begin(), [](double v) { return -v; });
  bool failed = false;
  TSolid solid = geom::MakeOffsetPrism(polygon, bottom, height, out, false, failed);
  return failed ? TSolid() : solid;
}

// Works in place: a is both an operand and the result, so after a false return the caller should
// drop it, as the builders below do.
bool Unite(TSolid& a, const TSolid& b) {
  return geom::THVNNewPolyBooleanOperator::BooleanOperate(a, b, geom::TBoolOp::Union);
}

// An outline left unmoved: noted unless the build has failed outright.
void NoteUnmoved(TFixed3DBuild& status) {
  if (status == TFixed3DBuild::Built) status = TFixed3DBuild::OffsetUnmoved;
}

// The empty solid of a build that failed, so noted.
TSolid BuildFailed(TFixed3DBuild& status) {
  status = TFixed3DBuild::Failed;
  return TSolid();
}

// The flat bedding: the polygon grown by w (the polygon itself when that fails, which is
// noted), -t..0.
TSolid FlatBedding(const geom::THVNPolygon2d& polygon, double w, double t,
                   geom::THVNMultiPolygon2d& outline, TFixed3DBuild& status) {
  // One distance per edge, all equal to w. The top lies at z = 0, the level of the foundation's
  // underside in the builders' local position, so t = 100 gives a layer from -100 to 0.
  geom::THVNPolygon2d plan;
  if (!Grow(polygon, std::vector<double>(polygon.GetEdgeCount(), w), plan)) {
    plan = polygon;
    NoteUnmoved(status);
  }
  outline.Add(plan);
  return geom::MakePrism(plan, -t, t, true);
}

// cot of a degree angle, false where it is infinite.
bool BeddingCotDeg(double degrees, double& value) {
  // Multiples of 180 degrees are refused, since the sine vanishes there. 45 gives 1, and 90 gives
  // exactly 0, because the rounding remainder of the cosine is cut away below.
  const double r = degrees * std::numbers::pi / 180;
  if (!std::isfinite(r) || std::fabs(std::sin(r)) <= 1e-12) return false;
  value = std::cos(r) / std::sin(r);
  if (std::fabs(value) <= 1e-12) value = 0;
  return true;
}

// A polygon with practically no area is dropped, which leaves the profile empty and lets the
// caller report "no body" by its count. What is added runs counter-clockwise, whatever order the
// points came in.
void AddProfile(geom::THVNMultiPolygon2d& profile, std::initializer_list<geom::THVNVector2d> pts) {
  geom::THVNPolygon2d polygon;
  for (const auto& p : pts) polygon.AddLinePoint(p);
  if (std::fabs(polygon.Area()) <= kTol) return;
  if (polygon.IsClockwise()) polygon.Reverse();
  profile.Add(polygon);
}

// The profile of a face bedding's edge for thickness t and top z: the top cut or the slope
// body, its elevation and reference point. False for no body, a degenerate angle included.
// Kind 4 stands on the underside (z0 its elevation, ref (0, 0)); under a sloped top
// BuildFaceBody sweeps it in the top's frame.
bool BeddingEdgeProfile(int kind, const std::vector<double>& a, double t, double top, bool topCut,
                        geom::THVNMultiPolygon2d& profile, double& z0, geom::THVNVector2d& ref,
                        double& extent) {
  // Values that the edge does not supply count as 0.
  const double a0 = a.size() > 0 ? a[0] : 0, a1 = a.size() > 1 ? a[1] : 0,
               a2 = a.size() > 2 ? a[2] : 0;
  const double halfTurn = std::cos(a1 * std::numbers::pi / 360);
  if (std::fabs(halfTurn) <= 1e-12) return false;
  // Where a1 is an angle, c is the sideways shift that keeps a layer t thick, measured square, on
  // both legs of a bend by a1. With t = 100, a bend of 45 degrees gives 41.4 and one of 90 gives
  // 100.
  double c = std::tan(a1 * std::numbers::pi / 360) * t;
  double cp = 0;
  if (a2 != 0) {
    // Here the slope is given by its rise a1 and run a2, and cp is the same kind of shift for that
    // angle. A rise and a run of 300 make 45 degrees, so t = 100 gives 41.4.
    const double half = std::atan(a1 / a2) / 2;
    cp = std::tan(half) * t;  // cot(pi/2 - x) = tan(x)
  }
  double k = 0;
  if (kind == 4) {
    // A lip from the bedding's underside up the side, a2 over its top; not extended to the
    // corners.
    if (topCut || !BeddingCotDeg(a1, k)) return false;
    // With a0 = 100, a1 = 90, a2 = 300 and t = 100, k is 0 and c is 100: the wall stands from u =
    // 100 to 200 and rises to 400 above the underside. The strip back to u = -200 overlaps the
    // bedding, so that the union joins two bodies that share volume.
    AddProfile(profile, {{-200, t},
                         {a0, t},
                         {k * a2 + a0, t + a2},
                         {k * (t + a2) + a0 + c, t + a2},
                         {a0 + c, 0},
                         {-200, 0}});
    if (profile.GetCount() == 0) return false;
    z0 = top - t;
    ref = {0, 0};
    extent = 0;
    return true;
  }
  if (topCut) {
    if (kind == 0) {
      if (!BeddingCotDeg(a1, k)) return false;
      // The cut's inner side, from (0, 0) to (c, t), lies where the slope body's inner end will
      // come: both profiles are x + c wide and hang from their upper right corner. With a0 = 200,
      // a1 = 45, a2 = 300 and t = 100 that width is 541.4 in both.
      const double x = k * a2 + a0;
      AddProfile(profile, {{0, 0}, {x + c, 0}, {x + c, t}, {c, t}});
      extent = x;
    } else if (kind == 1 || kind == 3) {
      AddProfile(profile, {{cp, 0}, {a0 + a2, 0}, {a0 + a2, t}, {0, t}});
      extent = a0 + a2;
    } else {
      return false;
    }
    z0 = top;
  } else if (kind == 0) {
    if (!BeddingCotDeg(a1, k)) return false;
    // The bedding bends down by a2 at the angle a1, then runs level for a0 to the edge. With a0 =
    // 200, a1 = 45, a2 = 300 and t = 100 the points are (0, 300), (41.4, 400), (341.4, 100),
    // (541.4, 100), (541.4, 0) and (300, 0).
    AddProfile(profile, {{0, a2},
                         {c, t + a2},
                         {k * a2 + c, t},
                         {k * a2 + c + a0, t},
                         {k * a2 + c + a0, 0},
                         {k * a2, 0}});
    z0 = top;
    extent = k * a2 + a0 + c;
  } else if (kind == 2) {
    // At 90 degrees this kind is only a level strip a0 wide and t thick, with no wall. If a0 is
    // also 0, no area is left and the edge has no body.
    const bool upright = std::fabs(a1 - 90) <= kTol;
    if (upright) c = 0;
    if (!upright && !BeddingCotDeg(a1, k)) return false;
    geom::THVNPolygon2d polygon;
    if (a0 > 0) polygon.AddLinePoint({0, t});
    polygon.AddLinePoint({a0, t});
    // The sloped wall rises a2 above the bedding's top. With a0 = 100, a1 = 45, a2 = 300 and t =
    // 100 its inner side runs from (100, 100) to (400, 400) and its outer side from (141.4, 0) to
    // (541.4, 400), which are 100 apart measured square.
    if (!upright) {
      polygon.AddLinePoint({k * a2 + a0, t + a2});
      polygon.AddLinePoint({k * (t + a2) + a0 + c, t + a2});
    }
    polygon.AddLinePoint({a0 + c, 0});
    if (a0 > 0) polygon.AddLinePoint({0, 0});
    if (std::fabs(polygon.Area()) > kTol) {
      if (polygon.IsClockwise()) polygon.Reverse();
      profile.Add(polygon);
    }
    z0 = top - t;
    // Negative because the profile reaches outward from the edge. BuildFaceBody reads the sign as
    // the direction and the size as the reach.
    extent = -(k * a2 + a0);
  } else {
    // The bedding climbs by a1 over the run a2, then runs level for a0. The three branches differ
    // in where the underside's slope ends: at its own bend when a0 exceeds cp, otherwise at the
    // outer side, before it could level out.
    const double ratio = a2 != 0 ? a1 / a2 : 0;
    geom::THVNPolygon2d polygon;
    polygon.AddLinePoint({cp, 0});
    if (a0 > cp) {
      polygon.AddLinePoint({a2 + cp, a1});
      polygon.AddLinePoint({a2 + a0, a1});
      polygon.AddLinePoint({a2 + a0, t + a1});
      polygon.AddLinePoint({a2, t + a1});
    } else if (a0 > 0) {
      // The underside is still climbing when it meets the outer side, so its height there is
      // interpolated on the slope. With a1 = a2 = 300, cp = 41.4 and a0 = 20 it is 300 - 21.4 =
      // 278.6.
      polygon.AddLinePoint({a0 + a2, a1 - ratio * (cp - a0)});
      polygon.AddLinePoint({a0 + a2, t + a1});
      polygon.AddLinePoint({a2, t + a1});
    } else {
      polygon.AddLinePoint({a2, ratio * (a2 - cp)});
      polygon.AddLinePoint({a2, t + a1});
    }
    polygon.AddLinePoint({0, t});
    if (std::fabs(polygon.Area()) > kTol) {
      if (polygon.IsClockwise()) polygon.Reverse();
      profile.Add(polygon);
    }
    z0 = top + a1;
    extent = a0 + a2;
  }
  if (profile.GetCount() == 0) return false;
  const auto box = profile.Box();
  // The reference point is the profile point laid on the edge at z0. Kind 2 uses its origin, on
  // the underside, and reaches outward; the others hang from their upper right corner and so reach
  // inward and down from the edge.
  ref = kind == 2 ? geom::THVNVector2d{0, 0} : geom::THVNVector2d{box.X2, box.Y2};
  return true;
}

}  // namespace

// ---- element ----

bool TMXTBeddingEDO::WidthFromSectionHeight() const {
  // Presence decides, not the value: a stored 0 still makes SectionHeight the source of the width.
  const auto& values = GetPropValues();
  return values && values->HasField("SectionHeight") && !values->IsNull("SectionHeight");
}

void TMXTBeddingEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  // Thickness and AxisOffset carry the same names as the stored fields that CacheProps reads
  // through the GetStored calls.
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTBeddingEDO::GetTop), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTBeddingEDO::GetBottom), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTBeddingEDO::GetThickness), 1);
  values->RegisterGetter("StartPtTopElev", FloatGetterOf(&TMXTBeddingEDO::GetStartTop), 1);
  values->RegisterGetter("StartPtBottomElev", FloatGetterOf(&TMXTBeddingEDO::GetStartBottom), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTBeddingEDO::GetEndTop), 1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTBeddingEDO::GetEndBottom), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTBeddingEDO::GetWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTBeddingEDO::GetAxisOffset), 1);
  values->EndRegister();
}

// The start elevations are evaluated before the calculator is moved to the line's end and
// EndPtTopElev after it. In another order an elevation that depends on position would be taken at
// the wrong end of the axis.
void TMXTBeddingEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTop);
  EvaluateElevProp(propValues, "StartPtTopElev", FStartTop);
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtTopElev", FEndTop);
  // The factor is sloped length over plan length: an axis of 4000 rising 3000 gives 5000 / 4000 =
  // 1.25. It stays 1 for a level axis, a shape without an axis and one of practically no length,
  // which would divide by zero.
  FSlopeFactor = 1.0;
  const auto* line = MXTShapeKinds::AsLineShape(GetShape());
  const geom::THVNCustomLine2d* axis = line ? line->GetLine() : nullptr;
  const double rise = FEndTop - FStartTop;
  if (axis && std::fabs(rise) > kTol && axis->Length() > kTol)
    FSlopeFactor = std::hypot(axis->Length(), rise) / axis->Length();
}

// The shape kind is read first, because the rebuild, the width mirroring and the area all depend
// on it. The area comes last, since the section polygon uses the width set here.
void TMXTBeddingEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  if (!propValues) return;
  // A number outside 0 to 3 is pulled to the nearer end, so 7 becomes 3 and the cast yields one of
  // the four kinds.
  FShapeKind = static_cast<TBeddingShape>(std::clamp(BeddingReadInt(*propValues, "Shape"), 0, 3));
  const std::int32_t thickness = BeddingReadInt(*propValues, "Thickness");
  if (thickness != FThickness) {
    FThickness = thickness;
    // The first call only stores the thickness, as FCached is set further down. Later calls
    // rebuild a fixed solid when the thickness has really changed, and list what went wrong.
    if (FCached && FShapeKind == TBeddingShape::Fixed3D)
      if (auto* fixed = dynamic_cast<TMXTFixed3DShape*>(GetShape())) {
        fixed->Rebuild();
        ReportFixedBuild(*fixed);
      }
  }
  const bool fromSection = WidthFromSectionHeight();
  FWidth = fromSection ? BeddingReadInt(*propValues, "SectionHeight")
                       : BeddingReadInt(*propValues, "EdoWidth");
  // Keeps EdoWidth equal to the section width on a line bedding. It is written only when it
  // differs, so an unchanged load leaves the property alone.
  if (fromSection && FShapeKind == TBeddingShape::Line && propValues->HasField("EdoWidth") &&
      BeddingReadInt(*propValues, "EdoWidth") != FWidth)
    propValues->SetInteger("EdoWidth", FWidth);
  // Without a stored offset the axis runs through the middle, and the real division keeps odd
  // widths exact: 225 gives 112.5. A stored 0 is kept as 0.
  FAxisOffset = propValues->HasField("AxisOffset") && !propValues->IsNull("AxisOffset")
                    ? propValues->GetStoredFloat("AxisOffset")
                    : FWidth / 2.0;
  FCached = true;
  if (!propValues->HasField("Area")) return;
  // -1 marks "nothing measured": face and fixed beddings, or a missing section or outline, leave
  // the stored Area as it was.
  double area = -1;
  if (FShapeKind == TBeddingShape::Line) {
    if (auto section = GetSectionPolygon()) area = std::fabs(section->Area());
  } else if (FShapeKind == TBeddingShape::Point) {
    if (auto outline = GetOutline2d()) area = std::fabs(outline->Area());
  }
  // Rounds up to a whole number, with a small allowance so that noise does not add one:
  // 1000.0000000001 stays 1000, while 1000.2 becomes 1001.
  if (area >= 0) propValues->SetInteger("Area", static_cast<std::int32_t>(std::ceil(area - 1e-9)));
}

// Works on a clone, so that adapting the polygon to the element's width leaves the shape's own
// section as it is. Returns null when the shape has no section, which callers must test.
std::unique_ptr<geom::THVNMultiPolygon2d> TMXTBeddingEDO::GetSectionPolygon() const {
  const geom::THVNMultiPolygon2d* own = GetShape() ? GetShape()->GetSection() : nullptr;
  if (!own) return nullptr;
  auto section = own->Clone();
  if (!WidthFromSectionHeight() && section->GetCount() > 0 && section->GetItems(0).Count() >= 4) {
    const double half = FWidth / 2.0;
    const double ys[4] = {-half, half, half, -half};
    for (int i = 0; i < 4; ++i) section->GetItems(0).Vertex(i).Pt.Y = ys[i];
  }
  return section;
}

// For a face the box starts from the plan and the flat layer, then each edge kind stretches it by
// the reach of its profile. An empty outline leaves the earlier box standing, while an invalid one
// gets a fixed box about the origin.
void TMXTBeddingEDO::CalcBox() {
  if (FShapeKind == TBeddingShape::Fixed3D) {
    if (!MXTFixedSolidElement::CalcBoxFromFixedSolid(*this)) TMXTCustomModelEdo::CalcBox();
    return;
  }
  if (FShapeKind != TBeddingShape::Face) {
    TMXTCustomModelEdo::CalcBox();
    return;
  }
  auto* face = dynamic_cast<TMXTFaceShape*>(GetShape());
  const geom::THVNMultiPolygon2d* outline = face ? face->GetOutline() : nullptr;
  if (!outline || outline->GetCount() == 0) return;
  if (!MXTShapeFunc::IsValidMultiPolygon(outline)) {
    FBox = {-1000, -1000, -1000, 1000, 1000, 1000};
    return;
  }
  const geom::THVNPolygon2d& first = outline->GetItems(0);
  double zmin = FTop - FThickness, zmax = FTop;
  // One outward distance per edge of the first contour. Only kinds 2 and 4 fill it, because their
  // profiles reach beyond the outline.
  std::vector<double> offsets(static_cast<std::size_t>(first.GetEdgeCount()), 0.0);
  bool anyOffset = false;
  for (int j = 0; j < first.GetEdgeCount() && j < face->GetEdgeInfoCount(); ++j) {
    const auto* info = dynamic_cast<const IBeddingEdgeInfo*>(face->GetEdgeInfo(j));
    if (!info) continue;
    const auto& a = info->GetValues();
    auto at = [&](std::size_t i) { return i < a.size() ? a[i] : 0.0; };
    switch (info->GetKind()) {
      case 0:
        zmax = std::max(zmax, FTop), zmin = std::min(zmin, FTop - at(2) - 2.0 * FThickness);
        break;
      case 1:
        zmax = std::max(zmax, FTop + at(1)), zmin = std::min(zmin, FTop - FThickness);
        break;
      case 2:
        offsets[static_cast<std::size_t>(j)] = at(0);
        anyOffset = anyOffset || at(0) != 0;
        zmax = std::max(zmax, FTop + at(2)), zmin = std::min(zmin, FTop - FThickness);
        break;
      case 4: {
        // The lip's reach, so that the box holds the body.
        double k = 0;
        // No profile is built for such an angle, so the box needs no room for it.
        if (!BeddingCotDeg(at(1), k)) break;
        const double c = std::tan(at(1) * std::numbers::pi / 360) * FThickness;
        // The largest u among the lip's corners. An angle of 90 with a0 = 100, a2 = 300 and a
        // thickness of 100 gives 200. Beyond 90 degrees k is negative and the lip leans inward, so
        // its foot at a0 + c reaches farthest.
        const double reach =
            std::max({at(0), k * at(2) + at(0), k * (FThickness + at(2)) + at(0) + c, at(0) + c});
        offsets[static_cast<std::size_t>(j)] = reach;
        anyOffset = anyOffset || reach != 0;
        zmax = std::max(zmax, FTop + at(2));
        break;
      }
      default:
        break;
    }
  }
  // With a varying top the face's own elevations replace the ones gathered per edge.
  if (face->GetElevKind() != 0) zmin = face->GetBottomElev(), zmax = face->GetTopElev();
  auto plan = first.Box();
  geom::THVNPolygon2d grown;
  if (anyOffset && face->GetElevKind() == 0 && Grow(first, offsets, grown)) plan = grown.Box();
  FBox = {plan.X1, plan.Y1, zmin, plan.X2, plan.Y2, zmax};
  // Under a sloped top the box above gives the edge profiles no reach: the body's box counts.
  bool profiled = false;
  for (int i = 0; face->GetElevKind() != 0 && i < face->GetEdgeInfoCount(); ++i)
    profiled = profiled || dynamic_cast<const IBeddingEdgeInfo*>(face->GetEdgeInfo(i));
  // The plain build is needed here: it returns before the sump search, which asks for this
  // element's own box, the very thing being calculated. The result can only widen the box.
  if (profiled)
    if (auto body = BuildFaceBody(true); body && !body->IsEmpty()) {
      const auto& b = body->Box();
      FBox.MinX = std::min(FBox.MinX, b.MinX), FBox.MinY = std::min(FBox.MinY, b.MinY);
      FBox.MinZ = std::min(FBox.MinZ, b.MinZ), FBox.MaxX = std::max(FBox.MaxX, b.MaxX);
      FBox.MaxY = std::max(FBox.MaxY, b.MaxY), FBox.MaxZ = std::max(FBox.MaxZ, b.MaxZ);
    }
}

// Index of the first kind-4 edge that cannot be swept because the sloped top yields no frame, or
// -1 when there is none. It counts through the edges of all contours, in step with the edge
// indices in BuildFaceBody.
int TMXTBeddingEDO::UnbuiltSlopeEdge() const {
  auto* face = dynamic_cast<TMXTFaceShape*>(GetShape());
  if (FShapeKind != TBeddingShape::Face || !face || face->GetElevKind() == 0) return -1;
  MXTRaftEdges::TSlopeFrame frame;
  if (GetSlopeFrame(frame)) return -1;
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    if (const auto* info = dynamic_cast<const IBeddingEdgeInfo*>(face->GetEdgeInfo(i));
        info && info->GetKind() == 4)
      return i;
  return -1;
}

// The plane passes through the face's elevation reference point. A face that yields no normal is
// taken as level, so the vector is never normalised from zero length.
geom::THVNPlane3d TMXTBeddingEDO::GetTopPlane() const {
  auto* face = dynamic_cast<TMXTFaceShape*>(GetShape());
  const geom::THVNPoint3d point = MXTShapeFunc::GetFaceElevRefPoint3d(face, FTop);
  geom::THVNPoint3d normal = MXTShapeFunc::GetFaceTopNormal(face);
  if (normal.IsZeroLength()) normal = {0, 0, 1};
  normal.NormalSelf();
  return geom::THVNPlane3d(point, normal, 0, 0);
}

// The frame's direction is the outline's first edge lifted onto the top plane, so one frame serves
// every edge of the face. It fails without an edge, or where the plane has no elevation at either
// end.
bool TMXTBeddingEDO::GetSlopeFrame(MXTRaftEdges::TSlopeFrame& frame) const {
  auto* face = dynamic_cast<TMXTFaceShape*>(GetShape());
  auto first = face && face->Outline().GetEdgeCount() > 0 ? face->Outline().GetEdge(0) : nullptr;
  if (!first) return false;
  const geom::THVNPlane3d top = GetTopPlane();
  double z0 = 0, z1 = 0;
  if (!top.ZAt(first->StartPt().X, first->StartPt().Y, z0) ||
      !top.ZAt(first->EndPt().X, first->EndPt().Y, z1))
    return false;
  return MXTRaftEdges::MakeSlopeFrame(
      geom::THVNPoint3d(first->EndPt(), z1) - geom::THVNPoint3d(first->StartPt(), z0), top.Normal(),
      frame);
}

// Null means that the build was refused or a boolean operation failed; an empty solid means that
// there was no valid outline or layer to start from. Callers have to test both.
std::unique_ptr<TSolid> TMXTBeddingEDO::BuildFaceBody(bool plain) {
  auto* face = dynamic_cast<TMXTFaceShape*>(GetShape());
  auto outline = GetOutline2d();
  if (!face || !MXTShapeFunc::IsValidMultiPolygon(outline.get())) return OwnSolid(TSolid());
  if (outline->GetItems(0).IsClockwise()) outline->GetItems(0).Reverse();
  const geom::THVNPlane3d topPlane = GetTopPlane();
  auto body = OwnSolid(geom::MakePlaneLayer(*outline, topPlane, FThickness, plain, true));
  if (body->IsEmpty()) return body;
  // The edges' top cuts come off, then their slope bodies go on. Each profile is swept (its
  // positive u away from the bedding's material) along its edge lengthened to the corner
  // lines, and cut at them (a mitre where both edges carry a profile).
  const geom::THVNMultiPolygon2d& own = face->Outline();
  auto edgeInfo = [&](int index) {
    return index < face->GetEdgeInfoCount()
               ? dynamic_cast<const IBeddingEdgeInfo*>(face->GetEdgeInfo(index))
               : nullptr;
  };
  // Lists the edge with the element, counted from 1, and gives the null that ends the build.
  auto refuse = [&](int edge) {
    if (TMXTEDOContainer* container = TMXTEDOContainer::Of(*this))
      container->ReportCheckError(*this, base::Format(kMsgBeddingSlopeNotBuilt, {edge + 1}));
    return nullptr;
  };
  if (const int edge = UnbuiltSlopeEdge(); edge >= 0) return refuse(edge);
  // Under a sloped top a kind-4 lip is swept in the top's frame, standing on the underside.
  const bool sloped = face->GetElevKind() != 0;
  MXTRaftEdges::TFrameSweep slopeSweep;
  if (sloped && GetSlopeFrame(slopeSweep.Frame)) {
    // The layer is measured square to the top, so its vertical depth is larger: a thickness of 100
    // under a normal with Z = 0.8 gives 125. Points where the plane has no elevation give NaN.
    const double depth = FThickness / topPlane.Normal().Z;
    slopeSweep.ElevAt = [topPlane, depth](const geom::THVNVector2d& p) {
      double z = 0;
      return topPlane.ZAt(p.X, p.Y, z) ? z - depth : std::nan("");
    };
    slopeSweep.Corners = false;
  }
  // The order matters: cut and slope body share the same band along the edge, so a cut made after
  // the union would take the new material away again.
  for (bool topCut : {true, false}) {
    std::vector<std::unique_ptr<TSolid>> pieces;
    int first = 0;
    for (int k = 0; k < own.GetCount(); ++k) {
      const int count = own.GetItems(k).GetEdgeCount();
      // Outer contours should run counter-clockwise and holes clockwise, which keeps the material
      // on the left of every edge. A contour running the other way has its edges turned and its
      // neighbours swapped, so that the profiles still point away from the material.
      const bool reversed = (k == 0) == own.GetItems(k).IsClockwise();
      for (int j = 0; j < count; ++j) {
        // Edge information is numbered through all contours: after an outer contour of four edges,
        // edge 2 of the first hole has index 6.
        const int edge = first + j;
        const auto* info = edgeInfo(edge);
        geom::THVNMultiPolygon2d profile;
        double z0 = 0, extent = 0;
        geom::THVNVector2d ref;
        if (!info || !BeddingEdgeProfile(info->GetKind(), info->GetValues(), FThickness, FTop,
                                         topCut, profile, z0, ref, extent))
          continue;
        // Neighbours wrap within their own contour: with four edges, edge 0 lies between 3 and 1.
        const int prev = first + (j + count - 1) % count, next = first + (j + 1) % count;
        auto curve = own.GetEdge(edge);
        auto before = own.GetEdge(reversed ? next : prev);
        auto after = own.GetEdge(reversed ? prev : next);
        if (!curve || !before || !after) continue;
        if (reversed) {
          curve->Reverse();
          before->Reverse();
          after->Reverse();
        }
        const bool tipped = sloped && info->GetKind() == 4;
        if (tipped || curve->IsArc() || before->IsArc() || after->IsArc()) {
          // A kind-4 lip under a sloped top stands on the sloped underside, swept in the top's
          // frame; along arcs the profiles are swept piece by piece (in place), as the
          // bedding's own walls are faceted.
          MXTRaftEdges::TFrameSweep how = slopeSweep;
          if (!tipped) {
            // Any other profile along an arc gets a level frame with one elevation, not the frame
            // of the sloped top.
            how = MXTRaftEdges::TFrameSweep{};
            how.ElevAt = [z0](const geom::THVNVector2d&) { return z0; };
          }
          how.Corners = info->GetKind() != 4;
          how.Outward = info->GetKind() == 4 || extent < 0;
          how.BeforeSloped = edgeInfo(reversed ? next : prev) != nullptr;
          how.AfterSloped = edgeInfo(reversed ? prev : next) != nullptr;
          // Kind 4 reports an extent of 0, so its reach is taken from the profile's box.
          const TRaftEdgeProfile swept{
              profile, z0, info->GetKind() == 4 ? profile.Box().X2 : std::fabs(extent), ref};
          auto piece = MXTRaftEdges::SweepInSlopeFrame(swept, *curve, *before, *after, how, plain);
          // A lip that cannot be swept under a sloped top refuses the whole body, and the edge is
          // listed. Any other piece that fails is left out.
          if (!piece && tipped) return refuse(edge);
          if (piece) pieces.push_back(std::move(piece));
          continue;
        }
        geom::THVNLine2d startLine, endLine, path;
        const bool corners =
            info->GetKind() != 4 &&
            MXTRaftEdges::Corners(*curve, *before, *after, edgeInfo(reversed ? next : prev),
                                  edgeInfo(reversed ? prev : next), extent < 0, false,
                                  std::fabs(extent), startLine, endLine, path);
        // Without corner lines the sweep follows the edge itself and is not cut, as for each
        // kind-4 lip.
        const geom::THVNCustomLine2d& sweepPath = corners ? path : *curve;
        TSolid piece = geom::MakeSweep(profile, sweepPath, ref, z0, z0, plain, 0, 2);
        if (piece.IsEmpty()) continue;
        // A cut that leaves nothing is ignored, and the piece is used at its uncut length.
        if (corners)
          if (auto clipped = piece.CutByPlanLines(startLine, endLine); !clipped.IsEmpty())
            piece = std::move(clipped);
        pieces.push_back(OwnSolid(std::move(piece)));
      }
      first += count;
    }
    // One failed operation gives up the whole body, since the layer would otherwise be left half
    // worked.
    for (const auto& piece : pieces)
      if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(
              *body, *piece, topCut ? geom::TBoolOp::Subtract : geom::TBoolOp::Union))
        return nullptr;
  }
  if (plain) return body;
  // Sumps through the bedding take their top deduction body out of it.
  for (TMXTElementDrawObj* edo : ElementsInBox(*this, GetBox()))
    if (auto* sump = dynamic_cast<TMXTSumpEDO*>(edo))
      if (auto cut = sump->BuildTopDeductionBody(); cut && !cut->IsEmpty())
        if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract))
          return nullptr;
  return body;
}

// The two faults are listed separately: an outline left unmoved still has a body, a failed build
// has none. Without a container the failed build is not listed here. The cast is there because the
// container takes a non-const element.
void TMXTBeddingEDO::ReportFixedBuild(const TMXTFixed3DShape& fixed) const {
  if (fixed.GetOffsetFailed()) ReportOffsetFailure();
  if (!fixed.GetBuildFailed()) return;
  auto& self = const_cast<TMXTBeddingEDO&>(*this);
  if (TMXTEDOContainer* container = TMXTEDOContainer::Of(self))
    container->ReportCheckError(self, kMsgBeddingNotBuilt);
}

std::unique_ptr<TSolid> TMXTBeddingEDO::Build3DBody(bool plain, double) {
  switch (FShapeKind) {
    case TBeddingShape::Point: {
      auto outline = GetOutline2d();
      if (!MXTShapeFunc::IsValidMultiPolygon(outline.get())) return OwnSolid(TSolid());
      return OwnSolid(geom::MakePrism(*outline, GetBottom(), FThickness, plain));
    }
    case TBeddingShape::Line: {
      const auto* line = MXTShapeKinds::AsLineShape(GetShape());
      const geom::THVNCustomLine2d* axis = line ? line->GetLine() : nullptr;
      auto section = GetSectionPolygon();
      if (!axis || !section || section->GetCount() == 0) return OwnSolid(TSolid());
      const auto box = section->Box();
      // The section hangs from its top edge at the point FAxisOffset in from its left side: a box
      // starting at -150 with an offset of 100 puts the axis at -50. The start and end tops tilt
      // the sweep.
      return OwnSolid(geom::MakeSweep(*section, *axis, {box.X1 + FAxisOffset, box.Y2}, FStartTop,
                                      FEndTop, plain, 0, 2));
    }
    case TBeddingShape::Face:
      return BuildFaceBody(plain);
    case TBeddingShape::Fixed3D: {
      // A solid rebuilt with an outline left unmoved is counted as built, and listed; one
      // that could not be built is no body at all, and listed.
      if (auto* fixed = dynamic_cast<TMXTFixed3DShape*>(GetShape())) {
        ReportFixedBuild(*fixed);
        if (fixed->GetBuildFailed()) return nullptr;
      }
      auto solid = MXTFixedSolidElement::GetFixedSolidInfo(*this);
      return solid ? std::move(solid) : OwnSolid(TSolid());
    }
  }
  return OwnSolid(TSolid());
}

// The base check comes first and its refusal is final. Width and axis offset are then checked
// against the cached value of the other, and equality passes: an offset of 300 is accepted for a
// width of 300.
bool TMXTBeddingEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                    std::string& message) const {
  if (!TMXTCustomModelEdo::CheckPropValue(field, value, message)) return false;
  const std::string text = value.IsNullOrEmpty() ? std::string() : value.AsString();
  if (base::SameText(field.Name(), "SectionHeight") && FShapeKind == TBeddingShape::Point &&
      base::Trim(text).empty()) {
    message = kMsgBeddingWidthEmpty;
    return false;
  }
  if (FShapeKind != TBeddingShape::Line) return true;
  const auto& values = GetPropValues();
  std::int32_t number = 0;
  // Only a stored offset limits the width. Without one the offset is half the width and follows
  // any change.
  if (base::SameText(field.Name(), "SectionHeight") && values && values->HasField("AxisOffset") &&
      !values->IsNull("AxisOffset")) {
    if (!ReadWholeInteger(text, number) || number < FAxisOffset) {
      message = kMsgWidthBelowAxisOffset;
      return false;
    }
  } else if (base::SameText(field.Name(), "AxisOffset")) {
    if (!ReadWholeInteger(text, number) || number > FWidth) {
      message = kMsgAxisOffsetAboveWidth;
      return false;
    }
  }
  return true;
}

// A point bedding needs a stored SectionHeight, a line bedding a width other than 0, and a fixed
// one an info that CheckInfo accepts. The element names itself in other, and only on a fault.
TMXTEDOErrorSet TMXTBeddingEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  bool invalid = (FShapeKind == TBeddingShape::Point && !WidthFromSectionHeight()) ||
                 (FShapeKind == TBeddingShape::Line && FWidth == 0);
  if (FShapeKind == TBeddingShape::Fixed3D)
    if (auto* fixed = dynamic_cast<TMXTBeddingFixed3DShape*>(GetShape()))
      if (auto* info = dynamic_cast<TMXTBeddingFixed3DInfo*>(&fixed->GetInfo()))
        invalid = !TMXTBeddingFixed3DInfoBuilder::CheckInfo(*info).empty();
  if (!invalid) return {};
  other = this;
  return OneEDOFault(kErrInvalidShape);
}

// The six box faces are compared first, within kTol, so the plan outlines are fetched and compared
// only for elements that already fill the same box.
bool TMXTBeddingEDO::GetRelation(TMXTElementDrawObj& other) {
  const TMXTBox3d a = GetBox(), b = other.GetBox();
  auto same = [](double x, double y) { return std::fabs(x - y) <= kTol; };
  if (!same(a.MinX, b.MinX) || !same(a.MinY, b.MinY) || !same(a.MinZ, b.MinZ) ||
      !same(a.MaxX, b.MaxX) || !same(a.MaxY, b.MaxY) || !same(a.MaxZ, b.MaxZ))
    return false;
  auto oa = GetOutline2d(), ob = other.GetOutline2d();
  return oa && ob && oa->GetCount() > 0 && ob->GetCount() > 0 &&
         geom::THVNPositionFunc2d::PolyPolyPosition(oa->GetItems(0), ob->GetItems(0), kTol) ==
             geom::TPolyPosition::Equal;
}

// ---- fixed-3D builders ----

namespace TMXTBeddingFixed3DInfoBuilder {

// Returns the fault as text, empty when there is none. The per-edge arrays and the trimming solid
// are asked for only with a positive foundation height, because the flat bedding does not read
// them. Longer arrays are accepted, and the builder takes the leading entries.
std::string CheckInfo(const TMXTBeddingFixed3DInfo& info) {
  if (!info.Polygon || info.Polygon->Count() < 3) return "垫层的基础底面多边形为空";
  const auto edges = static_cast<std::size_t>(info.Polygon->GetEdgeCount());
  if (info.FoundationHeight > 0 &&
      (info.EdgeAngles.size() < edges || info.TopInsets.size() < edges))
    return "垫层的边坡角度或内收数据少于基础底面的边数";
  if (info.FoundationHeight > 0 && (!info.Solid || info.Solid->IsEmpty()))
    return "垫层的裁剪实体为空";
  return {};
}

// Works with the foundation from z = 0 to h and the bedding from -t. A sloped shell is made with
// its flange at the top, the foundation is taken out, the flange at the foot is added, and the
// info's solid trims the result. A caller that passes no status gets the same build without the
// report.
geom::THVNPolyhedron3d BuildBedding(const TMXTBeddingFixed3DInfo& info, std::int32_t t,
                                    geom::THVNMultiPolygon2d& outline, TFixed3DBuild* status) {
  TFixed3DBuild ownStatus = TFixed3DBuild::Built;
  TFixed3DBuild& state = status ? *status : ownStatus;
  // An info that cannot be built is the element's own check fault (CheckOwnValidity).
  if (!CheckInfo(info).empty()) return TSolid();
  geom::THVNPolygon2d polygon = *info.Polygon;
  if (polygon.IsClockwise()) polygon.Reverse();
  const double w = info.Width, h = info.FoundationHeight;
  if (h <= 0) return FlatBedding(polygon, w, t, outline, state);
  const std::size_t n = static_cast<std::size_t>(polygon.GetEdgeCount());
  TSolid foundation =
      InsetPrism(polygon, 0, h, {info.TopInsets.begin(), info.TopInsets.begin() + n});
  // Without the foundation nothing would be taken out of the bedding round it.
  if (foundation.IsEmpty()) return BuildFailed(state);
  // Zero is the entry for a side without slope: its foot is not shifted and its top stays above
  // its foot.
  std::vector<double> o(n), p(n), angles(info.EdgeAngles.begin(), info.EdgeAngles.begin() + n);
  for (std::size_t i = 0; i < n; ++i) {
    const double theta = angles[i];
    // A vertical side, or one so flat that its sine vanishes, takes no slope.
    if (std::fabs(theta - kHalfPi) <= kTol || std::fabs(std::sin(theta)) <= 1e-9) continue;
    // Angles are in radians. For 45 degrees with t = 100, h = 1000 and a top value of 1000, o is
    // 41.4 and p is 141.4 + 1000 - 41.4 = 1100. Over the full height h + t = 1100 that is again 45
    // degrees, so the outer face stays parallel to the foundation's side.
    o[i] = std::tan(theta / 2) * t;
    p[i] = t / std::sin(theta) + (info.TopInsets[i] - o[i]);
  }
  geom::THVNPolygon2d p1;
  std::vector<int> map;
  // The foot that cannot be moved out along the slopes: the flat bedding stands in for it.
  if (!Grow(polygon, o, p1, &map)) {
    NoteUnmoved(state);
    return FlatBedding(polygon, w, t, outline, state);
  }
  outline.Add(p1);
  // The offset may change the number of edges. The per-edge values are then rearranged through the
  // map to match p1, since the prism and both flanges index them by its edges.
  if (static_cast<std::size_t>(p1.GetEdgeCount()) != n) {
    MXTShape::RemapDoubleArray(p, map, info.D1);
    MXTShape::RemapDoubleArray(angles, map, info.D2);
  }
  TSolid r = InsetPrism(p1, -t, h + t, p);
  if (r.IsEmpty()) return BuildFailed(state);
  // Sloped sides get their flange of width w at the top, from h - t to h; vertical sides get
  // theirs at the foot further down. This prism is solid across the plan, so it must be joined
  // before the foundation is taken out, or it would fill the foundation's upper part.
  if (w > 0) {
    std::vector<double> top = p;
    for (std::size_t i = 0; i < top.size(); ++i)
      if (std::fabs(angles[i] - kHalfPi) > kTol) top[i] += w;
    geom::THVNPolygon2d p2;
    // An outline that cannot be grown costs only the flange and is noted, while a failed union
    // gives up the body.
    if (!Grow(p1, top, p2))
      NoteUnmoved(state);
    else if (!Unite(r, geom::MakePrism(p2, h - t, t, true)))
      return BuildFailed(state);
  }
  if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(r, foundation, geom::TBoolOp::Subtract))
    return BuildFailed(state);
  // The foot flange lies from -t to 0, below the foundation. Only vertical sides move out by w
  // here.
  if (w > 0) {
    std::vector<double> side(angles.size(), 0.0);
    for (std::size_t i = 0; i < side.size(); ++i)
      if (std::fabs(angles[i] - kHalfPi) <= kTol) side[i] = w;
    geom::THVNPolygon2d p3;
    if (!Grow(p1, side, p3))
      NoteUnmoved(state);
    else if (!Unite(r, geom::MakePrism(p3, -t, t, true)))
      return BuildFailed(state);
  }
  // Comes last so that the flanges are trimmed too. CheckInfo has already made sure that the solid
  // exists and is not empty.
  if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(r, *info.Solid, geom::TBoolOp::Intersect))
    return BuildFailed(state);
  return r;
}

// Builds the bedding centred on the origin with the base's underside at z = 0, and only then moves
// the solid into place. The outline is filled in before that move and keeps its local position.
geom::THVNPolyhedron3d BuildColumnBaseBedding(const TMXTColumnBaseBeddingFixed3DInfo& info,
                                              std::int32_t t,
                                              const TMXTColumnBaseBeddingFixed3DShape& shape,
                                              geom::THVNMultiPolygon2d& outline,
                                              TFixed3DBuild* status) {
  TFixed3DBuild ownStatus = TFixed3DBuild::Built;
  TFixed3DBuild& state = status ? *status : ownStatus;
  const double w = info.Width, h = info.Height;
  const double bx = info.BottomSize1, by = info.BottomSize2;
  const double tx = info.TopSize1, ty = info.TopSize2;
  TSolid solid;
  auto flat = [&](geom::THVNPolygon2d plan) {
    outline.Add(plan);
    return geom::MakePrism(plan, -t, t, true);
  };
  // The sloped side of a direction with run d over the height: its angle, the outward shift of
  // the bedding's foot and the inset at its top.
  auto slope = [&](double d, double& theta, double& o, double& inset) {
    // A direction without run or height is vertical and takes no shifts. With d = 300, h = 300 and
    // t = 100 the angle is 45 degrees, o is 41.4 and inset is 141.4 + 300 - 41.4 = 400, which
    // matches the full height h + t.
    theta = kHalfPi, o = 0, inset = 0;
    if (d <= 0 || h <= 0) return;
    theta = kHalfPi - std::atan(d / h);
    o = std::tan(theta / 2) * t;
    inset = t / std::sin(theta) + (d - o);
  };
  // The lists hold one entry per edge of plan, in the same order. Shell, top flange and
  // subtraction follow BuildBedding, but there is no flange at the foot: vertical sides must bring
  // w in the plan already.
  auto sloped = [&](const geom::THVNPolygon2d& plan, std::vector<double> d, std::vector<double> o,
                    std::vector<double> inset, const std::vector<bool>& slopedEdge) -> TSolid {
    TSolid q = InsetPrism(plan, 0, h, d);
    // Without a height there is nothing to take out, so an empty q counts as a failure only when h
    // is positive.
    if (h > 0 && q.IsEmpty()) return BuildFailed(state);
    // The foot moved out along the slopes has no stand-in: without it nothing is built.
    geom::THVNPolygon2d p1;
    if (!Grow(plan, o, p1)) return BuildFailed(state);
    outline.Add(p1);
    TSolid r = InsetPrism(p1, -t, h + t, inset);
    if (r.IsEmpty()) return BuildFailed(state);
    if (w > 0) {
      for (std::size_t i = 0; i < inset.size(); ++i)
        if (slopedEdge[i]) inset[i] += w;
      geom::THVNPolygon2d p2;
      if (!Grow(p1, inset, p2))
        NoteUnmoved(state);
      else if (!Unite(r, geom::MakePrism(p2, h - t, t, true)))
        return BuildFailed(state);
    }
    if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(r, q, geom::TBoolOp::Subtract))
      return BuildFailed(state);
    return r;
  };
  switch (info.Kind) {
    case 5:
    case 7:
      if (info.Kind == 5 || (tx >= bx && ty >= by)) {
        solid = flat(geom::THVNPolygon2d::FromRect({0, 0}, tx + 2 * w, ty + 2 * w));
        break;
      } else {
        double dx = (bx - tx) / 2, dy = (by - ty) / 2, hx = tx / 2, hy = ty / 2;
        // A direction without slope takes its w here, because sloped widens only sloped edges.
        // With tx = 400, bx = 800, ty = by = 400 and w = 100, dx is 200 and dy is 0, so the plan
        // is 400 by 600.
        if (dx <= 0) dx = 0, hx += w;
        if (dy <= 0) dy = 0, hy += w;
        geom::THVNPolygon2d plan = geom::THVNPolygon2d::FromRect({0, 0}, 2 * hx, 2 * hy);
        double thx, ox, ix, thy, oy, iy;
        slope(dx, thx, ox, ix);
        slope(dy, thy, oy, iy);
        // FromRect runs counter-clockwise from its lower left corner: x-facing edges 1 and 3.
        solid = sloped(plan, {dy, dx, dy, dx}, {oy, ox, oy, ox}, {iy, ix, iy, ix},
                       {dy > 0, dx > 0, dy > 0, dx > 0});
      }
      break;
    case 6:
    case 8:
      if (info.Kind == 6 || tx >= bx) {
        // The sizes go in undivided here, as distances from the centre, so w is added once and not
        // twice as for the rectangle.
        solid = flat(geom::THVNPolygon2d::FromCircle({0, 0}, tx + w));
      } else {
        geom::THVNPolygon2d plan = geom::THVNPolygon2d::FromCircle({0, 0}, tx);
        double th, o, inset;
        slope(bx - tx, th, o, inset);
        const std::size_t n = static_cast<std::size_t>(plan.GetEdgeCount());
        // Every edge of the circle's polygon has the same slope, so one set of values is repeated
        // for all of them.
        solid = sloped(plan, std::vector<double>(n, bx - tx), std::vector<double>(n, o),
                       std::vector<double>(n, inset), std::vector<bool>(n, true));
      }
      break;
    default:
      return TSolid();
  }
  if (solid.IsEmpty()) return solid;
  // Placed before the trim, because info.Solid is intersected in its own position. That solid is
  // optional here, and without it the bedding stays untrimmed.
  shape.ApplyPlacementToSolid(solid);
  if (info.Solid && !info.Solid->IsEmpty() &&
      !geom::THVNNewPolyBooleanOperator::BooleanOperate(solid, *info.Solid,
                                                        geom::TBoolOp::Intersect))
    return BuildFailed(state);
  return solid;
}

}  // namespace TMXTBeddingFixed3DInfoBuilder

namespace MXTBeddingElements {

// Registers the element class under its type number and hands both builders to the fixed shapes.
// The wrappers adapt the calls: the second one swaps outline and shape, and both pass the status
// by pointer.
void RegisterBeddingClasses() {
  MXTElementDrawObj::RegisterEDOClass(
      MXTElementDrawObj::EDOClassOf<TMXTBeddingEDO>("TMXTBeddingEDO"), kBeddingType);
  MXTFixed3D::SetBeddingBuilders(
      [](const TMXTBeddingFixed3DInfo& info, std::int32_t t, geom::THVNMultiPolygon2d& outline,
         TFixed3DBuild& status) {
        return TMXTBeddingFixed3DInfoBuilder::BuildBedding(info, t, outline, &status);
      },
      [](const TMXTColumnBaseBeddingFixed3DInfo& info, std::int32_t t,
         geom::THVNMultiPolygon2d& outline, const TMXTColumnBaseBeddingFixed3DShape& shape,
         TFixed3DBuild& status) {
        return TMXTBeddingFixed3DInfoBuilder::BuildColumnBaseBedding(info, t, shape, outline,
                                                                     &status);
      });
}

}  // namespace MXTBeddingElements

}  // namespace mxt
