#include "compare/collect_calc.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/compare_data_pool.h"
#include "compare/confirm_value_loader.h"
#include "compare/edo_compare_result.h"
#include "compare/match_keys.h"
#include "compare/parallel_floors.h"
#include "compare/report_rules.h"
#include "compare/vpq_project.h"
#include "compare/work_records.h"
#include "compare/work_row_kinds.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/progress_bar.h"
#include "projects/lump_sum.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

constexpr std::int32_t kCalcNoStartFloor = 9999;
constexpr std::int32_t kNoElement = -1;
constexpr std::int32_t kCalcSlabHole = 24;
constexpr std::int32_t kUnset = -519;

// Doors, windows, door-windows, wall openings and the two ribbon kinds: grouped by name.
bool IsOpeningType(std::int32_t type) {
  return type >= 4 && type <= 9;
}

int CollectSign(std::int64_t a, std::int64_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}
int SignOf(int value) {
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

std::vector<std::string> Entries(const std::string& list) {
  return base::SplitString(list, ',');
}

// A long list reports a few hundred of its steps, not every row: a text made and shown per
// row of a few hundred thousand cost the run's own thread more than the rows' work. The
// first and the last row are always shown, and every row of a short list.
constexpr std::int32_t kProgressSteps = 256;
bool ShowsStep(std::int32_t index, std::int32_t count) {
  const std::int32_t stride = std::max<std::int32_t>(1, count / kProgressSteps);
  return index % stride == 0 || index + 1 >= count;
}

}  // namespace

TVPQCollectCalc::TVPQCollectCalc(TVPQCompareDataPool& pool, orva::IORVAProgressBarIntf* progress)
    : FPool(pool), FProgress(progress) {}

void TVPQCollectCalc::SetText(const std::string& text) {
  if (FProgress) FProgress->ShowText(text);
}

// ---- element report groups ----

namespace {

using results::TVPQEDOCompareReportQtys;
using results::TVPQElementCompareReportQtys;
using results::TVPQEntTypeCompareReportQtys;
using results::TVPQFloorCompareReportQtys;
using TEDOGroups = std::vector<std::unique_ptr<TVPQEDOCompareReportQtys>>;

// Groups one task readies for the sort, or takes back from it.
constexpr std::size_t kSortEntryChunk = 4096;

// The sorted drawn-element groups of a kind as the element tree takes them: a run of one
// element type is one type group, a run of one floor within it one floor group with its
// elements. Each run is made on its own (no group belongs to two runs of a level), so the
// runs are made side by side and handed to the provider in their order afterwards.
struct TElementTree {
  struct TFloorRun {
    std::size_t First = 0, Last = 0;
    std::unique_ptr<TVPQFloorCompareReportQtys> Floor;
  };
  struct TTypeRun {
    std::size_t First = 0, Last = 0;
    std::size_t FirstFloor = 0, LastFloor = 0;
    std::unique_ptr<TVPQEntTypeCompareReportQtys> Type;
  };
  std::vector<TTypeRun> Types;
  std::vector<TFloorRun> Floors;
};

// A group without records has no place in the tree; it sorts last and is passed over.
// Each group's first record is found once and the leading numbers of its order kept beside
// it: most comparisons end on those, without reading the groups' records.
void SortGroups(TEDOGroups& groups) {
  struct TEntry {
    const TVPQEDOCompareQtyRecord* First = nullptr;
    std::int32_t Numbers[6] = {};
    std::unique_ptr<TVPQEDOCompareReportQtys> Group;
  };
  std::vector<TEntry> entries(groups.size());
  ForEachInChunks(groups.size(), kSortEntryChunk, [&](std::size_t i) {
    TEntry& entry = entries[i];
    if (const auto* first = groups[i]->GetFirstRecord()) {
      const TVPQEDOCompareQtyRecord& r = first->Rec;
      entry.First = &r;
      entry.Numbers[0] = r.ElementTypeID;
      entry.Numbers[1] = r.FloorID;
      entry.Numbers[2] = r.SortNoA;
      entry.Numbers[3] = r.ElementIDA;
      entry.Numbers[4] = r.SortNoB;
      entry.Numbers[5] = r.ElementIDB;
    }
    entry.Group = std::move(groups[i]);
  });
  StableSortOnThreads(entries, [](const TEntry& a, const TEntry& b) {
    if (!a.First || !b.First) return a.First && !b.First;
    // The element type and floor; then, but for openings (ordered by their names), the
    // numbers CompareEDOGroups takes next, in its order. Ties go to the whole comparison.
    const std::size_t kept = IsOpeningType(a.Numbers[0]) ? 2 : 6;
    for (std::size_t k = 0; k < kept; ++k)
      if (a.Numbers[k] != b.Numbers[k]) return a.Numbers[k] < b.Numbers[k];
    return TVPQCollectCalc::CompareEDOGroups(*a.First, *b.First) < 0;
  });
  ForEachInChunks(groups.size(), kSortEntryChunk,
                  [&](std::size_t i) { groups[i] = std::move(entries[i].Group); });
}

TElementTree PlanTree(const TEDOGroups& groups) {
  TElementTree tree;
  const TVPQEDOCompareQtyRecord* previous = nullptr;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto* firstRecord = groups[i]->GetFirstRecord();
    if (!firstRecord) break;  // only groups without records follow
    const auto& first = firstRecord->Rec;
    const bool newType = !previous || first.ElementTypeID != previous->ElementTypeID;
    if (newType) {
      if (!tree.Types.empty()) tree.Types.back().LastFloor = tree.Floors.size();
      tree.Types.push_back({i, i, tree.Floors.size(), tree.Floors.size(), nullptr});
    }
    if (newType || first.FloorID != previous->FloorID) tree.Floors.push_back({i, i, nullptr});
    tree.Types.back().Last = tree.Floors.back().Last = i + 1;
    previous = &first;
  }
  if (!tree.Types.empty()) tree.Types.back().LastFloor = tree.Floors.size();
  return tree;
}

