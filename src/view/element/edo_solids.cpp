/*
 * Finds which model class an element belongs to by dynamic casts and asks that class for the solid
 * or outline wanted. The functions keep no state between calls, and the first cast that fits
 * decides. Where no cast fits, bodies come back null and moulds as an empty list, while the plan
 * outline falls back to the operation of the element base. Returned solids and outlines belong to
 * the caller.
 */
#include "view/element/edo_solids.h"

#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/elements/beam_elements.h"
#include "model/elements/column_elements.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/foundation_elements.h"
#include "model/elements/opening_elements.h"
#include "model/elements/plate_elements.h"
#include "model/elements/raft_elements.h"
#include "model/elements/slab_elements.h"
#include "model/elements/stair_elements.h"
#include "model/elements/sump_elements.h"

namespace view::EDOSolids {

namespace {

// Moves the solids out of a class's own container and leaves null entries behind, because users of
// the list, such as PartsMouldTriangles, dereference each entry without a test.
template <class T>
TMXTSolidList TakeSolids(T&& solids) {
  TMXTSolidList out;
  for (auto& solid : solids)
    if (solid) out.push_back(std::move(solid));
  return out;
}
}  // namespace

std::unique_ptr<geom::THVNPolyhedron3d> Body(mxt::TMXTElementDrawObj& edo, bool plain) {
  auto* model = dynamic_cast<mxt::TMXTCustomModelEdo*>(&edo);
  return model ? model->Build3DBody(plain, 0) : nullptr;
}

std::unique_ptr<geom::THVNPolyhedron3d> VoidBody(mxt::TMXTElementDrawObj& edo) {
  if (auto* opening = dynamic_cast<mxt::TMXTCustomOpeningEDO*>(&edo))
    return opening->BuildOpeningBody(false);
  if (auto* ribbon = dynamic_cast<mxt::TMXTRibbonOpeningBaseEDO*>(&edo))
    return ribbon->BuildOpeningBody(false);
  if (auto* hole = dynamic_cast<mxt::TMXTSlabOpeningEDO*>(&edo)) return hole->BuildOpeningBody();
  return nullptr;
}

std::unique_ptr<geom::THVNPolyhedron3d> AuxBody(mxt::TMXTElementDrawObj& edo) {
  if (auto* model = dynamic_cast<mxt::TMXTCustomModelEdo*>(&edo)) return model->BuildAuxBody();
  return nullptr;
}

std::unique_ptr<geom::THVNMultiPolygon2d> AuxOutline(mxt::TMXTElementDrawObj& edo, double& height) {
  // Cleared first because the branches pass it by reference and the base fallback reports no
  // height at all.
  height = 0;
  std::unique_ptr<geom::THVNMultiPolygon2d> outline;
  if (auto* opening = dynamic_cast<mxt::TMXTCustomOpeningEDO*>(&edo)) {
    outline = opening->GetAuxOutlineAt(height);
  } else if (auto* ribbon = dynamic_cast<mxt::TMXTRibbonOpeningBaseEDO*>(&edo)) {
    outline = ribbon->GetAuxOutlineAt(height);
  } else if (auto* flight = dynamic_cast<mxt::TMXTFlightEDO*>(&edo)) {
    outline = flight->GetAuxOutlineAt(height);
  } else if (auto* spiral = dynamic_cast<mxt::TMXTSpiralFlightEDO*>(&edo)) {
    outline = spiral->GetAuxOutlineAt(height);
  } else if (auto* step = dynamic_cast<mxt::TMXTFootStepEDO*>(&edo)) {
    outline = step->GetAuxOutlineAt(height);
  } else {
    int number = 0;
    // The call demands a number to write to; it is not used here.
    outline = edo.GetAuxOutline(number);
  }
  // Keeps the rule that a null outline comes with height 0, whatever the call above left in it.
  if (!outline) height = 0;
  return outline;
}

bool HasVisibleBrickMould(const mxt::TMXTElementDrawObj& edo) {
  return edo.HasBrickMold();
}

TMXTSolidList BrickMouldBodies(mxt::TMXTElementDrawObj& edo) {
  // Each class declares its own BuildBrickMoldBodies, so a new class with moulds needs its own
  // cast here; without one its moulds come back empty.
  if (auto* beam = dynamic_cast<mxt::TMXTCustomBeamEDO*>(&edo))
    return TakeSolids(beam->BuildBrickMoldBodies(false));
  if (auto* strip = dynamic_cast<mxt::TMXTStripFDUnitEDO*>(&edo))
    return TakeSolids(strip->BuildBrickMoldBodies(false));
  if (auto* unit = dynamic_cast<mxt::TMXTPointFaceBaseUnitEDO*>(&edo))
    return TakeSolids(unit->BuildBrickMoldBodies(false));
  if (auto* raft = dynamic_cast<mxt::TMXTRaftFDEDO*>(&edo))
    return TakeSolids(raft->BuildBrickMoldBodies(false));
  if (auto* base = dynamic_cast<mxt::TMXTColumnBaseEDO*>(&edo))
    return TakeSolids(base->BuildBrickMoldBodies(false));
  if (auto* sump = dynamic_cast<mxt::TMXTSumpEDO*>(&edo))
    return TakeSolids(sump->BuildBrickMoldBodies(false));
  return {};
}

}  // namespace view::EDOSolids
