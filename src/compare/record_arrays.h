#pragma once

// Growable arrays of compared records that also index each record by a key text, so that
// rows are merged and found again by key. Value arrays hold the records themselves; the
// pointer array TVPQDynArrayWapper holds work-quantity rows allocated one by one.
//
// Growth (all arrays): an append that finds the array full grows the capacity by a quarter
// when it is above 64, by 4 when it is below 9, else by 16; Pack cuts it to the count. The
// array's length follows its capacity. Keys compare byte for byte; a key added twice finds
// its first record.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash.h"
#include "base/str_utils.h"
#include "compare/compare_records.h"

namespace vpq {

// The capacity after an append found capacity records.
std::int32_t VPQGrowCapacity(std::int32_t capacity);

// A value array of TRecord keyed by TKeyOf::Of(record), with a hash of Buckets buckets.
// Records are copied in; GetItem's address is valid until the next Add or Pack.
template <class TRecord, class TKeyOf, std::size_t Buckets>
class TVPQRecordDynArrayWrapper {
 public:
  // Create: over the caller's array variable, which it empties. The variable keeps its
  // records when the wrapper goes.
  explicit TVPQRecordDynArrayWrapper(std::vector<TRecord>& arrayVariable)
      : FArray(&arrayVariable), FKeys(Buckets) {
    FArray->clear();
  }
  // CreateOwned: over an array of its own.
  TVPQRecordDynArrayWrapper() : FArray(&FOwnArray), FKeys(Buckets) {}
  TVPQRecordDynArrayWrapper(const TVPQRecordDynArrayWrapper&) = delete;
  TVPQRecordDynArrayWrapper& operator=(const TVPQRecordDynArrayWrapper&) = delete;

  std::int32_t Add(const TRecord& record) {
    if (FCount == FCapacity) {
      const std::int32_t capacity = VPQGrowCapacity(FCapacity);
      FArray->resize(static_cast<std::size_t>(capacity));
      FCapacity = capacity;
    }
    (*FArray)[static_cast<std::size_t>(FCount)] = record;
    FKeys.Add(TKeyOf::Of(record), FCount);
    return FCount++;
  }
  std::int32_t Add(TRecord&& record) {
    if (FCount == FCapacity) {
      const std::int32_t capacity = VPQGrowCapacity(FCapacity);
      FArray->resize(static_cast<std::size_t>(capacity));
      FCapacity = capacity;
    }
    TRecord& slot = (*FArray)[static_cast<std::size_t>(FCount)];
    slot = std::move(record);
    FKeys.Add(TKeyOf::Of(slot), FCount);
    return FCount++;
  }
  // Room for count records in all, made at once (a long run of Adds grows the array many
  // times otherwise, moving every record each time).
  void Reserve(std::int32_t count) {
    if (count <= FCapacity) return;
    FArray->resize(static_cast<std::size_t>(count));
    FCapacity = count;
  }
  std::int32_t IndexOfKey(std::string_view key) const { return FKeys.ValueOf(key); }
  // No range check: callers walk 0 .. GetCount() - 1.
  TRecord* GetItem(std::int32_t index) { return &(*FArray)[static_cast<std::size_t>(index)]; }
  std::int32_t GetCount() const noexcept { return FCount; }
  std::int32_t Capacity() const noexcept { return FCapacity; }
  std::vector<TRecord>& Array() noexcept { return *FArray; }
  bool OwnsArray() const noexcept { return FArray == &FOwnArray; }

  void Pack() {
    FArray->resize(static_cast<std::size_t>(FCount));
    FArray->shrink_to_fit();
    FCapacity = FCount;
  }
  // Empties the array for the next fill and keeps its room: the records stay in place until
  // later Adds overwrite them (their texts' buffers reused), and the key hash keeps its
  // slots. For an array filled afresh many times over, as once per compared pair.
  void Restart() noexcept {
    FCount = 0;
    FKeys.ClearForReuse();
  }

