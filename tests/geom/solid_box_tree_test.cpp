#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "geom/solid_box_tree.h"

namespace geom {
namespace {

using TPayload = THVNBoxTree3d::TPayload;

// The answer a brute-force scan gives: each payload once, ordered by its first matching
// entry, or ascending when sorted.
std::vector<TPayload> Scan(const std::vector<std::pair<HVNBox3d, TPayload>>& entries,
                           const HVNBox3d& q, bool inclusive, bool sorted) {
  std::vector<TPayload> r;
  for (const auto& [b, id] : entries)
    if (b.Intersects(q, inclusive) && std::find(r.begin(), r.end(), id) == r.end()) r.push_back(id);
  if (sorted) std::sort(r.begin(), r.end());
  return r;
}

// What an unordered collection gives, sorted: a payload once for each matching entry.
std::vector<TPayload> ScanEntries(const std::vector<std::pair<HVNBox3d, TPayload>>& entries,
                                  const HVNBox3d& q) {
  std::vector<TPayload> r;
  for (const auto& [b, id] : entries)
    if (b.Intersects(q, true)) r.push_back(id);
  std::sort(r.begin(), r.end());
  return r;
}

HVNBox3d RandomBox(std::mt19937& rng) {
  // Integer corners on a coarse grid make touching boxes common.
  std::uniform_int_distribution<int> c(0, 40), s(0, 6);
  double x = c(rng) * 100, y = c(rng) * 100, z = c(rng) * 100;
  return {x, y, z, x + s(rng) * 100, y + s(rng) * 100, z + s(rng) * 100};
}

TEST(SolidBoxTree, AgreesWithABruteForceScanThroughEdits) {
  // Seeds 4 and 5 draw ids from a wide range: most have one entry, and the tree passes
  // back and forth between having repeated ids and having none. Seeds 6 and 7 add in bulk
  // adds, opened and closed now and then: entries waiting to be linked are answered, removed
  // and rebalanced like linked ones, whether they are fewer than the linked ones or not.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
    std::mt19937 rng(seed);
    THVNBoxTree3d tree;
    const bool bulk = seed >= 6;
    if (bulk) tree.BeginBulkAdd(100);
    std::vector<std::pair<HVNBox3d, TPayload>> entries;  // in insertion order
    std::uniform_int_distribution<int> id(0, seed <= 3 ? 300 : 3000), action(0, 9);
    for (int step = 0; step < 3000; ++step) {
      int a = action(rng);
      if (a < 6) {  // insert (ids repeat: several boxes per id)
        HVNBox3d b = RandomBox(rng);
        TPayload p = id(rng);
        tree.Add(b, p);
        entries.emplace_back(b, p);
      } else if (a < 8) {  // remove every entry of an id
        TPayload p = id(rng);
        int n = static_cast<int>(
            std::count_if(entries.begin(), entries.end(), [&](auto& e) { return e.second == p; }));
        EXPECT_EQ(tree.Remove(p), n);
        entries.erase(
            std::remove_if(entries.begin(), entries.end(), [&](auto& e) { return e.second == p; }),
            entries.end());
      } else if (a == 8 && !entries.empty()) {  // remove one entry by its box
        auto victim =
            entries[std::uniform_int_distribution<std::size_t>(0, entries.size() - 1)(rng)];
        EXPECT_TRUE(tree.RemoveWithBox(victim.first, victim.second));
        entries.erase(std::find_if(entries.begin(), entries.end(), [&](auto& e) {
          return e.second == victim.second && e.first == victim.first;
        }));
      } else if (bulk && step % 3 == 0) {
        tree.EndBulkAdd();
        tree.BeginBulkAdd(10);
      } else {
        tree.Rebalance();
      }
      if (step % 50 == 0) {
        tree.SetSorted(step % 100 == 0);
        HVNBox3d q = RandomBox(rng);
        for (bool inclusive : {true, false})
          ASSERT_EQ(tree.GetIntersectantData(q, inclusive),
                    Scan(entries, q, inclusive, tree.Sorted()))
              << "seed " << seed << " step " << step;
        // Collected: appended to what the list holds, every matching entry's payload.
        std::vector<TPayload> collected{-7};
        tree.CollectIntersectant(q, collected);
        ASSERT_EQ(collected.front(), -7);
        collected.erase(collected.begin());
        std::sort(collected.begin(), collected.end());
        ASSERT_EQ(collected, ScanEntries(entries, q)) << "seed " << seed << " step " << step;
      }
    }
    EXPECT_EQ(tree.Count(), static_cast<int>(entries.size()));
    // Every entry once, linked or waiting.
    std::vector<std::pair<TPayload, std::vector<double>>> listed, expected;
    auto key = [](const HVNBox3d& b, TPayload p) {
      return std::pair{p, std::vector<double>{b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ}};
    };
    tree.ForEachEntry([&](const HVNBox3d& b, TPayload p) { listed.push_back(key(b, p)); });
    for (const auto& [b, p] : entries) expected.push_back(key(b, p));
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << "seed " << seed;
    if (bulk) tree.EndBulkAdd();
  }
}

TEST(SolidBoxTree, BulkAddLinksWaitingEntriesWhenAsked) {
  THVNBoxTree3d tree;
  tree.BeginBulkAdd(4096);
  EXPECT_EQ(tree.Height(), 0);  // nothing waits yet
  for (int i = 0; i < 4096; ++i) tree.Add({i * 10.0, 0, 0, i * 10.0 + 9, 1, 1}, i);
  EXPECT_EQ(tree.Count(), 4096);
  HVNBox3d b;
  ASSERT_TRUE(tree.Find(4095, b));  // found unlinked
  EXPECT_EQ(b, (HVNBox3d{40950, 0, 0, 40959, 1, 1}));
  // The first query builds the whole tree balanced, not as a row of insertions would.
  EXPECT_EQ(tree.GetIntersectantData({95, 0, 0, 105, 1, 1}), (std::vector<TPayload>{9, 10}));
  EXPECT_LE(tree.Height(), 13);
  // A few more wait and go in together at the next query; a removal finds them linked.
  for (int i = 4096; i < 4100; ++i) tree.Add({i * 10.0, 0, 0, i * 10.0 + 9, 1, 1}, i);
  EXPECT_EQ(tree.Remove(4098), 1);
  EXPECT_EQ(tree.GetIntersectantData({40955, 0, 0, 40995, 1, 1}),
            (std::vector<TPayload>{4095, 4096, 4097, 4099}));
  // Many more, fewer than the linked ones, go in as a subtree of their own: found, and the
  // tree stays shallow.
  for (int i = 5000; i < 6000; ++i) tree.Add({i * 10.0, 5, 0, i * 10.0 + 9, 6, 1}, i);
  EXPECT_EQ(tree.GetIntersectantData({49995, 0, 0, 50005, 6, 1}), (std::vector<TPayload>{5000}));
  EXPECT_EQ(tree.GetIntersectantData({59995, 0, 0, 60005, 6, 1}), (std::vector<TPayload>{5999}));
  EXPECT_LE(tree.Height(), 16);
  tree.EndBulkAdd();
  tree.Add({0, 0, 0, 1, 1, 1}, 9000);
  EXPECT_EQ(tree.GetIntersectantData({0, 0, 0, 1, 1, 1}), (std::vector<TPayload>{0, 9000}));
  tree.Clear();
  tree.BeginBulkAdd(1);
  tree.Add({0, 0, 0, 1, 1, 1}, 1);
  tree.Rebalance();  // a tree of waiting entries only
  EXPECT_EQ(tree.GetIntersectantData({0, 0, 0, 1, 1, 1}), (std::vector<TPayload>{1}));
  tree.EndBulkAdd();
}

TEST(SolidBoxTree, StaysShallowForSortedInsertions) {
  THVNBoxTree3d tree;
  // A row of walls added in order, the worst case for a tree without rotations.
  for (int i = 0; i < 4096; ++i) tree.Add({i * 10.0, 0, 0, i * 10.0 + 9, 1, 1}, i);
  EXPECT_LE(tree.Height(), 2 * 12 + 2);
  tree.Rebalance();
  EXPECT_LE(tree.Height(), 13);
  EXPECT_EQ(tree.GetIntersectantData({95, 0, 0, 105, 1, 1}), (std::vector<TPayload>{9, 10}));
}

TEST(SolidBoxTree, BoxesOfIds) {
  THVNBoxTree3d tree;
  tree.Add({0, 0, 0, 1, 1, 1}, 7);
  tree.Add({5, 5, 5, 6, 6, 6}, 7);
  HVNBox3d b;
  ASSERT_TRUE(tree.Find(7, b));
  EXPECT_EQ(b, (HVNBox3d{0, 0, 0, 1, 1, 1}));  // the first box of the id
  EXPECT_FALSE(tree.Find(8, b));
  EXPECT_EQ(tree.GetBox(8), HVNBox3d::Missing());
  EXPECT_FALSE(tree.RemoveWithBox({0, 0, 0, 2, 2, 2}, 7));
  EXPECT_TRUE(tree.RemoveWithBox({0, 0, 0, 1, 1, 1}, 7));
  EXPECT_EQ(tree.GetBox(7), (HVNBox3d{5, 5, 5, 6, 6, 6}));
  // Each id answers once even when several of its boxes match.
  tree.Add({5.5, 5.5, 5.5, 7, 7, 7}, 7);
  EXPECT_EQ(tree.GetIntersectantData({0, 0, 0, 10, 10, 10}).size(), 1u);
  tree.Clear();
  EXPECT_EQ(tree.Count(), 0);
  EXPECT_TRUE(tree.GetIntersectantData({0, 0, 0, 10, 10, 10}).empty());
}

// A body cache keys on these: an entry put in again, in this tree or another, never gets a
// stamp seen before.
TEST(SolidBoxTree, StampsNameOneEntryForGood) {
  THVNBoxTree3d tree, other;
  EXPECT_EQ(tree.GetStamp(7), 0u);
  tree.Add({0, 0, 0, 1, 1, 1}, 7);
  other.Add({0, 0, 0, 1, 1, 1}, 7);
  const auto first = tree.GetStamp(7);
  EXPECT_NE(first, 0u);
  EXPECT_NE(other.GetStamp(7), first);
  tree.Add({5, 5, 5, 6, 6, 6}, 7);
  EXPECT_EQ(tree.GetStamp(7), first);  // the first box's
  tree.Rebalance();
  EXPECT_EQ(tree.GetStamp(7), first);
  ASSERT_TRUE(tree.RemoveWithBox({0, 0, 0, 1, 1, 1}, 7));
  const auto second = tree.GetStamp(7);
  EXPECT_GT(second, first);
  tree.Remove(7);
  EXPECT_EQ(tree.GetStamp(7), 0u);
  tree.Add({0, 0, 0, 1, 1, 1}, 7);  // the same box again is a new entry
  EXPECT_GT(tree.GetStamp(7), second);
  tree.Clear();
  tree.Add({0, 0, 0, 1, 1, 1}, 7);
  EXPECT_GT(tree.GetStamp(7), second);
}

}  // namespace
}  // namespace geom
