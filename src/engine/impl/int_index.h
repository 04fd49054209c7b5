#pragma once

// Hash indexes over int32 keys with open addressing: 8 bytes a slot and no allocation per
// entry, so an index over a million keys stays near 16 MB.
//
// TIntMap maps a key to one value (the row slot of a record key). TIntMultiIndex maps a key to
// a chain of row slots (the rows sharing a foreign-key value), with the chain links kept in
// a per-slot array; null keys have a chain of their own.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zeb::detail {

inline constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

class TIntMap {
 public:
  // kNoSlot when absent.
  std::uint32_t Find(std::int32_t key) const noexcept {
    if (FCount == 0) return kNoSlot;
    std::size_t mask = FEntries.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      const TEntry& e = FEntries[i];
      if (e.Value == kEmpty) return kNoSlot;
      if (e.Value != kTomb && e.Key == key) return e.Value;
    }
  }
  // Adds or replaces.
  void Set(std::int32_t key, std::uint32_t value) {
    if ((FCount + FTombs + 1) * 2 >= FEntries.size()) Grow();
    std::size_t mask = FEntries.size() - 1;
    std::size_t tomb = SIZE_MAX;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      TEntry& e = FEntries[i];
      if (e.Value == kEmpty) {
        if (tomb != SIZE_MAX) {
          FEntries[tomb] = {key, value};
          --FTombs;
        } else {
          e = {key, value};
        }
        ++FCount;
        return;
      }
      if (e.Value == kTomb) {
        if (tomb == SIZE_MAX) tomb = i;
      } else if (e.Key == key) {
        e.Value = value;
        return;
      }
    }
  }
  bool Erase(std::int32_t key) noexcept {
    if (FCount == 0) return false;
    std::size_t mask = FEntries.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      TEntry& e = FEntries[i];
      if (e.Value == kEmpty) return false;
      if (e.Value != kTomb && e.Key == key) {
        e.Value = kTomb;
        --FCount;
        ++FTombs;
        return true;
      }
    }
  }
  void Clear() {
    FEntries.clear();
    FCount = FTombs = 0;
  }
  std::size_t Count() const noexcept { return FCount; }
  void Reserve(std::size_t count) {
    std::size_t want = 16;
    while (want < count * 2 + 2) want <<= 1;
    if (want > FEntries.size()) Rehash(want);
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::uint32_t kTomb = 0xFFFFFFFEu;
  struct TEntry {
    std::int32_t Key;
    std::uint32_t Value;
  };

  static std::size_t Hash(std::int32_t key) noexcept {
    std::uint64_t h = static_cast<std::uint32_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 29);
  }
  void Grow() {
    if (FEntries.empty()) {
      Rehash(16);
    } else {
      // Mostly tombstones: clean up in place; else double.
      Rehash(FCount * 4 >= FEntries.size() ? FEntries.size() * 2 : FEntries.size());
    }
  }
  void Rehash(std::size_t size) {
    std::vector<TEntry> old = std::move(FEntries);
    FEntries.assign(size, TEntry{0, kEmpty});
    FCount = FTombs = 0;
    std::size_t mask = size - 1;
    for (const TEntry& e : old) {
      if (e.Value == kEmpty || e.Value == kTomb) continue;
      std::size_t i = Hash(e.Key) & mask;
      while (FEntries[i].Value != kEmpty) i = (i + 1) & mask;
      FEntries[i] = e;
      ++FCount;
    }
  }

  std::vector<TEntry> FEntries;
  std::size_t FCount = 0;
  std::size_t FTombs = 0;
};

