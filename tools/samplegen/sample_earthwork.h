#pragma once

// The earthwork around the foundations: the mass excavation the raft, caps and beddings are
// cast in, with its backfill in two layers; a service trench along the south side and a pit
// at its east end for an inspection chamber, each with its backfill of one layer; and the
// backfill of each ground-storey room. Each with
// its properties as the takeoff product keeps them (working faces and slopes recorded, the
// quantities taken without them: the sample's rules switch neither on), its stored quantities
// from plain formulas (bottom area or section times depth, never the element classes) and the
// bill and norm items it books. A backfill keeps its plan quantity; its layers (which the
// comparison shows within it) carry the fill's volume and book it.
//
// Planted on side B (listed in the plan): the excavation and the three backfills dug 200
// deeper ("depth": Depth, the bottom lowered by as much) with the extra depth in their lowest
// layer ("layer": the layer's Depth), a wider trench ("property": BottomWidth) and a bigger
// pit ("property": SectionWidth), and the first room's backfill thicker ("property":
// Thickness).

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kMassExcavation = 40, kTrenchEarth = 41, kPitEarth = 42, kMassBackfill = 43,
                     kTrenchBackfill = 44, kPitBackfill = 45, kRoomBackfill = 46,
                     kMassBackfillLayer = 87, kTrenchBackfillLayer = 88, kPitBackfillLayer = 89;

// Draws the earthwork on the plan's ground storey around the columns' box (low to high corner,
// mm) and lists its planted differences.
void AddEarthwork(TSamplePlan& plan, int ground, TPoint low, TPoint high);

// Applies a planted difference of kind "depth" or "layer" to side B's element; false for
// another kind.
bool ApplyEarthworkDifference(const TPlanted& planted, TSampleElement& element);

// The bill and norm item an earthwork type books; null for another type or a backfill (its
// layers book the fill).
const TSampleItem* EarthworkItemOf(int typeID);
// The name and unit of an earthwork quantity; false when the type has no row of that code.
bool EarthworkQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities an earthwork type's dictionary lists, in order (a
// backfill's include the volume its layers store).
std::vector<std::string> EarthworkPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity) and the element's sizes (a layer's from
// its backfill's in plan).
std::vector<TSampleQuantity> EarthworkQuantitiesOf(const TSampleElement& element,
                                                   const TSamplePlan& plan,
                                                   const TSampleQuantity& main);

}  // namespace samplegen
