/*
 * Turns a beam's stored properties and line shape into elevations, bounding boxes, solid bodies,
 * brick moulds and auxiliary plates. LoadProps evaluates the two top elevations and derives the
 * bottoms through CalcBottomElevs, while CacheProps keeps the axis offset and mould thickness. The
 * body and mould builders read those fields instead of the properties, so both steps must have run
 * before any solid is built. The custom beam holds the common rules, and the derived beams change
 * how bottoms are found, how the body is made or what plate lies above it. Geometry that is
 * missing gives a null solid or an empty list.
 */
#include "model/elements/beam_elements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/record.h"
#include "geom/curve.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_materials.h"
#include "model/core/edo_validation.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/arch_profiles.h"
#include "model/elements/element_helpers.h"
#include "model/elements/line_axis_getters.h"
#include "model/elements/opening_elements.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {

// Used both to register TMXTFDBeamEDO and in CalcBox to pick the foundation form of the haunched
// box, so the two uses stay in step.
constexpr int kBeamFDBeamType = 47;
constexpr int kBeamRaftType = 48;

// Unites the haunch solids into the body; false when a union could not be made.
bool BeamUniteAll(geom::THVNPolyhedron3d& body, TPolyhedronList haunches) {
  // Null haunches are skipped and an empty list counts as success. On failure the body may already
  // hold some of the haunches, so callers discard it.
  for (auto& haunch : haunches)
    if (haunch &&
        !geom::THVNNewPolyBooleanOperator::BooleanOperate(body, *haunch, geom::TBoolOp::Union, 1))
      return false;
  return true;
}

}  // namespace

// ---- beam base ----

double TMXTCustomBeamEDO::SlopedDepth(double h, double length, double rise) {
  // The section stands square to the slope, so its plumb depth grows with the slope: h 500 over a
  // length of 4000 with a rise of 3000 gives 500 * 5000 / 4000 = 625. Level beams and lengths up
  // to 1 keep h, which also avoids dividing by a length near zero.
  if (std::fabs(rise) > 1e-12 && length > 1.0)
    return h * std::sqrt(length * length + rise * rise) / length;
  return h;
}

TMXTLineShape* TMXTCustomBeamEDO::GetLineShape() const {
  // Null both when there is no shape and when the shape is of another kind, so callers test the
  // result before using it.
  return dynamic_cast<TMXTLineShape*>(GetShape());
}

const geom::THVNCustomLine2d* TMXTCustomBeamEDO::GetAxisLine() const {
  auto* line = GetLineShape();
  return line ? line->GetLine() : nullptr;
}

const geom::THVNMultiPolygon2d* TMXTCustomBeamEDO::GetSectionPolygon() const {
  return GetShape() ? GetShape()->GetSection() : nullptr;
}

double TMXTCustomBeamEDO::GetSectionWidth() const {
  const auto* section = GetSectionPolygon();
  // The width is the full extent of the section's bounding box, so for a stepped outline it is the
  // widest part.
  if (!section || section->GetCount() == 0) return 0;
  const auto box = section->Box();
  return box.X2 - box.X1;
}

std::int32_t TMXTCustomBeamEDO::IntProp(const char* name, std::int32_t fallback) const {
  const auto& values = GetPropValues();
  // The fallback covers a missing property set, a missing field and a null value alike; callers
  // choose it so that "not stored" leads to the branch they want.
  if (!values || !values->HasField(name) || values->IsNull(name)) return fallback;
  return values->GetStoredInteger(name);
}

bool TMXTCustomBeamEDO::HasVariableSection() const {
  const auto& values = GetPropValues();
  if (!values || !values->HasField("SectionHeight") || !values->HasField("EndPtGradChangeHeight"))
    return false;
  // Type 0 with heights 600 and 800 is variable. A missing or null SectionTypeID reads as -1 and
  // therefore never counts as variable.
  return IntProp("SectionHeight", 0) != IntProp("EndPtGradChangeHeight", 0) &&
         IntProp("SectionTypeID", -1) == 0;
}

void TMXTCustomBeamEDO::CalcBox() {
  auto* line = GetLineShape();
  const auto* outline = line ? line->GetOutline() : nullptr;
  // Without an outline the box assigned earlier stays in place, as it does when the computed box
  // is unset.
  if (!outline || outline->GetCount() < 1) return;
  TMXTBox3d box;
  if (line->HasArchInfo())
    box = line->GetBox3d(*outline);  // the arch lies within the section's height
  else if (line->GetHaunchCount() < 1)
    box = line->GetBox3d(*outline);
  else
    box = line->GetBox3dWithHaunches(*outline, GetElementTypeID() == kBeamFDBeamType);
  if (!box.IsUnset()) AssignBox(box);
}

