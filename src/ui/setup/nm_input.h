#pragma once

// The table-input work items of a takeoff project as the "查看表格输入" window lists them:
// one row per bill or norm item of every element without drawing, with the user's remark,
// which the comparison model keeps under a key made of the row's texts.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
}
namespace vpq {
class TVPQResultStore;
}

namespace setup {

inline constexpr char kNMInputRemarkTable[] = "NMInputRemark";
inline constexpr char kMsgNoWorkLibrary[] = "无做法库";
inline constexpr char kNMInputRemarkField[] = "单构件输入";

// Key, floor, element type, amount, element name, code, kind, item name, unit, expression,
// quantity, total, trade, remark.
enum TNMInputCol : int {
  nmKey = 0,
  nmFloor,
  nmType,
  nmAmount,
  nmElement,
  nmCode,
  nmKind,
  nmItem,
  nmUnit,
  nmExpr,
  nmQty,
  nmTotal,
  nmTrade,
  nmRemark,
  nmColCount
};
using TNMInputRecord = std::array<std::string, nmColCount>;

// The side's work library from its ProjInfo rules: 0 bill, 1 norm, 2 both. False (mode
// untouched) when neither rule is set.
bool ReadNMInputMode(const zeb::IZEBModel& model, std::uint8_t& mode);
// The items of the side by floor; bill items for modes 0 and 2, norm items for mode 1.
std::vector<TNMInputRecord> ReadNMInputRecords(const zeb::IZEBModel& model, std::uint8_t mode,
                                               bool sideA);
// Item, code, type, floor and element name, the side (-1 audited, 0 submitted) and the kind
// (-1 bill, 0 norm) as comma-delimited text, every "'" written "^$".
std::string NMInputRemarkKey(const TNMInputRecord& record, bool sideA, bool bill);
// Fills the remark column from the comparison model; a key with several rows stays empty.
void ReadNMInputRemarks(const zeb::IZEBModel& comparison, std::vector<TNMInputRecord>& records);
// Writes the remark (nothing when the key has several rows) and logs it for undo.
void SaveNMInputRemark(vpq::TVPQResultStore& store, TNMInputRecord& record,
                       const std::string& text);

}  // namespace setup
