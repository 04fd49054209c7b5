#include "query/yol_macro_ref.h"

#include "base/format.h"
#include "base/str_utils.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"

namespace query {

bool SplitMacroRef(std::string_view text, std::string& name, std::string& condition, int position,
                   int& aggregate) {
  std::size_t open = text.find('[');
  std::size_t close = text.rfind(']');
  if (open == std::string_view::npos || open == 0 || close == std::string_view::npos ||
      close < open)
    return false;
  std::string macro;
  if (close + 1 < text.size()) {
    if (text[close + 1] != '.') return false;
    macro = base::Trim(text.substr(close + 2));
  }
  condition = base::Trim(text.substr(open + 1, close - open - 1));
  name = base::Trim(text.substr(0, open));
  if (macro.empty()) {
    aggregate = 0;
  } else {
    aggregate = YOLKeywords::AggregateKindIndex(macro);
    if (aggregate < 0)
      throw EYOLException(base::Format("非法的条件宏统计类型[%s]", {macro}), position);
  }
  return true;
}

}  // namespace query
