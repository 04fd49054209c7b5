/*
 * Handles entries and mark colours in the element-type report grid, whose rows stand for a type,
 * its floors, their elements and drawn elements. Each change has to reach three places: the record
 * in memory, the result store and the provider's cells. TVPQEditText::SetConfirmValue sorts an
 * entry by column and hands a confirmed value to TConfirmEdit, which resets the groups below and
 * sums the groups above. TVPQMarkColor::SetMarkColor colours the selected quantities or whole
 * rows. Quantities take five columns each from column 4, and the last two columns hold remark and
 * attachment.
 */
#include "ui/results/ent_entries.h"

#include <algorithm>
#include <type_traits>

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "compare/results/result_store.h"
#include "ui/grids/grid_control.h"
#include "ui/results/edit_text.h"
#include "ui/results/ent_row_groups.h"
#include "ui/results/mark_color.h"

namespace vpq {

using namespace results;

namespace {

constexpr char kConfirmTable[] = "ElementConfirm";
constexpr char kRemarkTable[] = "EntTypeRemark";
constexpr char kAttachTable[] = "EntTypeAttach";
constexpr char kMarkTable[] = "ElementMark";
constexpr char kAttachedText[] = "附加文件";

// The confirmed-value edit of one quantity: its code and grid column.
struct TQtyCell {
  std::string Code;
  std::int32_t Col;
};

// Spreads one quantity's confirmed value through type, floors and elements. It is made for a
// single edit and keeps references to the store and the provider, so it must not outlive them.
class TConfirmEdit {
 public:
  TConfirmEdit(TVPQResultStore& store, TVPQEntReportQtyGridProvider& provider, TQtyCell cell)
      : FStore(store), FProvider(provider), FCell(std::move(cell)) {}

  // A reset group's records of the quantity return to their audited quantities; the
  // earlier confirmed value goes into the group's remark.
  template <class G>
  void Reset(G& group) {
    for (const auto& record : group.Records) {
      if (!base::SameText(record->Rec.QtyKey, FCell.Code) || !record->Rec.IsConfirmed) continue;
      // Formatted before the next line overwrites the value it records.
      const std::string note = VPQCommon::FormatQty(record->Rec.ConfirmedQty);
      record->Rec.ConfirmedQty = record->Rec.AuditQty;
      record->Rec.IsConfirmed = false;
      FStore.DeleteConfirmRow(kConfirmTable, record->Rec.ConfirmKey);
      const std::int32_t row = FProvider.IndexOfRowObject(&group);
      // A group without a grid row has no cells to update, but its record, stored value and remark
      // still change.
      if (row >= 0) {
        FProvider.SetCellFlag(row, FCell.Col, 0);
        FProvider.SetCellText(row, FCell.Col, VPQCommon::FormatQty(record->Rec.AuditQty));
      }
      Note(group, row, record->Rec.QtyName, note);
    }
  }

  void ResetFloors(TVPQEntTypeCompareReportQtys& type) {
    for (auto& floor : type.Children) {
      Reset(*floor);
      ResetElements(*floor);
    }
  }
  void ResetElements(TVPQFloorCompareReportQtys& floor) {
    for (auto& element : floor.Children) Reset(*element);
  }

  void SumElementsIntoFloor(TVPQFloorCompareReportQtys& floor) {
    if (auto* record = floor.Records.Find(FCell.Code)) {
      // Kept for the note, because the sum is about to replace it.
      const double typed = record->Rec.ConfirmedQty;
      record->Rec.ConfirmedQty = SumOfChildren(floor.Children);
      // Marked as confirmed so that a later edit on the type finds this floor in Reset and returns
      // it to its audited quantity; Reset passes over unconfirmed records.
      record->Rec.IsConfirmed = true;
      const std::int32_t row = FProvider.IndexOfRowObject(&floor);
      ShowSum(row, record->Rec.ConfirmedQty);
      // The result tells whether a stored entry existed. Only then was the old value typed rather
      // than summed, and worth a note.
      if (FStore.DeleteConfirmRow(kConfirmTable, record->Rec.ConfirmKey))
        NoteReplacedValue(floor, row, record->Rec, typed);
    }
    // Stands outside the block and after it: the type is summed even if this floor lacks the
    // quantity, and it reads the floor's new value.
    if (floor.Owner) SumFloorsIntoType(*floor.Owner);
  }

  void SumFloorsIntoType(TVPQEntTypeCompareReportQtys& type) {
    auto* record = type.Records.Find(FCell.Code);
    if (!record) return;
    const double typed = record->Rec.ConfirmedQty;
    record->Rec.ConfirmedQty = SumOfChildren(type.Children);
    record->Rec.IsConfirmed = false;
    // The type's own row is the first one below the fixed rows.
    const std::int32_t row = FProvider.GetFixedRowCount();
    ShowSum(row, record->Rec.ConfirmedQty);
    if (FStore.DeleteConfirmRow(kConfirmTable, record->Rec.ConfirmKey))
      NoteReplacedValue(type, row, record->Rec, typed);
  }

