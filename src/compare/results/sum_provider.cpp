/*
 * Adds up the compared quantities per element type and lays them out as the cell matrices of a
 * summary table. BuildData copies the records of the element table, regroups the visible ones by
 * type, sizes the matrices, loads remarks, attachments and marks, and then fills the cells. There
 * are two layouts, chosen by IsRowPerQty: one row per quantity under each type, or one row per
 * type with four columns per quantity and a total row. The fill steps rely on the title numbers
 * and sizes worked out before them, so the order in Build matters. The getters afterwards only
 * index the matrices.
 */
#include "compare/results/sum_provider.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "compare/results/element_provider.h"
#include "compare/results/result_store.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "model/core/model_exception.h"

namespace vpq::results {

namespace {

// Tells LoadRemarks what the untyped Target of a remark entry points to: kGroupEntry a whole
// group, kRecordEntry a single record. A wrong kind would lead to a cast to the wrong type.
enum : std::int32_t { kGroupEntry = 2, kRecordEntry = 6 };
constexpr std::int32_t kSumMergeBase = 100;
constexpr char kSumAttached[] = "附加文件";
// The position in this list is the column number that FillRowPerQty writes to, so both have to
// change together.
const char* const kRowPerQtyTitles[8] = {"序号", "工程量名称", "审核工程量", "送审工程量",
                                         "量差", "量差幅度",   "备注",       "附件"};
const char* const kSumQtySubTitles[4] = {"审核工程量", "送审工程量", "量差", "量差幅度"};
// Quantities with a fixed place among the title blocks; others follow from 9 on.
const char* const kFixedTitleNames[] = {"体积",         "模板面积", "模板体积",
                                        "超高模板面积", "土方体积", "素土回填体积",
                                        "数量",         "洞口面积", "投影面积"};
// Equals the number of fixed names, which take 0 to 8. A name added to that list must raise this
// too, or the new name shares its number with the first free title.
constexpr std::int32_t kFirstFreeTitle = 9;

// The title is also the identity of a column block: the same name with another unit gets a block
// of its own.
std::string TitleOf(const TVPQEntTypeRecord& record) {
  return record.Rec.QtyName2 + "(" + record.Rec.QtyUnit + ")";
}

// The audit column shows this confirmed value rather than AuditQty; SummaryCopy flags the records
// where the two differ.
double Confirmed(const TVPQEntTypeRecord& r) {
  return r.Rec.ConfirmedQty;
}
double Submitted(const TVPQEntTypeRecord& r) {
  return r.Rec.SubmittedQty;
}

// Raising here makes the whole build fail instead of showing a table without the user's entries.
std::shared_ptr<zeb::IZEBTable> SumTable(const zeb::IZEBModel& model, const char* name) {
  auto table = model.FindTable(kResultDatabase, name);
  if (!table) throw base::Exception(base::Format("对比工程缺少数据表[%s]", {name}));
  return table;
}

}  // namespace

// FMerger is made from the member, since the parameter is already empty after the move. So FModel
// must be declared before FMerger, and the model must not be null.
TVPQEntReportQtyGridSumDataProvider::TVPQEntReportQtyGridSumDataProvider(
    std::shared_ptr<zeb::IZEBModel> model, TQtyShown qtyShown)
    : FModel(std::move(model)),
      FQtyShown(std::move(qtyShown)),
      FMerger(*FModel),
      FAllRecords(std::make_unique<TVPQEntTypeCompareReportQtys>()) {}

// The returned function shares ownership of the model and asks for the defaults anew at each call.
// Without defaults the state is worked out with a null system model; any state but 0 counts as
// shown.
TVPQEntReportQtyGridSumDataProvider::TQtyShown TVPQEntReportQtyGridSumDataProvider::ModelQtyShown(
    std::shared_ptr<zeb::IZEBModel> model,
    std::function<std::shared_ptr<zeb::IZEBModel>()> defaults) {
  return [model = std::move(model), defaults = std::move(defaults)](
             const std::string& typeName, const std::string& qtyName, const std::string& code,
             std::int32_t groupCode) {
    const auto system = defaults ? defaults() : nullptr;
    return VPQCommon::ReportQtyState(typeName, qtyName, code, 0, groupCode, *model, system.get()) !=
           0;
  };
}

TVPQEntReportQtyGridSumDataProvider::TQtyShown
TVPQEntReportQtyGridSumDataProvider::InstalledQtyShown(std::shared_ptr<zeb::IZEBModel> model) {
  return ModelQtyShown(std::move(model), &InstalledDefaults);
}

std::shared_ptr<zeb::IZEBModel> TVPQEntReportQtyGridSumDataProvider::InstalledDefaults() {
  try {
    return orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  } catch (const std::exception&) {
    // Defaults that cannot be loaded must not stop the table, so the failure becomes the null
    // model that ModelQtyShown accepts.
    return nullptr;
  }
}

// Allocate sets FBuilt before the remarks are loaded and the cells filled, so a failure in those
// later steps has to reset it. Errors thrown by onSort end in the same exception.
void TVPQEntReportQtyGridSumDataProvider::BuildData(const TVPQEntReportQtyGridProvider& source,
                                                    bool fromSource,
                                                    const std::function<void()>& onSort) {
  try {
    Build(source, fromSource, onSort);
  } catch (const std::exception&) {
    // Half-filled cells would show wrong totals: the table shows nothing until a build
    // succeeds.
    FBuilt = false;
    throw mxt::EMXTException(kElementBuildError, -1);
  }
}

void TVPQEntReportQtyGridSumDataProvider::Build(const TVPQEntReportQtyGridProvider& source,
                                                bool fromSource,
                                                const std::function<void()>& onSort) {
  // Without fromSource the records of the last copy are used again, which is enough when only
  // visibility, layout or the user's entries changed.
  if (fromSource) CopyRecords(source);
  Regroup();
  Allocate();
  LoadRemarks();
  LoadMarks();
  if (IsRowPerQty()) {
    FillRowPerQty();
  } else {
    // Called after the sizes are fixed and just before the rows are laid out in the order FGroups
    // then has. The other layout sorts its groups itself and never calls onSort.
    if (onSort) onSort();
    FillQtyColumns();
  }
}

// Hidden records are copied too, since Regroup decides visibility at each build. Records that do
// not apply to FGroupCode are left out and can only come back through another copy.
void TVPQEntReportQtyGridSumDataProvider::CopyRecords(const TVPQEntReportQtyGridProvider& source) {
  FAllRecords = std::make_unique<TVPQEntTypeCompareReportQtys>();
  for (const auto& [name, group] : source.Groups())
    for (const auto& item : group->Records)
      if (VPQCommon::QtyAppliesToEntType(item->Rec.ElementTypeID, FGroupCode))
        FAllRecords->Records.Add(SummaryCopy(*item));
}

TVPQEntTypeRecord TVPQEntReportQtyGridSumDataProvider::SummaryCopy(
    const TVPQEntTypeRecord& source) const {
  TVPQEntTypeRecord copy = source;
  auto& rec = copy.Rec;
  // Where a base quantity is found, its name, code and unit replace the record's own, so
  // quantities sharing one base end up under the same title.
  if (auto base = FMerger.FindBaseQty(rec.QtyKey)) {
    rec.QtyName2 = base->GetAsString("QtyName");
    rec.QtyKey2 = base->GetAsString("QtyCode");
    rec.QtyUnit = base->GetAsString("Unit");
  }
  copy.QtyVisible = true;
  // The key uses the name before the replacement above, for example "梁(体积)(0)(Sum.Ent.Type)" for a
  // record that is not a bill one. Stored remarks and marks are found by this exact text, so
  // changing the format would detach them.
  rec.Key = base::Format("%s(%s)(%s)(%s)", {source.Rec.ElementTypeName, source.Rec.QtyName2,
                                            source.Rec.IsBill ? "-1" : "0", "Sum.Ent.Type"});
  rec.RowKey = rec.Key;
  // Remark, attachment and mark belong to the element table's row; the summary loads its own later
  // under the new key.
  rec.Remark.clear();
  copy.Attachment.clear();
  rec.MarkColor = 0;
  rec.IsConfirmed = std::fabs(rec.ConfirmedQty - rec.AuditQty) > base::kGeomTolerance;
  return copy;
}

void TVPQEntReportQtyGridSumDataProvider::Regroup() {
  // Destroys the old groups, so row objects and record pointers taken from an earlier build end
  // here.
  FGroups.clear();
  const auto sorted = FAllRecords->GetSortedRecords();
  // Visibility comes first because NumberTitles skips hidden records. With no FQtyShown set, every
  // record is hidden.
  for (auto* record : sorted)
    record->QtyVisible =
        VPQCommon::QtyAppliesToEntType(record->Rec.ElementTypeID, FGroupCode) && FQtyShown &&
        FQtyShown(record->Rec.ElementTypeName, record->Rec.QtyName, record->Rec.QtyKey, FGroupCode);
  // Must run before the records are added to the groups, because it writes the title number into
  // the QtyID they carry along.
  NumberTitles();
  for (const auto* record : sorted) {
    if (!record->QtyVisible) continue;
    // A new group opens whenever the type differs from that of the group before, so one group per
    // type depends on the sorted order keeping the records of a type together.
    if (FGroups.empty() || FGroups.back()->GetEntTypeID() != record->Rec.ElementTypeID)
      FGroups.push_back(std::make_unique<TVPQEntTypeCompareReportQtys>());
    FGroups.back()->Records.Add(*record);
  }
}

// A fixed name takes its place in the list, another title the next free number at its first
// appearance. Visible titles 体积(m3), 长度(m), 体积(m3), 周长(m) therefore get 0, 9, 0, 10.
void TVPQEntReportQtyGridSumDataProvider::NumberTitles() {
  FTitleOrder.clear();
  std::int32_t next = kFirstFreeTitle;
  for (const auto& item : FAllRecords->Records) {
    if (!item->QtyVisible) continue;
    const std::string title = TitleOf(*item);
    const auto known = std::find_if(FTitleOrder.begin(), FTitleOrder.end(),
                                    [&](const auto& entry) { return entry.first == title; });
    std::int32_t number = -1;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(kFixedTitleNames)); ++i)
      if (item->Rec.QtyName2 == kFixedTitleNames[i]) number = i;
    if (number < 0) number = known != FTitleOrder.end() ? known->second : next++;
    if (known == FTitleOrder.end()) FTitleOrder.emplace_back(title, number);
    // From here on QtyID is a place in the title order, and a change of it between records starts
    // a new row in the layout with one row per quantity.
    item->Rec.QtyID = number;
  }
}

