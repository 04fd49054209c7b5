#pragma once

// Module 103 ("计算设置") without its widgets: the settings categories of a calculation-rule
// database, a category's settings as caption and value rows, the pairing of both sides' rows
// by caption, and the deviations from the library's standard settings.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBDatabase;
class IZEBTable;
class IZEBRecord;
}  // namespace zeb

namespace vpq {

inline constexpr char kCalcSettingCategory[] = "计算设置";
inline constexpr char kWallModulusCaption[] = "墙厚模数:";
inline constexpr char kFormPriorityCaption[] = "模板优先级:";
inline constexpr char kWallSettingsTable[] = "MXTWallCalcSettings";
inline constexpr char kOtherSettingsTable[] = "MXTOtherCalcSetting";
inline constexpr char kOverHighField[] = "OverHighStartCalcHeight";
inline constexpr char kOverHighEmptyText[] = "从底开始全部计算超高";

// One setting of one side.
struct TCalcSettingItem {
  std::int32_t Row = 0;  // 1 = first setting
  std::string Description;
  std::string Value;
  std::string FieldName;
  bool Matched = false;
};

// One row of the comparison grid.
struct TDisplaySettingItem {
  std::int32_t AuditIndex = -1;
  std::int32_t SubmitIndex = -1;
  std::string Description;
  std::string AuditValue;
  std::string SubmitValue;
};

struct TCalcSettingCategory {
  std::string Table;
  std::string Caption;
};

namespace VPQCalcSettings {

// The tab text of a category caption: with h its GBK length in bytes div 2, a caption with
// h <= 5 gets 6 - h spaces in front and 5 - h behind.
std::string PadCaption(const std::string& caption);
// No record, no field, or every field hidden by its "VisibleFlag" evaluated on the first
// record (a field without the flag is shown).
bool HasNoVisibleSetting(const zeb::IZEBTable& table);
// The tables of the database whose category is "计算设置" and which show a setting, in order,
// captions without "计算设置". A nil database lists nothing; a failure while listing raises
// "GetCalcSettingList Wrong.".
std::vector<TCalcSettingCategory> CategoriesOf(const zeb::IZEBDatabase* database);
// Whether a field is laid out as a row (no "VisibleFlag" whose text is "False").
bool FieldShown(const zeb::IZEBTable& table, int fieldIndex);
// The settings of a table's first record, in schema order.
std::vector<TCalcSettingItem> ReadItems(const zeb::IZEBTable& table);
// Pairs by caption (ASCII case ignored): A's rows in order, then the B rows left over.
std::vector<TDisplaySettingItem> PairItems(std::vector<TCalcSettingItem>& itemsA,
                                           std::vector<TCalcSettingItem>& itemsB);
// Whether a setting's value leaves the standard table's (first record, same field name).
bool DeviatesFromStandard(const zeb::IZEBTable& table, const std::string& fieldName,
                          const zeb::IZEBTable* standard);
// The first record's nested table of a field; nil when any part is missing.
std::shared_ptr<zeb::IZEBTable> NestedOf(const zeb::IZEBTable* table, const char* fieldName);

}  // namespace VPQCalcSettings

}  // namespace vpq
