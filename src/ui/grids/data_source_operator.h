#pragma once

// Operators that change a data source's records where the user points in a grid: inserting
// one record at a row with a wished level, copying selected rows to the clipboard and pasting
// clipboard rows at a row. They read the data source's rows (view node, record and level per
// row) and place records into the engine views behind them; they draw nothing.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/grids/clipbrd_rule.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBView;
class TZEBDataSource;
class TZEBViewNode;
}  // namespace zeb

namespace grids {

// What may supply the data source of the operations and veto an insert (before and asSibling
// are 1 or -1).
class IZEBInsertChecker {
 public:
  virtual ~IZEBInsertChecker() = default;
  virtual zeb::TZEBDataSource* GetDataSource() = 0;
  virtual bool CheckInsert(zeb::IZEBView* view, int row, int before, int asSibling, int level) = 0;
};

class TZEBDataSourceOperator {
 public:
  TZEBDataSourceOperator() = default;
  virtual ~TZEBDataSourceOperator() = default;
  TZEBDataSourceOperator(const TZEBDataSourceOperator&) = delete;
  TZEBDataSourceOperator& operator=(const TZEBDataSourceOperator&) = delete;

  virtual void SetDataSource(zeb::TZEBDataSource* source);
  // The checker's data source when there is a checker, else the one set.
  zeb::TZEBDataSource* DataSource() const;
  void SetInsertChecker(IZEBInsertChecker* checker) { FInsertChecker = checker; }
  // Raises "行号 [%d] 非法".
  void CheckRow(int row) const;
  void CheckRows(const std::vector<int>& rows) const;
  const std::vector<std::shared_ptr<zeb::IZEBModel>>& Models() const { return FModels; }

  std::function<void(const std::shared_ptr<zeb::IZEBModel>& model)> OnAfterOperation;

 protected:
  void CollectModels();
  void DoAfterOperation();

  IZEBInsertChecker* FInsertChecker = nullptr;
  zeb::TZEBDataSource* FDataSource = nullptr;
  std::vector<std::shared_ptr<zeb::IZEBModel>> FModels;
};

class TZEBInsertOperator : public TZEBDataSourceOperator {
 public:
  // Empty when the insert is allowed, else the reason.
  std::string CheckInsert(const std::shared_ptr<zeb::IZEBView>& view, int row, int level,
                          bool before, bool asSibling);
  // Inserts record (a new record of view's table) where row, level and before say; row -1:
  // no reference row, level -1: no wish. Answers the stored record.
  std::shared_ptr<zeb::IZEBRecord> Insert(const std::shared_ptr<zeb::IZEBView>& view, int row,
                                          std::shared_ptr<zeb::IZEBRecord> record, bool before,
                                          bool asSibling, const std::string& orderFieldName,
                                          int level);

  std::function<void(const std::shared_ptr<zeb::IZEBRecord>& record, int rowNo)>
      OnBeforeInsertRecord;
  std::function<void(const std::shared_ptr<zeb::IZEBRecord>& record)> OnAfterInsertRecord;

 protected:
  // When set, the record goes right after this one (a paste's previous root: the rows are not
  // rebuilt while the paste runs), whatever the placement computed; keys are still taken from
  // the reference row.
  std::shared_ptr<zeb::IZEBRecord> FFollowRecord;

 private:
  struct TPlace;
  void Place(TPlace& place);
  void PlaceAtCurrentRow(TPlace& place);
  void PlaceInSameView(TPlace& place, int row, int level);
  void PlaceInDetailView(TPlace& place, int row);
  void PlaceInSiblingView(TPlace& place, int row);
  void PlaceInMasterView(TPlace& place, int row, int level);
  void InheritForeignKeys(TPlace& place);
};

class TZEBCopyOperator : public TZEBDataSourceOperator {
 public:
  explicit TZEBCopyOperator(IZEBClipboard* clipboard = nullptr) : FExecuter(clipboard) {}
  // Empty when the rows may be copied together, else the reason.
  std::string CheckCopy(const std::vector<int>& rows) const;
  bool CanCopy(const std::vector<int>& rows, TZEBClipbrdRule& rule);
  void Copy(const std::vector<int>& rows, TZEBClipbrdRule& rule, base::TStream* stream = nullptr);
  TZEBClipbrdExecuter& Executer() { return FExecuter; }

  std::function<void(const std::vector<int>& rows, TZEBClipbrdRule& rule, bool& canCopy)> OnCanCopy;

 private:
  TZEBClipbrdExecuter FExecuter;
};

class TZEBPasteOperator : public TZEBInsertOperator {
 public:
  explicit TZEBPasteOperator(IZEBClipboard* clipboard = nullptr);
  // Empty when the clipboard holds rows of a bound table that may go at row.
  std::string CheckPaste(int row);
  bool CanPaste(int row);
  void Paste(int row, bool before, const std::string& orderFieldName,
             base::TStream* stream = nullptr);
  TZEBClipbrdExecuter& Executer() { return FExecuter; }

  std::function<void(int row, bool& canPaste)> OnCanPaste;

 private:
  bool HasFormatFor(const zeb::TZEBViewNode& node, int row);
  void InsertPasted(const std::shared_ptr<zeb::IZEBRecord>& record);

  TZEBClipbrdExecuter FExecuter;
  // The state of one running paste.
  std::shared_ptr<zeb::IZEBView> FTargetView;
  std::shared_ptr<zeb::IZEBRecord> FPositionRecord;
  int FReferenceRow = -1;
  bool FBefore = false;
  int FParentFieldIndex = -1;
  std::string FOrderFieldName;
};

}  // namespace grids
