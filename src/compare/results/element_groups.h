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

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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
template <class R>
class TVPQGroupRecords {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  R* operator[](std::int32_t i) const { return FItems[static_cast<std::size_t>(i)].get(); }
  R* First() const { return FItems.empty() ? nullptr : FItems.front().get(); }
  R* Find(std::string_view qtyCode) const {
    for (const auto& item : FItems)
      if (item->Rec.QtyKey == qtyCode) return item.get();
    return nullptr;
  }
  R* Add(R record) { return FItems.emplace_back(std::make_unique<R>(std::move(record))).get(); }
  void Reserve(std::size_t count) { FItems.reserve(count); }
  // A record around a compared row, its other fields at their defaults.
  R* Add(const decltype(R::Rec)& row) {
    R record;
    record.Rec = row;
    return Add(std::move(record));
  }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<std::unique_ptr<R>> FItems;
};

class TVPQElementCompareReportQtys;
class TVPQFloorCompareReportQtys;
class TVPQEntTypeCompareReportQtys;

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
  std::vector<TVPQEDOCompareReportQtys*> Children;  // not owned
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
