#pragma once
// The element comparison tree of the element difference table: element type, floor,
// element, drawn element (EDO). Every node holds one compared record per quantity code, in
// the order the codes first appear.
//
// Record field roles (the compared records' names): QtyKey is the quantity code, Key the row
// key for remarks and attachments, RowKey the mark key of a quantity cell, ConfirmedQty the
// confirmed value, IsConfirmed "the confirmed value differs from the audited one", SortNoA/B
// the pair's order numbers, a floor record's Int1 its floor id, IsBill the quantity collection,
// QtyAdds the quantity flag. The fields the compared records do not carry sit next to them in
// TVPQGroupRecord.
//
// The classes live in vpq::results; the compare data pool owns the groups through its
// element difference providers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compare/amplitude.h"
#include "compare/compare_records.h"
#include "compare/results/result_intf.h"

namespace vpq {
class TVPQProject;
}

namespace vpq::results {

using vpq::TVPQGridLevel;
using TVPQGridLevelArray = std::vector<TVPQGridLevel>;

template <class R>
struct TVPQGroupRecord {
  R Rec;
  bool QtyVisible = true;
  bool WorkMatched = false;
  TVPQRowText Reason;
  TVPQRowText Attachment;
};
using TVPQEDORecord = TVPQGroupRecord<TVPQEDOCompareQtyRecord>;
using TVPQElementRecord = TVPQGroupRecord<TVPQElementCompareQtyRecord>;
using TVPQFloorRecord = TVPQGroupRecord<TVPQFloorCompareQtyRecord>;
using TVPQEntTypeRecord = TVPQGroupRecord<TVPQEntTypeCompareQtyRecord>;

// Records of one group; pointers stay valid while the group lives (marks keep them).
//
// The records lie in blocks the group owns, one allocation for as many records as the group
// was told to expect (Reserve) and, past that, blocks as large as all the records before
// them: a large comparison keeps over a million of these records, mostly a few per group
// with their count known when the group is made, and a heap block for each record besides
// the list of pointers to them cost two words a record and an allocation each. Records never
// move once added. Iterating gives each record as a pointer-like item (->, *, get()).
template <class R>
class TVPQGroupRecords {
  struct TBlock {
    TBlock* Next = nullptr;
    std::uint32_t Count = 0;
    std::uint32_t Capacity = 0;
    R* Items() noexcept { return reinterpret_cast<R*>(this + 1); }
  };
  static_assert(sizeof(TBlock) % alignof(R) == 0);

 public:
  class TItem {
   public:
    explicit TItem(R* record) noexcept : FRecord(record) {}
    R* get() const noexcept { return FRecord; }
    R* operator->() const noexcept { return FRecord; }
    R& operator*() const noexcept { return *FRecord; }

   private:
    R* FRecord;
  };
  class TIterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TItem;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TItem;
    TIterator() noexcept = default;
    explicit TIterator(TBlock* block) noexcept : FBlock(SkipEmpty(block)) {}
    TItem operator*() const noexcept { return TItem(FBlock->Items() + FIndex); }
    TIterator& operator++() noexcept {
      if (++FIndex == FBlock->Count) {
        FBlock = SkipEmpty(FBlock->Next);
        FIndex = 0;
      }
      return *this;
    }
    TIterator operator++(int) noexcept {
      TIterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const TIterator&, const TIterator&) noexcept = default;

   private:
    static TBlock* SkipEmpty(TBlock* block) noexcept {
      while (block && block->Count == 0) block = block->Next;
      return block;
    }
    TBlock* FBlock = nullptr;
    std::uint32_t FIndex = 0;
  };

  TVPQGroupRecords() noexcept = default;
  TVPQGroupRecords(const TVPQGroupRecords&) = delete;
  TVPQGroupRecords& operator=(const TVPQGroupRecords&) = delete;
  TVPQGroupRecords(TVPQGroupRecords&& other) noexcept
      : FFirst(std::exchange(other.FFirst, nullptr)) {}
  TVPQGroupRecords& operator=(TVPQGroupRecords&& other) noexcept {
    if (this != &other) {
      Free();
      FFirst = std::exchange(other.FFirst, nullptr);
    }
    return *this;
  }
  ~TVPQGroupRecords() { Free(); }

