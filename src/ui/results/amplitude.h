#pragma once

// The amplitude of a difference in percent, shared by the texts, comparators, filters and
// sums of the result tables. A quantity within 1e-4 of 0 counts as zero: both zero is no
// change (0), only the submitted one zero is 100, only the audited one zero is -100.

#include <cmath>

namespace vpq::results {

inline constexpr double kAmplitudeZero = 1e-4;

inline double Amplitude(double audited, double submitted) {
  const bool auditedZero = std::fabs(audited) <= kAmplitudeZero;
  const bool submittedZero = std::fabs(submitted) <= kAmplitudeZero;
  if (auditedZero && submittedZero) return 0;
  if (submittedZero) return 100;
  if (auditedZero) return -100;
  return (audited - submitted) / submitted * 100;
}

}  // namespace vpq::results
