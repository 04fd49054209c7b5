#pragma once

// The building's fittings beyond its frame and outer works: in every room a hung ceiling and
// a dado along one wall, plaster round the middle columns of every storey, and in walls free
// of other openings a door-window onto a balcony (its slab, its front parapet and the coping
// on it) and a doorway hole. Each with its properties as the takeoff product keeps them, its
// stored quantities from plain formulas (length times height and the like, never the element
// classes) and the bill and norm items it books; the hole and the balcony itself book none
// (the balcony's parts do).
//
// Planted on side B (listed in the plan): the first hung ceiling drawn 300 short of its room
// ("face-depth"), the first door-window's window part on a lower sill ("opening-sill": the
// comparison explains it by the quantities' expressions), a higher first dado, a thicker
// plaster on the first column, a thicker first balcony slab and a deeper first coping
// ("property": a field of the element's geometry row). The hole gets none: openings pair by
// their size, so a change of its quantity shows as a hole only one side has.

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kDoorWin = 6, kWallOpening = 7, kHungCeiling = 35, kDado = 37, kBalcony = 66,
                     kCoping = 70;

// Draws the fittings on plan (its floors, walls, columns and rooms drawn) and lists their
// planted differences.
void AddFittings(TSamplePlan& plan);

// Applies a planted difference of kind "opening-sill" (a door-window's window part set on
// another sill) to side B's element; false for any other kind.
bool ApplyFittingDifference(const TPlanted& planted, TSampleElement& element);

// Sets the sizes a fitting keeps from its others (a dado's top from its height); call it
// again after a planted difference changes one.
void SettleFitting(TSampleElement& element);

// The bill and norm item a type of the fittings books; null for another type or one that
// books none.
const TSampleItem* FittingItemOf(int typeID);
// The name and unit of a quantity of the fittings; false when the type has no row of that
// code.
bool FittingQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a type of the fittings stores, in order.
std::vector<std::string> FittingPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the element's sizes (a column
// finish's from its column's in plan); storeyHeight in metres. The dado's area is the wall
// finishes' (it loses its wall's openings there).
std::vector<TSampleQuantity> FittingQuantitiesOf(const TSampleElement& element,
                                                 const TSamplePlan& plan,
                                                 const TSampleQuantity& main, double storeyHeight);

}  // namespace samplegen
