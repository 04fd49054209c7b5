#pragma once

// Numbers as the takeoff files write them in property texts and quantity expressions.

#include <cstdio>
#include <string>

namespace samplegen {

// Whole millimetres and counts: "2400".
inline std::string WholeText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// Three decimals, as quantity expressions write metres: "3.600".
inline std::string Fixed3Text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// An absolute elevation in metres, given in millimetres, as parametric elements write their
// parts': as many digits as the value needs.
inline std::string MetresText(double millimetres) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", millimetres / 1000);
  return text;
}

}  // namespace samplegen
