#pragma once

// The spatial index of a model's elements: each element's EDOID under its 3D box, with a
// cache of query results that lives while update brackets are open, so that a batch of
// edits asking the same neighbourhood again and again does not search the tree again.
//
// A query answers the ids whose boxes meet the query box, touching included (shared
// tolerance). A raw query answers what the tree holds, which may name elements that moved
// or went since they were inserted; a filtered query keeps only ids whose ElementDrawObj
// row still carries an element whose current box meets the query box.
//
// Every container owns its own services (one for its elements, one for temporary
// elements): nothing here is shared between two models.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/core/box3d.h"
#include "model/core/element_types.h"
#include "model/core/list_wrapper.h"

namespace geom {
class THVNBoxTree3d;
}

namespace zeb {
class IZEBModel;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTElementDrawObj;

class IMXTEDOBoxTreeService {
 public:
  virtual ~IMXTEDOBoxTreeService() = default;
  // Adds the entry and the id to the cached results whose boxes the box meets.
  virtual void Insert(const TMXTBox3d& box, std::int32_t edoID) = 0;
  // Removes that entry; the id leaves every cached result.
  virtual void RemoveWithBox(const TMXTBox3d& box, std::int32_t edoID) = 0;
  // Removes every entry of the id; the id leaves every cached result.
  virtual void Remove(std::int32_t edoID) = 0;
  virtual void Clear() = 0;
  virtual void BeginUpdate() = 0;
  // The outermost EndUpdate drops the cache.
  virtual void EndUpdate() = 0;
  // The id's first box; false when the tree does not hold it.
  virtual bool Find(std::int32_t edoID, TMXTBox3d& box) const = 0;
  // The id's first box, or (-1, -1, -1)-(1, 1, 1) when the tree does not hold it.
  virtual TMXTBox3d GetBox(std::int32_t edoID) const = 0;
  // The stamp of the id's first box, 0 when the tree does not hold it: it changes whenever
  // that box is put in again (a moved element), and no other entry ever gets it.
  virtual std::uint64_t GetStamp(std::int32_t edoID) const = 0;
  // A new list the caller owns.
  virtual std::shared_ptr<IMXTList> Query(const TMXTBox3d& box, bool raw) = 0;
  // Sorted: answers in ascending id order rather than insertion order.
  virtual bool GetSorted() const = 0;
  virtual void SetSorted(bool sorted) = 0;
  virtual void Rebalance() = 0;
  // Many inserts to come (a model's elements loading), `expected` of them: they wait to be
  // linked into the tree until a query or removal needs it (see geom::THVNBoxTree3d's bulk
  // add); the answers stay the same. One thread only until EndBulkInsert.
  virtual void BeginBulkInsert(std::size_t expected) = 0;
  virtual void EndBulkInsert() = 0;
};

class TMXTEDOBoxTreeService : public IMXTEDOBoxTreeService {
 public:
  // model: where filtered queries look up the element rows (table "ElementDrawObj" of its
  // first database); nil answers filtered queries with no ids.
  explicit TMXTEDOBoxTreeService(std::shared_ptr<zeb::IZEBModel> model);
  ~TMXTEDOBoxTreeService() override;
  TMXTEDOBoxTreeService(const TMXTEDOBoxTreeService&) = delete;
  TMXTEDOBoxTreeService& operator=(const TMXTEDOBoxTreeService&) = delete;

  void Insert(const TMXTBox3d& box, std::int32_t edoID) override;
  void RemoveWithBox(const TMXTBox3d& box, std::int32_t edoID) override;
  void Remove(std::int32_t edoID) override;
  void Clear() override;
  void BeginUpdate() override { ++FCacheDepth; }
  void EndUpdate() override;
  bool Find(std::int32_t edoID, TMXTBox3d& box) const override;
  TMXTBox3d GetBox(std::int32_t edoID) const override;
  std::uint64_t GetStamp(std::int32_t edoID) const override;
  std::shared_ptr<IMXTList> Query(const TMXTBox3d& box, bool raw) override;
  bool GetSorted() const override;
  void SetSorted(bool sorted) override;
  void Rebalance() override;
  void BeginBulkInsert(std::size_t expected) override;
  void EndBulkInsert() override;

