/*
 * Turns the stored properties of point, line, face and plain model elements into elevations and
 * sizes, and builds solids from them. LoadProps evaluates the elevation texts, and CacheProps
 * takes over plain sizes where a class has them. For the point, line and face, the calculated
 * getters, the value checks and Build3DBody then work from those member fields, so a body built
 * before loading would see their initial zeros. Point and face bodies are straight prisms, while
 * the line body is a section swept along its axis. The closing function ties three of the classes
 * to type numbers 71 to 73, the numbers their IgnoresRecord methods also test.
 */
#include "model/elements/generic_elements.h"

#include <charconv>
#include <cmath>

#include "base/exception.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/record.h"
#include "geom/curve.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/elevation_checks.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/element_helpers.h"
#include "model/elements/line_axis_getters.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

// A record without a draw object yields -1. That matches none of the types the IgnoresRecord
// methods below keep, so such a record is ignored by all three.
int TypeOfRow(const zeb::IZEBRecord& record) {
  TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(record);
  return edo ? edo->GetElementTypeID() : -1;
}

// The height is measured upwards from bottom, so callers pass a difference, not a top elevation. A
// null or empty outline gives a null pointer, which callers hand on as "no body".
std::unique_ptr<geom::THVNPolyhedron3d> GenericPrism(const geom::THVNMultiPolygon2d* outline,
                                                     double bottom, double height, bool flag) {
  if (!outline || outline->GetCount() == 0) return nullptr;
  return std::make_unique<geom::THVNPolyhedron3d>(geom::MakePrism(*outline, bottom, height, flag));
}

}  // namespace

// ---- point ----

double TMXTCustomPointEDO::GetCalcTopElev() const {
  // The clamp keeps the prism from getting a zero or negative height. With bottom 3000, a top of
  // 3400 gives 3400, while a top of 3000 or 2500 gives 3001.
  const double height = FTopElev - FBottomElev > 1 + kTol ? FTopElev - FBottomElev : 1;
  return FBottomElev + height;
}

void TMXTCustomPointEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  // The getter returns the clamped top, so with a bottom at or above the top it differs from the
  // evaluated FTopElev.
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTCustomPointEDO::GetCalcTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTCustomPointEDO::GetCalcBottomElev), 1);
  values->EndRegister();
}

void TMXTCustomPointEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomPointEDO::Build3DBody(bool plain, double) {
  auto outline = GetOutline2d();
  // The height comes from the clamped top, so a point that CheckOwnParent rejects still gets a
  // thin solid here.
  return GenericPrism(outline.get(), FBottomElev, GetCalcTopElev() - FBottomElev, plain);
}

bool TMXTCustomPointEDO::IgnoresRecord(const zeb::IZEBRecord& record) const {
  const int type = TypeOfRow(record);
  // Keeps lines (72) and faces (73); other points are ignored.
  return type != 72 && type != 73;
}

bool TMXTCustomPointEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                        std::string& message) const {
  if (!TMXTCustomModelEdo::CheckPropValue(field, value, message)) return false;
  // A field without "Elev" in its name, matched with case, needs no more than the base check that
  // has just passed.
  if (field.Name().find("Elev") == std::string::npos) return true;
  // Const is cast away only to reach the elevation calculator. The loaded top and bottom go along
  // with the new text, and a null value is checked as empty text.
  auto& self = const_cast<TMXTCustomPointEDO&>(*this);
  return MXTEDOCommon::CheckPointElevValue(
      self.GetElevCalculator(), field.Name(), value.IsNull() ? std::string() : value.AsString(),
      FTopElev, FBottomElev, MXTElementDrawObj::GetElementTypeDescription(*this), message);
}

bool TMXTCustomPointEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  // Equal elevations fail too: the bottom has to be lower by more than kTol.
  if (FBottomElev < FTopElev - kTol) return true;
  MXTEDOCommon::AddEDOError(errors, MXTEDOCommon::kTopBelowBottom, this);
  return false;
}

// ---- line ----

double TMXTCustomLineEDO::GetSectionWidth() const {
  const auto* section = GetShape() ? GetShape()->GetSection() : nullptr;
  // No shape, no section or a section without polygons counts as width 0.
  if (!section || section->GetCount() == 0) return 0;
  auto box = section->Box();
  return box.Y2 - box.Y1;
}

void TMXTCustomLineEDO::RegisterCalcProps() {
  RegisterLineAxisGetters<TMXTCustomLineEDO>(GetPropValues());
}

void TMXTCustomLineEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "StartPtTopElev", FStartTopElev);
  // The calculator is moved between the two evaluations, so the start elevation has to be
  // evaluated before this call and the end elevation after it.
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtTopElev", FEndTopElev);
  // Without the field the height is 0, and the bottoms then coincide with the tops.
  double h = propValues && propValues->HasField("SectionHeight")
                 ? propValues->GetFloat("SectionHeight")
                 : 0;
  auto line = MXTShapeKinds::AsLineShape(GetShape());
  // A shape that is no line, or has no axis, gives length 0, which switches off the slope
  // correction below and its division.
  const double length = line && line->GetLine() ? line->GetLine()->Length() : 0;
  const double rise = FEndTopElev - FStartTopElev;
  // A section hangs square to a sloping axis: its vertical depth grows.
  if (std::fabs(rise) > kTol && length > 1)
    h = h * std::sqrt(length * length + rise * rise) / length;
  // Both ends get the same vertical depth. With section height 500, length 4000 and rise 3000 the
  // sloping length is 5000, so h becomes 500 * 5000 / 4000 = 625 and a start top of 3000 gives a
  // start bottom of 2375.
  FStartBottomElev = FStartTopElev - h;
  FEndBottomElev = FEndTopElev - h;
}

void TMXTCustomLineEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  // With no values the previous offset stays in force.
  if (!propValues) return;
  if (!propValues->IsNull("AxisOffset")) {
    FAxisOffset = propValues->GetFloat("AxisOffset");
  } else {
    const double width = propValues->GetFloat("SectionWidth");
    // An unset offset follows the width: a width of 300 gives 300 for section type 1 and 150, the
    // middle, for the others.
    FAxisOffset = propValues->GetInteger("SectionTypeID") == 1 ? width : width / 2;
  }
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomLineEDO::Build3DBody(bool plain, double) {
  const auto* section = GetShape() ? GetShape()->GetSection() : nullptr;
  auto line = MXTShapeKinds::AsLineShape(GetShape());
  if (!section || section->GetCount() == 0 || !line || !line->GetLine()) return nullptr;
  auto box = section->Box();
  // The section is held at a point on the top of its box, FAxisOffset in from the left side. That
  // point follows the axis, which puts the section's top at the start and end top elevations.
  auto body = std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakeSweep(*section, *line->GetLine(), {box.X1 + FAxisOffset, box.Y2}, FStartTopElev,
                      FEndTopElev, plain, 0, 2));
  // The sweep hangs the section plumb below the sloping top; the bottoms hang it square to
  // the axis, which is deeper by the same factor everywhere: stretch the body down to them.
  const double plumb = box.Y2 - box.Y1;
  // Measured at the start only, which is enough because LoadProps takes the same depth off both
  // ends.
  const double depth = FStartTopElev - FStartBottomElev;
  const geom::THVNCustomLine2d& axis = *line->GetLine();
  const double length = axis.Length();
  // An arc is left out because its top does not run linearly over X and Y, as the matrix below
  // requires. The other tests guard the divisions and skip a stretch that would change nothing.
  if (!axis.IsArc() && plumb > kTol && length > 1 && std::fabs(depth - plumb) > kTol) {
    // z -> top(p) - k (top(p) - z), top(p) running linearly along the axis.
    const double k = depth / plumb;
    const geom::THVNVector2d d = (axis.EndPt() - axis.StartPt()) * (1 / length);
    const double slope = (FEndTopElev - FStartTopElev) / length;
    const double ax = slope * d.X, ay = slope * d.Y;
    // Chosen so that ax * X + ay * Y + b equals FStartTopElev at the start of the axis.
    const double b = FStartTopElev - ax * axis.StartPt().X - ay * axis.StartPt().Y;
    geom::THVNMatrix m;
    // The z row works out as k * z + (1 - k) * top(p). With k = 625 / 500 = 1.25 and a top of
    // 3000, a point at 2500 moves to 3125 - 750 = 2375, while a point on the top stays at 3000.
    m.Set(2, 0, (1 - k) * ax);
    m.Set(2, 1, (1 - k) * ay);
    m.Set(2, 2, k);
    body->Transform(m, {0, 0, (1 - k) * b});
  }
  return body;
}

bool TMXTCustomLineEDO::IgnoresRecord(const zeb::IZEBRecord& record) const {
  const int type = TypeOfRow(record);
  // Keeps the three generic types 71 to 73, other lines included.
  return type < 71 || type > 73;
}

bool TMXTCustomLineEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                       std::string& message) const {
  if (!TMXTCustomModelEdo::CheckPropValue(field, value, message)) return false;
  const std::string text = value.IsNull() ? std::string() : value.AsString();
  const auto& values = GetPropValues();
  std::int32_t number = 0;
  // The width is compared only while an offset is stored, since an unset one is derived from the
  // width. With an offset of 200, a width of 200 passes and 150 is refused, as is text that is no
  // whole number.
  if (base::SameText(field.Name(), "SectionWidth") && values && !values->IsNull("AxisOffset")) {
    if (!ReadWholeInteger(text, number) || number < FAxisOffset) {
      message = kMsgWidthBelowAxisOffset;
      return false;
    }
  } else if (base::SameText(field.Name(), "AxisOffset")) {
    // Without property values the width counts as 0, so a positive offset is refused.
    const std::int32_t width = values ? values->GetInteger("SectionWidth") : 0;
    if (!ReadWholeInteger(text, number) || number > width) {
      message = kMsgAxisOffsetAboveWidth;
      return false;
    }
  }
  return true;
}

