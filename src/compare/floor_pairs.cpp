/*
 * Builds and keeps the pairs that tie the floors of side A to those of side B, stored as
 * FloorRelation rows with a comma-separated list of floor IDs for each side. The container reads
 * both floor lists and drops outdated rows when it is made; Refresh then matches floors by Code if
 * the table is empty, sorts the rows and turns them into items. FItems and the lookup maps share
 * these items and are filled and emptied together. Save writes the items back as rows. Each
 * rewriting of the table ends with TakePendingCommand, so that no pending command is left behind.
 */
#include "compare/floor_pairs.h"

#include <algorithm>
#include <array>
#include <climits>

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

constexpr char kRelation[] = "FloorRelation";
// A start number of 0 (none) sorts before every other.
constexpr int kNoStartNumber = -10524;

// The same decimal text serves as entry in the stored ID lists and as key of ById, FByIdA and
// FByIdB.
std::string IdText(const zeb::IZEBRecord& floor) {
  return base::IntToStr(floor.ID());
}

// A field of each listed floor that exists, joined by separator; empty when none exists.
std::string FieldOf(const std::vector<std::string>& ids, const TVPQFloorView& view,
                    const char* field, const char* separator) {
  std::string out;
  // A flag is needed because an existing floor may have an empty field: the values "" and "F2"
  // must give ",F2", which a test for an empty result would turn into "F2".
  bool first = true;
  for (const auto& id : ids)
    if (auto floor = view.Find(id)) {
      out += (first ? "" : separator) + floor->GetAsString(field);
      first = false;
    }
  return out;
}

std::string NamesOf(const std::vector<std::string>& ids, const TVPQFloorView& view) {
  return FieldOf(ids, view, "Code", ",");
}

std::string DescriptionsOf(const std::vector<std::string>& ids, const TVPQFloorView& view) {
  // The dash marks a side without any existing floor, an empty list included. A floor that exists
  // with an empty description gives an empty text instead.
  const bool none =
      std::none_of(ids.begin(), ids.end(), [&](const auto& id) { return view.Find(id); });
  return none ? "-" : FieldOf(ids, view, "Description", "/");
}

bool AllExist(const std::vector<std::string>& ids, const TVPQFloorView& view) {
  // True for an empty list, so a row that names floors of one side only is not taken as outdated.
  return std::all_of(ids.begin(), ids.end(), [&](const auto& id) { return view.Find(id); });
}

}  // namespace

std::vector<std::string> SplitFloorList(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // The bound includes list.size() so that the text after the last comma is read too. For "12, 5,"
  // the items are "12" and "5"; the third round starts at the end, finds an empty item, drops it
  // and moves start past the size, which ends the loop.
  while (start <= list.size()) {
    const auto end = std::min(list.find(',', start), list.size());
    std::string item = base::Trim(std::string_view(list).substr(start, end - start));
    if (!item.empty()) items.push_back(std::move(item));
    start = end + 1;
  }
  return items;
}

