/*
 * Works out the box, computed attributes and solid of a band of concrete that follows a line.
 * CalcBox reads the floor record and sets two pairs of elevations: the floor's own and a pair
 * stretched at the ends of the floor's region. CrossedElements searches in the stretched box, and
 * Build3DBody cuts a band high enough for what it found out of those elements and joins the
 * pieces. Build3DBody therefore refreshes the box before it reads a field that CalcBox sets.
 */
#include "model/elements/post_cast_strip.h"

#include <algorithm>
#include <cmath>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/plane_codes.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/model_db_utils.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {

// Start value of the highest and lowest searches in Build3DBody. It does not reach a body, because
// those searches run only when at least one element was crossed.
constexpr double kStripHuge = 1.7e308;

// Gives a pointer into the shape's outline, not a copy, so it must not outlive that outline.
const geom::THVNPolygon2d* StripFirstPolygon(const TMXTElementDrawObj& edo) {
  const auto* outline = edo.GetShape() ? edo.GetShape()->GetOutline() : nullptr;
  return outline && outline->GetCount() > 0 ? &outline->GetItems(0) : nullptr;
}

}  // namespace

const geom::THVNCustomLine2d* TMXTPostCastStripEDO::GetLine() const {
  auto* line = dynamic_cast<TMXTLineShape*>(GetShape());
  return line ? line->GetLine() : nullptr;
}

void TMXTPostCastStripEDO::CalcBox() {
  const auto* outline = GetShape() ? GetShape()->GetOutline() : nullptr;
  // Without an outline the box and the four elevations keep their earlier values.
  if (!outline || outline->GetCount() < 1) return;
  const auto plan = outline->Box();
  auto floor = GetFloorRecord();
  MXTModelDBUtils::GetFloorBottomTop(floor.get(), FBottom, FTop);
  // The floor's own pair is copied before the reach is added. On a first floor from 0 to 3000,
  // FFloorTop stays 3000 while FTop becomes 9000.
  FFloorBottom = FBottom;
  FFloorTop = FTop;
  if (floor && floor->Table() && floor->HasField("RegionID")) {
    // The floors of the region in table order: the first reaches up, the last down.
    auto floors = floor->Table();
    std::vector<std::shared_ptr<zeb::IZEBRecord>> region;
    const auto regionID = floor->GetValue("RegionID");
    for (int i = 0; i < floors->Count(); ++i) {
      auto row = floors->Item(i);
      if (row->GetValue("RegionID") == regionID) region.push_back(row);
    }
    // A region of one floor gets no reach, since the first and the last floor must be different
    // rows.
    if (region.size() >= 2) {
      if (region.front()->ID() == floor->ID())
        FTop += kRegionEndReach;
      else if (region.back()->ID() == floor->ID())
        FBottom -= kRegionEndReach;
    }
  }
  AssignBox({plan.X1, plan.Y1, FBottom, plan.X2, plan.Y2, FTop});
}

// The box is fetched before the floor elevations are read, because CalcBox sets both.
TMXTBox3d TMXTPostCastStripEDO::GetFloorBox() {
  TMXTBox3d box = GetBox();
  box.MinZ = FFloorBottom;
  box.MaxZ = FFloorTop;
  return box;
}

void TMXTPostCastStripEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTPostCastStripEDO::GetAxisOffset), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTPostCastStripEDO::GetWidthValue), 1);
  // Start and end share one getter because the strip is level along its length.
  values->RegisterGetter("StartPtTopElev", FloatGetterOf(&TMXTPostCastStripEDO::GetTop), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTPostCastStripEDO::GetTop), 1);
  values->RegisterGetter("StartPtBottomElev", FloatGetterOf(&TMXTPostCastStripEDO::GetBottom), 1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTPostCastStripEDO::GetBottom), 1);
  values->EndRegister();
}

void TMXTPostCastStripEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  // A missing or null width leaves the width cached before.
  if (propValues && propValues->HasField("Width") && !propValues->IsNull("Width"))
    FWidth = propValues->GetStoredInteger("Width");
}

bool TMXTPostCastStripEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  return other.GetFloorID() == GetFloorID() && MXTEDOValidation::CommonRelation(*this, other);
}