 protected:
  void DoClear() {
    FArray->clear();
    FCount = FCapacity = 0;
    FKeys.Clear();
  }
  void DoBeginUpdate() noexcept { ++FUpdateCount; }
  void DoEndUpdate() {
    if (FUpdateCount == 0 || --FUpdateCount > 0) return;
    FKeys.Clear();
    for (std::int32_t i = 0; i < FCount; ++i)
      FKeys.Add(TKeyOf::Of((*FArray)[static_cast<std::size_t>(i)]), i);
  }
  void DoDelete(std::int32_t index) {
    Pack();
    if (index < 0 || index >= FCount) return;
    DoBeginUpdate();
    FArray->erase(FArray->begin() + index);
    --FCount;
    Pack();
    DoEndUpdate();
  }

 private:
  std::vector<TRecord> FOwnArray;
  std::vector<TRecord>* FArray;
  std::int32_t FCapacity = 0;
  std::int32_t FCount = 0;
  base::TStrKeyHash<std::int32_t> FKeys;
  std::int32_t FUpdateCount = 0;
};

namespace detail {
struct TQtyKeyOf {
  template <class R>
  static std::string_view Of(const R& r) {
    return r.QtyKey;
  }
};
struct TQtyKey2Of {
  template <class R>
  static std::string_view Of(const R& r) {
    return r.QtyKey2;
  }
};
struct TMergedKeyOf {
  template <class R>
  static std::string_view Of(const R& r) {
    return r.MergedKey;
  }
};
struct TRowKeyOf {
  template <class R>
  static std::string_view Of(const R& r) {
    return r.RowKey;
  }
};
// Collected quantities: the decimal floor id followed by the record's key text.
struct TFloorKeyOf {
  template <class R>
  static std::string Of(const R& r) {
    return base::IntToStr(r.FloorID) + r.Key;
  }
};
struct TFloorQtyKeyOf {
  template <class R>
  static std::string Of(const R& r) {
    return base::IntToStr(r.FloorID) + r.QtyKey;
  }
};

// Report arrays that are rebuilt in place: deletes and renumbering inside an update bracket
// rebuild the key hash once, at the outermost EndUpdate.
template <class TRecord, class TKeyOf, std::size_t Buckets>
class TVPQEditableDynArrayWrapper : public TVPQRecordDynArrayWrapper<TRecord, TKeyOf, Buckets> {
  using TBase = TVPQRecordDynArrayWrapper<TRecord, TKeyOf, Buckets>;