std::string JoinFloorList(const std::vector<std::string>& items) {
  std::string out;
  // A comma is added once out has text, which relies on items not being empty; SplitFloorList
  // guarantees that for its results.
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

TVPQFloorView::TVPQFloorView(const zeb::IZEBModel& model) {
  auto table = model.FindTable("Business", "Floor");
  // A model without a floor table gives an empty view, in which no ID is found.
  if (!table) return;
  // Only floors with RegionID 0 are read. Rows keeps the order of the selection, which
  // StandardFloorsMatch relies on.
  auto rows = table->Select(base::Format("%s=%d", {"RegionID", 0}));
  for (int i = 0; i < rows->Count(); ++i) {
    Rows.push_back(rows->Item(i));
    ById[IdText(*Rows.back())] = Rows.back();
  }
}

std::shared_ptr<zeb::IZEBRecord> TVPQFloorView::Find(const std::string& id) const {
  const auto it = ById.find(id);
  return it == ById.end() ? nullptr : it->second;
}

// The names and descriptions are computed from FIdsA and FIdsB, so those two members have to be
// declared ahead of them: members are initialized in the order of declaration.
TVPQCompareFloorItem::TVPQCompareFloorItem(const zeb::IZEBRecord& row, const TVPQFloorView& a,
                                           const TVPQFloorView& b)
    : FIdsA(SplitFloorList(row.GetAsString("FloorIDsA"))),
      FIdsB(SplitFloorList(row.GetAsString("FloorIDsB"))),
      FDescription(row.GetAsString("Description")),
      FNamesA(NamesOf(FIdsA, a)),
      FNamesB(NamesOf(FIdsB, b)),
      FDescriptionsA(DescriptionsOf(FIdsA, a)),
      FDescriptionsB(DescriptionsOf(FIdsB, b)) {}

std::string TVPQCompareFloorItem::RowCaption(const zeb::IZEBRecord& row, const TVPQFloorView& a,
                                             const TVPQFloorView& b) {
  // Floors "1F" and "2F" of A paired with "1F" of B read "1F,2F+1F". The plus sign stays when one
  // side is empty.
  return NamesOf(SplitFloorList(row.GetAsString("FloorIDsA")), a) + "+" +
         NamesOf(SplitFloorList(row.GetAsString("FloorIDsB")), b);
}

// Both side models are dereferenced while the members are initialized, so neither may be nil.
TVPQCompareFloorContainer::TVPQCompareFloorContainer(std::shared_ptr<zeb::IZEBModel> compareModel,
                                                     std::shared_ptr<zeb::IZEBModel> modelA,
                                                     std::shared_ptr<zeb::IZEBModel> modelB,
                                                     std::function<void(bool)> markModified)
    : FModel(std::move(compareModel)),
      FModelA(std::move(modelA)),
      FModelB(std::move(modelB)),
      FMarkModified(std::move(markModified)),
      FFloorsA(*FModelA),
      FFloorsB(*FModelB) {
  DropStaleRows();
}

// The callback holds a reference to project, so the project must outlive this container.
TVPQCompareFloorContainer::TVPQCompareFloorContainer(TVPQProject& project)
    : TVPQCompareFloorContainer(project.GetModel(), project.GetProjectA()->GetModel(),
                                project.GetProjectB()->GetModel(),
                                [&project](bool flag) { project.MarkModified(flag); }) {}

void TVPQCompareFloorContainer::DropStaleRows() {
  auto table = FModel->FindTable("Business", kRelation);
  // Only the rows naming a floor that is gone are dropped; the user's other pairs stay.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> stale;
  // Rows are collected first and deleted afterwards, since deleting during the walk would shift
  // the indexes that Item uses.
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    if (!AllExist(SplitFloorList(row->GetAsString("FloorIDsA")), FFloorsA) ||
        !AllExist(SplitFloorList(row->GetAsString("FloorIDsB")), FFloorsB))
      stale.push_back(row);
  }
  for (const auto& row : stale) {
    FDropped.push_back(row->GetAsString("Description"));
    table->Delete(*row);
  }
  if (!stale.empty()) FModel->TakePendingCommand();
}

void TVPQCompareFloorContainer::AutoMatch() {
  auto table = FModel->FindTable("Business", kRelation);
  auto add = [&](const std::string& description, const std::string& a, const std::string& b) {
    auto row = table->NewRecord();
    row->SetAsString("Description", description);
    row->SetAsString("FloorIDsA", a);
    row->SetAsString("FloorIDsB", b);
    table->Append(row);
  };
  // Marks the floors of B that found a partner. If A has codes 1F and 2F and B has 2F and 3F, the
  // rows are 1F alone, 2F with 2F, and last 3F alone with the suffix. A marked floor can be taken
  // again by another floor of A with the same code.
  std::vector<bool> usedB(FFloorsB.Rows.size(), false);
  for (const auto& floorA : FFloorsA.Rows) {
    const std::string code = floorA->GetAsString("Code");
    std::string idB;
    for (std::size_t j = 0; j < FFloorsB.Rows.size(); ++j)
      if (FFloorsB.Rows[j]->GetAsString("Code") == code) {
        idB = IdText(*FFloorsB.Rows[j]);
        usedB[j] = true;
        break;
      }
    add(floorA->GetAsString("Description"), IdText(*floorA), idB);
  }
  for (std::size_t j = 0; j < FFloorsB.Rows.size(); ++j)
    if (!usedB[j])
      add(FFloorsB.Rows[j]->GetAsString("Description") + "[送审]", "", IdText(*FFloorsB.Rows[j]));
}

