#pragma once

// Long openings along the walls: on every storey above the ground one (whose end walls hold the
// entrance's doors) a ribbon window (带形窗) in the west end wall and a ribbon hole (带形洞) in
// the east one. Each runs along its wall from 600 in from either end, level at both ends, and
// is its wall's child as the takeoff product keeps it; each is named by its type, as the
// comparison captions openings by their type and size. Their stored quantities come from plain
// formulas (length, and length times height), never the element classes; the wall they stand in
// loses them.
//
// Planted on side B (listed in the plan): the first ribbon window's head 300 higher and the
// first ribbon hole's sill 300 lower ("opening-size": openings pair by their type and size, so
// the comparison shows a ribbon of each height on one side only; a change that keeps the size,
// as of its material, changes no quantity and shows nothing).

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kRibbonWin = 8, kRibbonHole = 9;

// Draws the ribbons on plan (its floors and walls drawn) and lists their planted differences.
void AddWallOpenings(TSamplePlan& plan);

// Applies a planted difference of kind "opening-size" (a ribbon's sill or head elsewhere, the
// end's following the start's) to side B's element; false for any other kind.
bool ApplyWallOpeningDifference(const TPlanted& planted, TSampleElement& element);

// Sets the sizes a ribbon keeps from its others (its end's elevations from its start's, the
// ribbons being level); call it again after a planted difference changes one.
void SettleWallOpening(TSampleElement& element);

// A ribbon's sill and head in metres above the storey's bottom; false for an element that is
// no ribbon.
bool RibbonHeightsOf(const TSampleElement& ribbon, double& sill, double& head);

// The bill and norm item a ribbon books; null for another type or one that books none.
const TSampleItem* WallOpeningItemOf(int typeID);
// The name and unit of a ribbon's quantity; false when the type has no row of that code.
bool WallOpeningQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a ribbon stores, in order.
std::vector<std::string> WallOpeningPropertyCodes(int typeID);
// Those quantities, from main (the ribbon's length).
std::vector<TSampleQuantity> WallOpeningQuantitiesOf(const TSampleElement& element,
                                                     const TSampleQuantity& main);

}  // namespace samplegen