void BuildType(const TEDOGroups& groups, TElementTree::TTypeRun& run) {
  run.Type = TVPQEntTypeCompareReportQtys::CreateFrom(*groups[run.First]);
  results::TVPQQtyCodeIndex<results::TVPQEntTypeRecord> codes;
  for (std::size_t i = run.First + 1; i < run.Last; ++i) run.Type->AddEDOGroup(*groups[i], codes);
}

// The floor group of a run and its elements: doors, windows and openings are told apart by
// name, others by the audited element, or without one by the submitted element; a slab hole
// is always an element of its own.
void BuildFloor(const TEDOGroups& groups, TElementTree::TFloorRun& run, TVPQProject* project) {
  run.Floor = std::make_unique<TVPQFloorCompareReportQtys>(*groups[run.First]);
  results::TVPQQtyCodeIndex<results::TVPQFloorRecord> codes;
  TVPQElementCompareReportQtys* element = nullptr;
  std::string prevName;
  std::int32_t prevAudit = kUnset, prevSubmit = kUnset;
  for (std::size_t i = run.First; i < run.Last; ++i) {
    auto& edo = *groups[i];
    const auto& first = edo.GetFirstRecord()->Rec;
    if (i != run.First) run.Floor->AddEDOGroup(edo, codes);
    bool newElement = i == run.First;
    if (IsOpeningType(first.ElementTypeID)) {
      const std::string_view name =
          first.ElementNameA.empty() ? first.ElementNameB : first.ElementNameA;
      newElement = newElement || !base::SameText(name, prevName);
      if (newElement) prevName = name;
    } else {
      newElement = newElement || first.ElementIDA != prevAudit ||
                   first.ElementTypeID == kCalcSlabHole ||
                   (first.ElementIDA == kNoElement && first.ElementIDB != prevSubmit);
      if (newElement) {
        prevAudit = first.ElementIDA;
        prevSubmit = first.ElementIDB;
      }
    }
    if (newElement)
      element = run.Floor->AddChild(std::make_unique<TVPQElementCompareReportQtys>(edo, project));
    else
      element->AddEDOGroup(edo, project);
    edo.SetOwner(element);
  }
}

}  // namespace

void TVPQCollectCalc::CollectWorkQty(bool isBill) {
  CollectWorkQtys(isBill, !isBill);
}

void TVPQCollectCalc::CollectWorkQtys(bool bills, bool norms) {
  std::vector<bool> kinds;
  if (bills) kinds.push_back(true);
  if (norms) kinds.push_back(false);
  if (kinds.empty()) return;
  auto titleOf = [](bool isBill) {
    return std::string(isBill ? kCollectBillQtyTitle : kCollectNormQtyTitle);
  };
  SetText(titleOf(kinds.front()));
  // Each kind's groups sort on the run's threads; the kinds' runs then share the threads.
  for (bool isBill : kinds) SortGroups(FPool.ReportGroups(isBill));
  std::vector<TElementTree> trees;
  for (bool isBill : kinds) trees.push_back(PlanTree(FPool.ReportGroups(isBill)));
  struct TTask {
    std::size_t Kind;
    TElementTree::TTypeRun* Type;
    TElementTree::TFloorRun* Floor;
  };
  std::vector<TTask> tasks;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    for (auto& run : trees[k].Types) tasks.push_back({k, &run, nullptr});
    for (auto& run : trees[k].Floors) tasks.push_back({k, nullptr, &run});
  }
  TVPQProject* project = FPool.GetProject();
  try {
    ForEachTask(tasks.size(), [&](std::size_t t) {
      const TTask& task = tasks[t];
      const auto& groups = FPool.ReportGroups(kinds[task.Kind]);
      if (task.Type)
        BuildType(groups, *task.Type);
      else
        BuildFloor(groups, *task.Floor, project);
    });
  } catch (...) {
    // The elements the groups were given go with the unfinished tree.
    for (bool isBill : kinds)
      for (auto& group : FPool.ReportGroups(isBill)) group->Owner = nullptr;
    throw;
  }

  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const bool isBill = kinds[k];
    const std::string title = titleOf(isBill);
    if (k > 0) SetText(title);
    auto& groups = FPool.ReportGroups(isBill);
    if (groups.empty()) continue;
    const auto count = static_cast<std::int32_t>(groups.size());
    if (FProgress) {
      FProgress->Start(count);
      for (std::int32_t i = 0; i < count; ++i) {
        if (!ShowsStep(i, count)) continue;
        FProgress->SetPosition(i);
        FProgress->ShowText(title + base::Format("(%d/%d)", {i, count}));
      }
    }
    auto& provider = FPool.EntProvider(isBill);
    for (auto& typeRun : trees[k].Types) {
      auto* type = typeRun.Type.get();
      provider.AddGroup(std::move(typeRun.Type));
      for (std::size_t f = typeRun.FirstFloor; f < typeRun.LastFloor; ++f)
        type->AddChild(std::move(trees[k].Floors[f].Floor));
    }
    FPool.EntProvider(true).SortGroups();
    FPool.EntProvider(false).SortGroups();
    if (TVPQConfirmValueLoader::ConfirmRecordCount(*FPool.GetModel(), kElementConfirmTable) > 0)
      TVPQConfirmValueLoader::LoadElementConfirm(FPool, isBill, FReloadConfirmOnly);
  }
}