 private:
  // A value the user typed on a floor or type row gives way to the sum of the rows below it;
  // like the values a reset overrides, it stays readable in the row's remark.
  template <class G, class R>
  void NoteReplacedValue(G& group, std::int32_t row, const R& rec, double typed) {
    const std::string note = VPQCommon::FormatQty(typed);
    // Nothing is noted when the sum reads the same as the typed value.
    if (note != VPQCommon::FormatQty(rec.ConfirmedQty)) Note(group, row, rec.QtyName, note);
  }
  template <class G>
  void Note(G& group, std::int32_t row, const std::string& qtyName, const std::string& note) {
    auto* first = group.GetFirstRecord();
    // The marker includes the quantity's name, so one remark can hold a separate note per
    // quantity, such as "审定值(X):5;审定值(Y):7".
    first->Rec.Remark =
        VPQEditText::PutConfirmNote(first->Rec.Remark, "审定值(" + qtyName + "):", note);
    // A type row is keyed by its first record, as the grid keys it.
    std::string key;
    if constexpr (std::is_same_v<G, TVPQEntTypeCompareReportQtys>)
      key = first->Rec.Key;
    else
      key = group.GetKey();
    FStore.SetKeyValueRow(kRemarkTable, "RemarkKey", key, "RemarkValue", first->Rec.Remark, false);
    if (row >= 0) FProvider.SetCellText(row, FProvider.GetColCount() - 2, first->Rec.Remark);
  }

  template <class C>
  double SumOfChildren(const C& children) const {
    double sum = 0;
    // A child without this quantity adds nothing.
    for (const auto& child : children)
      if (const auto* record = child->Records.Find(FCell.Code)) sum += record->Rec.ConfirmedQty;
    return sum;
  }
  void ShowSum(std::int32_t row, double sum) {
    if (row < 0) return;
    FProvider.SetCellText(row, FCell.Col, VPQCommon::FormatQty(sum));
    FProvider.SetCellFlag(row, FCell.Col, 0);
  }

