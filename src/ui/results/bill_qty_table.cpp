/*
 * Shows the work quantities of the audited and submitted sides in a tree grid, as one template
 * that serves as bill table or norm table. Filters and visibility controllers set the shared
 * flags, FBind builds the row list from the pool, and FEntries attaches remarks, attachments and
 * marks. The grid then pulls text, colours and edit rules through the Query methods, which find a
 * record by grid row. Edits go to the entry rows and are copied back before a repaint. Commands
 * that rebuild but should keep the user's place call KeepSelection first and RestoreCurrentRow
 * afterwards; FRebuilding blocks row access in between.
 */
#include "ui/results/bill_qty_table.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "compare/compare_data_pool.h"
#include "compare/confirm_value_loader.h"
#include "compare/record_reset.h"
#include "compare/report_rules.h"
#include "compare/results/result_store.h"
#include "compare/work_qty_merger.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/event_list.h"
#include "ui/grids/grid_control.h"

namespace vpq {

namespace {

// Indexed by the bill layout, in step with kWidths. Too many entries fail to compile, but too few
// compile and leave a null caption at the end, so a new column needs an entry in both arrays.
constexpr std::array<const char*, kBillColCount> kCaptions = {
    "序号",     "审核工程", "送审工程", "项目特征", "单位", "审核工程量", "送审工程量", "量差",
    "量差幅度", "审定值",   "差异原因", "备注",     "专业", "措施项目",   "附件"};
constexpr std::array<std::int32_t, kBillColCount> kWidths = {30, 200, 200, 90,  30, 90, 90, 90,
                                                             90, 90,  90,  100, 30, 30, 60};

// The norm table lacks the bill table's 项目特征 (column 3): its later columns move left.
std::size_t LayoutCol(bool bill, std::int32_t col) {
  // For the norm table, column 2 stays 2, while column 3 becomes 4 and so gets the caption 单位 and
  // width 30. In the bill table the column is the index itself.
  return static_cast<std::size_t>(bill || col < bcFeatures ? col : col + 1);
}
const char* CaptionOf(bool bill, std::int32_t col) {
  return kCaptions[LayoutCol(bill, col)];
}
std::int32_t WidthOf(bool bill, std::int32_t col) {
  return kWidths[LayoutCol(bill, col)];
}
// Pick list of the reason cell in the filter row. DropDownListSelected compares the picked text
// with the first two entries: the first switches the filter off, the second selects another expand
// level.
const std::vector<std::string> kReasons = {
    kNoReasonFilter, kReasonWorkMismatch, "位置不匹配", "做法", "属性", "示意图", "计算式"};
constexpr grids::TColor kClBlue = grids::Rgb(0, 0, 255);

std::string NameText(std::string text) {
  return text.empty() ? "-" : text;
}

// Every character below a blank removed, then trimmed.
std::string CleanFeatures(const std::string& text) {
  std::string clean;
  // The cast matters: where char is signed, the bytes of Chinese UTF-8 text are negative and would
  // be dropped as if they were control characters. A line break goes without a replacement, so
  // "a\r\nb" becomes "ab".
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 32) clean += c;
  return base::Trim(clean);
}

// The levels whose two name cells share a merge id in QueryCellAttribute.
bool IsItemOrGroup(TVPQGridLevel level) {
  return level == TVPQGridLevel::glBill || level == TVPQGridLevel::glNorm ||
         level == TVPQGridLevel::glModel;
}

}  // namespace

// The lambdas given to FLocate capture this, so it reads the current rows at each call instead of
// a copy; for the same reason the table must stay at one address while FLocate lives. The undo
// listener is added last, once the first rebuild has succeeded.
template <bool Bill>
TVPQWorkQtyTable<Bill>::TVPQWorkQtyTable(TVPQCompareDataPool& pool, TVPQResultStore& store,
                                         grids::TGridControlCore& grid,
                                         std::shared_ptr<orva::IORVAUndoRedoEndEventList> undoEnd,
                                         std::string fileName, THooks hooks)
    : FPool(pool),
      FStore(store),
      FGrid(grid),
      FUndoEnd(std::move(undoEnd)),
      FFileName(std::move(fileName)),
      FHooks(std::move(hooks)),
      FBind(pool, FFlags),
      FFilter(pool, Bill, FFlags),
      FEditText(Bill ? TVPQWorkTable::wtBill : TVPQWorkTable::wtNorm, store),
      FMarks(Bill, store, grid),
      FExpand(grid, Bill),
      FLocate(
          grid, [this]() -> const std::vector<TRow>& { return Rows(); },
          [this](std::int32_t row) { OpenAncestors(row); }) {
  FLocate.FocusGrid = [this] { FocusGrid(); };
  // Must precede RefreshCollapsed: its filter pass looks the controllers up by name and uses the
  // result at once.
  results::RegisterWorkVisibleControllers(FVisible, Bill, FFlags);
  FGrid.SetSource(this);
  FGrid.SetShowTree(true);
  // Two fixed rows, captions and filter cells, plus one body row as a start; RebuildRows sets the
  // real counts.
  FGrid.SetRowCount(3);
  FGrid.SetFixedRows(2);
  RefreshCollapsed();
  AddUndoListener();
}

// The undo list holds a callback to this object, so it has to be taken out before the object goes.
// An exception leaving a destructor would end the program, hence the empty catch.
template <bool Bill>
TVPQWorkQtyTable<Bill>::~TVPQWorkQtyTable() {
  try {
    RemoveUndoListener();
  } catch (...) {
  }
}

// ---- rows ----

template <bool Bill>
bool TVPQWorkQtyTable<Bill>::IsDataRow(std::int32_t row) const {
  // With two fixed rows and five records, grid rows 2 to 6 pass. Unlike RowAt, this does not look
  // at FRebuilding, so a row that passes can still have no readable record.
  return row >= FGrid.FixedRows() &&
         row - FGrid.FixedRows() < static_cast<std::int32_t>(Rows().size());
}

