/*
 * Converts between text and numbers and compares, trims, searches, cuts and replaces text, without
 * state shared between calls. Integer parsing goes through ParseInteger and floating point through
 * TryStrToFloat: the Try forms answer false on bad text, the StrTo forms raise EConvertError and
 * the Def forms give the caller's default. Letter case is folded for ASCII only, so other UTF-8
 * bytes must match exactly. The public functions for positions count bytes from 1 and answer 0 for
 * "not found", while the internal Find counts from 0 and answers npos.
 */
#include "base/str_utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/format.h"

namespace base {

namespace {

// Independent of the locale; bytes outside a to z, those of UTF-8 sequences included, pass
// unchanged.
constexpr char ToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
constexpr char ToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
constexpr bool IsDecDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The runtime's integer scan. `bits` is 32 or 64; the result fits that width.
bool ParseInteger(std::string_view s, int bits, std::int64_t& value) {
  // Accepts leading spaces, one sign, then a hex prefix ($, x or 0x) or decimal digits, so -$10 is
  // -16. Trailing spaces are refused. `value` is written only on success.
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Nothing left means no digits: an empty text, a lone sign or a bare prefix such as 0x.
  if (i >= s.size()) return false;
  const std::uint64_t unsignedMax = bits == 32 ? std::numeric_limits<std::uint32_t>::max()
                                               : std::numeric_limits<std::uint64_t>::max();
  // Decimal values are limited to the signed range (one more for a negative value).
  const std::uint64_t decimalMax =
      (bits == 32 ? std::uint64_t{1} << 31 : std::uint64_t{1} << 63) - (negative ? 0 : 1);
  // Hex digits may fill the whole unsigned width and are then read as a bit pattern, so $FFFFFFFF
  // is -1 in 32 bits, while the same number in decimal is refused.
  const std::uint64_t limit = hex ? unsignedMax : decimalMax;
  const unsigned radix = hex ? 16 : 10;
  std::uint64_t acc = 0;
  for (; i < s.size(); ++i) {
    const int d = hex ? HexDigitValue(s[i]) : (IsDecDigit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) return false;
    // Tested before multiplying, so `acc` cannot wrap. For 2147483648 in 32 bits, `acc` is
    // 214748364 and d is 8: (2147483647 - 8) / 10 is 214748363, so it is refused. With a minus the
    // limit is one higher, the quotient is 214748364, and it passes.
    if (acc > (limit - static_cast<unsigned>(d)) / radix) return false;
    acc = acc * radix + static_cast<unsigned>(d);
  }
  if (bits == 32) {
    const auto narrow = static_cast<std::int32_t>(static_cast<std::uint32_t>(acc));
    // Negated as unsigned, because the lowest 32-bit value has no positive counterpart and
    // negating it as signed would overflow. For -2147483648 the subtraction gives 2^31 again,
    // which converts to the right result.
    value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(narrow)) : narrow;
  } else {
    value = static_cast<std::int64_t>(negative ? 0 - acc : acc);
  }
  return true;
}

// Searches from the zero-based `from` and answers a zero-based position in the whole text. The
// callers here rule out an empty `sub` first.
std::size_t Find(std::string_view text, std::string_view sub, std::size_t from, bool ignoreCase) {
  if (!ignoreCase) return text.find(sub, from);
  if (sub.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + sub.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < sub.size() && ToUpper(text[i + k]) == ToUpper(sub[k])) ++k;
    if (k == sub.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

// ---- Numbers and text ----

std::string IntToStr(std::int64_t value) {
  return std::to_string(value);
}

std::string FloatToStr(double value) {
  return detail::FloatToGeneral(value, 15, 0);
}

// `value` keeps its old content when the text is refused. The narrowing loses nothing, since
// ParseInteger has already held the result to 32 bits.
bool TryStrToInt(std::string_view text, int& value) {
  std::int64_t v = 0;
  if (!ParseInteger(text, 32, v)) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view text) {
  int v = 0;
  if (!TryStrToInt(text, v)) {
    throw EConvertError(Format("'%s' is not a valid integer value", {text}));
  }
  return v;
}

int StrToIntDef(std::string_view text, int defaultValue) {
  int v = 0;
  return TryStrToInt(text, v) ? v : defaultValue;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  return ParseInteger(text, 64, value);
}

std::int64_t StrToInt64(std::string_view text) {
  std::int64_t v = 0;
  if (!TryStrToInt64(text, v)) {
    throw EConvertError(Format("'%s' is not a valid integer value", {text}));
  }
  return v;
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue) {
  std::int64_t v = 0;
  return TryStrToInt64(text, v) ? v : defaultValue;
}

bool TryStrToFloat(std::string_view text, double& value) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  // The sign is taken off here because from_chars accepts no leading '+'. A second sign then fails
  // for want of digits.
  std::string_view s = text.substr(b, e - b);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Check the shape here: from_chars would also take "inf", "nan" and hexadecimal forms.
  std::size_t i = 0;
  int digits = 0;
  // Needed because from_chars reports overflow and underflow with the same error; this position
  // plus the exponent tells which it was.
  int firstSignificant = 0;  // power of ten of the first non-zero digit, before the exponent
  bool seenSignificant = false;
  int intDigits = 0;
  while (i < s.size() && IsDecDigit(s[i])) {
    if (s[i] != '0' && !seenSignificant) {
      seenSignificant = true;
      firstSignificant = -static_cast<int>(i);
    }
    ++i;
    ++digits;
    ++intDigits;
  }
  // Turns the index from the left into a power of ten: in 0012.5 the 1 is at index 2 of 4 integer
  // digits, so -2 + 3 gives 1, the tens.
  if (seenSignificant) firstSignificant += intDigits - 1;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int place = 0;
    while (i < s.size() && IsDecDigit(s[i])) {
      // Places after the point count down from -1, so the 5 of 0.05 has place -2.
      --place;
      if (s[i] != '0' && !seenSignificant) {
        seenSignificant = true;
        firstSignificant = place;
      }
      ++i;
      ++digits;
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "e5" do not.
  if (digits == 0) return false;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      expNegative = s[i] == '-';
      ++i;
    }
    // An exponent mark without anything after it, as in 1e or 1e+, is refused.
    if (i >= s.size()) return false;
    for (; i < s.size() && IsDecDigit(s[i]); ++i) {
      // Stops growing once it reaches 100000, so a long run of digits cannot overflow it. Its size
      // only decides between overflow and underflow; from_chars reads the exponent from the text
      // itself.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (expNegative) exponent = -exponent;
  }
  // Anything left over, such as a trailing letter or a second point, makes the whole text invalid.
  if (i != s.size()) return false;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // 1e400 gives 0 + 400 > 0, too large, and fails; 1e-400 gives -400 and is taken as 0.
    if (seenSignificant && firstSignificant + exponent > 0) return false;  // overflow
    v = 0;                                                                 // underflow
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

double StrToFloat(std::string_view text) {
  double v = 0;
  if (!TryStrToFloat(text, v)) {
    throw EConvertError(Format("'%s' is not a valid floating point value", {text}));
  }
  return v;
}

double StrToFloatDef(std::string_view text, double defaultValue) {
  double v = 0;
  return TryStrToFloat(text, v) ? v : defaultValue;
}

// Stricter than TryStrToInt64: only a sign and decimal digits, no spaces and no hex. The final
// parse rejects digits that exceed 64 bits.
bool IsInteger(std::string_view text) {
  std::string_view s = text;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), IsDecDigit)) return false;
  std::int64_t v = 0;
  return ParseInteger(text, 64, v);
}

