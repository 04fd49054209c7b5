/*
 * Derives elevations, plan positions, solids, boxes and brick moulds of foundations, trenches and
 * piles from their stored properties. A parent holds the reference bottom, the axis offset and,
 * for a strip, the slope factor; its units add their own offsets and ask the parent again on each
 * call. A strip must therefore be loaded before its units cache their properties, since they scale
 * by its slope factor then. Line units also place themselves by the leftmost edge among their
 * siblings, so changing one unit can move the others. Sections of type 3 go to parametric
 * builders; other sections are swept along the axis or raised as prisms.
 */
#include "model/elements/foundation_elements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "geom/curve.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_materials.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/element_helpers.h"
#include "model/elements/foundation_elev_refs.h"
#include "model/elements/foundation_param_solids.h"
#include "model/elements/generic_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

// Nil for an element that is not line-shaped, which callers take as having no axis.
const geom::THVNCustomLine2d* AxisOf(const TMXTElementDrawObj& edo) {
  const auto* line = MXTShapeKinds::AsLineShape(edo.GetShape());
  return line ? line->GetLine() : nullptr;
}

// Both boxes share a point (touching counts).
bool BoxesMeet(const TMXTBox3d& a, const TMXTBox3d& b) {
  // An element whose box has not been set meets nothing.
  if (a.IsUnset() || b.IsUnset()) return false;
  return a.MinX <= b.MaxX + kTol && b.MinX <= a.MaxX + kTol && a.MinY <= b.MaxY + kTol &&
         b.MinY <= a.MaxY + kTol && a.MinZ <= b.MaxZ + kTol && b.MinZ <= a.MaxZ + kTol;
}

bool Parallel(const geom::THVNCustomLine2d& a, const geom::THVNCustomLine2d& b) {
  // An arc has no single direction, so it is never parallel to anything. For straight lines the
  // cross product of the directions is tested, which is also zero for opposite ones, so the
  // drawing direction does not matter.
  if (a.IsArc() || b.IsArc()) return false;
  const geom::THVNVector2d da = a.StartDirection(), db = b.StartDirection();
  return std::fabs(da.X * db.Y - da.Y * db.X) <= kParallelTol;
}

TMXTBox3d Widened(TMXTBox3d box, double margin) {
  // An unset box comes back unchanged; otherwise only the plan grows and the Z range stays.
  if (box.IsUnset()) return box;
  box.MinX -= margin;
  box.MinY -= margin;
  box.MaxX += margin;
  box.MaxY += margin;
  return box;
}

// Width, height and axis offset of a strip or trench; a null "AxisOffset" centres the axis.
void CacheAxisBand(IPropValues& values, std::int32_t& width, std::int32_t& height,
                   double& axisOffset) {
  width = values.GetStoredInteger("Width");
  height = values.GetStoredInteger("Height");
  // Dividing by 2.0 keeps the half of an odd width: 1201 without an offset gives 600.5.
  axisOffset = values.IsNull("AxisOffset") ? width / 2.0 : values.GetStoredFloat("AxisOffset");
}

// The line units under parent that keep(unit) accepts; the unit itself when there are none.
template <class TKeep>
std::vector<const TMXTLineUnitBaseEDO*> LineUnitsOf(const TMXTElementDrawObj* parent,
                                                    const TMXTLineUnitBaseEDO* self, TKeep keep) {
  // The result holds at least the unit itself, so a minimum over it is defined even without a
  // parent or when keep rejects every child.
  if (!parent) return {self};
  std::vector<const TMXTLineUnitBaseEDO*> units;
  for (int i = 0; i < parent->SubEDOCount(); ++i) {
    const TMXTElementDrawObj* sub = parent->GetSubEDO(i);
    if (!sub || !keep(*sub)) continue;
    if (auto* unit = dynamic_cast<const TMXTLineUnitBaseEDO*>(sub)) units.push_back(unit);
  }
  if (units.empty()) units.push_back(self);
  return units;
}

// The box of the parent's outline; false when the parent has none.
bool ParentOutlineBox(const TMXTElementDrawObj* parent, TMXTBox3d& box) {
  // The box is written only when true is returned, so callers can fall back to their base class's
  // box on false.
  TMXTShape* shape = parent ? parent->GetShape() : nullptr;
  const auto* outline = shape ? shape->GetOutline() : nullptr;
  if (!outline || outline->GetCount() == 0) return false;
  box = shape->GetBox3d(*outline);
  return true;
}

}  // namespace

