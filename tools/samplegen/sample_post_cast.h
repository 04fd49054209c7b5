#pragma once

// A post-cast strip across the upper storey's roof, and a courtyard before the building.
//
// The strip runs across the roof slab and the beams in the middle of the building's east bay,
// the width of the strip over the slab and the beams cast later: its concrete is the part of
// those cast-in-place members inside its band (the slabs' and beams' sections cut by the band,
// where a beam runs under a slab counted once), which it books. The courtyard is the open yard
// between the building's apron and the service ditch; it books nothing and keeps its area.
//
// Planted on side B (listed in the plan): the strip left out ("only-in-a") and the courtyard
// deeper in plan ("face-depth").

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kCourtyard = 59, kPostCastStrip = 63;

// Draws the strip on the upper storey (its slabs and beams drawn) and the courtyard on the
// ground storey, and lists their planted differences.
void AddPostCastWorks(TSamplePlan& plan);

// The bill and norm item the type books; null for another type or the courtyard.
const TSampleItem* PostCastItemOf(int typeID);
// The name and unit of a quantity of the type; false when it has no row of that code.
bool PostCastQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities the type stores.
std::vector<std::string> PostCastPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the members the strip crosses in plan.
std::vector<TSampleQuantity> PostCastQuantitiesOf(const TSampleElement& element,
                                                  const TSamplePlan& plan,
                                                  const TSampleQuantity& main);

}  // namespace samplegen