// Wider than IsInteger: spaces at the ends, a decimal point and an exponent are accepted.
bool IsNumeric(std::string_view text) {
  double v = 0;
  return TryStrToFloat(text, v);
}

// ---- Comparison and case ----

int CompareStr(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, which puts UTF-8 texts in code point order. The result is the
    // difference itself, so callers should test its sign, not for 1 or -1.
    const int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    if (d != 0) return d;
  }
  // With an equal beginning the shorter text comes first: "ab" against "abc" gives -1.
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Folding goes to upper case, which decides where the characters between Z and a sort: '_'
    // (95) comes after 'a' (folded to 65), though CompareStr puts it before (95 against 97).
    const int d =
        static_cast<unsigned char>(ToUpper(a[i])) - static_cast<unsigned char>(ToUpper(b[i]));
    if (d != 0) return d;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(std::string_view a, std::string_view b) {
  // Folding does not change the length, so texts of different size are told apart without looking
  // at their bytes.
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string UpperCase(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), ToUpper);
  return s;
}

std::string LowerCase(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), ToLower);
  return s;
}

// The prefix comes first in the argument list. An empty prefix matches any text.
bool StartsText(std::string_view prefix, std::string_view text) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view text) {
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

// ---- Trimming, emptiness, quoting ----

namespace {
// Control characters count as blanks along with the space. The cast keeps UTF-8 bytes from 0x80 up
// from looking negative and being trimmed.
constexpr bool IsTrimBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}
}  // namespace

