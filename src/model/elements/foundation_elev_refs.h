#pragma once

// Walls and columns that stand on a foundation take its bottom: a bottom elevation text that
// reads the floor bottom ("层底标高") exactly is re-targeted to the foundation bottom
// ("基础底标高"). Both directions meet here: a foundation placed under walls and columns, and
// a wall or column placed on a foundation.
//
// The texts are compared exactly (a trailing blank is another text). The rows are written only
// while the element's model is open for change (editing): never while it loads, and never in a
// read-only model such as the ones the comparison builds bodies from on its own thread.

#include <cstdint>
#include <initializer_list>

#include "model/core/element_types.h"

namespace mxt {

class TMXTCustomModelEdo;
class TMXTElementDrawObj;

namespace MXTFoundationElevRefs {

inline constexpr char kFloorBottomText[] = "层底标高";
inline constexpr char kFoundationBottomText[] = "基础底标高";

// The model holding the element's rows is open for change.
bool CanWriteBack(const TMXTElementDrawObj& edo);
// Each named property whose text is the floor bottom gets the foundation bottom; the property
// record is written back once when any changed, and the element reloads. False (nothing
// written) when none changed or the model is not open for change.
bool RetargetBottoms(TMXTElementDrawObj& edo, std::initializer_list<const char*> names);
// A foundation's side: the walls (types 0, 1) and columns (25, 26) on the floor whose outlines
// share area with the foundation's, found through its box with z unbounded.
void RetargetStandingElements(TMXTCustomModelEdo& foundation, std::int32_t floorID);
// The element types whose bottom follows the foundation bottom: "ElementTypeSet" of the
// RefElevTypeDict row with key 6 of the element's model (ids above 255 and non-numbers are
// left out); empty without that row.
TMXTElementTypeSet FoundationTypes(const TMXTElementDrawObj& edo);
// A wall's or column's side: an element of those types on the floor shares area with it.
bool StandsOnFoundation(TMXTCustomModelEdo& edo, std::int32_t floorID);
// A wall (its two bottoms) or column (its bottom) placed on the floor standing on a
// foundation takes the foundation bottom.
void RetargetOwnBottoms(TMXTCustomModelEdo& edo, std::int32_t floorID);

}  // namespace MXTFoundationElevRefs

}  // namespace mxt
