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
// Inside: open addressing with linear probing over one slot per distinct key; each first node
// holds the chain of nodes of that key. A text key's slot has 8 bytes (32 bits of the key's
// hash and the number of the key's first node); an integer key's has 16 (the key itself and
// its first node), so that a probe compares keys without loading a node. Nodes live in chunks that
// double in size and never move, so adding costs no allocation per node; nodes are also linked in
// insertion order.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

enum class TKeyCase { Sensitive, Insensitive };

namespace detail {

// Ids and pointer identities cluster in their low bits; mixing spreads them over the slots.
inline std::uint64_t HashInt64(std::int64_t key) noexcept {
  std::uint64_t x = static_cast<std::uint64_t>(key);
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}
std::uint64_t HashText(std::string_view key, TKeyCase keyCase) noexcept;
bool SameKeyText(std::string_view a, std::string_view b, TKeyCase keyCase) noexcept;

inline constexpr std::uint64_t kIntKeyMultiplier = 0x9e3779b97f4a7c15ULL;

struct TIntKeyOps {
  using TLookup = std::int64_t;
  // The slot holds the key itself: a probe decides without loading the node.
  static constexpr bool kKeyInSlot = true;
  // One multiplication by 2^64 over the golden ratio; the table takes the product's high
  // bits, which depend on every bit of the key. Ids and identities of objects of one size
  // (keys a fixed step apart) land evenly spread over the slots, with fewer collisions than
  // a random spread.
  std::uint64_t Hash(std::int64_t key) const noexcept {
    return static_cast<std::uint64_t>(key) * kIntKeyMultiplier;
  }
  bool Equal(std::int64_t a, std::int64_t b) const noexcept { return a == b; }
};

struct TStrKeyOps {
  using TLookup = std::string_view;
  static constexpr bool kKeyInSlot = false;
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

 private:
  // Where the node lives in the hash's chunks; placed here to fill the gap after a small value.
  std::uint32_t FNumber = 0;

 public:
  THashNode* Next = nullptr;

  THashNode(K key, V value) : Key(std::move(key)), Value(std::move(value)) {}

 private:
  template <class, class, class>
  friend class detail::TOrderedHash;
  THashNode* FNextInOrder = nullptr;
  // Node numbers plus one (0 for none): the node before this one in insertion order, and on
  // the first node of a key, the key's last node.
  std::uint32_t FPrevInOrder = 0;
  std::uint32_t FChainTail = 0;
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
  ~TOrderedHash() {
    DeleteNodes();
    FreeChunks();
  }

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
    TNode* head = NodeOf(FSlots[index]);
    if (head && !FAllowDuplicates) return false;
    if (!head && (FUsedSlots + 1) * 8 > FSlots.size() * 7) {
      Rehash(FSlots.size() * 2);
      index = Probe(key, hash);
    }
    TNode* node = NewNode(key, std::move(value));
    LinkLast(node);
    if (head) {
      NodeAt(head->FChainTail - 1)->Next = node;
      head->FChainTail = node->FNumber + 1;
    } else {
      node->FChainTail = node->FNumber + 1;
      FSlots[index] = SlotFor(key, hash, node);
      ++FUsedSlots;
    }
    ++FCount;
    return true;
  }

