#pragma once

// Condition macros: Name[Condition].Macro stands for a statistic over the rows of a table
// that satisfy a condition (Length[Floor = 1].Sum). Name[Condition] alone is the macro
// without a statistic.

#include <string>
#include <string_view>

namespace query {

// Splits text into the field name, the condition between the first "[" and the last "]"
// and the index of the statistic in kYOLAggregateKinds (0 for none). Answers false for a
// text that is no macro; raises EYOLException "非法的条件宏统计类型[%s]" at position for an
// unknown statistic.
bool SplitMacroRef(std::string_view text, std::string& name, std::string& condition, int position,
                   int& aggregate);

}  // namespace query