  std::int32_t Count() const noexcept {
    std::uint32_t count = 0;
    for (const TBlock* block = FFirst; block; block = block->Next) count += block->Count;
    return static_cast<std::int32_t>(count);
  }
  R* operator[](std::int32_t i) const noexcept {
    auto index = static_cast<std::uint32_t>(i);
    TBlock* block = FFirst;
    while (index >= block->Count) {
      index -= block->Count;
      block = block->Next;
    }
    return block->Items() + index;
  }
  R* First() const noexcept {
    TIterator first = begin();
    return first == end() ? nullptr : (*first).get();
  }
  R* Find(std::string_view qtyCode) const {
    for (const TItem item : *this)
      if (item->Rec.QtyKey == qtyCode) return item.get();
    return nullptr;
  }
  R* Add(R record) { return Emplace(std::move(record)); }
  // A record made in its place (a default one without arguments), for the caller to fill.
  template <class... TArgs>
  R* Emplace(TArgs&&... args) {
    TBlock* last = Last();
    if (!last || last->Count == last->Capacity) last = Append(std::max<std::uint32_t>(4, Room()));
    R* slot = last->Items() + last->Count;
    ::new (static_cast<void*>(slot)) R(std::forward<TArgs>(args)...);
    ++last->Count;
    return slot;
  }
  // Room for count records in all: what is missing comes in one block (the records added next
  // go there, so it takes all of them beyond those held).
  void Reserve(std::size_t count) {
    if (count > Room())
      Append(static_cast<std::uint32_t>(count - static_cast<std::size_t>(Count())));
  }
  // A record around a compared row, its other fields at their defaults.
  R* Add(const decltype(R::Rec)& row) {
    R record;
    record.Rec = row;
    return Add(std::move(record));
  }
  TIterator begin() const noexcept { return TIterator(FFirst); }
  TIterator end() const noexcept { return TIterator(); }

 private:
  TBlock* Last() const noexcept {
    TBlock* block = FFirst;
    while (block && block->Next) block = block->Next;
    return block;
  }
  // The records the group holds before it needs another block: those of every block but
  // the last, which records are added to, and the last one's room.
  std::uint32_t Room() const noexcept {
    std::uint32_t room = 0;
    for (const TBlock* block = FFirst; block; block = block->Next)
      room += block->Next ? block->Count : block->Capacity;
    return room;
  }
  // A block for capacity records after the last one.
  TBlock* Append(std::uint32_t capacity) {
    void* memory = ::operator new (sizeof(TBlock) + std::size_t{capacity} * sizeof(R));
    auto* block = ::new (memory) TBlock;
    block->Capacity = capacity;
    if (TBlock* last = Last())
      last->Next = block;
    else
      FFirst = block;
    return block;
  }
  void Free() noexcept {
    for (TBlock* block = FFirst; block;) {
      TBlock* next = block->Next;
      for (std::uint32_t i = 0; i < block->Count; ++i) block->Items()[i].~R();
      block->~TBlock();
      ::operator delete(block);
      block = next;
    }
    FFirst = nullptr;
  }

  TBlock* FFirst = nullptr;
};

// The drawn-element groups of an element, in order, not owned. Most elements have one: it is
// held in place, and a list is allocated only once a second comes (a large comparison has
// some hundred thousand elements, and a list of one cost a heap block each).
template <class T>
class TVPQChildList {
 public:
  TVPQChildList() noexcept = default;
  TVPQChildList(const TVPQChildList&) = delete;
  TVPQChildList& operator=(const TVPQChildList&) = delete;
  ~TVPQChildList() {
    if (FCapacity > 1) delete[] FMany;
  }

