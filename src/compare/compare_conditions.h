#pragma once

// The property compare conditions of a new comparison: for each element type the rows of its
// property-grid layout become condition rows, compared or not by the system defaults.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zeb {
class IZEBModel;
}

namespace vpq {

inline constexpr char kMsgConditionsFailed[] = "生成属性设置对比条件数据表失败";

// One row of a property-grid layout: the caption of its first cell, the field of its second.
struct TVPQGridRow {
  std::string Caption;
  std::string FieldName;
};
// The layout rows of an element type by its code; empty for a type without a layout.
using TVPQGridRows = std::function<std::vector<TVPQGridRow>(const std::string& code)>;

// A cell caption as a condition name: an IIF expression gives its quoted alternatives joined
// by "/", a "=" expression its text without quotes, anything else itself.
std::string ConditionCaption(std::string_view text);

// Fills Business.ElementPropertyCompareCondition when it has no rows; the layout's first row
// (its heading) is skipped. Any failure raises kMsgConditionsFailed. Answers whether rows
// were added.
bool FillCompareConditions(zeb::IZEBModel& model, const zeb::IZEBModel& sysModel,
                           const TVPQGridRows& layouts);

}  // namespace vpq
