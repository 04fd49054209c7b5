#include "base/hash.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace base {
namespace {

template <class THash>
std::vector<std::string> Enumerate(const THash& hash) {
  std::vector<std::string> out;
  for (const auto& node : hash) out.push_back(node.Key + "=" + std::to_string(node.Value));
  return out;
}

TEST(Hash, EnumeratesInInsertionOrderAcrossRemoves) {
  TStrKeyHash<int> hash(16);
  for (const char* key : {"m", "a", "z", "b"}) hash.Add(key, static_cast<int>(hash.Count()));
  EXPECT_TRUE(hash.Remove("a"));
  EXPECT_FALSE(hash.Remove("a"));
  hash.Add("a", 9);  // re-added: goes to the end
  EXPECT_EQ(Enumerate(hash), (std::vector<std::string>{"m=0", "z=2", "b=3", "a=9"}));
  EXPECT_EQ(hash.Count(), 4u);
  hash.Clear();
  EXPECT_EQ(hash.Count(), 0u);
  EXPECT_TRUE(Enumerate(hash).empty());
  hash.Add("q", 1);  // usable after Clear
  EXPECT_EQ(hash.ValueOf("q"), 1);
}

TEST(Hash, WithoutDuplicatesTheFirstAddWins) {
  TIntKeyHash<int> hash;
  EXPECT_TRUE(hash.Add(7, 1));
  EXPECT_FALSE(hash.Add(7, 2));
  EXPECT_EQ(hash.Count(), 1u);
  EXPECT_EQ(hash.ValueOf(7), 1);
  ASSERT_NE(hash.FindNode(7), nullptr);
  EXPECT_EQ(hash.FindNode(7)->Next, nullptr);
  hash.FindNode(7)->Value = 3;  // the way to change a stored value
  EXPECT_EQ(hash.ValueOf(7), 3);
}

TEST(Hash, DuplicatesChainInInsertionOrder) {
  TStrKeyHash<int> hash(61, /*allowDuplicates=*/true);
  hash.Add("k", 1);
  hash.Add("other", 100);
  hash.Add("k", 2);
  hash.Add("k", 3);
  std::vector<int> chain;
  for (auto* node = hash.FindNode("k"); node; node = node->Next) chain.push_back(node->Value);
  EXPECT_EQ(chain, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(hash.Count(), 4u);
  EXPECT_EQ(Enumerate(hash), (std::vector<std::string>{"k=1", "other=100", "k=2", "k=3"}));

  EXPECT_TRUE(hash.Remove("k"));  // every node of the key
  EXPECT_EQ(hash.FindNode("k"), nullptr);
  EXPECT_EQ(Enumerate(hash), (std::vector<std::string>{"other=100"}));
}

TEST(Hash, AbsentKeysGiveTheNotFoundValue) {
  TIntKeyHash<int> ints;
  TStrKeyHash<std::string> texts;
  TStrKeyIntfHash<int> intfs;
  EXPECT_EQ(ints.FindNode(1), nullptr);  // also before anything was added
  EXPECT_EQ(ints.ValueOf(1), -1);
  EXPECT_EQ(ints.ValueOf(1, 42), 42);
  EXPECT_EQ(texts.ValueOf("x"), "");
  EXPECT_EQ(texts.ValueOf("x", "none"), "none");
  EXPECT_EQ(intfs.ValueOf("x"), nullptr);
  EXPECT_FALSE(ints.Remove(1));

  ints.Add(0, 5);  // zero is an ordinary key
  EXPECT_EQ(ints.ValueOf(0), 5);
  EXPECT_EQ(ints.ValueOf(-1), -1);
}

TEST(Hash, StringKeyCase) {
  struct Case {
    const char* stored;
    const char* looked;
    TKeyCase keyCase;
    bool found;
  };
  const Case cases[] = {
      {"ElementID", "ElementID", TKeyCase::Sensitive, true},
      {"ElementID", "elementid", TKeyCase::Sensitive, false},
      {"ElementID", "ELEMENTID", TKeyCase::Insensitive, true},
      {"Identity", "IDENTITY", TKeyCase::Insensitive, true},
      {"a[Z]_9", "A[z]_9", TKeyCase::Insensitive, true},
      {"ab", "abc", TKeyCase::Insensitive, false},
      {"墙体", "墙体", TKeyCase::Insensitive, true},
      {"É", "é", TKeyCase::Insensitive, false},  // only ASCII letters fold
      {"@", "`", TKeyCase::Insensitive, false},  // neighbours of the letter ranges
      {"[Z]", "{z}", TKeyCase::Insensitive, false},
      // Keys longer than a machine word: case and differences past the eighth byte.
      {"ElementName_Of_Wall", "ELEMENTNAME_OF_WALL", TKeyCase::Insensitive, true},
      {"ElementNameX", "ElementNameY", TKeyCase::Insensitive, false},
      {"ABCDEFGHIJKLMNOP", "abcdefghijklmnop", TKeyCase::Insensitive, true},
      {"x\xC1", "x\xE1", TKeyCase::Insensitive, false},  // a high byte is no capital
  };
  for (const Case& c : cases) {
    TStrKeyHash<int> hash(16, false, c.keyCase);
    hash.Add(c.stored, 1);
    EXPECT_EQ(hash.FindNode(c.looked) != nullptr, c.found) << c.stored << " / " << c.looked;
  }
  TStrKeyHash<int> folded(16, false, TKeyCase::Insensitive);
  folded.Add("Abc", 1);
  EXPECT_FALSE(folded.Add("ABC", 2));
  EXPECT_EQ(folded.FindNode("abc")->Key, "Abc");  // the key keeps its first spelling
}

TEST(Hash, ManyKeysAreAllFound) {
  TIntKeyHash<int> ints(257);
  TStrKeyHash<int> texts(257, false, TKeyCase::Insensitive);
  constexpr int kKeys = 10000;
  for (int i = 0; i < kKeys; ++i) {
    ASSERT_TRUE(ints.Add(std::int64_t{i} * 16, i));  // aligned like object identities
    ASSERT_TRUE(texts.Add("Key" + std::to_string(i), i));
  }
  EXPECT_EQ(ints.Count(), static_cast<std::size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) {
    ASSERT_EQ(ints.ValueOf(std::int64_t{i} * 16), i);
    ASSERT_EQ(texts.ValueOf("KEY" + std::to_string(i)), i);
  }
  EXPECT_EQ(ints.FindNode(8), nullptr);
  int expected = 0;
  for (const auto& node : texts) ASSERT_EQ(node.Value, expected++);
}

// The integer key whose hash is the given value: the multiplier is odd, so it has an inverse
// modulo 2^64 (Newton's iteration doubles the correct low bits each step).
std::int64_t KeyWithHash(std::uint64_t hash) {
  const std::uint64_t m = detail::kIntKeyMultiplier;
  std::uint64_t inverse = m;
  for (int i = 0; i < 6; ++i) inverse *= 2 - m * inverse;
  return static_cast<std::int64_t>(hash * inverse);
}

// Adds and removes at random against a reference map; removal has to keep every other
// key of a probe run reachable, which only a long mixed sequence shows. The second set of
// keys all hash to the last slot, so one probe run holds every key and wraps round the end.
TEST(Hash, RandomAddsAndRemovesMatchAReference) {
  const std::vector<std::pair<const char*, std::int64_t (*)(std::int64_t)>> keySets = {
      {"small keys", [](std::int64_t k) { return k; }},
      {"one home at the end",
       [](std::int64_t k) {
         return KeyWithHash(~std::uint64_t{0} - static_cast<std::uint64_t>(k));
       }},
  };
  for (const auto& [name, keyOf] : keySets) {
    SCOPED_TRACE(name);
    std::mt19937 random(12345);
    TIntKeyHash<int> hash(8, /*allowDuplicates=*/true);
    std::multimap<std::int64_t, int> reference;
    std::vector<std::pair<std::int64_t, int>> order;
    for (int step = 0; step < 20000; ++step) {
      const std::int64_t key = keyOf(static_cast<std::int64_t>(random() % 300));
      if (random() % 3 != 0) {
        hash.Add(key, step);
        reference.emplace(key, step);
        order.emplace_back(key, step);
      } else {
        EXPECT_EQ(hash.Remove(key), reference.erase(key) > 0);
        std::erase_if(order, [key](const auto& entry) { return entry.first == key; });
      }
    }
    ASSERT_EQ(hash.Count(), reference.size());
    for (std::int64_t k = 0; k < 300; ++k) {
      const std::int64_t key = keyOf(k);
      auto [from, to] = reference.equal_range(key);
      const auto* node = hash.FindNode(key);
      for (auto it = from; it != to; ++it, node = node->Next) {
        ASSERT_NE(node, nullptr) << k;
        ASSERT_EQ(node->Value, it->second) << k;
      }
      EXPECT_EQ(node, nullptr) << k;
    }
    std::vector<std::pair<std::int64_t, int>> enumerated;
    for (const auto& node : hash) enumerated.emplace_back(node.Key, node.Value);
    EXPECT_EQ(enumerated, order);
  }
}

// Nodes stay where they are while the hash grows and while other nodes come and go; the
// storage of removed nodes is handed out again without disturbing insertion order.
TEST(Hash, NodesStayPutAndRemovedRoomIsReused) {
  TStrKeyHash<std::string> hash(8);
  hash.Add("first", "value of first");
  auto* first = hash.FindNode("first");
  std::vector<std::string> order = {"first"};
  for (int i = 0; i < 5000; ++i) {
    const std::string key = "k" + std::to_string(i);
    hash.Add(key, "v" + key);
    order.push_back(key);
  }
  for (int i = 0; i < 5000; i += 2) ASSERT_TRUE(hash.Remove("k" + std::to_string(i)));
  std::erase_if(order, [](const std::string& key) {
    return key != "first" && std::stoi(key.substr(1)) % 2 == 0;
  });
  for (int i = 0; i < 2500; ++i) {
    const std::string key = "n" + std::to_string(i);
    hash.Add(key, "v" + key);
    order.push_back(key);
  }
  EXPECT_EQ(hash.FindNode("first"), first);
  EXPECT_EQ(first->Value, "value of first");
  std::vector<std::string> enumerated;
  for (const auto& node : hash) {
    enumerated.push_back(node.Key);
    ASSERT_EQ(node.Value, node.Key == "first" ? std::string("value of first") : "v" + node.Key);
  }
  EXPECT_EQ(enumerated, order);
  EXPECT_EQ(hash.Count(), order.size());
}

// Emptied for reuse and filled again, round after round, some rounds growing the slots far
// past the hint: no key of an earlier round may be found or enumerated, every key of the
// round must be, and the values the earlier rounds held are released.
TEST(Hash, ClearForReuseForgetsEveryEarlierRound) {
  TStrKeyHash<std::shared_ptr<int>> hash(8);
  std::weak_ptr<int> earlier;
  for (int round = 0; round < 6; ++round) {
    const int keys = round % 2 == 0 ? 3 : 200;  // 200 keys grow the slots past four times 8
    std::vector<std::string> added;
    for (int i = 0; i < keys; ++i) {
      added.push_back("r" + std::to_string(round) + "k" + std::to_string(i));
      ASSERT_TRUE(hash.Add(added.back(), std::make_shared<int>(i)));
    }
    if (round > 0) {
      EXPECT_TRUE(earlier.expired()) << round;
      EXPECT_EQ(hash.FindNode("r" + std::to_string(round - 1) + "k0"), nullptr) << round;
    }
    ASSERT_EQ(hash.Count(), static_cast<std::size_t>(keys));
    std::vector<std::string> enumerated;
    for (const auto& node : hash) enumerated.push_back(node.Key);
    EXPECT_EQ(enumerated, added) << round;
    for (int i = 0; i < keys; ++i) ASSERT_EQ(*hash.ValueOf(added[static_cast<std::size_t>(i)]), i);
    earlier = hash.ValueOf(added.front());
    hash.ClearForReuse();
    EXPECT_TRUE(hash.IsEmpty());
    EXPECT_EQ(hash.FindNode(added.front()), nullptr);
  }
}

TEST(Hash, InterfaceValuesAreReleasedByRemoveAndClear) {
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(2);
  TStrKeyIntfHash<int> hash(257);
  hash.Add("a", a);
  hash.Add("b", b);
  EXPECT_EQ(hash.ValueOf("a"), a);
  EXPECT_EQ(a.use_count(), 2);
  hash.Remove("a");
  EXPECT_EQ(a.use_count(), 1);
  TStrKeyIntfHash<int> moved = std::move(hash);
  EXPECT_EQ(moved.ValueOf("b"), b);
  moved.Clear();
  EXPECT_EQ(b.use_count(), 1);
}

}  // namespace
}  // namespace base
