#pragma once

#include <string>
#include <string_view>

#include "base/math_parser.h"

namespace mxt {

// Evaluates what the user typed into a calculating edit box: an arithmetic expression such as
// a sum of lengths, shown as its value once the box loses the focus.
class TEditExtCalc {
 public:
  // "0" for an empty text; the text unchanged when it does not parse; otherwise the value,
  // as an integer when it lies within 0.0001 of one, else rounded to four decimals.
  std::string Evaluate(std::string_view text);

 private:
  base::TMathParser FParser;
};

// Whether no number of text has more than four decimals. The last character is never counted,
// so that a key-press filter can ask before the fifth decimal is accepted.
bool HasAtMostFourDecimals(std::string_view text);

// Whether text is a plain number (after trimming), and its value.
bool TryTextToFloat(std::string_view text, double& value);

}  // namespace mxt