void TMXTCustomBeamEDO::RegisterCalcProps() {
  RegisterLineAxisGetters<TMXTCustomBeamEDO>(GetPropValues());
}

void TMXTCustomBeamEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "StartPtTopElev", FStartTopElev);
  // The move must stay between the two evaluations: the start elevation is evaluated before it and
  // the end elevation after it.
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtTopElev", FEndTopElev);
  const auto* axis = GetAxisLine();
  const double height = propValues && propValues->HasField("SectionHeight")
                            ? propValues->GetStoredFloat("SectionHeight")
                            : 0;
  // The end bottom comes before the start bottom in the argument list. Both are plain doubles, so
  // swapping them would still compile. A missing SectionHeight passes 0 and puts the bottoms level
  // with the tops.
  CalcBottomElevs(FStartTopElev, FEndTopElev, FEndBottomElev, FStartBottomElev,
                  axis ? axis->Length() : 0, height);
}

void TMXTCustomBeamEDO::CalcBottomElevs(double startTop, double endTop, double& endBottom,
                                        double& startBottom, double length, double height) {
  const double h = SlopedDepth(height, length, endTop - startTop);
  startBottom = startTop - h;
  endBottom = endTop - h;
}

// The offset is measured from the section's low X side, as SweepBody applies it. Without a stored
// offset the axis runs down the middle: width 300 gives 150, and the division is done in floating
// point, so 251 gives 125.5.
void TMXTCustomBeamEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  if (!propValues) return;
  // The stored values: "AxisOffset" is also the name of a computed attribute of the beam.
  if (propValues->HasField("AxisOffset") && !propValues->IsNull("AxisOffset"))
    FAxisOffset = propValues->GetStoredFloat("AxisOffset");
  else
    FAxisOffset = (propValues->HasField("SectionWidth")
                       ? static_cast<double>(propValues->GetStoredInteger("SectionWidth"))
                       : 0.0) /
                  2;
  FBrickMoldThickness =
      propValues->HasField("BrickMoldThickness") && !propValues->IsNull("BrickMoldThickness")
          ? propValues->GetStoredInteger("BrickMoldThickness")
          : 0;
}