// Record keys to slots. Keys are mostly small and dense (1, 2, 3 ...), so they index a flat
// array; the first key that would make the array sparse moves everything to a TIntMap.
class TIdIndex {
 public:
  std::uint32_t Find(std::int32_t key) const noexcept {
    if (!FDenseMode) return FMap.Find(key);
    return key >= 0 && static_cast<std::size_t>(key) < FDense.size() ? FDense[key] : kNoSlot;
  }
  void Set(std::int32_t key, std::uint32_t value) {
    if (FDenseMode) {
      if (key >= 0 && static_cast<std::size_t>(key) < std::max<std::size_t>(1024, FCount * 4 + 4)) {
        if (static_cast<std::size_t>(key) >= FDense.size()) FDense.resize(key + 1, kNoSlot);
        if (FDense[key] == kNoSlot) ++FCount;
        FDense[key] = value;
        return;
      }
      ToMap();
    }
    FMap.Set(key, value);
  }
  // Adds the key unless it is there already: false, with nothing changed, when it is. A bulk
  // load adds its rows' keys this way, one probe each; the dense array then grows to the
  // room reserved for them at once rather than a key at a time.
  bool Insert(std::int32_t key, std::uint32_t value) {
    if (FDenseMode && key >= 0) {
      const auto at = static_cast<std::size_t>(key);
      if (at < FDense.size()) {
        if (FDense[at] != kNoSlot) return false;
        FDense[at] = value;
        ++FCount;
        return true;
      }
      const std::size_t limit = std::max<std::size_t>(1024, FCount * 4 + 4);
      if (at < limit) {
        FDense.resize(std::max(at + 1, std::min(FDense.capacity(), limit)), kNoSlot);
        FDense[at] = value;
        ++FCount;
        return true;
      }
    }
    if (Find(key) != kNoSlot) return false;
    Set(key, value);
    return true;
  }
  void Erase(std::int32_t key) noexcept {
    if (!FDenseMode) {
      FMap.Erase(key);
      return;
    }
    if (key >= 0 && static_cast<std::size_t>(key) < FDense.size() && FDense[key] != kNoSlot) {
      FDense[key] = kNoSlot;
      --FCount;
    }
  }
  void Clear() {
    FDense.clear();
    FDense.shrink_to_fit();
    FMap.Clear();
    FDenseMode = true;
    FCount = 0;
  }
  void Reserve(std::size_t count) {
    if (FDenseMode) {
      FDense.reserve(count + 1);
    } else {
      FMap.Reserve(count);
    }
  }

 private:
  void ToMap() {
    FMap.Reserve(FCount + 1);
    for (std::size_t key = 0; key < FDense.size(); ++key) {
      if (FDense[key] != kNoSlot) FMap.Set(static_cast<std::int32_t>(key), FDense[key]);
    }
    FDense.clear();
    FDense.shrink_to_fit();
    FDenseMode = false;
  }

  bool FDenseMode = true;
  std::vector<std::uint32_t> FDense;
  TIntMap FMap;
  std::size_t FCount = 0;
};

class TIntMultiIndex {
 public:
  // The first slot with that key (kNoSlot when none); Next walks the chain.
  std::uint32_t First(std::int32_t key) const noexcept { return FHeads.Find(key); }
  std::uint32_t FirstNull() const noexcept { return FNullHead; }
  std::uint32_t Next(std::uint32_t slot) const noexcept {
    return slot < FNext.size() ? FNext[slot] : kNoSlot;
  }

  void Add(std::uint32_t slot, bool isNull, std::int32_t key) {
    if (slot >= FNext.size()) {
      // Rows added in turn (a load) take the next link each.
      if (slot == FNext.size()) {
        FNext.push_back(kNoSlot);
      } else {
        FNext.resize(slot + 1, kNoSlot);
      }
    }
    if (isNull) {
      FNext[slot] = FNullHead;
      FNullHead = slot;
      return;
    }
    FNext[slot] = FHeads.Find(key);
    FHeads.Set(key, slot);
  }
  void Remove(std::uint32_t slot, bool isNull, std::int32_t key) {
    std::uint32_t head = isNull ? FNullHead : FHeads.Find(key);
    if (head == slot) {
      std::uint32_t next = FNext[slot];
      if (isNull) {
        FNullHead = next;
      } else if (next == kNoSlot) {
        FHeads.Erase(key);
      } else {
        FHeads.Set(key, next);
      }
    } else {
      for (std::uint32_t s = head; s != kNoSlot; s = FNext[s]) {
        if (FNext[s] == slot) {
          FNext[s] = FNext[slot];
          break;
        }
      }
    }
    FNext[slot] = kNoSlot;
  }
  void Clear() {
    FHeads.Clear();
    FNext.clear();
    FNullHead = kNoSlot;
  }
  // Room for the links of slots below `slots`, so that a bulk load does not grow them a slot
  // at a time.
  void ReserveSlots(std::size_t slots) { FNext.reserve(slots); }
  // Room for `keys` different keys in all.
  void ReserveKeys(std::size_t keys) { FHeads.Reserve(keys); }
  std::size_t KeyCount() const noexcept { return FHeads.Count(); }

 private:
  TIntMap FHeads;
  std::vector<std::uint32_t> FNext;
  std::uint32_t FNullHead = kNoSlot;
};

}  // namespace zeb::detail
