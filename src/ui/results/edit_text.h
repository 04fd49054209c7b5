#pragma once

// The confirmed values (审定值), remarks (备注) and attachment references (附件) the user
// enters in the bill and norm difference tables. Each editor stores the finished cell text
// into the row and into database "VPQ" of the comparison model, and keeps the tree
// consistent: a confirmed value on a row resets the rows below it to their audited
// quantities (their earlier values noted in their remarks) and turns the rows above it into
// sums. Confirmed values and remarks stay in the model's pending command for the table to
// log; attachment writes and the loads never enter the undo history.

#include <cstdint>
#include <string>
#include <vector>

#include "projects/lump_sum.h"
#include "ui/results/result_rows.h"

namespace grids {
class IGridControl;
}

namespace vpq {

class TVPQResultStore;

inline constexpr char kMsgBadConfirmValue[] = "请输入正确的工程量审定值。";
inline constexpr char kConfirmNoteMarker[] = "审定值:";
inline constexpr char kMergedNoteText[] = "合并后审定值修改为：";

namespace VPQEditText {

// An arithmetic entry evaluated: "" stays "", a formula becomes its value in the general
// number format, text the parser rejects stays as typed.
std::string EvalNumberText(const std::string& text);
// The remark with the entry holding marker replaced by marker + note (entries are separated
// by ";" only), or marker + note appended as a new entry.
std::string PutConfirmNote(const std::string& remark, const std::string& marker,
                           const std::string& note);

}  // namespace VPQEditText

enum class TVPQWorkTable : std::uint8_t { wtBill, wtNorm };

class TVPQWorkEditText {
 public:
  struct TColumns {
    std::int32_t Confirm;
    std::int32_t Remark;
    std::int32_t Attach;
  };
  static constexpr TColumns kBillColumns{9, 11, 14};
  static constexpr TColumns kNormColumns{8, 10, 13};

  TVPQWorkEditText(TVPQWorkTable kind, TVPQResultStore& store);
  virtual ~TVPQWorkEditText() = default;

  // Stores text for the row at grid row `row` (rows[row - FixedRows]) by column: a confirmed
  // value, a remark or an attachment reference; other columns are ignored. A confirmed
  // value that is neither empty nor a number is refused with kMsgBadConfirmValue.
  void SetConfirmValue(std::int32_t column, std::int32_t row, const grids::IGridControl& grid,
                       const std::vector<TVPQResultRow*>& rows, std::string text);
  // Copies the stored remarks (attachment references) into the rows and deletes the stored
  // rows whose key no row has. rowsByKey must hold every row of the result, shown or not.
  void LoadRemarks(const TVPQRowsByKey& rowsByKey);
  void LoadAttachments(const TVPQRowsByKey& rowsByKey);

  const TColumns& Columns() const { return FColumns; }

 private:
  void SetRowValue(TVPQResultRow& row, std::int32_t column, std::string text);
  void ResetItemChildren(TVPQResultRow& item);
  void ResetFloorChildren(TVPQResultRow& floor);
  void ResetRow(TVPQResultRow& row);
  void SumFloor(TVPQResultRow& floor);
  void SumInputMethod(TVPQResultRow& floor);
  void SetSum(TVPQResultRow& row, double sum);
  void ConfirmNote(TVPQResultRow& row, const std::string& note);
  void LoadKeyValues(const TVPQRowsByKey& rowsByKey, bool remarks);

  TVPQWorkTable FKind;
  TVPQResultStore& FStore;
  TColumns FColumns;
  std::string FConfirmTable, FRemarkTable, FAttachTable;
};

class TVPQBillEditText : public TVPQWorkEditText {
 public:
  explicit TVPQBillEditText(TVPQResultStore& store)
      : TVPQWorkEditText(TVPQWorkTable::wtBill, store) {}
};

class TVPQNormEditText : public TVPQWorkEditText {
 public:
  explicit TVPQNormEditText(TVPQResultStore& store)
      : TVPQWorkEditText(TVPQWorkTable::wtNorm, store) {}
};

}  // namespace vpq
