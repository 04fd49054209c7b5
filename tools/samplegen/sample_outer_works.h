#pragma once

// The building's outer works beside its frame: the site levelled around it, aprons along its
// walls, a flight of steps and a canopy at the entrance, insulation on the north walls, the
// floor area of each storey, and on the top storey the roof with an eave along its north
// edge. Each with its properties as the takeoff product keeps them, its stored quantities
// from plain formulas (area times thickness and the like, never the element classes) and the
// bill and norm items it books.
//
// Planted on side B (listed in the plan): a deeper south apron, a deeper canopy and a roof
// drawn 600 beyond the south walls ("face-depth": the rectangle's first edge moved out, field
// "Depth" the plan depth in mm), a thicker eave, a thicker insulating layer and higher steps
// ("property": a field of the element's geometry row).

#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kFloorArea = 58, kSiteLeveling = 60, kApron = 61, kFootStep = 62, kEave = 64,
                     kCanopy = 65, kRoof = 67, kInsulatingLayer = 68;

// Draws the outer works on plan (its grid and floors set, its walls drawn) and lists their
// planted differences. Every storey gets its floor area and an insulating layer on each north
// wall; the ground storey the site, the aprons, the steps and the canopy; the top storey the
// roof and the eave.
void AddOuterWorks(TSamplePlan& plan);

// Applies a planted difference of kind "property" or "face-depth" to side B's element; false
// for any other kind.
bool ApplyOuterWorksDifference(const TPlanted& planted, TSampleElement& element);

// The bill and norm item a type of the outer works books; null for another type or a type
// that books none (the floor area).
const TSampleItem* OuterWorksItemOf(int typeID);
// The name and unit of a quantity of the outer works; false when the type has no row of that
// code.
bool OuterWorksQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a type of the outer works stores, in order.
std::vector<std::string> OuterWorksPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the element's sizes; storeyHeight in
// metres.
std::vector<TSampleQuantity> OuterWorksQuantitiesOf(const TSampleElement& element,
                                                    const TSampleQuantity& main,
                                                    double storeyHeight);

}  // namespace samplegen
