/*
 * Reads and changes the user's entries as key/value rows in tables of the comparison model. Each
 * writer fetches its table through Table, finds the rows of the key with RowsOfKey and then
 * decides by their number whether to make, change, delete or leave a row. The writers neither log
 * nor mark the project as modified, so the caller has to follow up with the log, drop and
 * SetModified calls.
 */
#include "compare/results/result_store.h"

#include "base/exception.h"
#include "base/format.h"
#include "compare/ext_command_log.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/base_project.h"

namespace vpq {

namespace {

std::shared_ptr<zeb::IZEBRecordList> RowsOfKey(const zeb::IZEBTable& table,
                                               const std::string& keyField,
                                               const std::string& key) {
  // Compared as values, so no key text can change what is selected.
  return table.Select([&](zeb::IZEBRecord& record) { return record.GetAsString(keyField) == key; });
}

}  // namespace

TVPQResultStore::TVPQResultStore(std::shared_ptr<zeb::IZEBModel> model, TLogPending logPending,
                                 std::function<void()> setModified)
    : FModel(std::move(model)),
      FLogPending(std::move(logPending)),
      FSetModified(std::move(setModified)) {}

// Both callbacks hold the project by reference, so the store must not outlive it.
TVPQResultStore TVPQResultStore::ForProject(orva::IORVABaseProject& project) {
  return TVPQResultStore(
      project.GetModel(),
      [&project](const std::string& undo, const std::string& redo) {
        LogToProject(kSourceCompare, project, undo, redo);
      },
      [&project] { project.SetModified(true); });
}

// A null model ends in the same exception as a missing table, so callers can use the result
// without a null check.
std::shared_ptr<zeb::IZEBTable> TVPQResultStore::Table(const std::string& name) const {
  auto table = FModel ? FModel->FindTable(kResultDatabase, name) : nullptr;
  if (!table) throw base::Exception(base::Format("对比工程缺少数据表[%s]", {name}));
  return table;
}

// With append the new value goes in front: "b" added to a stored "a" gives "b", a semicolon, a
// line break, then "a". Several rows for the key mean no change.
void TVPQResultStore::SetKeyValueRow(const std::string& tableName, const std::string& keyField,
                                     const std::string& key, const std::string& valueField,
                                     const std::string& value, bool append) {
  auto table = Table(tableName);
  auto rows = RowsOfKey(*table, keyField, key);
  std::shared_ptr<zeb::IZEBRecord> row;
  if (rows->Count() == 0) {
    row = table->NewRecord();
    row->SetAsString(keyField, key);
    row->SetAsString(valueField, value);
    // The record Append returns replaces the new one, because the empty check below may have to
    // delete it from the table.
    row = table->Append(row);
  } else if (rows->Count() == 1) {
    row = rows->Item(0);
    const std::string stored = row->GetAsString(valueField);
    row->SetAsString(valueField, append && !stored.empty() ? value + ";\r\n" + stored : value);
  } else {
    return;
  }
  // Clearing a value removes its row, and an empty value for a new key leaves none behind.
  if (row && row->GetAsString(valueField).empty()) table->Delete(*row);
}

// Duplicates do not stop this one as they stop SetKeyValueRow: the first row of the key is written
// and the others stay as they are.
void TVPQResultStore::StoreConfirmRow(const std::string& tableName, const std::string& key,
                                      const std::string& value) {
  auto table = Table(tableName);
  auto rows = RowsOfKey(*table, "ConfirmKey", key);
  if (rows->Count() > 0) {
    auto row = rows->Item(0);
    row->SetAsString("ConfirmValue", value);
    row->SetAsBoolean("IsValid", false);
    return;
  }
  auto row = table->NewRecord();
  row->SetAsString("ConfirmKey", key);
  row->SetAsString("ConfirmValue", value);
  row->SetAsBoolean("IsValid", false);
  table->Append(row);
}

bool TVPQResultStore::DeleteConfirmRow(const std::string& tableName, const std::string& key) {
  auto table = Table(tableName);
  auto rows = RowsOfKey(*table, "ConfirmKey", key);
  if (rows->Count() == 0) return false;
  table->Delete(*rows->Item(0));
  return true;
}

// Colour 0 means unmarked and is expressed by having no row. Both deleting and recolouring need
// exactly one row for the key; with several, nothing changes.
void TVPQResultStore::WriteMarkRow(const std::string& tableName, const std::string& key,
                                   std::int32_t color, const std::string& elementTypeName) {
  auto table = Table(tableName);
  auto rows = RowsOfKey(*table, "QtyColorKey", key);
  if (color == 0) {
    if (rows->Count() == 1) table->Delete(*rows->Item(0));
    return;
  }
  if (rows->Count() == 1) {
    rows->Item(0)->SetAsInteger("QtyColor", color);
    return;
  }
  if (rows->Count() > 1) return;
  auto row = table->NewRecord();
  // Not each mark table has this field, so it is tested before it is set.
  if (table->HasField("ElementTypeName")) row->SetAsString("ElementTypeName", elementTypeName);
  row->SetAsString("QtyColorKey", key);
  row->SetAsInteger("QtyColor", color);
  table->Append(row);
}

void TVPQResultStore::LogChange(const std::string& field, const std::string& from,
                                const std::string& to) {
  FLogPending(base::Format(kUndoModifyFormat, {kResultCaption, field, from, to}),
              base::Format(kRedoModifyFormat, {kResultCaption, field, from, to}));
}

void TVPQResultStore::DropPending() {
  if (FModel) FModel->TakePendingCommand();
}

}  // namespace vpq
