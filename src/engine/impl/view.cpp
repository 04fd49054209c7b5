// Views: membership, order and notifications.

#include <algorithm>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/impl/view_impl.h"

namespace zeb::detail {

// The new view is empty and has not been added to the table. Conditions, filter and order go in
// first, then Fill, then FTable->AddView, as SubView does. The view must already be owned by a
// shared_ptr when Fill or Changed runs, because both can call shared_from_this.
TView::TView(std::shared_ptr<TTable> table, bool isStatic)
    : FTable(std::move(table)), FStatic(isStatic) {}

// A table without a model has no bracket to wait for, so its views notify at once.
bool TView::Hold() const {
  TModel* model = FTable->ModelImpl();
  return model && model->Holding();
}

// Every notification except those of FlushDirty goes through here. While the model holds, the
// specific call is dropped and the view is marked once; FlushDirty later reports one general
// change instead.
void TView::Changed(const std::function<void(IZEBViewObserver&)>& notify) {
  if (Hold()) {
    // The flag keeps the view from being queued with the model again on each further change in the
    // same bracket.
    if (!FDirty) {
      FDirty = true;
      FTable->ModelImpl()->MarkViewDirty(shared_from_this());
    }
    return;
  }
  // The bracket is over but this view has not been flushed yet. The coming FlushDirty covers this
  // change too, so a single event now would arrive before the changes that led up to it.
  if (FDirty) return;
  // A callback may register or unregister observers, which would invalidate iterators into
  // FObservers. The loop runs over a copy and asks IsRegistered before each call, so an observer
  // removed by an earlier one is skipped.
  auto observers = FObservers;
  for (IZEBViewObserver* observer : observers) {
    if (IsRegistered(observer)) notify(*observer);
  }
}

void TView::NoteInsert(std::uint32_t slot) {
  if (!Hold()) return;
  // Only the last insert of a bracket is kept; an earlier one is overwritten. The generation is
  // stored with the slot so that FlushDirty can tell this row from a later one using the same
  // slot.
  FHeldInsert = slot;
  FHeldInsertGen = FTable->Gen(slot);
}

void TView::FlushDirty() {
  if (!FDirty) return;
  // Cleared before the observers are called, because Changed stays silent while FDirty is set and
  // a change made inside a callback would be lost.
  FDirty = false;
  int inserted = -1;
  // The row may have been deleted again within the bracket, or its slot reused. Then inserted
  // stays -1 and only RecordsChanged goes out. A row that is alive but has left the view gives -1
  // from Find as well.
  if (FHeldInsert != kNoSlot && FTable->SlotAlive(FHeldInsert, FHeldInsertGen)) {
    inserted = Find(FHeldInsert);
  }
  FHeldInsert = kNoSlot;
  auto observers = FObservers;
  for (IZEBViewObserver* o : observers) {
    // All observers are told of the start before one of them hears of a change, and of the end
    // only after the last change.
    if (IsRegistered(o)) o->BeginUpdate();
  }
  for (IZEBViewObserver* o : observers) {
    if (IsRegistered(o)) o->RecordsChanged();
  }
  if (inserted >= 0) {
    for (IZEBViewObserver* o : observers) {
      if (IsRegistered(o)) o->RecordInserted(*this, inserted);
    }
  }
  for (IZEBViewObserver* o : observers) {
    if (IsRegistered(o)) o->EndUpdate();
  }
}

bool TView::Accepts(std::uint32_t slot) const {
  bool filtered = FFiltered && FFilterPredicate;
  // With no active filter and no conditions every row belongs, so no handle is made.
  if (!filtered && FConditions.empty()) return true;
  // Compiled filters test the slot; a record handle is made only for other predicates.
  std::shared_ptr<TRecord> record;
  auto test = [&](const TZEBRecordPredicate& predicate) {
    if (const TSlotFilter* fast = SlotFilterOf(predicate)) return fast->Test(*FTable, slot);
    if (!record) record = FTable->Handle(slot);
    return predicate(*record);
  };
  // The filter and all conditions must hold. Null conditions are skipped, and the first refusal
  // ends the test.
  if (filtered && !test(FFilterPredicate)) return false;
  for (auto& condition : FConditions) {
    if (condition && !test(condition)) return false;
  }
  return true;
}

int TView::Compare(std::uint32_t a, std::uint32_t b) const {
  // A compare function replaces the sort keys altogether. SortBy and Sort each clear what the
  // other set, so only one of them is in force.
  if (FCompare) {
    auto ra = FTable->Handle(a);
    auto rb = FTable->Handle(b);
    return FCompare(*ra, *rb);
  }
  // The first key that differs decides. Tags 3 and 7 give -1 on an ascending key and 1 on a
  // descending one; 0 means that all keys are equal, and the callers then go by table position.
  for (const TSortKey& key : FSortKeys) {
    int c;
    if (key.Field < 0) {
      std::int64_t ta = FTable->TagOf(a), tb = FTable->TagOf(b);
      c = ta < tb ? -1 : ta > tb ? 1 : 0;
    } else {
      c = FTable->GetValue(a, key.Field).Compare(FTable->GetValue(b, key.Field));
    }
    if (c != 0) return key.Descending ? -c : c;
  }
  return 0;
}

void TView::SortSlots() {
  // In table order the position alone decides, and positions are distinct, so no values have to be
  // read.
  if (InTableOrder()) {
    std::sort(FSlots.begin(), FSlots.end(), [this](std::uint32_t a, std::uint32_t b) {
      return FTable->PosOf(a) < FTable->PosOf(b);
    });
    return;
  }
  // Ties keep table order.
  std::sort(FSlots.begin(), FSlots.end(), [this](std::uint32_t a, std::uint32_t b) {
    int c = Compare(a, b);
    return c != 0 ? c < 0 : FTable->PosOf(a) < FTable->PosOf(b);
  });
}

// Binary search for the index where the slot belongs. FSlots must already be in the view's order,
// and in a sorted view the slot itself must not be in it with changed values. With rows at table
// positions 2, 5 and 9, position 6 gives index 2.
int TView::PlaceOf(std::uint32_t slot) const {
  if (InTableOrder()) {
    // lower_bound gives a row that is already a member its own index, which is what Find relies
    // on. Position 5 among 2, 5 and 9 gives 1.
    int pos = FTable->PosOf(slot);
    return static_cast<int>(
        std::lower_bound(FSlots.begin(), FSlots.end(), pos,
                         [this](std::uint32_t s, int p) { return FTable->PosOf(s) < p; }) -
        FSlots.begin());
  }
  return static_cast<int>(std::upper_bound(FSlots.begin(), FSlots.end(), slot,
                                           [this](std::uint32_t s, std::uint32_t other) {
                                             int c = Compare(s, other);
                                             return c != 0
                                                        ? c < 0
                                                        : FTable->PosOf(s) < FTable->PosOf(other);
                                           }) -
                          FSlots.begin());
}

// Index of the slot in the view, or -1. The binary search is used only in table order and only for
// a row that still has a position. A sorted view is scanned, since the row's values may have
// changed after it was placed.
int TView::Find(std::uint32_t slot) const {
  if (InTableOrder() && FTable->PosOf(slot) >= 0) {
    int i = PlaceOf(slot);
    if (i < Count() && FSlots[i] == slot) return i;
  }
  auto it = std::find(FSlots.begin(), FSlots.end(), slot);
  return it == FSlots.end() ? -1 : static_cast<int>(it - FSlots.begin());
}

void TView::WatchReads() {
  FReads.clear();
  // A static view keeps its membership, so it has nothing to watch for.
  if (FStatic) return;
  auto collect = [&](const TZEBRecordPredicate& predicate) {
    // Only compiled filters can name what they read. Another kind of predicate adds no watch, so a
    // change in a different table does not re-test it.
    const TSlotFilter* fast = predicate ? SlotFilterOf(predicate) : nullptr;
    const std::vector<TTableRead>* reads = fast ? fast->Reads() : nullptr;
    if (!reads) return;
    for (const TTableRead& read : *reads) {
      // A read of the row's own fields is covered by OnFieldChanged. Reads of this table through a
      // reference or over all rows are still watched, because they make one row depend on others.
      if (read.Table == FTable && read.Chain.empty() && !read.AllRows) continue;
      FReads.push_back(read);
      read.Table->AddWatcher(shared_from_this());
    }
  };
  if (FFiltered) collect(FFilterPredicate);
  for (auto& condition : FConditions) collect(condition);
}

// Rebuilds membership and order from the table without notifying; the callers do that. The watches
// are renewed first because the filter or conditions may have changed since the last fill.
void TView::Fill() {
  WatchReads();
  FSlots.clear();
  // Only the active filter is asked for candidates. The conditions are applied afterwards by
  // Accepts, which tests each candidate in full.
  const TSlotFilter* fast =
      FFiltered && FFilterPredicate ? SlotFilterOf(FFilterPredicate) : nullptr;
  std::vector<std::uint32_t> candidates;
  if (fast && fast->Candidates(*FTable, candidates)) {
    // An index names the only rows that can match (in table order).
    for (std::uint32_t slot : candidates) {
      if (Accepts(slot)) FSlots.push_back(slot);
    }
    // Both paths collect rows in table order, so sorting is needed only for a view with its own
    // order.
    if (!InTableOrder()) SortSlots();
    return;
  }
  for (int i = 0; i < FTable->Count(); ++i) {
    std::uint32_t slot = FTable->SlotAt(i);
    if (Accepts(slot)) FSlots.push_back(slot);
  }
  if (!InTableOrder()) SortSlots();
}

// Stores the text and its compiled form without refilling, for use before the first Fill.
void TView::SetFilterRaw(const std::string& filter, TZEBRecordPredicate compiled) {
  FFilter = filter;
  FFilterPredicate = std::move(compiled);
}

std::shared_ptr<IZEBRecord> TView::Item(int index) const {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  return FTable->Handle(FSlots[index]);
}

// Gives -1 for a record of another implementation, of another table, or already deleted.
int TView::IndexOf(const IZEBRecord& record) const {
  auto* rec = dynamic_cast<const TRecord*>(&record);
  if (!rec || rec->TablePtr() != FTable || rec->IsDeleted()) return -1;
  return Find(rec->RawSlot());
}

std::shared_ptr<IZEBRecord> TView::Insert(int index, std::shared_ptr<IZEBRecord> record) {
  auto rec = std::dynamic_pointer_cast<TRecord>(record);
  if (!rec || rec->TablePtr() != FTable) {
    throw EZEBTableException(base::Format("记录不属于表[%s]", {FTable->Name()}), -1);
  }
  // A detached record is appended to the table first, since only then does it have a slot.
  if (rec->IsDetached()) {
    // A table-ordered view places the row at the table position matching the view index.
    int tableIndex = -1;
    // With view rows at table positions 2, 5 and 9, index 1 passes table position 5. A sorted view
    // or an index outside the rows passes -1, as there is no matching position.
    if (InTableOrder() && index >= 0 && index < Count()) tableIndex = FTable->PosOf(FSlots[index]);
    FTable->Append(rec, tableIndex);
  }
  std::uint32_t slot = rec->Slot();
  // The row may have been a member already or have joined during Append. Checking here keeps a
  // slot from being entered twice.
  if (Find(slot) < 0) {
    // A row the view's conditions refuse still joins it, as a selection entry.
    int place = PlaceOf(slot);
    FSlots.insert(FSlots.begin() + place, slot);
    NoteInsert(slot);
    Changed([&](IZEBViewObserver& o) { o.RecordInserted(*this, place); });
  }
  return rec;
}

// Deletes the row from the table itself; the view's entry is left to OnDeleting.
void TView::DeleteAt(int index) {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  FTable->DeleteSlot(FSlots[index]);
}

// Takes the row out of this view only. It stays in the table, so the next Fill of a live view
// brings it back if the conditions still accept it.
void TView::RemoveAt(int index) {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  FSlots.erase(FSlots.begin() + index);
  Changed([&](IZEBViewObserver& o) { o.RecordDeleted(index); });
}

// Scans in view order and gives the first match, so it works whatever the sort order. An unknown
// field raises, while a missing value gives -1.
int TView::Locate(std::string_view fieldName, const base::Variant& value, TZEBLocateOption) const {
  int field = FTable->SchemaImpl().IndexOf(fieldName);
  if (field < 0) RaiseNoField(fieldName);
  for (int i = 0; i < Count(); ++i) {
    if (FTable->CellEquals(FSlots[i], field, value)) return i;
  }
  return -1;
}

// Binary search on the first sort key. It gives -1 when the view is in table order, sorted by a
// compare function, or led by the record tag.
int TView::FindFirst(const base::Variant& value) const {
  if (FSortKeys.empty() || FSortKeys.front().Field < 0 || FCompare) return -1;
  const TSortKey& key = FSortKeys.front();
  auto cmp = [&](std::uint32_t slot) {
    int c = FTable->GetValue(slot, key.Field).Compare(value);
    return key.Descending ? -c : c;
  };
  // Narrows down to the first row not before the value. For 1, 3, 3, 7 and value 3, mid goes 2, 1,
  // 0 and lo ends at 1, the first of the equal rows.
  int lo = 0, hi = Count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (cmp(FSlots[mid]) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < Count() && cmp(FSlots[lo]) == 0 ? lo : -1;
}

void TView::SetFilter(const std::string& filter) {
  // Compiled before anything is stored, so if compiling throws, the old filter and its text
  // remain.
  FFilterPredicate = FTable->CompileFilter(filter);
  FFilter = filter;
  Refresh();
}

// Replaces the whole condition list, including conditions passed in through AddCondition. A null
// predicate leaves only the filter.
void TView::SetPredicate(TZEBRecordPredicate predicate) {
  FConditions.clear();
  if (predicate) FConditions.push_back(std::move(predicate));
  Refresh();
}

void TView::SetFiltered(bool filtered) {
  if (FFiltered == filtered) return;
  FFiltered = filtered;
  Refresh();
}

void TView::SortBy(std::string_view fieldNames) {
  // Collected apart from FSortKeys so that an unknown field raises before the current order is
  // touched. "Name desc;@Tag" gives the field of Name descending, then -1 ascending for the tag.
  std::vector<TSortKey> keys;
  for (auto& part : base::SplitString(fieldNames, ';')) {
    std::string name = base::Trim(part);
    if (name.empty()) continue;
    bool descending = false;
    auto blank = name.find(' ');
    if (blank != std::string::npos) {
      // Everything after the first blank is taken as the direction; a word other than desc leaves
      // the key ascending.
      descending = SameName(base::Trim(name.substr(blank + 1)), "desc");
      name = base::Trim(name.substr(0, blank));
    }
    int field = -1;
    if (!SameName(name, "@Tag")) {
      field = FTable->SchemaImpl().IndexOf(name);
      if (field < 0) RaiseNoField(name);
    }
    keys.push_back({field, descending});
  }
  FSortKeys = std::move(keys);
  FCompare = nullptr;
  FOrderText = std::string(fieldNames);
  SortSlots();
  Changed([](IZEBViewObserver& o) { o.ViewChanged(0); });
}

// A null compare function puts the view back in table order, because the sort keys are cleared as
// well.
void TView::Sort(TZEBRecordCompare compare) {
  FSortKeys.clear();
  FCompare = std::move(compare);
  FOrderText.clear();
  SortSlots();
  Changed([](IZEBViewObserver& o) { o.ViewChanged(0); });
}

std::shared_ptr<IZEBView> TView::SubView(const std::string& filter,
                                         TZEBRecordPredicate predicate) const {
  auto view = std::make_shared<TView>(FTable, FStatic);
  // The sub-view meets this view's conditions and its own.
  auto parentFilter = FFiltered ? FFilterPredicate : nullptr;
  if (parentFilter) view->AddCondition(parentFilter);
  for (auto& condition : FConditions) view->AddCondition(condition);
  if (predicate) view->AddCondition(std::move(predicate));
  view->SetFilterRaw(filter, FTable->CompileFilter(filter));
  view->FSortKeys = FSortKeys;
  view->FCompare = FCompare;
  view->FOrderText = FOrderText;
  // A static parent may differ from what the table would give today, so the sub-view picks from
  // the parent's rows and keeps their order.
  if (FStatic) {
    view->FSlots.clear();
    for (std::uint32_t slot : FSlots) {
      if (view->Accepts(slot)) view->FSlots.push_back(slot);
    }
  } else {
    view->Fill();
  }
  FTable->AddView(view);
  return view;
}

std::shared_ptr<IZEBView> TView::DerivedView() const {
  return FTable->View("", nullptr, {});
}

// A live view is filled anew. A static one only drops rows that no longer have a table position
// and sorts again; its remaining rows are not tested against the conditions.
void TView::Refresh() {
  if (FStatic) {
    std::erase_if(FSlots, [this](std::uint32_t slot) { return FTable->PosOf(slot) < 0; });
    if (!InTableOrder()) SortSlots();
  } else {
    Fill();
  }
  Changed([](IZEBViewObserver& o) { o.ViewChanged(0); });
}

std::shared_ptr<IZEBRecordList> TView::ToRecordList() const {
  std::vector<std::shared_ptr<IZEBRecord>> items;
  items.reserve(FSlots.size());
  for (std::uint32_t slot : FSlots) items.push_back(FTable->Handle(slot));
  return std::make_shared<TZEBRecordList>(std::move(items));
}

// Null and repeated registrations are ignored. The pointers are not owned, so an observer must
// unregister before it is destroyed.
void TView::RegisterObserver(IZEBViewObserver* observer) {
  if (observer && !IsRegistered(observer)) FObservers.push_back(observer);
}

void TView::UnregisterObserver(IZEBViewObserver* observer) {
  std::erase(FObservers, observer);
}

bool TView::IsRegistered(const IZEBViewObserver* observer) const {
  return std::find(FObservers.begin(), FObservers.end(), observer) != FObservers.end();
}

// ---- from the table
// -------------------------------------------------------------------------------

void TView::OnInserted(std::uint32_t slot) {
  if (FStatic || !Accepts(slot)) return;
  int place = PlaceOf(slot);
  FSlots.insert(FSlots.begin() + place, slot);
  NoteInsert(slot);
  Changed([&](IZEBViewObserver& o) { o.RecordInserted(*this, place); });
}

// The index is taken before the entry is erased, as observers are told where the row was.
void TView::OnDeleting(std::uint32_t slot) {
  int index = Find(slot);
  if (index < 0) return;
  FSlots.erase(FSlots.begin() + index);
  Changed([&](IZEBViewObserver& o) { o.RecordDeleted(index); });
}

void TView::OnFieldChanged(std::uint32_t slot, int field) {
  int index = Find(slot);
  // A row in a static view stays whatever its values, and one outside stays out. In a live view
  // the four combinations of index and accepted mean leave out, remove, add, or report the change.
  bool accepted = FStatic ? index >= 0 : Accepts(slot);
  if (index < 0 && !accepted) return;
  if (index >= 0 && !accepted) {
    FSlots.erase(FSlots.begin() + index);
    Changed([&](IZEBViewObserver& o) { o.RecordDeleted(index); });
    return;
  }
  if (index < 0) {
    int place = PlaceOf(slot);
    FSlots.insert(FSlots.begin() + place, slot);
    Changed([&](IZEBViewObserver& o) { o.RecordInserted(*this, place); });
    return;
  }
  if (!InTableOrder()) {
    // The row may have moved in a sorted view.
    FSlots.erase(FSlots.begin() + index);
    index = PlaceOf(slot);
    FSlots.insert(FSlots.begin() + index, slot);
  }
  // While notifications are held the callback would not be called, so the empty one only marks the
  // view and saves making the handles.
  if (Hold()) {
    Changed([](IZEBViewObserver&) {});
    return;
  }
  auto record = FTable->Handle(slot);
  auto handle = record->Field(field);
  Changed([&](IZEBViewObserver& o) { o.FieldChanged(index, *handle); });
}

void TView::Recheck(std::uint32_t slot) {
  // The row has left the table; removing it from the view is the work of OnDeleting.
  if (FTable->PosOf(slot) < 0) return;
  int index = Find(slot);
  bool accepted = Accepts(slot);
  // Nothing to do when membership already agrees with the conditions, which also makes repeated
  // calls for the same row harmless.
  if (accepted == (index >= 0)) return;
  if (index >= 0) {
    FSlots.erase(FSlots.begin() + index);
    Changed([&](IZEBViewObserver& o) { o.RecordDeleted(index); });
  } else {
    int place = PlaceOf(slot);
    FSlots.insert(FSlots.begin() + place, slot);
    Changed([&](IZEBViewObserver& o) { o.RecordInserted(*this, place); });
  }
}

void TView::RecheckAll() {
  // The old slots are kept for comparison, so that observers hear nothing when the refill gives
  // the same rows in the same order.
  std::vector<std::uint32_t> before = FSlots;
  Fill();
  if (before != FSlots) Changed([](IZEBViewObserver& o) { o.RecordsChanged(); });
}

// Collects the rows of this view that may be affected by a change in a table the filter reads,
// then re-tests them. A negative field matches every read of that table, and kNoSlot stands for
// removed rows.
void TView::OnReadChanged(const TTable& table, std::uint32_t slot, int field) {
  if (FStatic) return;
  // Reads of a previous filter may still be registered: only the current ones count.
  bool all = false;
  std::vector<std::uint32_t> rows;
  for (const TTableRead& read : FReads) {
    if (read.Table.get() != &table) continue;
    if (field >= 0 && read.Field != field) continue;
    if (slot == kNoSlot) {
      // Rows were removed: what OnReadDeleting found, or everything when it heard nothing.
      all = !FDeletePending || FDeleteRefill;
      if (!all) rows = FDeleteRows;
      break;
    }
    // A read over all rows can change the result for every row of the view, so tracing single rows
    // is pointless.
    if (read.AllRows) {
      all = true;
      break;
    }
    // A changed or new row: the rows reaching it through the keys.
    if (read.Chain.empty()) continue;
    auto reached = RowsReaching(table, slot, read.Chain);
    rows.insert(rows.end(), reached.begin(), reached.end());
  }
  // The notes of OnReadDeleting serve one removal only; left in place they would be mixed into the
  // next one.
  if (slot == kNoSlot) {
    FDeletePending = FDeleteRefill = false;
    FDeleteRows.clear();
  }
  if (all) {
    RecheckAll();
    return;
  }
  // A row reached by several reads appears more than once; its second Recheck finds nothing to
  // change.
  for (std::uint32_t row : rows) Recheck(row);
}

// Runs while the row still exists, because RowsReaching starts from it. The rows found wait in
// FDeleteRows until OnReadChanged is called with kNoSlot.
void TView::OnReadDeleting(const TTable& table, std::uint32_t slot) {
  if (FStatic) return;
  for (const TTableRead& read : FReads) {
    if (read.Table.get() != &table) continue;
    FDeletePending = true;
    // Without a chain of keys the affected rows cannot be traced, so a full recheck is noted
    // instead.
    if (read.AllRows || read.Chain.empty()) {
      FDeleteRefill = true;
    } else {
      auto reached = RowsReaching(table, slot, read.Chain);
      FDeleteRows.insert(FDeleteRows.end(), reached.begin(), reached.end());
    }
  }
}

void TView::OnReordered() {
  // A sorted view breaks ties by table order, so a reordered table can reorder its equal rows
  // too; left alone, they would stay as they were while new rows are placed by the new order.
  std::vector<std::uint32_t> before = FSlots;
  SortSlots();
  // A table-ordered view reports even when its own rows kept their order; a sorted one reports
  // only a real difference.
  if (InTableOrder() || before != FSlots) Changed([](IZEBViewObserver& o) { o.ViewChanged(0); });
}

// Unlike RecheckAll, this notifies even when the slots come out the same, as the values behind
// them may differ.
void TView::OnReset() {
  if (FStatic) {
    std::erase_if(FSlots, [this](std::uint32_t slot) { return FTable->PosOf(slot) < 0; });
  } else {
    Fill();
  }
  Changed([](IZEBViewObserver& o) { o.RecordsChanged(); });
}

}  // namespace zeb::detail