int TVPQCollectCalc::CompareEDOGroups(const TVPQEDOCompareQtyRecord& p,
                                      const TVPQEDOCompareQtyRecord& q) {
  if (int c = CollectSign(p.ElementTypeID, q.ElementTypeID)) return c;
  if (int c = CollectSign(p.FloorID, q.FloorID)) return c;
  if (IsOpeningType(p.ElementTypeID) && IsOpeningType(q.ElementTypeID)) {
    auto start = [](const TVPQEDOCompareQtyRecord& r) {
      return r.SortNoA == kCalcNoStartFloor ? r.SortNoB : r.SortNoA;
    };
    if (int c = CollectSign(start(p), start(q))) return c;
    if (int c = CompareOpeningNames(p.ElementNameA, p.ElementNameB, q.ElementNameA, q.ElementNameB))
      return -c;
  } else {
    if (int c = CollectSign(p.SortNoA, q.SortNoA)) return c;
    if (int c = CollectSign(p.ElementIDA, q.ElementIDA)) return c;
    if (int c = CollectSign(p.SortNoB, q.SortNoB)) return c;
    if (int c = CollectSign(p.ElementIDB, q.ElementIDB)) return c;
  }
  if (int c = SignOf(base::CompareStr(p.CaptionA, q.CaptionA))) return c;
  return SignOf(base::CompareStr(p.CaptionB, q.CaptionB));
}

int TVPQCollectCalc::CompareOpeningNames(std::string_view a1, std::string_view b1,
                                         std::string_view a2, std::string_view b2) {
  auto cmp = [](std::string_view x, std::string_view y) {
    return SignOf(base::CompareText(x, y));
  };
  if (!a1.empty()) {
    if (!a2.empty()) {
      const int c = cmp(a1, a2);
      return c != 0 ? c : cmp(b1, b2);
    }
    const int c = cmp(a1, b2);
    return c != 0 ? c : 1;
  }
  if (a2.empty()) return cmp(b1, b2);
  const int c = cmp(b1, a2);
  return c != 0 ? c : -1;
}

// ---- roll-up of work rows ----

namespace {

// Adds a child's quantities into its parent; the lump-sum rule keeps counted items at 1.
template <class TParent, class TChild>
void AddInto(TParent& parent, const TChild& child, bool lumpSum) {
  parent.AuditQty += child.AuditQty;
  parent.SubmittedQty += child.SubmittedQty;
  if (lumpSum) {
    parent.AuditQty = LumpSumCount(parent.AuditQty);
    parent.SubmittedQty = LumpSumCount(parent.SubmittedQty);
  }
}

// A parent row takes a child's work-item marks: a one-sided booking anywhere below counts,
// and the codes the other side booked instead gather.
template <class TParent, class TChild>
void TakeMarks(TParent& parent, const TChild& child, bool made) {
  parent.MethodMismatch =
      made ? child.MethodMismatch : parent.MethodMismatch || child.MethodMismatch;
  if (made)
    parent.MatchedCodes = child.MatchedCodes;
  else
    parent.MatchedCodes = TVPQCollectCalc::MergeCodeList(parent.MatchedCodes, child.MatchedCodes);
}

// The takeoff work items behind item rows: the item tables of both sides (the work-mode
// table and the table-input one) and the bill generators that read sequence texts. Without
// both takeoff projects nothing is known and every row stands.
class TItemRecords {
 public:
  explicit TItemRecords(TVPQProject* project) {
    if (!project || !project->GetProjectA() || !project->GetProjectB()) return;
    for (bool isAudit : {true, false}) {
      auto& side = FSides[isAudit ? 0 : 1];
      auto& takeoff = isAudit ? *project->GetProjectA() : *project->GetProjectB();
      side.Generator = std::make_unique<TBillGenerator>(takeoff, isAudit);
      side.Model = takeoff.GetModel();
      side.Layout = takeoff.GetWorkMode();
    }
    FKnown = true;
  }
  bool Known() const { return FKnown; }
  // The work-item row of a side; null when the table or the row is missing.
  std::shared_ptr<zeb::IZEBRecord> Find(bool isAudit, bool isBill, bool nm, std::int32_t id) const {
    const auto& side = FSides[isAudit ? 0 : 1];
    const char* name = nm ? (isBill ? "NMElementBQWorkQtyItem" : "NMElementNormWorkQtyItem")
                       : side.Layout == 0
                           ? (isBill ? "ElementBQWorkQtyItem" : "ElementNormWorkQtyItem")
                           : (isBill ? "ElementBQWorkItem" : "ElementNormWorkItem");
    auto table = side.Model ? side.Model->FindTable("Business", name) : nullptr;
    return table ? table->ByID(id) : nullptr;
  }
  std::string SequenceText(bool isAudit, bool nm, std::int32_t id) const {
    if (id == -1) return {};
    auto row = Find(isAudit, true, nm, id);
    return row ? FSides[isAudit ? 0 : 1].Generator->GetSequenceText(row.get()) : std::string();
  }