// The cheap tests of type, material and height come first, and the polygon test runs on what is
// left.
std::vector<TMXTElementDrawObj*> TMXTPostCastStripEDO::CrossedElements() {
  std::vector<TMXTElementDrawObj*> crossed;
  const auto* own = StripFirstPolygon(*this);
  if (!own) return crossed;
  const TMXTBox3d box = GetBox();
  for (TMXTElementDrawObj* edo : ElementsInBox(*this, box)) {
    if (edo == this || !kPostCastStripCutTypes.Contains(edo->GetElementTypeID()) ||
        !edo->IsCastInPlace())
      continue;
    // A member that only meets the strip's storey at its bottom or top plane (the slab and
    // beams under the storey's floor) belongs to the storey below or above: the strip drawn
    // there takes it, and taking it here too would count its concrete twice.
    const TMXTBox3d theirBox = edo->GetBox();
    // A slab from -120 to 0 against a strip from 0 to 3000 overlaps by 0 - 0 = 0 and is passed
    // over. A wall from 0 to 2900 overlaps by 2900 and goes on to the plan test.
    if (std::min(theirBox.MaxZ, box.MaxZ) - std::max(theirBox.MinZ, box.MinZ) <= kTol) continue;
    const auto* theirs = StripFirstPolygon(*edo);
    if (!theirs) continue;
    if (geom::ApartOrTouching(geom::THVNPositionFunc2d::PolyPolyPosition(*own, *theirs, kTol)))
      continue;
    if (std::find(crossed.begin(), crossed.end(), edo) == crossed.end()) crossed.push_back(edo);
  }
  return crossed;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTPostCastStripEDO::Build3DBody(bool plain, double) {
  SetBoxDirty(true);
  GetBox();
  const auto* line = GetLine();
  if (!line) return nullptr;
  const auto crossed = CrossedElements();
  double bottom = FFloorBottom, top = FFloorTop;
  if (!crossed.empty()) {
    double maxTop = -kStripHuge, minBottom = kStripHuge;
    for (TMXTElementDrawObj* edo : crossed) {
      const TMXTBox3d box = edo->GetBox();
      maxTop = std::max(maxTop, box.MaxZ);
      minBottom = std::min(minBottom, box.MinZ);
    }
    // The band has to cover the crossed elements at full height, or they would be cut off at the
    // strip's own box. With FTop 3000 and a beam up to 3200, the band goes up to 3200.
    top = std::max(maxTop, FTop);
    bottom = std::min(minBottom, FBottom);
  }
  auto band = std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakeLineWall(*line, FWidth, FWidth / 2.0, bottom, top, bottom, top, plain));
  if (IsNewEDO() || crossed.empty()) return band;
  std::unique_ptr<geom::THVNPolyhedron3d> joined;
  for (TMXTElementDrawObj* edo : crossed) {
    auto* model = dynamic_cast<TMXTCustomModelEdo*>(edo);
    // The piece is a new body owned here, so cutting it in place leaves the element's own model as
    // it was.
    auto piece = model ? model->Build3DBody(true, 0) : nullptr;
    if (!piece || piece->IsEmpty()) continue;
    // A piece that cannot be cut or joined leaves no body rather than a wrong one.
    if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*piece, *band, geom::TBoolOp::Intersect))
      return nullptr;
    // Outlines that share area in plan can still give no common solid with the band, for instance
    // beside an opening.
    if (piece->IsEmpty()) continue;
    if (!joined) {
      joined = std::move(piece);
    } else if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*joined, *piece,
                                                                 geom::TBoolOp::Union)) {
      return nullptr;
    }
  }
  // The volume is compared without its sign. When no piece has volume, the plain band is returned
  // instead.
  if (joined && std::fabs(joined->GetVolume()) > kTol) return joined;
  return band;
}

namespace MXTPostCastStrip {

void RegisterPostCastStripClass() {
  MXTElementDrawObj::RegisterEDOClass(
      MXTElementDrawObj::EDOClassOf<TMXTPostCastStripEDO>("TMXTPostCastStripEDO"),
      TMXTPostCastStripEDO::kTypeID);
}

}  // namespace MXTPostCastStrip

}  // namespace mxt
