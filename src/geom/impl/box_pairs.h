/*
 * Reports pairs of boxes that overlap or lie within tol of each other on both axes, either inside
 * one set or between two. Boxes are visited by ascending left edge and compared only with an
 * active list of those that have not yet ended. The lists come from a TBoxSweepLease, which must
 * live as long as the sweep.
 */
#pragma once

// Sort-and-sweep over boxes: the candidate pairs for pairwise curve tests.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <numeric>
#include <vector>

#include "geom/impl/thread_scratch.h"
#include "geom/vector2d.h"

namespace geom::detail {

// Working lists of the sweeps, kept per thread and nesting depth: the sweeps run for every
// pair of outlines compared, and fresh lists would cost allocations each time. A sweep's
// callback may start another sweep, which takes the next set.
struct TBoxSweepLists {
  // One box of the two-set sweep: its left edge as sort key, its set (0 for a, 1 for b) and its
  // index there.
  struct TItem {
    double X;
    int Set;
    int Index;
  };
  std::vector<TItem> Items;
  std::vector<int> Order, ActiveA, ActiveB;
};

class TBoxSweepLease {
 public:
  TBoxSweepLease() : FPool(ThreadScratch<TPool>()) {
    // Sets are held by pointer, so a nested lease that grows the vector leaves the outer sweep's
    // lists where they are.
    if (FPool.Lists.size() <= FPool.Depth)
      FPool.Lists.push_back(std::make_unique<TBoxSweepLists>());
    FLists = FPool.Lists[FPool.Depth++].get();
    FLists->Items.clear();
    FLists->Order.clear();
    FLists->ActiveA.clear();
    FLists->ActiveB.clear();
  }
  // Leases end in reverse order of their start, also on an exception. The set stays in the pool
  // with its capacity.
  ~TBoxSweepLease() { --FPool.Depth; }
  TBoxSweepLease(const TBoxSweepLease&) = delete;
  TBoxSweepLease& operator=(const TBoxSweepLease&) = delete;
  TBoxSweepLists& operator*() const { return *FLists; }

 private:
  struct TPool {
    std::vector<std::unique_ptr<TBoxSweepLists>> Lists;
    std::size_t Depth = 0;
  };
  TPool& FPool;
  TBoxSweepLists* FLists;
};

template <class Fn>
void ForEachBoxPair(const std::vector<THVNBox2d>& boxes, double tol, Fn&& fn) {
  TBoxSweepLease lease;
  std::vector<int>& order = (*lease).Order;
  order.resize(boxes.size());
  std::iota(order.begin(), order.end(), 0);
  // The callback therefore comes in sweep order, though the smaller index is still passed first.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return boxes[a].X1 < boxes[b].X1; });
  std::vector<int>& active = (*lease).ActiveA;
  for (int i : order) {
    const THVNBox2d& bi = boxes[i];
    if (bi.IsEmpty()) continue;
    std::size_t k = 0;
    for (std::size_t m = 0; m < active.size(); ++m) {
      int j = active[m];
      // Dropping for good is right because later boxes start no farther left. With tol 0.01, a box
      // ending at 5 survives a start at 5.005 but not one at 5.02.
      if (boxes[j].X2 + tol < bi.X1) continue;  // ended before this one starts
      active[k++] = j;
      if (boxes[j].Y1 <= bi.Y2 + tol && bi.Y1 <= boxes[j].Y2 + tol) {
        if (j < i)
          fn(j, i);
        else
          fn(i, j);
      }
    }
    active.resize(k);
    // Added after the comparison, so no box is paired with itself.
    active.push_back(i);
  }
}

template <class Fn>
void ForEachBoxPair2(const std::vector<THVNBox2d>& a, const std::vector<THVNBox2d>& b, double tol,
                     Fn&& fn) {
  using TItem = TBoxSweepLists::TItem;
  TBoxSweepLease lease;
  std::vector<TItem>& items = (*lease).Items;
  items.reserve(a.size() + b.size());
  for (int i = 0; i < static_cast<int>(a.size()); ++i)
    if (!a[i].IsEmpty()) items.push_back({a[i].X1, 0, i});
  for (int i = 0; i < static_cast<int>(b.size()); ++i)
    if (!b[i].IsEmpty()) items.push_back({b[i].X1, 1, i});
  // Equal left edges may come in either order: whichever box is second finds the first active, so
  // the pair is reported once.
  std::sort(items.begin(), items.end(), [](const TItem& p, const TItem& q) { return p.X < q.X; });
  std::vector<int>& activeA = (*lease).ActiveA;
  std::vector<int>& activeB = (*lease).ActiveB;
  auto sweep = [&](std::vector<int>& active, const std::vector<THVNBox2d>& boxes,
                   const THVNBox2d& cur, auto&& report) {
    std::size_t k = 0;
    for (std::size_t m = 0; m < active.size(); ++m) {
      int j = active[m];
      if (boxes[j].X2 + tol < cur.X1) continue;
      active[k++] = j;
      if (boxes[j].Y1 <= cur.Y2 + tol && cur.Y1 <= boxes[j].Y2 + tol) report(j);
    }
    active.resize(k);
  };
  for (const TItem& it : items) {
    if (it.Set == 0) {
      // Each box is tested against the other set's list only, and fn gets the index in a first in
      // both branches.
      sweep(activeB, b, a[it.Index], [&](int j) { fn(it.Index, j); });
      activeA.push_back(it.Index);
    } else {
      sweep(activeA, a, b[it.Index], [&](int j) { fn(j, it.Index); });
      activeB.push_back(it.Index);
    }
  }
}

}  // namespace geom::detail
