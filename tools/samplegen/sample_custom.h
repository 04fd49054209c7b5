#pragma once

// The user-defined elements a project keeps for what no element kind of its own describes, on
// every storey of both sides: an equipment base as a custom point in the middle of the first
// bay (a section standing on the floor up to its top), a moulding as a custom line along the
// inner face of the first cross wall (a section hanging from its tops), and a raised floor as
// a custom face in the storey's room (its outline, its thickness down from its top). Each with
// its properties, its stored quantities from plain formulas (section times height, section
// times length, plan times thickness) and the bill and norm items it books.
//
// Planted on side B (listed in the plan), each a "property" on the ground storey: the base
// wider (SectionWidth), the moulding deeper (SectionHeight) and the raised floor thicker
// (Thickness).

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kCustomPoint = 71, kCustomLine = 72, kCustomFace = 73;

// Draws the custom elements on plan (its walls and rooms drawn) and lists their planted
// differences.
void AddCustomElements(TSamplePlan& plan);

// Applies a planted "property" difference to a custom element of side B, with the sizes its
// section keeps (perimeter and area); false for any other element or kind.
bool ApplyCustomDifference(const TPlanted& planted, TSampleElement& element);

// The bill and norm item a custom type books; null for another type.
const TSampleItem* CustomItemOf(int typeID);
// The name and unit of a quantity of a custom type; false when the type has no row of that
// code.
bool CustomQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a custom type stores.
std::vector<std::string> CustomPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the element's sizes; empty for an
// element of another type.
std::vector<TSampleQuantity> CustomQuantitiesOf(const TSampleElement& element,
                                                const TSampleQuantity& main);

}  // namespace samplegen
