/*
 * Keeps work-quantity rows as untyped pointers whose real type follows from the array's kind;
 * WithRecordOf restores that type to read a key or delete a record. FCount counts the records,
 * while FItems is as long as FCapacity, with spare slots at its end. Delete, DeleteWhere and Sort
 * change positions inside an update bracket, whose end drops the key index; the next look-up has
 * IndexKeys build it again.
 */
#include "compare/record_arrays.h"

#include <cstdlib>

#include "base/exception.h"
#include "compare/sort_list.h"

namespace vpq {

// From an empty array the capacities run 4, 8, 12, 28, 44, 60, 76, 95: 60 still gains 16, while 76
// gains a quarter, 19.
std::int32_t VPQGrowCapacity(std::int32_t capacity) {
  if (capacity > 64) return capacity + capacity / 4;
  if (capacity < 9) return capacity + 4;
  return capacity + 16;
}

namespace {

// Calls fn with the record cast to its kind's type; false for Raw.
template <class TFn>
bool WithRecordOf(TVPQWorkQtyKind kind, void* record, TFn fn) {
  switch (kind) {
    case TVPQWorkQtyKind::Norm:
      fn(static_cast<TVPQNormCompareWorkQtyRecord*>(record));
      return true;
    case TVPQWorkQtyKind::Model:
      fn(static_cast<TVPQModelCompareWorkQtyRecord*>(record));
      return true;
    case TVPQWorkQtyKind::Floor:
      fn(static_cast<TVPQFloorCompareWorkQtyRecord*>(record));
      return true;
    case TVPQWorkQtyKind::Ent:
      fn(static_cast<TVPQEntCompareWorkQtyRecord*>(record));
      return true;
    case TVPQWorkQtyKind::EDO:
      fn(static_cast<TVPQEDOCompareWorkQtyRecord*>(record));
      return true;
    case TVPQWorkQtyKind::Bill:
      fn(static_cast<TVPQBillCompareWorkQtyRecord*>(record));
      return true;
    case TVPQWorkQtyKind::ModelBQ:
      fn(static_cast<TVPQModelCompareBQWorkQtyRecord*>(record));
      return true;
    case TVPQWorkQtyKind::FloorBQ:
      fn(static_cast<TVPQFloorCompareBQWorkQtyRecord*>(record));
      return true;
    case TVPQWorkQtyKind::EntBQ:
      fn(static_cast<TVPQEntCompareBQWorkQtyRecord*>(record));
      return true;
    case TVPQWorkQtyKind::EDOBQ:
      fn(static_cast<TVPQEDOCompareBQWorkQtyRecord*>(record));
      return true;
    case TVPQWorkQtyKind::Raw:
      break;
  }
  return false;
}

// Ends an update bracket also when the step inside raises.
class TUpdateBracket {
 public:
  explicit TUpdateBracket(TVPQDynArrayWapper& array) : FArray(array) { FArray.BeginUpdate(); }
  // EndUpdate may raise, so this destructor is allowed to throw. More uncaught exceptions than at
  // construction mean the stack is unwinding through the bracket; a second one leaving here would
  // end the program, so it is swallowed.
  ~TUpdateBracket() noexcept(false) {
    if (std::uncaught_exceptions() > FExceptions) {
      try {
        FArray.EndUpdate();
      } catch (...) {
      }
    } else {
      FArray.EndUpdate();
    }
  }
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;

