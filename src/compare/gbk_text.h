#pragma once

// Character boundaries in 8-bit GBK text. Our converters write GB18030, so besides single
// bytes and the two-byte characters (a lead byte 0x81..0xFE and its trail byte) a character
// GBK lacks takes four bytes: lead, digit, lead, digit.

#include <cstddef>
#include <string_view>

namespace vpq::detail {

inline bool IsGbkLeadByte(unsigned char c) noexcept {
  return c >= 0x81 && c <= 0xFE;
}

// The bytes of the character that starts at pos (1, 2 or 4); a lead byte at the end of the
// text counts as one byte.
inline std::size_t GbkCharLength(std::string_view text, std::size_t pos) noexcept {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (!IsGbkLeadByte(at(pos)) || pos + 1 >= text.size()) return 1;
  const unsigned char second = at(pos + 1);
  if (second >= '0' && second <= '9') return pos + 3 < text.size() ? 4 : 1;
  return 2;
}

}  // namespace vpq::detail
