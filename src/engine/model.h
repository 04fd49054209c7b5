#pragma once

// Models and databases.
//
// States: a model starts in design state. Design allows schema edits (databases, tables,
// fields); load copies rows in without checks; ready is normal use. Setting the model's state
// sets every database and table to it. Entering ready state checks every foreign key of
// every row and raises EZEBException naming the table, field and value ("...表外键字段...
// 在其主表中不存在") when a key names no master row; the states are then left as they were.
// Schema edits outside design state raise 45 "当前操作只能在设计期执行"; reading a record
// block outside load state raises 44 "当前操作只能在装载期执行"; data edits in design state
// raise 46 "当前操作不允许在设计期执行"; any write to a read-only model raises 62
// "当前操作不允许在只读模式下执行".
//
// Capture and undo: in an undoable model (IZEBEngine::CreateModel(true)) in ready state,
// every change to a record of a database table (insert, delete, field write, reorder) joins
// the pending command until TakePendingCommand hands it over. Capture restarts when the
// model enters ready state. Changes made by a command's own Undo/Redo are not captured.
//
// Brackets: BeginUpdate/EndUpdate/CancelUpdate nest; a transaction and the named brackets
// (run, quick-modify, row loop) are the same bracket. Inside a bracket, view notifications
// are held until the outermost bracket ends (see view.h); CancelUpdate and Rollback undo
// what was done since their Begin, in every model kind. Use the guards of engine/guards.h,
// so that no bracket is left open by an exception.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_types.h"

namespace zeb {

class TZEBSubModelInfo;

// Model descriptive properties, in model stream order (SS x4, LS x3).
struct TZEBModelProps {
  std::string Name;         // SS
  std::string Caption;      // SS
  std::string Version;      // SS
  std::string Author;       // SS
  std::string Description;  // LS
  std::string Remark;       // LS
  std::string Extra;        // LS  kept
  bool operator==(const TZEBModelProps&) const = default;
};

// Database descriptive properties, in model stream order (SS x3, LS x2, B).
struct TZEBDatabaseProps {
  std::string Name;         // SS
  std::string Caption;      // SS
  std::string Version;      // SS
  std::string Description;  // LS
  std::string Remark;       // LS
  bool ReadOnly = false;    // B  kept
  bool operator==(const TZEBDatabaseProps&) const = default;
};

// What a database's subscribers hear about (handlers get the record and its table's name;
// a deletion is reported while the record can still be read).
enum class TZEBDatabaseEvent : std::uint8_t { RecordInserted, RecordDeleted, FieldChanged };
using TZEBDatabaseHandler =
    std::function<void(TZEBDatabaseEvent event, IZEBRecord& record, const std::string& table)>;
// The same notice naming the changed field too (FieldChanged; "" for record events), for
// subscribers that follow particular fields.
using TZEBDatabaseFieldHandler =
    std::function<void(TZEBDatabaseEvent event, IZEBRecord& record, const std::string& table,
                       const std::string& field)>;

// How ExecuteSQL runs a statement.
enum class TZEBSQLMode : std::uint8_t { ReadWrite = 0, ReadOnly = 1 };

class IZEBDatabase {
 public:
  virtual ~IZEBDatabase() = default;

  virtual const std::string& Name() const = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual std::shared_ptr<IZEBModel> Model() const = 0;
  virtual TZEBState State() const = 0;
  // Sets this database and its tables (ready state checks their foreign keys).
  virtual void SetState(TZEBState state) = 0;
  // Load state: derived data are not written.
  bool IsLoading() const { return State() == TZEBState::Load; }

  virtual const TZEBDatabaseProps& Props() const = 0;
  virtual void SetProps(const TZEBDatabaseProps& props) = 0;
  virtual std::shared_ptr<IZEBExtPropDefs> ExtPropDefs() const = 0;
  virtual const std::vector<TZEBScript>& Scripts() const = 0;
  virtual void SetScripts(std::vector<TZEBScript> scripts) = 0;
  virtual const std::vector<TZEBConstDef>& ConstDefs() const = 0;
  virtual void SetConstDefs(std::vector<TZEBConstDef> defs) = 0;

  // Tables (names compare without regard to letter case).
  virtual int TableCount() const = 0;
  virtual std::shared_ptr<IZEBTable> Table(int index) const = 0;
  // nil when absent.
  virtual std::shared_ptr<IZEBTable> TableByName(std::string_view name) const = 0;
  // -1 when absent.
  virtual int TableIndexOf(std::string_view name) const = 0;
  // A new empty table at the end (design state; the name is checked and must be free).
  virtual std::shared_ptr<IZEBTable> CreateTable(const std::string& name,
                                                 TZEBTableKind kind = TZEBTableKind::Normal) = 0;
  // A new table whose schema is a copy of schema (its name too).
  virtual std::shared_ptr<IZEBTable> CreateTableFrom(const IZEBTableSchema& schema) = 0;
  virtual void DeleteTable(int index) = 0;
  virtual void ClearTables() = 0;

  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

  virtual TZEBHandlerId Subscribe(TZEBDatabaseHandler handler) = 0;
  virtual TZEBHandlerId SubscribeFields(TZEBDatabaseFieldHandler handler) = 0;
  virtual void Unsubscribe(TZEBHandlerId id) = 0;
};

class IZEBModel {
 public:
  virtual ~IZEBModel() = default;

  virtual std::shared_ptr<IZEBEngine> Engine() const = 0;
  virtual bool IsUndoable() const = 0;