std::string TrimLeft(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && IsTrimBlank(text[b])) ++b;
  return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && IsTrimBlank(text[e - 1])) --e;
  return std::string(text.substr(0, e));
}

// Answers a view into the caller's text, valid only while that text lives; Trim makes a copy.
std::string_view TrimmedView(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsTrimBlank(text[b])) ++b;
  while (e > b && IsTrimBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::string Trim(std::string_view text) {
  return std::string(TrimmedView(text));
}

// True for blanks and control characters alone, not just for a text of length zero.
bool IsEmpty(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsTrimBlank);
}

std::string QuotedStr(std::string_view text, char quote) {
  std::string s;
  s.reserve(text.size() + 2);
  s += quote;
  for (const char c : text) {
    s += c;
    // Doubling each inner quote lets AnsiDequotedStr tell it from the closing one: it's becomes
    // 'it''s'.
    if (c == quote) s += quote;
  }
  s += quote;
  return s;
}

std::string AnsiDequotedStr(std::string_view text, char quote) {
  // A text that does not start with the quote, or below never closes it, comes back unchanged.
  // After a closing quote the rest is dropped, so 'a'b gives a.
  if (text.empty() || text[0] != quote) return std::string(text);
  std::string inner;
  std::size_t i = 1;
  bool closed = false;
  while (i < text.size()) {
    if (text[i] == quote) {
      // Two quotes in a row stand for one inside the text; a single one closes it.
      if (i + 1 < text.size() && text[i + 1] == quote) {
        inner += quote;
        i += 2;
        continue;
      }
      closed = true;
      ++i;
      break;
    }
    inner += text[i++];
  }
  if (!closed) return std::string(text);
  return inner;
}

// ---- Positions and pieces ----

std::string Copy(std::string_view text, std::int64_t index, std::int64_t count) {
  // An index below 1 is moved to 1 without shortening the count, so Copy("abc", -5, 2) gives "ab".
  if (index < 1) index = 1;
  // Also keeps substr from throwing, which it does for a start beyond the end.
  if (count <= 0 || index > static_cast<std::int64_t>(text.size())) return {};
  return std::string(text.substr(static_cast<std::size_t>(index - 1),
                                 static_cast<std::size_t>(std::min<std::int64_t>(
                                     count, static_cast<std::int64_t>(text.size())))));
}

std::string SubStr(std::string_view text, std::int64_t index, std::int64_t count) {
  return Copy(text, index, count);
}

std::string LeftStr(std::string_view text, std::int64_t count) {
  return Copy(text, 1, count);
}

std::string RightStr(std::string_view text, std::int64_t count) {
  if (count <= 0) return {};
  const auto n = static_cast<std::size_t>(
      std::min<std::int64_t>(count, static_cast<std::int64_t>(text.size())));
  return std::string(text.substr(text.size() - n));
}

std::string Stuff(std::string_view text, std::int64_t start, std::int64_t count,
                  std::string_view insert) {
  // Joins the part before `start`, the insertion and what follows the removed stretch:
  // Stuff("abcdef", 3, 2, "X") is "ab" + "X" + "ef". A start beyond the end appends the insertion.
  std::string s = Copy(text, 1, start - 1);
  s += insert;
  // A negative count removes nothing, so the text is only inserted.
  const std::int64_t rest = start + std::max<std::int64_t>(count, 0);
  s += Copy(text, rest, std::numeric_limits<std::int64_t>::max());
  return s;
}

