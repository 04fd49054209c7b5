/*
 * Turns numbers and text into display strings, either by a format string with '%' directives and
 * an argument list, or by a placeholder pattern for one floating-point value. Both take their
 * digits from the helpers in detail, which round an exact half away from zero, where to_chars
 * alone would round it to the even digit. The '%' side reads its string once, left to right, with
 * one position in the text and one in the arguments. The pattern side picks a section, counts its
 * placeholders, then walks it again to place the digits, so both walks must read quotes, points
 * and exponents alike.
 */
#include "base/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "base/str_utils.h"

namespace base {

namespace detail {

namespace {

// Number of binary digits after the point of a positive finite double once trailing zero bits
// are dropped; zero or negative for integers. The exact decimal expansion of such a value has
// exactly that many decimals, the last one being 5.
int BinaryFractionDigits(double value) {
  // Scaling the mantissa by 2^53 makes it a whole number without loss, so value = bits *
  // 2^(exponent - 53), and each trailing zero bit cancels one binary place. For 0.125 the exponent
  // is -2 and bits is 2^52, giving 53 + 2 - 52 = 3 decimals. Callers exclude zero, which has no
  // lowest set bit.
  int exponent = 0;
  const double mantissa = std::frexp(value, &exponent);  // value = mantissa * 2^exponent
  const auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  return 53 - exponent - std::countr_zero(bits);
}

// Adds one unit in the last digit of a run of decimal digits (a '.' is stepped over). Answers
// whether the carry ran out of the first digit; the caller then puts a "1" in front.
bool IncrementDigits(std::string& digits) {
  // Works from the right and stops at the first digit below 9: "1.29" becomes "1.30", while "9.99"
  // becomes "0.00" and reports the carry.
  for (auto i = digits.size(); i-- > 0;) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// Splits "d.ddde+XX" as written by to_chars into its digits and exponent.
void SplitScientific(std::string_view text, std::string& digits, int& exponent) {
  digits.clear();
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  // from_chars accepts a '-' but not a '+', so the plus sign must be stepped over first or the
  // exponent would stay unset.
  ++i;  // 'e'
  if (i < text.size() && text[i] == '+') ++i;
  std::from_chars(text.data() + i, text.data() + text.size(), exponent);
}

}  // namespace

// Gives exactly precision digits, and the exponent belongs to the first of them: 1234.5 at
// precision 3 is "123" with exponent 3. precision must be at least 1. The sign is dropped here,
// and callers write it themselves.
TDecimalDigits SignificantDigits(double value, int precision) {
  TDecimalDigits result;
  const double a = std::fabs(value);
  // The shortest text that reads back as a normal double lies within half a unit in its last
  // binary place, which is less than half a unit in the 15th significant decimal: when that
  // text has no more digits than asked (at most 15), rounding the exact value gives exactly
  // its digits, and no tie can arise. Most numbers people type or compute take this way;
  // the others are rounded from their exact value below.
  if (precision <= 15 && a >= std::numeric_limits<double>::min() &&
      a <= std::numeric_limits<double>::max()) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    SplitScientific(std::string_view(buf, r.ptr - buf), result.Digits, result.Exponent);
    // A short text such as "1" for 0.1 is only padded with zeros to the length callers index into.
    // A longer one is thrown away, because rounding an already rounded text could go wrong.
    if (static_cast<int>(result.Digits.size()) <= precision) {
      result.Digits.resize(static_cast<std::size_t>(precision), '0');
      return result;
    }
    result = {};
  }
  if (a == 0) {
    result.Digits.assign(static_cast<std::size_t>(precision), '0');
    return result;
  }
  // Must hold the largest double written as a whole number, 309 digits, for the check of integers
  // below.
  char buf[400];
  // One digit more than asked, to see whether the value lies exactly halfway.
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision);
  std::string digits;
  int exponent = 0;
  SplitScientific(std::string_view(buf, r.ptr - buf), digits, exponent);
  bool tie = false;
  // A last digit of 5 is needed for a tie but does not prove one, as it may itself come from
  // rounding. For 2.5 at precision 1, digits is "25", exponent 0 and fraction 1, so 0 + 1 == 1 is
  // a tie.
  if (digits.back() == '5') {
    const int fraction = BinaryFractionDigits(a);
    if (fraction > 0) {
      // The exact expansion has exponent + fraction + 1 significant digits.
      tie = exponent + fraction == precision;
    } else {
      // An integer is a tie when its digits after the 5 are all zeros: at precision 1, 250 is
      // halfway between 200 and 300, while 251 is not.
      auto ri = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 0);
      const std::string_view whole(buf, ri.ptr - buf);
      tie = whole.substr(0, digits.size()) == digits &&
            whole.find_first_not_of('0', digits.size()) == std::string_view::npos;
    }
  }
  if (tie) {
    digits.pop_back();
    // A carry out of the front means all digits were 9: "99" turns to "00", then "100", and
    // dropping the last zero gives "10" with the exponent one higher.
    if (IncrementDigits(digits)) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    }
  } else {
    // Starts again from the value instead of cutting the longer text, so that it is rounded only
    // once.
    r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision - 1);
    SplitScientific(std::string_view(buf, r.ptr - buf), digits, exponent);
  }
  result.Digits = std::move(digits);
  result.Exponent = exponent;
  return result;
}

