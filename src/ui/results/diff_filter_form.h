#pragma once

// The logic of "设置过滤条件": keep the rows whose difference (量差) or amplitude (量差幅度)
// satisfies a comparison, at a level. The form edits the values of a table's quantity
// difference filter parameters; the amplitude is kept as a fraction and shown in percent.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vpq {

inline constexpr char kFilterFormCaption[] = "设置过滤条件";
inline constexpr char kFilterEnterNumber[] = "请输入数字。";
inline constexpr char kFilterNegativePercent[] = "百分比数值不能为负数。";
inline constexpr char kFilterEnterCondition[] = "请输入量差的过滤条件。";

// The fields of the difference filter parameters the form reads and writes.
struct TVPQDiffFilterValues {
  bool Active = false;
  std::uint8_t FilterKind = 0;  // 0 difference only, 1 amplitude only, 2 both offered
  bool DiffMode = true;
  double DiffValue = 0;
  std::uint8_t DiffOperator = 0;
  std::uint8_t DiffLevel = 1;
  bool DiffAbsolute = true;
  double AmpValue = 0;  // a fraction: 0.1 is 10 %
  std::uint8_t AmpOperator = 0;
  std::uint8_t AmpLevel = 1;
  bool AmpAbsolute = true;
};

// Any parameters object with these fields.
template <class TParams>
TVPQDiffFilterValues DiffFilterValuesOf(const TParams& p) {
  return {p.Active,       p.FilterKind, p.DiffMode,    p.DiffValue, p.DiffOperator, p.DiffLevel,
          p.DiffAbsolute, p.AmpValue,   p.AmpOperator, p.AmpLevel,  p.AmpAbsolute};
}
template <class TParams>
void ApplyDiffFilterValues(const TVPQDiffFilterValues& v, TParams& p) {
  p.Active = v.Active;
  p.DiffMode = v.DiffMode;
  p.DiffValue = v.DiffValue;
  p.DiffOperator = v.DiffOperator;
  p.DiffLevel = v.DiffLevel;
  p.DiffAbsolute = v.DiffAbsolute;
  p.AmpValue = v.AmpValue;
  p.AmpOperator = v.AmpOperator;
  p.AmpLevel = v.AmpLevel;
  p.AmpAbsolute = v.AmpAbsolute;
}

using TVPQCodedItems = std::vector<std::pair<std::string, std::uint8_t>>;

// What the form's controls show.
struct TVPQFilterFormState {
  std::string FilterQtyCaption;  // "本次过滤的工程量：" or "本次过滤的表格："
  std::string QtyName;           // the quantity or the table
  bool DiffEnabled = false, AmpEnabled = false;
  bool DiffChecked = true;  // the difference is the chosen condition, else the amplitude
  std::string DiffText, PercentText;
  bool Absolute = false;
  int DiffOperatorIndex = 0, AmpOperatorIndex = 0;
  TVPQCodedItems Levels;
  int LevelIndex = 0;
};

namespace VPQFilterForm {

// "大于" 0 ... "不等于" 5.
const TVPQCodedItems& Operators();
// tableKind: 0 element table, 1 bill table, 2 norm table.
TVPQFilterFormState Load(int tableKind, const std::string& qtyName,
                         const TVPQDiffFilterValues& values);
// The prompt for an edit's text when it is left, or "" when the text is accepted.
std::string CheckDiffText(const std::string& text);
std::string CheckPercentText(const std::string& text);
// The prompt that keeps the form open on OK, or "".
std::string CheckCommit(const TVPQFilterFormState& state);
// OK: the chosen condition's fields from the controls; the other condition's stay.
void WriteBack(const TVPQFilterFormState& state, TVPQDiffFilterValues& values);

}  // namespace VPQFilterForm

}  // namespace vpq
