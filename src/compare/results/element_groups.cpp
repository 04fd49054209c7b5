/*
 * Builds the group levels of the comparison result (EDO, element, floor, element type) and orders
 * them. TakeRows moves the comparison rows into an EDO group; the upper levels then read such
 * groups through SumInto, which adds to the record with the same QtyKey or lets the level's
 * BuildRecord make a new one. Linking a child sets up the tree and the row counts but adds no
 * quantities. The comparators return -1, 0 or 1, work on the first record or the one matching a
 * quantity name, and settle ties by further fields.
 */
#include "compare/results/element_groups.h"

#include <algorithm>
#include <cmath>

#include "base/hash.h"
#include "base/str_utils.h"
#include "compare/element_name_sort.h"
#include "compare/match_keys.h"
#include "compare/report_rules.h"

namespace vpq::results {

namespace {

// Values closer than this count as equal in sorting, which hands the decision to the tie-break.
constexpr double kCompareTolerance = 1e-5;
// Large enough to lie beyond real quantities, yet finite: two missing values subtract to 0 and
// tie, where two infinities would give NaN and compare as unequal in both directions.
constexpr double kMissingQty = 1.7e308;

int SignTol(double a, double b) {
  // 2.000004 against 2 gives 0, and 2.1 against 2 gives 1.
  if (std::fabs(a - b) < kCompareTolerance) return 0;
  return a < b ? -1 : 1;
}
int GroupSign(std::int64_t a, std::int64_t b) {
  // Compares instead of subtracting, so large values of opposite sign cannot overflow.
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Fields every level takes from an EDO record.
template <class R>
void CopyCommon(const TVPQEDORecord& edo, TVPQGroupRecord<R>& out) {
  // Has to run before SetKeys, which reads the QtyKey written here.
  const auto& e = edo.Rec;
  out.Rec.IsBill = e.IsBill;
  out.Rec.QtyKey = e.QtyKey;
  out.Rec.QtyName = e.QtyName;
  out.Rec.QtyUnit = e.QtyUnit;
  out.Rec.QtyID = e.QtyID;
  out.Rec.QtyAdds = e.QtyAdds;
  out.QtyVisible = true;
  out.Rec.MarkColor = 0;
  out.Rec.IsConfirmed = false;
  out.Rec.AuditQty = e.AuditQty;
  out.Rec.SubmittedQty = e.SubmittedQty;
  // Nothing is confirmed yet, so the confirmed quantity starts as the audited one; SumInto keeps
  // to this by adding the audited quantity to both.
  out.Rec.ConfirmedQty = e.AuditQty;
  out.Rec.Remark.clear();
  out.Attachment.clear();
}

// The row key comes as a string or as the row text of a row that has it already (shared).
template <class R, class TKey>
void SetKeys(TVPQGroupRecord<R>& out, TKey rowKey) {
  // The row key is the same for all quantities of one row, so the quantity code is paired with it
  // to tell the records apart. The pair is made before the row key is moved away below.
  out.Rec.RowKey = TVPQKeyGenerator::PairKeyText(rowKey, out.Rec.QtyKey);
  out.Rec.ConfirmKey = out.Rec.RowKey;
  out.Rec.Key = std::move(rowKey);
}

// Sums the EDO group's quantities into records; a code the group lacks is appended.
template <class R, class Build>
void SumInto(TVPQGroupRecords<R>& records, const TVPQEDOCompareReportQtys& edo, Build build) {
  for (const auto& item : edo.Records) {
    // A code that occurs twice in the EDO group also lands in one record: the first occurrence
    // appends it and the second is added to it. With audited quantities 3 and 4 the record ends at
    // 7.
    if (auto* own = records.Find(item->Rec.QtyKey)) {
      own->Rec.AuditQty += item->Rec.AuditQty;
      own->Rec.SubmittedQty += item->Rec.SubmittedQty;
      own->Rec.ConfirmedQty += item->Rec.AuditQty;
    } else {
      R record;
      // The builder already copies the quantities of this item, so a new record must not be added
      // to as well.
      build(*item, record);
      records.Add(std::move(record));
    }
  }
}

// SumInto with the records found through index (see TVPQQtyCodeIndex), which holds every
// code of records once it is not empty; the records, which never move, keep its keys.
template <class R, class Build>
void SumInto(TVPQGroupRecords<R>& records, const TVPQEDOCompareReportQtys& edo, Build build,
             TVPQQtyCodeIndex<R>& index) {
  // The index is filled once, on first use, and from then on kept up only by this function. It
  // belongs to one group; a record appended by other means would be missing from it, and its code
  // would be appended a second time.
  if (index.empty())
    for (const auto& item : records) index.try_emplace(item->Rec.QtyKey, item.get());
  for (const auto& item : edo.Records) {
    if (const auto found = index.find(item->Rec.QtyKey); found != index.end()) {
      R& own = *found->second;
      own.Rec.AuditQty += item->Rec.AuditQty;
      own.Rec.SubmittedQty += item->Rec.SubmittedQty;
      own.Rec.ConfirmedQty += item->Rec.AuditQty;
    } else {
      R record;
      build(*item, record);
      R* added = records.Add(std::move(record));
      // The key and pointer come from the stored record, not from the local one, which has been
      // moved from and ends with this block.
      index.try_emplace(added->Rec.QtyKey, added);
    }
  }
}

// Mostly the drawn element's own caption: then its text is shared, not copied.
TVPQRowText Caption(TVPQProject* project, const TVPQEDOCompareQtyRecord& e, bool audit) {
  const TVPQRowText& base = audit ? e.CaptionA : e.CaptionB;
  if (!project) return base;
  const std::string caption = VPQCommon::GetElementCaption(
      *project, std::string(e.FloorKey), base::IntToStr(audit ? e.ElementIDA : e.ElementIDB),
      audit, std::string(base));
  return caption == base ? base : TVPQRowText(caption);
}

// Comma lists joined without duplicates, first-seen order; an empty addition changes nothing.
std::string JoinUnique(std::string_view list, std::string_view add) {
  // This early return leaves the list exactly as it is, including any duplicates; with a non-empty
  // addition they are dropped too. "3,5" and "5,7" give "3,5,7".
  if (add.empty()) return std::string(list);
  std::vector<std::string> items;
  auto take = [&](std::string_view text) {
    if (text.empty()) return;
    for (auto& part : base::SplitString(text, ','))
      if (std::find(items.begin(), items.end(), part) == items.end()) items.push_back(part);
  };
  take(list);
  take(add);
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

template <class R>
bool QtyNameMatches(const R& record, std::string_view qtyName) {
  return base::SameText(record.Rec.QtyName, qtyName);
}
// Element-type records are matched by QtyName2, which their BuildRecord fills. Being a plain
// function, this overload is preferred to the template above for that record type.
bool QtyNameMatches(const TVPQEntTypeRecord& record, std::string_view qtyName) {
  return base::SameText(record.Rec.QtyName2, qtyName);
}

template <class G>
auto FirstMatching(const G* group, std::string_view qtyName) -> decltype(group->Records.First()) {
  // The first match wins, and a group without the quantity gives null, which Diff and Amp accept.
  for (const auto& item : group->Records)
    if (QtyNameMatches(*item, qtyName)) return item.get();
  return nullptr;
}

// A group without the quantity counts as 0 and sorts among those without a difference, unlike
// element types, where such groups go last.
double Diff(const auto* record) {
  return record ? record->Rec.AuditQty - record->Rec.SubmittedQty : 0.0;
}
double Amp(const auto* record) {
  return record ? QtyDiffAmplitude(record->Rec.AuditQty, record->Rec.SubmittedQty) : 0.0;
}

// Element-type value: confirmed against submitted sums over every matching record.
template <class Value>
int CompareEntTypeBy(const TVPQEntTypeCompareReportQtys* a, const TVPQEntTypeCompareReportQtys* b,
                     std::string_view qtyName, bool descending, Value value) {
  // Adds up the matching records before the value is taken: confirmed 4 and 6 against submitted 5
  // and 2 give 10 and 7, a difference of 3.
  auto of = [&](const TVPQEntTypeCompareReportQtys* g) {
    double confirmed = 0, submitted = 0;
    bool found = false;
    for (const auto& item : g->Records)
      if (QtyNameMatches(*item, qtyName)) {
        found = true;
        confirmed += item->Rec.ConfirmedQty;
        submitted += item->Rec.SubmittedQty;
      }
    // The sign follows the direction so that a group without the quantity ends up last either way.
    // Descending, the operands are swapped below, so with a missing and b at 5 the call is
    // SignTol(5, -1.7e308) = 1 and a goes after b.
    if (!found) return descending ? -kMissingQty : kMissingQty;
    return value(confirmed, submitted);
  };
  // Descending order swaps the operands: with a at 8 and b at 3, SignTol(3, 8) is -1 and the
  // larger value comes first.
  const int r = descending ? SignTol(of(b), of(a)) : SignTol(of(a), of(b));
  return r != 0 ? r : CompareEntTypeGroupsDefault(a, b);
}

int CompareEDOTie(const TVPQEDOCompareReportQtys* a, const TVPQEDOCompareReportQtys* b,
                  std::string_view qtyName) {
  const auto* ra = FirstMatching(a, qtyName);
  const auto* rb = FirstMatching(b, qtyName);
  const std::string empty;
  const auto& aa = ra ? ra->Rec.EDOIDsA.str() : empty;
  const auto& ab = rb ? rb->Rec.EDOIDsA.str() : empty;
  // The id lists are compared as text, so "10" comes before "9". A group without the quantity has
  // an empty text and comes first.
  if (int r = aa.compare(ab)) return r < 0 ? -1 : 1;
  const auto& ba = ra ? ra->Rec.EDOIDsB.str() : empty;
  const auto& bb = rb ? rb->Rec.EDOIDsB.str() : empty;
  const int r = ba.compare(bb);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The index in this list is the sort rank, so moving an entry changes the order of the element
// types.
constexpr std::int32_t kDisplayOrder[] = {
    25, 26, 15, 16, 17, 18, 0,  1,  2,  86, 3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
    13, 14, 19, 20, 21, 27, 22, 23, 24, 76, 47, 48, 49, 50, 51, 81, 52, 82, 53, 83,
    54, 55, 28, 56, 57, 80, 84, 40, 41, 42, 43, 87, 44, 88, 45, 89, 46, 29, 30, 31,
    85, 32, 33, 34, 35, 36, 37, 38, 39, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68,
    69, 70, 79, 71, 72, 73, 99, 74, 75, 78, 90, 91, 92, 93, 94, 95, 96, 97, 98, 100};
// Catches an entry lost or added while editing, though not one number typed in place of another.
static_assert(std::size(kDisplayOrder) == 100);

// Name order: A-Z folded, other bytes as they are.
int CompareName(std::string_view a, std::string_view b) {
  // Brings the comparison result down to -1, 0 or 1, as the other comparators return it.
  const int r = base::CompareText(a, b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Row key of a group: the first record's ('' without records).
template <class G>
std::string KeyOf(const G& group) {
  const auto* first = group.GetFirstRecord();
  return first ? std::string(first->Rec.Key) : std::string();
}

// A hidden group hides its subtree; a shown one takes its own row and its children's.
template <class G>
std::int32_t RowsOf(const G& group) {
  // A shown group whose children count 3 and 0 gives 1 + 3 + 0 = 4; hidden, it gives 0 whatever
  // its children would count.
  if (!group.Visible) return 0;
  std::int32_t count = 1;
  for (const auto& child : group.Children) count += child->GetRowCount();
  return count;
}

template <class Owner, class Child>
Child* Adopt(Owner* owner, std::vector<std::unique_ptr<Child>>& children,
             std::unique_ptr<Child> group) {
  // The group must not be null. The vector takes ownership, and the returned pointer stays valid
  // while the group remains in it, because growth moves the unique_ptr and not the group.
  group->Owner = owner;
  return children.emplace_back(std::move(group)).get();
}

}  // namespace

bool IsNamedElementType(std::int32_t entTypeId) {
  // BuildRecord keys elements of these types by their names and all others by their ids.
  return (entTypeId >= 4 && entTypeId <= 9) || entTypeId == 24;
}

// ---- EDO ----

TVPQEDOCompareReportQtys::TVPQEDOCompareReportQtys(const std::vector<TVPQEDOCompareQtyRecord>& rows)
    : TVPQEDOCompareReportQtys(std::vector<TVPQEDOCompareQtyRecord>(rows)) {}

TVPQEDOCompareReportQtys::TVPQEDOCompareReportQtys(std::vector<TVPQEDOCompareQtyRecord>&& rows) {
  // The caller's rows are emptied by the move; the copying constructor makes its own vector first
  // for that reason.
  TakeRows(rows);
}

void TVPQEDOCompareReportQtys::TakeRows(std::span<TVPQEDOCompareQtyRecord> rows) {
  // Reserves for the records already present plus the new ones, since further rows can be taken
  // into the same group later.
  Records.Reserve(static_cast<std::size_t>(Records.Count()) + rows.size());
  for (auto& row : rows) {
    TVPQEDORecord& record = *Records.Emplace();
    record.Reason = row.ReasonText;
    // The run stores in this flag whether the work items of both sides agree.
    record.WorkMatched = row.Field17;
    // Moving the row comes last because it may empty the fields read above. After the call the
    // caller must not rely on the contents of its rows.
    record.Rec = std::move(row);
  }
}

void TVPQEDOCompareReportQtys::SetOwner(TVPQElementCompareReportQtys* group) {
  Owner = group;
  // The element group gets a plain pointer here, whereas floors and element types take their
  // children over as unique_ptr. With null just the owner is set.
  if (group) group->AddChild(this);
}

std::string TVPQEDOCompareReportQtys::GetKey() const {
  return KeyOf(*this);
}

// ---- element ----

void TVPQElementCompareReportQtys::BuildRecord(const TVPQEDORecord& edo, TVPQProject* project,
                                               TVPQElementRecord& out) {
  const auto& e = edo.Rec;
  CopyCommon(edo, out);
  out.WorkMatched = edo.WorkMatched;
  out.Rec.ElementNameA = e.ElementNameA;
  out.Rec.ElementNameB = e.ElementNameB;
  out.Rec.CaptionA = Caption(project, e, true);
  out.Rec.CaptionB = Caption(project, e, false);
  out.Rec.ElementIDA = base::IntToStr(e.ElementIDA);
  out.Rec.ElementIDB = base::IntToStr(e.ElementIDB);
  out.Rec.SortNoA = e.SortNoA;
  out.Rec.SortNoB = e.SortNoB;
  // Elements of a named type with the same names on the same floor get the same row key, even with
  // different ids. Type 5 is keyed by its two names; type 0 with ids 12 and 34 by "12" and "34".
  const bool named = IsNamedElementType(e.ElementTypeID);
  SetKeys(out, TVPQKeyGenerator::EntKey(e.FloorKey, named ? e.ElementNameA : out.Rec.ElementIDA,
                                        named ? e.ElementNameB : out.Rec.ElementIDB, "", e.IsBill));
}

namespace {

// Whether two drawn-element rows give the same element texts and keys (their quantity apart).
bool SameElementFields(const TVPQEDOCompareQtyRecord& a, const TVPQEDOCompareQtyRecord& b) {
  // Covers the inputs of BuildRecord other than the quantity fields and WorkMatched. A further
  // field read there must be compared here and copied in the constructor below, or a row could
  // take over another element's value.
  return a.IsBill == b.IsBill && a.ElementTypeID == b.ElementTypeID &&
         a.ElementIDA == b.ElementIDA && a.ElementIDB == b.ElementIDB && a.SortNoA == b.SortNoA &&
         a.SortNoB == b.SortNoB && a.FloorKey == b.FloorKey && a.ElementNameA == b.ElementNameA &&
         a.ElementNameB == b.ElementNameB && a.CaptionA == b.CaptionA && a.CaptionB == b.CaptionB;
}

}  // namespace

TVPQElementCompareReportQtys::TVPQElementCompareReportQtys(const TVPQEDOCompareReportQtys& edo,
                                                           TVPQProject* project) {
  // The quantity rows of one pair carry the same element fields: the captions (a model lookup
  // each) and keys are made for the first row and taken over by the rows that match it.
  const TVPQEDORecord* previous = nullptr;
  const TVPQElementRecord* built = nullptr;
  Records.Reserve(static_cast<std::size_t>(edo.Records.Count()));
  for (const auto& item : edo.Records) {
    TVPQElementRecord& record = *Records.Emplace();
    // Each row is compared with the one directly before it, so the work is saved only while rows
    // of one pair stand together; a different row in between causes a full build again.
    if (built && SameElementFields(previous->Rec, item->Rec)) {
      CopyCommon(*item, record);
      // The flag is not part of the comparison, so it is taken from each row itself.
      record.WorkMatched = item->WorkMatched;
      record.Rec.ElementNameA = built->Rec.ElementNameA;
      record.Rec.ElementNameB = built->Rec.ElementNameB;
      record.Rec.CaptionA = built->Rec.CaptionA;
      record.Rec.CaptionB = built->Rec.CaptionB;
      record.Rec.ElementIDA = built->Rec.ElementIDA;
      record.Rec.ElementIDB = built->Rec.ElementIDB;
      record.Rec.SortNoA = built->Rec.SortNoA;
      record.Rec.SortNoB = built->Rec.SortNoB;
      // Passing the finished key shares its text. The pair key is still made anew, since the
      // quantity code differs from row to row.
      SetKeys(record, built->Rec.Key);
    } else {
      BuildRecord(*item, project, record);
    }
    // Both pointers advance together after either branch, so that built is always the record made
    // from previous.
    previous = item.get();
    built = &record;
  }
}

void TVPQElementCompareReportQtys::AddEDOGroup(const TVPQEDOCompareReportQtys& edo,
                                               TVPQProject* project) {
  // The first record speaks for the group when the other side's elements are joined to it. If
  // either group has no records there is nothing to join, and SumInto alone does the work.
  const auto* own = GetFirstRecord();
  const auto* other = edo.GetFirstRecord();
  if (own && other) {
    const auto& e = other->Rec;
    // One text each, shared by the group's records.
    const TVPQRowText name(JoinUnique(own->Rec.ElementNameB, e.ElementNameB));
    const TVPQRowText text(JoinUnique(own->Rec.CaptionB, Caption(project, e, false)));
    // Names, captions and ids of side B are gathered the same way: ids "12" and "15" give "12,15",
    // while an id already in the list is not repeated. The side A texts stay as they are.
    const TVPQRowText ids(JoinUnique(own->Rec.ElementIDB, base::IntToStr(e.ElementIDB)));
    // The smaller number keeps the group at the place of its earliest element: 8 and 5 give 5.
    const std::int32_t orderA = std::min(own->Rec.SortNoA, e.SortNoA);
    const std::int32_t orderB = std::min(own->Rec.SortNoB, e.SortNoB);
    const bool matched = own->WorkMatched && other->WorkMatched;
    // The joined values are finished before this loop, because own is one of the records it
    // overwrites. The row keys are not touched, so the group keeps the key of the pair it was
    // built from.
    for (const auto& item : Records) {
      item->Rec.ElementNameB = name;
      item->Rec.CaptionB = text;
      item->Rec.ElementIDB = ids;
      item->Rec.SortNoA = orderA;
      item->Rec.SortNoB = orderB;
      item->WorkMatched = matched;
    }
  }
  SumInto(Records, edo,
          [&](const TVPQEDORecord& r, TVPQElementRecord& out) { BuildRecord(r, project, out); });
}

std::string TVPQElementCompareReportQtys::GetKey() const {
  return KeyOf(*this);
}

std::int32_t TVPQElementCompareReportQtys::GetRowCount() const {
  return RowsOf(*this);
}

// ---- floor ----

void TVPQFloorCompareReportQtys::BuildRecord(const TVPQEDORecord& edo, TVPQFloorRecord& out) {
  const auto& e = edo.Rec;
  CopyCommon(edo, out);
  out.Rec.FloorTextA = e.FloorTextA;
  out.Rec.FloorTextB = e.FloorTextB;
  out.Rec.Int1 = e.FloorID;
  out.Rec.FloorKey = e.FloorKey;
  out.Rec.FloorOrder = e.FloorOrder;
  // The key holds nothing about the element, so all EDO groups with the same floor id, floor key
  // and bill flag give the same row key.
  SetKeys(out, TVPQKeyGenerator::FloorKey(base::IntToStr(e.FloorID), e.FloorKey, e.IsBill));
}

TVPQFloorCompareReportQtys::TVPQFloorCompareReportQtys(const TVPQEDOCompareReportQtys& edo) {
  // The group is still empty, so this first call appends a record for each different quantity
  // code.
  AddEDOGroup(edo);
}

void TVPQFloorCompareReportQtys::AddEDOGroup(const TVPQEDOCompareReportQtys& edo) {
  SumInto(Records, edo, [](const TVPQEDORecord& r, TVPQFloorRecord& out) { BuildRecord(r, out); });
}

void TVPQFloorCompareReportQtys::AddEDOGroup(const TVPQEDOCompareReportQtys& edo,
                                             TVPQQtyCodeIndex<TVPQFloorRecord>& index) {
  // Gives the same sums as the overload without an index. The caller keeps the index together with
  // this group between calls and does not mix in the other overload once it is filled, since
  // records that one appends would not be in it.
  SumInto(
      Records, edo, [](const TVPQEDORecord& r, TVPQFloorRecord& out) { BuildRecord(r, out); },
      index);
}

TVPQElementCompareReportQtys* TVPQFloorCompareReportQtys::AddChild(
    std::unique_ptr<TVPQElementCompareReportQtys> group) {
  // Links the element group for display and counting; its quantities reach the floor only through
  // AddEDOGroup.
  return Adopt(this, Children, std::move(group));
}

std::string TVPQFloorCompareReportQtys::GetKey() const {
  return KeyOf(*this);
}

std::int32_t TVPQFloorCompareReportQtys::GetRowCount() const {
  return RowsOf(*this);
}

// ---- element type ----

void TVPQEntTypeCompareReportQtys::BuildRecord(const TVPQEDORecord& edo, TVPQEntTypeRecord& out) {
  const auto& e = edo.Rec;
  CopyCommon(edo, out);
  out.Rec.ElementTypeName = e.ElementTypeName;
  out.Rec.ElementTypeID = e.ElementTypeID;
  out.Rec.QtyKey2 = e.QtyKey;
  // The sorting comparators find a quantity of an element type by this field, through
  // QtyNameMatches.
  out.Rec.QtyName2 = e.QtyName;
  // The key is made from the type's name, not its id, so a different name gives a different row
  // even for the same id.
  SetKeys(out, TVPQKeyGenerator::TextFlagKey(e.ElementTypeName, e.IsBill));
}

std::unique_ptr<TVPQEntTypeCompareReportQtys> TVPQEntTypeCompareReportQtys::CreateFrom(
    const TVPQEDOCompareReportQtys& edo) {
  auto group = std::make_unique<TVPQEntTypeCompareReportQtys>();
  // Starts from an empty group, so the records of the EDO group are built first and later groups
  // are added to them.
  group->AddEDOGroup(edo);
  return group;
}

void TVPQEntTypeCompareReportQtys::AddEDOGroup(const TVPQEDOCompareReportQtys& edo) {
  // The sums come straight from the EDO groups and not from the child floors, so an EDO group has
  // to be added at each level in which it is to count.
  SumInto(Records, edo,
          [](const TVPQEDORecord& r, TVPQEntTypeRecord& out) { BuildRecord(r, out); });
}

void TVPQEntTypeCompareReportQtys::AddEDOGroup(const TVPQEDOCompareReportQtys& edo,
                                               TVPQQtyCodeIndex<TVPQEntTypeRecord>& index) {
  SumInto(
      Records, edo, [](const TVPQEDORecord& r, TVPQEntTypeRecord& out) { BuildRecord(r, out); },
      index);
}

TVPQFloorCompareReportQtys* TVPQEntTypeCompareReportQtys::AddChild(
    std::unique_ptr<TVPQFloorCompareReportQtys> group) {
  return Adopt(this, Children, std::move(group));
}

std::int32_t TVPQEntTypeCompareReportQtys::GetRowCount() const {
  return RowsOf(*this);
}

std::int32_t TVPQEntTypeCompareReportQtys::GetEntTypeID() const {
  const auto* first = GetFirstRecord();
  // 0 stands for a group without records, but it is also an id in kDisplayOrder.
  return first ? first->Rec.ElementTypeID : 0;
}

std::string TVPQEntTypeCompareReportQtys::GetEntTypeName() const {
  const auto* first = GetFirstRecord();
  return first ? first->Rec.ElementTypeName : std::string();
}

std::vector<TVPQEntTypeRecord*> TVPQEntTypeCompareReportQtys::GetSortedRecords() const {
  std::vector<TVPQEntTypeRecord*> list;
  for (const auto& item : Records) list.push_back(item.get());
  // Sorts pointers, so Records keeps its own order and still owns the records. Types go by plain
  // id here, not by display position, and records equal in both fields stay in the order they were
  // added.
  std::stable_sort(list.begin(), list.end(), [](const auto* a, const auto* b) {
    if (a->Rec.ElementTypeID != b->Rec.ElementTypeID)
      return a->Rec.ElementTypeID < b->Rec.ElementTypeID;
    return a->Rec.QtyID < b->Rec.QtyID;
  });
  return list;
}

// ---- comparators ----

std::int32_t EntTypeDisplayPosition(std::int32_t entTypeId) {
  // Type 25 gives 0 and type 0 gives 6. An id that is not in the list gives 100, behind all listed
  // types.
  const auto* at = std::find(std::begin(kDisplayOrder), std::end(kDisplayOrder), entTypeId);
  return static_cast<std::int32_t>(at - std::begin(kDisplayOrder));
}

int CompareEntTypeGroupsByDiff(const TVPQEntTypeCompareReportQtys* a,
                               const TVPQEntTypeCompareReportQtys* b, std::string_view qtyName,
                               bool descending) {
  // Element types are compared by confirmed quantity, while the element and EDO comparators use
  // the audited one.
  return CompareEntTypeBy(a, b, qtyName, descending,
                          [](double confirmed, double submitted) { return confirmed - submitted; });
}

int CompareEntTypeGroupsByAmp(const TVPQEntTypeCompareReportQtys* a,
                              const TVPQEntTypeCompareReportQtys* b, std::string_view qtyName,
                              bool descending) {
  // The amplitude is taken over the summed quantities, not averaged from those of the single
  // records.
  return CompareEntTypeBy(a, b, qtyName, descending, QtyDiffAmplitude);
}

int CompareElementGroupsByDiff(const TVPQElementCompareReportQtys* a,
                               const TVPQElementCompareReportQtys* b, std::string_view qtyName,
                               bool descending) {
  // Takes the first record of that name in each group: audited 12 against submitted 10 gives 2,
  // and 5 against 10 gives -5, so the second group comes first in ascending order.
  const double va = Diff(FirstMatching(a, qtyName)), vb = Diff(FirstMatching(b, qtyName));
  const int r = descending ? SignTol(vb, va) : SignTol(va, vb);
  // The tie-break ignores the direction, so equal groups keep the same order ascending and
  // descending.
  return r != 0 ? r : CompareElementGroupsDefault(a, b);
}

int CompareElementGroupsByAmp(const TVPQElementCompareReportQtys* a,
                              const TVPQElementCompareReportQtys* b, std::string_view qtyName,
                              bool descending) {
  const double va = Amp(FirstMatching(a, qtyName)), vb = Amp(FirstMatching(b, qtyName));
  const int r = descending ? SignTol(vb, va) : SignTol(va, vb);
  return r != 0 ? r : CompareElementGroupsDefault(a, b);
}

int CompareEDOGroupsByDiff(const TVPQEDOCompareReportQtys* a, const TVPQEDOCompareReportQtys* b,
                           std::string_view qtyName, bool descending) {
  const double va = Diff(FirstMatching(a, qtyName)), vb = Diff(FirstMatching(b, qtyName));
  const int r = descending ? SignTol(vb, va) : SignTol(va, vb);
  // Ties are settled by the EDO ids of the records for this quantity rather than by the full
  // default order.
  return r != 0 ? r : CompareEDOTie(a, b, qtyName);
}

int CompareEDOGroupsByAmp(const TVPQEDOCompareReportQtys* a, const TVPQEDOCompareReportQtys* b,
                          std::string_view qtyName, bool descending) {
  const double va = Amp(FirstMatching(a, qtyName)), vb = Amp(FirstMatching(b, qtyName));
  const int r = descending ? SignTol(vb, va) : SignTol(va, vb);
  return r != 0 ? r : CompareEDOTie(a, b, qtyName);
}

int CompareEntTypeGroupsDefault(const TVPQEntTypeCompareReportQtys* a,
                                const TVPQEntTypeCompareReportQtys* b) {
  const auto* ra = a->GetFirstRecord();
  const auto* rb = b->GetFirstRecord();
  // Groups without records go last and two of them are equal: with only b empty this is
  // GroupSign(0, 1) = -1.
  if (!ra || !rb) return GroupSign(ra ? 0 : 1, rb ? 0 : 1);
  // Uses the display rank, so type 25 comes before type 0 although its id is larger.
  if (int r = GroupSign(EntTypeDisplayPosition(ra->Rec.ElementTypeID),
                        EntTypeDisplayPosition(rb->Rec.ElementTypeID)))
    return r;
  return GroupSign(ra->Rec.QtyID, rb->Rec.QtyID);
}

int CompareElementGroupsDefault(const TVPQElementCompareReportQtys* a,
                                const TVPQElementCompareReportQtys* b) {
  const auto* ra = a->GetFirstRecord();
  const auto* rb = b->GetFirstRecord();
  if (!ra || !rb) return GroupSign(ra ? 0 : 1, rb ? 0 : 1);
  // The sort numbers decide first, side A before side B, and the names are compared only when both
  // are equal.
  if (int r = GroupSign(ra->Rec.SortNoA, rb->Rec.SortNoA)) return r;
  if (int r = GroupSign(ra->Rec.SortNoB, rb->Rec.SortNoB)) return r;
  return TORVAPQElementNameSort::CompareNamePairs(ra->Rec.ElementNameA, rb->Rec.ElementNameA,
                                                  ra->Rec.ElementNameB, rb->Rec.ElementNameB);
}

int CompareEDOGroupsDefault(const TVPQEDOCompareReportQtys* a, const TVPQEDOCompareReportQtys* b) {
  const auto* ra = a->GetFirstRecord();
  const auto* rb = b->GetFirstRecord();
  if (!ra || !rb) return GroupSign(ra ? 0 : 1, rb ? 0 : 1);
  const auto& x = ra->Rec;
  const auto& y = rb->Rec;
  // Unlike the element-type order, this goes by the plain type id and not by the display rank.
  if (int r = GroupSign(x.ElementTypeID, y.ElementTypeID)) return r;
  if (int r = GroupSign(x.FloorID, y.FloorID)) return r;
  if (int r = GroupSign(x.SortNoA, y.SortNoA)) return r;
  if (int r = GroupSign(x.SortNoB, y.SortNoB)) return r;
  if (int r = TORVAPQElementNameSort::CompareNamePairs(x.ElementNameA, y.ElementNameA,
                                                       x.ElementNameB, y.ElementNameB))
    return r;
  // The id texts come last and separate groups that agree in type, floor, sort numbers and names.
  if (int r = x.EDOIDsA.compare(y.EDOIDsA)) return r < 0 ? -1 : 1;
  const int r = x.EDOIDsB.compare(y.EDOIDsB);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CompareElementGroupsByName(const TVPQElementCompareReportQtys* a,
                               const TVPQElementCompareReportQtys* b) {
  const auto* ra = a->GetFirstRecord();
  const auto* rb = b->GetFirstRecord();
  // A group without records gets two empty names and falls into class 2.
  const std::string_view a1 = ra ? ra->Rec.ElementNameA.str() : std::string_view();
  const std::string_view b1 = ra ? ra->Rec.ElementNameB.str() : std::string_view();
  const std::string_view a2 = rb ? rb->Rec.ElementNameA.str() : std::string_view();
  const std::string_view b2 = rb ? rb->Rec.ElementNameB.str() : std::string_view();
  // Classes: 0 both names, 1 audit name only, 2 no name at all, 3 submitted name only.
  auto cls = [](std::string_view an, std::string_view bn) {
    if (!an.empty()) return bn.empty() ? 1 : 0;
    return bn.empty() ? 2 : 3;
  };
  const int c1 = cls(a1, b1), c2 = cls(a2, b2);
  // The class outranks the names, so a group with both names comes before one with just an audit
  // name, whatever the names are.
  if (c1 != c2) return c1 < c2 ? -1 : 1;
  if (c1 == 0) {
    if (int r = CompareName(a1, a2)) return r;
    return CompareName(b1, b2);
  }
  if (c1 == 1) return CompareName(a1, a2);
  // Serves classes 2 and 3. In class 2 both names are empty, so the groups compare as equal.
  return CompareName(b1, b2);
}

int CompareGroupOrderTexts(const std::vector<std::string>& orderTexts, std::size_t index1,
                           std::size_t index2) {
  // The texts are compared as numbers, so "10" comes after "9", and a text that is no number
  // counts as 0. An index past the end makes at() throw.
  return GroupSign(base::StrToIntDef(orderTexts.at(index1), 0),
                   base::StrToIntDef(orderTexts.at(index2), 0));
}

}  // namespace vpq::results
