#pragma once

// Live and static views of a table (see engine/view.h for the notification rules).

#include <memory>
#include <string>
#include <vector>

#include "engine/impl/core.h"

namespace zeb::detail {

class TView : public IZEBView, public std::enable_shared_from_this<TView> {
 public:
  TView(std::shared_ptr<TTable> table, bool isStatic);

  std::shared_ptr<IZEBTable> Table() const override { return FTable; }
  const std::string& Name() const override { return FName; }
  void SetName(const std::string& name) override { FName = name; }
  bool IsStatic() const override { return FStatic; }
  int Count() const override { return static_cast<int>(FSlots.size()); }
  std::shared_ptr<IZEBRecord> Item(int index) const override;
  int IndexOf(const IZEBRecord& record) const override;
  std::shared_ptr<IZEBRecord> NewRecord() const override { return FTable->NewRecord(); }
  std::shared_ptr<IZEBRecord> Insert(int index, std::shared_ptr<IZEBRecord> record) override;
  void DeleteAt(int index) override;
  void RemoveAt(int index) override;
  int Locate(std::string_view fieldName, const base::Variant& value,
             TZEBLocateOption option) const override;
  int FindFirst(const base::Variant& value) const override;
  const std::string& Filter() const override { return FFilter; }
  void SetFilter(const std::string& filter) override;
  void SetPredicate(TZEBRecordPredicate predicate) override;
  bool Filtered() const override { return FFiltered; }
  void SetFiltered(bool filtered) override;
  void SortBy(std::string_view fieldNames) override;
  const std::string& OrderText() const override { return FOrderText; }
  void Sort(TZEBRecordCompare compare) override;
  std::shared_ptr<IZEBView> SubView(const std::string& filter,
                                    TZEBRecordPredicate predicate) const override;
  std::shared_ptr<IZEBView> DerivedView() const override;
  void Refresh() override;
  std::shared_ptr<IZEBRecordList> ToRecordList() const override;
  void RegisterObserver(IZEBViewObserver* observer) override;
  void UnregisterObserver(IZEBViewObserver* observer) override;
  bool IsRegistered(const IZEBViewObserver* observer) const override;

  // Set-up before the first fill.
  void AddCondition(TZEBRecordPredicate predicate) { FConditions.push_back(std::move(predicate)); }
  void SetFilterRaw(const std::string& filter, TZEBRecordPredicate compiled);
  void Fill();

  // From the table.
  void OnInserted(std::uint32_t slot);
  void OnDeleting(std::uint32_t slot);
  void OnFieldChanged(std::uint32_t slot, int field);
  void OnReordered();
  void OnReset();
  // From a table the filter reads through a reference or a scan (see TTable::NotifyWatchers).
  void OnReadChanged(const TTable& table, std::uint32_t slot, int field);
  // Before a row of such a table goes: the rows reaching it are re-tested once it is gone.
  void OnReadDeleting(const TTable& table, std::uint32_t slot);
  // From the model at the end of a bracket.
  void FlushDirty();

 private:
  struct TSortKey {
    int Field = -1;  // -1: the record tag
    bool Descending = false;
  };

  bool Accepts(std::uint32_t slot) const;
  bool InTableOrder() const noexcept { return FSortKeys.empty() && !FCompare; }
  int Compare(std::uint32_t a, std::uint32_t b) const;
  int PlaceOf(std::uint32_t slot) const;
  int Find(std::uint32_t slot) const;
  void SortSlots();
  // Puts the row in or out of the view as the conditions now say.
  void Recheck(std::uint32_t slot);
  void RecheckAll();
  // Registers with the tables the conditions read apart from this table's own row.
  void WatchReads();
  void Changed(const std::function<void(IZEBViewObserver&)>& notify);
  bool Hold() const;

  std::shared_ptr<TTable> FTable;
  bool FStatic;
  std::string FName;
  std::string FFilter;
  TZEBRecordPredicate FFilterPredicate;
  TZEBRecordPredicate FAccept;
  std::vector<TZEBRecordPredicate> FConditions;
  bool FFiltered = true;
  std::string FOrderText;
  std::vector<TSortKey> FSortKeys;
  TZEBRecordCompare FCompare;
  std::vector<std::uint32_t> FSlots;
  std::vector<IZEBViewObserver*> FObservers;
  std::vector<TTableRead> FReads;
  // Rows to re-test after a row they reach was deleted (see OnReadDeleting).
  bool FDeletePending = false;
  bool FDeleteRefill = false;
  std::vector<std::uint32_t> FDeleteRows;
  // The last row inserted while notifications were held: it is announced after the
  // rebuild, so that it becomes current as an insert outside a bracket does.
  std::uint32_t FHeldInsert = kNoSlot;
  std::uint32_t FHeldInsertGen = 0;
  void NoteInsert(std::uint32_t slot);
  bool FDirty = false;
};

}  // namespace zeb::detail
