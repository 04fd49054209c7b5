#pragma once

// Actions that work on a database grid: their Enabled and Visible states follow expressions
// over a data source and are evaluated by an explicit update (UpdateState), as menus and
// toolbars ask before they show. The copy action copies whole rows under a clipboard rule, or
// any other selection as text; the paste action pastes text into cells, or records under the
// rule the clipboard came with.

#include <QAction>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_components_vars.h"
#include "ui/grids/clipbrd_rule.h"
#include "ui/grids/data_source_operator.h"
#include "ui/grids/db_grid_setting.h"

namespace grids {

class TZEBDBGrid;

extern const char* const kMsgNoRuleFile;       // "[%s]属性设置错误，未指定文件名"
extern const char* const kMsgRuleFileMissing;  // "[%s]属性设置错误，文件[%s]不存在"
extern const char* const kMsgFieldValueName;   // "[%s.FieldValues]中字段名[%s]非法"
extern const char* const kMsgFieldValueEmpty;  // "[%s.FieldValues]中字段名[%s]对应的字段值为空"
extern const char* const kMsgFieldValueRef;  // "...对应的字段值[%s]无法解析"

class TZEBAction : public QAction, public zeb::IZEBComponentStateSetter {
 public:
  explicit TZEBAction(QObject* parent = nullptr, std::string name = "");
  ~TZEBAction() override;

  const std::string& Name() const { return FName; }
  const std::string& GetEnableExpr() const { return FEnableExpr; }
  const std::string& GetVisibleExpr() const { return FVisibleExpr; }
  // Stored trimmed; a text equal to the current one (letter case ignored) changes nothing.
  void SetEnableExpr(const std::string& text);
  void SetVisibleExpr(const std::string& text);
  virtual bool IsEnabledByExpr();
  virtual bool IsVisibleByExpr();
  virtual zeb::TZEBDBDataSource* GetDataSource() { return nullptr; }
  // A component message (kZEBComponentMessage) with its value; the grid sends value 5
  // (kNotifyDestroying) to its actions when it goes away.
  virtual void ComponentNotify(int /*code*/, int /*value*/) {}
  // The update hook: Visible and Enabled from the expressions and the action's own checks.
  void UpdateState();
  // IZEBComponentStateSetter: "Enabled", "Visible".
  void SetState(const std::string& name, bool value) override;

 protected:
  void RebuildHandlers();

 private:
  void SetExpr(std::string& target, const std::string& text);
  std::string FName;
  std::string FEnableExpr;
  std::string FVisibleExpr;
  std::shared_ptr<zeb::TZEBComponentStateHandler> FEnableHandler;
  std::shared_ptr<zeb::TZEBComponentStateHandler> FVisibleHandler;
};

class TZEBGridAction : public TZEBAction {
 public:
  using TZEBAction::TZEBAction;
  ~TZEBGridAction() override;
  TZEBDBGrid* Grid() const { return FGrid.data(); }
  // Leaves the old grid's action list and joins the new one's.
  virtual void SetGrid(TZEBDBGrid* grid);
  // The grid going away (value 5) leaves the action without a grid.
  void ComponentNotify(int code, int value) override;
  bool GetEnabledAtTotalRow() const { return FEnabledAtTotalRow; }
  void SetEnabledAtTotalRow(bool value) { FEnabledAtTotalRow = value; }
  bool GetVisibleAtTotalRow() const { return FVisibleAtTotalRow; }
  void SetVisibleAtTotalRow(bool value) { FVisibleAtTotalRow = value; }
  zeb::TZEBDBDataSource* GetDataSource() override;
  bool IsEnabledByExpr() override;
  bool IsVisibleByExpr() override;

 protected:
  // Whether the grid's current row is a header or total row.
  bool OnExpandRow() const;
  int DataRowCount() const;
  bool IsWholeRowSelection() const;
  // The platform rows of the selected record rows, in selection order.
  std::vector<int> SelectedRecordRows() const;

 private:
  QPointer<TZEBDBGrid> FGrid;
  bool FEnabledAtTotalRow = false;
  bool FVisibleAtTotalRow = true;
};

class TZEBGridOperatorAction : public TZEBGridAction {
 public:
  using TZEBGridAction::TZEBGridAction;
  bool GetAutoFetchCommand() const { return FAutoFetchCommand; }
  // Set: each change the operator made is logged as a command of the data source's current
  // model context at once.
  void SetAutoFetchCommand(bool value) { FAutoFetchCommand = value; }
  virtual TZEBDataSourceOperator& GetOperator() = 0;
  void SetGrid(TZEBDBGrid* grid) override;
  bool IsEnabledByExpr() override;

 protected:
  void AttachOperator();

 private:
  bool FAutoFetchCommand = true;
};

class TZEBGridCopyAction : public TZEBGridOperatorAction {
 public:
  explicit TZEBGridCopyAction(QObject* parent = nullptr, std::string name = "",
                              IZEBClipboard* clipboard = nullptr);
  ~TZEBGridCopyAction() override;
  TZEBDataSourceOperator& GetOperator() override { return FOperator; }
  TPersistentStyle GetPersistentStyle() const { return FPersistentStyle; }
  void SetPersistentStyle(TPersistentStyle value);
  const std::string& GetPersistentValue() const { return FPersistentValue; }
  void SetPersistentValue(const std::string& value);
  // Raises the rule-file messages.
  void LoadRule();
  // The same without errors: no rule when it cannot be read.
  void TryLoadRule();
  TZEBClipbrdRule* Rule() const { return FRule.get(); }
  bool IsEnabledByExpr() override;
  // Whole rows under the rule (its errors reach the caller); any other selection as text.
  void ExecuteTarget();

