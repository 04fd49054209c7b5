#pragma once

// The classification terms and output quantities of one element type, as the settings dialog
// of the quantity window edits them: the rows of QtyGroupSetting (terms in table order, each
// with its size ranges in QtyRangeSettings) and ShowQtySetting (the quantities to output).
// The rows are edited in place, in memory: every change is kept as an operation so that
// Cancel can undo it, and closing either way drops the model's captured command, so the edits
// are never an undo step of the takeoff project (nor saved by anything here).

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zeb {
class IZEBDatabase;
class IZEBRecord;
class IZEBView;
}  // namespace zeb

namespace lur {

class TMyOperation {
 public:
  virtual ~TMyOperation() = default;
  virtual void Undo() {}
};

// Two classification rows swapped by a move; undoing swaps them back.
class TMoveOperation : public TMyOperation {
 public:
  TMoveOperation(std::shared_ptr<zeb::IZEBRecord> row1, std::shared_ptr<zeb::IZEBRecord> row2,
                 std::shared_ptr<zeb::IZEBDatabase> database)
      : Row1(std::move(row1)), Row2(std::move(row2)), Database(std::move(database)) {}
  void Undo() override;

  std::shared_ptr<zeb::IZEBRecord> Row1, Row2;
  std::shared_ptr<zeb::IZEBDatabase> Database;
};

// The flag a row had when the dialog loaded.
class TCheckOperation : public TMyOperation {
 public:
  TCheckOperation(std::shared_ptr<zeb::IZEBRecord> row, bool oldValue)
      : Row(std::move(row)), OldValue(oldValue) {}
  void Undo() override;

  std::shared_ptr<zeb::IZEBRecord> Row;
  bool OldValue;
  std::string FieldName = "UsedFlag";
};

// Exchanges the terms of two QtyGroupSetting rows (term, field, flags) and their size ranges;
// the row ids stay.
void SwapQtyGroupSettings(zeb::IZEBDatabase& database, zeb::IZEBRecord& row1,
                          zeb::IZEBRecord& row2);

// The element types whose settings the dialog lists: the type itself and, for a type built
// from units, the types of its units (ids above 255 left out).
std::set<std::int32_t> QueryConditionEntTypes(zeb::IZEBDatabase& database, std::int32_t entType);

// The display unit of a term's property for the type, "" when it has none; the dialog asks it
// when opening the size ranges ("mm" then).
using TQueryConditionUnitLookup =
    std::function<std::string(std::int32_t elementType, const std::string& fieldName)>;

class TQueryConditionSettings {
 public:
  // Tree check states, as the quantity tree shows them.
  enum : int { kUnchecked = 0, kChecked = 1, kGrayed = 2 };

  TQueryConditionSettings(std::int32_t entType, std::int32_t showQtyType, bool billQtys,
                          std::shared_ptr<zeb::IZEBDatabase> database);
  ~TQueryConditionSettings();
  TQueryConditionSettings(const TQueryConditionSettings&) = delete;
  TQueryConditionSettings& operator=(const TQueryConditionSettings&) = delete;

  // Reads the rows; withGroups false leaves the terms out (their grid cannot be laid out).
  void Load(bool withGroups);

  std::int32_t EntType() const { return FEntType; }
  const std::set<std::int32_t>& EntTypes() const { return FEntTypes; }
  const std::shared_ptr<zeb::IZEBDatabase>& Database() const { return FDatabase; }

  // The terms in view order (nil before Load or without terms).
  const std::shared_ptr<zeb::IZEBView>& GroupView() const { return FGroupView; }
  int GroupCount() const;
  std::shared_ptr<zeb::IZEBRecord> GroupRow(int index) const;

  void SetGroupUsed(int index, bool used);
  // Moves the term at index one place; false when it cannot move. The moved term's index
  // afterwards is index - 1 or index + 1.
  bool MoveUp(int index);
  bool MoveDown(int index);
  bool CanMoveUp(int current) const;
  bool CanMoveDown(int current) const;
  // Whether the size ranges can be edited with the term at current: only the first term that
  // has ranges, and only while it is used.
  bool CanSetRange(int current) const;
  // The unit of the ranges of the term at index: lookup's unit, "mm" when none.
  std::string RangeUnit(int index, const TQueryConditionUnitLookup& lookup) const;

  // The quantities in view order, with the captions of the quantities they name.
  int QtyCount() const { return static_cast<int>(FQtyRows.size()); }
  const std::shared_ptr<zeb::IZEBRecord>& QtyRow(int index) const { return FQtyRows.at(index); }
  std::string QtyCaption(int index) const;
  bool QtyUsed(int index) const;
  void SetQtyUsed(int index, bool used);
  void SetAllQtyUsed(bool used);
  // The state of the tree's root: ticked when every quantity is used, grayed when some are,
  // unticked when none or none listed.
  int RootState() const;
  // OK needs one ticked node, or a tree of the root alone.
  bool OkEnabled() const;

  // Undoes every operation, the last first: the moves back, then each flag as loaded.
  void Cancel();
  // Drops what the model captured of the edits, so they never become an undo step.
  void DropPendingCommand();

  int OperationCount() const { return static_cast<int>(FOperations.size()); }

 private:
  std::int32_t FEntType;
  std::int32_t FShowQtyType;
  bool FBillQtys;
  std::shared_ptr<zeb::IZEBDatabase> FDatabase;
  std::set<std::int32_t> FEntTypes;
  std::vector<std::unique_ptr<TMyOperation>> FOperations;
  std::shared_ptr<zeb::IZEBView> FGroupView;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FQtyRows;
};

}  // namespace lur
