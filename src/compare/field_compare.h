#pragma once

// Whether two property values of a compared pair count as the same, by the field's data type.

#include <cstdint>
#include <string>

#include "engine/record.h"
#include "geom/vector2d.h"

namespace mxt {
class IPropValues;
class TMXTElementDrawObj;
}  // namespace mxt

namespace vpq {

// By the data type (top bit ignored): Booleans as bytes, the integer kinds as integers, the
// two floating kinds within the default tolerance, blobs by the text they hold (a
// "SectionInfo" blob by its plain text, others by their one-byte-prefixed text), unstored
// and higher kinds always equal, any other kind by its text; texts ignore ASCII case.
bool SameRawValue(const zeb::IZEBField& a, const zeb::IZEBField& b);

// The type text of an element: the TypeDict description of its element type and Type value,
// replaced by the description of its Type1 value (type index 1) when there is one. Empty when
// the element has neither field or the model no such entry.
std::string TypeDescription(const mxt::IPropValues& values);

// Whether one property of two compared elements counts as the same. Section sizes are only
// comparable between sections of one kind. Then by the field's value class: 1 and 5 by their
// raw values; 2 and 3 by their raw values when strict, else by what the value means, given
// both elements: an excavation's depth below the ground at point, earthwork slope factors and
// working-face widths carried on the edges, type codes by their descriptions, elevations as
// the elements' numbers; 6 by their display texts; any other class is not compared.
bool SameFieldValue(const zeb::IZEBField& a, const zeb::IZEBField& b, std::int32_t elementTypeID,
                    const geom::THVNVector2d& point, mxt::TMXTElementDrawObj* edoA,
                    mxt::TMXTElementDrawObj* edoB, bool strict);
// The same with the value class given: a drawing's own copy of a property is weighed as its
// element's same-named property is, not by the class of the copy's layout field.
bool SameFieldValue(const zeb::IZEBField& a, const zeb::IZEBField& b, std::int32_t elementTypeID,
                    const geom::THVNVector2d& point, mxt::TMXTElementDrawObj* edoA,
                    mxt::TMXTElementDrawObj* edoB, bool strict, std::uint8_t valueClass);

}  // namespace vpq