namespace MXTFoundationElements {

bool IsParamSection(const TMXTElementDrawObj* edo) {
  if (!edo) return false;
  // A missing or null section type counts as not parametric, so such elements take the
  // outline-based path.
  const auto& values = edo->GetPropValues();
  if (!values || !values->HasField("SectionTypeID") || values->IsNull("SectionTypeID"))
    return false;
  return values->GetInteger("SectionTypeID") == 3;
}

bool SameFirstOutline(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b) {
  auto oa = a.GetOutline2d();
  auto ob = b.GetOutline2d();
  // A missing or empty outline equals nothing, not even another empty one. Beyond that only the
  // first polygon of each is compared, so further polygons do not count.
  if (!oa || !ob || oa->GetCount() == 0 || ob->GetCount() == 0) return false;
  return geom::THVNPositionFunc2d::PolyPolyPosition(oa->GetItems(0), ob->GetItems(0), kTol) ==
         geom::TPolyPosition::Equal;
}

void RegisterFoundationClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTStripFDEDO>("TMXTStripFDEDO"), kStripFDType);
  RegisterEDOClass(EDOClassOf<TMXTIsolatedFDEDO>("TMXTIsolatedFDEDO"), kIsolatedFDType);
  RegisterEDOClass(EDOClassOf<TMXTPileCapEDO>("TMXTPileCapEDO"), kPileCapType);
  RegisterEDOClass(EDOClassOf<TMXTPileEDO>("TMXTPileEDO"), kPileType);
  RegisterEDOClass(EDOClassOf<TMXTTrenchEDO>("TMXTTrenchEDO"), kTrenchType);
  RegisterEDOClass(EDOClassOf<TMXTStripFDUnitEDO>("TMXTStripFDUnitEDO"), kStripFDUnitType);
  RegisterEDOClass(EDOClassOf<TMXTIsolatedFDUnitEDO>("TMXTIsolatedFDUnitEDO"), kIsolatedFDUnitType);
  RegisterEDOClass(EDOClassOf<TMXTPileCapUnitEDO>("TMXTPileCapUnitEDO"), kPileCapUnitType);
  RegisterEDOClass(EDOClassOf<TMXTTrenchUnitEDO>("TMXTTrenchUnitEDO"), kTrenchUnitType);
}

}  // namespace MXTFoundationElements

// ---- strip foundation ----

void TMXTStripFDEDO::SlopeOf(double startBottom, double endBottom, double height, double length,
                             bool straight, double& slopedHeight, double& factor) {
  // Height is measured square to the slope, so the vertical height grows by run over length. A
  // fall of 3000 over a length of 4000 gives a run of 5000: height 600 becomes 750 and the factor
  // is 1.25.
  const double rise = startBottom - endBottom;
  const bool sloped = geom::Hvncommon2d::CompareValue(rise, 0, kTol) != 0;
  const double run = std::sqrt(length * length + rise * rise);
  // An arc axis gets the lengthened height too, but its factor below stays 1. A length of 1 or
  // less keeps the plain height, so the division cannot blow up.
  slopedHeight = sloped && length > 1 ? height * run / length : height;
  // A run too short to measure keeps the level factor rather than dividing by it.
  factor = sloped && straight && length > kTol ? run / length : 1.0;
}

const geom::THVNCustomLine2d* TMXTStripFDEDO::GetAxis() const {
  return AxisOf(*this);
}

void TMXTStripFDEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("StartPtTopElev", FloatGetterOf(&TMXTStripFDEDO::GetStartTop), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTStripFDEDO::GetEndTop), 1);
  values->RegisterGetter("StartPtBottomElev", FloatGetterOf(&TMXTStripFDEDO::GetStartBottom), 1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTStripFDEDO::GetEndBottom), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTStripFDEDO::GetAxisOffset), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTStripFDEDO::GetWidthValue), 1);
  values->EndRegister();
}

void TMXTStripFDEDO::LoadProps(IPropValues* propValues) {
  TMXTComplexElementEDO::LoadProps(propValues);
  // The calculator evaluates at a position along the line, so order matters: set it up, evaluate
  // the start text, move it to the line's end, then evaluate the end text.
  PrepareElevCalculator();
  EvaluateElevProp(propValues, "StartPtBottomElev", FStartBottom);
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtBottomElev", FEndBottom);
  if (!propValues) return;
  // Read from the record and not from FHeight, so the result does not depend on CacheProps having
  // run.
  const double height = propValues->GetStoredInteger("Height");
  const auto* axis = GetAxis();
  double slopedHeight = height;
  // Without an axis the length passed is 0, which leaves the plain height and a factor of 1.
  SlopeOf(FStartBottom, FEndBottom, height, axis ? axis->Length() : 0, axis && !axis->IsArc(),
          slopedHeight, FSlopeFactor);
  // Both ends get the same vertical height, so the top runs parallel to the bottom.
  FStartTop = FStartBottom + slopedHeight;
  FEndTop = FEndBottom + slopedHeight;
}

void TMXTStripFDEDO::CacheProps(IPropValues* propValues) {
  TMXTComplexElementEDO::CacheProps(propValues);
  if (propValues) CacheAxisBand(*propValues, FWidth, FHeight, FAxisOffset);
}

