/*
 * Stores what the user enters in the bill and norm result tables and carries a confirmed value
 * through the row tree. SetConfirmValue finds the row and SetRowValue acts by column, changing
 * both the row in memory and its stored copy. For a confirmed value, the Reset methods work
 * downwards to the audited quantities and the Sum methods upwards, from elements to floor, input
 * method and item. Typed values displaced on the way are kept in remarks through PutConfirmNote.
 * The Load methods bring stored remarks and attachments back into the rows.
 */
#include "ui/results/edit_text.h"

#include "base/dialogs.h"
#include "base/math_parser.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/table.h"
#include "ui/grids/grid_control.h"
#include "compare/results/result_store.h"

namespace vpq {

namespace VPQEditText {

std::string EvalNumberText(const std::string& text) {
  if (text.empty()) return text;
  base::TMathParser parser;
  // "2+3" comes back as "5". Rejected text is returned unchanged so that the caller can refuse it
  // with a prompt.
  if (!parser.Parse(text)) return text;
  return base::FloatToStr(parser.Value());
}

std::string PutConfirmNote(const std::string& remark, const std::string& marker,
                           const std::string& note) {
  if (remark.empty()) return marker + note;
  // Split at ";" only: the user's words are kept exactly as typed.
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = remark.find(';', start);
    // Empty entries are kept too, so joining the entries again restores every ";" of the remark.
    entries.push_back(remark.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (auto& entry : entries) {
    // The first entry holding the marker is replaced whole: with the note 5, "a;审定值:3;b" becomes
    // "a;审定值:5;b".
    if (entry.find(marker) == std::string::npos) continue;
    entry = marker + note;
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) joined += (i ? ";" : "") + entries[i];
    return joined;
  }
  return remark + ";" + marker + note;
}

}  // namespace VPQEditText

namespace {

// The sum of the rows' confirmed values, leaving out lump-sum measure rows when skipLumpSums;
// answers whether the last row took part.
bool SumRows(const std::vector<TVPQResultRow*>& rows, bool skipLumpSums, double& sum) {
  sum = 0;
  bool lastSummed = false;
  for (const TVPQResultRow* row : rows) {
    // Overwritten on each row, so the answer tells about the last one; an empty list answers
    // false.
    lastSummed = !(skipLumpSums && IsLumpSumItem(row->IsMeasure, row->Unit));
    if (lastSummed) sum += row->ConfirmValue;
  }
  return lastSummed;
}

bool IsItem(const TVPQResultRow& row) {
  return row.Level == TVPQGridLevel::glBill || row.Level == TVPQGridLevel::glNorm;
}

}  // namespace

TVPQWorkEditText::TVPQWorkEditText(TVPQWorkTable kind, TVPQResultStore& store)
    : FKind(kind), FStore(store) {
  const bool bill = kind == TVPQWorkTable::wtBill;
  // Columns and table names are settled here once, so the other methods serve both kinds; SumFloor
  // and SumInputMethod still ask for the kind, because their lump-sum rules differ.
  FColumns = bill ? kBillColumns : kNormColumns;
  FConfirmTable = bill ? "BillConfirm" : "NormConfirm";
  FRemarkTable = bill ? "BillRemark" : "NormRemark";
  FAttachTable = bill ? "BillAttach" : "NormAttach";
}

void TVPQWorkEditText::SetConfirmValue(std::int32_t column, std::int32_t row,
                                       const grids::IGridControl& grid,
                                       const std::vector<TVPQResultRow*>& rows, std::string text) {
  // With 2 fixed rows, grid row 5 is rows[3]; a heading row gives a negative index and is ignored.
  const std::int32_t index = row - grid.FixedRows();
  if (index < 0 || index >= static_cast<std::int32_t>(rows.size())) return;
  if (TVPQResultRow* record = rows[static_cast<std::size_t>(index)])
    SetRowValue(*record, column, std::move(text));
}

void TVPQWorkEditText::SetRowValue(TVPQResultRow& row, std::int32_t column, std::string text) {
  if (column == FColumns.Remark) {
    row.Remark = text;
    FStore.SetKeyValueRow(FRemarkTable, "RemarkKey", row.RowKey, "RemarkValue", text, false);
    return;
  }
  if (column == FColumns.Attach) {
    row.Attachment = text;
    FStore.SetKeyValueRow(FAttachTable, "AttachKey", row.RowKey, "AttachValue", text, false);
    // Must follow the write: it takes the attachment out of the pending command and so out of the
    // undo history.
    FStore.DropPending();
    FStore.SetModified();
    return;
  }
  if (column != FColumns.Confirm) return;
  // Input-method and drawn-element rows take no confirmed value.
  if (!IsItem(row) && row.Level != TVPQGridLevel::glFloor && row.Level != TVPQGridLevel::glElement)
    return;
  // Evaluated before the number check, so that a formula is accepted and its result is what gets
  // stored.
  text = VPQEditText::EvalNumberText(text);
  if (!text.empty() && !base::IsNumeric(text)) {
    base::ShowPrompt(kMsgBadConfirmValue);
    return;
  }
  const std::string audited = base::FloatToStr(row.AuditQty);
  // Both sides are in the FloatToStr format, so with 12.5 audited an entry of "10+2.5" also counts
  // as unchanged.
  const bool asAudited = text.empty() || base::SameText(text, audited);
  if (!text.empty()) {
    double value = 0;
    base::TryStrToFloat(text, value);
    row.ConfirmValue = value;
  } else {
    row.ConfirmValue = row.AuditQty;
  }
  row.ConfirmChanged = !asAudited;
  if (asAudited) FStore.DeleteConfirmRow(FConfirmTable, row.ConfirmKey);

  std::string mergeNote;
  if (IsItem(row)) {
    if (!text.empty() && row.IsMerged) {
      // Merged text "1/2" and the entry 5 give "1,2合并后审定值修改为：5", which goes in front of the
      // existing remark.
      mergeNote =
          base::StringReplace(row.MergedText, "/", ",", true, false) + kMergedNoteText + text;
      row.Remark = row.Remark.empty() ? mergeNote : mergeNote + ";\r\n" + row.Remark;
    }
    ResetItemChildren(row);
  } else if (row.Level == TVPQGridLevel::glFloor) {
    ResetFloorChildren(row);
    SumInputMethod(row);
  } else if (row.Owner != nullptr) {
    // The floor has to be summed first, because SumInputMethod adds up the confirmed values of the
    // floors.
    SumFloor(*row.Owner);
    SumInputMethod(*row.Owner);
  }

  if (asAudited) {
    // The tables keep the audited quantity's text for a cleared entry.
    FStore.StoreConfirmRow(FConfirmTable, row.ConfirmKey, audited);
    return;
  }
  FStore.StoreConfirmRow(FConfirmTable, row.ConfirmKey, text);
  if (IsItem(row) && row.IsMerged)
    FStore.SetKeyValueRow(FRemarkTable, "RemarkKey", row.RowKey, "RemarkValue", mergeNote, true);
}

void TVPQWorkEditText::ResetItemChildren(TVPQResultRow& item) {
  for (TVPQResultRow* input : {item.DrawingInput, item.TableInput}) {
    if (input == nullptr) continue;
    // Reset without a note: SetRowValue accepts no typed value on input-method rows, so what is
    // replaced here was computed.
    input->ConfirmValue = input->AuditQty;
    input->ConfirmChanged = false;
    FStore.DeleteConfirmRow(FConfirmTable, input->ConfirmKey);
  }
  for (auto* list : {&item.DrawingFloors, &item.TableFloors}) {
    for (TVPQResultRow* floor : *list) {
      ResetRow(*floor);
      ResetFloorChildren(*floor);
    }
  }
}

void TVPQWorkEditText::ResetFloorChildren(TVPQResultRow& floor) {
  for (TVPQResultRow* element : floor.Elements) ResetRow(*element);
}

void TVPQWorkEditText::ResetRow(TVPQResultRow& row) {
  // Taken before the value is overwritten, since it is the typed value that belongs in the remark.
  const std::string note = base::FRoundToStr(row.ConfirmValue, 4);
  row.ConfirmValue = row.AuditQty;
  // A value that was not typed may still be a sum and is reset above, but it needs neither a note
  // nor a deletion.
  if (!row.ConfirmChanged) return;
  row.ConfirmChanged = false;
  FStore.DeleteConfirmRow(FConfirmTable, row.ConfirmKey);
  ConfirmNote(row, note);
}

void TVPQWorkEditText::SetSum(TVPQResultRow& row, double sum) {
  // A value the user typed on this row gives way to the sum of the rows below it; like the
  // values a reset overrides, it stays readable in the row's remark.
  const std::string typed = base::FRoundToStr(row.ConfirmValue, 4);
  // Compared as texts of four decimals, so a difference that would not show in the note does not
  // create one.
  const bool replacesTyped = row.ConfirmChanged && typed != base::FRoundToStr(sum, 4);
  row.ConfirmValue = sum;
  row.ConfirmChanged = false;
  // The row now holds a computed value, so a stored entry for it must not remain.
  FStore.DeleteConfirmRow(FConfirmTable, row.ConfirmKey);
  if (replacesTyped) ConfirmNote(row, typed);
}

void TVPQWorkEditText::SumFloor(TVPQResultRow& floor) {
  if (floor.Elements.empty()) return;
  // The norm table leaves lump-sum measure rows out and stores the sum only when the last
  // element took part; the bill table sums every element.
  double sum = 0;
  if (SumRows(floor.Elements, FKind == TVPQWorkTable::wtNorm, sum)) SetSum(floor, sum);
}

void TVPQWorkEditText::SumInputMethod(TVPQResultRow& floor) {
  TVPQResultRow* item = floor.Owner;
  if (item == nullptr) return;
  const bool table = floor.IsTableInput;
  TVPQResultRow* input = table ? item->TableInput : item->DrawingInput;
  const auto& floors = table ? item->TableFloors : item->DrawingFloors;
  // Lump-sum measure rows are left out except under the bill table's table input, where every
  // floor counts.
  const bool skip = FKind == TVPQWorkTable::wtNorm || !table;
  double sum = 0;
  const bool lastSummed = SumRows(floors, skip, sum);
  if (input != nullptr && (skip ? lastSummed : !floors.empty())) SetSum(*input, sum);
  // A missing input row counts as 0: drawing 10 and table 2.5 make the item 12.5. The item is
  // summed again even when the input row above kept its value.
  const double drawing = item->DrawingInput ? item->DrawingInput->ConfirmValue : 0;
  const double tabled = item->TableInput ? item->TableInput->ConfirmValue : 0;
  SetSum(*item, drawing + tabled);
}

void TVPQWorkEditText::ConfirmNote(TVPQResultRow& row, const std::string& note) {
  // The marker makes a later note replace the earlier one instead of lengthening the remark.
  row.Remark = VPQEditText::PutConfirmNote(row.Remark, kConfirmNoteMarker, note);
  FStore.SetKeyValueRow(FRemarkTable, "RemarkKey", row.RowKey, "RemarkValue", row.Remark, false);
}

void TVPQWorkEditText::LoadRemarks(const TVPQRowsByKey& rowsByKey) {
  LoadKeyValues(rowsByKey, true);
}

void TVPQWorkEditText::LoadAttachments(const TVPQRowsByKey& rowsByKey) {
  LoadKeyValues(rowsByKey, false);
}

void TVPQWorkEditText::LoadKeyValues(const TVPQRowsByKey& rowsByKey, bool remarks) {
  auto table = FStore.Table(remarks ? FRemarkTable : FAttachTable);
  const char* keyField = remarks ? "RemarkKey" : "AttachKey";
  const char* valueField = remarks ? "RemarkValue" : "AttachValue";
  // Runs backwards because deleting a row shifts those after it, which a forward loop would skip.
  for (int i = table->Count() - 1; i >= 0; --i) {
    auto stored = table->Item(i);
    const auto it = rowsByKey.find(stored->GetAsString(keyField));
    if (it == rowsByKey.end() || it->second == nullptr) {
      table->Delete(*stored);
      continue;
    }
    TVPQResultRow& row = *it->second;
    std::string value = stored->GetAsString(valueField);
    if (!remarks) {
      row.Attachment = value;
      continue;
    }
    // An item's remark made in memory (the merge note) joins the stored one.
    if (IsItem(row) && !row.Remark.empty() && value.find(row.Remark) == std::string::npos) {
      // The search above keeps a second load from putting the same note in front again.
      value = row.Remark + " " + value;
      stored->SetAsString(valueField, value);
    }
    row.Remark = value;
  }
  // Drops the deletions and rewritten remarks of the load from the pending command, so that
  // loading cannot be undone as if it were an edit.
  FStore.DropPending();
}

}  // namespace vpq