// Maps a grid row to its record, null for fixed rows, rows out of range and during a rebuild. The
// pointer leads into the row list, so don't keep it across a rebuild.
template <bool Bill>
const TVPQWorkQtyRowData<Bill>* TVPQWorkQtyTable<Bill>::RowAt(std::int32_t gridRow) const {
  if (FRebuilding || !IsDataRow(gridRow)) return nullptr;
  return &Rows()[static_cast<std::size_t>(gridRow - FGrid.FixedRows())];
}

// FEntryRows runs parallel to Rows(): the same index gives the entry of the same row. It can be
// shorter, as RebuildRows empties it before filling it again, hence the extra size check.
template <bool Bill>
TVPQResultRow* TVPQWorkQtyTable<Bill>::EntryAt(std::int32_t gridRow) const {
  if (FRebuilding || !IsDataRow(gridRow)) return nullptr;
  const auto index = static_cast<std::size_t>(gridRow - FGrid.FixedRows());
  return index < FEntryRows.size() ? FEntryRows[index] : nullptr;
}

template <bool Bill>
std::vector<std::int32_t> TVPQWorkQtyTable<Bill>::SelectedRows() const {
  auto rows = VPQMarkColor::SelectedRows(FGrid);
  // std::unique drops equal neighbours, which is enough as long as the rows of overlapping
  // selections arrive in order. With nothing selected, the current data row stands in.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty() && IsDataRow(FGrid.Row())) rows.push_back(FGrid.Row());
  return rows;
}

// ---- cells ----

template <bool Bill>
std::string TVPQWorkQtyTable<Bill>::QueryCellValue(std::int32_t col, std::int32_t row) {
  // Row 0 holds the captions, row 1 the state of the filters, and the rows below hold records.
  // Columns out of range give empty text instead of reading past the caption array.
  if (col < 0 || col >= kColCount) return {};
  if (row == 0) return CaptionOf(Bill, col);
  if (row == 1) {
    if (col == bcDiff) return FFilter.GetDescription(true);
    if (col == bcAmp) return FFilter.GetDescription(false);
    if (col == bcReason) return FReasonFilterOn ? FReasonText : kNoReasonFilter;
    return {};
  }
  const TVPQWorkQtyRowData<Bill>* r = RowAt(row);
  if (r == nullptr) return {};
  // Feature, trade and measure cells are filled at item level; at other levels they stay blank.
  const bool item = r->Level == TTree::kItemLevel;
  switch (col) {
    case bcIndex:
      return std::to_string(row);
    case bcAudited:
    case bcSubmitted:
      return NameText(SideName(*r, col == bcAudited));
    case bcFeatures:
      return item ? CleanFeatures(r->GetFeatureText()) : std::string();
    case bcUnit:
      return r->GetUnit();
    case bcAuditQty:
      return r->GetQtyText(true);
    case bcSubmitQty:
      return r->GetQtyText(false);
    case bcDiff:
      return r->GetDifferenceText();
    case bcAmp:
      return r->GetAmplitudeText();
    case bcConfirm:
      return r->GetConfirmedText();
    case bcReason:
      return r->GetReasonText();
    case bcRemark:
      return r->GetRemarkText();
    case bcTrade:
      return item ? r->GetTradeText() : std::string();
    case bcMeasure:
      return item ? (r->GetMeasureFlag() ? "True" : "False") : std::string();
    default:
      return {};
  }
}

template <bool Bill>
std::string TVPQWorkQtyTable<Bill>::SideName(const TVPQWorkQtyRowData<Bill>& row, bool audited) {
  std::string names = row.GetSideText(audited);
  // This test also protects the static_cast below, which checks nothing: a record of another level
  // must not be read as an EDO.
  if (row.Level != TVPQGridLevel::glEDO) return names;
  // A drawn-element row standing for several elements of that side names their type first.
  const auto& edo = *static_cast<const typename TTree::EDO*>(row.Record);
  if (!VPQCommon::HasSeveralIDs(audited ? edo.EDOIDsA : edo.EDOIDsB)) return names;
  // The dictionary is read at the first row that needs it and then kept. The map is created before
  // the reading, so a failure leaves it empty and later paints don't try again. With type name "T"
  // and side text "N" the cell shows "T N"; an unknown type id gives plain "N".
  if (!FTypeNames) {
    FTypeNames.emplace();
    // Asked while painting: a model without the dictionary names no types.
    try {
      if (const auto& model = FPool.GetModel())
        if (auto types = model->FindTable(kResultDatabase, "ElementTypeDict"))
          for (int i = 0; i < types->Count(); ++i)
            FTypeNames->emplace(types->Item(i)->GetAsInteger("ElementTypeID"),
                                types->Item(i)->GetAsString("Description"));
    } catch (const std::exception&) {
      FTypeNames->clear();
    }
  }
  const auto it = FTypeNames->find(edo.ElementTypeID);
  return it == FTypeNames->end() ? names : it->second + " " + names;
}