bool TMXTStripFDEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                    std::string& message) const {
  if (!TMXTComplexElementEDO::CheckPropValue(field, value, message)) return false;
  const std::string text = value.IsNull() ? std::string() : value.AsString();
  const auto& values = GetPropValues();
  std::int32_t number = 0;
  // The axis must stay within the width: with an offset of 400, a width of 300 is refused and 400
  // passes. A null AxisOffset sets no limit, because the offset then follows as half of whatever
  // the width is.
  if (field.Name() == "Width" && values && !values->IsNull("AxisOffset")) {
    if (!ReadWholeInteger(text, number) || number < FAxisOffset) {
      message = kMsgWidthBelowAxisOffset;
      return false;
    }
  } else if (field.Name() == "AxisOffset") {
    // The same rule from the other side, against the cached width. Text that does not read as a
    // whole number is refused with the same message.
    if (!ReadWholeInteger(text, number) || number > FWidth) {
      message = kMsgAxisOffsetAboveWidth;
      return false;
    }
  }
  return true;
}

void TMXTStripFDEDO::UpdateRelatedElevRefs(std::int32_t floorID) {
  TMXTComplexElementEDO::UpdateRelatedElevRefs(floorID);
  MXTFoundationElevRefs::RetargetStandingElements(*this, floorID);
}

// The box test is cheap and spares most outline comparisons. It also covers height, so strips of
// equal plan whose boxes lie apart in Z are not related.
bool TMXTStripFDEDO::GetRelation(TMXTElementDrawObj& other) {
  return BoxesMeet(GetBox(), other.GetBox()) &&
         MXTFoundationElements::SameFirstOutline(*this, other);
}

// Returns the width of the first unit whose height range holds z, or -1 when z lies below the
// units, in a gap between them, or there are none. On a falling strip a unit's range spans from
// its lowest bottom to its highest top.
double TMXTStripFDEDO::GetWidthAtElev(double z) const {
  const TMXTStripFDUnitEDO* highest = nullptr;
  double highestTop = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < SubEDOCount(); ++i) {
    auto* unit = dynamic_cast<const TMXTStripFDUnitEDO*>(GetSubEDO(i));
    if (!unit || unit->GetElementTypeID() != kStripFDUnitType) continue;
    const double bottom = std::min(unit->GetStartBottom(), unit->GetEndBottom());
    const double top = std::max(unit->GetStartTop(), unit->GetEndTop());
    // The bottom belongs to a unit and the top does not, so stacked units never both claim their
    // joint: with units at 0-300 and 300-600, z = 300 gives the upper width.
    if (bottom <= z && top > z) return unit->GetSectionWidth();
    if (top > highestTop) {
      highestTop = top;
      highest = unit;
    }
  }
  // At or above the highest top the highest unit still answers: for the same two units z = 600
  // gives the upper width.
  if (highest && z >= highestTop) return highest->GetSectionWidth();
  return -1;
}

// ---- trench ----

const geom::THVNCustomLine2d* TMXTTrenchEDO::GetAxis() const {
  return AxisOf(*this);
}

// A trench is level, so both ends publish the same top and the same bottom.
void TMXTTrenchEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("StartPtTopElev", FloatGetterOf(&TMXTTrenchEDO::GetTop), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTTrenchEDO::GetTop), 1);
  values->RegisterGetter("StartPtBottomElev", FloatGetterOf(&TMXTTrenchEDO::GetBottom), 1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTTrenchEDO::GetBottom), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTTrenchEDO::GetBottom), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTTrenchEDO::GetWidthValue), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTTrenchEDO::GetAxisOffset), 1);
  values->EndRegister();
}

void TMXTTrenchEDO::LoadProps(IPropValues* propValues) {
  TMXTComplexElementEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "BottomElev", FBottom);
}

void TMXTTrenchEDO::CacheProps(IPropValues* propValues) {
  TMXTComplexElementEDO::CacheProps(propValues);
  if (propValues) CacheAxisBand(*propValues, FWidth, FHeight, FAxisOffset);
}

void TMXTTrenchEDO::UpdateRelatedElevRefs(std::int32_t floorID) {
  TMXTComplexElementEDO::UpdateRelatedElevRefs(floorID);
  MXTFoundationElevRefs::RetargetStandingElements(*this, floorID);
}

bool TMXTTrenchEDO::GetRelation(TMXTElementDrawObj& other) {
  const auto* own = GetAxis();
  const auto* theirs = AxisOf(other);
  // Crossing trenches, arcs and elements without a line axis drop out before the common rule is
  // asked, so only parallel runs can be related.
  return own && theirs && Parallel(*own, *theirs) && MXTEDOValidation::CommonRelation(*this, other);
}

// ---- line units ----