  TNode* FindNode(TLookup key) noexcept {
    if (FSlots.empty()) return nullptr;
    return NodeOf(FSlots[Probe(key, FOps.Hash(key))]);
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
    TNode* node = NodeOf(FSlots[hole]);
    if (!node) return false;
    while (node) {
      TNode* next = node->Next;
      Unlink(node);
      DeleteNode(node);
      --FCount;
      node = next;
    }
    // Backward-shift deletion keeps every later key of the probe run reachable.
    const std::size_t mask = FSlots.size() - 1;
    std::size_t j = hole;
    for (;;) {
      j = (j + 1) & mask;
      if (!FSlots[j].Node) break;
      const std::size_t home = Home(HashOf(FSlots[j]), mask);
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
    FreeChunks();
    FSlots.clear();
    FSlots.shrink_to_fit();
    FUsedSlots = 0;
  }

  // Empties the hash as Clear does but keeps its slot array and node chunks for the next
  // fill, so that a hash emptied and filled again once per item of a long run allocates them
  // once. A slot array grown past four times the hinted size goes, as with Clear: one large
  // fill must not make every later emptying clear that many slots.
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
  static constexpr bool kKeyInSlot = TKeyOps::kKeyInSlot;
  // Node numbers are one-based in a slot so that zero marks a free slot.
  struct THashSlot {
    std::uint32_t Hash = 0;
    std::uint32_t Node = 0;
  };
  struct TKeySlot {
    std::int64_t Key = 0;
    TNode* Node = nullptr;
  };
  using TSlot = std::conditional_t<kKeyInSlot, TKeySlot, THashSlot>;

  // Chunk c holds kFirstChunk << c nodes: node numbers [kFirstChunk * (2^c - 1),
  // kFirstChunk * (2^(c+1) - 1)).
  static constexpr std::uint32_t kFirstChunk = 8;

  // Slots are at most seven eighths full: eight tags share a cache line, so the longer probe
  // runs of a full table cost little, and a smaller array faults in fewer pages.
  static std::size_t CapacityFor(std::size_t hint) {
    std::size_t capacity = 8;
    while (capacity * 7 < hint * 8) capacity *= 2;
    return capacity;
  }

  TNode* NodeAt(std::uint32_t number) const noexcept {
    const std::uint32_t group = number / kFirstChunk + 1;
    const int chunk = std::bit_width(group) - 1;
    const std::uint32_t first = kFirstChunk * ((std::uint32_t{1} << chunk) - 1);
    return reinterpret_cast<TNode*>(FChunks[chunk]) + (number - first);
  }
  TNode* NodeOf(const TSlot& slot) const noexcept {
    if constexpr (kKeyInSlot) {
      return slot.Node;
    } else {
      return slot.Node ? NodeAt(slot.Node - 1) : nullptr;
    }
  }
  TSlot SlotFor(TLookup key, std::uint64_t hash, TNode* node) const noexcept {
    if constexpr (kKeyInSlot) {
      return TSlot{key, node};
    } else {
      return TSlot{static_cast<std::uint32_t>(hash), node->FNumber + 1};
    }
  }
  std::uint64_t HashOf(const TSlot& slot) const noexcept {
    if constexpr (kKeyInSlot) {
      return FOps.Hash(slot.Key);
    } else {
      return slot.Hash;
    }
  }
  // Where a hash's probe starts among mask + 1 slots: the high bits of a multiplicative hash
  // (mask is at least 7), the low bits of a text hash, which is mixed through.
  static std::size_t Home(std::uint64_t hash, std::size_t mask) noexcept {
    if constexpr (kKeyInSlot) {
      return static_cast<std::size_t>(hash >> std::countl_zero(std::uint64_t{mask}));
    } else {
      return static_cast<std::uint32_t>(hash) & mask;
    }
  }

  // The slot holding the key, or the free slot where it would go.
  std::size_t Probe(TLookup key, std::uint64_t hash) const noexcept {
    const std::size_t mask = FSlots.size() - 1;
    std::size_t index = Home(hash, mask);
    for (;;) {
      const TSlot& slot = FSlots[index];
      if (!slot.Node) return index;
      if constexpr (kKeyInSlot) {
        if (slot.Key == key) return index;
      } else {
        if (slot.Hash == static_cast<std::uint32_t>(hash) &&
            FOps.Equal(NodeAt(slot.Node - 1)->Key, key))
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
      if (!slot.Node) continue;
      std::size_t index = Home(HashOf(slot), mask);
      while (FSlots[index].Node) index = (index + 1) & mask;
      FSlots[index] = slot;
    }
  }

  TNode* NewNode(TLookup key, V&& value) {
    static_assert(alignof(TNode) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    std::uint32_t number;
    if (FFreeHead) {
      number = FFreeHead - 1;
    } else {
      number = FNodesUsed;
      const auto chunk = static_cast<std::size_t>(std::bit_width(number / kFirstChunk + 1) - 1);
      if (chunk == FChunks.size()) {
        FChunks.reserve(chunk + 1);
        FChunks.push_back(static_cast<unsigned char*>(
            ::operator new(sizeof(TNode) * (std::size_t{kFirstChunk} << chunk))));
      }
    }
    void* place = NodeAt(number);
    const std::uint32_t nextFree = FFreeHead ? *static_cast<std::uint32_t*>(place) : 0;
    TNode* node;
    try {
      node = ::new (place) TNode(K(key), std::move(value));
    } catch (...) {
      if (FFreeHead) *::new (place) std::uint32_t = nextFree;
      throw;
    }
    if (FFreeHead) {
      FFreeHead = nextFree;
    } else {
      ++FNodesUsed;
    }
    node->FNumber = number;
    return node;
  }

  // A removed node's storage holds the next free number (one-based, 0 ends the list).
  void DeleteNode(TNode* node) noexcept {
    const std::uint32_t number = node->FNumber;
    node->~TNode();
    *::new (static_cast<void*>(node)) std::uint32_t = FFreeHead;
    FFreeHead = number + 1;
  }

  void FreeChunks() noexcept {
    for (unsigned char* chunk : FChunks) ::operator delete(chunk);
    FChunks.clear();
    FChunks.shrink_to_fit();
    FFreeHead = 0;
    FNodesUsed = 0;
  }

  void LinkLast(TNode* node) noexcept {
    node->FPrevInOrder = FLast ? FLast->FNumber + 1 : 0;
    if (FLast) {
      FLast->FNextInOrder = node;
    } else {
      FFirst = node;
    }
    FLast = node;
  }

  void Unlink(TNode* node) noexcept {
    TNode* prev = node->FPrevInOrder ? NodeAt(node->FPrevInOrder - 1) : nullptr;
    (prev ? prev->FNextInOrder : FFirst) = node->FNextInOrder;
    if (node->FNextInOrder) {
      node->FNextInOrder->FPrevInOrder = node->FPrevInOrder;
    } else {
      FLast = prev;
    }
  }

  // Destroys every node; the chunks stay for reuse.
  void DeleteNodes() noexcept {
    TNode* node = FFirst;
    while (node) {
      TNode* next = node->FNextInOrder;
      node->~TNode();
      node = next;
    }
    FFirst = FLast = nullptr;
    FCount = 0;
    FFreeHead = 0;
    FNodesUsed = 0;
    for (TSlot& slot : FSlots) slot = TSlot{};
    FUsedSlots = 0;
  }

  void Swap(TOrderedHash& other) noexcept {
    std::swap(FOps, other.FOps);
    std::swap(FBucketHint, other.FBucketHint);
    std::swap(FAllowDuplicates, other.FAllowDuplicates);
    FSlots.swap(other.FSlots);
    FChunks.swap(other.FChunks);
    std::swap(FFreeHead, other.FFreeHead);
    std::swap(FNodesUsed, other.FNodesUsed);
    std::swap(FUsedSlots, other.FUsedSlots);
    std::swap(FCount, other.FCount);
    std::swap(FFirst, other.FFirst);
    std::swap(FLast, other.FLast);
  }

  TKeyOps FOps{};
  std::size_t FBucketHint = 0;
  bool FAllowDuplicates = false;
  std::vector<TSlot> FSlots;  // power-of-two size, allocated on the first Add
  std::vector<unsigned char*> FChunks;
  std::uint32_t FFreeHead = 0;   // one-based number of the last removed node, 0 for none
  std::uint32_t FNodesUsed = 0;  // numbers below this have been handed out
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
