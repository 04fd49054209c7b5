/*
 * Parses a typed scale such as "1:100" into a ratio, and maps positions in a fixed caption list to
 * layer type codes.
 */
#include "cad/cad_scale.h"

#include "base/math_utils.h"
#include "base/str_utils.h"

namespace mxt {

namespace MXTCadScale {

double ParseScale(std::string_view text, std::string& message) {
  message.clear();
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    message = kMsgCadScaleFormat;
    return -1;
  }
  const std::string_view first = text.substr(0, colon);
  const std::string_view second = text.substr(colon + 1);
  if (!base::IsInteger(first) || !base::IsInteger(second)) {
    message = kMsgCadScaleFormat;
    return -1;
  }
  const double x = static_cast<double>(base::StrToInt64(first));
  const double y = static_cast<double>(base::StrToInt64(second));
  // Second number over first, so "1:100" gives 100; a zero or negative side gives -1, which then
  // reports as too small.
  const double ratio = x > 0 && y > 0 ? y / x : -1;
  if (ratio < 0.1 - base::kGeomTolerance)
    message = kMsgCadScaleTooSmall;
  else if (ratio > 1000 + base::kGeomTolerance)
    message = kMsgCadScaleTooLarge;
  // An out-of-range ratio is still returned, so only an empty message marks success.
  return ratio;
}

}  // namespace MXTCadScale

namespace MXTCadKnownLayers {

const std::vector<std::string>& ItemCaptions() {
  static const std::vector<std::string> captions = {
      "轴线",         "轴线标识",   "柱边线",     "柱标识", "混凝土墙边线",
      "砌块墙边线",   "门窗洞标识", "梁边线",     "梁标识", "独立基础边线",
      "独立基础标识", "桩承台边线", "桩承台标识", "桩边线", "桩标识"};
  return captions;
}

std::uint8_t LayerTypeOfItem(int index) {
  if (index < 0 || index >= static_cast<int>(ItemCaptions().size())) return 0;
  // Codes 7 and 8 are skipped: index 5 gives 6, index 6 gives 9. Reordering the captions would
  // shift their codes.
  return static_cast<std::uint8_t>(index <= 5 ? index + 1 : index + 3);
}

}  // namespace MXTCadKnownLayers

}  // namespace mxt
