#pragma once

// Members set into others on the ground storey: an embedded beam in the raft under the
// columns' middle line, a tie beam on the first cross wall and a link beam on the last, both
// over their doors; a precast cover slab over the inspection pit; and a pipe-shaft hole in a
// ground-storey slab that carries no ceiling. Each with its properties as the takeoff product
// keeps them, its stored quantities from plain formulas (length times section, area times
// thickness; a slab loses its holes' areas) and the bill and norm items it books; the hole
// books none (its slab books less). A hole is its section: a rectangle Len by Width.
//
// Planted on side B (listed in the plan): a deeper tie beam and a deeper link beam
// ("member-section": the named field of the section, its area and perimeter with it), a wider
// embedded beam ("embed-section": likewise; a plain model element without a body of its own,
// it pairs by nothing else), a thicker cover slab ("property": its Thickness) and a longer hole
// ("hole-size": its section's Len and its plan along its first edge, mm; holes pair by their
// section) whose slab loses as much more ("hole-host").

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kEmbedBeam = 16, kLinkBeam = 17, kTieBeam = 18, kPrecastSlab = 20,
                     kSlabHole = 24;

// Draws the inlaid members on plan (its frame, raft and pit drawn) and lists their planted
// differences.
void AddInlays(TSamplePlan& plan);

// Applies a planted difference of kind "member-section", "embed-section", "hole-size" or
// "hole-host", or of kind "property" on a precast slab, to side B; false for any other.
bool ApplyInlayDifference(const TPlanted& planted, TSamplePlan& plan);

// The bill and norm item an inlaid type books; null for another type or one that books none.
const TSampleItem* InlayItemOf(int typeID);
// The name and unit of a quantity of an inlaid type; false when the type has no row of that
// code.
bool InlayQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities an inlaid type stores, in order.
std::vector<std::string> InlayPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the element's sizes.
std::vector<TSampleQuantity> InlayQuantitiesOf(const TSampleElement& element,
                                               const TSampleQuantity& main);
// The plan area (m²) of the holes in the slab of key.
double HoleAreaOf(const TSamplePlan& plan, int slabKey);

}  // namespace samplegen
