#pragma once

// One floor of a plan as the entity list of its construction drawing, for plan_dxf.py to turn
// into plan.dxf: axes with labelled bubbles, wall borders with the openings' labels in their
// gaps, column borders with their labels, beam borders with labels of name and section, pile
// caps, and the door-window and column schedules as drawn tables; some layers carry a
// draftsman's names, some the known-layer names. Model coordinates (mm).
//
// One entity a line, tab-separated: layer, kind, points, text, height.
//   kind LINE (two points), PLINE (a closed outline), CIRCLE (centre; height is the radius),
//   TEXT (its middle point; height is the text height).
//   points: "x,y" separated by ";".

#include <string>

#include "sample_plan.h"

namespace samplegen {

// The floor's drawing; repeat > 1 draws it that many times side by side (a large drawing).
std::string PlanEntityList(const TSamplePlan& plan, int floorID, int repeat = 1);

}  // namespace samplegen
