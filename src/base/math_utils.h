#pragma once

#include <cstdint>
#include <string>

#include "base/exception.h"

namespace base {

// A floating-point value that cannot be rounded or converted (NaN, infinite, out of range).
class EMathError : public Exception {
 public:
  using Exception::Exception;
};

// Tolerance of every equality, comparison and position test of geometry, in millimetres.
inline constexpr double kGeomTolerance = 0.0010123456789;

// The runtime's Round: halves go to the even neighbour (0.5 -> 0, 1.5 -> 2, -2.5 -> -2).
// Raises EMathError for NaN, infinity or a value outside the 64-bit range.
std::int64_t Round(double value);

// value rounded to `digits` decimals (-15..15), halves away from zero. A value within epsilon
// (in the value's own units) or within its representation error of a half counts as the
// half, so 2.675 and 1.005 go up to 2.68 and 1.01. Raises EMathError for NaN, infinity,
// digits out of range, or when value * 10^digits leaves the 64-bit integer range.
double FRound(double value, int digits, double epsilon = 1e-12);
// FRound written as FloatToStr writes it (no trailing zeros).
std::string FRoundToStr(double value, int digits, double epsilon = 1e-12);

// |a - b| <= epsilon; an epsilon of 0 means 1e-12 relative to the smaller magnitude (at least
// 1e-12).
bool SameValue(double a, double b, double epsilon = 0);
// |a| <= epsilon; an epsilon of 0 means 1e-12.
bool IsZero(double a, double epsilon = 0);
// -1, 0 or 1.
int Sign(double value);

}  // namespace base
