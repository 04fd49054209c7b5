#pragma once

// What every plan shape, edge attribute and elevation model of an element shares: the error
// they raise, the class-name header of their records, the version tags of line and face
// records, checked counts, and the texts and checks the shapes use.
//
// Shape records come from the submitted party's project: every read is bounds-checked and a
// record that ends early or holds impossible counts raises base::EReadError (a stream error)
// naming what was being read; nothing is allocated from an unchecked count.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"
#include "base/stream.h"

namespace geom {
class THVNCustomLine2d;
}

namespace mxt {

// Misuse or impossible data met while evaluating a shape or a model (not while reading).
class EMXTShapeError : public base::Exception {
 public:
  using Exception::Exception;
};

// The tolerance of every plan comparison the shapes make.
inline constexpr double kMXTTolerance = 0.0010123456789;

namespace MXTShape {

// Class-name header: u8 length, then the name's bytes (ASCII class names, no terminator).
void WriteClassName(base::TStream& stream, std::string_view name);
// Raises EReadError when the stream ends inside the header (an empty stream included).
std::string ReadClassName(base::TStream& stream);

// Version tags of line records (0xABCD0000 + version, versions 0..2) and face records
// (0xDCBA0000 + version, versions 0..1). A reader looks at the next four bytes without
// failing on a short stream: when they are no tag of the kind it leaves the position where
// it was and answers 0 (records from before the tags). A writer writes nothing for a
// version outside its kind's range.
int ReadLineStreamVersion(base::TStream& stream);
void WriteLineStreamVersion(base::TStream& stream, int version);
int ReadFaceStreamVersion(base::TStream& stream);
void WriteFaceStreamVersion(base::TStream& stream, int version);

// An i32 element count that must lie in 0..(bytes left / minBytesEach); raises EReadError
// naming what is counted otherwise.
std::int32_t ReadCheckedCount(base::TBinaryReader& reader, std::size_t minBytesEach,
                              std::string_view what);

// Rebuilds values so that entry i holds the old entry map[i], or defaultValue where map[i]
// is -1 or names no old entry (per-edge values re-seated after edges were renumbered).
void RemapDoubleArray(std::vector<double>& values, const std::vector<std::int32_t>& map,
                      double defaultValue);

// The text of one outline edge or axis curve for shape descriptions: its ends, and for an
// arc its radius and kind name, each coordinate rounded to the nearest integer.
std::string DescribeCurve(const geom::THVNCustomLine2d& curve);

// -10000000 < value < 10000000, a value within the tolerance of a bound counting as outside.
bool IsElevationValid(double value);

}  // namespace MXTShape

}  // namespace mxt
