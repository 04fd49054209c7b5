#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

// Text helpers with the runtime's semantics. Texts are UTF-8; positions, lengths and counts are
// in bytes and 1-based where the runtime's are, unless a function says otherwise. Case folding
// touches ASCII letters only.

namespace base {

// A text that does not convert to the asked type.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// ---- Numbers and text ----

std::string IntToStr(std::int64_t value);
// 15 significant digits, no trailing zeros; scientific ("1.5E20", "1E-5") when the decimal
// exponent is below -4 or 15 and more; "NAN", "INF", "-INF".
std::string FloatToStr(double value);

// Leading spaces, a sign and hexadecimal with "$", "x" or "0x" are accepted; anything after the
// digits (trailing blanks too) or a value out of range is not. Hexadecimal may use the full
// unsigned range and wraps ("$FFFFFFFF" is -1).
int StrToInt(std::string_view text);  // raises EConvertError
int StrToIntDef(std::string_view text, int defaultValue);
bool TryStrToInt(std::string_view text, int& value);
std::int64_t StrToInt64(std::string_view text);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue);
bool TryStrToInt64(std::string_view text, std::int64_t& value);

// Decimal point '.', optional exponent, blanks around the number allowed. A value too large
// for a double fails; one too small becomes 0.
double StrToFloat(std::string_view text);  // raises EConvertError
double StrToFloatDef(std::string_view text, double defaultValue);
bool TryStrToFloat(std::string_view text, double& value);

// An optionally signed run of decimal digits that fits in 64 bits; no blanks.
bool IsInteger(std::string_view text);
// A text that StrToFloat accepts.
bool IsNumeric(std::string_view text);

// ---- Comparison and case ----

int CompareStr(std::string_view a, std::string_view b);   // bytes, unsigned
int CompareText(std::string_view a, std::string_view b);  // ASCII letters folded to upper case
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool StartsText(std::string_view prefix, std::string_view text);
bool EndsText(std::string_view suffix, std::string_view text);

// ---- Trimming, emptiness, quoting ----

// Remove characters up to and including ' ' (controls and blanks).
std::string Trim(std::string_view text);
// The same as a view into text.
std::string_view TrimmedView(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// Empty once trimmed.
bool IsEmpty(std::string_view text);

// Encloses in quotes, doubling the quotes inside. The one way outside text enters a filter.
std::string QuotedStr(std::string_view text, char quote = '\'');
// Undoes QuotedStr on a text that starts with the quote; a text that is not a well-formed quoted
// string comes back unchanged.
std::string AnsiDequotedStr(std::string_view text, char quote);

// ---- Positions and pieces (1-based) ----

// Count bytes from index; an index below 1 counts as 1, a negative count as 0.
std::string Copy(std::string_view text, std::int64_t index, std::int64_t count);
std::string SubStr(std::string_view text, std::int64_t index, std::int64_t count);
std::string LeftStr(std::string_view text, std::int64_t count);
std::string RightStr(std::string_view text, std::int64_t count);
// The text with count bytes from start replaced by insert.
std::string Stuff(std::string_view text, std::int64_t start, std::int64_t count,
                  std::string_view insert);

// Position of sub in text searching from offset; 0 when absent or sub is empty.
std::size_t Pos(std::string_view sub, std::string_view text, std::size_t offset = 1);
std::size_t PosIgnoreCase(std::string_view sub, std::string_view text);
// Position of the n-th non-overlapping occurrence; 0 when there is none or n is 0.
std::size_t PosN(std::string_view sub, std::string_view text, std::size_t n);
// Position of the last occurrence; 0 when absent.
std::size_t RPos(std::string_view sub, std::string_view text);
std::size_t RPos(char c, std::string_view text);
// Non-overlapping occurrences; an empty sub occurs 0 times.
std::size_t Occurs(std::string_view sub, std::string_view text);
std::size_t Occurs(char c, std::string_view text);
inline std::size_t OccurrencesOf(std::string_view text, std::string_view sub) {
  return Occurs(sub, text);
}

// The n-th (from 1) delimiter-separated part; empty when there are fewer parts or n < 1.
std::string GetSubString(std::string_view text, std::string_view delimiter, int n);
std::string GetSubString(std::string_view text, char delimiter, int n);

// Every part between delimiters, in order: one part when the delimiter does not occur.
std::vector<std::string> SplitString(std::string_view text, char delimiter);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

// ---- Replacing ----

std::string StringReplace(std::string_view text, std::string_view oldPattern,
                          std::string_view newPattern, bool replaceAll, bool ignoreCase);
// Every occurrence, ignoring ASCII case.
std::string ReplaceText(std::string_view text, std::string_view oldPattern,
                        std::string_view newPattern);

// Number of characters (code points) of a UTF-8 text.
std::size_t WordCount(std::string_view text);

}  // namespace base
