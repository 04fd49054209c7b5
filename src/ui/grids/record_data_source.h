#pragma once

// One engine record shown in bound edit controls of option pages and dialogs. The data source
// holds the current record and tells every registered control handler when it changes (also
// when the record is deleted in the engine, which empties the controls). A control handler
// does the work the edit box, memo and check box share: it shows the field (or a display
// expression) and follows its changes, enables the control and makes it read-only from
// expressions, and writes a committed text back into the field.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_types.h"

namespace zeb {
class IZEBRecord;
class IZEBField;
class IZEBModel;
class IZEBCommand;
class IZEBDatabase;
class IZEBTable;
class IZEBExprEvaluator;
}  // namespace zeb

namespace grids {

// What a handler asks of its control.
class IZEBControlStub {
 public:
  virtual ~IZEBControlStub() = default;
  virtual void SetControlEnabled(bool value) = 0;
  virtual void SetControlReadOnly(bool value) = 0;
  virtual void SetControlText(const std::string& text) = 0;
  virtual void RecordChanged(const std::shared_ptr<zeb::IZEBRecord>& record) = 0;
};

// The command a control's write produced, handed to whoever offers undo.
using TZEBControlLogCommandEvent =
    std::function<void(void* sender, const std::shared_ptr<zeb::IZEBModel>& model,
                       const std::shared_ptr<zeb::IZEBCommand>& command)>;

class TZEBControlHandler;

class TZEBRecordDataSource {
 public:
  TZEBRecordDataSource() = default;
  ~TZEBRecordDataSource();
  TZEBRecordDataSource(const TZEBRecordDataSource&) = delete;
  TZEBRecordDataSource& operator=(const TZEBRecordDataSource&) = delete;

  std::shared_ptr<zeb::IZEBRecord> GetRecord() const { return FRecord; }
  // Every registered handler gets the record, in registration order; the deletion watch
  // follows the record's table.
  void SetRecord(const std::shared_ptr<zeb::IZEBRecord>& record);
  // Raise "控件已存在" (70) for a handler registered already, "控件不存在" (71) for one
  // that is not.
  void AddControl(TZEBControlHandler* handler);
  void RemoveControl(TZEBControlHandler* handler);
  // The engine deleted a record: the current one leaves the controls empty.
  void RecordRemoved(const zeb::IZEBRecord& record);
  int ControlCount() const { return static_cast<int>(FHandlers.size()); }
  // Whether the deletion watch is on (one per data source, on the current record's table).
  bool IsWatchingDeletion() const { return FWatchedDatabase != nullptr; }
  std::shared_ptr<zeb::IZEBTable> WatchedTable() const { return FWatchedTable.lock(); }

 private:
  void Watch(const std::shared_ptr<zeb::IZEBTable>& table);
  void Unwatch();

  std::vector<TZEBControlHandler*> FHandlers;
  std::shared_ptr<zeb::IZEBRecord> FRecord;
  std::shared_ptr<zeb::IZEBDatabase> FWatchedDatabase;
  std::weak_ptr<zeb::IZEBTable> FWatchedTable;
  zeb::TZEBHandlerId FWatchId{};
};

class TZEBControlHandler {
 public:
  explicit TZEBControlHandler(IZEBControlStub* control);
  ~TZEBControlHandler();
  TZEBControlHandler(const TZEBControlHandler&) = delete;
  TZEBControlHandler& operator=(const TZEBControlHandler&) = delete;

  TZEBRecordDataSource* GetDataSource() const { return FDataSource; }
  void SetDataSource(TZEBRecordDataSource* source);
  std::shared_ptr<zeb::IZEBRecord> GetRecord() const { return FRecord; }
  void SetRecord(const std::shared_ptr<zeb::IZEBRecord>& record);

  const std::string& GetFieldName() const { return FFieldName; }
  // Only stored: what is shown changes with the next record.
  void SetFieldName(const std::string& name) { FFieldName = name; }
  // The display expression as set; the shown one falls back to the field name.
  const std::string& GetDisplayExprText() const { return FDisplayExpr; }
  std::string GetDisplayExpr() const { return FDisplayExpr.empty() ? FFieldName : FDisplayExpr; }
  void SetDisplayExpr(const std::string& text);
  const std::string& GetEnableExpr() const { return FEnableExpr; }
  void SetEnableExpr(const std::string& text);
  const std::string& GetReadOnlyExpr() const { return FReadOnlyExpr; }
  void SetReadOnlyExpr(const std::string& text);

  std::shared_ptr<zeb::IZEBField> GetField() const;
  // The field's own text: the expression of an expression field, the display text of others.
  std::string FieldText() const;

  void ShowValue();
  void ApplyEnable();
  void ApplyReadOnly();

  // Writes a text the user committed: nothing when it equals lastShown or there is no field
  // (the value is shown again); else the field takes it (an expression field as its
  // expression), the value is shown, and the command the write left is handed to log. A
  // refusal of the engine is raised. True when written.
  bool CommitText(const std::string& text, const std::string& lastShown,
                  const TZEBControlLogCommandEvent& log, void* sender);
  // Hands the command the last write left to log (when both are there).
  void LogLastCommand(const TZEBControlLogCommandEvent& log, void* sender);

 private:
  // Both state expressions: stored trimmed, and a change re-evaluates both states.
  void SetStateExpr(std::string& target, const std::string& text);
  void PrepareDisplay();
  void PrepareEnable();
  void PrepareReadOnly();
  // Compiles text over the record with a listener; the old one is released first.
  void Prepare(std::shared_ptr<zeb::IZEBExprEvaluator>& evaluator, zeb::TZEBHandlerId& id,
               const std::string& text, std::function<void()> listener);
  static void Release(std::shared_ptr<zeb::IZEBExprEvaluator>& evaluator, zeb::TZEBHandlerId& id);

  IZEBControlStub* FControl;
  TZEBRecordDataSource* FDataSource = nullptr;
  std::string FFieldName;
  std::string FDisplayExpr;
  std::string FEnableExpr;
  std::shared_ptr<zeb::IZEBRecord> FRecord;
  std::shared_ptr<zeb::IZEBExprEvaluator> FDisplayEvaluator;
  std::shared_ptr<zeb::IZEBExprEvaluator> FEnableEvaluator;
  std::shared_ptr<zeb::IZEBExprEvaluator> FReadOnlyEvaluator;
  zeb::TZEBHandlerId FDisplayListener{};
  zeb::TZEBHandlerId FEnableListener{};
  zeb::TZEBHandlerId FReadOnlyListener{};
  std::string FReadOnlyExpr;
};

}  // namespace grids
