#pragma once

// A dynamic tree of 3D boxes for neighbour searches: entries (box, payload), where the
// payload is the caller's id (an element id, or the number of an object it keeps).
//
// Insert and remove keep the tree balanced by rotations (a bounding-volume hierarchy with
// surface-area insertion); Rebalance rebuilds it by median splits. Within a bulk add (a
// model's elements loading) entries wait unlinked until the tree's shape is next needed,
// and are then linked all at once. Queries answer each
// payload once, in insertion order of its first matching entry, or in ascending payload
// order while the sorted flag is set; the order never depends on the tree's shape.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geom/solid_point.h"

namespace geom {

class THVNBoxTree3d {
 public:
  using TPayload = std::int64_t;

  THVNBoxTree3d() = default;

  void Add(const HVNBox3d& box, TPayload payload);
  void Insert(const HVNBox3d& box, TPayload payload) { Add(box, payload); }
  // Removes every entry of the payload; answers how many went.
  int Remove(TPayload payload);
  // Removes one entry of the payload whose box equals the given one within tol.
  bool RemoveWithBox(const HVNBox3d& box, TPayload payload, double tol = kTolerance);
  void Clear();
  int Count() const { return static_cast<int>(FLeafCount); }

  // The payload's first box; false when it has no entry.
  bool Find(TPayload payload, HVNBox3d& box) const;
  // The payload's first box, or HVNBox3d::Missing() when it has no entry.
  HVNBox3d GetBox(TPayload payload) const;
  // The stamp of the payload's first entry, 0 when it has none. Every entry made gets a
  // stamp of its own, never given again by any tree of the process: an unchanged stamp
  // means the same entry, with the same box.
  std::uint64_t GetStamp(TPayload payload) const;

  // The payloads whose boxes meet the box, by the box test's inclusive rule
  // (HVNBox3d::Intersects with the shared tolerance).
  std::vector<TPayload> GetIntersectantData(const HVNBox3d& box, bool inclusive = true) const;
  void GetIntersectantData(const HVNBox3d& box, std::vector<TPayload>& result,
                           bool inclusive = true) const;
  // The payloads of the entries whose boxes meet the box by the inclusive rule, appended to
  // result in the walk's order, a payload once for each of its entries that meets it: for
  // callers that order and merge what they keep themselves.
  void CollectIntersectant(const HVNBox3d& box, std::vector<TPayload>& result) const;

  // Calls each(box, payload) for every entry, in no fixed order.
  template <class TEach>
  void ForEachEntry(const TEach& each) const {
    for (const TNode& node : FNodes)
      if (node.Height == 0) each(node.Box, node.Payload);
  }

  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted) { FSorted = sorted; }
  // Rebuilds the tree balanced from its entries.
  void Rebalance();

  // Many entries to come (a model's elements loading): room is made for `expected` more, and
  // until EndBulkAdd an added entry waits, unlinked, until a query, a removal, Rebalance or
  // Height needs the tree's shape. Then the waiting entries are linked: rebuilt with the rest
  // by median splits when they are at least as many as the linked ones, else built into a
  // subtree of their own and inserted as one. Answers are the same as without it. While a bulk add
  // is open a query may change the tree: one thread only.
  void BeginBulkAdd(std::size_t expected);
  // Links whatever waits; adds are linked at once again.
  void EndBulkAdd();
  // Height of the tree (0 for empty or a single entry); for tests and statistics.
  int Height() const;

 private:
  struct TNode {
    HVNBox3d Box;
    int Parent = -1;
    int Child1 = -1;
    int Child2 = -1;
    int Height = 0;  // leaves 0, free nodes -1
    TPayload Payload = 0;
    std::uint64_t Seq = 0;
    bool IsLeaf() const { return Child1 < 0; }
  };

  // The payload's entry made first, -1 when it has none.
  int FirstLeaf(TPayload payload) const {
    if (payload >= 0 && payload < static_cast<TPayload>(FFirstOf.size()))
      return FFirstOf[static_cast<std::size_t>(payload)];
    return ScanFirstLeaf(payload);
  }
  int ScanFirstLeaf(TPayload payload) const;
  // Keeps FFirstOf right for the payload after its entries changed.
  void NoteFirstLeaf(TPayload payload);
  int Allocate();
  void Free(int node);
  // Inserts a leaf, or the root of a subtree built apart, where it grows the surface least.
  void InsertLeaf(int leaf);
  void RemoveLeaf(int leaf);
  int Balance(int a);
  void FixUpwards(int node);
  // Builds the leaves [lo, hi) into a subtree by median splits; answers its root.
  int Build(std::vector<int>& leaves, std::size_t lo, std::size_t hi);
  struct TBuildItem {
    double Centre[3];  // per axis the box's min plus max, the order of a split
    THVNPoint3d Mid;   // its centre (the origin for an empty box), which picks the axis
    int Leaf;
  };
  int BuildItems(std::vector<TBuildItem>& items, std::size_t lo, std::size_t hi);
  void Detach(int leaf);
  // Links the entries a bulk add left waiting (see BeginBulkAdd); const for the queries,
  // which a bulk add confines to one thread.
  void LinkWaiting() const;

  std::vector<TNode> FNodes;
  int FRoot = -1;
  int FFree = -1;
  std::size_t FLeafCount = 0;
  std::size_t FExtraLeaves = 0;  // entries beyond the first of their payload
  bool FSorted = false;
  bool FBulk = false;
  std::vector<int> FWaiting;  // leaves added in a bulk add and not yet linked
  std::unordered_multimap<TPayload, int> FLeaves;
  // The first entry of each payload 0 <= p < size (-1 for none), as FLeaves has it: element
  // ids are small and dense, and a body's cache key asks the stamp of every neighbour.
  std::vector<int> FFirstOf;
};

}  // namespace geom
