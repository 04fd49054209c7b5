#pragma once

// Ordered hashes: string- or integer-keyed tables that remember the order in which nodes
// were added and enumerate in that order.
//
// Decisions shared by all of them:
// - Add with duplicates off keeps the node already there and answers false: the first
//   registration of a key wins. To change a stored value, FindNode and assign Value.
// - With duplicates on, every Add makes a new node; FindNode gives the first node added for
//   the key and Next walks the later ones, in the order they were added.
// - Remove(key) drops every node of the key.
// - String keys compare byte for byte by default; TKeyCase::Insensitive folds ASCII letters
//   only (bytes of multi-byte characters are compared as they stand).
// - Node pointers stay valid until their node is removed or the hash is cleared; adding
//   nodes never moves existing ones. Do not add or remove while enumerating.
//
// Inside: open addressing with linear probing over one slot per distinct key; each slot
// holds the chain of nodes of that key. Nodes are also linked in insertion order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

enum class TKeyCase { Sensitive, Insensitive };

namespace detail {

std::uint64_t HashInt64(std::int64_t key) noexcept;
std::uint64_t HashText(std::string_view key, TKeyCase keyCase) noexcept;
bool SameKeyText(std::string_view a, std::string_view b, TKeyCase keyCase) noexcept;

struct TIntKeyOps {
  using TLookup = std::int64_t;
  // The mixing is a bijection: equal hashes mean equal keys, so probing never reads a node.
  static constexpr bool kHashIsExact = true;
  std::uint64_t Hash(std::int64_t key) const noexcept { return HashInt64(key); }
  bool Equal(std::int64_t a, std::int64_t b) const noexcept { return a == b; }
};

struct TStrKeyOps {
  using TLookup = std::string_view;
  static constexpr bool kHashIsExact = false;
  TKeyCase FCase = TKeyCase::Sensitive;
  std::uint64_t Hash(std::string_view key) const noexcept { return HashText(key, FCase); }
  bool Equal(std::string_view a, std::string_view b) const noexcept {
    return SameKeyText(a, b, FCase);
  }
};

template <class K, class V, class TKeyOps>
class TOrderedHash;

}  // namespace detail

// One entry of a hash. Next is the following node with the same key (duplicates on), or null.
template <class K, class V>
class THashNode {
 public:
  K Key;
  V Value;
  THashNode* Next = nullptr;

  THashNode(K key, V value) : Key(std::move(key)), Value(std::move(value)) {}

 private:
  template <class, class, class>
  friend class detail::TOrderedHash;
  THashNode* FPrevInOrder = nullptr;
  THashNode* FNextInOrder = nullptr;
};

namespace detail {

// The value ValueOf gives for an absent key: -1 for integers, otherwise a default-made
// value (null for pointers).
template <class V>
V NotFoundValue() {
  if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
    return static_cast<V>(-1);
  } else {
    return V{};
  }
}

template <class K, class V, class TKeyOps>
class TOrderedHash {
 public:
  using TNode = THashNode<K, V>;
  using TLookup = typename TKeyOps::TLookup;

  template <class TNodeRef, class TNodePtr>
  class TIterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TNode;
    using difference_type = std::ptrdiff_t;
    using pointer = TNodePtr;
    using reference = TNodeRef;

    TIterator() = default;
    explicit TIterator(TNodePtr node) : FNode(node) {}
    TNodeRef operator*() const { return *FNode; }
    TNodePtr operator->() const { return FNode; }
    TIterator& operator++() {
      FNode = FNode->FNextInOrder;
      return *this;
    }
    TIterator operator++(int) {
      TIterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const TIterator& other) const = default;

