#pragma once

// Recesses and bays of the envelope, on both sides: on each storey a parametric swing (bay)
// window in the first facade wall that holds nothing but its insulation (the default sample's
// ground storey's north wall) and an alcove near the start of the first wall clear of other
// elements there; a roof light in the top storey's slab.
//
// The swing window is the takeoff product's rectangular one (parametric type 179): an
// insertion point on the wall's line with its parameter text and its height above the floor,
// and its parts stored under it as the parts the window names and finds by kind, each where
// its own layout puts it: the top and bottom slab, the three window panes (one element drawn
// three times) and the opening it leaves in the wall. The alcove is a recess in one face of
// its wall; the roof light a framed opening in its slab. Each with its properties, its stored
// quantities from plain formulas (the slabs' plan times thickness, a pane's length times its
// height, a recess's width times height times depth, a light's plan area) and the bill and
// norm items it books. The wall loses the bay's opening through its thickness and the alcove's
// recess from its volume; the slab loses the roof light's plan.
//
// Planted on side B (listed in the plan): the first swing window deeper ("bay-depth": its CK,
// its slabs and side panes with it), the first alcove shallower ("recess-depth") and the roof
// light longer ("light-size").

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kSwingWin = 10, kAlcove = 13, kRoofLight = 14;

// Draws the swing windows, alcoves and the roof light on plan (its floors, walls and slabs
// drawn) and lists their planted differences.
void AddBays(TSamplePlan& plan);

// Applies a planted difference of kind "bay-depth", "recess-depth" or "light-size" to side B;
// false for any other kind.
bool ApplyBayDifference(const TPlanted& planted, TSamplePlan& plan);

// A stretch of a wall that a bay's opening or an alcove takes: its ends on the wall's line
// (plan, mm), its sill and head in metres above the storey's bottom, and its depth into the
// wall in mm (0: through the wall).
struct TBayCut {
  TPoint From, To;
  double Sill = 0, Head = 0, Depth = 0;
};
// The stretches the bays and alcoves of plan take out of the wall of wallKey.
std::vector<TBayCut> BayCutsIn(const TSamplePlan& plan, int wallKey);
// The plan area (m²) the roof lights take out of the slab of slabKey.
double RoofLightAreaOf(const TSamplePlan& plan, int slabKey);

// The bill and norm item a type of this file books; null for another type or one that books
// none (a swing window's parts book as their own types).
const TSampleItem* BayItemOf(int typeID);
// The name and unit of a quantity of such a type; false when the type has no row of that code.
bool BayQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities such a type stores, in order.
std::vector<std::string> BayPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity); a swing window's pane gives its own from
// its absolute elevations. Empty for an element of no type of this file.
std::vector<TSampleQuantity> BayQuantitiesOf(const TSampleElement& element, const TSamplePlan& plan,
                                             const TSampleQuantity& main);

}  // namespace samplegen
