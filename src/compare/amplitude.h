#pragma once

// The difference amplitude of an audited against a submitted quantity, in percent, shared by
// the report texts and the result tables' texts, comparators, filters and sums. A quantity
// within 1e-4 of zero counts as zero, so rounding remains never blow up into huge
// percentages: both zero is no change (0), only the submitted one zero is 100, only the
// audited one zero is -100.

#include <cmath>

namespace vpq {

inline constexpr double kAmplitudeZero = 1e-4;

inline bool IsAmplitudeZero(double value) { return std::fabs(value) <= kAmplitudeZero; }

// (A - S) / S * 100, unrounded, with the zero rules above.
inline double QtyDiffAmplitude(double audit, double submitted) {
  if (IsAmplitudeZero(submitted)) return IsAmplitudeZero(audit) ? 0.0 : 100.0;
  if (IsAmplitudeZero(audit)) return -100.0;
  return (audit - submitted) / submitted * 100.0;
}

}  // namespace vpq
