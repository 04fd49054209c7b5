/*
 * Rounds and compares doubles, allowing for decimal fractions that binary cannot hold exactly.
 * Round takes halves strictly as stored, while FRound and the comparisons work with a tolerance;
 * FRoundToStr formats what FRound returns.
 */
#include "base/math_utils.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "base/str_utils.h"

namespace base {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;
// Doubles from 2^52 on have no fraction left.
constexpr double kTwo52 = 4503599627370496.0;
constexpr double kDefaultResolution = 1e-12;
constexpr int kMaxDigits = 15;

double Ulp(double x) {
  return std::nextafter(x, std::numeric_limits<double>::infinity()) - x;
}

}  // namespace

std::int64_t Round(double value) {
  // 2^63 itself is refused but -2^63 passes, matching the range of a signed 64-bit integer.
  if (!std::isfinite(value) || value >= kTwo63 || value < -kTwo63) {
    throw EMathError(Format("Invalid floating point operation: %g cannot be rounded", {value}));
  }
  const double f = std::floor(value);
  const double d = value - f;
  double r = f;
  // An exact half goes up only from an odd floor: 2.5 stays at 2, and -2.5 has floor -3, so it
  // becomes -2.
  if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0)) r = f + 1;
  return static_cast<std::int64_t>(r);
}

double FRound(double value, int digits, double epsilon) {
  if (!std::isfinite(value)) {
    throw EMathError("Invalid floating point operation: the value is not a number");
  }
  if (digits < -kMaxDigits || digits > kMaxDigits) {
    throw EMathError(Format("Invalid number of decimals: %d", {digits}));
  }
  double scale = 1;
  for (int i = 0; i < std::abs(digits); ++i) scale *= 10;  // exact up to 10^22
  const double magnitude = std::fabs(value);
  const double scaled = digits >= 0 ? magnitude * scale : magnitude / scale;
  if (scaled >= kTwo63) throw EMathError("Floating point overflow");
  if (scaled >= kTwo52) return value;
  const double unitsPerValue = digits >= 0 ? scale : 1 / scale;
  // The half may have been stored a little below itself: allow the caller's epsilon plus the
  // error of storing the value and of scaling it.
  const double tolerance =
      std::fabs(epsilon) * unitsPerValue + Ulp(magnitude) * unitsPerValue + Ulp(scaled);
  double units = std::floor(scaled);
  // 1.005 at two digits scales to just under 100.5; the tolerance of about 1e-10 units lifts it to
  // 101, hence 1.01.
  if (scaled - units >= 0.5 - tolerance) units += 1;
  // Keeps a small negative value from becoming -0.0.
  if (units == 0) return 0.0;
  // Dividing by the exact power of ten rounds once; a factor such as 0.01 would already be
  // inexact.
  const double rounded = digits >= 0 ? units / scale : units * scale;
  return value < 0 ? -rounded : rounded;
}

std::string FRoundToStr(double value, int digits, double epsilon) {
  return FloatToStr(FRound(value, digits, epsilon));
}

bool SameValue(double a, double b, double epsilon) {
  // The default tolerance grows with the smaller magnitude: 1e-6 for values near 1e6, but not less
  // than 1e-12.
  if (epsilon == 0) {
    epsilon =
        std::max(std::min(std::fabs(a), std::fabs(b)) * kDefaultResolution, kDefaultResolution);
  }
  return a > b ? a - b <= epsilon : b - a <= epsilon;
}

bool IsZero(double a, double epsilon) {
  return std::fabs(a) <= (epsilon == 0 ? kDefaultResolution : epsilon);
}

int Sign(double value) {
  return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

}  // namespace base