bool TMXTCustomBeamEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                       std::string& message) const {
  if (!TMXTCustomModelEdo::CheckPropValue(field, value, message)) return false;
  const std::string text = value.IsNull() ? std::string() : value.AsString();
  const auto& values = GetPropValues();
  std::int32_t number = 0;
  if (field.Name() == "SectionWidth") {
    // Width is tested only against a stored offset. Otherwise FAxisOffset is merely half the old
    // width, and narrowing 600 to 250 would be refused because 250 is below 300. With a stored
    // offset of 150, width 150 passes and 149 does not.
    if (values && values->HasField("AxisOffset") && !values->IsNull("AxisOffset") &&
        (!ReadWholeInteger(text, number) || number < FAxisOffset)) {
      message = kMsgBeamWidthBelowOffset;
      return false;
    }
  } else if (field.Name() == "AxisOffset") {
    // An offset equal to the width is allowed, putting the axis on the section's edge. A missing
    // width reads as 0, so any positive offset is then refused.
    if (!ReadWholeInteger(text, number) || number > IntProp("SectionWidth", 0)) {
      message = kMsgBeamOffsetAboveWidth;
      return false;
    }
  }
  return true;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomBeamEDO::SweepBody(bool flag, double startTop,
                                                                     double endTop,
                                                                     double startBottom) const {
  const auto* section = GetSectionPolygon();
  const auto* axis = GetAxisLine();
  if (!section || section->GetCount() == 0 || !axis) return nullptr;
  const auto box = section->Box();
  auto body = OwnSolid(geom::MakeSweep(*section, *axis, {box.X1 + FAxisOffset, box.Y2}, startTop,
                                       endTop, flag, 0, 2));
  // The sweep hangs the section plumb under the sloping top; the section stands square to a
  // sloping axis, deeper by one factor everywhere: the body is stretched down to the
  // bottoms, the top staying where it is.
  const double plumb = box.Y2 - box.Y1;
  // Depth is the plumb depth that CalcBottomElevs arrived at, whereas plumb is the height of the
  // drawn section; their ratio is the stretch needed.
  const double depth = startTop - startBottom;
  const double length = axis->Length();
  // An arc is left out because its sloping top is not a plane, which the single matrix below
  // relies on. The other tests avoid dividing by a tiny height or length and skip a stretch that
  // would change nothing.
  if (!axis->IsArc() && plumb > kTol && length > 1 && std::fabs(depth - plumb) > kTol) {
    const double k = depth / plumb;
    const geom::THVNVector2d d = (axis->EndPt() - axis->StartPt()) * (1 / length);
    const double slope = (endTop - startTop) / length;
    const double ax = slope * d.X, ay = slope * d.Y;
    // The top is written as the plane z = ax * x + ay * y + b, where b is its height at the model
    // origin, found from the start point.
    const double b = startTop - ax * axis->StartPt().X - ay * axis->StartPt().Y;
    geom::THVNMatrix m;
    // Each point gets z' = k * z + (1 - k) * top, with top the plane's height at that point.
    // Points on the plane stay put and the distance below it is multiplied by k: with plumb 500
    // and depth 625, k is 1.25 and a point 200 below the top ends 250 below. X and Y are
    // untouched, so the plan outline is kept.
    m.Set(2, 0, (1 - k) * ax);
    m.Set(2, 1, (1 - k) * ay);
    m.Set(2, 2, k);
    body->Transform(m, {0, 0, (1 - k) * b});
  }
  return body;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomBeamEDO::Build3DBody(bool plain, double) {
  auto* line = GetLineShape();
  if (!line || !line->GetLine()) return nullptr;
  // An arched beam is built from its width and SectionHeight, not from the section polygon, and
  // does not use the computed bottoms.
  if (line->HasArchInfo())
    return MXTEDOCommon::BuildArchedBody(*line->GetLine(), *line->GetArchInfo(), plain,
                                         GetSectionWidth(), FAxisOffset,
                                         IntProp("SectionHeight", 0), FStartTopElev, FEndTopElev);
  return SweepBody(plain, FStartTopElev, FEndTopElev, FStartBottomElev);
}

std::int32_t TMXTCustomBeamEDO::GetBrickMoldThickness() const {
  auto* line = GetLineShape();
  // The thickness and arch are tested first, so the visibility rule is evaluated only for a beam
  // that could have a mould.
  if (FBrickMoldThickness <= 0 || (line && line->HasArchInfo())) return 0;
  try {
    return MXTEDOCommon::IsBrickMoldThicknessVisible(*this) ? FBrickMoldThickness : 0;
  } catch (const std::exception&) {
    return 0;  // a visibility rule that does not evaluate shows no mould
  }
}

TPolyhedronList TMXTCustomBeamEDO::BuildBrickMoldBodies(bool flag) {
  auto* line = GetLineShape();
  const auto* section = GetSectionPolygon();
  if (!line || !section || section->GetCount() == 0) return {};
  auto left = line->GetLeftEdgeLine();
  auto right = line->GetRightEdgeLine();
  if (!left || !right) return {};
  // SectionInfo is passed on only for section types 2 and 3; for other types the builder gets an
  // empty text.
  const std::int32_t type = IntProp("SectionTypeID", 0);
  const std::string info =
      (type == 2 || type == 3) && GetPropValues() && GetPropValues()->HasField("SectionInfo")
          ? GetPropValues()->GetStoredString("SectionInfo")
          : std::string();
  return TMXTBeamBrickMoldBuilder::BuildBeamBrickMoulds(
      *left, *right, FBrickMoldThickness, flag, *section, info, type, FStartTopElev, FEndTopElev);
}

bool TMXTCustomBeamEDO::GetRelation(TMXTElementDrawObj& other) {
  // Elements of the same type go straight to the common rule. Against another type, the first
  // outline polygons must first coincide within kTol, so a mere overlap gives no relation.
  if (other.GetElementTypeID() == GetElementTypeID())
    return MXTEDOValidation::CommonRelation(*this, other);
  auto own = GetShape() ? GetShape()->GetOutline() : nullptr;
  auto theirs = other.GetShape() ? other.GetShape()->GetOutline() : nullptr;
  if (!own || !theirs || own->GetCount() == 0 || theirs->GetCount() == 0) return false;
  return geom::THVNPositionFunc2d::PolyPolyPosition(own->GetItems(0), theirs->GetItems(0), kTol) ==
             geom::TPolyPosition::Equal &&
         MXTEDOValidation::CommonRelation(*this, other);
}

// ---- beam ----

void TMXTBeamEDO::CalcBottomElevs(double startTop, double endTop, double& endBottom,
                                  double& startBottom, double length, double height) {
  // Only the start depth, and the end depth of a constant section, is corrected for slope. With
  // level tops at 3000, a start height of 600 and an end height of 800, the bottoms are 2400 and
  // 2200.
  const double h = SlopedDepth(height, length, endTop - startTop);
  startBottom = startTop - h;
  auto* line = GetLineShape();
  if (HasVariableSection() && !(line && line->HasArchInfo()))
    endBottom = endTop - IntProp("EndPtGradChangeHeight", 0);
  else
    endBottom = endTop - h;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTBeamEDO::Build3DBody(bool plain, double hostThickness) {
  auto* line = GetLineShape();
  if (!line || !line->GetLine()) return nullptr;
  // The arched body is returned at once, so no haunches are joined to it.
  if (line->HasArchInfo()) return TMXTCustomBeamEDO::Build3DBody(plain, hostThickness);
  std::unique_ptr<geom::THVNPolyhedron3d> body;
  // A sweep keeps one section depth along the axis, so a beam with different end depths is built
  // as a wall between its four elevations instead.
  if (HasVariableSection())
    body = OwnSolid(geom::MakeLineWall(*line->GetLine(), GetSectionWidth(), FAxisOffset,
                                       FStartBottomElev, FStartTopElev, FEndBottomElev, FEndTopElev,
                                       plain));
  else
    body = TMXTCustomBeamEDO::Build3DBody(plain, hostThickness);
  if (!body) return nullptr;
  // A haunch that cannot be joined leaves no true body.
  if (!BeamUniteAll(*body, TMXTHaunchedBeamPolyhedronBuilder::BuildBeamHaunches(*line, plain)))
    return nullptr;
  return body;
}

// ---- link beam ----

double TMXTLinkBeamEDO::GetAuxPlateElevation() {
  // The 40 is a minimum clearance over the higher beam top and is not added to openings. Tops of
  // 3000 and 3100 give 3140; an opening at 3120 changes nothing, while one at 3200 raises the
  // plate to 3200.
  double elevation = std::max(FStartTopElev, FEndTopElev) + 40.0;
  for (TMXTElementDrawObj* other : ElementsInBox(*this, GetBox())) {
    const int type = other->GetElementTypeID();
    if (auto* opening = dynamic_cast<TMXTCustomOpeningEDO*>(other);
        opening && type >= 4 && type <= 7) {
      elevation = std::max(elevation, opening->GetAuxElevation());
    } else if (auto* ribbon = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(other); ribbon && type == 9) {
      double top = 0, width = 0;
      if (ribbon->GetHostTopAndWidth(top, width)) elevation = std::max(elevation, top);
    }
  }
  return elevation;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTLinkBeamEDO::BuildAuxBody() {
  // A body supplied by the base takes precedence; the plate is made only when there is none.
  if (auto base = TMXTCustomBeamEDO::BuildAuxBody()) return base;
  if (!GetShape() || !GetShape()->IsValid()) return nullptr;
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return nullptr;
  return OwnSolid(geom::MakePrism(*outline, GetAuxPlateElevation(), 5.0, true));
}

// ---- foundation beam ----

void TMXTFDBeamEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomBeamEDO::LoadProps(propValues);
}

void TMXTFDBeamEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomBeamEDO::CacheProps(propValues);
}

void TMXTFDBeamEDO::CalcBottomElevs(double startTop, double endTop, double& endBottom,
                                    double& startBottom, double length, double height) {
  double h = height;
  const double rise = endTop - startTop;
  // FVerticalHeight is written only for a sloping beam. BuildBrickMoldBodies reads it later, under
  // a test that holds only when the bottoms differ in level.
  if (std::fabs(rise) > kTol && length > 1) {
    FVerticalHeight = height * std::sqrt(length * length + rise * rise) / length;
    h = FVerticalHeight;
  }
  // Both bottoms use the same depth, so they run parallel to the evaluated tops. For tops 0 and
  // 3000, length 4000 and height 500, they are -625 and 2375. An end height of 800 then moves
  // FEndTopElev to 3175, so passing that moved value back in as endTop would alter the slope.
  startBottom = startTop - h;
  endBottom = endTop - h;
  // A variable section moves the end top: the bottom runs parallel to the evaluated top.
  if (HasVariableSection()) FEndTopElev = endBottom + IntProp("EndPtGradChangeHeight", 0);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTFDBeamEDO::Build3DBody(bool plain, double) {
  auto* line = GetLineShape();
  if (!line || !line->GetLine()) return nullptr;
  std::unique_ptr<geom::THVNPolyhedron3d> body;
  if (HasVariableSection())
    body = OwnSolid(geom::MakeLineWall(*line->GetLine(), GetSectionWidth(), FAxisOffset,
                                       FStartBottomElev, FStartTopElev, FEndBottomElev, FEndTopElev,
                                       plain));
  else  // an arched axis is swept like a straight one
    body = SweepBody(plain, FStartTopElev, FEndTopElev, FStartBottomElev);
  if (!body) return nullptr;
  if (!BeamUniteAll(*body, TMXTHaunchedBeamPolyhedronBuilder::BuildFDBeamHaunches(*line, plain)))
    return nullptr;
  return body;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTFDBeamEDO::BuildAuxBody() {
  if (auto base = TMXTCustomBeamEDO::BuildAuxBody()) return base;
  const TMXTBox3d own = GetBox();
  double bottom = own.MinZ, top = own.MaxZ;
  if (auto floor = GetFloorRecord()) {
    // The floor values are scaled by 1000 to model units: elevation -5.4 and height 3.6 give a
    // range from -5400 to -1800.
    bottom = floor->GetAsFloat("StructuralElevation") * 1000;
    top = bottom + floor->GetAsFloat("Height") * 1000;
  }
  // The query box runs from the lower to the higher value (the box's own range without a
  // floor record): an upside-down range would find nothing.
  const TMXTBox3d query{own.MinX, own.MinY, std::min(bottom, top),
                        own.MaxX, own.MaxY, std::max(bottom, top)};
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return nullptr;
  // Starting from the beam's own top keeps the plate above the beam even where the rafts lie
  // lower.
  double highest = own.MaxZ;
  bool counted = false;
  for (TMXTElementDrawObj* raft : ElementsInBox(*this, query)) {
    if (raft->GetElementTypeID() != kBeamRaftType) continue;
    auto theirs = raft->GetOutline2d();
    if (!theirs || theirs->GetCount() == 0) continue;
    // The box query can return rafts whose boxes meet the beam's but whose outlines do not; those
    // must not raise the plate.
    if (geom::THVNPositionFunc2d::PolyPolyPosition(theirs->GetItems(0), outline->GetItems(0),
                                                   kTol) == geom::TPolyPosition::Apart)
      continue;
    highest = std::max(highest, raft->GetBox().MaxZ);
    counted = true;
  }
  // With no raft touching the beam there is no plate, whatever the beam's own top is.
  if (!counted) return nullptr;
  // The 5 taken off is the same 5 passed as the next argument, so change them together. A highest
  // top of -400 gives an elevation of -375.
  return OwnSolid(geom::MakePrism(*outline, highest + 30 - 5, 5, false));
}

TPolyhedronList TMXTFDBeamEDO::BuildBrickMoldBodies(bool flag) {
  auto* line = GetLineShape();
  // An arched foundation beam gets no mould bodies, so this test must come before handing over to
  // the base, which does not test for an arch.
  if (!line || line->HasArchInfo()) return {};
  if (!HasVariableSection()) return TMXTCustomBeamEDO::BuildBrickMoldBodies(flag);
  const auto* section = GetSectionPolygon();
  auto left = line->GetLeftEdgeLine();
  auto right = line->GetRightEdgeLine();
  if (!section || section->GetCount() == 0 || !left || !right) return {};
  const double change = IntProp("EndPtGradChangeHeight", 0);
  // The mould follows the evaluated end top, not the one moved by CalcBottomElevs. With the moved
  // top 3175, change 800 and vertical height 625, e is 3175 - 800 + 625 = 3000, the top before the
  // move. When the bottoms are level, the start top serves for both ends.
  const double e = std::fabs(FStartBottomElev - (FEndTopElev - change)) > kTol
                       ? FEndTopElev - change + FVerticalHeight
                       : FStartTopElev;
  return TMXTBeamBrickMoldBuilder::BuildBeamBrickMoulds(
      *left, *right, FBrickMoldThickness, flag, *section, std::string(),
      IntProp("SectionTypeID", 0), FStartTopElev, e);
}

namespace MXTBeamElements {

// The numbers are the element type numbers; CalcBox compares GetElementTypeID with the one given
// to TMXTFDBeamEDO.
void RegisterBeamClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTBeamEDO>("TMXTBeamEDO"), 15);
  RegisterEDOClass(EDOClassOf<TMXTEmbedBeamEDO>("TMXTEmbedBeamEDO"), 16);
  RegisterEDOClass(EDOClassOf<TMXTLinkBeamEDO>("TMXTLinkBeamEDO"), 17);
  RegisterEDOClass(EDOClassOf<TMXTTieBeamEDO>("TMXTTieBeamEDO"), 18);
  RegisterEDOClass(EDOClassOf<TMXTFDBeamEDO>("TMXTFDBeamEDO"), kBeamFDBeamType);
}

}  // namespace MXTBeamElements

}  // namespace mxt