// Gives the magnitude with exactly the asked decimals, without a sign. 0.125 with two decimals is
// a true half and gives "0.13", but 1.005 is stored slightly below its written value and gives
// "1.00".
std::string FixedDigits(double value, int decimals) {
  const double a = std::fabs(value);
  char buf[128];
  if (a != 0 && BinaryFractionDigits(a) == decimals + 1) {
    // Exactly halfway: the expansion with one more decimal is exact and ends in 5.
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals + 1);
    std::string text(buf, r.ptr - buf);
    text.pop_back();
    // With no decimals asked, "9.5" is cut to "9." and the bare point must go too. The increment
    // then gives "0" with a carry, so the result is "10".
    if (text.back() == '.') text.pop_back();
    if (IncrementDigits(text)) text.insert(text.begin(), '1');
    return text;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr - buf);
}

// Shortest form without trailing zeros. Plain notation is used while the exponent lies from -4 up
// to precision - 1, scientific beyond. With 15 digits, 0.0001 stays "0.0001", and 0.00001 becomes
// "1E-5", or "1E-005" when exponentDigits is 3. A positive exponent gets no '+'.
std::string FloatToGeneral(double value, int precision, int exponentDigits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  TDecimalDigits d = SignificantDigits(value, precision);
  // Zero has already returned, so a nonzero digit is always found and at least one digit remains.
  const auto last = d.Digits.find_last_not_of('0');
  d.Digits.resize(last + 1);
  std::string out = value < 0 ? "-" : "";
  const int e = d.Exponent;
  const int n = static_cast<int>(d.Digits.size());
  if (e >= -4 && e < precision) {
    if (e >= 0) {
      // All digits lie before the point, so the zeros cut off above are put back: 1500 has digits
      // "15" and exponent 3, and gets two zeros.
      if (n <= e + 1) {
        out += d.Digits;
        out.append(static_cast<std::size_t>(e + 1 - n), '0');
      } else {
        out.append(d.Digits, 0, static_cast<std::size_t>(e + 1));
        out += '.';
        out.append(d.Digits, static_cast<std::size_t>(e + 1));
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out += d.Digits;
    }
    return out;
  }
  out += d.Digits[0];
  if (n > 1) {
    out += '.';
    out.append(d.Digits, 1);
  }
  out += 'E';
  if (e < 0) out += '-';
  std::string exp = std::to_string(std::abs(e));
  if (static_cast<int>(exp.size()) < exponentDigits) {
    exp.insert(0, static_cast<std::size_t>(exponentDigits) - exp.size(), '0');
  }
  return out + exp;
}

}  // namespace detail

