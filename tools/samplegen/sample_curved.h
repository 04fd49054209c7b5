#pragma once

// The building's curved and spiral works, and the wells its stairs climb through.
//
// - A stair well on every storey above the lowest, over the box of the storey's parametric
//   stair (AddStairs first): the plate the storey's floor leaves open for the stair.
// - A bay west of the ground storey: a cast-in-place slab at the storey's top whose outer
//   edge is an arc, and the roof laid on it, its eave the same arc.
// - A spiral stair beyond the building's north-west corner: a spiral flight climbing the
//   ground storey, and a spiral slab (a ramp) about the same centre on the top storey, each
//   sweeping three quarters of a turn. A spiral is placed by its insertion point, its centre;
//   its band follows from its parameters.
//
// Each with its properties, its stored quantities from plain formulas (a face's area with the
// segments its arcs add, a slab's volume its area times its thickness, the spiral flight's its
// steps over the band less what lies under its waist) and the bill and norm items it books (a
// stair well, a plate the floor leaves open, books none).
//
// Planted on side B (listed in the plan): the top storey's stair well deeper ("face-depth"),
// the bay's slab and its roof with a flatter arc ("arc-radius": the arc's radius, mm), the
// spiral flight and the spiral slab thicker ("property").

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kSpiralSlab = 21, kSpiralFlight = 31, kStairWell = 85;

// Draws the stair wells, the curved bay and the spiral stair, and lists their planted
// differences.
void AddCurvedWorks(TSamplePlan& plan);

// Applies a planted difference of kind "arc-radius" to side B; false for any other.
bool ApplyCurvedDifference(const TPlanted& planted, TSamplePlan& plan);

// The area (mm², counter-clockwise positive) the arc edges of a face add to the polygon of its
// vertices: each arc's segment beyond its chord.
double ArcSegmentsArea(const TSampleElement& element);

// The bill and norm item a spiral type books; null for any other type.
const TSampleItem* CurvedItemOf(int typeID);
// The name and unit of a quantity of a spiral type or a stair well; false when the type has
// no row of that code.
bool CurvedQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a spiral type stores, in order.
std::vector<std::string> CurvedPropertyCodes(int typeID);
// Those quantities (the band's plan area and its volume), from the element's parameters.
std::vector<TSampleQuantity> CurvedQuantitiesOf(const TSampleElement& element,
                                                const TSampleQuantity& main);

}  // namespace samplegen
