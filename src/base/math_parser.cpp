/*
 * Evaluates the text in one left-to-right pass, without tokens or a tree: each precedence level is
 * a method that calls the next tighter one, from Sum through Product, Unary and Power to Primary,
 * which returns to Sum for a bracket. They share the read position FPos and the nesting count
 * FDepth. A bad expression is thrown as TParseError, which abandons the evaluator, and Parse turns
 * it into the error fields.
 */
#include "base/math_parser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

namespace base {

namespace {

struct TParseError {
  std::string Text;
  std::size_t Pos;  // 0-based
};

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

bool IsExprBlank(char c) {
  // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as blanks.
  return static_cast<unsigned char>(c) <= ' ';
}
bool IsExprDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Recursive descent straight to a value; each level of nesting costs a few frames,
// bounded by kMaxDepth.
class TEvaluator {
 public:
  explicit TEvaluator(std::string_view text) : FText(text) {}

  double Run() {
    const double value = Sum();
    SkipBlanks();
    if (FPos < FText.size()) Fail("unexpected character");
    return value;
  }

 private:
  [[noreturn]] void Fail(const char* text) const { throw TParseError{text, FPos}; }
  [[noreturn]] void FailAt(const char* text, std::size_t pos) const {
    throw TParseError{text, pos};
  }

  void SkipBlanks() {
    while (FPos < FText.size() && IsExprBlank(FText[FPos])) ++FPos;
  }

  // Leaves FPos on the character it returns. A NUL byte counts as a blank and is skipped, so '\0'
  // can only mean the end of the text.
  char Peek() {
    SkipBlanks();
    return FPos < FText.size() ? FText[FPos] : '\0';
  }

  // Applied after each operation that can overflow, so the levels above work on finite operands;
  // pos is the place to blame.
  double Checked(double value, std::size_t pos) const {
    if (!std::isfinite(value)) FailAt("result out of range", pos);
    return value;
  }

  // Folds from the left: 8-3-2 gives 5, then 3. The operator's position is kept for a range error,
  // because FPos has moved on by then.
  double Sum() {
    double value = Product();
    for (;;) {
      const char op = Peek();
      if (op != '+' && op != '-') return value;
      const std::size_t at = FPos++;
      const double right = Product();
      value = Checked(op == '+' ? value + right : value - right, at);
    }
  }

  double Product() {
    double value = Unary();
    for (;;) {
      const char op = Peek();
      if (op != '*' && op != '/' && op != '%') return value;
      const std::size_t at = FPos++;
      const double right = Unary();
      if (op == '*') {
        value = Checked(value * right, at);
      } else if (right == 0) {
        FailAt("division by zero", at);
      } else {
        value = Checked(op == '/' ? value / right : std::fmod(value, right), at);
      }
    }
  }

  // A sign applies to a whole power: -2^2 reads the minus, gets 4 from Power and returns -4. Each
  // sign counts as a level, so a long run of them cannot exhaust the stack.
  double Unary() {
    const char op = Peek();
    if (op == '-' || op == '+') {
      Enter();
      ++FPos;
      const double value = Unary();
      Leave();
      return op == '-' ? -value : value;
    }
    return Power();
  }

  double Power() {
    const double base = Primary();
    if (Peek() != '^') return base;
    const std::size_t at = FPos++;
    Enter();
    // Unary leads back to Power, so in 2^3^2 the exponent is 9 and the result 512.
    const double exponent = Unary();  // right-associative, and allows 2^-1
    Leave();
    // pow gives NaN for a negative base with a fractional exponent and infinity for 0^-1; both end
    // as a range error.
    return Checked(std::pow(base, exponent), at);
  }

  double Primary() {
    const char c = Peek();
    if (IsExprDigit(c) || c == '.') return Number();
    if (c == '(') {
      ++FPos;
      Enter();
      const double value = Sum();
      Leave();
      if (Peek() != ')') Fail("')' expected");
      ++FPos;
      return value;
    }
    if (IsLetter(c)) return Function();
    if (c == '\0') Fail("operand expected at end of text");
    Fail("operand expected");
  }

