#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace base {

// One argument of Format. Text arguments are held as views: a FormatArg lives only for the
// duration of the Format call it is built for.
//
// Integers of every width and bool are integers; a plain `char` is a one-character text (the
// runtime's Char), while int8_t/uint8_t stay integers.
class FormatArg {
 public:
  enum class EKind { Integer, Unsigned, Float, Text };

  template <std::integral T>
  FormatArg(T value) {  // NOLINT(google-explicit-constructor)
    if constexpr (std::is_same_v<T, char>) {
      FKind = EKind::Text;
      FChar = value;
      FIsChar = true;
    } else if constexpr (std::is_same_v<T, bool> || std::is_signed_v<T>) {
      FKind = EKind::Integer;
      FInt = static_cast<std::int64_t>(value);
      FNarrow = sizeof(T) <= 4;
    } else {
      FKind = EKind::Unsigned;
      FUInt = static_cast<std::uint64_t>(value);
      FNarrow = sizeof(T) <= 4;
    }
  }
  FormatArg(double value) : FKind(EKind::Float), FFloat(value) {}  // NOLINT
  FormatArg(float value) : FKind(EKind::Float), FFloat(value) {}   // NOLINT
  FormatArg(const char* value)                                     // NOLINT
      : FKind(EKind::Text), FText(value ? std::string_view(value) : std::string_view()) {}
  FormatArg(const std::string& value) : FKind(EKind::Text), FText(value) {}  // NOLINT
  FormatArg(std::string_view value) : FKind(EKind::Text), FText(value) {}    // NOLINT

  EKind Kind() const { return FKind; }
  std::int64_t Int() const { return FInt; }
  std::uint64_t UInt() const { return FUInt; }
  // True when the source type had 32 bits or fewer: %u and %x show a negative value as the
  // 32-bit two's complement then, as the runtime's Integer does.
  bool Narrow() const { return FNarrow; }
  double Float() const { return FFloat; }
  std::string_view Text() const { return FIsChar ? std::string_view(&FChar, 1) : FText; }

 private:
  EKind FKind = EKind::Integer;
  std::int64_t FInt = 0;
  std::uint64_t FUInt = 0;
  double FFloat = 0;
  std::string_view FText;
  char FChar = 0;
  bool FIsChar = false;
  bool FNarrow = false;
};

// The runtime's Format. A directive is "%" [index ":"] ["-"] [width] ["." precision] type,
// where index, width and precision may each be "*" (taken from the next argument).
//   d  integer; precision = minimum digits (zero padded)       u  unsigned integer
//   x  upper-case hexadecimal; precision = minimum digits       s  text; precision truncates
//   f  fixed, precision decimals (default 2)                    n  as f with thousands separators
//   e  scientific d.dddE+ddd, precision significant digits (default 15)
//   g  shortest of fixed and scientific, precision significant digits (default 15)
//   m  money: "￥" and the number as with n                     %% a percent sign
// Width right-aligns (left with "-"); width and precision of texts count characters.
// Numbers are rounded half away from zero on the exact value of the double.
// A missing argument or one of the wrong kind raises EConvertError.
std::string Format(std::string_view fmt, std::span<const FormatArg> args);
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);
std::string Format(std::string_view fmt);

// The runtime's FormatFloat: sections "positive;negative;zero", digit placeholders "0"
// (always a digit) and "#" (a digit when significant), "." decimal point, "," thousands
// separators, "E+"/"E-" with "0"s for a scientific exponent, quoted literals, other characters
// as they stand. An empty pattern gives the general form of FloatToStr.
std::string FormatFloat(std::string_view pattern, double value);

namespace detail {

// Digits of a finite double rounded half away from zero on its exact binary value.
struct TDecimalDigits {
  std::string Digits;  // exactly the requested number of significant digits
  int Exponent = 0;    // power of ten of the first digit
};
TDecimalDigits SignificantDigits(double value, int precision);

// |value| with `decimals` decimals ("123.45"), rounded half away from zero; |value| < 1e18.
std::string FixedDigits(double value, int decimals);

// General form: fixed when the decimal exponent lies in [-4, precision), else scientific with
// at least `exponentDigits` exponent digits and a sign only when negative. No trailing zeros.
std::string FloatToGeneral(double value, int precision, int exponentDigits);

}  // namespace detail

}  // namespace base