const geom::THVNMultiPolygon2d* TMXTLineUnitBaseEDO::Section() const {
  TMXTShape* shape = GetShape();
  const auto* section = shape ? shape->GetSection() : nullptr;
  // An empty section is returned as nil, so callers need a single test before using its box.
  return section && section->GetCount() > 0 ? section : nullptr;
}

double TMXTLineUnitBaseEDO::GetSectionWidth() const {
  const auto* section = Section();
  if (!section) return 0;
  // Taken from the bounding box, so a stepped section counts at its widest.
  const auto box = section->Box();
  return box.X2 - box.X1;
}

double TMXTLineUnitBaseEDO::GetSectionHeight() const {
  const auto* section = Section();
  if (!section) return 0;
  const auto box = section->Box();
  return box.Y2 - box.Y1;
}

// An offset marks the middle of a unit, so its left edge is the offset less half the width. Units
// of width 1000 at offset 0 and width 600 at offset -300 have left edges -500 and -600, and the
// result is -600.
double TMXTLineUnitBaseEDO::SmallestLeftEdge() const {
  double m = std::numeric_limits<double>::infinity();
  for (const auto* unit : Siblings())
    m = std::min(m, unit->GetLateralOffset() - unit->GetSectionWidth() / 2);
  return std::isfinite(m) ? m : FOffset - GetSectionWidth() / 2;
}

// Converts the parent's axis offset, measured from the leftmost edge of all units, into one
// measured from this unit's own left edge. With a parent offset of 500 and units 1000 and 600
// wide, both at offset 0, the wide one gets 500 and the narrow one 500 + 300 - 0 - 500 = 300.
double TMXTLineUnitBaseEDO::GetUnitAxisOffset() const {
  return ParentAxisOffset() + GetSectionWidth() / 2 - FOffset + SmallestLeftEdge();
}

geom::THVNVector2d TMXTLineUnitBaseEDO::PlacementPoint() const {
  const auto* section = Section();
  if (!section) return {};
  const auto box = section->Box();
  // The point of the section, in its own coordinates, that rides on the axis. Its Y is the
  // section's upper edge, so the elevations passed to MakeSweep must be tops, not bottoms.
  return {ParentAxisOffset() + (box.X1 + box.X2) / 2 - (FOffset - SmallestLeftEdge()), box.Y2};
}

// ---- strip unit ----

TMXTStripFDEDO* TMXTStripFDUnitEDO::GetStrip() const {
  return dynamic_cast<TMXTStripFDEDO*>(GetParentEDO());
}

double TMXTStripFDUnitEDO::ParentAxisOffset() const {
  const auto* strip = GetStrip();
  return strip ? strip->GetAxisOffset() : 0;
}

std::vector<const TMXTLineUnitBaseEDO*> TMXTStripFDUnitEDO::Siblings() const {
  return LineUnitsOf(GetStrip(), this, [](const TMXTElementDrawObj& sub) {
    return dynamic_cast<const TMXTStripFDUnitEDO*>(&sub) &&
           sub.GetElementTypeID() == kStripFDUnitType;
  });
}

double TMXTStripFDUnitEDO::GetStartBottom() const {
  const auto* strip = GetStrip();
  // FBottomOffset already carries the slope factor from CacheProps and must not be scaled again
  // here.
  return (strip ? strip->GetStartBottom() : 0) + FBottomOffset;
}

double TMXTStripFDUnitEDO::GetEndBottom() const {
  const auto* strip = GetStrip();
  return (strip ? strip->GetEndBottom() : 0) + FBottomOffset;
}

double TMXTStripFDUnitEDO::GetStartTop() const {
  const auto* strip = GetStrip();
  // The section height is square to the slope, so it is stretched to a vertical one: 300 at a
  // factor of 1.25 puts the top 375 above the bottom.
  return GetStartBottom() + (strip ? strip->GetSlopeFactor() : 1.0) * GetSectionHeight();
}

double TMXTStripFDUnitEDO::GetEndTop() const {
  const auto* strip = GetStrip();
  return GetEndBottom() + (strip ? strip->GetSlopeFactor() : 1.0) * GetSectionHeight();
}

void TMXTStripFDUnitEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("StartPtBottomElev", FloatGetterOf(&TMXTStripFDUnitEDO::GetStartBottom),
                         1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTStripFDUnitEDO::GetEndBottom), 1);
  values->RegisterGetter("StartPtTopElev", FloatGetterOf(&TMXTStripFDUnitEDO::GetStartTop), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTStripFDUnitEDO::GetEndTop), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTStripFDUnitEDO::GetSectionWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTStripFDUnitEDO::GetUnitAxisOffset), 1);
  values->EndRegister();
}