  // The ids whose boxes in the tree meet the box (the inclusive test a query makes), appended
  // to ids in no fixed order, an id once for each of its boxes that meets it. Neither the
  // cache nor the search count is touched: for several threads at once while nothing
  // changes the tree and no bracket is open.
  void CollectIds(const TMXTBox3d& box, std::vector<std::int64_t>& ids) const;
  // Calls each(box, id) for every box the tree holds, in no fixed order: for an index of the
  // caller's own over the same entries. Reads only, as CollectIds.
  void ForEachEntry(const std::function<void(const TMXTBox3d&, std::int64_t)>& each) const;

  int GetCacheDepth() const { return FCacheDepth; }
  // Cached query boxes (0 outside brackets).
  int GetCacheCount() const { return static_cast<int>(FQueryCache.size()); }
  // How often a query searched the tree (for tests and statistics).
  std::int64_t GetTreeSearchCount() const { return FTreeSearches.load(); }
  int Count() const;

 private:
  struct TCacheEntry {
    TMXTBox3d Box;
    std::shared_ptr<TMXTListWrapper> FilteredIds;  // nil until a filtered query was made
    std::shared_ptr<TMXTListWrapper> AllIds;
  };
  TCacheEntry* FindCacheEntry(const TMXTBox3d& box);
  void RemoveFromCache(std::int32_t edoID);
  zeb::IZEBTable* EDOTable();

  std::unique_ptr<geom::THVNBoxTree3d> FTree;
  std::vector<TCacheEntry> FQueryCache;
  int FCacheDepth = 0;
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<zeb::IZEBTable> FEDOTable;
  // Counted by queries that may run on several threads at once.
  std::atomic<std::int64_t> FTreeSearches{0};
};

// The boxes of the two touch each other or overlap, within the shared tolerance. Unset
// boxes meet nothing.
bool MXTBoxesMeet(const TMXTBox3d& a, const TMXTBox3d& b);

namespace TMXTBoxServiceOp {
// The elements of the ids a query answers, in query order: rows without an element are
// passed over; an empty type set takes every type, another only its types. Empty without
// a table.
std::vector<TMXTElementDrawObj*> FindEDOsInBox(IMXTEDOBoxTreeService& boxTree,
                                               zeb::IZEBTable* edoTable, bool raw,
                                               const TMXTElementTypeSet& types,
                                               const TMXTBox3d& box);
}  // namespace TMXTBoxServiceOp

// The temporary elements of one container (elements being drawn, not yet rows of the
// model): their box tree and the elements by id.
class TMXTTempEdoBoxes {
 public:
  explicit TMXTTempEdoBoxes(std::shared_ptr<IMXTEDOBoxTreeService> boxTree)
      : FBoxTree(std::move(boxTree)) {}
  // The first element registered for an id stays.
  void Register(std::int32_t id, TMXTElementDrawObj* edo) { FEDOs.try_emplace(id, edo); }
  void Unregister(std::int32_t id) { FEDOs.erase(id); }
  TMXTElementDrawObj* Find(std::int32_t id) const;
  int Count() const { return static_cast<int>(FEDOs.size()); }
  IMXTEDOBoxTreeService& GetBoxTree() const { return *FBoxTree; }

 private:
  std::shared_ptr<IMXTEDOBoxTreeService> FBoxTree;
  std::unordered_map<std::int32_t, TMXTElementDrawObj*> FEDOs;
};

namespace TMXTTempEdoBoxServiceOp {
// As TMXTBoxServiceOp::FindEDOsInBox over the temporary elements (a raw query: the
// temporary tree has no rows to check against).
std::vector<TMXTElementDrawObj*> FindEDOsInBox(const TMXTTempEdoBoxes& temps, const TMXTBox3d& box,
                                               const TMXTElementTypeSet& types);
int CountTempEdos(const TMXTTempEdoBoxes& temps);
}  // namespace TMXTTempEdoBoxServiceOp

}  // namespace mxt