 private:
  struct TSide {
    std::unique_ptr<TBillGenerator> Generator;
    std::shared_ptr<zeb::IZEBModel> Model;
    std::uint8_t Layout = 0;
  };
  TSide FSides[2];
  bool FKnown = false;
};

// Drawn-element rows (and element rows) one task of the roll-up works on.
constexpr std::size_t kRollUpChunk = 1024;

}  // namespace

// Not file-local: the roll-up, a member template, captures it in its tasks.
namespace rollup {

// Items grouped by key, the groups in the order of their first items, each group a chain of
// its items in their order. A key's items all have one hash: the hashes are cut in parts by
// their high bits, each part grouped on its own (open addressing over its items' hashes, each
// slot a group's number in the part plus one, 0: free, at most half of the slots taken) side
// by side, and the groups then numbered by their first items. The outcome is the one a single
// pass over the items in their order gives, whatever the parts.
class TKeyChains {
 public:
  static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

  // Groups the items i in [0, hashes.size()) that takes(i) accepts, hashes[i] being the hash
  // of item i's key; same(first, i) says whether item i, of the same hash, has the key of
  // the group whose first item is first. Both are called side by side.
  template <class TTakes, class TSame>
  TKeyChains(const std::vector<std::size_t>& hashes, const TTakes& takes, const TSame& same)
      : FNext(hashes.size(), kEnd) {
    const std::size_t items = hashes.size();
    // As many parts as threads at most: each part reads every item's hash.
    const std::size_t parts = std::clamp<std::size_t>(
        std::min(items / kPartItems, static_cast<std::size_t>(RunThreadCount())), 1, kMaxParts);
    // Per part its groups in the order of their first items; per item its part's group
    // number plus one when the item is a group's first (else 0).
    std::vector<std::vector<TGroup>> groups(parts);
    std::vector<std::uint32_t> firstOf(items, 0);
    ForEachTask(parts, [&](std::size_t part) {
      auto mine = [&](std::size_t i) { return PartOf(hashes[i], parts) == part && takes(i); };
      std::size_t count = 0;
      for (std::size_t i = 0; i < items; ++i) count += mine(i) ? 1 : 0;
      std::size_t size = 16;
      while (size < 2 * count) size *= 2;
      std::vector<std::uint32_t> slots(size, 0);
      const std::size_t mask = size - 1;
      auto& own = groups[part];
      own.reserve(count);
      for (std::size_t i = 0; i < items; ++i) {
        if (!mine(i)) continue;
        const std::size_t hash = hashes[i];
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
          if (slots[slot] == 0) {
            own.push_back({i, hash, i});
            slots[slot] = static_cast<std::uint32_t>(own.size());
            firstOf[i] = slots[slot];
            break;
          }
          TGroup& group = own[slots[slot] - 1];
          if (group.Hash == hash && same(group.First, i)) {
            FNext[group.Last] = i;
            group.Last = i;
            break;
          }
        }
      }
    });
    std::size_t total = 0;
    for (const auto& own : groups) total += own.size();
    FFirsts.reserve(total);
    for (std::size_t i = 0; i < items; ++i)
      if (firstOf[i] != 0) FFirsts.push_back(i);
  }

  std::size_t Groups() const { return FFirsts.size(); }
  std::size_t First(std::size_t group) const { return FFirsts[group]; }
  // The item after i in its group (kEnd: i is the last).
  std::size_t Next(std::size_t i) const { return FNext[i]; }

 private:
  // Items per part (no more parts than kMaxParts or threads): fewer are grouped in one pass.
  static constexpr std::size_t kPartItems = 16384;
  static constexpr std::size_t kMaxParts = 16;
  // The part of a hash by its high 32 bits, scaled to the parts (no division).
  static std::size_t PartOf(std::size_t hash, std::size_t parts) {
    return static_cast<std::size_t>(((static_cast<std::uint64_t>(hash) >> 32) * parts) >> 32);
  }
  struct TGroup {
    std::size_t First, Hash, Last;
  };
  std::vector<std::size_t> FNext;
  std::vector<std::size_t> FFirsts;
};

}  // namespace rollup

using rollup::TKeyChains;

namespace {

template <class TEDO>
std::int32_t WorkItemOf(const TEDO& row, bool isAudit) {
  if constexpr (requires { row.WorkItemIDA; })
    return isAudit ? row.WorkItemIDA : row.WorkItemIDB;
  else
    return row.WorkQtyItemID;
}

// The row of key in the array, made when missing.
template <class TRow>
TRow& ParentOf(TVPQDynArrayWapper& rows, std::string_view key, bool& made) {
  const std::int32_t index = rows.IndexOfKey(key);
  made = index < 0;
  if (!made) return *rows.Item<TRow>(index);
  auto row = std::make_unique<TRow>();
  row->Key = key;
  rows.Add(row.get());
  return *row.release();
}

template <class TEDO>
const TEDO& FirstEDO(const TVPQEntWorkQtyBranch<TEDO>& ent) {
  return *ent.Children.front();
}
template <class TEnt>
const auto& FirstEDO(const TVPQWorkQtyBranch<TEnt>& floor) {
  return FirstEDO(*floor.Children.front());
}

}  // namespace