 private:
  TVPQDynArrayWapper& FArray;
  int FExceptions = std::uncaught_exceptions();
};

}  // namespace

TVPQDynArrayWapper::TVPQDynArrayWapper(TVPQWorkQtyKind kind, bool owns, std::size_t keyBuckets)
    : FKeys(keyBuckets), FOwns(owns), FKind(kind) {}

TVPQDynArrayWapper::~TVPQDynArrayWapper() {
  Clear();
}

std::string_view TVPQDynArrayWapper::KeyOf(TVPQWorkQtyKind kind, const void* record) {
  std::string_view key;
  WithRecordOf(kind, const_cast<void*>(record), [&](const auto* r) { key = r->Key; });
  return key;
}

void TVPQDynArrayWapper::CheckKind(TVPQWorkQtyKind kind) const {
  if (kind != FKind) throw base::Exception(kMsgWrongWorkQtyKind);
}

// The count goes up last: a raise while growing or indexing leaves the record uncounted, so Clear
// will not free it.
std::int32_t TVPQDynArrayWapper::AddPointer(void* record, bool keyed, std::string_view key) {
  if (FCount == FCapacity) {
    const std::int32_t capacity = VPQGrowCapacity(FCapacity);
    FItems.resize(static_cast<std::size_t>(capacity), nullptr);
    FCapacity = capacity;
  }
  if (keyed) {
    if (!FKeysPutOff.load(std::memory_order_relaxed)) FKeys.Add(KeyOf(FKind, record), FCount);
  } else if (!key.empty()) {
    FKeys.Add(key, FCount);
  }
  FItems[static_cast<std::size_t>(FCount)] = record;
  return FCount++;
}

void TVPQDynArrayWapper::Free(void* record) const noexcept {
  if (!WithRecordOf(FKind, record, [](auto* r) { delete r; })) std::free(record);
}

void TVPQDynArrayWapper::EndUpdate() {
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  DeferKeyIndex();
}

void TVPQDynArrayWapper::DeferKeyIndex() {
  // A Raw block has no key field to read again, so its hash could not be rebuilt once cleared.
  if (FKind == TVPQWorkQtyKind::Raw) return;
  FKeys.Clear();
  FKeysPutOff.store(true, std::memory_order_release);
}

void TVPQDynArrayWapper::IndexKeys() const {
  const std::lock_guard lock(FKeysLock);
  // Another thread may have built the index while this one waited for the lock.
  if (!FKeysPutOff.load(std::memory_order_relaxed)) return;
  FKeys.Clear();
  for (std::int32_t i = 0; i < FCount; ++i) FKeys.Add(KeyOf(FKind, GetItem(i)), i);
  // Set only after the last key is in: a thread that reads false in IndexOfKey searches the hash
  // without taking the lock.
  FKeysPutOff.store(false, std::memory_order_release);
}

void TVPQDynArrayWapper::Clear() {
  if (FOwns) {
    for (std::int32_t i = FCount - 1; i >= 0; --i) Free(GetItem(i));
  }
  FItems.clear();
  FItems.shrink_to_fit();
  FCount = FCapacity = 0;
  FKeys.Clear();
  FKeysPutOff.store(false, std::memory_order_release);
}

void TVPQDynArrayWapper::Pack() {
  FItems.resize(static_cast<std::size_t>(FCount));
  FItems.shrink_to_fit();
  FCapacity = FCount;
}

void TVPQDynArrayWapper::Delete(std::int32_t index) {
  Pack();
  if (FCount == 0 || index < 0 || index >= FCount) return;
  TUpdateBracket bracket(*this);
  if (FOwns) Free(GetItem(index));
  --FCount;
  FItems.erase(FItems.begin() + index);
  // The erase shortened FItems by one; if FCapacity stayed as it was, the next append would see a
  // free slot and write past the end.
  Pack();
}

void TVPQDynArrayWapper::DeleteWhere(const std::function<bool(void*)>& drop) {
  TUpdateBracket bracket(*this);
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < FCount; ++i) {
    void* record = FItems[static_cast<std::size_t>(i)];
    if (drop(record)) {
      if (FOwns) Free(record);
      continue;
    }
    // kept never passes i, so no unread pointer is overwritten: dropping index 1 of four moves 2
    // and 3 to 1 and 2.
    FItems[static_cast<std::size_t>(kept++)] = record;
  }
  FCount = kept;
  Pack();
}

void TVPQDynArrayWapper::Sort(const std::function<int(const void*, const void*)>& compare) {
  if (FCount == 0) return;
  TUpdateBracket bracket(*this);
  // Only the first FCount slots are ordered; the spare ones behind them hold no record for compare
  // to read.
  TORVASortList::Sort(FItems, static_cast<std::size_t>(FCount),
                      [&](const void* a, const void* b) { return compare(a, b); });
}

}  // namespace vpq
