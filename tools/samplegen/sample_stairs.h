#pragma once

// A parametric stair on each storey, outside the frame's east side: two flights climbing in
// opposite directions between a floor landing and a half landing, with a stair beam at the
// half landing's inner and outer edges and at the floor landing's outer edge. The stair is an
// insertion point with its parameter text; its parts are ordinary elements (flights, a landing
// slab, stair beams) stored under it, each with the row the takeoff product names after the stair.
// Each with its properties, its stored quantities from plain formulas (the stair's plan area and
// its railing's length along the flights and landings, the flights' plan area, the landings' and
// beams' as slabs' and beams') and the bill and norm items it books.
//
// Planted on side B (listed in the plan): the ground storey's half landing longer
// ("stair-landing": the stair's PT1CD, its half landing and the beam at its outer edge moved
// with it).

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kStair = 29, kFlight = 30;

// Draws a stair on every storey of plan (east of its extent) and lists its planted difference.
void AddStairs(TSamplePlan& plan);

// Applies a planted difference of kind "stair-landing" to side B; false for any other.
bool ApplyStairDifference(const TPlanted& planted, TSamplePlan& plan);

// The bill and norm item a stair type books; null for another type or one that books none
// (a flight books through its stair).
const TSampleItem* StairItemOf(int typeID);
// The name and unit of a quantity of a stair type; false when the type has no row of that
// code.
bool StairQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a stair type stores, in order.
std::vector<std::string> StairPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the element's parameters.
std::vector<TSampleQuantity> StairQuantitiesOf(const TSampleElement& element,
                                               const TSampleQuantity& main);

}  // namespace samplegen
