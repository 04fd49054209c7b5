#pragma once

// Views: ordered, filtered windows on one table, kept current as the table changes, and the
// observers that hear about it.
//
// A live view re-evaluates membership when a record is inserted, deleted or changed; a
// static view keeps the rows it had when it was made (deleted rows drop out). View order is
// table order unless the view is sorted; a sorted view keeps its order as rows change.
//
// Notifications, in the order the changes happen:
//   insert of a row the view takes      RecordInserted(view, index in view)
//   change of a field of a row in view  FieldChanged(index in view, field)
//                                       (a row that enters or leaves the view through the
//                                       change gives RecordInserted / RecordDeleted instead)
//   delete of a row in view             RecordDeleted(former index)
//   sort, filter change, Refresh        ViewChanged(0)
// Inside a change bracket, transaction or undo/redo of a command, a view sends nothing
// until the outermost bracket ends; a view that changed then sends BeginUpdate,
// RecordsChanged, EndUpdate, so observers rebuild once and no observer is called while the
// bracket's owner (say, a worker thread) is still changing the model.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "engine/engine_types.h"

namespace zeb {

class IZEBViewObserver {
 public:
  virtual ~IZEBViewObserver() = default;

  virtual void RecordInserted(IZEBView& /*view*/, int /*index*/) {}
  virtual void RecordsChanged() {}
  virtual void RecordDeleted(int /*index*/) {}
  virtual void FieldChanged(int /*index*/, IZEBField& /*field*/) {}
  virtual void ViewChanged(int /*kind*/) {}
  virtual void ViewNotice() {}
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
};

// How Locate chooses among several matches.
enum class TZEBLocateOption : std::uint8_t {
  FirstInOrder = 0,  // the first match in view order
  Any = 2            // any match (fastest)
};

class IZEBView {
 public:
  virtual ~IZEBView() = default;

  virtual std::shared_ptr<IZEBTable> Table() const = 0;
  virtual const std::string& Name() const = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual bool IsStatic() const = 0;

  virtual int Count() const = 0;
  virtual std::shared_ptr<IZEBRecord> Item(int index) const = 0;
  // -1 when absent.
  virtual int IndexOf(const IZEBRecord& record) const = 0;

  // A new detached record of the view's table.
  virtual std::shared_ptr<IZEBRecord> NewRecord() const = 0;
  // Stores a detached record in the table (or takes a stored one) and places it in the view
  // at index (-1 appends; a sorted view places it by its order). Returns the stored record.
  virtual std::shared_ptr<IZEBRecord> Insert(int index, std::shared_ptr<IZEBRecord> record) = 0;
  // Deletes the row at index from the table.
  virtual void DeleteAt(int index) = 0;
  // Removes the entry at index from the view only (a selection); the row stays.
  virtual void RemoveAt(int index) = 0;

  // Index of a record whose field equals value, -1 when none.
  virtual int Locate(std::string_view fieldName, const base::Variant& value,
                     TZEBLocateOption option = TZEBLocateOption::FirstInOrder) const = 0;
  // In a view sorted by a field: the first position whose first sort field equals value,
  // by binary search; -1 when absent or the view is not sorted by a field.
  virtual int FindFirst(const base::Variant& value) const = 0;

  // Filter text (compiled by the model's expression engine) and the row-accept hook.
  virtual const std::string& Filter() const = 0;
  virtual void SetFilter(const std::string& filter) = 0;
  virtual void SetPredicate(TZEBRecordPredicate predicate) = 0;
  virtual bool Filtered() const = 0;
  virtual void SetFiltered(bool filtered) = 0;

  // Orders by ";"-separated field names; a name may be "@Tag" (the record tag) and may end
  // with " desc". An empty text returns to table order.
  virtual void SortBy(std::string_view fieldNames) = 0;
  virtual const std::string& OrderText() const = 0;
  virtual void Sort(TZEBRecordCompare compare) = 0;

  // A new live view over this view's rows that also meets filter / predicate.
  virtual std::shared_ptr<IZEBView> SubView(const std::string& filter,
                                            TZEBRecordPredicate predicate = nullptr) const = 0;
  // A new live view of the whole table, unfiltered and in table order.
  virtual std::shared_ptr<IZEBView> DerivedView() const = 0;
  // Re-evaluates membership (live views) and order; static views drop deleted rows.
  virtual void Refresh() = 0;
  virtual std::shared_ptr<IZEBRecordList> ToRecordList() const = 0;

  // Observers are owned elsewhere and must unregister before they go away.
  virtual void RegisterObserver(IZEBViewObserver* observer) = 0;
  virtual void UnregisterObserver(IZEBViewObserver* observer) = 0;
  virtual bool IsRegistered(const IZEBViewObserver* observer) const = 0;
};

}  // namespace zeb