// ---- face ----

void TMXTCustomFaceEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTCustomFaceEDO::GetFaceTopElev), 1);
  values->RegisterGetter("BottomElev", TPropFloatGetter([](TMXTUpdateAbleObject* object) {
                           auto* edo = dynamic_cast<TMXTCustomFaceEDO*>(object);
                           // The bottom is derived from top and thickness on each call, so it
                           // follows a change of either.
                           return edo ? edo->FFaceTopElev - edo->FThickness : 0.0;
                         }),
                         1);
  values->RegisterGetter("Thickness", TPropIntegerGetter([](TMXTUpdateAbleObject* object) {
                           auto* edo = dynamic_cast<TMXTCustomFaceEDO*>(object);
                           return edo ? edo->FThickness : 0;
                         }),
                         1);
  values->EndRegister();
}

void TMXTCustomFaceEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FFaceTopElev);
}

void TMXTCustomFaceEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  // If the field is absent, the thickness read earlier is kept.
  if (propValues && propValues->HasField("Thickness"))
    FThickness = propValues->GetStoredInteger("Thickness");
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomFaceEDO::Build3DBody(bool plain, double) {
  const auto* outline = GetShape() ? GetShape()->GetOutline() : nullptr;
  if (!MXTShapeFunc::IsValidMultiPolygon(outline))
    return std::make_unique<geom::THVNPolyhedron3d>();
  // The slab hangs below its top: a top of 3000 and a thickness of 120 give a prism from 2880 to
  // 3000.
  return GenericPrism(outline, FFaceTopElev - FThickness, FThickness, plain);
}

bool TMXTCustomFaceEDO::IgnoresRecord(const zeb::IZEBRecord& record) const {
  const int type = TypeOfRow(record);
  // Keeps points (71) and lines (72); other faces are ignored.
  return type != 71 && type != 72;
}

// ---- placeholder ----

void TMXTPlainModelEdo::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  // The index is captured by value because the getter is called after this loop has ended.
  for (std::size_t i = 0; i < kElevNames.size(); ++i)
    if (values->HasField(kElevNames[i]))
      values->RegisterGetter(kElevNames[i], TPropFloatGetter([i](TMXTUpdateAbleObject* object) {
                               auto* edo = dynamic_cast<TMXTPlainModelEdo*>(object);
                               return edo ? edo->GetElev(i) : 0.0;
                             }),
                             1);
  values->EndRegister();
}

void TMXTPlainModelEdo::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  if (!propValues) return;
  for (std::size_t i = 0; i < kElevNames.size(); ++i) {
    const char* name = kElevNames[i];
    if (!propValues->HasField(name)) continue;
    // kElevNames lists the End names last, so the other elevations are evaluated before the
    // calculator moves. Reordering that array would break this.
    if (std::string_view(name).starts_with("End")) MoveElevCalculatorToLineEnd();
    // An expression goes through the calculator, while empty or numeric text takes the stored
    // number directly.
    const std::string text = propValues->GetStoredString(name);
    if (text.empty() || MXTPropExprParser::IsNumericText(text))
      FElevs[i] = propValues->GetStoredFloat(name);
    else
      EvaluateElevProp(propValues, name, FElevs[i]);
  }
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPlainModelEdo::Build3DBody(bool plain, double) {
  TMXTShape* shape = GetShape();
  if (!shape) return nullptr;
  const double bottom = shape->GetBottomElev();
  const double top = shape->GetTopElev();
  // Written as a negated comparison so that a NaN elevation is refused as well as a flat or
  // inverted body.
  if (!(top > bottom + kTol)) return nullptr;
  auto outline = GetOutline2d();
  return GenericPrism(outline.get(), bottom, top - bottom, plain);
}

namespace MXTGenericElements {

// The numbers must stay in step with those in the IgnoresRecord methods, which sort records by
// them.
void RegisterGenericElementClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTCustomPointEDO>("TMXTCustomPointEDO"), 71);
  RegisterEDOClass(EDOClassOf<TMXTCustomLineEDO>("TMXTCustomLineEDO"), 72);
  RegisterEDOClass(EDOClassOf<TMXTCustomFaceEDO>("TMXTCustomFaceEDO"), 73);
}

}  // namespace MXTGenericElements

}  // namespace mxt