namespace {

// Upper limit for the digits asked from the floating-point directives and from scientific
// patterns.
constexpr int kMaxFloatDigits = 18;
// Beyond this many integer digits fixed notation is not used.
constexpr double kFixedLimit = 1e18;
// Bounds widths, precisions and argument indexes, so a format string cannot ask for huge padding.
constexpr int kMaxFieldSize = 100000;

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// Points and commas count as nothing, so "0.00" is zero, and so is an empty text. It tells whether
// a value vanished in rounding.
bool AllZero(std::string_view digits) {
  return digits.find_first_not_of("0.,") == std::string_view::npos;
}

// A comma follows a digit when the number of integer digits still to come is a multiple of three:
// "1234567.5" becomes "1,234,567.5". The text must not carry a sign yet, or "-123" would become
// "-,123".
void GroupThousands(std::string& text) {
  const auto point = text.find('.');
  const std::size_t end = point == std::string::npos ? text.size() : point;
  std::string grouped;
  grouped.reserve(text.size() + end / 3);
  for (std::size_t i = 0; i < end; ++i) {
    grouped += text[i];
    const std::size_t left = end - 1 - i;
    if (left > 0 && left % 3 == 0) grouped += ',';
  }
  grouped.append(text, end);
  text = std::move(grouped);
}

std::string FixedText(double value, int decimals, bool thousands) {
  if (!std::isfinite(value)) return NonFinite(value);
  // From 1e18 on, the decimals and the grouping asked for are ignored and the general form is
  // returned, such as "1E18".
  if (std::fabs(value) >= kFixedLimit) return detail::FloatToGeneral(value, 15, 0);
  std::string digits = detail::FixedDigits(value, decimals);
  if (thousands) GroupThousands(digits);
  // A value that rounds to zero is written without a sign.
  if (value < 0 && !AllZero(digits)) digits.insert(digits.begin(), '-');
  return digits;
}

// Unlike FloatToGeneral, this keeps trailing zeros and writes the exponent with a sign and at
// least three digits: 1234 at precision 3 gives "1.23E+003". Precision counts all digits, not just
// the decimals.
std::string ExponentText(double value, int precision) {
  if (!std::isfinite(value)) return NonFinite(value);
  const detail::TDecimalDigits d = detail::SignificantDigits(value, precision);
  std::string out = value < 0 ? "-" : "";
  out += d.Digits[0];
  if (d.Digits.size() > 1) {
    out += '.';
    out.append(d.Digits, 1);
  }
  out += d.Exponent < 0 ? "E-" : "E+";
  std::string exp = std::to_string(std::abs(d.Exponent));
  if (exp.size() < 3) exp.insert(0, 3 - exp.size(), '0');
  return out + exp;
}

// Counts the bytes that do not have the form 10xxxxxx, since those only continue a character.
std::size_t Utf8Chars(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Byte length of the first `chars` characters of a UTF-8 text.
std::size_t Utf8Prefix(std::string_view text, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the first byte of the next character, so the continuation bytes of the last one
      // kept are included and no character is split.
      if (seen == chars) return i;
      ++seen;
    }
  }
  return text.size();
}

std::string Digits(std::uint64_t value, int base) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value, base);
  std::string s(buf, r.ptr - buf);
  if (base == 16) {
    for (auto& c : s) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return s;
}

// Called before the minus sign is added, so precision counts digits only: -5 with precision 3
// becomes "-005". Longer numbers are never cut.
void PadDigits(std::string& digits, int precision) {
  if (precision > 0 && static_cast<int>(digits.size()) < precision) {
    digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
  }
}

// Reads directives of the form %[index:][-][width][.precision]type. The format text and the
// arguments are only viewed, so both must live until Run returns. The two positions are never
// reset, so one object serves one run.
class TFormatter {
 public:
  TFormatter(std::string_view fmt, std::span<const FormatArg> args) : FFmt(fmt), FArgs(args) {}

  std::string Run() {
    std::string out;
    out.reserve(FFmt.size() + 16);
    while (FPos < FFmt.size()) {
      const char c = FFmt[FPos++];
      if (c != '%') {
        out += c;
        continue;
      }
      if (FPos >= FFmt.size()) Invalid();
      if (FFmt[FPos] == '%') {
        out += '%';
        ++FPos;
        continue;
      }
      Directive(out);
    }
    return out;
  }

 private:
  [[noreturn]] void Invalid() const {
    throw EConvertError("Format '" + std::string(FFmt) + "' invalid or incompatible with argument");
  }