void TMXTStripFDUnitEDO::CacheProps(IPropValues* propValues) {
  TMXTLineUnitBaseEDO::CacheProps(propValues);
  if (!propValues) return;
  const auto* strip = GetStrip();
  // Scaled once, while caching: a stored 200 under a factor of 1.25 becomes 250. If the strip's
  // slope changes later, the unit must cache its properties again or it keeps the old offset.
  FBottomOffset =
      propValues->GetStoredInteger("BottomElev") * (strip ? strip->GetSlopeFactor() : 1.0);
  FOffset = propValues->GetStoredFloat("Offset");
  FBrickMoldThickness =
      propValues->HasField("BrickMoldThickness") && !propValues->IsNull("BrickMoldThickness")
          ? propValues->GetStoredInteger("BrickMoldThickness")
          : 0;
}

std::int32_t TMXTStripFDUnitEDO::GetBrickMoldThickness() const {
  if (FBrickMoldThickness <= 0 || !MXTEDOCommon::IsBrickMoldThicknessVisible(*this)) return 0;
  // Only a unit with a level bottom reports a mould thickness; on a falling strip it is 0 whatever
  // is stored.
  return geom::Hvncommon2d::SameValue(GetStartBottom(), GetEndBottom(), kTol) ? FBrickMoldThickness
                                                                              : 0;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTStripFDUnitEDO::Build3DBody(bool plain, double) {
  const auto* strip = GetStrip();
  const auto* axis = strip ? strip->GetAxis() : nullptr;
  const auto* section = Section();
  if (!axis || !section) return std::make_unique<geom::THVNPolyhedron3d>();
  const double h = GetSectionHeight();
  const double startBottom = GetStartBottom(), endBottom = GetEndBottom();
  const auto* ownAxis = AxisOf(*this);
  const bool sloped = !geom::Hvncommon2d::SameValue(startBottom, endBottom, kTol);
  // Leaning applies only to a full body on a straight, falling strip. Plain bodies, arcs and level
  // strips take the simple sweep at the end.
  if (!plain && sloped && ownAxis && !ownAxis->IsArc() && !axis->IsArc()) {
    // A falling strip's units lean with it: the stretch they are swept along is shifted by
    // how far the unit's top runs ahead of its bottom.
    const double f = strip->GetSlopeFactor();
    // The root is the sine of the slope angle: a factor of 1.25 gives 0.6, so a unit top 500 above
    // the strip's bottom shifts the stretch by 300. The clamp to zero absorbs rounding when the
    // factor is close to 1.
    double s = std::sqrt(std::max(0.0, 1 - 1 / (f * f))) * (h + FBottomOffset);
    // When the start is the higher end the stretch moves back against the axis direction,
    // otherwise forward.
    if (startBottom > endBottom) s = -s;
    const double length = axis->Length();
    const geom::THVNVector2d dir = axis->StartDirection();
    const geom::THVNLine2d stretch(axis->StartPt() + dir * s, axis->StartPt() + dir * (length + s));
    const double startTop = GetStartTop(), endTop = GetEndTop();
    // The shifted stretch reaches past one end of the axis, so the top line is extended beyond it.
    // Tops of 3000 and 0 over a length of 4000, shifted by -300, give 3225 at the start and 225 at
    // the end.
    auto topAt = [&](double t) {
      return length > kTol ? startTop + (endTop - startTop) * t / length : startTop;
    };
    return OwnSolid(geom::MakeSweep(*section, stretch, PlacementPoint(), topAt(s),
                                    topAt(length + s), plain, 0, 2));
  }
  // Here the section stands upright with its height unscaled; bottom plus height gives the top
  // that PlacementPoint calls for.
  return OwnSolid(geom::MakeSweep(*section, *axis, PlacementPoint(), startBottom + h, endBottom + h,
                                  plain, 0, 2));
}

void TMXTStripFDUnitEDO::CalcBox() {
  const auto* strip = GetStrip();
  TMXTBox3d box;
  // The strip's outline serves as the plan of the unit's box; success also proves that strip is
  // not null for the lines below.
  if (!ParentOutlineBox(strip, box)) {
    TMXTLineUnitBaseEDO::CalcBox();
    return;
  }
  // Room for the mould is added only on a level strip, the same condition under which
  // GetBrickMoldThickness reports one.
  if (geom::Hvncommon2d::SameValue(strip->GetStartBottom(), strip->GetEndBottom(), kTol) &&
      FBrickMoldThickness != 0)
    box = Widened(box, FBrickMoldThickness);
  const auto& values = GetPropValues();
  const double b = values ? values->GetStoredFloat("BottomElev") : 0;
  // With a BottomElev of 0 the Z range of the strip's outline box stands as it is.
  if (b != 0 && !box.IsUnset()) {
    const double low = std::min(strip->GetStartBottom(), strip->GetEndBottom());
    const double high = std::max(strip->GetStartBottom(), strip->GetEndBottom());
    // The lower end of the strip sets the bottom and the higher end the top, so the box spans the
    // whole fall. Strip bottoms of 0 and 500 with BottomElev 200 and section height 300 give a Z
    // range of 200 to 1000.
    box.MinZ = b + low;
    if (values->HasField("SectionHeight")) {
      box.MaxZ = values->GetStoredInteger("SectionHeight") + b + high;
    } else {
      box.MaxZ += b;
    }
  }
  AssignBox(box);
}

TPolyhedronList TMXTStripFDUnitEDO::BuildBrickMoldBodies(bool flag) {
  TPolyhedronList solids;
  // Cleared before any early return, so a call that builds nothing does not leave the flag from an
  // earlier one.
  FHasBrickMold = false;
  const auto& values = GetPropValues();
  const auto* strip = GetStrip();
  const auto* axis = AxisOf(*this);
  auto outline = GetOutline2d();
  if (!values || !strip || !axis || !outline || outline->GetCount() == 0) return solids;
  const double base = strip->GetStartBottom() + FBottomOffset;
  const auto& plan = outline->GetItems(0);
  const std::uint8_t flagByte = flag ? 1 : 0;
  // The section type picks the mould: 0 a ring round the plan outline, 2 moulds along the sides
  // from the section's first polygon, 3 one built from the section text in the geometry record.
  // Other types get none.
  switch (values->GetStoredInteger("SectionTypeID")) {
    case 0:
      solids.push_back(TMXTStripUnitBrickMoldBuilder::BuildRingMould(
          FBrickMoldThickness, values->GetStoredInteger("SectionHeight"), base, plan, flagByte));
      break;
    case 2:
      if (const auto* section = Section()) {
        double centreX = PlacementPoint().X;
        solids = TMXTStripUnitBrickMoldBuilder::BuildSideMoulds(
            section->GetItems(0), centreX, *axis, FBrickMoldThickness, base, FRingMade, flagByte,
            nullptr, nullptr);
      }
      break;
    case 3: {
      auto geo = GetGeoRecord();
      // A missing or null SectionInfo is passed on as empty text; the builder is still called.
      const std::string info = geo && geo->HasField("SectionInfo") && !geo->IsNull("SectionInfo")
                                   ? MXTCommonUtils::BlobToText(geo->GetValue("SectionInfo"))
                                   : std::string();
      solids = TMXTStripUnitBrickMoldBuilder::BuildSectionMould(info, FBrickMoldThickness, base,
                                                                *axis, plan, flagByte);
      break;
    }
    default:
      break;
  }
  // Set from the results and not from the section type, because a builder may hand back nil or
  // empty solids.
  for (const auto& solid : solids)
    if (solid && !solid->IsEmpty()) FHasBrickMold = true;
  return solids;
}

// ---- trench unit ----

TMXTTrenchEDO* TMXTTrenchUnitEDO::GetTrench() const {
  return dynamic_cast<TMXTTrenchEDO*>(GetParentEDO());
}

double TMXTTrenchUnitEDO::ParentAxisOffset() const {
  const auto* trench = GetTrench();
  return trench ? trench->GetAxisOffset() : 0;
}

std::vector<const TMXTLineUnitBaseEDO*> TMXTTrenchUnitEDO::Siblings() const {
  const auto* trench = GetTrench();
  // Any child that is not itself of the trench's type counts. The lambda may use trench without a
  // test, since LineUnitsOf returns before calling it when there is no parent.
  return LineUnitsOf(trench, this, [trench](const TMXTElementDrawObj& sub) {
    return sub.GetElementTypeID() != trench->GetElementTypeID();
  });
}

double TMXTTrenchUnitEDO::GetBottom() const {
  const auto* trench = GetTrench();
  // No slope factor enters here, in contrast to a strip unit, because a trench has a single bottom
  // elevation.
  return (trench ? trench->GetBottom() : 0) + FBottomOffset;
}

void TMXTTrenchUnitEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  for (const char* name : {"StartPtBottomElev", "EndPtBottomElev", "BottomElev"})
    values->RegisterGetter(name, FloatGetterOf(&TMXTTrenchUnitEDO::GetBottom), 1);
  for (const char* name : {"StartPtTopElev", "EndPtTopElev", "TopElev"})
    values->RegisterGetter(name, FloatGetterOf(&TMXTTrenchUnitEDO::GetTop), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTTrenchUnitEDO::GetSectionWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTTrenchUnitEDO::GetUnitAxisOffset), 1);
  values->EndRegister();
}