void TVPQCompareFloorContainer::Refresh() {
  auto table = FModel->FindTable("Business", kRelation);
  // Matching runs only on an empty table, so pairs that are already stored are kept.
  if (table->Count() == 0) AutoMatch();
  struct TRow {
    std::shared_ptr<zeb::IZEBRecord> Row;
    int Start;
    int Index;
  };
  std::vector<TRow> rows;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    auto ids = SplitFloorList(row->GetAsString("FloorIDsA"));
    const TVPQFloorView* view = &FFloorsA;
    if (ids.empty()) {
      ids = SplitFloorList(row->GetAsString("FloorIDsB"));
      view = &FFloorsB;
    }
    // A row without any existing floor sorts last.
    int start = INT_MAX;
    for (const auto& id : ids)
      if (auto floor = view->Find(id)) {
        const int no = floor->GetAsInteger("StartFloorNo");
        // A row is placed by its lowest floor: starts of 3 and -1 give -1. A start of 0 becomes
        // -10524 and so goes ahead of the basements.
        start = std::min(start, no == 0 ? kNoStartNumber : no);
      }
    rows.push_back({row, start, i});
  }
  // Stable, so rows with equal starts keep their order in the table and an already sorted table is
  // not rewritten.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TRow& x, const TRow& y) { return x.Start < y.Start; });
  // The table keeps the sorted order too (bottom to top), so that the floor matching's check
  // of the stored rows walks them in the order it expects.
  bool sorted = true;
  for (int i = 0; i < table->Count() && sorted; ++i)
    sorted = rows[static_cast<std::size_t>(i)].Index == i;
  if (!sorted) {
    // The texts are copied before DeleteAll removes the records they come from. Each entry of rows
    // is then pointed at its new record, because the items below are built from it.
    std::vector<std::array<std::string, 3>> values;
    for (const auto& r : rows)
      values.push_back({r.Row->GetAsString("Description"), r.Row->GetAsString("FloorIDsA"),
                        r.Row->GetAsString("FloorIDsB")});
    table->DeleteAll();
    for (std::size_t i = 0; i < values.size(); ++i) {
      auto row = table->NewRecord();
      row->SetAsString("Description", values[i][0]);
      row->SetAsString("FloorIDsA", values[i][1]);
      row->SetAsString("FloorIDsB", values[i][2]);
      table->Append(row);
      rows[i].Row = row;
    }
  }
  Clear();
  if (StandardFloorsMatch()) {
    for (const auto& r : rows) {
      auto item = std::make_shared<TVPQCompareFloorItem>(*r.Row, FFloorsA, FFloorsB);
      // Count() is the number of items held so far, so the index equals the position the item is
      // about to take.
      item->SetIndex(Count());
      FItems.push_back(item);
      // emplace keeps the first item for a key. If two rows share a caption or a floor, the
      // lookups answer the one sorted first.
      FByCaption.emplace(item->GetCaption(), item);
      for (const auto& id : item->FloorIdsA())
        if (auto floor = FFloorsA.Find(id)) {
          FByIdA.emplace(id, item);
          FByNameA.emplace(floor->GetAsString("Code"), item);
        }
      for (const auto& id : item->FloorIdsB())
        if (auto floor = FFloorsB.Find(id)) {
          FByIdB.emplace(id, item);
          FByNameB.emplace(floor->GetAsString("Code"), item);
        }
    }
  }
  Settle();
}

// Drops the pending command of the rewritten rows and passes false to the callback, so a refresh
// alone is not treated as a change by the user. The callback may be empty.
void TVPQCompareFloorContainer::Settle() {
  FModel->TakePendingCommand();
  if (FMarkModified) FMarkModified(false);
}

void TVPQCompareFloorContainer::Save() {
  // No pairs are held while the standard floors of the two sides do not correspond; the
  // stored rows are then the only record of the user's matching and stay as they are.
  if (FItems.empty()) return;
  auto table = FModel->FindTable("Business", kRelation);
  if (table->Count() > 0) table->DeleteAll();
  for (const auto& item : FItems) {
    auto row = table->NewRecord();
    row->SetAsString("Description", item->GetDescription());
    row->SetAsString("FloorIDsA", JoinFloorList(item->FloorIdsA()));
    row->SetAsString("FloorIDsB", JoinFloorList(item->FloorIdsB()));
    table->Append(row);
  }
  // Not an undoable change; whether the project still counts as modified is its save's
  // business (a save that fails afterwards must leave it modified).
  FModel->TakePendingCommand();
}