  // Takes arguments in order from FArgIndex, which an explicit index moves. An index past the end
  // is noticed here, when the argument is fetched.
  const FormatArg& NextArg() {
    if (FArgIndex >= FArgs.size()) {
      throw EConvertError("No argument for format '" + std::string(FFmt) + "'");
    }
    return FArgs[FArgIndex++];
  }

  // Reads a literal number or, for '*', takes it from the next argument, ahead of the value to be
  // written: "%*d" with 5 and 42 gives 42 in a field of five. Arguments are clamped to the limit,
  // while too large a literal raises. Without a number it returns false and the position stays.
  bool ReadNumber(int& value) {
    if (FPos < FFmt.size() && FFmt[FPos] == '*') {
      ++FPos;
      const FormatArg& arg = NextArg();
      if (arg.Kind() == FormatArg::EKind::Integer) {
        value = static_cast<int>(std::clamp<std::int64_t>(arg.Int(), 0, kMaxFieldSize));
      } else if (arg.Kind() == FormatArg::EKind::Unsigned) {
        value = static_cast<int>(std::min<std::uint64_t>(arg.UInt(), kMaxFieldSize));
      } else {
        Invalid();
      }
      return true;
    }
    const std::size_t start = FPos;
    value = 0;
    while (FPos < FFmt.size() && FFmt[FPos] >= '0' && FFmt[FPos] <= '9') {
      value = value * 10 + (FFmt[FPos] - '0');
      // Tested after each digit, so value cannot overflow however long the number is.
      if (value > kMaxFieldSize) Invalid();
      ++FPos;
    }
    return FPos > start;
  }

  // Returns '\0' at the end, which matches none of the expected marks, so callers need no bounds
  // check.
  char Peek() const { return FPos < FFmt.size() ? FFmt[FPos] : '\0'; }

  void Directive(std::string& out) {
    int width = -1;
    int number = 0;
    // The first number may be an index or a width, and only a following ':' tells which. In
    // "%1:5d" the 1 selects the second argument and 5 is read as the width.
    bool haveNumber = ReadNumber(number);
    if (haveNumber && Peek() == ':') {
      ++FPos;
      // Later directives without an index go on from the argument after this one.
      FArgIndex = static_cast<std::size_t>(number);
      haveNumber = false;
    }
    bool left = false;
    if (haveNumber) {
      width = number;
    } else {
      if (Peek() == '-') {
        left = true;
        ++FPos;
      }
      if (ReadNumber(number)) width = number;
    }
    // -1 means no precision was given, so Item applies the default of each type. A '.' without
    // digits counts as 0.
    int precision = -1;
    if (Peek() == '.') {
      ++FPos;
      if (!ReadNumber(precision)) precision = 0;
    }
    if (FPos >= FFmt.size()) Invalid();
    const char type = static_cast<char>(FFmt[FPos++] | 0x20);  // types ignore case
    std::string item = Item(type, precision);
    // Text is measured in characters, so a two-byte letter in a field of three gets two spaces.
    const std::size_t chars = type == 's' ? Utf8Chars(item) : item.size();
    if (width > 0 && chars < static_cast<std::size_t>(width)) {
      const std::string pad(static_cast<std::size_t>(width) - chars, ' ');
      item = left ? item + pad : pad + item;
    }
    out += item;
  }

