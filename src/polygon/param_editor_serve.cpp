/*
 * Checks typed parameter text before an inner editor service does. The expression rule evaluates
 * the text, rounds the result and passes it on as plain number text through the base class, so the
 * inner check never gets the expression itself.
 */
#include "polygon/param_editor_serve.h"

#include <cmath>
#include <exception>

#include "base/math_parser.h"
#include "base/str_utils.h"
#include "model/core/common_utils.h"

namespace vde {

bool TEditorServeDecorator::CheckValue(std::int32_t itemID, const std::string& text,
                                       std::string& message) {
  message.clear();
  return FInner.CheckValue(itemID, text, message);
}

bool TEditorServeNumExprDecorator::CheckValue(std::int32_t itemID, const std::string& text,
                                              std::string& message) {
  // Set before parsing, so a refused expression already has its message; the base check clears it
  // once a number goes through.
  message = "请输入数值或数值表达式！";
  double value = 0;
  try {
    // Names have no meaning here: the evaluator knows none, so any letters are refused.
    base::TMathParser parser;
    if (!parser.Parse(text) || !std::isfinite(parser.Value())) return false;
    value = parser.Value();
  } catch (const std::exception&) {
    message = "字符串非法";
    return false;
  }
  // Counts ten-thousandths: 1.23456 is about 12345.6 of them, rounded to 12346, which gives
  // 1.2346.
  const double rounded =
      static_cast<double>(mxt::MXTCommonUtils::RoundHalfAway(value / 0.0001)) * 0.0001;
  return TEditorServeDecorator::CheckValue(itemID, base::FloatToStr(rounded), message);
}

}  // namespace vde