std::shared_ptr<TVPQCompareFloorItem> TVPQCompareFloorContainer::GetItem(int index) const {
  // An index out of range answers nil, so callers have to test the result.
  return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)] : nullptr;
}

namespace {
std::shared_ptr<TVPQCompareFloorItem> Lookup(
    const std::unordered_map<std::string, std::shared_ptr<TVPQCompareFloorItem>>& map,
    const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}
}  // namespace

std::shared_ptr<TVPQCompareFloorItem> TVPQCompareFloorContainer::FindByCaption(
    const std::string& caption) const {
  return Lookup(FByCaption, caption);
}

std::shared_ptr<TVPQCompareFloorItem> TVPQCompareFloorContainer::FindByFloorName(
    const std::string& code, bool isAudit) const {
  return Lookup(isAudit ? FByNameA : FByNameB, code);
}

std::shared_ptr<TVPQCompareFloorItem> TVPQCompareFloorContainer::FindByFloorID(std::int32_t id,
                                                                               bool isAudit) const {
  // The number is turned into the same text form that IdText gives, or the key would not be found.
  return Lookup(isAudit ? FByIdA : FByIdB, base::IntToStr(id));
}

bool TVPQCompareFloorContainer::FloorsUnchanged() const {
  for (const auto& item : FItems)
    if (!AllExist(item->FloorIdsA(), FFloorsA) || !AllExist(item->FloorIdsB(), FFloorsB))
      return false;
  // Floors left without a pair count only while every item has at most one floor on each side.
  // Once an item groups several floors, unpaired floors are accepted.
  return !OneToOne() || AllFloorsPaired();
}

bool TVPQCompareFloorContainer::AllFloorsPaired() const {
  for (const auto& floor : FFloorsA.Rows)
    if (!FByIdA.count(IdText(*floor))) return false;
  for (const auto& floor : FFloorsB.Rows)
    if (!FByIdB.count(IdText(*floor))) return false;
  return true;
}

bool TVPQCompareFloorContainer::StandardFloorsMatch() const {
  const auto& b = FFloorsB.Rows;
  if (b.empty()) return true;
  const int beforeLast = b.size() >= 2 ? b[b.size() - 2]->GetAsInteger("StartFloorNo") : 0;
  const int low = std::min(0, beforeLast);
  // The range comes from B's first row and the one before its last, so it depends on their order.
  // If the first starts at 5 with a count of 3 and the one before last starts at -1, the range is
  // -1 to 7: a floor of A starting at 6 needs its Code in B, one starting at 8 is skipped.
  const int high = b[0]->GetAsInteger("StartFloorNo") + b[0]->GetAsInteger("StdFloorCount") - 1;
  for (const auto& floorA : FFloorsA.Rows) {
    const int no = floorA->GetAsInteger("StartFloorNo");
    if (no < low || no > high) continue;
    const std::string code = floorA->GetAsString("Code");
    if (std::none_of(b.begin(), b.end(),
                     [&](const auto& floorB) { return floorB->GetAsString("Code") == code; }))
      return false;
  }
  return true;
}

bool TVPQCompareFloorContainer::OneToOne() const {
  // Also true without any items.
  return std::all_of(FItems.begin(), FItems.end(), [](const auto& item) {
    return item->FloorIdsA().size() <= 1 && item->FloorIdsB().size() <= 1;
  });
}

void TVPQCompareFloorContainer::Clear() {
  FItems.clear();
  FByNameA.clear();
  FByNameB.clear();
  FByIdA.clear();
  FByIdB.clear();
  FByCaption.clear();
}

void TVPQCompareFloorContainer::DeleteAll() {
  FModel->FindTable("Business", kRelation)->DeleteAll();
  // Refresh finds the table empty and matches again, so this resets the pairs to the automatic
  // ones.
  Refresh();
}

}  // namespace vpq