void TVPQEntReportQtyGridSumDataProvider::Allocate() {
  if (IsRowPerQty()) {
    FColCount = 8;
    FRowCount = 1 + GetGroupCount();
    for (const auto& group : FGroups) {
      bool first = true;
      std::int32_t qtyId = 0;
      // Counts one row per run of equal QtyID, exactly as FillRowPerQty starts its rows. The two
      // must agree, since filling does no bounds check. Two groups with the numbers 0, 0, 9 and 0
      // need 1 + 2 + 3 = 6 rows.
      for (const auto* record : group->GetSortedRecords()) {
        if (first || record->Rec.QtyID != qtyId) ++FRowCount;
        first = false;
        qtyId = record->Rec.QtyID;
      }
    }
  } else {
    // Three titles give 16 columns: number and type, 2 to 13 for the quantities, then remark and
    // attachment. The rows are two title rows, one per group and the total.
    FColCount = 4 * GetTitleCount() + 4;
    FRowCount = 2 + GetGroupCount() + 1;
  }
  const auto rows = static_cast<std::size_t>(FRowCount);
  const auto cols = static_cast<std::size_t>(FColCount);
  FTexts.assign(rows, std::vector<std::string>(cols));
  FColors.assign(rows, std::vector<std::int32_t>(cols, 0));
  FFlags.assign(rows, std::vector<std::uint8_t>(cols, 0));
  FMergeIDs.assign(rows, std::vector<std::int32_t>(cols, 0));
  if (!IsRowPerQty()) BuildMergeIDs();
  // Refilled by FillQtyColumns alone, so in the other layout the title lookups find nothing.
  FTitleColumns.clear();
  FBuilt = true;
  FRowObjects.assign(rows, TRowObject{});
}

