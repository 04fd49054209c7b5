/*
 * Carries filter values into the state of the filter dialog and back. Load fills the state, the
 * Check functions return a prompt or an empty string for what was typed, and WriteBack stores the
 * condition that was chosen. Lists are held by position in the state but by code in the values,
 * and the amplitude is multiplied by 100 on the way in and divided by 100 on the way out.
 */
#include "ui/results/diff_filter_form.h"

#include "base/str_utils.h"

namespace vpq::VPQFilterForm {

const TVPQCodedItems& Operators() {
  static const TVPQCodedItems items = {{"大于", 0},     {"小于", 1},     {"等于", 2},
                                       {"大于等于", 3}, {"小于等于", 4}, {"不等于", 5}};
  return items;
}

namespace {

int OperatorIndex(std::uint8_t code) {
  const auto& items = Operators();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].second == code) return static_cast<int>(i);
  // A code outside the list shows the first operator.
  return 0;
}

}  // namespace

TVPQFilterFormState Load(int tableKind, const std::string& qtyName, const TVPQDiffFilterValues& v) {
  TVPQFilterFormState s;
  if (tableKind == 0) {
    s.FilterQtyCaption = "本次过滤的工程量：";
    s.QtyName = qtyName;
  } else {
    s.FilterQtyCaption = "本次过滤的表格：";
    s.QtyName = tableKind == 1 ? "清单差异表" : "定额差异表";
  }
  s.DiffEnabled = v.FilterKind == 0 || v.FilterKind == 2;
  s.AmpEnabled = v.FilterKind == 1 || v.FilterKind == 2;
  if (v.FilterKind == 0) {
    s.DiffChecked = true;
    s.DiffText = base::FloatToStr(v.DiffValue);
    s.Absolute = v.DiffAbsolute;
  } else if (v.FilterKind == 1) {
    s.DiffChecked = false;
    s.PercentText = base::FloatToStr(v.AmpValue * 100);
    s.Absolute = v.AmpAbsolute;
  } else {
    s.DiffChecked = v.DiffMode;
    s.DiffText = base::FloatToStr(v.DiffValue);
    s.PercentText = base::FloatToStr(v.AmpValue * 100);
    // There is one check box for two stored flags, so it shows the flag of the chosen condition.
    s.Absolute = s.DiffChecked ? v.DiffAbsolute : v.AmpAbsolute;
  }
  s.DiffOperatorIndex = OperatorIndex(v.DiffOperator);
  s.AmpOperatorIndex = OperatorIndex(v.AmpOperator);
  const std::uint8_t level = s.DiffChecked ? v.DiffLevel : v.AmpLevel;
  if (tableKind == 0) {
    s.Levels = {{"楼层", 1}, {"构件", 2}, {"图元", 3}};
    // Codes start at 1 in this list, so level 3 sits at position 2; level 0 also lands on the
    // first entry.
    s.LevelIndex = level > 1 ? level - 1 : 0;
  } else {
    s.Levels = {{"子目", 0}, {"楼层", 1}, {"构件", 2}, {"图元", 3}};
    s.LevelIndex = level;
  }
  // A level beyond the list selects nothing, and WriteBack then keeps the stored level.
  if (s.LevelIndex >= static_cast<int>(s.Levels.size())) s.LevelIndex = -1;
  return s;
}

std::string CheckDiffText(const std::string& text) {
  return text.empty() || base::IsNumeric(text) ? std::string() : kFilterEnterNumber;
}

std::string CheckPercentText(const std::string& text) {
  // An empty edit may be left; CheckCommit asks for the text if its condition is the chosen one.
  if (text.empty()) return {};
  if (!base::IsNumeric(text)) return kFilterEnterNumber;
  return base::StrToFloat(text) < 0 ? kFilterNegativePercent : std::string();
}

std::string CheckCommit(const TVPQFilterFormState& s) {
  return (s.DiffChecked ? s.DiffText : s.PercentText).empty() ? kFilterEnterCondition
                                                              : std::string();
}

void WriteBack(const TVPQFilterFormState& s, TVPQDiffFilterValues& v) {
  v.Active = true;
  v.DiffMode = s.DiffChecked;
  const bool levelChosen = s.LevelIndex >= 0 && s.LevelIndex < static_cast<int>(s.Levels.size());
  const auto& ops = Operators();
  if (s.DiffChecked) {
    // The entry's code is stored, not its position: position 0 means 1 for the element table and 0
    // for the others.
    if (levelChosen) v.DiffLevel = s.Levels[s.LevelIndex].second;
    v.DiffAbsolute = s.Absolute;
    if (s.DiffOperatorIndex >= 0 && s.DiffOperatorIndex < static_cast<int>(ops.size()))
      v.DiffOperator = ops[s.DiffOperatorIndex].second;
    v.DiffValue = base::StrToFloatDef(s.DiffText, 0);
  } else {
    if (levelChosen) v.AmpLevel = s.Levels[s.LevelIndex].second;
    v.AmpAbsolute = s.Absolute;
    if (s.AmpOperatorIndex >= 0 && s.AmpOperatorIndex < static_cast<int>(ops.size()))
      v.AmpOperator = ops[s.AmpOperatorIndex].second;
    // "10" is stored as 0.1; text that is not a number becomes 0.
    v.AmpValue = base::StrToFloatDef(s.PercentText, 0) / 100;
  }
}

}  // namespace vpq::VPQFilterForm