  TVPQResultStore& FStore;
  TVPQEntReportQtyGridProvider& FProvider;
  TQtyCell FCell;
};

}  // namespace

namespace VPQEditText {

bool IsEditableQtyCol(std::int32_t col, const grids::IGridControl& grid) {
  // The last column of each block of five passes: 8, 13, 18 and so on. Column 3 fits the remainder
  // too, hence the lower bound.
  return col > 3 && col < grid.ColCount() - 2 && (col + 1) % 5 == 4;
}

}  // namespace VPQEditText

void TVPQEditText::SetConfirmValue(std::int32_t col, std::int32_t row,
                                   const grids::IGridControl& grid,
                                   TVPQEntReportQtyGridProvider& provider, std::string text) {
  const std::int32_t remarkCol = grid.ColCount() - 2, attachCol = grid.ColCount() - 1;
  const bool confirmCol = VPQEditText::IsEditableQtyCol(col, grid);
  if (!confirmCol && col != remarkCol && col != attachCol) return;
  // Limited to confirmed values, so a remark typed as "1+2" stays as it is.
  if (confirmCol) text = VPQEditText::EvalNumberText(text);
  if (row < 3) return;
  const std::string key = provider.GetRowKey(row);
  // The visitor gets the group in its own type, and the if constexpr branches below choose what
  // applies to a type, floor, element or drawn element.
  VisitRowGroup(provider, row, [&](auto& group) {
    using G = std::decay_t<decltype(group)>;
    auto* first = group.GetFirstRecord();
    if (first == nullptr) return;
    if (col == remarkCol) {
      first->Rec.Remark = text;
      FStore.SetKeyValueRow(kRemarkTable, "RemarkKey", key, "RemarkValue", text, false);
      provider.SetCellText(row, col, text);
      return;
    }
    if (col == attachCol) {
      first->Attachment = text;
      FStore.SetKeyValueRow(kAttachTable, "AttachKey", key, "AttachValue", text, false);
      FStore.DropPending();
      FStore.SetModified();
      // The cell shows a fixed text; the reference itself is kept in the first record and the
      // store.
      provider.SetCellText(row, col, text.empty() ? "" : kAttachedText);
      return;
    }
    // Drawn elements take no confirmed value.
    if constexpr (!std::is_same_v<G, TVPQEDOCompareReportQtys>) {
      if (!text.empty() && !base::IsNumeric(text)) {
        base::ShowPrompt(kMsgBadConfirmValue);
        return;
      }
      auto found = std::find_if(group.Records.begin(), group.Records.end(), [&](const auto& r) {
        const std::int32_t qtyCol = provider.GetQtyColumn(r->Rec.QtyKey);
        // GetQtyColumn gives the first column of a quantity's block, so a quantity at column 4 is
        // edited in column 8.
        return qtyCol >= 0 && qtyCol + 4 == col;
      });
      if (found == group.Records.end()) return;
      auto& record = **found;
      const std::string audited = VPQCommon::FormatQty(record.Rec.AuditQty);
      // Clearing the cell and typing the audited quantity mean the same: the stored entry goes and
      // the audited text is shown.
      if (text.empty() || text == audited) {
        FStore.DeleteConfirmRow(kConfirmTable, record.Rec.ConfirmKey);
        text = audited;
      }
      double value = 0;
      base::TryStrToFloat(text, value);
      // Must be set before the edit runs, because the sums read it from this record.
      record.Rec.ConfirmedQty = value;
      record.Rec.IsConfirmed = text != audited;
      TConfirmEdit edit(FStore, provider, {record.Rec.QtyKey, col});
      // A type passes its change down to floors and elements, a floor both up to the type and down
      // to its elements, and an element up to the floor and from there to the type.
      if constexpr (std::is_same_v<G, TVPQEntTypeCompareReportQtys>) {
        edit.ResetFloors(group);
      } else if constexpr (std::is_same_v<G, TVPQFloorCompareReportQtys>) {
        if (group.Owner) edit.SumFloorsIntoType(*group.Owner);
        edit.ResetElements(group);
      } else if (group.Owner) {
        edit.SumElementsIntoFloor(*group.Owner);
      }
      provider.SetCellText(row, col, text);
      if (text == audited) {
        provider.SetCellFlag(row, col, 0);
      } else {
        if (!record.Rec.ConfirmKey.empty())
          FStore.StoreConfirmRow(kConfirmTable, record.Rec.ConfirmKey, text);
        // Flag 1 marks a confirmed value that differs from the audited one; the resets and sums
        // set it back to 0.
        provider.SetCellFlag(row, col, 1);
      }
    }
  });
}

void TVPQMarkColor::SetMarkColor(std::int32_t color, const std::string& entTypeName,
                                 TVPQEntReportQtyGridProvider& provider) {
  // Logs earlier pending writes first, so that they do not mix with the colour change logged at
  // the end.
  FStore.LogPendingQuietly();
  const std::vector<std::int32_t> rows = VPQMarkColor::SelectedRows(FGrid);
  std::vector<std::int32_t> cols;
  const auto& selections = FGrid.Selections();
  for (int i = 0; i < selections.Count(); ++i) {
    const auto& rect = selections.Item(i).Rect;
    for (std::int32_t col = std::max(rect.Left, 0);
         col <= std::min(rect.Right, FGrid.ColCount() - 1); ++col)
      cols.push_back(col);
  }
  // Sorted because only the two ends are used below: the leftmost and the rightmost selected
  // column.
  std::sort(cols.begin(), cols.end());
  const std::int32_t colCount = FGrid.ColCount();
  auto mark = [&](auto& record) {
    record.Rec.MarkColor = color;
    FStore.WriteMarkRow(kMarkTable, record.Rec.RowKey, color, entTypeName);
  };
  if (!rows.empty() && !cols.empty()) {
    // False when the selection lies wholly in the leading columns or wholly in the last two; the
    // whole row is then coloured.
    const bool qtyCells = cols.back() > 3 && cols.front() < colCount - 2;
    // Rounds down to the start of a block: column 10 gives 4 + 5 * 1 = 9, and a selection starting
    // at column 2 is raised to 4.
    const std::int32_t firstStart = 4 + 5 * ((std::max(cols.front(), 4) - 4) / 5);
    // Held below the last two columns: with 16 columns and a selection up to 15, column 13 is used
    // and gives the block start 9.
    const std::int32_t lastStart = 4 + 5 * ((std::min(cols.back(), colCount - 3) - 4) / 5);
    for (std::int32_t row : rows) {
      if (row < provider.GetFixedRowCount()) continue;
      VisitRowGroup(provider, row, [&](auto& group) {
        using G = std::decay_t<decltype(group)>;
        if (!qtyCells) {
          if (auto* first = group.GetFirstRecord()) mark(*first);
          for (const auto& record : group.Records) mark(*record);
          return;
        }
        auto inRange = [&](const auto& record) {
          const std::int32_t col = provider.GetQtyColumn(record.Rec.QtyKey);
          // A quantity is marked when its block starts within the range, so selecting one cell of
          // a block marks the quantity as a whole.
          return col >= firstStart && col <= lastStart;
        };
        if constexpr (std::is_same_v<G, TVPQEntTypeCompareReportQtys>) {
          for (auto* record : group.GetSortedRecords())
            if (inRange(*record)) mark(*record);
        } else {
          for (const auto& record : group.Records)
            if (inRange(*record)) mark(*record);
        }
      });
      const std::int32_t from = qtyCells ? firstStart : 1;
      // The 4 added reaches the last column of the final block, so the painted cells match the
      // marked records.
      const std::int32_t to = qtyCells ? lastStart + 4 : colCount - 1;
      for (std::int32_t col = from; col <= to; ++col) provider.SetCellColor(row, col, color);
    }
  }
  FGrid.Repaint();
  // A colour without a name is logged as an empty text.
  FStore.LogChange(kMarkField, kMarkFromText, VPQMarkColor::GetColorName(color).value_or(""));
}

}  // namespace vpq