  // The copy operator's events; the sender is the action.
  std::function<void(TZEBGridCopyAction& sender, const std::vector<int>& rows,
                     TZEBClipbrdRule& rule, bool& canCopy)>
      OnCanCopy;
  std::function<void(TZEBGridCopyAction& sender, TZEBClipbrdRule& rule,
                     const std::shared_ptr<zeb::IZEBModel>& subModel)>
      OnBeforeCopyToClipbrd;
  std::function<void(TZEBGridCopyAction& sender, int rowNo, std::string& fmtStr)>
      OnQueryClipbrdFmtStr;

 private:
  std::unique_ptr<IZEBClipboard> FOwnClipboard;  // the system's, when none is given
  TZEBCopyOperator FOperator;
  TPersistentStyle FPersistentStyle = TPersistentStyle::psFromFile;
  std::string FPersistentValue;
  std::unique_ptr<TZEBClipbrdRule> FRule;
};

struct TZEBFieldValueItem {
  std::string FieldName;
  std::string FieldVal;
};

// The paste action's field values: attribute 0 "FieldName", 1 "FieldValue".
class TZEBFieldValueList {
 public:
  static constexpr const char* kAttrNames[2] = {"FieldName", "FieldValue"};
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBFieldValueItem& Add(std::string name, std::string value);
  TZEBFieldValueItem& GetItem(int index) { return FItems.at(static_cast<std::size_t>(index)); }
  std::string GetAttr(int index, int item) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<TZEBFieldValueItem> FItems;
};

class TZEBGridPasteAction : public TZEBGridOperatorAction {
 public:
  explicit TZEBGridPasteAction(QObject* parent = nullptr, std::string name = "",
                               IZEBClipboard* clipboard = nullptr);
  ~TZEBGridPasteAction() override;
  TZEBDataSourceOperator& GetOperator() override { return FOperator; }
  TZEBPasteOperator& PasteOperator() { return FOperator; }
  bool GetBefore() const { return FBefore; }
  void SetBefore(bool value) { FBefore = value; }
  const std::string& GetOrderFieldName() const { return FOrderFieldName; }
  void SetOrderFieldName(std::string value) { FOrderFieldName = std::move(value); }
  TZEBFieldValueList& FieldValues() { return FFieldValues; }
  // The component the "@" references of FieldValues are found from (default: the data
  // source's owner).
  void SetOwnerComponent(zeb::TZEBComponent* owner) { FOwnerComponent = owner; }
  // Sets the field values on a record about to be inserted; raises the FieldValues messages.
  void ApplyFieldValues(zeb::IZEBRecord& record);
  bool IsEnabledByExpr() override;
  // Text into cells; only when there is none, records under the clipboard's rule.
  void ExecuteTarget();

  // The paste operator's events; the sender is the action. A record about to be inserted
  // gets its FieldValues before OnClipbrdBeforeInsert hears of it.
  std::function<void(TZEBGridPasteAction& sender, int rowNo, bool& canPaste)> OnCanPaste;
  std::function<void(TZEBGridPasteAction& sender, TZEBClipbrdRule& rule,
                     const std::shared_ptr<zeb::IZEBModel>& subModel,
                     zeb::TZEBDataTransferRule& transferRule)>
      OnAfterBuildDataTransferRule;
  std::function<void(TZEBGridPasteAction& sender, TZEBClipbrdRule& rule,
                     const std::shared_ptr<zeb::IZEBModel>& subModel, bool& canPaste)>
      OnBeforePasteFromClipbrd;
  std::function<void(TZEBGridPasteAction& sender, TZEBClipbrdRule& rule,
                     const std::shared_ptr<zeb::IZEBRecord>& record,
                     const zeb::TZEBDataTransferContext& context, int& insertIndex,
                     bool& canInsert)>
      OnClipbrdBeforeInsert;
  std::function<void(TZEBGridPasteAction& sender, TZEBClipbrdRule& rule,
                     const std::shared_ptr<zeb::IZEBRecord>& record,
                     const zeb::TZEBDataTransferContext& context)>
      OnClipbrdAfterInsert;
  std::function<void(TZEBGridPasteAction& sender, TZEBClipbrdRule& rule,
                     const std::shared_ptr<zeb::IZEBRecord>& source,
                     const std::shared_ptr<zeb::IZEBTable>& target,
                     std::shared_ptr<zeb::IZEBRecord>& matched, bool& handled, bool& needOverride)>
      OnMatchRecord;

 private:
  bool ClipboardHasText() const;
  std::unique_ptr<IZEBClipboard> FOwnClipboard;
  IZEBClipboard* FClipboard;
  TZEBPasteOperator FOperator;
  bool FBefore = true;
  std::string FOrderFieldName;
  TZEBFieldValueList FFieldValues;
  zeb::TZEBComponent* FOwnerComponent = nullptr;
};

}  // namespace grids