  double Number() {
    const std::size_t start = FPos;
    while (FPos < FText.size() && IsExprDigit(FText[FPos])) ++FPos;
    if (FPos < FText.size() && FText[FPos] == '.') {
      ++FPos;
      while (FPos < FText.size() && IsExprDigit(FText[FPos])) ++FPos;
    }
    if (FPos - start == 1 && FText[start] == '.') FailAt("invalid number", start);
    // An e directly after the digits must begin an exponent, so "2e" is an error at the number's
    // start.
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      std::size_t p = FPos + 1;
      if (p < FText.size() && (FText[p] == '+' || FText[p] == '-')) ++p;
      if (p >= FText.size() || !IsExprDigit(FText[p])) FailAt("invalid number", start);
      while (p < FText.size() && IsExprDigit(FText[p])) ++p;
      FPos = p;
    }
    // strtod is locale-dependent only for the decimal separator; the program runs in
    // the C numeric locale.
    const std::string literal(FText.substr(start, FPos - start));
    return Checked(std::strtod(literal.c_str(), nullptr), start);
  }

  double Function() {
    const std::size_t start = FPos;
    while (FPos < FText.size() && (IsLetter(FText[FPos]) || IsExprDigit(FText[FPos]))) ++FPos;
    const std::string_view name = FText.substr(start, FPos - start);
    using TFunc = double (*)(double);
    struct TEntry {
      std::string_view Name;
      TFunc Func;
    };
    static const TEntry kFunctions[] = {
        {"Sqr", [](double x) { return x * x; }},
        {"Sqrt", [](double x) { return x < 0 ? NAN : std::sqrt(x); }},
        {"Abs", [](double x) { return std::fabs(x); }},
        {"Sin", [](double x) { return std::sin(x); }},
        {"Cos", [](double x) { return std::cos(x); }},
        {"Tan", [](double x) { return std::tan(x); }},
        {"Sind", [](double x) { return std::sin(x * kDegToRad); }},
        {"Cosd", [](double x) { return std::cos(x * kDegToRad); }},
        {"Tand", [](double x) { return std::tan(x * kDegToRad); }},
        {"ArcSind", [](double x) { return std::fabs(x) > 1 ? NAN : std::asin(x) * kRadToDeg; }},
        {"ArcCosd", [](double x) { return std::fabs(x) > 1 ? NAN : std::acos(x) * kRadToDeg; }},
        {"ArcTand", [](double x) { return std::atan(x) * kRadToDeg; }},
    };
    TFunc func = nullptr;
    for (const TEntry& entry : kFunctions) {
      if (SameName(entry.Name, name)) {
        func = entry.Func;
        break;
      }
    }
    if (!func) FailAt("unknown name", start);
    if (Peek() != '(') Fail("'(' expected");
    ++FPos;
    Enter();
    const double argument = Sum();
    Leave();
    if (Peek() != ')') Fail("')' expected");
    ++FPos;
    const double value = func(argument);
    // The argument is finite, so NaN here means it lay outside the function's domain. This is
    // tested first because Checked would report it as a result out of range.
    if (std::isnan(value)) FailAt("argument out of range", start);
    return Checked(value, start);
  }

  void Enter() {
    // Level 200 is accepted and level 201 fails. A throw skips Leave, which does not matter
    // because the evaluator goes with it.
    if (++FDepth > TMathParser::kMaxDepth) Fail("expression nested too deeply");
  }
  void Leave() { --FDepth; }

  std::string_view FText;
  std::size_t FPos = 0;
  int FDepth = 0;
};

}  // namespace

bool TMathParser::Parse() {
  FValue = 0;
  FHasError = false;
  FErrorText.clear();
  FErrorPos = 0;
  try {
    FValue = TEvaluator(FParseString).Run();
  } catch (const TParseError& error) {
    FHasError = true;
    FErrorText = error.Text;
    // For "2*" the missing operand is at offset 2, reported as 3.
    FErrorPos = static_cast<int>(error.Pos) + 1;
  }
  return !FHasError;
}

bool TMathParser::Parse(std::string_view text) {
  FParseString = std::string(text);
  return Parse();
}

}  // namespace base
