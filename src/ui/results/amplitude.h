#pragma once
// The difference amplitude of an audited against a submitted quantity, in percent.
// Bases within 1e-4 of zero count as zero, so tiny rounding remains never blow up
// into huge percentages.

#include <cmath>

namespace vpq {

inline constexpr double kAmplitudeZero = 1e-4;

inline bool IsAmplitudeZero(double value) { return std::fabs(value) <= kAmplitudeZero; }

// Submitted zero: 0 when the audited value is zero too, else 100.
// Audited zero (submitted not): -100. Otherwise (A - S) / S * 100, unrounded.
inline double QtyDiffAmplitude(double audit, double submitted) {
  if (IsAmplitudeZero(submitted)) return IsAmplitudeZero(audit) ? 0.0 : 100.0;
  if (IsAmplitudeZero(audit)) return -100.0;
  return (audit - submitted) / submitted * 100.0;
}

}  // namespace vpq
