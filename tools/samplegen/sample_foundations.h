#pragma once

// The foundations under the building: a precast square pile under each column of the ground
// storey, its head below the storey's bottom; over each pile a cap of one layer (a parent with
// its unit) on a bedding; foundation beams from cap to cap under the ground storey's walls; a
// raft over the caps and beams under the whole frame, with a sump in it; and the stepped
// isolated foundations of the two gate posts south of the building. Each with its properties
// as the takeoff product keeps them, its stored quantities from plain formulas (section times
// length, area times thickness, never the element classes) and the bill and norm items it
// books. A cap or an isolated foundation has no body of its own: its layers carry the
// concrete, its volume and its items. The earthwork around them is sample_earthwork's.
//
// Planted on side B (listed in the plan), each a "property" of the element's geometry row
// unless named: one pile driven longer, one cap cast deeper and one gate-post foundation's
// upper step cast higher (Height, the layer's as a "layer" difference), one bedding and the
// raft thicker (Thickness), one foundation beam deeper (SectionHeight), and the sump left out
// ("only-in-a").

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kFDBeam = 47, kRaft = 48, kIsolatedFD = 52, kPileCap = 53, kPile = 54,
                     kBedding = 55, kSump = 56, kIsolatedFDUnit = 82, kPileCapUnit = 83;

// Draws the foundations on plan (its floors set, its columns drawn) and lists their planted
// differences.
void AddFoundations(TSamplePlan& plan);

// Sets the sizes a foundation keeps from its others (a pile's volume and displaced earth
// from its section and length, a foundation beam's end height, perimeter and area from its
// section); call it again after a planted difference changes one.
void SettleFoundation(TSampleElement& element);

// The bill and norm item a foundation type books; null for another type.
const TSampleItem* FoundationItemOf(int typeID);
// The name and unit of a foundation quantity; false when the type has no row of that code.
bool FoundationQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a foundation type's dictionary lists, in order (a
// parent's include those its layers store).
std::vector<std::string> FoundationPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the element's sizes (an earthwork
// layer's from its backfill's in plan).
std::vector<TSampleQuantity> FoundationQuantitiesOf(const TSampleElement& element,
                                                    const TSamplePlan& plan,
                                                    const TSampleQuantity& main);

}  // namespace samplegen