  T* const* begin() const noexcept { return FCapacity > 1 ? FMany : &FOne; }
  T* const* end() const noexcept { return begin() + FSize; }
  T** begin() noexcept { return FCapacity > 1 ? FMany : &FOne; }
  T** end() noexcept { return begin() + FSize; }
  std::size_t size() const noexcept { return FSize; }
  bool empty() const noexcept { return FSize == 0; }
  T* operator[](std::size_t i) const noexcept { return begin()[i]; }
  T* at(std::size_t i) const {
    if (i >= FSize) throw std::out_of_range("TVPQChildList::at");
    return begin()[i];
  }
  T* front() const noexcept { return begin()[0]; }
  T* back() const noexcept { return begin()[FSize - 1]; }
  void push_back(T* child) {
    if (FSize == FCapacity) {
      const std::uint32_t capacity = FCapacity * 2;
      T** many = new T*[capacity];
      std::copy(begin(), end(), many);
      if (FCapacity > 1) delete[] FMany;
      FMany = many;
      FCapacity = capacity;
    }
    begin()[FSize++] = child;
  }

 private:
  union {
    T* FOne = nullptr;
    T** FMany;
  };
  std::uint32_t FSize = 0;
  std::uint32_t FCapacity = 1;
};

class TVPQElementCompareReportQtys;
class TVPQFloorCompareReportQtys;
class TVPQEntTypeCompareReportQtys;

// A group's records by quantity code (the first record of each code, as Find gives it), for
// adding many drawn-element groups in a row: each code is looked up once instead of along
// the records. Empty until the first such add fills it from the group's records.
template <class R>
using TVPQQtyCodeIndex = std::unordered_map<std::string_view, R*>;

// The drawn-element group; the data pool's list owns it.
class TVPQEDOCompareReportQtys {
 public:
  TVPQEDOCompareReportQtys() = default;
  explicit TVPQEDOCompareReportQtys(const std::vector<TVPQEDOCompareQtyRecord>& rows);
  // The same, taking the rows over.
  explicit TVPQEDOCompareReportQtys(std::vector<TVPQEDOCompareQtyRecord>&& rows);
  // Adds records made of the rows, whose contents move over.
  void TakeRows(std::span<TVPQEDOCompareQtyRecord> rows);
  TVPQElementCompareReportQtys* Owner = nullptr;
  TVPQGroupRecords<TVPQEDORecord> Records;
  bool Visible = false;

  void SetOwner(TVPQElementCompareReportQtys* group);
  TVPQEDORecord* GetFirstRecord() const { return Records.First(); }
  std::string GetKey() const;
  std::int32_t GetRowCount() const { return Visible ? 1 : 0; }
  bool IsVisible() const { return Visible; }
};

class TVPQElementCompareReportQtys {
 public:
  TVPQElementCompareReportQtys() = default;
  // project may be null: captions are then the records' own.
  TVPQElementCompareReportQtys(const TVPQEDOCompareReportQtys& edo, TVPQProject* project);
  TVPQFloorCompareReportQtys* Owner = nullptr;
  TVPQGroupRecords<TVPQElementRecord> Records;
  TVPQChildList<TVPQEDOCompareReportQtys> Children;
  bool Visible = true;

  static void BuildRecord(const TVPQEDORecord& edo, TVPQProject* project, TVPQElementRecord& out);
  void AddEDOGroup(const TVPQEDOCompareReportQtys& edo, TVPQProject* project);
  void AddChild(TVPQEDOCompareReportQtys* group) { Children.push_back(group); }
  TVPQElementRecord* GetFirstRecord() const { return Records.First(); }
  std::string GetKey() const;
  std::int32_t GetRowCount() const;
};

class TVPQFloorCompareReportQtys {
 public:
  TVPQFloorCompareReportQtys() = default;
  explicit TVPQFloorCompareReportQtys(const TVPQEDOCompareReportQtys& edo);
  TVPQEntTypeCompareReportQtys* Owner = nullptr;
  TVPQGroupRecords<TVPQFloorRecord> Records;
  std::vector<std::unique_ptr<TVPQElementCompareReportQtys>> Children;
  bool Visible = true;

  static void BuildRecord(const TVPQEDORecord& edo, TVPQFloorRecord& out);
  void AddEDOGroup(const TVPQEDOCompareReportQtys& edo);
  // As AddEDOGroup, finding the codes through index, which only such adds may fill.
  void AddEDOGroup(const TVPQEDOCompareReportQtys& edo, TVPQQtyCodeIndex<TVPQFloorRecord>& index);
  // Takes ownership and becomes the child's owner (the element level's SetOwner).
  TVPQElementCompareReportQtys* AddChild(std::unique_ptr<TVPQElementCompareReportQtys> group);
  TVPQFloorRecord* GetFirstRecord() const { return Records.First(); }
  std::string GetKey() const;
  std::int32_t GetRowCount() const;
};

