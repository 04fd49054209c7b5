#pragma once

// What stands with the columns and walls: a tie column in the middle of the upper storey's
// first cross wall, with teeth into the masonry either side; a pier against the outer face of
// the upper storey's first north wall; a column cap under the roof slab over the upper
// storey's north middle column (an edge cap, kept whole); and a column base on the raft under
// each middle column of the ground storey. Each with its properties as the takeoff product
// keeps them, its stored quantities from plain formulas (section times height, a frustum's
// volume, the teeth counted up the wall it stands in) and the bill and norm items it
// books.
//
// Planted on side B (listed in the plan), each a "property": the tie column longer along its
// wall (SectionHeight), the pier wider (SectionWidth), the cap deeper (Height1) and the first
// base higher (Height).

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kPier = 3, kTieColumn = 26, kColumnCap = 27, kColumnBase = 28;

// Draws the column parts on plan (its frame, beams and raft drawn) and lists their planted
// differences.
void AddColumnParts(TSamplePlan& plan);

// Sets the sizes a column part keeps from its others (a section's perimeter and area, a pier's
// length along its wall); call it again after a planted difference changes one.
void SettleColumnPart(TSampleElement& element);

// The bill and norm item a column part's type books; null for another type.
const TSampleItem* ColumnPartItemOf(int typeID);
// The name and unit of a quantity of a column part's type; false when the type has no row of
// that code.
bool ColumnPartQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a column part's type stores.
std::vector<std::string> ColumnPartPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the element's sizes (a tie column's
// teeth from the wall it stands in, in plan).
std::vector<TSampleQuantity> ColumnPartQuantitiesOf(const TSampleElement& element,
                                                    const TSamplePlan& plan,
                                                    const TSampleQuantity& main);

}  // namespace samplegen
