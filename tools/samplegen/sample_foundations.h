#pragma once

// The foundations under the building: a precast square pile under each column of the ground
// storey, its head below the storey's bottom. Each with its properties as the takeoff
// product keeps them, its stored quantities from plain formulas (section times length, never
// the element classes) and the bill and norm items it books.
//
// Planted on side B (listed in the plan): one pile driven longer ("property": its Height).

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kPile = 54;

// Draws the foundations on plan (its floors set, its columns drawn) and lists their planted
// differences.
void AddFoundations(TSamplePlan& plan);

// Sets the sizes a foundation keeps from its others (a pile's volume and displaced earth
// from its section and length); call it again after a planted difference changes one.
void SettleFoundation(TSampleElement& element);

// The bill and norm item a foundation type books; null for another type.
const TSampleItem* FoundationItemOf(int typeID);
// The name and unit of a foundation quantity; false when the type has no row of that code.
bool FoundationQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a foundation type stores, in order.
std::vector<std::string> FoundationPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the element's sizes.
std::vector<TSampleQuantity> FoundationQuantitiesOf(const TSampleElement& element,
                                                    const TSampleQuantity& main);

}  // namespace samplegen
