#pragma once

// Columns standing on foundations. The takeoff product places a column drawn on a foundation
// on it: a column of the ground storey whose plan shares area with a foundation beam, raft,
// strip or isolated foundation, pile cap or bedding of its floor has its bottom text "层底标高"
// turned into "基础底标高", which reads the bottom of the lowest of them that holds the column
// in plan (of the lowest that shares area with it where none holds it). The column then
// reaches from there to its top, and its volume and formwork follow: a thicker bedding under
// it lowers its bottom with the bedding's.

#include "sample_plan.h"

namespace samplegen {

inline constexpr char kStandingFoundationBottom[] = "基础底标高";

// Re-targets the bottom of every column on plan standing on a foundation, and lists as
// "standing" each whose bottom side B's planted differences move (call it once every
// foundation is drawn and every other difference planted).
void StandColumnsOnFoundations(TSamplePlan& plan);
// Side B: a "standing" difference follows from its foundation's; true for that kind.
bool ApplyStandingDifference(const TPlanted& planted);
// The bottom (mm, absolute) of the foundation a column stands on; false when it stands on
// none.
bool FoundationBottomUnder(const TSamplePlan& plan, const TSampleElement& column, double& bottom);
// A column's height in metres: from its bottom to its storey's top; the storey's height for a
// column whose bottom is the storey's.
double StandingColumnHeight(const TSamplePlan& plan, const TSampleElement& column);

}  // namespace samplegen