// Picks the image name for a caption cell. A column other than bcDiff counts as amplitude, so the
// caller must restrict it to the two sortable columns. The column that is not the current sort key
// gets "NoSort".
template <bool Bill>
std::string TVPQWorkQtyTable<Bill>::SortGlyph(std::int32_t col) const {
  const TVPQWorkSortKind kind =
      col == bcDiff ? TVPQWorkSortKind::wsDifference : TVPQWorkSortKind::wsAmplitude;
  if (!FSortOn || FSortKind != kind) return "NoSort";
  switch (FSortDirection) {
    case TVPQSortDirection::sdAscending:
      return "AscSort";
    case TVPQSortDirection::sdDescending:
      return "DecSort";
    default:
      return "NoSort";
  }
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::QueryCellAttribute(std::int32_t col, std::int32_t row,
                                                grids::TCellAttributes /*asked*/,
                                                grids::TCellAttrInfo& info) {
  // Glyphs need the ImageIndex hook; without it the captions are drawn plain.
  if (row == 0) {
    if ((col == bcDiff || col == bcAmp) && FHooks.ImageIndex) {
      info.ImageIndex = FHooks.ImageIndex(SortGlyph(col));
      info.ImageKind = 1;
    }
    return;
  }
  if (row == 1) {
    info.BackColor = grids::kClBtnFace;
    info.Layout = 1;
    return;
  }
  const TVPQWorkQtyRowData<Bill>* r = RowAt(row);
  if (r == nullptr) return;
  // Both name cells get the row number as merge id, so they share it with each other and with no
  // other row.
  if ((col == bcAudited || col == bcSubmitted) && IsItemOrGroup(r->Level)) info.MergeId = row;
  if (col == bcConfirm) {
    // The grey background marks the two levels at which CanEdit refuses a confirmed value; keep
    // both tests in step.
    if (r->Level == TVPQGridLevel::glEDO || r->Level == TVPQGridLevel::glModel)
      info.BackColor = grids::kClBtnFace;
    // Blue shows that the confirmed value differs from the audited one.
    if (!base::SameText(r->GetConfirmedText(), r->GetAuditedText())) info.FontColor = kClBlue;
  }
  // Comes after the confirm colours, so a marked row shows its mark there too instead of the grey
  // background.
  if (const auto mark = VPQMarkColor::PaintColor(r->GetMarkColor())) info.BackColor = *mark;
  if (col == bcTrade) info.Layout2 = 10;
  if (col == bcMeasure && r->Level == TTree::kItemLevel) info.CellKind = grids::kCellCheckBox;
  if (col == bcAttach) {
    if (!r->GetAttachText().empty()) {
      info.CellKind = grids::kCellImage;
      info.ImageKind = 2;
      info.ImageIndex = FHooks.ImageIndex ? FHooks.ImageIndex("attach") : -1;
    } else {
      info.CellKind = grids::kCellText;
    }
  }
}

template <bool Bill>
std::int32_t TVPQWorkQtyTable<Bill>::QueryRowLevel(std::int32_t row) {
  // Fixed rows have no record and report -1, as do the rest while rows are being rebuilt.
  const TVPQWorkQtyRowData<Bill>* r = RowAt(row);
  return r == nullptr ? -1 : TVPQRowExpand::LevelIndex(r->Level);
}

// ---- editing ----

template <bool Bill>
bool TVPQWorkQtyTable<Bill>::CanEdit(std::int32_t col, std::int32_t row) const {
  // Row 1 opens editors for the two quantity filters and the reason list. Row 0 falls through to
  // RowAt, which gives null for it, so captions can't be edited.
  if (row == 1) return col == bcDiff || col == bcAmp || col == bcReason;
  const TVPQWorkQtyRowData<Bill>* r = RowAt(row);
  if (r == nullptr) return false;
  switch (col) {
    case bcRemark:
    case bcAttach:
      return true;
    case bcConfirm:
      return r->Level != TVPQGridLevel::glEDO && r->Level != TVPQGridLevel::glModel;
    case bcFeatures:
      return Bill && r->Level == TVPQGridLevel::glBill;
    default:
      return false;
  }
}

template <bool Bill>
bool TVPQWorkQtyTable<Bill>::IsReadOnlyCell(std::int32_t col, std::int32_t row) {
  return !CanEdit(col, row);
}

// Chooses the editor by column and does not ask whether the cell may be edited; CanEdit decides
// that, by way of IsReadOnlyCell.
template <bool Bill>
grids::TEditStyle TVPQWorkQtyTable<Bill>::QueryEditStyle(std::int32_t col, std::int32_t row) {
  using grids::TEditStyle;
  if (row == 1) {
    if (col == bcReason) return TEditStyle::esPickList;
    return col == bcDiff || col == bcAmp ? TEditStyle::esButton : TEditStyle::esNone;
  }
  switch (col) {
    case bcRemark:
    case bcFeatures:
      return TEditStyle::esEllipsis;
    case bcAttach:
      return TEditStyle::esButton;
    case bcConfirm:
      return TEditStyle::esSimple;
    default:
      return TEditStyle::esNone;
  }
}

template <bool Bill>
std::string TVPQWorkQtyTable<Bill>::GetEditText(std::int32_t col, std::int32_t row) {
  return col == bcAttach ? std::string() : QueryCellValue(col, row);
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::GetDropDownList(std::int32_t col, std::int32_t /*row*/,
                                             std::vector<std::string>& items,
                                             std::int32_t& /*dropDownRows*/) {
  if (col == bcReason) items = kReasons;
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::DropDownListSelected(std::int32_t col, std::int32_t /*row*/,
                                                  const std::string& item) {
  if (col != bcReason) return;
  VPQResultTable::Guarded([&] {
    // Has to run before the rebuild, since it reads level and key of the selected rows through
    // RowAt. RebuildRows puts the selection back.
    KeepSelection();
    FReasonFilterOn = !base::SameText(item, kNoReasonFilter);
    FReasonText = item;
    ApplyFiltersAndRebuild();
    ExpandTo(item == kReasonWorkMismatch ? 0 : 4);
  });
}

// Row 1 opens the filter form, for the difference with 0 and for the amplitude with 1. In the rows
// below, the button opens the memo or attachment dialog of its column; a hook that isn't set
// leaves its button without effect.
template <bool Bill>
void TVPQWorkQtyTable<Bill>::EditButtonClick(std::int32_t col, std::int32_t row) {
  if (row == 1) {
    if (col == bcDiff) ShowQtyFilter(0);
    if (col == bcAmp) ShowQtyFilter(1);
    return;
  }
  if (col == bcFeatures) {
    // Puts each part on an indented line of its own: "a/b" becomes "   a\r\n   b". The text is a
    // local copy for display; whatever the memo does to it is not written to the cell.
    std::string text = "   " + base::StringReplace(FGrid.EditorText(), "/", "\r\n   ", true, false);
    if (FHooks.EditMemo) FHooks.EditMemo(kFeaturesTitle, text, true);
  } else if (col == bcRemark) {
    const std::string before = FGrid.EditorText();
    std::string text = before;
    if (FHooks.EditMemo && FHooks.EditMemo(kRemarkTitle, text, false)) {
      // Text set by SetEditorText is not typed by the user, so QueryEditHide tests this flag
      // besides EditorModified when it decides whether to store.
      FRemarkEdited = !base::SameText(text, before);
      FGrid.SetEditorText(text);
    }
  } else if (col == bcAttach) {
    // Attachments bypass the cell editor: it is cancelled here, and the new reference is stored
    // directly below rather than through QueryEditHide.
    FGrid.CancelEditor();
    TVPQResultRow* entry = EntryAt(row);
    if (entry == nullptr || !FHooks.EditAttachments) return;
    // The dialog edits a copy, so an unchanged reference returns without a write or a repaint.
    const std::string before = entry->Attachment;
    std::string reference = before;
    FHooks.EditAttachments(reference);
    if (reference == before) return;
    VPQResultTable::Guarded([&] {
      FEditText.SetConfirmValue(bcAttach, row, FGrid, FEntryRows, reference);
      // Cells are drawn from the rows, not from the entries, so the copy has to come before the
      // repaint.
      FEntries.CopyBack();
      FGrid.Repaint();
    });
  }
}

// Stores the text when an editor closes, and logs old and new value for remarks and confirmed
// values. It returns true on its normal paths, so the editor closes whether or not something was
// stored; the filter row leaves at once.
template <bool Bill>
bool TVPQWorkQtyTable<Bill>::QueryEditHide(std::int32_t col, std::int32_t row,
                                           std::string& editText) {
  if (!IsDataRow(row)) return true;
  VPQResultTable::Guarded([&] {
    FStore.LogPendingQuietly();
    // The old text must be taken before SetConfirmValue, or the log would show the new value
    // twice.
    const TVPQWorkQtyRowData<Bill>* r = RowAt(row);
    std::string old;
    if (col == bcRemark) old = r->GetRemarkText();
    if (col == bcConfirm) old = r->GetConfirmedText();
    old = VPQCommon::ShortenText(old);
    if (FGrid.EditorModified() || FRemarkEdited) {
      FEditText.SetConfirmValue(col, row, FGrid, FEntryRows, editText);
      FEntries.CopyBack();
    }
    if (col == bcRemark || col == bcConfirm) {
      std::string now = editText;
      // An emptied confirm cell is logged with the value the row holds after the store, which is
      // why the row is read again here. Other input is logged as evaluated, not as typed.
      if (col == bcConfirm)
        now = now.empty() ? RowAt(row)->GetConfirmedText() : VPQEditText::EvalNumberText(now);
      FStore.LogChange(col == bcRemark ? kRemarkTitle : kConfirmTitle, old,
                       VPQCommon::ShortenText(now));
    }
  });
  // Cleared so that the flag raised for this remark doesn't make the next closing editor store
  // text nobody changed.
  FRemarkEdited = false;
  FGrid.Repaint();
  return true;
}

// ---- mouse and moves ----

template <bool Bill>
bool TVPQWorkQtyTable<Bill>::MouseDown(grids::TMouseButton button, grids::TShiftState /*shift*/,
                                       std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t col,
                                       std::int32_t row) {
  // Sorting starts with a left click on one of two captions. Returning false hands other clicks
  // back to the grid.
  if (button != grids::TMouseButton::mbLeft || Rows().empty() || row != 0) return false;
  if (col == bcDiff)
    SortByDifference();
  else if (col == bcAmp)
    SortByAmplitude();
  else
    return false;
  return true;
}

template <bool Bill>
bool TVPQWorkQtyTable<Bill>::MouseUp(grids::TMouseButton /*button*/, grids::TShiftState /*shift*/,
                                     std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t /*col*/,
                                     std::int32_t row) {
  if (!IsDataRow(row)) return false;
  // The clicked row and the current row can differ, so the current one is tested separately before
  // the selection goes to the models.
  if (IsDataRow(FGrid.Row())) FLocate.SyncModelSelection(FLocate.GetSelectedRows());
  UpdateSum();
  return false;
}

template <bool Bill>
bool TVPQWorkQtyTable<Bill>::DblClick(std::int32_t /*col*/, std::int32_t row) {
  // Works on the first selected rectangle, not on the clicked cell: its left column must be a name
  // column, and its top row is the one opened or closed.
  if (!IsDataRow(row) || FGrid.Selections().Count() == 0) return false;
  const auto& rect = FGrid.Selections().Item(0).Rect;
  if (rect.Left != bcAudited && rect.Left != bcSubmitted) return false;
  // A norm table opens or closes only the rows above the drawn elements.
  if (!Bill && (RowAt(rect.Top) == nullptr || RowAt(rect.Top)->Level == TVPQGridLevel::glEDO))
    return false;
  FGrid.SetRowExpanded(rect.Top, !FGrid.RowExpanded(rect.Top));
  return true;
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::CurrentMoved(const grids::TGridCoord& /*oldCell*/,
                                          const grids::TGridCoord& newCell,
                                          grids::TMoveReason /*reason*/) {
  // A move within a row updates the sum and stops there; the chain and the model selection change
  // when the row does. A rebuild sets FLastRow to -1, so the next move counts as new even on the
  // same row number.
  if (FRebuilding || !IsDataRow(newCell.Y)) return;
  UpdateSum();
  if (newCell.Y == FLastRow) return;
  FLastRow = newCell.Y;
  // The row and its ancestors, nearest first, so that a rebuild finds the nearest shown one.
  FSelectedChain.clear();
  // Starts one above the row's own level so that the row itself enters the chain. With levels 0,
  // 1, 2, 2 and the last row current, the chain gets the last row (2), skips its sibling, then
  // takes levels 1 and 0 and ends.
  std::int32_t level = TVPQRowExpand::LevelIndex(RowAt(newCell.Y)->Level) + 1;
  for (std::int32_t r = newCell.Y; r >= FGrid.FixedRows() && level > 0; --r) {
    const auto* row = RowAt(r);
    const std::int32_t index = TVPQRowExpand::LevelIndex(row->Level);
    if (index < level) {
      FSelectedChain.push_back(row->Record);
      level = index;
    }
  }
  FLocate.SyncModelSelection(FLocate.GetSelectedRows());
}

// ---- interface ----

template <bool Bill>
std::shared_ptr<IVPQResultGridColInfos> TVPQWorkQtyTable<Bill>::GetColInfos() {
  if (!FColInfos) FColInfos = std::make_shared<TVPQWorkQtyGridColInfos>(Bill);
  return FColInfos;
}

template <bool Bill>
TVPQGridLevel TVPQWorkQtyTable<Bill>::GetCurrentLevel() {
  const TVPQWorkQtyRowData<Bill>* r = RowAt(FGrid.Row());
  return r == nullptr ? TVPQGridLevel::glNone : r->Level;
}

template <bool Bill>
bool TVPQWorkQtyTable<Bill>::IsActionEnabled(std::string_view actionName) {
  // Names are compared without regard to case. Going back depends on the saved locate states,
  // exporting all is off, and a name not listed here counts as enabled.
  if (base::SameText(actionName, "acBackFromLOcateSelectedEdos")) return FLocate.CanGoBack();
  return !base::SameText(actionName, "acExportAll");
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::Find(const std::string& text, bool sideA, TVPQSearchMode mode,
                                  bool wholeMatch, std::vector<std::string>& keys,
                                  TVPQFoundRows& hits) {
  if (mode == TVPQSearchMode::smElementName)
    FBind.FindElements(text, sideA, wholeMatch, keys, hits);
  else
    FBind.FindItems(text, mode, wholeMatch, keys, hits);
}

template <bool Bill>
bool TVPQWorkQtyTable<Bill>::GoToFound(std::int32_t col, int hitIndex, bool ctrlHeld,
                                       const std::vector<std::string>& keys) {
  // hitIndex selects one of the keys that Find filled. The key is searched in the rows shown now,
  // so a hit that a filter has since removed gives false.
  if (hitIndex < 0 || hitIndex >= static_cast<int>(keys.size())) return false;
  const auto& rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].RowKeyRef() != keys[static_cast<std::size_t>(hitIndex)]) continue;
    const std::int32_t row = static_cast<std::int32_t>(i) + FGrid.FixedRows();
    // Ancestors open before the focus moves, since a row under a closed one can't become current.
    // With Ctrl held the hit is added to the selection instead of replacing it.
    OpenAncestors(row);
    if (!ctrlHeld) FGrid.Selections().Clear();
    FGrid.Selections().AddRange({col, row, col, row});
    FGrid.FocusCell(col, row, grids::TMoveReason::mrProgram);
    return true;
  }
  return false;
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::ExpandTo(TVPQExpandLevel level) {
  // The levels come from the last rebuild, so they are handed over anew before each expansion.
  FExpand.Levels = FBind.Levels();
  FExpand.ExpandToLevel(level);
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::ExportToExcel() {
  if (!FHooks.ExportGrid) return;
  // A bill export gets the table title appended to the file name, and a norm export uses the bare
  // name, so the two names differ for the same project.
  if (Bill)
    FHooks.ExportGrid(
        base::Format("%s_%s", {VPQCommon::GetFileNameOnly(FFileName), kBillTableTitle}),
        kBillTableTitle);
  else
    FHooks.ExportGrid(VPQCommon::GetFileNameOnly(FFileName), kNormTableTitle);
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::LocateSelected(bool sideA, const TVPQPickedEDOs& edos, bool append,
                                            const results::TVPQUIStateMemento& moduleState) {
  std::vector<std::int32_t> ids;
  ids.reserve(edos.size());
  for (const auto& edo : edos) ids.push_back(edo.EDOID);
  FLocate.LocateSelected(sideA, ids, append, moduleState);
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::ShowSumOfSelected() {
  // Created on first use and kept until FreeRowCache. Without a position hook the window opens at
  // 0, 0.
  if (!FSum)
    FSum = std::make_unique<TCalcSumOfSelectedRowsClass>(SumColumnsOf(GetColInfos()), false, FGrid,
                                                         FHooks.SumWindow);
  FSum->SetSelection(FShowAmplitude, "");
  const auto [x, y] =
      FHooks.SumPosition ? FHooks.SumPosition() : std::pair<std::int32_t, std::int32_t>{};
  FSum->ShowAt(x, y);
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::UpdateSum() {
  // Called on mouse and cell moves, so it does nothing until the sum window exists.
  if (FSum && FSum->Window() != nullptr) FSum->SetSelection(FShowAmplitude, "");
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::FreeRowCache() {
  FSum.reset();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::RefreshSelection() {
  FLocate.RefreshSelection();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::BeginUpdate() {
  FGrid.BeginUpdate();
}
template <bool Bill>
void TVPQWorkQtyTable<Bill>::EndUpdate() {
  FGrid.EndUpdate();
}

// ---- module operations ----

template <bool Bill>
void TVPQWorkQtyTable<Bill>::BeginReload() {
  // Opens a bracket that EndReload closes. If EndReload is not called, the grid stays in its
  // update and RowAt keeps returning null.
  FGrid.BeginUpdate();
  // The pool is refilled meanwhile: no row may be read until EndReload.
  FRebuilding = true;
  FLocate.ClearMementos();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::EndReload() {
  // Must come first: the steps below rebuild and expand rows and need them readable again.
  FRebuilding = false;
  FFilter.Reset();
  FSortOn = false;
  FSortDirection = TVPQSortDirection::sdNone;
  FMarkFilterOn = false;
  FLastRow = -1;
  // The rows of the run before are gone, and so is what was selected among them.
  FKeptSelection.clear();
  // The chain holds bare record addresses. A new record could lie at an old address and be taken
  // for the selected one.
  FSelectedChain.clear();
  // The grid update opened in BeginReload has to end on both paths, or a failed rebuild would
  // leave the grid locked.
  try {
    RefreshCollapsed();
  } catch (...) {
    FGrid.EndUpdate();
    throw;
  }
  FGrid.EndUpdate();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::AddUndoListener() {
  // RemoveUndoListener passes the same list, object and method with false; the two calls must stay
  // alike for the removal to find what was added.
  VPQResultTable::ListenUndo(FUndoEnd.get(), this, &TVPQWorkQtyTable<Bill>::ReloadAfterUndo, true);
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::RemoveUndoListener() {
  VPQResultTable::ListenUndo(FUndoEnd.get(), this, &TVPQWorkQtyTable<Bill>::ReloadAfterUndo, false);
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::ReloadAfterUndo(void* /*sender*/) {
  VPQResultTable::Guarded([&] {
    // Selection and open rows are collected while the old rows still exist. The set copies the
    // keys, because the rebuild replaces the rows they come from.
    KeepSelection();
    // The rebuilt rows open as the user left them: an undo changes values, not what is shown.
    std::set<std::pair<int, std::string>> expanded;
    for (std::int32_t row = FGrid.FixedRows(); row < FGrid.RowCount(); ++row)
      if (const TRow* r = RowAt(row); r && FGrid.RowExpanded(row))
        expanded.emplace(static_cast<int>(r->Level), r->RowKeyRef());
    if (Bill)
      TVPQInitRecord::ResetBillRecords(FPool);
    else
      TVPQInitRecord::ResetNormRecords(FPool);
    // Confirmed values are loaded after the records are reset and before the rows are built, so
    // that the rebuilt rows show them.
    LoadConfirmedValues();
    RebuildRows();
    if (expanded.empty()) return;
    VPQResultTable::TUpdateBracket update(FGrid);
    // Rows are matched by level and key, since the rebuild may have moved them to other positions.
    for (std::int32_t row = FGrid.FixedRows(); row < FGrid.RowCount(); ++row)
      if (const TRow* r = RowAt(row);
          r && expanded.count({static_cast<int>(r->Level), std::string(r->RowKeyRef())}))
        FGrid.SetRowExpanded(row, true);
  });
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::LoadConfirmedValues() {
  // Without a model there is nothing to load from, and the records keep what they have.
  if (!FPool.GetModel()) return;
  if (Bill)
    TVPQConfirmValueLoader::LoadBillConfirm(FPool, true);
  else
    TVPQConfirmValueLoader::LoadNormConfirm(FPool, true);
}

// ---- rebuilding ----

template <bool Bill>
void TVPQWorkQtyTable<Bill>::LoadEntries() {
  // Entries are built first, then remarks and attachments are filled in by key and marks by their
  // own key, then the values are copied back. RowsOf lines the entries up with Rows(), so this
  // must run after FBind.Rebuild.
  FEntries.Build(FPool);
  FEditText.LoadRemarks(FEntries.ByKey());
  FEditText.LoadAttachments(FEntries.ByKey());
  FMarks.LoadMarks(FEntries.ByMarkKey());
  FEntries.CopyBack();
  FEntryRows = FEntries.RowsOf(Rows());
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::KeepSelection() {
  // Saves one item per selected grid row: a rectangle over three data rows gives three. Fixed rows
  // have no record and drop out. Keys are copied, as the coming rebuild replaces the rows.
  FKeptSelection.clear();
  const auto& selections = FGrid.Selections();
  for (int i = 0; i < selections.Count(); ++i) {
    const auto& [kind, rect] = selections.Item(i);
    for (std::int32_t row = rect.Top; row <= rect.Bottom; ++row)
      if (const TRow* r = RowAt(row))
        FKeptSelection.push_back(
            {kind, rect.Left, rect.Right, r->Level, std::string(r->RowKeyRef())});
  }
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::PutBackSelection() {
  // Runs while FRebuilding is still set, so it reads Rows() directly; RowAt would give null. Rows
  // no longer shown lose their selection. The kept list is emptied at the end, so a rebuild
  // without KeepSelection before it starts with nothing selected.
  auto& selections = FGrid.Selections();
  selections.Clear();
  FLocate.ForgetSelection();
  if (FKeptSelection.empty()) return;
  // The first row of a level and key wins, as when a saved selection is looked up.
  std::map<std::pair<TVPQGridLevel, std::string_view>, std::int32_t> byKey;
  // The map keys are views into these rows, so the list must not change while the map is in use.
  const auto& rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    byKey.try_emplace({rows[i].Level, rows[i].RowKeyRef()},
                      static_cast<std::int32_t>(i) + FGrid.FixedRows());
  for (const TKeptRow& kept : FKeptSelection)
    if (const auto found = byKey.find({kept.Level, kept.Key}); found != byKey.end())
      selections.Add({kept.Kind, {kept.Left, found->second, kept.Right, found->second}});
  FKeptSelection.clear();
}

// Builds the rows from the current flags and sort state without running the filters;
// ApplyFiltersAndRebuild does that first. Selection is restored here, the current cell is not:
// callers use RestoreCurrentRow for it.
template <bool Bill>
void TVPQWorkQtyTable<Bill>::RebuildRows() {
  FGrid.SetFixedEditRows(0);
  FRebuilding = true;
  VPQResultTable::TUpdateBracket update(FGrid);
  // Restores the grid state also when a step below throws. Locals are destroyed in reverse order,
  // so this runs before the update bracket closes, and the grid reloads its rows within the
  // bracket with FRebuilding already off.
  struct TDone {
    TVPQWorkQtyTable<Bill>& Table;
    ~TDone() {
      Table.FRebuilding = false;
      Table.FGrid.SetFixedEditRows(1);
      Table.FGrid.ReloadRows();
    }
  } done{*this};
  FGrid.SetColCount(kColCount);
  for (std::int32_t col = 0; col < kColCount; ++col) FGrid.SetColWidth(col, WidthOf(Bill, col));
  // A hidden column keeps its index and gets width 0, so column numbers hold whatever is shown.
  if (!FShowAmplitude) FGrid.SetColWidth(bcAmp, 0);
  if (Bill && !FShowFeatures) FGrid.SetColWidth(bcFeatures, 0);
  // The pointers belong to the old entries. Emptied first, they make EntryAt return null if the
  // rebuild fails halfway.
  FEntryRows.clear();
  FBind.Rebuild(FSortOn, FSortKind,
                FSortDirection == TVPQSortDirection::sdDescending ? TVPQSortOrder::soDescending
                                                                  : TVPQSortOrder::soAscending);
  LoadEntries();
  // The fixed rows are set first because the row count adds them: ten records and two fixed rows
  // give twelve.
  FGrid.SetFixedRows(GetColInfos()->GetFixedRowCount());
  FGrid.SetRowCount(static_cast<std::int32_t>(Rows().size()) + FGrid.FixedRows());
  PutBackSelection();
  FLastRow = -1;
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::ResetVisibility() {
  FFlags.ShowAll();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::ApplyFiltersAndRebuild() {
  // The order matters: the flags go back to shown, the quantity filter runs, the mark and reason
  // controllers follow, and then the rows are built from the result. Skipping the reset would
  // carry the hiding of an earlier filter along.
  ResetVisibility();
  FFilter.Apply();
  FVisible.Find("MarkFilter")->Active = FMarkFilterOn;
  auto* reason =
      static_cast<results::TVPQReasonQtyVisibleController*>(FVisible.Find("ReasonFilter"));
  // The cast above relies on the controller registered as "ReasonFilter" having this type. State
  // and text are copied here at each pass, so the table's own fields decide.
  reason->Active = FReasonFilterOn;
  reason->ReasonText = FReasonText;
  FVisible.ApplyToRecords(FPool);
  RebuildRows();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::RefreshCollapsed() {
  ApplyFiltersAndRebuild();
  ExpandTo(0);
}

// A row under a closed one cannot be current: its ancestors open, the row keeps its state.
template <bool Bill>
void TVPQWorkQtyTable<Bill>::OpenAncestors(std::int32_t row) {
  // Walks upwards and opens the nearest row of each lower level. For levels 0, 1, 1, 2 and the
  // last row, the second level 1 row opens, the first is skipped as its sibling, then level 0
  // opens and the walk ends.
  const TVPQWorkQtyRowData<Bill>* r = RowAt(row);
  if (r == nullptr) return;
  std::int32_t level = TVPQRowExpand::LevelIndex(r->Level);
  for (std::int32_t above = row - 1; above >= FGrid.FixedRows() && level > 0; --above) {
    const std::int32_t index = TVPQRowExpand::LevelIndex(RowAt(above)->Level);
    if (index >= level) continue;
    FGrid.SetRowExpanded(above, true);
    level = index;
  }
}

// The current cell goes to the nearest row still shown of the last selected record and its
// ancestors; the models then take the selection the rebuild put back (or the current row).
template <bool Bill>
void TVPQWorkQtyTable<Bill>::RestoreCurrentRow() {
  const auto& rows = Rows();
  // Compares record addresses, which works because sorting and filtering reorder or hide pool
  // records without replacing them. The chain runs from the row outwards, so a row that was
  // filtered away yields to its closest ancestor still shown; -1 leaves the current cell alone.
  const auto current = [&]() -> std::int32_t {
    for (const void* record : FSelectedChain)
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Record == record) return static_cast<std::int32_t>(i) + FGrid.FixedRows();
    return -1;
  }();
  if (current >= 0) {
    OpenAncestors(current);
    FGrid.FocusCell(bcDiff, current, grids::TMoveReason::mrProgram);
  }
  FLocate.SyncModelSelection(FLocate.GetSelectedRows());
}

// ---- commands ----

template <bool Bill>
void TVPQWorkQtyTable<Bill>::Notify() {
  if (FHooks.Changed) FHooks.Changed();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::StepSort(TVPQWorkSortKind kind) {
  // From unsorted, clicks give ascending, descending, ascending. Turning to the other column while
  // ascending therefore starts it descending. Sorting hides nothing, so the rows are rebuilt
  // without a filter pass.
  VPQResultTable::Guarded([&] {
    KeepSelection();
    FSortOn = true;
    FSortKind = kind;
    // One direction for both kinds: each click turns it.
    FSortDirection = FSortDirection == TVPQSortDirection::sdAscending
                         ? TVPQSortDirection::sdDescending
                         : TVPQSortDirection::sdAscending;
    RebuildRows();
    RestoreCurrentRow();
  });
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::SortByDifference() {
  StepSort(TVPQWorkSortKind::wsDifference);
}
template <bool Bill>
void TVPQWorkQtyTable<Bill>::SortByAmplitude() {
  StepSort(TVPQWorkSortKind::wsAmplitude);
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::CancelSort() {
  VPQResultTable::Guarded([&] {
    KeepSelection();
    FSortOn = false;
    // With the direction cleared, the next sort click starts at ascending again.
    FSortDirection = TVPQSortDirection::sdNone;
    RebuildRows();
    RestoreCurrentRow();
  });
}

namespace {

// True if either of the two pool arrays behind this table holds a record.
bool PoolHasRows(TVPQCompareDataPool& pool, bool bill) {
  return pool.Array(bill ? TVPQPoolArray::Bill : TVPQPoolArray::Norm).GetCount() > 0 ||
         pool.Array(bill ? TVPQPoolArray::NMEDOBill : TVPQPoolArray::NMEDONorm).GetCount() > 0;
}

// The values are matched by position, so this order must follow the field order of
// TVPQDiffFilterValues.
TVPQDiffFilterValues ValuesOf(const TVPQWorkQtyFilterSettings& p, std::uint8_t kind) {
  return {p.Active,       kind,       p.DiffMode,    p.DiffValue, p.DiffOperator, p.DiffLevel,
          p.DiffAbsolute, p.AmpValue, p.AmpOperator, p.AmpLevel,  p.AmpAbsolute};
}

}  // namespace

template <bool Bill>
void TVPQWorkQtyTable<Bill>::ShowQtyFilter(std::uint8_t kind) {
  // The form works on this copy; a result other than 1, or no form hook, leaves filter and rows as
  // they were.
  TVPQDiffFilterValues values = ValuesOf(FFilter.Params(), kind);
  // The parameters change only when the form is closed with OK.
  if (!FHooks.FilterForm || FHooks.FilterForm(values) != 1) return;
  ApplyDiffFilterValues(values, FFilter.Params());
  if (!PoolHasRows(FPool, Bill)) return;
  VPQResultTable::Guarded([&] {
    KeepSelection();
    ApplyFiltersAndRebuild();
    const auto& p = FFilter.Params();
    // Expands to the level of the criterion in use, the difference or the amplitude. The current
    // row comes afterwards, because restoring it opens its ancestors even if they were just
    // closed.
    FExpand.Levels = FBind.Levels();
    FExpand.ExpandTo(p.DiffMode ? p.DiffLevel : p.AmpLevel);
    RestoreCurrentRow();
  });
  Notify();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::CancelQtyFilter() {
  VPQResultTable::Guarded([&] {
    KeepSelection();
    FFilter.Reset();
    ApplyFiltersAndRebuild();
    RestoreCurrentRow();
  });
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::SetMark(std::int32_t color) {
  VPQResultTable::Guarded([&] {
    // Marks go into the entries of the selected rows and are copied back to be painted. The row
    // list isn't rebuilt, so pointers and selection stay valid.
    FMarks.SetMarkColor(color, FEntryRows);
    FEntries.CopyBack();
  });
  FGrid.Repaint();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::MarkFilter() {
  if (!PoolHasRows(FPool, Bill)) return;
  VPQResultTable::Guarded([&] {
    KeepSelection();
    FMarkFilterOn = true;
    ApplyFiltersAndRebuild();
    RestoreCurrentRow();
    ExpandTo(7);
  });
  FGrid.Repaint();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::CancelMarkFilter() {
  if (!PoolHasRows(FPool, Bill)) return;
  VPQResultTable::Guarded([&] {
    KeepSelection();
    ResetVisibility();
    FMarkFilterOn = false;
    // This closes the tree, so RestoreCurrentRow follows to reopen the branch of the current row.
    RefreshCollapsed();
    RestoreCurrentRow();
  });
}

// Merges the selected items or splits merged ones. Item keys are copied before anything changes,
// since the merger works on the pool and the rows are rebuilt afterwards. Rows of other levels are
// passed over, and so are unmerged items when splitting.
template <bool Bill>
template <bool Merge>
void TVPQWorkQtyTable<Bill>::MergeOrSplit() {
  std::vector<std::string> keys;
  std::int32_t first = -1;
  for (const std::int32_t row : SelectedRows()) {
    const TVPQWorkQtyRowData<Bill>* r = RowAt(row);
    if (r == nullptr || r->Level != TTree::kItemLevel) continue;
    const auto* item = static_cast<const typename TTree::Item*>(r->Record);
    if (!Merge && !item->Merged) continue;
    keys.push_back(item->Key);
    if (first < 0) first = row;
  }
  // A merge takes at least two items, a split one. Past this point first is set, as it gets its
  // value with the first key.
  if (keys.size() < (Merge ? 2U : 1U)) return;
  VPQResultTable::Guarded([&] {
    std::string message;
    VPQResultTable::TUpdateBracket update(FGrid);
    TVPQPoolRowMerger merger(FPool, Bill);
    const bool done = Merge ? merger.Merge(keys, message) : merger.Split(keys, message);
    // Merges are kept out of the undo history: the relation table is their record.
    FStore.DropPending();
    // Confirmed values are loaded again only after a change, and before the rebuild that shows
    // them. The rebuild runs after a failure too, and the message waits until it is done.
    if (done) {
      FStore.SetModified();
      LoadConfirmedValues();
    }
    ApplyFiltersAndRebuild();
    ExpandTo(0);
    if (!done) base::ShowPrompt(message);
  });
  // A merge can leave fewer rows than before, so the row is limited to the last one: first = 9
  // with 8 grid rows gives row 7.
  FGrid.FocusCell(bcAudited, std::min(first, FGrid.RowCount() - 1), grids::TMoveReason::mrProgram);
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::MergeBills() {
  MergeOrSplit<true>();
}
template <bool Bill>
void TVPQWorkQtyTable<Bill>::SplitBills() {
  MergeOrSplit<false>();
}

// The caption names what the next toggle will do, not the present state.
template <bool Bill>
const char* TVPQWorkQtyTable<Bill>::AmplitudeCaption() const {
  return FShowAmplitude ? kCaptionHideAmplitude : kCaptionShowAmplitude;
}

template <bool Bill>
const char* TVPQWorkQtyTable<Bill>::FeaturesCaption() const {
  return FShowFeatures ? kCaptionHideFeatures : kCaptionShowFeatures;
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::ToggleAmplitude() {
  // Changes the width without a rebuild. RebuildRows applies the same rule from this flag, so the
  // choice outlasts later rebuilds.
  FShowAmplitude = !FShowAmplitude;
  FGrid.SetColWidth(bcAmp, FShowAmplitude ? WidthOf(Bill, bcAmp) : 0);
  Notify();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::ToggleFeatures() {
  FShowFeatures = !FShowFeatures;
  // The norm table has no such column, so there the flag and its caption change but no width does.
  if (Bill) FGrid.SetColWidth(bcFeatures, FShowFeatures ? WidthOf(Bill, bcFeatures) : 0);
  Notify();
}

template <bool Bill>
void TVPQWorkQtyTable<Bill>::Maximize() {
  // The caption doubles as the state: while it offers to maximize, the panel is not maximized. It
  // is switched after the callback has been told.
  const bool maximize = base::SameText(FMaximizeCaption, kCaptionMaximize);
  if (OnMaximize) OnMaximize(maximize ? TVPQPanelMaximize::pmUpper : TVPQPanelMaximize::pmRestore);
  FMaximizeCaption = MaximizeCaption(maximize);
  Notify();
}

// The member definitions live in this source file, so other files can link against just these two
// instantiations.
template class TVPQWorkQtyTable<true>;
template class TVPQWorkQtyTable<false>;

}  // namespace vpq