   private:
    TNodePtr FNode = nullptr;
  };
  using iterator = TIterator<TNode&, TNode*>;
  using const_iterator = TIterator<const TNode&, const TNode*>;

  TOrderedHash(std::size_t bucketHint, bool allowDuplicates, TKeyOps ops)
      : FOps(ops), FBucketHint(bucketHint), FAllowDuplicates(allowDuplicates) {}
  ~TOrderedHash() { DeleteNodes(); }

  TOrderedHash(const TOrderedHash&) = delete;
  TOrderedHash& operator=(const TOrderedHash&) = delete;
  TOrderedHash(TOrderedHash&& other) noexcept { Swap(other); }
  TOrderedHash& operator=(TOrderedHash&& other) noexcept {
    if (this != &other) {
      Clear();
      Swap(other);
    }
    return *this;
  }

  bool AllowsDuplicates() const noexcept { return FAllowDuplicates; }

  // Adds a node; false (and nothing changed) when duplicates are off and the key exists.
  bool Add(TLookup key, V value) {
    const std::uint64_t hash = FOps.Hash(key);
    if (FSlots.empty()) Rehash(CapacityFor(FBucketHint));
    std::size_t index = Probe(key, hash);
    TSlot* slot = &FSlots[index];
    if (slot->Head && !FAllowDuplicates) return false;
    if (!slot->Head && (FUsedSlots + 1) * 4 > FSlots.size() * 3) {
      Rehash(FSlots.size() * 2);
      index = Probe(key, hash);
      slot = &FSlots[index];
    }
    auto* node = new TNode(K(key), std::move(value));
    LinkLast(node);
    if (slot->Head) {
      slot->Tail->Next = node;
      slot->Tail = node;
    } else {
      *slot = TSlot{hash, node, node};
      ++FUsedSlots;
    }
    ++FCount;
    return true;
  }

  TNode* FindNode(TLookup key) noexcept {
    if (FSlots.empty()) return nullptr;
    return FSlots[Probe(key, FOps.Hash(key))].Head;
  }
  const TNode* FindNode(TLookup key) const noexcept {
    return const_cast<TOrderedHash*>(this)->FindNode(key);
  }

  V ValueOf(TLookup key) const { return ValueOf(key, NotFoundValue<V>()); }
  V ValueOf(TLookup key, V defaultValue) const {
    const TNode* node = FindNode(key);
    return node ? node->Value : std::move(defaultValue);
  }

  // Removes every node of the key; false when there was none.
  bool Remove(TLookup key) {
    if (FSlots.empty()) return false;
    std::size_t hole = Probe(key, FOps.Hash(key));
    TNode* node = FSlots[hole].Head;
    if (!node) return false;
    while (node) {
      TNode* next = node->Next;
      Unlink(node);
      delete node;
      --FCount;
      node = next;
    }
    // Backward-shift deletion keeps every later key of the probe run reachable.
    const std::size_t mask = FSlots.size() - 1;
    std::size_t j = hole;
    for (;;) {
      j = (j + 1) & mask;
      if (!FSlots[j].Head) break;
      const std::size_t home = FSlots[j].Hash & mask;
      const bool homeInGap = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (homeInGap) continue;
      FSlots[hole] = FSlots[j];
      hole = j;
    }
    FSlots[hole] = TSlot{};
    --FUsedSlots;
    return true;
  }

  void Clear() noexcept {
    DeleteNodes();
    FSlots.clear();
    FSlots.shrink_to_fit();
    FUsedSlots = 0;
  }

  // Empties the hash as Clear does but keeps its slot array for the next fill, so that a hash
  // emptied and filled again once per item of a long run allocates its slots once. A slot
  // array grown past four times the hinted size goes, as with Clear: one large fill must not
  // make every later emptying clear that many slots.
  void ClearForReuse() noexcept {
    if (FSlots.size() > 4 * CapacityFor(FBucketHint)) {
      Clear();
      return;
    }
    DeleteNodes();
  }

  // Number of nodes, duplicates included.
  std::size_t Count() const noexcept { return FCount; }
  bool IsEmpty() const noexcept { return FCount == 0; }

  iterator begin() noexcept { return iterator(FFirst); }
  iterator end() noexcept { return iterator(); }
  const_iterator begin() const noexcept { return const_iterator(FFirst); }
  const_iterator end() const noexcept { return const_iterator(); }

 private:
  struct TSlot {
    std::uint64_t Hash = 0;
    TNode* Head = nullptr;  // null marks a free slot
    TNode* Tail = nullptr;
  };

  static std::size_t CapacityFor(std::size_t hint) {
    std::size_t capacity = 8;
    while (capacity * 3 < hint * 4) capacity *= 2;
    return capacity;
  }

  // The slot holding the key, or the free slot where it would go.
  std::size_t Probe(TLookup key, std::uint64_t hash) const noexcept {
    const std::size_t mask = FSlots.size() - 1;
    std::size_t index = hash & mask;
    for (;;) {
      const TSlot& slot = FSlots[index];
      if (!slot.Head) return index;
      if (slot.Hash == hash && (TKeyOps::kHashIsExact || FOps.Equal(slot.Head->Key, key))) {
        return index;
      }
      index = (index + 1) & mask;
    }
  }

  void Rehash(std::size_t capacity) {
    std::vector<TSlot> old(capacity);
    old.swap(FSlots);
    const std::size_t mask = capacity - 1;
    for (const TSlot& slot : old) {
      if (!slot.Head) continue;
      std::size_t index = slot.Hash & mask;
      while (FSlots[index].Head) index = (index + 1) & mask;
      FSlots[index] = slot;
    }
  }

  void LinkLast(TNode* node) noexcept {
    node->FPrevInOrder = FLast;
    if (FLast) {
      FLast->FNextInOrder = node;
    } else {
      FFirst = node;
    }
    FLast = node;
  }

  void Unlink(TNode* node) noexcept {
    (node->FPrevInOrder ? node->FPrevInOrder->FNextInOrder : FFirst) = node->FNextInOrder;
    (node->FNextInOrder ? node->FNextInOrder->FPrevInOrder : FLast) = node->FPrevInOrder;
  }

  void DeleteNodes() noexcept {
    TNode* node = FFirst;
    while (node) {
      TNode* next = node->FNextInOrder;
      delete node;
      node = next;
    }
    FFirst = FLast = nullptr;
    FCount = 0;
    for (TSlot& slot : FSlots) slot = TSlot{};
    FUsedSlots = 0;
  }

  void Swap(TOrderedHash& other) noexcept {
    std::swap(FOps, other.FOps);
    std::swap(FBucketHint, other.FBucketHint);
    std::swap(FAllowDuplicates, other.FAllowDuplicates);
    FSlots.swap(other.FSlots);
    std::swap(FUsedSlots, other.FUsedSlots);
    std::swap(FCount, other.FCount);
    std::swap(FFirst, other.FFirst);
    std::swap(FLast, other.FLast);
  }

  TKeyOps FOps{};
  std::size_t FBucketHint = 0;
  bool FAllowDuplicates = false;
  std::vector<TSlot> FSlots;  // power-of-two size, allocated on the first Add
  std::size_t FUsedSlots = 0;
  std::size_t FCount = 0;
  TNode* FFirst = nullptr;
  TNode* FLast = nullptr;
};

}  // namespace detail