// Cells to be joined share an ID. With two titles, columns 0 and 1 get 100 and 101 over both title
// rows, the blocks get 102 and 103 in the first row only, and the last two columns get 104 and
// 105.
void TVPQEntReportQtyGridSumDataProvider::BuildMergeIDs() {
  std::int32_t id = kSumMergeBase;
  auto both = [&](std::int32_t col) {
    FMergeIDs[0][static_cast<std::size_t>(col)] = id;
    FMergeIDs[1][static_cast<std::size_t>(col)] = id++;
  };
  both(0);
  both(1);
  for (std::int32_t block = 0; block < GetTitleCount(); ++block, ++id)
    for (std::int32_t c = 0; c < 4; ++c)
      FMergeIDs[0][static_cast<std::size_t>(2 + 4 * block + c)] = id;
  both(FColCount - 2);
  both(FColCount - 1);
}

// First registers which keys the current layout can show, then lets the stored rows look up their
// target. In the column layout a whole row has one remark, kept under the key of the group's first
// record. Where records share a key, emplace keeps the first.
void TVPQEntReportQtyGridSumDataProvider::LoadRemarks() {
  FRemarkEntries.clear();
  for (const auto& group : FGroups) {
    if (IsRowPerQty()) {
      for (const auto& item : group->Records)
        FRemarkEntries.emplace(item->Rec.Key, TVPQRemark{item.get(), kRecordEntry});
    } else if (const auto* first = group->GetFirstRecord()) {
      FRemarkEntries.emplace(first->Rec.Key, TVPQRemark{group.get(), kGroupEntry});
    }
  }
  auto load = [&](const char* tableName, bool isRemark) {
    auto table = SumTable(*FModel, tableName);
    // Last to first: the table's first row of a key is written last and wins.
    for (int i = table->Count() - 1; i >= 0; --i) {
      auto row = table->Item(i);
      const auto it = FRemarkEntries.find(row->GetAsString("Key"));
      // Entries of types or quantities not shown now stay in the table untouched.
      if (it == FRemarkEntries.end()) continue;
      auto* target =
          it->second.Kind == kRecordEntry
              ? static_cast<TVPQEntTypeRecord*>(it->second.Target)
              : static_cast<TVPQEntTypeCompareReportQtys*>(it->second.Target)->GetFirstRecord();
      if (!target) continue;
      if (isRemark)
        target->Rec.Remark = row->GetAsString("Value");
      else
        target->Attachment = row->GetAsString("Value");
    }
  };
  load("SumEntTypeRemark", true);
  load("SumEntTypeAttach", false);
}