void TMXTTrenchUnitEDO::CacheProps(IPropValues* propValues) {
  TMXTLineUnitBaseEDO::CacheProps(propValues);
  if (!propValues) return;
  FBottomOffset = propValues->GetStoredInteger("BottomElev");
  FOffset = propValues->GetStoredFloat("Offset");
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTTrenchUnitEDO::Build3DBody(bool plain, double) {
  const auto* trench = GetTrench();
  const auto* axis = trench ? trench->GetAxis() : nullptr;
  const auto* section = Section();
  if (!axis || !section) return std::make_unique<geom::THVNPolyhedron3d>();
  // The same elevation at both ends keeps the sweep level, and it is the top because the placement
  // point sits on the section's upper edge.
  return OwnSolid(
      geom::MakeSweep(*section, *axis, PlacementPoint(), GetTop(), GetTop(), plain, 0, 2));
}

void TMXTTrenchUnitEDO::CalcBox() {
  TMXTBox3d box;
  if (!ParentOutlineBox(GetTrench(), box)) {
    TMXTLineUnitBaseEDO::CalcBox();
    return;
  }
  // The trench's box is moved as a whole, so it keeps the trench's height and not that of the
  // unit's section.
  if (FBottomOffset != 0 && !box.IsUnset()) {
    box.MinZ += FBottomOffset;
    box.MaxZ += FBottomOffset;
  }
  AssignBox(box);
}

// ---- isolated foundations and pile caps ----

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTPointFaceBaseComplexEDO::GetOutline2d() const {
  // A face-shaped foundation gives a copy of its drawn outline in world coordinates; other shapes
  // are left to the base class.
  if (MXTShapeKinds::AsFaceShape(GetShape())) return MXTShapeFunc::CloneWorldOutline(GetShape());
  return TMXTComplexElementEDO::GetOutline2d();
}

void TMXTPointFaceBaseComplexEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTPointFaceBaseComplexEDO::GetTop), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTPointFaceBaseComplexEDO::GetBottom), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTPointFaceBaseComplexEDO::GetThickness), 1);
  values->EndRegister();
}

