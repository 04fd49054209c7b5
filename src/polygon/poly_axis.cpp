/*
 * Turns two spacing texts into lists of grid spacings. Validate empties both member lists, refuses
 * an empty text and parses X before Y, so the first fault found gives the message. GetSpacings
 * validates afresh on each call and copies the lists only on success. ParseList unifies the
 * separators and gives each item to ParseItemAxis, which expands a spacing by its count.
 */
#include "polygon/poly_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/format.h"

namespace vde {

namespace {

constexpr char kAxisSpacingMessage[] = "非法的间距，请输入实数，总尺寸不能大于[10000*10000]";
constexpr char kAxisCountMessage[] = "非法的重复数，请输入整数，最多允许[%d*%d]条网格";

// The search resumes behind the inserted text, so the two strings may differ in length and a
// replacement is not searched again.
void ReplaceAllAxis(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

bool IsDigitsAndDotsAxis(std::string_view text) {
  for (char c : text)
    if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::string CountMessageAxis() {
  return base::Format(kAxisCountMessage, {kPolyAxisMaxCount, kPolyAxisMaxCount});
}

// Appends only after both parts are accepted. "100*3" adds 100 three times; "100" has no star, so
// its count is taken as 1.
bool ParseItemAxis(std::string_view item, std::vector<double>& spacings, std::string& message) {
  const std::size_t star = item.find('*');
  const std::string_view spacingText = star == std::string_view::npos ? item : item.substr(0, star);
  const std::string_view countText =
      star == std::string_view::npos ? std::string_view("1") : item.substr(star + 1);
  if (spacingText.empty()) {
    message = kAxisSpacingMessage;
    return false;
  }
  if (countText.empty()) {
    message = CountMessageAxis();
    return false;
  }
  // Keeps out signs, blanks, exponents and words such as "inf", which strtod would accept.
  if (!IsDigitsAndDotsAxis(spacingText)) {
    message = kAxisSpacingMessage;
    return false;
  }
  // Digits and dots may still be no number ("." or "1.2.3").
  const std::string spacingCopy(spacingText);
  char* end = nullptr;
  const double value = std::strtod(spacingCopy.c_str(), &end);
  // The end pointer shows whether the whole text was used. A digit string too long for a double
  // becomes infinity and is refused too.
  if (end != spacingCopy.c_str() + spacingCopy.size() || !std::isfinite(value)) {
    message = kAxisSpacingMessage;
    return false;
  }
  // The count: an integer of at most 80; a dot makes it no integer.
  bool countOk = true;
  int count = 0;
  for (char c : countText) {
    if (c < '0' || c > '9') {
      countOk = false;
      break;
    }
    // Clamping to 81 keeps a long digit string from overflowing int and still marks it as too
    // many: "999" runs through 9, 81, 81.
    count = std::min(count * 10 + (c - '0'), kPolyAxisMaxCount + 1);
  }
  if (!countOk || count > kPolyAxisMaxCount) {
    message = CountMessageAxis();
    return false;
  }
  const double rounded = std::round(value * 10000) / 10000;
  spacings.insert(spacings.end(), static_cast<std::size_t>(count), rounded);
  return true;
}

}  // namespace

TPolyAxisData::TPolyAxisData(std::string horzText, std::string vertText)
    : FHorzText(std::move(horzText)), FVertText(std::move(vertText)) {}

bool TPolyAxisData::ParseList(std::string_view text, std::vector<double>& spacings,
                              std::string& message) {
  std::string list(text);
  ReplaceAllAxis(list, "，", ",");
  ReplaceAllAxis(list, "×", "*");
  // The closing comma lets the loop treat the last item like the others. A text that already ends
  // in one gets no second, so "100,200," is valid, while "100,,200" fails on its empty item.
  if (list.empty() || list.back() != ',') list += ',';
  spacings.clear();
  std::size_t start = 0;
  for (std::size_t comma = list.find(','); comma != std::string::npos;
       comma = list.find(',', start)) {
    // On failure the items before the faulty one stay in spacings, so the list is only usable
    // after a true result.
    if (!ParseItemAxis(std::string_view(list).substr(start, comma - start), spacings, message))
      return false;
    start = comma + 1;
  }
  return true;
}

bool TPolyAxisData::CheckText(bool horizontal, std::string& message) {
  std::vector<double>& spacings = horizontal ? FHorzSpacings : FVertSpacings;
  if (!ParseList(horizontal ? FHorzText : FVertText, spacings, message)) return false;
  for (double s : spacings) {
    if (s > kPolyAxisMaxSpacing) {
      message = horizontal ? "水平间距必须小于20000" : "垂直间距必须小于20000";
      return false;
    }
  }
  return true;
}

bool TPolyAxisData::Validate(std::string& message) {
  message.clear();
  // Cleared here as well, because the early returns below skip ParseList and would leave an
  // earlier run's values.
  FHorzSpacings.clear();
  FVertSpacings.clear();
  if (FHorzText.empty()) {
    message = "水平方向间距未定义";
    return false;
  }
  if (FVertText.empty()) {
    message = "垂直方向间距未定义";
    return false;
  }
  // When X fails, Y is not parsed, so the message about X is not overwritten.
  return CheckText(true, message) && CheckText(false, message);
}

bool TPolyAxisData::GetSpacings(std::vector<double>& horz, std::vector<double>& vert) {
  std::string message;
  if (!Validate(message)) return false;
  horz = FHorzSpacings;
  vert = FVertSpacings;
  return true;
}

}  // namespace vde