// Every target here is a record, whatever its kind, so the cast below needs no test. As with the
// remarks, reading from last to first lets the first stored row of a key win.
void TVPQEntReportQtyGridSumDataProvider::LoadMarks() {
  FMarkEntries.clear();
  for (const auto& group : FGroups) {
    if (auto* first = group->GetFirstRecord())
      FMarkEntries.emplace(first->Rec.RowKey, TVPQMark{first, kGroupEntry});
    for (const auto& item : group->Records)
      FMarkEntries.emplace(item->Rec.RowKey, TVPQMark{item.get(), kGroupEntry});
  }
  auto table = SumTable(*FModel, "SumEntTypeMark");
  for (int i = table->Count() - 1; i >= 0; --i) {
    auto row = table->Item(i);
    const auto it = FMarkEntries.find(row->GetAsString("Key"));
    if (it != FMarkEntries.end())
      static_cast<TVPQEntTypeRecord*>(it->second.Target)->Rec.MarkColor =
          row->GetAsInteger("Value");
  }
}

// Does no range check: callers pass positions from the computed layout or test them with Valid
// first.
std::string& TVPQEntReportQtyGridSumDataProvider::Text(std::int32_t row, std::int32_t col) {
  return FTexts[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

// The number a cell shows; "-" and other non-numbers count 0.
double TVPQEntReportQtyGridSumDataProvider::Number(std::int32_t row, std::int32_t col) const {
  // Sums built on this add up the figures as displayed, not the raw quantities.
  double value = 0;
  const auto& text = FTexts[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
  return base::TryStrToFloat(base::Trim(text), value) ? value : 0;
}

void TVPQEntReportQtyGridSumDataProvider::FillRowPerQty() {
  std::stable_sort(FGroups.begin(), FGroups.end(), [](const auto& a, const auto& b) {
    return CompareEntTypeGroupsDefault(a.get(), b.get()) < 0;
  });
  for (std::int32_t c = 0; c < 8; ++c) Text(0, c) = kRowPerQtyTitles[c];
  std::int32_t row = 1;
  for (const auto& group : FGroups) {
    const std::int32_t typeRow = row++;
    Text(typeRow, 1) = group->GetEntTypeName();
    // Joins the type name across the row. The ID is distinct for each type row and not 0, for
    // example 101 for row 1 and 404 for row 4.
    for (std::int32_t c = 1; c < 8; ++c)
      FMergeIDs[static_cast<std::size_t>(typeRow)][static_cast<std::size_t>(c)] = typeRow * 101;
    // The quantity row being filled; -1 until the first record of the group opens one.
    std::int32_t at = -1;
    std::int32_t qtyId = 0;
    // The amplitude needs the finished sums, so it is worked out when the next quantity starts and
    // once more after the last record.
    auto finish = [&] {
      if (at >= 0) Text(at, 5) = VPQCommon::PercentOfTexts(Text(at, 2), Text(at, 3));
    };
    for (auto* record : group->GetSortedRecords()) {
      const auto& rec = record->Rec;
      // The first record of a run opens the row and supplies its object, title, remark and
      // attachment; later ones only add. Confirmed 10 then 5 and submitted 8 then 6 end as 15, 14
      // and a difference of 1.
      if (at < 0 || rec.QtyID != qtyId) {
        finish();
        at = row++;
        qtyId = rec.QtyID;
        FRowObjects[static_cast<std::size_t>(at)] = {nullptr, record};
        Text(at, 1) = TitleOf(*record);
        Text(at, 2) = VPQCommon::FormatQty(Confirmed(*record));
        Text(at, 3) = VPQCommon::FormatQty(Submitted(*record));
        Text(at, 4) = VPQCommon::FormatQty(Confirmed(*record) - Submitted(*record));
        Text(at, 6) = rec.Remark;
        Text(at, 7) = record->Attachment.empty() ? "" : kSumAttached;
        FFlags[static_cast<std::size_t>(at)][2] = rec.IsConfirmed ? 1 : 0;
      } else {
        Text(at, 2) = VPQCommon::FormatQty(Number(at, 2) + Confirmed(*record));
        Text(at, 3) = VPQCommon::FormatQty(Number(at, 3) + Submitted(*record));
        Text(at, 4) = VPQCommon::FormatQty(Number(at, 4) + Confirmed(*record) - Submitted(*record));
        // One confirmed record is enough to flag the sum, so later records may set the flag but
        // not clear it.
        if (rec.IsConfirmed) FFlags[static_cast<std::size_t>(at)][2] = 1;
      }
      for (std::int32_t c = 1; c < 8; ++c)
        FColors[static_cast<std::size_t>(at)][static_cast<std::size_t>(c)] = rec.MarkColor;
    }
    finish();
  }
}

void TVPQEntReportQtyGridSumDataProvider::FillQtyColumns() {
  std::vector<std::pair<std::string, std::int32_t>> titles = FTitleOrder;
  // The numbers give only the order, not the position: titles numbered 0, 9 and 10 start at
  // columns 2, 6 and 10 without gaps.
  std::stable_sort(titles.begin(), titles.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  const std::int32_t remarkCol = FColCount - 2, attachCol = FColCount - 1;
  for (std::size_t k = 0; k < titles.size(); ++k) {
    const std::int32_t col = 2 + 4 * static_cast<std::int32_t>(k);
    FTitleColumns.emplace_back(titles[k].first, col);
    Text(0, col) = titles[k].first;
    for (std::int32_t c = 0; c < 4; ++c) Text(1, col + c) = kSumQtySubTitles[c];
  }
  Text(0, 0) = "序号";
  Text(0, 1) = "构件类型";
  Text(0, remarkCol) = "备注";
  Text(0, attachCol) = "附件";
  std::int32_t row = 2;
  for (const auto& group : FGroups) {
    const auto r = static_cast<std::size_t>(row);
    FRowObjects[r] = {group.get(), nullptr};
    Text(row, 1) = group->GetEntTypeName();
    if (const auto* first = group->GetFirstRecord()) {
      Text(row, remarkCol) = first->Rec.Remark;
      Text(row, attachCol) = first->Attachment.empty() ? "" : kSumAttached;
      for (std::int32_t c : {1, remarkCol, attachCol})
        FColors[r][static_cast<std::size_t>(c)] = first->Rec.MarkColor;
    }
    // Marks the quantities this type does not have. Number reads the dash as 0, so the first
    // addition below starts from zero.
    for (std::int32_t c = 2; c < remarkCol; ++c) Text(row, c) = "-";
    for (const auto& item : group->Records) {
      const std::int32_t col = GetQtyTitleColumn(TitleOf(*item));
      if (col < 0 || !item->QtyVisible) continue;
      Text(row, col) = VPQCommon::FormatQty(Number(row, col) + Confirmed(*item));
      Text(row, col + 1) = VPQCommon::FormatQty(Number(row, col + 1) + Submitted(*item));
      Text(row, col + 2) =
          VPQCommon::FormatQty(Number(row, col + 2) + Confirmed(*item) - Submitted(*item));
      // Recomputed after each addition from the two sums just written, so it matches them when the
      // last record is done.
      Text(row, col + 3) = VPQCommon::PercentOfTexts(Text(row, col), Text(row, col + 1));
      for (std::int32_t c = 0; c < 4; ++c)
        FColors[r][static_cast<std::size_t>(col + c)] = item->Rec.MarkColor;
      if (item->Rec.IsConfirmed) FFlags[r][static_cast<std::size_t>(col)] = 1;
    }
    ++row;
  }
  const std::int32_t total = FRowCount - 1;
  Text(total, 1) = "合计";
  // This also runs over the amplitude columns; the loop at the end replaces those results and so
  // has to come after it.
  for (std::int32_t c = 2; c < remarkCol; ++c) {
    double sum = 0;
    for (std::int32_t r = 2; r < total; ++r) sum += Number(r, c);
    Text(total, c) = VPQCommon::FormatQty(sum);
  }
  // The amplitude of a total comes from the totals, never from adding amplitudes.
  for (const auto& [title, col] : FTitleColumns)
    Text(total, col + 3) = VPQCommon::PercentOfTexts(Text(total, col), Text(total, col + 1));
}

// The cell getters and setters below test this first, so after a failed build they answer empty, 0
// or null instead of leftover cells.
bool TVPQEntReportQtyGridSumDataProvider::Valid(std::int32_t row, std::int32_t col) const {
  return FBuilt && row >= 0 && row < FRowCount && col >= 0 && col < FColCount;
}

// Gives the record in the layout with one row per quantity and the group in the other; title,
// type-name and total rows give null. The pointer is valid until the next build regroups the
// records.
const void* TVPQEntReportQtyGridSumDataProvider::GetRowObject(std::int32_t row) const {
  if (auto* record = GetRowRecord(row)) return record;
  return GetRowGroup(row);
}

TVPQEntTypeRecord* TVPQEntReportQtyGridSumDataProvider::GetRowRecord(std::int32_t row) const {
  return Valid(row, 0) ? FRowObjects[static_cast<std::size_t>(row)].Record : nullptr;
}

TVPQEntTypeCompareReportQtys* TVPQEntReportQtyGridSumDataProvider::GetRowGroup(
    std::int32_t row) const {
  return Valid(row, 0) ? FRowObjects[static_cast<std::size_t>(row)].Group : nullptr;
}

// Answers the first of the four columns of the block, or -1 for a title not shown.
std::int32_t TVPQEntReportQtyGridSumDataProvider::GetQtyTitleColumn(
    const std::string& title) const {
  for (const auto& [name, col] : FTitleColumns)
    if (name == title) return col;
  return -1;
}

// Only the first column of a block answers: with a block at 2, column 2 gives "体积" for "体积(m3)"
// and column 3 gives nothing. The name ends at the first bracket.
std::string TVPQEntReportQtyGridSumDataProvider::GetQtyNameOfColumn(std::int32_t col) const {
  for (const auto& [title, first] : FTitleColumns)
    if (first == col) return title.substr(0, title.find('('));
  return {};
}

std::string TVPQEntReportQtyGridSumDataProvider::GetCellText(std::int32_t row,
                                                             std::int32_t col) const {
  return Valid(row, col) ? FTexts[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]
                         : std::string();
}

std::int32_t TVPQEntReportQtyGridSumDataProvider::GetCellColor(std::int32_t row,
                                                               std::int32_t col) const {
  return Valid(row, col) ? FColors[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]
                         : 0;
}

std::uint8_t TVPQEntReportQtyGridSumDataProvider::GetCellFlag(std::int32_t row,
                                                              std::int32_t col) const {
  return Valid(row, col) ? FFlags[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] : 0;
}

std::int32_t TVPQEntReportQtyGridSumDataProvider::GetCellMergeID(std::int32_t row,
                                                                 std::int32_t col) const {
  return Valid(row, col) ? FMergeIDs[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]
                         : 0;
}

// Changes the displayed cell alone. The record, the stored entry and the totals keep their values,
// and the next build writes the cell anew.
void TVPQEntReportQtyGridSumDataProvider::SetCellText(std::int32_t row, std::int32_t col,
                                                      const std::string& text) {
  if (Valid(row, col)) Text(row, col) = text;
}

// Likewise leaves the record's MarkColor as it is; a position outside the table is ignored.
void TVPQEntReportQtyGridSumDataProvider::SetCellColor(std::int32_t row, std::int32_t col,
                                                       std::int32_t color) {
  if (Valid(row, col))
    FColors[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = color;
}

}  // namespace vpq::results
