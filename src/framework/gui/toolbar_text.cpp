/*
 * Cleans item captions for display and offers two string helpers, one for number formatting and
 * one for picking a field out of delimited text. The caption code works on UTF-8 bytes and uses
 * the length of a character's lead byte to step over the accelerator letter, while the field
 * lookup splits the text once or twice.
 */
#include "framework/gui/toolbar_text.h"

#include <vector>

#include "base/format.h"
#include "base/str_utils.h"

namespace orva {

namespace {

// Byte length of the UTF-8 character that begins with lead.
std::size_t CharLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // A continuation or malformed byte counts as one, so the result is never zero.
  return 1;
}

std::vector<std::string> Split(std::string_view text, std::string_view sep) {
  std::vector<std::string> parts;
  // An empty separator would be found at start each time without moving on, and the loop would not
  // end.
  if (sep.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      // The rest is added even when empty, so there is at least one part: "a||" split at "|" gives
      // "a", "", "".
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

}  // namespace

namespace TORVATrimTBItemCaptionOpr {

std::string TrimCaption(std::string_view caption) {
  std::string text(caption);
  // Walk the runs of '&' from the right; `end` is one past the part still to look at.
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t last = text.rfind('&', end - 1);
    if (last == std::string::npos) break;
    std::size_t first = last;
    while (first > 0 && text[first - 1] == '&') --first;
    const std::size_t run = last - first + 1;
    if (run % 2 == 0) {
      end = first;
      continue;
    }
    // The first '&' of an odd run is the mark.
    const std::size_t mark = first;
    const std::size_t next = mark + 1;
    const std::size_t nextLength = next < text.size() ? CharLength(text[next]) : 0;
    const std::size_t close = next + nextLength;
    if (mark > 0 && text[mark - 1] == '(' && nextLength > 0 && close < text.size() &&
        text[close] == ')') {
      // For "Save(&S)" the mark is 5 and close is 7, so 7 - 5 + 2 = 4 bytes go from index 4,
      // leaving "Save".
      text.erase(mark - 1, close - mark + 2);
      end = mark - 1;
    } else {
      text.erase(mark, 1);
      // Stopping at the mark keeps the rest of the run from being looked at again: "A&&&B" becomes
      // "A&&B" and stays so.
      end = mark;
    }
  }
  // Done after the marks are gone, so that "Save...(&S)" also ends in dots here and gives "Save".
  if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0)
    text.resize(text.size() - 3);
  return text;
}

}  // namespace TORVATrimTBItemCaptionOpr

namespace ORVAToolbarUtils {

std::string FormatFloatDigits(int digits, double value) {
  // Two digits give the mask "0.##". A negative count is taken as 0, as its cast to size_t would
  // be huge.
  return base::FormatFloat(
      "0." + std::string(static_cast<std::size_t>(digits > 0 ? digits : 0), '#'), value);
}

std::string GetSubField(std::string_view text, std::string_view sep, int index, int subIndex,
                        std::string_view subSep, bool whole) {
  const std::vector<std::string> parts = Split(text, sep);
  if (index < 1 || index > static_cast<int>(parts.size())) return {};
  std::string part = parts[static_cast<std::size_t>(index - 1)];
  if (subSep.empty() || whole) return part;
  if (part.empty()) return {};
  const std::vector<std::string> items = Split(part, subSep);
  // Split returns at least one item, so front() is valid. For the part "b;c" split at ";",
  // subIndex 1 gives "c" and subIndex 5 gives "b".
  if (subIndex < 0 || subIndex >= static_cast<int>(items.size())) return items.front();
  return items[static_cast<std::size_t>(subIndex)];
}

}  // namespace ORVAToolbarUtils

}  // namespace orva