namespace {

// Rows in the given order; rows it cannot tell apart by their keys, so that every run lists
// them alike. When no two rows compare equal there is one such order: pieces of the rows are
// sorted side by side and merged. Rows that compare equal are left to the array's own sort,
// whose order among them is the one earlier runs gave.
template <class TRow>
void SortByKeyLast(TVPQDynArrayWapper& rows, int (*compare)(const TRow&, const TRow&)) {
  auto order = [compare](const void* a, const void* b) {
    const auto& p = *static_cast<const TRow*>(a);
    const auto& q = *static_cast<const TRow*>(b);
    if (int c = compare(p, q)) return c;
    return SignOf(base::CompareStr(p.Key, q.Key));
  };
  const auto count = static_cast<std::size_t>(rows.GetCount());
  const std::size_t pieces =
      std::min<std::size_t>(static_cast<std::size_t>(RunThreadCount()), count / kSortPieceItems);
  if (pieces <= 1) {
    rows.Sort(order);
    return;
  }
  auto& items = rows.GetArray();
  std::vector<void*> sorted(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count));
  StableSortOnThreads(sorted, [&](const void* a, const void* b) { return order(a, b) < 0; });
  // Any two rows that compare equal (or a comparison that contradicts itself) and the order
  // is not the only one. Neighbours are checked in pieces side by side.
  std::atomic<bool> strict{true};
  ForEachTask(pieces, [&](std::size_t piece) {
    const std::size_t end = count * (piece + 1) / pieces;
    for (std::size_t i = std::max<std::size_t>(1, count * piece / pieces); i < end; ++i)
      if (!strict.load(std::memory_order_relaxed) || order(sorted[i - 1], sorted[i]) >= 0) {
        strict = false;
        return;
      }
  });
  if (!strict) {
    rows.Sort(order);
    return;
  }
  rows.BeginUpdate();
  std::copy(sorted.begin(), sorted.end(), items.begin());
  rows.EndUpdate();
}

}  // namespace

void TVPQCollectCalc::BuildBillDiffTable() {
  BuildDiffTable(true);
}
void TVPQCollectCalc::BuildNormDiffTable() {
  BuildDiffTable(false);
}

void TVPQCollectCalc::BuildDiffTable(bool isBill) {
  FTitle = isBill ? kBillDiffTableTitle : kNormDiffTableTitle;
  SetText(FTitle);
  for (auto which : {isBill ? TVPQPoolArray::EDOBill : TVPQPoolArray::EDONorm,
                     isBill ? TVPQPoolArray::NMEDOBill : TVPQPoolArray::NMEDONorm}) {
    if (isBill)
      SortByKeyLast<TVPQEDOCompareBQWorkQtyRecord>(FPool.Array(which), &CompareBillEDORows);
    else
      SortByKeyLast<TVPQEDOCompareWorkQtyRecord>(FPool.Array(which), &CompareNormEDORows);
  }
  if (FCollectNonModelled && FProject) CollectNonModelled(isBill);
  RollUpWorkRows(isBill);
  FTitle.clear();
  auto& items = FPool.Array(isBill ? TVPQPoolArray::Bill : TVPQPoolArray::Norm);
  if (isBill)
    SortByKeyLast<TVPQBillCompareWorkQtyRecord>(items, &CompareBillRows);
  else
    SortByKeyLast<TVPQNormCompareWorkQtyRecord>(items, &CompareNormRows);
  // Always: with nothing confirmed yet the upper rows still take their values from below.
  if (isBill)
    TVPQConfirmValueLoader::LoadBillConfirm(FPool, FReloadConfirmOnly);
  else
    TVPQConfirmValueLoader::LoadNormConfirm(FPool, FReloadConfirmOnly);
}

namespace {

// The order after the work item, alike for both kinds.
template <bool IsBill, class TEDO>
int CompareEDOTail(const TEDO& p, const TEDO& q) {
  using K = detail::TWorkKind<IsBill>;
  if (int c = CollectSign(p.FloorOrder, q.FloorOrder)) return c;
  if (int c = CollectSign(p.SortNoA, q.SortNoA)) return c;
  if (int c = CollectSign(p.SortNoB, q.SortNoB)) return c;
  if (int c = CollectSign(p.ElementTypeID, q.ElementTypeID)) return c;
  if (int c = SignOf(base::CompareStr(K::Display(p, true), K::Display(q, true)))) return c;
  return SignOf(base::CompareStr(K::Display(p, false), K::Display(q, false)));
}

}  // namespace

int TVPQCollectCalc::CompareBillEDORows(const TVPQEDOCompareBQWorkQtyRecord& p,
                                        const TVPQEDOCompareBQWorkQtyRecord& q) {
  if (int c = CollectSign(p.IsMeasureItem, q.IsMeasureItem)) return c;
  if (int c = CollectSign(p.BQItemType, q.BQItemType)) return c;
  if (int c = SignOf(base::CompareStr(p.Code, q.Code))) return c;
  if (int c = SignOf(base::CompareStr(p.Item11, q.Item11))) return c;
  if (!p.IsMeasureItem)
    if (int c = SignOf(base::CompareStr(p.Description, q.Description))) return c;
  return CompareEDOTail<true>(p, q);
}

int TVPQCollectCalc::CompareNormEDORows(const TVPQEDOCompareWorkQtyRecord& p,
                                        const TVPQEDOCompareWorkQtyRecord& q) {
  if (int c = CollectSign(p.IsMeasureItem, q.IsMeasureItem)) return c;
  if (int c = CollectSign(p.NormItemType, q.NormItemType)) return c;
  if (!p.IsMeasureItem)
    if (int c = CollectSign(std::abs(std::int64_t{p.DBItemID}), std::abs(std::int64_t{q.DBItemID})))
      return c;
  if (int c = SignOf(base::CompareStr(p.Code, q.Code))) return c;
  if (!p.IsMeasureItem)
    if (int c = SignOf(base::CompareStr(p.Description, q.Description))) return c;
  return CompareEDOTail<false>(p, q);
}