std::size_t Pos(std::string_view sub, std::string_view text, std::size_t offset) {
  if (sub.empty() || offset < 1 || offset > text.size()) return 0;
  // The offset sets where the search begins, not how the result is counted: Pos("b", "abcb", 3) is
  // 4.
  const auto p = text.find(sub, offset - 1);
  return p == std::string_view::npos ? 0 : p + 1;
}

std::size_t PosIgnoreCase(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  const auto p = Find(text, sub, 0, true);
  return p == std::string_view::npos ? 0 : p + 1;
}

std::size_t PosN(std::string_view sub, std::string_view text, std::size_t n) {
  if (sub.empty() || n == 0) return 0;
  std::size_t from = 0;
  for (std::size_t k = 1;; ++k) {
    const auto p = text.find(sub, from);
    if (p == std::string_view::npos) return 0;
    if (k == n) return p + 1;
    // Continues behind the match, so matches do not overlap: the second "aa" in "aaaa" is at 3,
    // not 2.
    from = p + sub.size();
  }
}

std::size_t RPos(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  const auto p = text.rfind(sub);
  return p == std::string_view::npos ? 0 : p + 1;
}

std::size_t RPos(char c, std::string_view text) {
  return RPos(std::string_view(&c, 1), text);
}

std::size_t Occurs(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  std::size_t count = 0;
  // Overlapping matches count once: "aa" occurs once in "aaa".
  for (auto p = text.find(sub); p != std::string_view::npos; p = text.find(sub, p + sub.size())) {
    ++count;
  }
  return count;
}

std::size_t Occurs(char c, std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

std::string GetSubString(std::string_view text, std::string_view delimiter, int n) {
  if (n < 1) return {};
  if (delimiter.empty()) return n == 1 ? std::string(text) : std::string();
  std::size_t start = 0;
  // Skips n - 1 delimiters to reach the piece: for "a;b;c" and n = 2, `start` becomes 2 and the
  // next delimiter at 3 ends "b". Too few pieces give an empty text, the same as an empty piece.
  for (int k = 1; k < n; ++k) {
    const auto p = text.find(delimiter, start);
    if (p == std::string_view::npos) return {};
    start = p + delimiter.size();
  }
  const auto end = text.find(delimiter, start);
  return std::string(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
}

std::string GetSubString(std::string_view text, char delimiter, int n) {
  return GetSubString(text, std::string_view(&delimiter, 1), n);
}

std::vector<std::string> SplitString(std::string_view text, char delimiter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (auto p = text.find(delimiter); p != std::string_view::npos;
       p = text.find(delimiter, start)) {
    parts.emplace_back(text.substr(start, p - start));
    start = p + 1;
  }
  // The rest after the last delimiter is added even when empty, so there is one part more than
  // delimiters: "a,,b," gives a, an empty part, b and another empty part, and an empty text gives
  // one empty part.
  parts.emplace_back(text.substr(start));
  return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) s += separator;
    s += parts[i];
  }
  return s;
}

// ---- Replacing ----

std::string StringReplace(std::string_view text, std::string_view oldPattern,
                          std::string_view newPattern, bool replaceAll, bool ignoreCase) {
  // An empty pattern would match at `from` without moving it on, and the loop would not end.
  if (oldPattern.empty()) return std::string(text);
  std::string s;
  std::size_t from = 0;
  for (;;) {
    const auto p = Find(text, oldPattern, from, ignoreCase);
    if (p == std::string_view::npos) break;
    s.append(text.substr(from, p - from));
    s += newPattern;
    // The search goes on behind the match in the source text, so inserted text is not searched
    // again and replacing "a" by "aa" comes to an end.
    from = p + oldPattern.size();
    if (!replaceAll) break;
  }
  s.append(text.substr(from));
  return s;
}

std::string ReplaceText(std::string_view text, std::string_view oldPattern,
                        std::string_view newPattern) {
  return StringReplace(text, oldPattern, newPattern, true, true);
}

std::size_t WordCount(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so this counts code points:
    // "é", stored as C3 A9, adds one.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace base
