#pragma once

// The strip foundations and the trench: a stepped strip foundation under the boundary wall on
// either side of the gate posts, and a concrete trench for the services laid in the service
// ditch south of the building. Each is a parent on its axis made of layer units, each unit a
// rectangular section with its offset above the parent's bottom and its place across the
// axis: a strip of two steps; a trench of a bottom slab, two side walls and a cover. The
// parents have no body of their own: their units carry the concrete, its volume and its items
// (the parents list the volume their units store). Quantities from plain formulas: a unit's
// section times the axis's length.
//
// Planted on side B (listed in the plan): the east strip's upper step cast higher and the
// trench's cover cast thicker ("property": the parent's Height; "layer": the unit's
// SectionHeight).

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

inline constexpr int kStripFD = 51, kTrench = 80, kStripFDUnit = 81, kTrenchUnit = 84;

// Draws the strips either side of the gate posts (their centres at gateWest and gateEast, their
// lower steps footingWidth square) and the trench along the service ditch (ditchStart to
// ditchEnd, its bottom ditchBottom metres below the ground storey's bottom) on the ground
// storey, and lists their planted differences.
void AddStrips(TSamplePlan& plan, int ground, TPoint gateWest, TPoint gateEast, double footingWidth,
               TPoint ditchStart, TPoint ditchEnd, const std::string& ditchBottom);

// Sets the sizes a unit keeps from its section (its perimeter and area); call it again after a
// planted difference changes one.
void SettleStrip(TSampleElement& element);

// The bill and norm item a strip or trench type books; null for another type or a parent (its
// units book the concrete).
const TSampleItem* StripItemOf(int typeID);
// The name and unit of a quantity of a strip or trench type; false when the type has no row of
// that code.
bool StripQuantityName(int typeID, const std::string& code, TSampleQtyName& name);
// The codes of the further quantities a strip or trench type's dictionary lists.
std::vector<std::string> StripPropertyCodes(int typeID);
// Those quantities, from main (the shape's quantity: a unit lies on its parent's axis) and the
// element's sizes; empty for a parent.
std::vector<TSampleQuantity> StripQuantitiesOf(const TSampleElement& element,
                                               const TSampleQuantity& main);

}  // namespace samplegen