 public:
  using TBase::TBase;
  void Clear() { TBase::DoClear(); }
  // Packs; an index out of range changes nothing else.
  void Delete(std::int32_t index) { TBase::DoDelete(index); }
  void BeginUpdate() noexcept { TBase::DoBeginUpdate(); }
  void EndUpdate() { TBase::DoEndUpdate(); }
};
}  // namespace detail

using TVPQEDOCompareQtyRecordDynArrayWrapper =
    TVPQRecordDynArrayWrapper<TVPQEDOCompareQtyRecord, detail::TQtyKeyOf, 61>;
using TVPQElementCompareQtyRecordDynArrayWrapper =
    TVPQRecordDynArrayWrapper<TVPQElementCompareQtyRecord, detail::TQtyKeyOf, 61>;
using TVPQFloorCompareQtyRecordDynArrayWrapper =
    TVPQRecordDynArrayWrapper<TVPQFloorCompareQtyRecord, detail::TQtyKeyOf, 61>;

class TVPQEntTypeCompareQtyRecordDynArrayWrapper
    : public TVPQRecordDynArrayWrapper<TVPQEntTypeCompareQtyRecord, detail::TQtyKey2Of, 61> {
 public:
  using TVPQRecordDynArrayWrapper::TVPQRecordDynArrayWrapper;
  // Empties an array of its own; one over a caller's variable is left unchanged.
  void Clear() {
    if (OwnsArray()) DoClear();
  }
};

using TVPQBillCompareReportQtyRecordDynArrayWrapper =
    detail::TVPQEditableDynArrayWrapper<TVPQBillCompareReportQtyRecord, detail::TMergedKeyOf, 997>;
using TVPQNormCompareReportQtyRecordDynArrayWrapper =
    detail::TVPQEditableDynArrayWrapper<TVPQNormCompareReportQtyRecord, detail::TMergedKeyOf, 997>;

class TVPQEntCompareReportQtyRecordDynArrayWrapper
    : public TVPQRecordDynArrayWrapper<TVPQEntCompareReportQtyRecord, detail::TRowKeyOf, 997> {
 public:
  using TVPQRecordDynArrayWrapper::TVPQRecordDynArrayWrapper;
  void Clear() { DoClear(); }
};

using TMXTBQWorkQtyCollectedRecordDynArrayWrapper =
    TVPQRecordDynArrayWrapper<TMXTBQWorkQtyCollectedRecord, detail::TFloorKeyOf, 997>;
using TMXTNormWorkQtyCollectedRecordDynArrayWrapper =
    TVPQRecordDynArrayWrapper<TMXTNormWorkQtyCollectedRecord, detail::TFloorKeyOf, 997>;
using TMXTEntOriginalReportQtyRecordDynArrayWrapper =
    TVPQRecordDynArrayWrapper<TVPQEntTypeOriginalReportQtyRecord, detail::TFloorQtyKeyOf, 997>;

// ---- the pointer array of work-quantity rows ----

// What the pointers of a TVPQDynArrayWapper point to. Raw: memory blocks from std::malloc,
// keyed only by the key given with each block.
enum class TVPQWorkQtyKind : std::int32_t {
  Raw = -1,
  Norm = 0,
  Model = 1,
  Floor = 2,
  Ent = 3,
  EDO = 4,
  Bill = 5,
  ModelBQ = 6,
  FloorBQ = 7,
  EntBQ = 8,
  EDOBQ = 9
};

template <class T>
struct TVPQWorkQtyKindOf;
#define VPQ_WORK_QTY_KIND(Type, Kind)                               \
  template <>                                                       \
  struct TVPQWorkQtyKindOf<Type> {                                  \
    static constexpr TVPQWorkQtyKind kKind = TVPQWorkQtyKind::Kind; \
  };
VPQ_WORK_QTY_KIND(void, Raw)
VPQ_WORK_QTY_KIND(TVPQNormCompareWorkQtyRecord, Norm)
VPQ_WORK_QTY_KIND(TVPQModelCompareWorkQtyRecord, Model)
VPQ_WORK_QTY_KIND(TVPQFloorCompareWorkQtyRecord, Floor)
VPQ_WORK_QTY_KIND(TVPQEntCompareWorkQtyRecord, Ent)
VPQ_WORK_QTY_KIND(TVPQEDOCompareWorkQtyRecord, EDO)
VPQ_WORK_QTY_KIND(TVPQBillCompareWorkQtyRecord, Bill)
VPQ_WORK_QTY_KIND(TVPQModelCompareBQWorkQtyRecord, ModelBQ)
VPQ_WORK_QTY_KIND(TVPQFloorCompareBQWorkQtyRecord, FloorBQ)
VPQ_WORK_QTY_KIND(TVPQEntCompareBQWorkQtyRecord, EntBQ)
VPQ_WORK_QTY_KIND(TVPQEDOCompareBQWorkQtyRecord, EDOBQ)
#undef VPQ_WORK_QTY_KIND

// Raised when a record of another type is handed to or asked of the array.
inline constexpr char kMsgWrongWorkQtyKind[] = "工程量记录类型与数组类型不符";

class TVPQDynArrayWapper {
 public:
  // When owns, the array frees its records (as their kind's type) on Clear, Delete and
  // destruction. keyBuckets sizes the key hash when the first record comes: a short-lived
  // array of a few rows asks for few (each of the default's costs memory to clear).
  TVPQDynArrayWapper(TVPQWorkQtyKind kind, bool owns, std::size_t keyBuckets = 997);
  ~TVPQDynArrayWapper();
  TVPQDynArrayWapper(const TVPQDynArrayWapper&) = delete;
  TVPQDynArrayWapper& operator=(const TVPQDynArrayWapper&) = delete;

