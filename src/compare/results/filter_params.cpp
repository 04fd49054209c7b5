/*
 * Turns the settings of a quantity filter into the short condition text shown to the user.
 * GetDescription picks the difference or the amplitude settings by DiffMode, and FormatCondition
 * joins level, operator and value.
 */
#include "compare/results/filter_params.h"

#include <cmath>

#include "base/str_utils.h"

namespace vpq::results {

namespace {
const char* const kLevelWords[] = {"子目", "楼层", "构件", "图元"};
const char* const kOperatorTexts[] = {"> ", "< ", "= ", ">= ", "<= ", "<> "};
}  // namespace

// A field added to the class must be added here too, or copying the settings silently loses it.
void TVPQQtyDiffFilterParams::Assign(const TVPQQtyDiffFilterParams& source) {
  const auto kind = FilterKind;
  Active = source.Active;
  QtyID = source.QtyID;
  QtyColumn = source.QtyColumn;
  QtyName = source.QtyName;
  DiffMode = source.DiffMode;
  DiffValue = source.DiffValue;
  DiffAbsolute = source.DiffAbsolute;
  DiffOperator = source.DiffOperator;
  DiffLevel = source.DiffLevel;
  AmpValue = source.AmpValue;
  AmpAbsolute = source.AmpAbsolute;
  AmpLevel = source.AmpLevel;
  AmpOperator = source.AmpOperator;
  FilterKind = kind;
}

// Level 1, absolute, value -5 and operator 0 give "|楼层| > 5": the bars mark an absolute
// comparison, so the sign is dropped. A code outside the tables adds no text.
std::string TVPQQtyDiffFilterParams::FormatCondition(std::uint8_t level, bool absolute,
                                                     double value, std::uint8_t op) {
  std::string text = level < 4 ? kLevelWords[level] : "";
  if (absolute) text = "|" + text + "| ";
  text += op < 6 ? kOperatorTexts[op] : "";
  return text + base::FloatToStr(absolute ? std::fabs(value) : value);
}

std::string TVPQQtyDiffFilterParams::GetDescription() const {
  if (!Active) return "过滤";
  if (DiffMode) return FormatCondition(DiffLevel, DiffAbsolute, DiffValue, DiffOperator);
  return FormatCondition(AmpLevel, AmpAbsolute, AmpValue * 100, AmpOperator) + "%";
}

}  // namespace vpq::results