int TVPQCollectCalc::CompareBillRows(const TVPQBillCompareWorkQtyRecord& p,
                                     const TVPQBillCompareWorkQtyRecord& q) {
  if (int c = CollectSign(p.IsMeasureItem, q.IsMeasureItem)) return c;
  if (int c = CollectSign(p.BQItemType, q.BQItemType)) return c;
  if (int c = SignOf(base::CompareStr(p.Code, q.Code))) return c;
  if (int c = SignOf(base::CompareStr(p.SeqTextA, q.SeqTextA))) return c;
  if (int c = SignOf(base::CompareStr(p.SeqTextB, q.SeqTextB))) return c;
  return p.IsMeasureItem ? 0 : SignOf(base::CompareStr(p.Description, q.Description));
}

int TVPQCollectCalc::CompareNormRows(const TVPQNormCompareWorkQtyRecord& p,
                                     const TVPQNormCompareWorkQtyRecord& q) {
  if (int c = CollectSign(p.IsMeasureItem, q.IsMeasureItem)) return c;
  if (int c = CollectSign(p.NormItemType, q.NormItemType)) return c;
  if (!p.IsMeasureItem)
    if (int c = CollectSign(std::abs(std::int64_t{p.DBItemID}), std::abs(std::int64_t{q.DBItemID})))
      return c;
  if (int c = SignOf(base::CompareStr(p.Code, q.Code))) return c;
  return p.IsMeasureItem ? 0 : SignOf(base::CompareStr(p.Description, q.Description));
}

void TVPQCollectCalc::RollUpWorkRows(bool isBill) {
  if (isBill)
    RollUp<true>();
  else
    RollUp<false>();
}

