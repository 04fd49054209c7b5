#pragma once

// The two small rules behind the CAD dialogs that need no window: the drawing scale the user
// types as "x:y" when a drawing is imported, and the known layers the chooser of the
// supplementary-line layer offers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mxt {

inline constexpr char kMsgCadScaleTooSmall[] = "比例尺不能小于10:1";
inline constexpr char kMsgCadScaleTooLarge[] = "比例尺不能超过1:1000";
inline constexpr char kMsgCadScaleFormat[] = "比例尺格式应为'x:y', 其中x,y是正整数";

namespace MXTCadScale {

// The ratio y / x of "x:y": the first ":" splits, both parts must be integers (no blanks).
// Valid ratios lie in [0.1, 1000]; outside that, or when the text is no "x:y" of integers,
// message says why and the answer is not to be used. Integer parts of which one is not
// positive give the ratio -1 and the "too small" message.
double ParseScale(std::string_view text, std::string& message);

}  // namespace MXTCadScale

namespace MXTCadKnownLayers {

// The chooser's items in order ("轴线" … "桩标识").
const std::vector<std::string>& ItemCaptions();
// The layer type of an item: items 0 to 5 are types 1 to 6, items 6 to 14 types 9 to 17
// (types 7, 8 and 18 are not offered); 0 for an index that is no item.
std::uint8_t LayerTypeOfItem(int index);

}  // namespace MXTCadKnownLayers

}  // namespace mxt
