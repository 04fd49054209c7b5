#pragma once

// Whether two property values of a compared pair count as the same, by the field's data type.

#include <string>

#include "engine/record.h"

namespace mxt {
class IPropValues;
}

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

}  // namespace vpq