void TMXTPointFaceBaseComplexEDO::LoadProps(IPropValues* propValues) {
  TMXTComplexElementEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "BottomElev", FBottom);
}

void TMXTPointFaceBaseComplexEDO::CacheProps(IPropValues* propValues) {
  TMXTComplexElementEDO::CacheProps(propValues);
  if (propValues) FHeight = propValues->GetStoredInteger("Height");
}

void TMXTPointFaceBaseComplexEDO::UpdateRelatedElevRefs(std::int32_t floorID) {
  TMXTComplexElementEDO::UpdateRelatedElevRefs(floorID);
  MXTFoundationElevRefs::RetargetStandingElements(*this, floorID);
}

bool TMXTPointFaceBaseComplexEDO::GetRelation(TMXTElementDrawObj& other) {
  // Only the plan is compared, so foundations of equal outline are related whatever their
  // elevations, whereas strips must also meet in height.
  return MXTFoundationElements::SameFirstOutline(*this, other);
}

void TMXTIsolatedFDEDO::CalcBox() {
  TMXTPointFaceBaseComplexEDO::CalcBox();
  // Must follow the base call, which fills the box; widening first would be overwritten.
  FBox = Widened(FBox, kIsolatedFDBoxMargin);
}

// ---- their units ----

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTPointFaceBaseUnitEDO::GetOutline2d() const {
  TMXTElementDrawObj* parent = GetParentEDO();
  // A face-shaped unit borrows its parent's outline instead of its own, so a redrawn parent
  // carries its units along. Without a parent, or with another shape, the unit's own outline is
  // used.
  if (parent && MXTShapeKinds::AsFaceShape(GetShape()))
    return MXTShapeFunc::CloneWorldOutline(parent->GetShape());
  return TMXTCustomModelEdo::GetOutline2d();
}

double TMXTPointFaceBaseUnitEDO::GetUnitBottom() const {
  const auto* parent = dynamic_cast<const TMXTPointFaceBaseComplexEDO*>(GetParentEDO());
  // BottomElev on a unit is relative: a parent bottom of -1500 and a stored 300 give -1200.
  // Without a foundation as parent it counts from 0.
  return (parent ? parent->GetBottom() : 0) + FBottomOffset;
}

void TMXTPointFaceBaseUnitEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTPointFaceBaseUnitEDO::GetUnitTop), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTPointFaceBaseUnitEDO::GetUnitBottom), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTPointFaceBaseUnitEDO::GetThickness), 1);
  values->EndRegister();
}

void TMXTPointFaceBaseUnitEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  if (!propValues) return;
  FBottomOffset = propValues->GetStoredInteger("BottomElev");
  FHeight = propValues->GetStoredInteger("Height");
  // Tested for presence first, as a missing or null thickness must read as 0, meaning no mould.
  FBrickMoldThickness =
      propValues->HasField("BrickMoldThickness") && !propValues->IsNull("BrickMoldThickness")
          ? propValues->GetStoredInteger("BrickMoldThickness")
          : 0;
}

// The thickness as reported, 0 while the property is not visible. RingRound takes the stored value
// directly.
std::int32_t TMXTPointFaceBaseUnitEDO::GetBrickMoldThickness() const {
  return FBrickMoldThickness > 0 && MXTEDOCommon::IsBrickMoldThicknessVisible(*this)
             ? FBrickMoldThickness
             : 0;
}