  // Stores the pointer; unless the kind is Raw, indexes it by its kind's key field. T must be
  // the kind's record type (void for Raw).
  template <class T>
  std::int32_t Add(T* record) {
    CheckKind(TVPQWorkQtyKindOf<T>::kKind);
    return AddPointer(record, FKind != TVPQWorkQtyKind::Raw, {});
  }
  // Stores the pointer and, only for a Raw array and a non-empty key, indexes it by key.
  template <class T>
  std::int32_t AddWithKey(T* record, std::string_view key) {
    CheckKind(TVPQWorkQtyKindOf<T>::kKind);
    return AddPointer(record, false, FKind == TVPQWorkQtyKind::Raw ? key : std::string_view{});
  }
  // The index of the first record whose key field is key; -1 when none. The first look-up
  // after the key index was put off builds it from the records' keys as they are then.
  std::int32_t IndexOfKey(std::string_view key) const {
    if (FKeysPutOff.load(std::memory_order_acquire)) IndexKeys();
    return FKeys.ValueOf(key);
  }
  // Puts the key index off until a key is looked up (not for a Raw array, whose keys came
  // with the records): records added meanwhile are not indexed one by one, and an array
  // filled, sorted and never searched by key builds no index at all. The index is put off
  // as well by the outermost EndUpdate, so by Sort, Delete and DeleteWhere.
  void DeferKeyIndex();
  // No range check: callers walk 0 .. GetCount() - 1.
  void* GetItem(std::int32_t index) const { return FItems[static_cast<std::size_t>(index)]; }
  template <class T>
  T* Item(std::int32_t index) const {
    CheckKind(TVPQWorkQtyKindOf<T>::kKind);
    return static_cast<T*>(GetItem(index));
  }
  std::int32_t GetCount() const noexcept { return FCount; }
  std::int32_t Capacity() const noexcept { return FCapacity; }
  std::vector<void*>& GetArray() noexcept { return FItems; }
  TVPQWorkQtyKind Kind() const noexcept { return FKind; }
  bool Owns() const noexcept { return FOwns; }

  void BeginUpdate() noexcept { ++FUpdateCount; }
  // The outermost EndUpdate puts the key index off (see DeferKeyIndex): the next look-up
  // indexes every record in index order (not for a Raw array, whose keys came with the
  // records).
  void EndUpdate();
  // Frees the records when owning (last to first), then empties the array and the hash.
  void Clear();
  void Pack();
  // Packs; an index in range loses its record (freed when owning) and the later ones move
  // down one place.
  void Delete(std::int32_t index);
  // As Delete of every record drop answers true for, in one pass: the others keep their
  // order, and the array ends packed.
  void DeleteWhere(const std::function<bool(void*)>& drop);
  // Orders the records with compare(a, b) (negative, zero or positive); the hash is rebuilt
  // with the new indexes.
  void Sort(const std::function<int(const void*, const void*)>& compare);

  // The text of the key field of a record of the kind; empty for Raw.
  static std::string_view KeyOf(TVPQWorkQtyKind kind, const void* record);

 private:
  void CheckKind(TVPQWorkQtyKind kind) const;
  std::int32_t AddPointer(void* record, bool keyed, std::string_view key);
  void Free(void* record) const noexcept;
  // Builds the key index put off, once however many threads look up at the same time.
  void IndexKeys() const;

  std::vector<void*> FItems;
  // While FKeysPutOff, FKeys holds nothing and records are added unindexed.
  mutable base::TStrKeyHash<std::int32_t> FKeys;
  mutable std::atomic<bool> FKeysPutOff{false};
  mutable std::mutex FKeysLock;
  std::int32_t FCapacity = 0;
  std::int32_t FCount = 0;
  bool FOwns;
  TVPQWorkQtyKind FKind;
  std::int32_t FUpdateCount = 0;
};

}  // namespace vpq
