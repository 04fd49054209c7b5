/*
 * Answers which elements have boxes meeting a given box, and turns the resulting ids into element
 * objects. A query searches the box tree for candidate ids and, unless raw, rechecks each one
 * against the box its element reports through the model's ElementDrawObj table. While the cache
 * depth is above zero, answers are also kept per query box; inserts and removals patch these kept
 * lists along with the tree, and the outermost EndUpdate drops them. The two FindEDOsInBox
 * functions sit on top of the query, one resolving ids through a table, the other through a set of
 * temporary elements.
 */
#include "model/core/box_tree_service.h"

#include <algorithm>
#include <type_traits>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/solid_box_tree.h"
#include "model/core/element_draw_obj.h"

namespace mxt {

namespace {

geom::HVNBox3d ToGeom(const TMXTBox3d& b) {
  return {b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ};
}

TMXTBox3d FromGeom(const geom::HVNBox3d& b) {
  return {b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ};
}

// Cached lists and lists handed to callers stay separate objects, so a caller that edits its
// result leaves the cached answer intact.
std::shared_ptr<TMXTListWrapper> CopyOf(const TMXTListWrapper& list) {
  return list.Clone();
}

}  // namespace

// Touching counts as meeting: a box ending at X = 10 meets one starting at X = 10 if they also
// overlap in Y and Z.
bool MXTBoxesMeet(const TMXTBox3d& a, const TMXTBox3d& b) {
  return ToGeom(a).Intersects(ToGeom(b), true, geom::kTolerance);
}

TMXTEDOBoxTreeService::TMXTEDOBoxTreeService(std::shared_ptr<zeb::IZEBModel> model)
    : FTree(std::make_unique<geom::THVNBoxTree3d>()), FModel(std::move(model)) {}

TMXTEDOBoxTreeService::~TMXTEDOBoxTreeService() = default;

int TMXTEDOBoxTreeService::Count() const {
  return FTree->Count();
}

// Looked up on first use and then kept. A failed lookup is not remembered, so the next call tries
// again.
zeb::IZEBTable* TMXTEDOBoxTreeService::EDOTable() {
  if (!FEDOTable && FModel && FModel->DatabaseCount() > 0)
    FEDOTable = FModel->Database(0)->TableByName("ElementDrawObj");
  return FEDOTable.get();
}

// Boxes equal within the tolerance share one entry. The pointer leads into FQueryCache, so it must
// not be used after the cache is cleared.
TMXTEDOBoxTreeService::TCacheEntry* TMXTEDOBoxTreeService::FindCacheEntry(const TMXTBox3d& box) {
  const geom::HVNBox3d wanted = ToGeom(box);
  for (auto& entry : FQueryCache)
    if (ToGeom(entry.Box).IsEqualTo(wanted, geom::kTolerance)) return &entry;
  return nullptr;
}

void TMXTEDOBoxTreeService::Insert(const TMXTBox3d& box, std::int32_t edoID) {
  FTree->Add(ToGeom(box), edoID);
  // The filtered lists take the id by the same inclusive test as a filtered query makes, so
  // that a cached answer never differs from a fresh one.
  for (auto& entry : FQueryCache) {
    if (!MXTBoxesMeet(box, entry.Box)) continue;
    entry.AllIds->Add(edoID);
    if (entry.FilteredIds) entry.FilteredIds->Add(edoID);
  }
}

void TMXTEDOBoxTreeService::RemoveFromCache(std::int32_t edoID) {
  for (auto& entry : FQueryCache) {
    for (TMXTListWrapper* list : {entry.AllIds.get(), entry.FilteredIds.get()}) {
      if (!list) continue;
      // Repeats until nothing is removed, so an id held several times in one list disappears
      // completely.
      while (list->Remove(edoID) >= 0) {
      }
    }
  }
}

void TMXTEDOBoxTreeService::RemoveWithBox(const TMXTBox3d& box, std::int32_t edoID) {
  FTree->RemoveWithBox(ToGeom(box), edoID);
  RemoveFromCache(edoID);
}

void TMXTEDOBoxTreeService::Remove(std::int32_t edoID) {
  FTree->Remove(edoID);
  RemoveFromCache(edoID);
}

// The cache depth stays as it is, so an open update goes on caching, starting from the emptied
// tree.
void TMXTEDOBoxTreeService::Clear() {
  FTree->Clear();
  FQueryCache.clear();
}

// With depth 2, the first call keeps the cache and the second empties it; a surplus call at depth
// 0 does nothing.
void TMXTEDOBoxTreeService::EndUpdate() {
  if (FCacheDepth <= 0) return;
  if (--FCacheDepth == 0) FQueryCache.clear();
}

bool TMXTEDOBoxTreeService::Find(std::int32_t edoID, TMXTBox3d& box) const {
  geom::HVNBox3d found;
  if (!FTree->Find(edoID, found)) return false;
  box = FromGeom(found);
  return true;
}

TMXTBox3d TMXTEDOBoxTreeService::GetBox(std::int32_t edoID) const {
  return FromGeom(FTree->GetBox(edoID));
}

std::uint64_t TMXTEDOBoxTreeService::GetStamp(std::int32_t edoID) const {
  return FTree->GetStamp(edoID);
}

// A raw answer holds the ids as the tree finds them; a filtered one starts from the same ids and
// drops those whose element is missing or now lies elsewhere. A cached entry gains its filtered
// list at the first filtered query.
std::shared_ptr<IMXTList> TMXTEDOBoxTreeService::Query(const TMXTBox3d& box, bool raw) {
  std::shared_ptr<TMXTListWrapper> working;
  TCacheEntry* entry = FCacheDepth > 0 ? FindCacheEntry(box) : nullptr;
  if (entry) {
    if (raw) return CopyOf(*entry->AllIds);
    if (entry->FilteredIds) return CopyOf(*entry->FilteredIds);
    working = CopyOf(*entry->AllIds);
  } else {
    ++FTreeSearches;
    std::vector<geom::THVNBoxTree3d::TPayload> found;
    FTree->GetIntersectantData(ToGeom(box), found, true);
    if constexpr (std::is_same_v<geom::THVNBoxTree3d::TPayload, IMXTList::TItem>) {
      working = std::make_shared<TMXTListWrapper>(std::move(found));
    } else {
      std::vector<IMXTList::TItem> items(found.begin(), found.end());
      working = std::make_shared<TMXTListWrapper>(std::move(items));
    }
    // Stored before the filtering below deletes from working, so AllIds keeps the full raw answer.
    if (FCacheDepth > 0) FQueryCache.push_back({box, nullptr, CopyOf(*working)});
  }
  if (raw) return working;
  zeb::IZEBTable* table = EDOTable();
  // Runs backwards so that a deletion shifts only items already checked. Without a table no row is
  // found and the filtered answer ends up empty.
  for (int i = working->Count() - 1; i >= 0; --i) {
    auto row = table ? table->ByID(static_cast<std::int32_t>(working->Get(i))) : nullptr;
    TMXTElementDrawObj* edo = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
    if (!edo || !MXTBoxesMeet(edo->GetBox(), box)) working->Delete(i);
  }
  // Looked up again: recomputing a box may have run other queries meanwhile.
  if (FCacheDepth > 0)
    if (TCacheEntry* cached = FindCacheEntry(box)) cached->FilteredIds = CopyOf(*working);
  return working;
}

// Goes straight to the tree, bypassing the query cache, the search counter and the recheck of
// element boxes.
void TMXTEDOBoxTreeService::CollectIds(const TMXTBox3d& box, std::vector<std::int64_t>& ids) const {
  static_assert(std::is_same_v<geom::THVNBoxTree3d::TPayload, std::int64_t>);
  FTree->CollectIntersectant(ToGeom(box), ids);
}

void TMXTEDOBoxTreeService::ForEachEntry(
    const std::function<void(const TMXTBox3d&, std::int64_t)>& each) const {
  FTree->ForEachEntry([&](const geom::HVNBox3d& box, std::int64_t id) { each(FromGeom(box), id); });
}

bool TMXTEDOBoxTreeService::GetSorted() const {
  return FTree->Sorted();
}

void TMXTEDOBoxTreeService::SetSorted(bool sorted) {
  FTree->SetSorted(sorted);
}

void TMXTEDOBoxTreeService::Rebalance() {
  FTree->Rebalance();
}

void TMXTEDOBoxTreeService::BeginBulkInsert(std::size_t expected) {
  FTree->BeginBulkAdd(expected);
}

void TMXTEDOBoxTreeService::EndBulkInsert() {
  FTree->EndBulkAdd();
}

// ---- element arrays ----

namespace {
// An empty type set places no restriction on the element.
bool Accepts(const TMXTElementTypeSet& types, const TMXTElementDrawObj& edo) {
  return types.IsEmpty() || types.Contains(edo.GetElementTypeID());
}
}  // namespace

std::vector<TMXTElementDrawObj*> TMXTBoxServiceOp::FindEDOsInBox(IMXTEDOBoxTreeService& boxTree,
                                                                 zeb::IZEBTable* edoTable, bool raw,
                                                                 const TMXTElementTypeSet& types,
                                                                 const TMXTBox3d& box) {
  std::vector<TMXTElementDrawObj*> result;
  if (!edoTable) return result;
  auto ids = boxTree.Query(box, raw);
  for (int i = 0; i < ids->Count(); ++i) {
    auto row = edoTable->ByID(static_cast<std::int32_t>(ids->Get(i)));
    TMXTElementDrawObj* edo = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
    if (edo && Accepts(types, *edo)) result.push_back(edo);
  }
  return result;
}

TMXTElementDrawObj* TMXTTempEdoBoxes::Find(std::int32_t id) const {
  auto found = FEDOs.find(id);
  return found == FEDOs.end() ? nullptr : found->second;
}

std::vector<TMXTElementDrawObj*> TMXTTempEdoBoxServiceOp::FindEDOsInBox(
    const TMXTTempEdoBoxes& temps, const TMXTBox3d& box, const TMXTElementTypeSet& types) {
  std::vector<TMXTElementDrawObj*> result;
  // Asks for the raw answer because these ids are resolved through temps, not through table rows;
  // ids that temps does not know are skipped below.
  auto ids = temps.GetBoxTree().Query(box, true);
  for (int i = 0; i < ids->Count(); ++i) {
    TMXTElementDrawObj* edo = temps.Find(static_cast<std::int32_t>(ids->Get(i)));
    if (edo && Accepts(types, *edo)) result.push_back(edo);
  }
  return result;
}

int TMXTTempEdoBoxServiceOp::CountTempEdos(const TMXTTempEdoBoxes& temps) {
  return temps.Count();
}

}  // namespace mxt