void TMXTPointFaceBaseUnitEDO::CalcBox() {
  if (!MXTFoundationElements::IsParamSection(this)) {
    TMXTCustomModelEdo::CalcBox();
    return;
  }
  // A parametric section's extent is known only from its solid, so the solid is built here just to
  // be measured; this makes the call costly.
  auto solid = BuildParamSolid();
  if (!solid || solid->IsEmpty()) {
    // Nothing built: the box the shape gives rather than none.
    TMXTCustomModelEdo::CalcBox();
    return;
  }
  const auto& b = solid->Box();
  AssignBox({b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ});
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPointFaceBaseUnitEDO::Build3DBody(bool plain, double) {
  // The plain flag has no effect on a parametric section, whose builder is not given it.
  if (MXTFoundationElements::IsParamSection(this)) return BuildParamSolid();
  auto outline = GetOutline2d();
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get()))
    return std::make_unique<geom::THVNPolyhedron3d>();
  return OwnSolid(geom::MakePrism(*outline, GetUnitBottom(), FHeight, plain));
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPointFaceBaseUnitEDO::RingRound(
    const geom::THVNPolygon2d& plan, bool flag) const {
  return TMXTStripUnitBrickMoldBuilder::BuildRingMould(FBrickMoldThickness, FHeight,
                                                       GetUnitBottom(), plan, flag ? 1 : 0);
}

TPolyhedronList TMXTPointFaceBaseUnitEDO::BuildBrickMoldBodies(bool flag) {
  TPolyhedronList solids;
  auto outline = GetOutline2d();
  // Without a positive thickness or an outline the list is empty. The ring follows only the first
  // polygon of the outline.
  if (FBrickMoldThickness <= 0 || !outline || outline->GetCount() == 0) return solids;
  auto ring = RingRound(outline->GetItems(0), flag);
  if (ring && !ring->IsEmpty()) solids.push_back(std::move(ring));
  return solids;
}

TPolyhedronList TMXTPileCapUnitEDO::BuildBrickMoldBodies(bool flag) {
  TPolyhedronList solids;
  if (GetBrickMoldThicknessValue() <= 0) return solids;
  std::unique_ptr<geom::THVNMultiPolygon2d> outline;
  if (MXTFoundationElements::IsParamSection(this)) {
    auto geo = GetGeoRecord();
    const std::string text = geo && geo->HasField("SectionInfo") && !geo->IsNull("SectionInfo")
                                 ? MXTCommonUtils::BlobToText(geo->GetValue("SectionInfo"))
                                 : std::string();
    const int number = MXTCommonUtils::ParseSectionInfo(text).Id;
    // For section numbers 55 to 59 the ring follows the plan projection of the built solid instead
    // of the outline.
    if (number >= 55 && number <= 59) {
      auto solid = BuildParamSolid();
      outline = std::make_unique<geom::THVNMultiPolygon2d>();
      // A solid that is missing or cannot be projected clears the outline again, so the ordinary
      // one is fetched below.
      if (!solid || !solid->GetPlanProjection(*outline)) outline.reset();
    }
  }
  if (!outline) outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return solids;
  solids.push_back(RingRound(outline->GetItems(0), flag));
  return solids;
}

// Called by both Build3DBody and CalcBox of the shared base, so the body and its box come from the
// same builder.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTIsolatedFDUnitEDO::BuildParamSolid() {
  return TMXTIsolatedFDParamPolyhedron3dBuilder(this).Build();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPileCapUnitEDO::BuildParamSolid() {
  return TMXTPileCapParamPolyhedron3dBuilder(this).Build();
}

// ---- piles ----

void TMXTPileEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTPileEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTPileEDO::GetBottomElev), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTPileEDO::GetThickness), 1);
  values->EndRegister();
}

void TMXTPileEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  // A pile is located by its top, whereas the foundations and caps above evaluate a bottom
  // elevation.
  EvaluateElevProp(propValues, "TopElev", FTop);
}

void TMXTPileEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  if (propValues) FHeight = propValues->GetStoredInteger("Height");
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPileEDO::Build3DBody(bool plain, double) {
  // Parametric piles go to their builder, which receives neither the outline nor the plain flag;
  // the rest are prisms rising by the cached height from the bottom elevation.
  if (MXTFoundationElements::IsParamSection(this))
    return TMXTPileParamPolyhedron3dBuilder(this).Build();
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return std::make_unique<geom::THVNPolyhedron3d>();
  return OwnSolid(geom::MakePrism(*outline, GetBottomElev(), FHeight, plain));
}

bool TMXTPileEDO::GetRelation(TMXTElementDrawObj& other) {
  // Plan alone decides, so piles of equal outline in the same place are related at any depth.
  return MXTFoundationElements::SameFirstOutline(*this, other);
}

}  // namespace mxt