template <bool IsBill>
void TVPQCollectCalc::RollUp() {
  using K = detail::TWorkKind<IsBill>;
  using TEnt = typename K::TEnt;
  using TFloor = typename K::TFloor;
  using TItem = typename K::TItem;
  for (auto which : {K::kEnts, K::kNMEnts, K::kFloors, K::kNMFloors, K::kItems})
    FPool.Array(which).Clear();
  // Element and floor rows are made here by keys of their own and not looked up by them
  // meanwhile.
  for (auto which : {K::kEnts, K::kNMEnts, K::kFloors, K::kNMFloors})
    FPool.Array(which).DeferKeyIndex();

  // One progress step per row of each level; the modelled set first, then table input.
  std::int32_t position = 0;
  auto start = [&](TVPQPoolArray a, TVPQPoolArray b) {
    position = 0;
    if (FProgress) FProgress->Start(FPool.Array(a).GetCount() + FPool.Array(b).GetCount());
  };
  auto tick = [&](TVPQPoolArray which, std::int32_t index, const char* modelled, const char* tabled,
                  bool nmSet) {
    if (!FProgress || FTitle.empty()) return;
    const std::int32_t count = FPool.Array(which).GetCount();
    if (!ShowsStep(index, count)) {
      ++position;
      return;
    }
    FProgress->SetPosition(position);
    ++position;
    FProgress->ShowText(FTitle + base::Format(nmSet ? tabled : modelled, {index + 1, count}));
  };

  // drawn element -> element: rows of one key (within the modelled or the table-input set)
  // make one element row. Each element row depends on its own rows only: the keys are worked
  // out and the element rows made side by side, and the element rows join their arrays in
  // the order of their first rows, as one pass over the rows makes them.
  start(K::kEDOs, K::kNMEDOs);
  using TEDO = typename K::TEDO;
  std::vector<TEDO*> rows;
  rows.reserve(static_cast<std::size_t>(FPool.Array(K::kEDOs).GetCount() +
                                        FPool.Array(K::kNMEDOs).GetCount()));
  detail::ForEachEDO<K>(FPool, [&](TEDO& row) { rows.push_back(&row); });
  std::vector<std::string> keys(rows.size());
  // With each key, what the pass in row order below needs of its row (0: merged away, else 1
  // plus whether it is table input) and the key's hash: that pass reads neither the rows nor
  // the texts of keys unlike its own.
  std::vector<std::uint8_t> sets(rows.size(), 0);
  std::vector<std::size_t> hashes(rows.size(), 0);
  ForEachInChunks(rows.size(), kRollUpChunk, [&](std::size_t i) {
    TEDO& row = *rows[i];
    if (K::MergedAway(row)) return;
    const bool nm = row.IsNMItem;
    // openings are told apart by name, their ids change with every drawing
    const bool byName =
        !nm && (IsOpeningType(row.ElementTypeID) || row.ElementTypeID == kCalcSlabHole);
    keys[i] = TVPQKeyGenerator::EntWorkKey(row.ItemKeyText, base::IntToStr(row.ElementTypeID),
                                           row.FloorKey, byName ? K::Names(row, true) : row.EDOIDsA,
                                           byName ? K::Names(row, false) : row.EDOIDsB, nm);
    sets[i] = nm ? 2 : 1;
    hashes[i] = std::hash<std::string_view>{}(keys[i]);
  });
  const std::int32_t modelledRows = FPool.Array(K::kEDOs).GetCount();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    const bool nmSet = modelledRows <= index;
    tick(nmSet ? K::kNMEDOs : K::kEDOs, nmSet ? index - modelledRows : index, "(%d/%d)图元",
         "(%d/%d)非建模构件", nmSet);
  }
  // An element row is a chain of rows of one key and set.
  const TKeyChains entChains(
      hashes, [&](std::size_t i) { return sets[i] != 0; },
      [&](std::size_t first, std::size_t i) {
        return sets[first] == sets[i] && keys[first] == keys[i];
      });
  std::vector<std::unique_ptr<TEnt>> ents(entChains.Groups());
  ForEachInChunks(ents.size(), kRollUpChunk, [&](std::size_t e) {
    auto ent = std::make_unique<TEnt>();
    const std::size_t first = entChains.First(e);
    ent->Key = keys[first];
    for (std::size_t i = first; i != TKeyChains::kEnd; i = entChains.Next(i)) {
      TEDO& row = *rows[i];
      if (i == first) {
        ent->AuditQty = row.AuditQty;
        ent->SubmittedQty = row.SubmittedQty;
        // The element reason reads whether the expressions agree and the element ids.
        ent->ReasonFlag = K::SameQtyExpr(row);
        ent->ReasonInput1 = K::ElementIDs(row, true);
        ent->ReasonInput2 = K::ElementIDs(row, false);
        ent->MethodMismatch = K::WorkMismatch(row);
        ent->MatchedCodes = K::WorkCodes(row);
      } else {
        AddInto(*ent, row, K::kLumpSumRule && IsLumpSumItem(row.IsMeasureItem, row.Unit));
        ent->ReasonFlag = ent->ReasonFlag && K::SameQtyExpr(row);
        ent->ReasonInput1 = MergeIdList(ent->ReasonInput1, K::ElementIDs(row, true));
        ent->ReasonInput2 = MergeIdList(ent->ReasonInput2, K::ElementIDs(row, false));
        ent->MethodMismatch = ent->MethodMismatch || K::WorkMismatch(row);
        ent->MatchedCodes = MergeCodeList(ent->MatchedCodes, K::WorkCodes(row));
      }
      ent->Children.push_back(&row);
    }
    ents[e] = std::move(ent);
  });
  for (std::size_t e = 0; e < ents.size(); ++e)
    FPool.Array(sets[entChains.First(e)] == 2 ? K::kNMEnts : K::kEnts).Add(ents[e].release());

  // element -> floor: the elements of one item on one floor pair share the floor row. The
  // keys are made side by side, the elements chained by key in their order, and each floor
  // row is made from its own chain side by side; the floor rows join their arrays in the
  // order of their first elements, as one pass over the elements makes them.
  start(K::kEnts, K::kNMEnts);
  for (auto which : {K::kEnts, K::kNMEnts}) {
    auto& ents = FPool.Array(which);
    const bool nm = which == K::kNMEnts;
    const auto entCount = static_cast<std::size_t>(ents.GetCount());
    std::vector<std::string> floorKeys(entCount);
    std::vector<std::size_t> floorHashes(entCount);
    ForEachInChunks(entCount, kRollUpChunk, [&](std::size_t i) {
      const auto& edo = FirstEDO(*ents.template Item<TEnt>(static_cast<std::int32_t>(i)));
      floorKeys[i] = TVPQKeyGenerator::FloorWorkKey(edo.ItemKeyText, edo.FloorKey, nm);
      floorHashes[i] = std::hash<std::string_view>{}(floorKeys[i]);
    });
    for (std::size_t i = 0; i < entCount; ++i)
      tick(which, static_cast<std::int32_t>(i), "(%d/%d)建模构件", "(%d/%d)非建模构件", nm);
    const TKeyChains floorChains(
        floorHashes, [](std::size_t) { return true; },
        [&](std::size_t first, std::size_t i) { return floorKeys[first] == floorKeys[i]; });
    std::vector<std::unique_ptr<TFloor>> made(floorChains.Groups());
    ForEachInChunks(made.size(), kRollUpChunk, [&](std::size_t f) {
      auto floor = std::make_unique<TFloor>();
      const std::size_t first = floorChains.First(f);
      floor->Key = floorKeys[first];
      for (std::size_t i = first; i != TKeyChains::kEnd; i = floorChains.Next(i)) {
        auto& ent = *ents.template Item<TEnt>(static_cast<std::int32_t>(i));
        const auto& edo = FirstEDO(ent);
        const bool isFirst = i == first;
        if (isFirst) {
          floor->AuditQty = ent.AuditQty;
          floor->SubmittedQty = ent.SubmittedQty;
        } else {
          AddInto(*floor, ent, K::kLumpSumRule && IsLumpSumItem(edo.IsMeasureItem, edo.Unit));
        }
        TakeMarks(*floor, ent, isFirst);
        floor->Children.push_back(&ent);
      }
      made[f] = std::move(floor);
    });
    auto& floorRows = FPool.Array(nm ? K::kNMFloors : K::kFloors);
    for (auto& floor : made) floorRows.Add(floor.release());
  }

  // floor -> item: drawn elements go to the drawing-input part, table input to the other
  const TItemRecords records(FPool.GetProject());
  start(K::kFloors, K::kNMFloors);
  for (auto which : {K::kFloors, K::kNMFloors}) {
    auto& floors = FPool.Array(which);
    const bool nm = which == K::kNMFloors;
    for (std::int32_t i = 0; i < floors.GetCount(); ++i) {
      tick(which, i, "(%d/%d)楼层", "(%d/%d)非建模楼层", nm);
      auto& floor = *floors.template Item<TFloor>(i);
      auto& edo = const_cast<typename K::TEDO&>(FirstEDO(floor));
      auto& itemRows = FPool.Array(K::kItems);
      // A new item row needs the work item of its side; a floor row whose item is gone
      // stays out.
      // (Table-input norm rows keep no work-item id: nothing to look for.)
      const std::int32_t workItem = WorkItemOf(edo, edo.FromSideA);
      if (records.Known() && workItem != -1 && itemRows.IndexOfKey(edo.ItemKeyText) < 0 &&
          !records.Find(edo.FromSideA, IsBill, nm, workItem))
        continue;
      bool made = false;
      auto& item = ParentOf<TItem>(itemRows, edo.ItemKeyText, made);
      if (made) {
        item.MergedKey = item.Key;
        item.Code = edo.Code;
        item.Description = edo.Description;
        item.Unit = edo.Unit;
        item.IsMeasureItem = edo.IsMeasureItem;
        item.DBID = edo.DBID;
        item.DBItemID = edo.DBItemID;
        item.TradeID = K::TradeID(edo);
        item.TradeCode = K::TradeName(edo);
        item.Merged = K::Merged(edo);
        if constexpr (IsBill) {
          item.Features = edo.Features;
          item.BQItemType = edo.BQItemType;
          item.SeqTextA = records.SequenceText(true, nm, edo.WorkItemIDA);
          item.SeqTextB = records.SequenceText(false, nm, edo.WorkItemIDB);
        } else {
          item.NormItemType = static_cast<std::uint8_t>(edo.NormItemType);
        }
        item.ModelA.Key = TVPQKeyGenerator::TextFlagKey(item.Key, false);
        item.ModelB.Key = TVPQKeyGenerator::TextFlagKey(item.Key, true);
      }
      auto& part = nm ? item.ModelB : item.ModelA;
      AddInto(part, floor, K::kLumpSumRule && IsLumpSumItem(edo.IsMeasureItem, edo.Unit));
      part.Children.push_back(&floor);
      TakeMarks(item, floor, made);
      if (!item.MatchedCodes.empty())
        item.MatchText = made ? std::string(IsBill ? kMatchedBillLabel : kMatchedNormLabel) + ":" +
                                    item.MatchedCodes + (IsBill ? "." : ".\r")
                              : MergeMatchText(IsBill, item.MatchText, item.MatchedCodes);
    }
  }
  auto& items = FPool.Array(K::kItems);
  for (std::int32_t i = 0; i < items.GetCount(); ++i) {
    auto& item = *items.template Item<TItem>(i);
    item.AuditQty = item.ModelA.AuditQty + item.ModelB.AuditQty;
    item.SubmittedQty = item.ModelA.SubmittedQty + item.ModelB.SubmittedQty;
    // The item's own reason follows from the marks gathered from every row below it.
    item.ReasonText = item.MethodMismatch ? kReasonWorkMismatch : "";
    if (!item.MatchText.empty() && FPool.GetModel())
      VPQCommon::MergeRemark(*FPool.GetModel(), IsBill ? "BillRemark" : "NormRemark", item.Key, "",
                             item.MatchText);
  }
}

