#pragma once

// A lean-to roof along the top storey's south front, over the balconies and windows there: a
// cast-in-place slab whose top is a plane rising from its eave (its outline's first edge, the
// south one, below the storey's top) to the walls' outer faces, and the roof covering laid on
// it with the same top. Both store their area along the slope (their plan times the slope's
// factor, the square root of one plus the slope squared), the slab its volume as that area
// times its thickness (square to its top) and its formwork as that area.
//
// Planted on side B (listed in the plan): the roof steeper, its eave where it was ("roof-slope"
// on the slab and on its covering: their Slope, their ridge with it).

#include <string>

#include "sample_plan.h"

namespace samplegen {

// Draws the sloped roof and its covering on the top storey (the grid drawn) and lists the
// planted difference.
void AddSlopedRoof(TSamplePlan& plan);

// Applies a planted difference of kind "roof-slope" to side B; false for any other.
bool ApplySlopedRoofDifference(const TPlanted& planted, TSamplePlan& plan);

}  // namespace samplegen
