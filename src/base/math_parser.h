#pragma once

#include <string>
#include <string_view>

namespace base {

// Evaluates an arithmetic entry typed by the user, such as "2*(3+1.5)" or "Sind(30)^2".
//
// Grammar, loosest binding first:
//   + -          left-associative
//   * / %        left-associative; % is the floating-point remainder (sign of the dividend)
//   unary - +
//   ^            right-associative, so 2^3^2 = 2^9 and -2^2 = -4; 2^-1 is allowed
// Operands: numbers (digits, optional fraction, optional exponent such as 1.5e3; ".5"
// is accepted), parenthesised expressions and function calls. Functions (names in any
// letter case): Sqr (square), Sqrt, Abs, Sin, Cos, Tan (radians), Sind, Cosd, Tand
// (degrees), ArcSind, ArcCosd, ArcTand (results in degrees). There are no variables.
//
// Nothing raises: a syntax error, an unknown name, a division by zero, a value outside a
// function's domain, a result that is not finite or nesting deeper than kMaxDepth set
// HasError and leave Value at 0.
class TMathParser {
 public:
  static constexpr int kMaxDepth = 200;

  TMathParser() = default;

  void SetParseString(std::string text) { FParseString = std::move(text); }
  const std::string& ParseString() const noexcept { return FParseString; }

  // Evaluates the parse string; true when it gave a value.
  bool Parse();
  // Sets the parse string and evaluates it.
  bool Parse(std::string_view text);

  bool HasError() const noexcept { return FHasError; }
  double Value() const noexcept { return FValue; }
  // Why the last Parse failed (English, for logs); empty after a success.
  const std::string& ErrorText() const noexcept { return FErrorText; }
  // 1-based character position where the error was found; 0 after a success.
  int ErrorPos() const noexcept { return FErrorPos; }

 private:
  std::string FParseString;
  double FValue = 0;
  bool FHasError = false;
  std::string FErrorText;
  int FErrorPos = 0;
};

}  // namespace base