  virtual TZEBState State() const = 0;
  virtual void SetState(TZEBState state) = 0;
  virtual bool IsReadOnly() const = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  // Tables (of any database, names without regard to letter case) whose rows may repeat a
  // record ID while the model loads: a file saved with two rows of one ID is then read as it
  // stands, so that the repeats can be found and reported (Item sees every row; ByID and the
  // references find the first row of an ID). Entering ready state is refused while a repeat
  // is left: EZEBException "表[<table>]中字段[<key field>]数据不唯一：记录ID[<id>]重复". Deleting
  // a repeat, or giving it an ID of its own, ends it. Other tables, and every table outside
  // loading, refuse a repeated ID as always.
  virtual void SetRepeatedIDTables(std::vector<std::string> tables) = 0;
  virtual bool KeepsRepeatedIDs(std::string_view table) const = 0;
  // Open for change: data edits are accepted (ready state, not read-only). Elements ask it
  // before follow-up edits and to tell a new element being drawn; while a model loads or
  // is read-only, nothing is new and nothing is written back.
  bool IsOpenForChange() const { return State() == TZEBState::Ready && !IsReadOnly(); }

  virtual const TZEBModelProps& Props() const = 0;
  virtual void SetProps(const TZEBModelProps& props) = 0;
  virtual std::shared_ptr<IZEBExtPropDefs> ExtPropDefs() const = 0;
  virtual const std::vector<TZEBConstDef>& ConstDefs() const = 0;
  virtual void SetConstDefs(std::vector<TZEBConstDef> defs) = 0;

  // Databases (names compare without regard to letter case).
  virtual int DatabaseCount() const = 0;
  virtual std::shared_ptr<IZEBDatabase> Database(int index) const = 0;
  // nil when absent.
  virtual std::shared_ptr<IZEBDatabase> DatabaseByName(std::string_view name) const = 0;
  // A new empty database at the end (design state; the name is checked and must be free).
  virtual std::shared_ptr<IZEBDatabase> CreateDatabase(const std::string& name) = 0;
  virtual void DeleteDatabase(int index) = 0;
  // Removes every database and resets the properties, extended properties and constants
  // (design state).
  virtual void Clear() = 0;

  // nil when absent.
  virtual std::shared_ptr<IZEBTable> FindTable(std::string_view database,
                                               std::string_view table) const = 0;
  // Searches every database; the first match wins. Also takes "Db.Table".
  virtual std::shared_ptr<IZEBTable> FindTable(std::string_view table) const = 0;
  // Every database table, masters before the tables that refer to them.
  virtual std::vector<std::shared_ptr<IZEBTable>> TablesInDependencyOrder() const = 0;

  // Brackets.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Undoes what was changed since the matching BeginUpdate and closes the bracket.
  virtual void CancelUpdate() = 0;
  virtual bool InUpdate() const = 0;
  void BeginTransaction() { BeginUpdate(); }
  void Commit() { EndUpdate(); }
  void Rollback() { CancelUpdate(); }
  void BeginRunBracketA() { BeginUpdate(); }
  void EndRunBracketA() { EndUpdate(); }
  void BeginRunBracketB() { BeginUpdate(); }
  void EndRunBracketB() { EndUpdate(); }
  void BeginQuickModify() { BeginUpdate(); }
  void EndQuickModify() { EndUpdate(); }
  void FailQuickModify() { CancelUpdate(); }

  // The command holding every change since the last take, or nil when nothing changed. A
  // bracket still open keeps its changes for a later take.
  virtual std::shared_ptr<IZEBCommand> TakePendingCommand() = 0;
  virtual bool HasPendingChanges() const = 0;
  // An empty command of that type, bound to this model, ready to load its payload. An
  // unknown type raises EZEBException.
  virtual std::shared_ptr<IZEBCommand> CreateCommand(std::uint16_t type) = 0;

  // A new model (not undoable, ready state) holding the described tables: per table info
  // its database and table, the listed fields in the source's order (all fields when none is
  // listed), with the "FieldKind" and "DataType" overrides the info's PropNames name; an
  // fkExpr field made a text field carries its expression text, else its value. Rows are the
  // source's (same keys, table order) that meet the info's Filter and, per name of
  // FilterByMasterFieldNames (a field of this table), hold a value found in the matching
  // field of FilterMasterFieldNames (the key when not given) among the rows kept of its master:
  // the table the field refers to, or the first described table for a plain field; the master
  // must be described earlier. Its references are not checked (it is an extract). Parameters,
  // SQL lists, rule definitions and the table infos' own settings are not used. Raises
  // EZEBException for an unknown table or field, a table described twice or a master described
  // later.
  virtual std::shared_ptr<IZEBModel> CreateSubModel(const TZEBSubModelInfo& info) = 0;

  // Deletes the listed records (of any tables of this model) in one change.
  virtual void DeleteRecords(const IZEBRecordList& records) = 0;

  // Runs one SQL statement (the subset of engine/sql.h). A SELECT answers a snapshot: a
  // temporary table of this model holding copies of the selected rows and columns in query
  // order (a "select *" keeps the source keys). An UPDATE changes the rows in one change and
  // answers nil. ReadOnly refuses every statement but a SELECT (texts from rule files run so).
  // Raises EZEBException for a statement outside the subset or a text that does not parse.
  virtual std::shared_ptr<IZEBTable> ExecuteSQL(const std::string& text,
                                                TZEBSQLMode mode = TZEBSQLMode::ReadWrite) = 0;
};

}  // namespace zeb
