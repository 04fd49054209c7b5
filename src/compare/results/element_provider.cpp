/*
 * Turns the comparison tree of one element type into row and column arrays that a grid reads cell
 * by cell. BuildData marks the visible quantities, loads stored remarks, attachments and colours,
 * runs the caller's filter and sort, sizes the arrays, then fills merge ids and cells. Cell reads
 * and writes are bounds-checked against the last build, and row objects are plain pointers into
 * the tree. Separate passes over the groups write difference reasons and sort elements; they
 * change the tree, so the cells show their effect only after another build.
 */
#include "compare/results/element_provider.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <unordered_map>

#include "base/str_utils.h"
#include "compare/parallel_floors.h"
#include "compare/report_rules.h"
#include "model/core/model_exception.h"

namespace vpq::results {

namespace {

// The order fixes the slots of GetFinishQtyCode: slot 1 is the first entry, slot 7 the last. The
// texts are compared with the part of a quantity key before the colon.
const char* const kFinishKinds[kFinishKindCount] = {"楼地面", "天棚", "吊顶", "墙面",
                                                     "墙裙",   "踢脚", "独立柱装修"};
// The order must match the five texts FillQty writes from a quantity's first column on.
const char* const kElementQtySubTitles[5] = {"审核工程量", "送审工程量", "量差", "量差幅度",
                                             "审定值"};
constexpr char kElementAttached[] = "附加文件";
constexpr double kSameQtyTolerance = 0.0010123456789;
// Merge ids start here, which keeps them apart from the 0 left in cells that belong to no merged
// block.
constexpr std::int32_t kElementMergeBase = 100;

// These are compared exactly with the group names stored by AddGroup.
const char* const kNameSortedTypes[] = {"门", "窗", "门联窗", "墙洞", "带形窗", "带形洞"};

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

bool HasId(const std::string& idList, const std::string& id) {
  // The commas added at both ends make whole ids match: in "12,34" the id 34 is found as ",34,",
  // while 3 is not. Only the ends of the list are trimmed, so a blank next to an inner comma
  // prevents a match.
  return ("," + base::Trim(idList) + ",").find("," + id + ",") != std::string::npos;
}

}  // namespace

TVPQEntReportQtyGridProvider::TVPQEntReportQtyGridProvider(std::shared_ptr<zeb::IZEBModel> model,
                                                           TQtyShown qtyShown)
    : FModel(model), FQtyShown(std::move(qtyShown)), FMarkHash(model), FRemarkHash(model) {}

void TVPQEntReportQtyGridProvider::AddGroup(std::unique_ptr<TVPQEntTypeCompareReportQtys> group) {
  // The name is copied out before the group is moved into the list, so the group must not be null.
  std::string name = group->GetEntTypeName();
  FGroups.emplace_back(std::move(name), std::move(group));
}

void TVPQEntReportQtyGridProvider::ClearGroups() {
  // FGroup and the row objects point into the groups, so they are put out of reach before the
  // groups are destroyed; clearing FBuilt makes the row getters refuse.
  FGroup = nullptr;
  FBuilt = false;
  FGroups.clear();
}

TVPQEntTypeCompareReportQtys* TVPQEntReportQtyGridProvider::FindGroup(
    const std::string& entTypeName) const {
  // Names are not checked for duplicates when added; the first group with the name is returned.
  for (const auto& [name, group] : FGroups)
    if (name == entTypeName) return group.get();
  return nullptr;
}

std::int32_t TVPQEntReportQtyGridProvider::GetFixedRowCount() const {
  // Three fixed rows hold quantity titles, subtitles and the filter. The room type has one more on
  // top for the finish kinds, and other methods derive their row offset from this count.
  return FGroup && FGroup->GetEntTypeID() == kRoomEntType ? 4 : 3;
}

void TVPQEntReportQtyGridProvider::BuildData(const std::string& entTypeName,
                                             const std::function<void()>& onFilter,
                                             const std::function<void()>& onSort) {
  // The getters test this flag, so it is set first to let the filter and sort callbacks read the
  // provider while Build is still running.
  FBuilt = true;
  try {
    Build(entTypeName, onFilter, onSort);
  } catch (const std::exception&) {
    // After a failure the flag is dropped before rethrowing, so half-filled arrays cannot be read
    // through the getters. The original message is replaced by the general build error.
    FBuilt = false;
    throw mxt::EMXTException(kElementBuildError, -1);
  }
}

void TVPQEntReportQtyGridProvider::Build(const std::string& entTypeName,
                                         const std::function<void()>& onFilter,
                                         const std::function<void()>& onSort) {
  // Visibility is reset to shown here, so the filter callback below starts from the full tree and
  // not from the result of an earlier filter.
  if (FGroup) MarkVisibleQtys();
  // Collect has to come before the loads, which write only to entries it registered. The values
  // must be in the records before FillCells copies them into the grid.
  FRemarkHash.Collect(FGroup);
  FRemarkHash.LoadRemarks();
  FRemarkHash.LoadAttachments();
  FMarkHash.Collect(FGroup);
  FMarkHash.LoadColors(entTypeName);
  // Both callbacks run before the rows are counted and filled, because hidden groups take no row
  // and the rows follow the order of the children.
  if (onFilter) onFilter();
  if (onSort) onSort();
  if (!FGroup) {
    // Zero counts make Valid refuse every cell when no group is selected.
    FRowCount = FColCount = 0;
    return;
  }
  // The type-level records set the order of the quantity columns; lower levels look their columns
  // up by key.
  std::vector<TVPQEntTypeRecord*> visible;
  for (auto* record : FGroup->GetSortedRecords())
    if (FVisibleQtyCodes.count(record->Rec.QtyKey)) visible.push_back(record);
  // Four leading columns, five per quantity, then remark and attachment. With 3 quantities that is
  // 21: quantities start at 4, 9 and 14, the remark is column 19 and the attachment 20. Distinct
  // codes are counted here while columns are laid out per visible record, so a code must occur
  // once among the type-level records.
  FColCount = 5 * static_cast<std::int32_t>(FVisibleQtyCodes.size()) + 6;
  // The count is taken after filtering and must equal the rows FillCells produces, since the fill
  // code indexes the arrays without a bounds check.
  FRowCount = FGroup->GetRowCount() + GetFixedRowCount();
  const auto rows = static_cast<std::size_t>(FRowCount);
  const auto cols = static_cast<std::size_t>(FColCount);
  // assign replaces the old contents as well as the size, so texts, colours and flags of the
  // previous build do not show through.
  FTexts.assign(rows, std::vector<std::string>(cols));
  FColors.assign(rows, std::vector<std::int32_t>(cols, 0));
  FFlags.assign(rows, std::vector<std::uint8_t>(cols, 0));
  FLevels.assign(rows, TVPQGridLevel::glNone);
  FParentRows.assign(rows, -1);
  FRowObjects.assign(rows, nullptr);
  FQtyColumns.clear();
  BuildMergeIDs(visible);
  FillCells(visible);
}

// Decides visibility once, on the type-level records, and passes it down by quantity key. Lower
// levels do not ask the callback; a key that is absent at type level stays hidden there.
void TVPQEntReportQtyGridProvider::MarkVisibleQtys() {
  FVisibleQtyCodes.clear();
  for (auto& code : FFinishQtyCodes) code.clear();
  FGroup->Visible = true;
  const std::string typeName = FGroup->GetEntTypeName();
  const bool room = FGroup->GetEntTypeID() == kRoomEntType;
  for (auto* record : FGroup->GetSortedRecords()) {
    // Without a callback no quantity is shown.
    record->QtyVisible =
        FQtyShown && FQtyShown(typeName, record->Rec.QtyName, record->Rec.QtyKey);
    if (!record->QtyVisible) continue;
    FVisibleQtyCodes.insert(record->Rec.QtyKey);
    if (!room) continue;
    const std::string kind = GetKeyPart(record->Rec.QtyKey);
    // The first visible quantity of a kind, in sorted order, keeps the slot; later ones of the
    // same kind find it filled.
    for (std::int32_t i = 0; i < kFinishKindCount; ++i)
      if (base::SameText(kind, kFinishKinds[i]) && FFinishQtyCodes[i].empty())
        FFinishQtyCodes[i] = record->Rec.QtyKey;
  }
  // Groups become visible again at every level, and their records follow the set of codes gathered
  // above.
  auto show = [&](auto& group) {
    group.Visible = true;
    for (const auto& item : group.Records)
      item->QtyVisible = FVisibleQtyCodes.count(item->Rec.QtyKey) > 0;
  };
  for (auto& floor : FGroup->Children) {
    show(*floor);
    for (auto& element : floor->Children) {
      show(*element);
      for (auto* edo : element->Children) show(*edo);
    }
  }
}

// Gives cells that form one merged heading the same id, drawn from a running counter. For the room
// type with kinds X, X, Y the leading columns get 100 to 103, the kind row 104 over columns 4 to
// 13 and 105 over 14 to 18, the titles 106 to 108, and the last two columns 109 and 110.
void TVPQEntReportQtyGridProvider::BuildMergeIDs(const std::vector<TVPQEntTypeRecord*>& visible) {
  const std::int32_t fixed = GetFixedRowCount();
  // This is the row of the quantity titles: 0 normally, 1 when the kind row lies above it.
  const std::int32_t o = fixed - 3;
  FMergeIDs.assign(static_cast<std::size_t>(FRowCount),
                   std::vector<std::int32_t>(static_cast<std::size_t>(FColCount), 0));
  std::int32_t counter = 0;
  auto set = [&](std::int32_t row, std::int32_t col, std::int32_t id) {
    FMergeIDs[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = id;
  };
  // Each leading column is one block over all fixed rows.
  for (std::int32_t col = 0; col < 4; ++col, ++counter)
    for (std::int32_t row = 0; row < fixed; ++row) set(row, col, counter + kElementMergeBase);
  if (o == 1) {
    // One id over each run of quantities of one finish kind.
    std::string runKind;
    for (std::size_t k = 0; k < visible.size(); ++k) {
      const std::string kind = GetKeyPart(visible[k]->Rec.QtyKey);
      // Only neighbours are compared, so a kind that returns after another one starts a new block.
      // FillCells uses the same test to place the kind's text, and the two must stay in step.
      if (k > 0 && !base::SameText(kind, runKind)) ++counter;
      runKind = kind;
      for (std::int32_t c = 0; c < 5; ++c)
        set(0, 4 + 5 * static_cast<std::int32_t>(k) + c, counter + kElementMergeBase);
    }
    // The last run has not advanced the counter yet; without this step the first title would share
    // its id and merge with it.
    ++counter;
  }
  // A title spans its five columns in one row; the subtitles below keep id 0 and stay separate
  // cells.
  for (std::size_t k = 0; k < visible.size(); ++k, ++counter)
    for (std::int32_t c = 0; c < 5; ++c)
      set(o, 4 + 5 * static_cast<std::int32_t>(k) + c, counter + kElementMergeBase);
  for (std::int32_t col = FColCount - 2; col < FColCount; ++col, ++counter) {
    set(o, col, counter + kElementMergeBase);
    set(o + 1, col, counter + kElementMergeBase);
  }
}

template <class R>
void TVPQEntReportQtyGridProvider::FillQty(std::int32_t row, const R& record, bool withFlag) {
  // The column map is filled in the heading part of FillCells, so that has to run first. A
  // quantity without a column is left out.
  const std::int32_t col = GetQtyColumn(record.Rec.QtyKey);
  if (col < 0) return;
  auto& texts = FTexts[static_cast<std::size_t>(row)];
  const auto c = static_cast<std::size_t>(col);
  const double audit = record.Rec.AuditQty, submitted = record.Rec.SubmittedQty;
  texts[c] = VPQCommon::FormatQty(audit);
  texts[c + 1] = VPQCommon::FormatQty(submitted);
  // The difference is audit minus submitted: 12 against 10 gives 2, and a larger submitted
  // quantity gives a negative value.
  texts[c + 2] = VPQCommon::FormatQty(audit - submitted);
  texts[c + 3] = VPQCommon::PercentText(audit, submitted);
  texts[c + 4] = VPQCommon::FormatQty(record.Rec.ConfirmedQty);
  for (std::size_t i = 0; i < 5; ++i)
    FColors[static_cast<std::size_t>(row)][c + i] = record.Rec.MarkColor;
  // The flag belongs to the confirmed-quantity cell, the fifth of the block.
  if (withFlag) FFlags[static_cast<std::size_t>(row)][c + 4] = record.Rec.IsConfirmed ? 1 : 0;
}

template <class G>
std::int32_t TVPQEntReportQtyGridProvider::FillGroupRow(std::int32_t& row, const G& group,
                                                        TVPQGridLevel level,
                                                        std::int32_t parent) {
  // The row is claimed before the record check, so an empty group still takes its place and can be
  // the parent of the rows below. The returned index is what callers pass on as that parent.
  const std::int32_t at = row++;
  const auto r = static_cast<std::size_t>(at);
  FLevels[r] = level;
  FRowObjects[r] = &group;
  FParentRows[r] = parent;
  const auto* first = group.GetFirstRecord();
  // Level, object and parent are already set, so an empty group leaves a blank row that can still
  // be identified.
  if (!first) return at;
  auto& texts = FTexts[r];
  const auto last = static_cast<std::size_t>(FColCount - 1);
  // Floor texts are shown as they are and floors get no reason; on the deeper levels an empty
  // caption becomes a dash.
  if constexpr (std::is_same_v<G, TVPQFloorCompareReportQtys>) {
    texts[1] = first->Rec.FloorTextA;
    texts[2] = first->Rec.FloorTextB;
  } else if constexpr (std::is_same_v<G, TVPQElementCompareReportQtys>) {
    texts[1] = OrDash(first->Rec.CaptionA);
    texts[2] = OrDash(first->Rec.CaptionB);
    texts[3] = first->Reason;
  } else {
    texts[1] = OrDash(first->Rec.CaptionA);
    texts[2] = OrDash(first->Rec.CaptionB);
    texts[3] = first->Reason;
  }
  texts[last - 1] = first->Rec.Remark;
  // The cell shows a fixed word in place of the stored attachment value.
  texts[last] = first->Attachment.empty() ? "" : kElementAttached;
  // The first record colours the descriptive cells, while FillQty gives each quantity block the
  // colour of its own record.
  for (auto c : {std::size_t{1}, std::size_t{2}, std::size_t{3}, last - 1, last})
    FColors[r][c] = first->Rec.MarkColor;
  // Confirmation flags are left out on the deepest level.
  for (const auto& item : group.Records)
    if (item->QtyVisible) FillQty(at, *item, level != TVPQGridLevel::glEDO);
  return at;
}

// Writes the fixed rows first and then the tree from top to bottom, with one running row number
// shared by all levels.
void TVPQEntReportQtyGridProvider::FillCells(const std::vector<TVPQEntTypeRecord*>& visible) {
  const std::int32_t fixed = GetFixedRowCount();
  const std::int32_t o = fixed - 3;
  const auto last = static_cast<std::size_t>(FColCount - 1);
  auto& top = FTexts[0];
  top[0] = "序号";
  top[1] = "审核工程";
  top[2] = "送审工程";
  top[3] = "差异原因";
  top[last - 1] = "备注";
  top[last] = "附件";
  std::string previousKind;
  for (std::size_t k = 0; k < visible.size(); ++k) {
    const auto& rec = visible[k]->Rec;
    const std::int32_t col = 4 + 5 * static_cast<std::int32_t>(k);
    const auto c = static_cast<std::size_t>(col);
    // Must be set before the first FillQty call below, which finds its column here.
    FQtyColumns[rec.QtyKey] = col;
    if (o == 1) {
      const std::string kind = GetKeyPart(rec.QtyKey);
      // The text goes into the first cell of a run only; the shared merge id from BuildMergeIDs
      // spreads it over the rest.
      if (k == 0 || !base::SameText(kind, previousKind)) FTexts[0][c] = kind;
      previousKind = kind;
    }
    FTexts[static_cast<std::size_t>(o)][c] = rec.QtyName + "(" + rec.QtyUnit + ")";
    for (std::size_t i = 0; i < 5; ++i)
      FTexts[static_cast<std::size_t>(o + 1)][c + i] = kElementQtySubTitles[i];
  }
  // Filter row.
  auto& filter = FTexts[static_cast<std::size_t>(o + 2)];
  filter[3] = FFilterDescriptions ? FFilterDescriptions->ReasonText : "不过滤";
  filter[last - 1] = FFilterDescriptions ? FFilterDescriptions->MarkText : "";
  for (std::size_t k = 0; k < visible.size(); ++k) {
    const std::int32_t col = 4 + 5 * static_cast<std::int32_t>(k);
    const auto c = static_cast<std::size_t>(col);
    // Difference and percentage cells both offer the filter. The active one replaces the text in
    // one of them: for a quantity starting at column 9, difference mode writes to column 11,
    // otherwise to 12.
    filter[c + 2] = filter[c + 3] = "过滤";
    if (FFilterDescriptions && FFilterDescriptions->QtyDiffColumn == col)
      filter[FDiffFilterMode ? c + 2 : c + 3] = FFilterDescriptions->QtyDiffText;
  }
  // With the type itself hidden, only the fixed rows are filled.
  if (!FGroup->Visible) return;
  // Element-type row.
  std::int32_t row = fixed;
  const auto r = static_cast<std::size_t>(row);
  FLevels[r] = TVPQGridLevel::glEntType;
  FRowObjects[r] = FGroup;
  if (const auto* first = FGroup->GetFirstRecord()) {
    FTexts[r][1] = first->Rec.ElementTypeName;
    FTexts[r][last - 1] = first->Rec.Remark;
    FTexts[r][last] = first->Attachment.empty() ? "" : kElementAttached;
    for (auto c : {std::size_t{1}, std::size_t{2}, std::size_t{3}, last - 1, last})
      FColors[r][c] = first->Rec.MarkColor;
  }
  // The list already holds visible records only, so no further check is needed.
  for (const auto* record : visible) FillQty(row, *record, true);
  // The type row keeps the parent -1 set in Build and becomes the parent of the floors.
  const std::int32_t typeRow = row++;
  for (const auto& floor : FGroup->Children) {
    // Skipping a hidden group skips its whole subtree, even where children are still marked
    // visible.
    if (!floor->Visible) continue;
    const std::int32_t floorRow = FillGroupRow(row, *floor, TVPQGridLevel::glFloor, typeRow);
    for (const auto& element : floor->Children) {
      if (!element->Visible) continue;
      const std::int32_t elementRow =
          FillGroupRow(row, *element, TVPQGridLevel::glElement, floorRow);
      for (const auto* edo : element->Children)
        if (edo->Visible) FillGroupRow(row, *edo, TVPQGridLevel::glEDO, elementRow);
    }
  }
}

bool TVPQEntReportQtyGridProvider::Valid(std::int32_t row, std::int32_t col) const {
  // The FGroup test also covers the time after ClearGroups, when the counts still hold the old
  // size.
  return FBuilt && FGroup && row >= 0 && row < FRowCount && col >= 0 && col < FColCount;
}

TVPQGridLevel TVPQEntReportQtyGridProvider::GetRowLevel(std::int32_t row) const {
  // The fixed rows lie inside the range and return glNone as well, because the fill never assigns
  // them a level.
  if (!FBuilt || row < 0 || row >= static_cast<std::int32_t>(FLevels.size()))
    return TVPQGridLevel::glNone;
  return FLevels[static_cast<std::size_t>(row)];
}

const void* TVPQEntReportQtyGridProvider::GetRowObject(std::int32_t row) const {
  if (!FBuilt || row < 0 || row >= static_cast<std::int32_t>(FRowObjects.size())) return nullptr;
  return FRowObjects[static_cast<std::size_t>(row)];
}

std::int32_t TVPQEntReportQtyGridProvider::IndexOfRowObject(const void* object) const {
  // Fixed rows hold null objects, so a null argument would otherwise be found at row 0.
  if (!FBuilt || !object) return -1;
  const auto it = std::find(FRowObjects.begin(), FRowObjects.end(), object);
  return it == FRowObjects.end() ? -1 : static_cast<std::int32_t>(it - FRowObjects.begin());
}

std::int32_t TVPQEntReportQtyGridProvider::GetParentRow(std::int32_t row) const {
  if (!FBuilt || row < 0 || row >= static_cast<std::int32_t>(FParentRows.size())) return -1;
  // -1 stands for the type row, the fixed rows and an invalid row alike.
  return FParentRows[static_cast<std::size_t>(row)];
}

std::string TVPQEntReportQtyGridProvider::GetRowKey(std::int32_t row) const {
  const void* object = GetRowObject(row);
  // The level selects the cast, which holds because the fill sets level and object together. Rows
  // without a level reach the default, so a null object is not dereferenced.
  switch (GetRowLevel(row)) {
    case TVPQGridLevel::glEntType: {
      const auto* first = static_cast<const TVPQEntTypeCompareReportQtys*>(object)->GetFirstRecord();
      return first ? first->Rec.Key : std::string();
    }
    case TVPQGridLevel::glFloor:
      return static_cast<const TVPQFloorCompareReportQtys*>(object)->GetKey();
    case TVPQGridLevel::glElement:
      return static_cast<const TVPQElementCompareReportQtys*>(object)->GetKey();
    case TVPQGridLevel::glEDO:
      return static_cast<const TVPQEDOCompareReportQtys*>(object)->GetKey();
    default:
      return {};
  }
}

std::int32_t TVPQEntReportQtyGridProvider::GetQtyColumn(const std::string& qtyCode) const {
  const auto it = FQtyColumns.find(qtyCode);
  return it == FQtyColumns.end() ? -1 : it->second;
}

std::string TVPQEntReportQtyGridProvider::GetFinishQtyCode(std::int32_t slot) const {
  // Slots count from 1 while the array counts from 0. The result is also empty when no visible
  // quantity of that kind was found.
  return slot >= 1 && slot <= kFinishKindCount ? FFinishQtyCodes[slot - 1] : std::string();
}

std::string TVPQEntReportQtyGridProvider::GetKeyPart(const std::string& qtyCode) {
  // "A:B" gives "A". Without a colon find returns npos and substr yields the whole code.
  return qtyCode.substr(0, qtyCode.find(':'));
}

std::string TVPQEntReportQtyGridProvider::GetCellText(std::int32_t row, std::int32_t col) const {
  return Valid(row, col) ? FTexts[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]
                         : std::string();
}

std::int32_t TVPQEntReportQtyGridProvider::GetCellColor(std::int32_t row, std::int32_t col) const {
  return Valid(row, col) ? FColors[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]
                         : 0;
}

std::int32_t TVPQEntReportQtyGridProvider::GetCellMergeID(std::int32_t row,
                                                          std::int32_t col) const {
  return Valid(row, col) ? FMergeIDs[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]
                         : 0;
}

std::uint8_t TVPQEntReportQtyGridProvider::GetCellFlag(std::int32_t row, std::int32_t col) const {
  return Valid(row, col) ? FFlags[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]
                         : 0;
}

void TVPQEntReportQtyGridProvider::SetCellText(std::int32_t row, std::int32_t col,
                                               const std::string& text) {
  // Changes the built grid only; the record keeps its value, and the next build fills the cell
  // from the record again.
  if (Valid(row, col)) FTexts[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
}

void TVPQEntReportQtyGridProvider::SetCellColor(std::int32_t row, std::int32_t col,
                                                std::int32_t color) {
  if (Valid(row, col))
    FColors[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = color;
}

void TVPQEntReportQtyGridProvider::SetCellFlag(std::int32_t row, std::int32_t col,
                                               std::uint8_t flag) {
  if (Valid(row, col)) FFlags[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = flag;
}

// Searches the named type first. On side A that is final, while side B goes on through the other
// types. The ids are read from a group's first record, so a group without records is never found.
TVPQEDOCompareReportQtys* TVPQEntReportQtyGridProvider::FindEDOGroup(
    bool sideA, const std::string& entTypeName, std::int32_t drawnElementId) const {
  const std::string id = base::IntToStr(drawnElementId);
  auto search = [&](const TVPQEntTypeCompareReportQtys& group) -> TVPQEDOCompareReportQtys* {
    for (const auto& floor : group.Children)
      for (const auto& element : floor->Children)
        for (auto* edo : element->Children) {
          const auto* first = edo->GetFirstRecord();
          if (first && HasId(sideA ? first->Rec.EDOIDsA : first->Rec.EDOIDsB, id)) return edo;
        }
    return nullptr;
  };
  const auto* named = FindGroup(entTypeName);
  if (named)
    if (auto* found = search(*named)) return found;
  if (sideA) return nullptr;
  // The named group has been searched already and is skipped here.
  for (const auto& [name, group] : FGroups)
    if (group.get() != named)
      if (auto* found = search(*group)) return found;
  return nullptr;
}

void TVPQEntReportQtyGridProvider::SearchElements(const std::string& text, bool sideA,
                                                  bool wholeName, std::vector<std::string>& keys,
                                                  std::vector<TVPQElementHit>& items) const {
  // The results are cleared before the group check, so a caller does not keep hits of an earlier
  // search.
  keys.clear();
  items.clear();
  if (!FGroup) return;
  const std::string wanted = base::UpperCase(text);
  // Visibility is not tested, so elements hidden by the filter are found too.
  for (const auto& floor : FGroup->Children) {
    const auto* floorRecord = floor->GetFirstRecord();
    const std::string floorName =
        floorRecord ? (sideA ? floorRecord->Rec.FloorTextA : floorRecord->Rec.FloorTextB) : "";
    for (const auto& element : floor->Children) {
      const auto* first = element->GetFirstRecord();
      if (!first) continue;
      const std::string& name = sideA ? first->Rec.ElementNameA : first->Rec.ElementNameB;
      // Unless whole names are asked for, part of a name is enough, compared in upper case; an
      // empty text then matches every name.
      const bool match = base::SameText(name, text) ||
                         (!wholeName && base::UpperCase(name).find(wanted) != std::string::npos);
      if (!match) continue;
      const std::string& caption = sideA ? first->Rec.CaptionA : first->Rec.CaptionB;
      std::string floorText = floorName;
      // A slash means the floor text names more than one floor, so the element's own is cut from
      // the last bracket pair of its caption: "K1[2F]" gives "2F". Without such a pair the floor
      // text is empty.
      if (floorName.find('/') != std::string::npos) {
        const auto close = caption.rfind(']');
        const auto open = close == std::string::npos ? close : caption.rfind('[', close);
        floorText = open == std::string::npos ? "" : caption.substr(open + 1, close - open - 1);
      }
      items.push_back({floorText, caption, first->Rec.Key});
      // Both lists grow together, so keys[i] belongs to items[i].
      keys.push_back(first->Rec.Key);
    }
  }
}

namespace {

// The reason of one element's records, as one text for all of them; shared keeps one text
// per reason for the elements it is given.
void ApplyElementReason(TVPQElementCompareReportQtys& element,
                        const TVPQEntReportQtyGridProvider::TElementReason& analyze,
                        std::unordered_map<std::string, TVPQRowText>& shared) {
  const auto* first = element.GetFirstRecord();
  if (!first) return;
  // One differing quantity is enough to treat the whole element as different.
  bool differs = false;
  for (const auto& item : element.Records)
    if (std::fabs(item->Rec.SubmittedQty - item->Rec.AuditQty) > kSameQtyTolerance) differs = true;
  // The ids come from the first record and stand for the whole element; "-1" and an empty text
  // both mean there is no element on that side.
  const std::string& idsA = first->Rec.ElementIDA;
  const std::string& idsB = first->Rec.ElementIDB;
  // Different quantities leave the reason to the analyzer. Equal quantities with both sides
  // present give a reason only when the work does not match, and a missing side is a position
  // mismatch.
  std::string reason;
  if (differs)
    reason = analyze ? analyze(first->WorkMatched, idsA, idsB) : std::string();
  else if (idsA != "-1" && !idsA.empty() && idsB != "-1" && !idsB.empty())
    reason = first->WorkMatched ? "" : "做法";
  else
    reason = "位置不匹配";
  // An empty reason leaves the records untouched.
  if (reason.empty()) return;
  // A few reasons repeat over the elements: one text each for all their records.
  auto known = shared.find(reason);
  if (known == shared.end()) known = shared.emplace(reason, TVPQRowText(reason)).first;
  for (const auto& item : element.Records) item->Reason = known->second;
}

// Elements one task looks at in turn.
constexpr std::size_t kReasonChunk = 512;

}  // namespace

void TVPQEntReportQtyGridProvider::ApplyElementReasons(const TElementReason& analyze) {
  // One analyzer allows one task, so this form does not divide the elements among several tasks.
  ApplyElementReasons(std::vector<TElementReason>{analyze});
}

void TVPQEntReportQtyGridProvider::ApplyElementReasons(
    const std::vector<TElementReason>& analyzers) {
  // The flat list lets tasks address elements by index, whatever the size of the floors.
  std::vector<TVPQElementCompareReportQtys*> elements;
  for (const auto& [name, group] : FGroups)
    for (const auto& floor : group->Children)
      for (const auto& element : floor->Children) elements.push_back(element.get());
  // Each element writes its own records only; each task asks its own analyzer, and takes
  // chunks of elements in turn.
  const std::size_t chunks = (elements.size() + kReasonChunk - 1) / kReasonChunk;
  // There are never more tasks than analyzers, as a task uses the one at its own index. With no
  // elements or no analyzers nothing is done.
  const std::size_t tasks = std::min(chunks, analyzers.size());
  std::atomic<std::size_t> next{0};
  ForEachTask(tasks, static_cast<int>(tasks), [&](std::size_t task) {
    // Local to the task, so the map needs no lock; the same reason may therefore have one text per
    // task.
    std::unordered_map<std::string, TVPQRowText> shared;
    // The atomic increment hands each chunk to exactly one task, and a task stops at the first
    // number past the end.
    for (std::size_t chunk; (chunk = next++) < chunks;) {
      const std::size_t end = std::min(elements.size(), (chunk + 1) * kReasonChunk);
      for (std::size_t i = chunk * kReasonChunk; i < end; ++i)
        ApplyElementReason(*elements[i], analyzers[task], shared);
    }
  });
}

// Works in two passes: the first feeds the reasons of types 33 to 39 to the analyzer, the second
// asks it for the room reasons. The first pass reads reasons already in the records, so
// ApplyElementReasons has to run before this method for its results to count.
void TVPQEntReportQtyGridProvider::ApplyRoomReasons(IVPQRoomReasons& analyzer,
                                                    bool elementsOnly) {
  auto setReason = [](const auto& group, const std::string& reason) {
    // An empty answer keeps the reason the records already have.
    if (reason.empty()) return;
    const TVPQRowText shared(reason);
    for (const auto& item : group.Records) item->Reason = shared;
  };
  for (const auto& [name, group] : FGroups) {
    const std::int32_t type = group->GetEntTypeID();
    if (type < 33 || type > 39) continue;
    for (const auto& floor : group->Children)
      for (const auto& element : floor->Children) {
        if (const auto* r = element->GetFirstRecord())
          analyzer.AnalyzeSubmitted(r->Rec.ElementIDA, r->Rec.ElementIDB, type, r->Reason);
        if (elementsOnly) continue;
        for (const auto* edo : element->Children)
          if (const auto* r = edo->GetFirstRecord())
            analyzer.AnalyzeAudit(r->Rec.EDOIDsA, r->Rec.EDOIDsB, type, r->Reason);
      }
  }
  // A separate loop is needed because the room group may stand before the others in the list, and
  // the analyzer must have seen them all before it answers.
  for (const auto& [name, group] : FGroups) {
    if (group->GetEntTypeID() != kRoomEntType) continue;
    for (const auto& floor : group->Children)
      for (const auto& element : floor->Children) {
        if (const auto* r = element->GetFirstRecord())
          setReason(*element, analyzer.PositionReason(r->Rec.ElementIDA, r->Rec.ElementIDB,
                                                      r->Reason));
        if (elementsOnly) continue;
        for (const auto* edo : element->Children)
          if (const auto* r = edo->GetFirstRecord())
            setReason(*edo, analyzer.RoomReason(r->Rec.EDOIDsA, r->Rec.EDOIDsB, r->Reason));
      }
  }
}

void TVPQEntReportQtyGridProvider::SortGroups() {
  // Sorts the elements inside each floor of the listed types and leaves other types in their
  // order. The children themselves are rearranged, so the grid rows follow at the next build. The
  // sort is stable: elements that compare equal keep their previous order.
  for (const auto& [name, group] : FGroups) {
    if (std::find(std::begin(kNameSortedTypes), std::end(kNameSortedTypes), name) ==
        std::end(kNameSortedTypes))
      continue;
    for (const auto& floor : group->Children)
      std::stable_sort(floor->Children.begin(), floor->Children.end(),
                       [](const auto& a, const auto& b) {
                         return CompareElementGroupsByName(a.get(), b.get()) < 0;
                       });
  }
}

}  // namespace vpq::results
