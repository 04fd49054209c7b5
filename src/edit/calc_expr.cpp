#include "edit/calc_expr.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/str_utils.h"

namespace mxt {

namespace {

std::string CalcExprFloatText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string TEditExtCalc::Evaluate(std::string_view text) {
  if (text.empty()) return "0";
  if (!FParser.Parse(text)) return std::string(text);
  const double v = FParser.Value();
  if (std::fabs(v - std::ceil(v)) <= 0.0001 || std::fabs(v + std::ceil(std::fabs(v))) <= 0.0001) {
    // nearbyint rounds halves to even under the default rounding mode.
    const double whole = std::nearbyint(v);
    return CalcExprFloatText(whole == 0 ? 0.0 : whole);
  }
  // Halves away from zero; the small addend keeps values such as x.xxxx5 stored a hair below
  // the half from rounding down.
  const double scaled = std::trunc(std::fabs(v) * 10000 + 0.5 + 0.0001) / 10000;
  return CalcExprFloatText(v < 0 ? -scaled : scaled);
}

bool HasAtMostFourDecimals(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (text[i] != '.') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int count = 0;
    while (j + 1 < n && text[j] >= '0' && text[j] <= '9') {
      ++count;
      ++j;
    }
    if (count > 4) return false;
    i = j > i + 1 ? j : i + 1;
  }
  return true;
}

bool TryTextToFloat(std::string_view text, double& value) {
  const std::string trimmed = base::Trim(text);
  if (trimmed.empty()) return false;
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  if (*first == '+') ++first;
  const auto result = std::from_chars(first, last, value);
  return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

}  // namespace mxt
