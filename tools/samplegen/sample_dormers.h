#pragma once

// A gable dormer on a lean-to roof along the top storey's west front, on both sides. The roof
// is a cast-in-place slab whose top rises from its eave (its outline's first edge, the west
// one) to the walls' outer faces, where it meets the storey's top; deep enough to carry the
// dormer. The dormer is the takeoff product's gable dormer with a rectangular window
// (parametric type 173): an insertion point at the front-left corner of its top slab, turned so
// that its frame runs up the roof, with its parameter text, the roof's slope angle and the roof
// top under its front wall's centre line (its bottom); its parts stored under it where its own
// layout puts them: the two panes of its top slab (three-point tops), the two halves of its
// gable front wall, its two side walls, the inner and outer faces of those walls, its inner
// ceiling and the ceilings under its top slab's overhangs (each under its pane, following the
// pane's underside), its window and the hole it cuts in the roof slab; the gable wall's halves,
// and each of its faces' halves, are two drawings of one element, each with its own
// elevations. Each with its
// properties, its stored quantities from plain formulas (a pane's plan along its slope times its
// thickness, a wall's or a wall face's face between its bottom and top lines less the window's
// share, a ceiling's plan along its pane's slope, the window's width by height, the hole's plan)
// and the bill and norm items it books. The roof slab loses the hole: its area along the slope
// net of the hole's, times its thickness. The roof's covering lies over the whole roof and books
// its area along the slope.
//
// Planted on side B (listed in the plan): the dormer wider ("dormer-width": its B, its parts
// laid out anew from it), and with it the roof's hole ("dormer-hole", listed on the roof).

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kDormer = 11;

// Draws the west lean-to roof and its dormer on the top storey (the grid drawn) and lists the
// planted difference.
void AddDormers(TSamplePlan& plan);

// Applies a planted difference of kind "dormer-width" to side B; false for any other.
bool ApplyDormerDifference(const TPlanted& planted, TSamplePlan& plan);

// True for a part of a dormer of plan.
bool IsDormerPart(const TSamplePlan& plan, const TSampleElement& element);
// The plan area (m²) along the slab's slope that the dormers' holes take out of the slab of
// slabKey.
double DormerHoleAreaOf(const TSamplePlan& plan, int slabKey);

// The bill and norm item a dormer books; null for another type (its parts book as their own
// types).
const TSampleItem* DormerItemOf(int typeID);
// The name and unit of a quantity of a dormer; false for another type or code.
bool DormerQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a dormer stores.
std::vector<std::string> DormerPropertyCodes(int typeID);
// The further quantities of a dormer (its top slab's concrete), of a dormer's wall from main
// (its axis length: its face and volume less the window's share) or of a dormer's wall face (its
// face less the window's share). Empty for any other element.
std::vector<TSampleQuantity> DormerQuantitiesOf(const TSampleElement& element,
                                                const TSamplePlan& plan,
                                                const TSampleQuantity& main);

}  // namespace samplegen
