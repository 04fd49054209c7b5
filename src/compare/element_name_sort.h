#pragma once

// The order in which result grids list element names (KZ1, KZ-2, KL10(2), Q1（甲）): digit
// runs by value, the stems 甲 乙 丙 丁 戊 in their traditional order, ASCII and full-width
// parentheses alike, separators only as a last tie-break, empty names last. Names are
// compared as their GBK bytes, so "L(1)" (4 bytes) comes before "L（1）" (6 bytes).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vpq {

class TORVAPQElementNameSort {
 public:
  // Orders two rows by a pair of names each (side A's and side B's name of an element): the
  // first pair decides unless it is equal, or unless exactly one of the second pair is empty
  // while both of the first pair are named.
  static std::int32_t CompareNamePairs(std::string_view nameA1, std::string_view nameB1,
                                       std::string_view nameA2, std::string_view nameB2);
  // Compare, with an empty name after every other one.
  static std::int32_t CompareNames(std::string_view a, std::string_view b);
  // -1, 0 or 1 in natural order. Digit runs of any length compare by value.
  static std::int32_t Compare(std::string_view a, std::string_view b);
  // The tokens of a name (UTF-8): digit runs, single characters, and a blank between a
  // character that is no separator and a following digit.
  static std::vector<std::string> Tokenize(std::string_view name);
};

}  // namespace vpq
