#pragma once

// Structural members beside the frame: a lintel over each window, spanning its wall and
// reaching 250 into it at each end; and on the ground storey an insulated partition (保温墙)
// of two layers, block and rock wool, with a plaster finish on each face. Each with its
// properties as the takeoff product keeps them, its stored quantities from plain formulas
// (length times section, length times height, never the element classes) and the bill and
// norm items it books. The partition's layers are its units, as a foundation's are: a layer
// stores its own volume and books the wall's items on it, the wall stores its length and
// area (a comparison adds a unit's quantities to its parent's of the same code).
//
// Planted on side B (listed in the plan): one lintel deeper ("property": its SectionHeight)
// and the partition's rock wool thicker ("wall-layer": the wall's Thickness, its insulating layer
// growing with it).

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kInsulatingWall = 1, kLintel = 12, kInsulatingWallLayer = 86;

// Draws the structural members on plan (its floors, walls and windows drawn) and lists their
// planted differences.
void AddStructures(TSamplePlan& plan);

// Applies a planted difference of kind "wall-layer", or of kind "property" on a lintel, to side B;
// false for any other.
bool ApplyStructureDifference(const TPlanted& planted, TSamplePlan& plan);

// The bill and norm item a structural type books; null for another type or one that books
// none (the wall books through its layers).
const TSampleItem* StructureItemOf(int typeID);
// The name and unit of a quantity of a structural type; false when the type has no row of
// that code.
bool StructureQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a structural type stores, in order.
std::vector<std::string> StructurePropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the element's sizes; storeyHeight in
// metres.
std::vector<TSampleQuantity> StructureQuantitiesOf(const TSampleElement& element,
                                                   const TSampleQuantity& main,
                                                   double storeyHeight);

}  // namespace samplegen