  std::string Item(char type, int precision) {
    // Fetched after width and precision, because a '*' in either uses up an argument first. Kinds
    // are not converted: an integer given to 'f' raises just as a text given to 'd' does.
    const FormatArg& arg = NextArg();
    using EKind = FormatArg::EKind;
    switch (type) {
      case 'd': {
        std::string s;
        bool negative = false;
        if (arg.Kind() == EKind::Integer) {
          negative = arg.Int() < 0;
          // Negating in unsigned arithmetic keeps the lowest 64-bit integer correct, whose
          // magnitude does not fit a signed one.
          s = Digits(negative ? 0 - static_cast<std::uint64_t>(arg.Int())
                              : static_cast<std::uint64_t>(arg.Int()),
                     10);
        } else if (arg.Kind() == EKind::Unsigned) {
          s = Digits(arg.UInt(), 10);
        } else {
          Invalid();
        }
        PadDigits(s, precision);
        return negative ? "-" + s : s;
      }
      case 'u':
      case 'x': {
        std::uint64_t v = 0;
        if (arg.Kind() == EKind::Integer) {
          // A Narrow argument is cut to 32 bits first, so -1 prints as FFFFFFFF and not as sixteen
          // F's.
          v = arg.Narrow() ? static_cast<std::uint32_t>(arg.Int())
                           : static_cast<std::uint64_t>(arg.Int());
        } else if (arg.Kind() == EKind::Unsigned) {
          v = arg.UInt();
        } else {
          Invalid();
        }
        std::string s = Digits(v, type == 'x' ? 16 : 10);
        PadDigits(s, precision);
        return s;
      }
      case 's': {
        if (arg.Kind() != EKind::Text) Invalid();
        std::string_view text = arg.Text();
        if (precision >= 0)
          text = text.substr(0, Utf8Prefix(text, static_cast<std::size_t>(precision)));
        return std::string(text);
      }
      case 'f':
      case 'n':
      case 'm':
      case 'e':
      case 'g': {
        if (arg.Kind() != EKind::Float) Invalid();
        const double v = arg.Float();
        if (type == 'e' || type == 'g') {
          // Here precision counts significant digits, and 0 is raised to 1 because
          // SignificantDigits needs at least one.
          const int p = precision < 0 ? 15 : std::clamp(precision, 1, kMaxFloatDigits);
          return type == 'e' ? ExponentText(v, p) : detail::FloatToGeneral(v, p, 3);
        }
        const int decimals = precision < 0 ? 2 : std::min(precision, kMaxFloatDigits);
        if (type == 'f') return FixedText(v, decimals, false);
        std::string s = FixedText(v, decimals, true);
        if (type == 'm') s.insert(0, "￥");
        return s;
      }
      default:
        Invalid();
    }
  }

  std::string_view FFmt;
  std::span<const FormatArg> FArgs;
  std::size_t FPos = 0;
  std::size_t FArgIndex = 0;
};

// ---- FormatFloat ----

// Cuts a pattern into its sections at ';' outside quotes.
std::vector<std::string_view> SplitSections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';' && sections.size() < 2) {
      // Only two cuts are made, so a further ';' stays in the third section as text.
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  // Added even when empty, so there is always a first section to fall back on.
  sections.push_back(pattern.substr(start));
  return sections;
}

// What Analyse finds in one section. "#,##0.0#" gives IntPlaces 4, FirstIntZero 3, FracPlaces 2
// and FracZeros 1, with HasPoint and Thousands set.
struct TSection {
  int IntPlaces = 0;      // placeholders before the decimal point
  int FirstIntZero = -1;  // index among them of the first '0'
  int FracPlaces = 0;     // placeholders after the decimal point
  int FracZeros = 0;      // index + 1 of the last '0' among those
  bool HasPoint = false;
  bool Thousands = false;
  bool Scientific = false;
  // Zeros after "E+" or "E-", the least number of exponent digits shown.
  int ExponentDigits = 0;
};

TSection Analyse(std::string_view s) {
  TSection a;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      // Placeholders inside quotes are not counted. A quote that is never closed takes in the rest
      // of the section, as it does in RenderSection.
      const auto close = s.find(c, i + 1);
      i = close == std::string_view::npos ? s.size() : close;
    } else if (c == '0' || c == '#') {
      if (a.HasPoint) {
        ++a.FracPlaces;
        if (c == '0') a.FracZeros = a.FracPlaces;
      } else {
        if (c == '0' && a.FirstIntZero < 0) a.FirstIntZero = a.IntPlaces;
        ++a.IntPlaces;
      }
    } else if (c == '.' && !a.HasPoint) {
      a.HasPoint = true;
    } else if (c == ',') {
      a.Thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      a.Scientific = true;
      for (i += 2; i < s.size() && s[i] == '0'; ++i) ++a.ExponentDigits;
      break;  // what follows the exponent is literal text
    }
  }
  return a;
}

