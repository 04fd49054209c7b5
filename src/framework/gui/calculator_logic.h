#pragma once

// What the calculator does with its expression, apart from the window: evaluating it and
// applying a key. Texts are UTF-8; the caret is a byte offset into the expression.

#include <string>
#include <string_view>

namespace orva::ORVACalculator {

inline constexpr char kErrorResult[] = "???";

// "" for an expression of blanks; the value rounded to 3 decimals; "???" when the
// expression cannot be evaluated.
std::string Evaluate(std::string_view expression);

struct TEditState {
  std::string Text;
  std::size_t Caret = 0;
  bool operator==(const TEditState&) const = default;
};

// The expression after pressing the key with that caption (a digit, an operator, a
// function, "·", "清除", "退格" or "+/-"); an unknown caption changes nothing.
TEditState ApplyKey(const TEditState& state, std::string_view key);

// The hint of a key, "" when it has none.
std::string KeyHint(std::string_view key);

// Whether "返回结果(&R)" may hand the result over (else the calculator stays open).
bool CanReturnResult(std::string_view expression, std::string_view result);

}  // namespace orva::ORVACalculator