class TVPQEntTypeCompareReportQtys {
 public:
  TVPQEntTypeCompareReportQtys() = default;
  static std::unique_ptr<TVPQEntTypeCompareReportQtys> CreateFrom(
      const TVPQEDOCompareReportQtys& edo);
  TVPQGroupRecords<TVPQEntTypeRecord> Records;
  std::vector<std::unique_ptr<TVPQFloorCompareReportQtys>> Children;
  bool Visible = true;

  static void BuildRecord(const TVPQEDORecord& edo, TVPQEntTypeRecord& out);
  void AddEDOGroup(const TVPQEDOCompareReportQtys& edo);
  // As AddEDOGroup, finding the codes through index, which only such adds may fill.
  void AddEDOGroup(const TVPQEDOCompareReportQtys& edo, TVPQQtyCodeIndex<TVPQEntTypeRecord>& index);
  // Takes ownership and becomes the child's owner (the floor level's SetOwner).
  TVPQFloorCompareReportQtys* AddChild(std::unique_ptr<TVPQFloorCompareReportQtys> group);
  TVPQEntTypeRecord* GetFirstRecord() const { return Records.First(); }
  std::int32_t GetRowCount() const;
  std::int32_t GetEntTypeID() const;
  std::string GetEntTypeName() const;
  // Every record, by element type id then quantity id.
  std::vector<TVPQEntTypeRecord*> GetSortedRecords() const;
};

// Element types whose element key is made from the element names (doors, windows, openings,
// slab holes).
bool IsNamedElementType(std::int32_t entTypeId);

// Sort comparators: negative, 0 or positive. A quantity name is matched case-insensitively.
int CompareEntTypeGroupsByDiff(const TVPQEntTypeCompareReportQtys* a,
                               const TVPQEntTypeCompareReportQtys* b, std::string_view qtyName,
                               bool descending);
int CompareEntTypeGroupsByAmp(const TVPQEntTypeCompareReportQtys* a,
                              const TVPQEntTypeCompareReportQtys* b, std::string_view qtyName,
                              bool descending);
int CompareElementGroupsByDiff(const TVPQElementCompareReportQtys* a,
                               const TVPQElementCompareReportQtys* b, std::string_view qtyName,
                               bool descending);
int CompareElementGroupsByAmp(const TVPQElementCompareReportQtys* a,
                              const TVPQElementCompareReportQtys* b, std::string_view qtyName,
                              bool descending);
int CompareEDOGroupsByDiff(const TVPQEDOCompareReportQtys* a, const TVPQEDOCompareReportQtys* b,
                           std::string_view qtyName, bool descending);
int CompareEDOGroupsByAmp(const TVPQEDOCompareReportQtys* a, const TVPQEDOCompareReportQtys* b,
                          std::string_view qtyName, bool descending);

int CompareEntTypeGroupsDefault(const TVPQEntTypeCompareReportQtys* a,
                                const TVPQEntTypeCompareReportQtys* b);
int CompareElementGroupsDefault(const TVPQElementCompareReportQtys* a,
                                const TVPQElementCompareReportQtys* b);
int CompareEDOGroupsDefault(const TVPQEDOCompareReportQtys* a, const TVPQEDOCompareReportQtys* b);
int CompareElementGroupsByName(const TVPQElementCompareReportQtys* a,
                               const TVPQElementCompareReportQtys* b);
// Entries of a list carrying order texts: by their integer values (non-numbers count 0).
int CompareGroupOrderTexts(const std::vector<std::string>& orderTexts, std::size_t index1,
                           std::size_t index2);

// Position of an element type in the display order; unlisted types after all listed ones.
std::int32_t EntTypeDisplayPosition(std::int32_t entTypeId);

// Remark and mark entries: kind 2 element type, 3 floor, 4 element, 5 EDO, 6 one summary
// record (remarks only).
struct TVPQRemark {
  void* Target = nullptr;
  std::int32_t Kind = 0;
};
struct TVPQMark {
  void* Target = nullptr;
  std::int32_t Kind = 0;
};

}  // namespace vpq::results