// Writes one section for a non-negative value. Sets allZero when every digit shown is zero.
std::string RenderSection(std::string_view s, const TSection& a, double value, bool& allZero) {
  std::string intDigits;
  std::string fracDigits;
  std::string exponentText;
  if (a.Scientific) {
    // The integer placeholders set how many digits stand before the point, and the exponent is
    // lowered to match. "00.0E+00" with 1234.5 takes the digits "123" with exponent 3 and gives
    // "12.3E+02".
    const int intCount = std::max(1, a.IntPlaces);
    const int precision = std::clamp(intCount + a.FracPlaces, 1, kMaxFloatDigits);
    const detail::TDecimalDigits d = detail::SignificantDigits(value, precision);
    std::string digits = d.Digits;
    // The precision is capped, so a pattern with more places is filled with zeros to give every
    // placeholder a digit.
    if (static_cast<int>(digits.size()) < intCount + a.FracPlaces) {
      digits.append(static_cast<std::size_t>(intCount + a.FracPlaces) - digits.size(), '0');
    }
    intDigits = digits.substr(0, static_cast<std::size_t>(intCount));
    fracDigits = digits.substr(static_cast<std::size_t>(intCount));
    // Zero is set apart, since with several integer places the subtraction would show a negative
    // exponent for it.
    const int exponent = value == 0 ? 0 : d.Exponent - (intCount - 1);
    exponentText = std::to_string(std::abs(exponent));
    if (static_cast<int>(exponentText.size()) < a.ExponentDigits) {
      exponentText.insert(0, static_cast<std::size_t>(a.ExponentDigits) - exponentText.size(), '0');
    }
    exponentText.insert(0, exponent < 0 ? "-" : "+");
  } else {
    const std::string fixed = detail::FixedDigits(value, a.FracPlaces);
    const auto point = fixed.find('.');
    intDigits = fixed.substr(0, point);
    if (point != std::string::npos) fracDigits = fixed.substr(point + 1);
  }
  // Judged on the rounded digits and before leading zeros go, so the caller learns whether the
  // text shows zero even when the value is not.
  allZero = AllZero(intDigits) && AllZero(fracDigits);
  // Leading zeros come back only through '0' placeholders: 0.5 is ".5" with "#.0" and "0.5" with
  // "0.0". In scientific form every integer digit belongs to a place.
  if (!a.Scientific) {
    const auto first = intDigits.find_first_not_of('0');
    intDigits = first == std::string::npos ? "" : intDigits.substr(first);
  }
  // Decimals shown: up to the last '0' placeholder or the last significant digit.
  int fracShown = a.FracZeros;
  // With "0.0##", 1.25 is rounded to "1.250" and shows two decimals, while 1 still shows one
  // because of the '0'.
  const auto lastNonZero = fracDigits.find_last_not_of('0');
  if (lastNonZero != std::string::npos) {
    fracShown = std::max(fracShown, static_cast<int>(lastNonZero) + 1);
  }

  std::string out;
  const int intLen = static_cast<int>(intDigits.size());
  const int places = a.Scientific ? intLen : a.IntPlaces;
  // fromRight is the number of integer digits still to follow, so the comma falls after the digit
  // that leaves a multiple of three.
  auto putDigit = [&](char digit, int fromRight) {
    out += digit;
    if (a.Thousands && fromRight > 0 && fromRight % 3 == 0) out += ',';
  };
  // Digits are aligned to the right end of the placeholders. When there are more digits than
  // places, the first placeholder writes the surplus too: "0" with 1234 gives all four. When there
  // are fewer, places from the first '0' on write a zero and earlier ones nothing, so "#00" with 5
  // gives "05".
  auto putIntPlace = [&](int j) {
    const int pos = intLen - places + j;
    if (j == 0) {
      for (int k = 0; k < pos; ++k)
        putDigit(intDigits[static_cast<std::size_t>(k)], intLen - 1 - k);
    }
    if (pos >= 0) {
      putDigit(intDigits[static_cast<std::size_t>(pos)], intLen - 1 - pos);
    } else if (a.FirstIntZero >= 0 && j >= a.FirstIntZero) {
      putDigit('0', places - 1 - j);
    }
  };
  int intSeen = 0;
  int fracSeen = 0;
  bool afterPoint = false;
  // Both the point and the exponent ask for the integer digits, and this keeps ".0E+0" from
  // writing them twice.
  bool intDone = false;
  auto flushIntWithoutPlaces = [&]() {
    // A pattern without integer placeholders still shows the integer digits before its point.
    if (!intDone && a.IntPlaces == 0) {
      for (int k = 0; k < intLen; ++k)
        putDigit(intDigits[static_cast<std::size_t>(k)], intLen - 1 - k);
    }
    intDone = true;
  };
  // Literal characters are written where they stand among the digits, so "000-000" with 123456
  // gives "123-456".
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const auto close = s.find(c, i + 1);
      const std::size_t end = close == std::string_view::npos ? s.size() : close;
      out.append(s.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        if (fracSeen < fracShown) out += fracDigits[static_cast<std::size_t>(fracSeen)];
        ++fracSeen;
      } else {
        putIntPlace(intSeen++);
      }
    } else if (c == '.' && !afterPoint && a.HasPoint) {
      flushIntWithoutPlaces();
      afterPoint = true;
      // The point is dropped when no decimals follow: "0.##" with 3 gives "3".
      if (fracShown > 0) out += '.';
    } else if (c == ',') {
      // grouping is placed with the digits
    } else if (a.Scientific && (c == 'E' || c == 'e') && i + 1 < s.size() &&
               (s[i + 1] == '+' || s[i + 1] == '-')) {
      flushIntWithoutPlaces();
      out += c;
      // exponentText always starts with its sign. "E+" shows either sign, "E-" only a minus, so
      // 1500 with "0.0E-00" gives "1.5E03".
      if (exponentText[0] == '-' || s[i + 1] == '+') {
        out += exponentText;
      } else {
        out.append(exponentText, 1);
      }
      // These zeros were counted by Analyse and are already part of exponentText, so they are
      // skipped here. The rest is copied as it stands.
      for (i += 2; i < s.size() && s[i] == '0'; ++i) {
      }
      out.append(s.substr(i));
      break;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string Format(std::string_view fmt, std::span<const FormatArg> args) {
  return TFormatter(fmt, args).Run();
}

// The list's array lives until the end of the calling expression, and Run has finished by then, so
// viewing it is enough.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  return TFormatter(fmt, std::span<const FormatArg>(args.begin(), args.size())).Run();
}