// ---- texts of rolled-up rows ----

std::string TVPQCollectCalc::MergeIdList(const std::string& a, const std::string& b) {
  if (base::SameText(a, b)) return a;
  std::vector<std::string> ids;
  std::vector<std::int64_t> values;
  for (auto& id : Entries(a)) {
    std::int64_t value = 0;
    if (base::TryStrToInt64(base::Trim(id), value)) values.push_back(value);
    ids.push_back(id);
  }
  for (auto& id : Entries(b)) {
    std::int64_t value = 0;
    if (!base::TryStrToInt64(base::Trim(id), value)) continue;
    if (std::find(values.begin(), values.end(), value) != values.end()) continue;
    values.push_back(value);
    ids.push_back(base::Trim(id));
  }
  if (a.empty() && !ids.empty() && ids.front().empty()) ids.erase(ids.begin());
  return base::Join(ids, ",");
}

std::string TVPQCollectCalc::MergeNames(const std::string& a, const std::string& b) {
  if (a == b) return a;
  std::vector<std::string> names;
  for (const auto* list : {&a, &b})
    for (auto& name : Entries(*list))
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return base::Join(names, ",");
}

std::string TVPQCollectCalc::MergeCodeList(const std::string& a, const std::string& b) {
  // Most rows book no code on either side: nothing to split and join.
  if (a.empty() && b.empty()) return {};
  std::vector<std::string> codes;
  for (auto& code : Entries(a))
    if (!code.empty()) codes.push_back(code);
  for (auto& code : Entries(b)) {
    if (code.empty()) continue;
    if (std::none_of(codes.begin(), codes.end(),
                     [&](const std::string& c) { return base::SameText(c, code); }))
      codes.push_back(code);
  }
  return base::Join(codes, ",");
}

std::string TVPQCollectCalc::MergeMatchText(bool isBill, const std::string& old,
                                            const std::string& codes) {
  const std::string label = isBill ? kMatchedBillLabel : kMatchedNormLabel;
  std::vector<std::string> sentences;
  for (auto& piece : base::SplitString(old, '.'))
    if (!base::Trim(piece).empty()) sentences.push_back(piece);
  if (!sentences.empty()) {
    const auto parts = base::SplitString(sentences.front(), ':');
    if (parts.size() == 2 && base::SameText(parts[0], label)) {
      // the codes are replaced; every later sentence stays, the text ends in one "."
      std::string text = parts[0] + ":" + codes + ".";
      for (std::size_t i = 1; i < sentences.size(); ++i) text += sentences[i] + ".";
      return text;
    }
  }
  return label + ":" + codes + "." + old;
}

}  // namespace vpq