// String keys to values of V.
template <class V>
class TStrKeyHash : public detail::TOrderedHash<std::string, V, detail::TStrKeyOps> {
  using TBase = detail::TOrderedHash<std::string, V, detail::TStrKeyOps>;

 public:
  explicit TStrKeyHash(std::size_t bucketHint = 257, bool allowDuplicates = false,
                       TKeyCase keyCase = TKeyCase::Sensitive)
      : TBase(bucketHint, allowDuplicates, detail::TStrKeyOps{keyCase}), FKeyCase(keyCase) {}

  TKeyCase KeyCase() const noexcept { return FKeyCase; }

 private:
  TKeyCase FKeyCase;
};

// 64-bit integer keys (ids, or object identities cast to an integer) to values of V.
template <class V>
class TIntKeyHash : public detail::TOrderedHash<std::int64_t, V, detail::TIntKeyOps> {
  using TBase = detail::TOrderedHash<std::int64_t, V, detail::TIntKeyOps>;

 public:
  explicit TIntKeyHash(std::size_t bucketHint = 257, bool allowDuplicates = false)
      : TBase(bucketHint, allowDuplicates, detail::TIntKeyOps{}) {}
};

// String keys to shared interface references; ValueOf gives null for an absent key.
template <class I>
class TStrKeyIntfHash : public TStrKeyHash<std::shared_ptr<I>> {
 public:
  using TStrKeyHash<std::shared_ptr<I>>::TStrKeyHash;
};

}  // namespace base