std::string Format(std::string_view fmt) {
  return TFormatter(fmt, {}).Run();
}

// Sections stand for positive, negative and zero values, and a missing or empty one falls back to
// the first. Infinities and NaN ignore the pattern, and an empty pattern gives the general form
// with 15 digits.
std::string FormatFloat(std::string_view pattern, double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (pattern.empty()) return detail::FloatToGeneral(value, 15, 0);
  const std::vector<std::string_view> sections = SplitSections(pattern);
  auto present = [&](std::size_t i) { return sections.size() > i && !sections[i].empty(); };
  std::size_t section = 0;
  if (value < 0 && present(1)) section = 1;
  if (value == 0 && present(2)) section = 2;
  const TSection a = Analyse(sections[section]);
  const double magnitude = std::fabs(value);
  // Scientific patterns can show any size, but for the others large values leave the pattern
  // aside. The signed value is passed, as this result skips the sign step below.
  if (!a.Scientific && magnitude >= kFixedLimit) return detail::FloatToGeneral(value, 15, 0);
  bool allZero = false;
  std::string text = RenderSection(sections[section], a, magnitude, allZero);
  // A value that rounds to zero is shown as zero: -0.004 with "0.00;;none" gives "none".
  if (allZero && value != 0 && present(2)) {
    return RenderSection(sections[2], Analyse(sections[2]), 0.0, allZero);
  }
  // A negative section supplies its own marks, so "0;(0)" turns -5 into "(5)" without a minus.
  // With the first section the sign is added unless only zeros are shown.
  if (value < 0 && section == 0 && !allZero) text.insert(text.begin(), '-');
  return text;
}

}  // namespace base
