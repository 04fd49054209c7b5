#pragma once

// Clipboard rules: which tables and fields a copy of grid records carries, and how a paste
// matches, imports and overrides them. The executer copies by extracting a sub-model of the
// chosen records, cleaning it into a plain model and putting that model followed by the rule on
// the clipboard under a named format; it pastes by reading both back and running the rule as a
// data transfer into the target model.
//
// The clipboard is an interface: the program's window side puts the bytes under the format
// name; here an in-memory clipboard stands in. A payload comes from any process, so its size is
// bounded before it is read, the model is read by the platform's checked stream reader, and a
// caller may limit the tables a pasted rule may name.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_transfer.h"

namespace base {
class TStream;
class TXmlNode;
}  // namespace base
namespace zeb {
class IZEBModel;
class IZEBTable;
class IZEBTableSchema;
class IZEBFieldSchema;
class IZEBRecord;
class IZEBRecordList;
class TZEBSubModelInfo;
class TZEBDataTransferRule;
}  // namespace zeb

namespace grids {

// ---- the clipboard --------------------------------------------------------------------------

class IZEBClipboard {
 public:
  virtual ~IZEBClipboard() = default;
  // The number of a format name (the same name gives the same number); 0 when it cannot be
  // registered.
  virtual std::uint32_t RegisterFormat(const std::string& name) = 0;
  virtual bool HasFormat(std::uint32_t format) const = 0;
  // Replaces what the clipboard holds by one block under the format; raises on failure.
  virtual void SetData(std::uint32_t format, const std::string& bytes) = 0;
  // The size of the block of the format, 0 without one.
  virtual std::size_t DataSize(std::uint32_t format) const = 0;
  // The block of the format, empty without one.
  virtual std::string GetData(std::uint32_t format) const = 0;
};

// A clipboard in memory: one block at a time, like the system's.
class TZEBMemoryClipboard : public IZEBClipboard {
 public:
  std::uint32_t RegisterFormat(const std::string& name) override;
  bool HasFormat(std::uint32_t format) const override;
  void SetData(std::uint32_t format, const std::string& bytes) override;
  std::size_t DataSize(std::uint32_t format) const override;
  std::string GetData(std::uint32_t format) const override;
  void Clear();
  // The name of a registered format, "" for another number.
  std::string FormatName(std::uint32_t format) const;

 private:
  std::vector<std::string> FNames;
  std::uint32_t FFormat = 0;
  std::string FData;
};

// The clipboard copies and pastes use (an in-memory one until the program sets its own).
IZEBClipboard& ZEBClipboard();
void SetZEBClipboard(IZEBClipboard* clipboard);

// The largest payload a paste reads.
inline constexpr std::size_t kMaxClipboardPayload = 256u << 20;

// ---- the rule --------------------------------------------------------------------------------

class TZEBClipbrdFields;
class TZEBClipbrdTable;
class TZEBClipbrdTables;

class TZEBClipbrdField {
 public:
  explicit TZEBClipbrdField(TZEBClipbrdFields* owner) : FOwner(owner) {}
  TZEBClipbrdFields* Owner() const { return FOwner; }
  std::string FieldName;
  bool IsMatchKey = false;
  bool IsImportField = true;
  bool IsOverrideField = true;
  // Set by binding.
  std::shared_ptr<zeb::IZEBFieldSchema> Schema;
  bool IsNestedTable = false;
  bool IsAllFields = false;
  // The name without a leading "&".
  std::string PlainName() const;

 private:
  TZEBClipbrdFields* FOwner;
};

class TZEBClipbrdFields {
 public:
  explicit TZEBClipbrdFields(TZEBClipbrdTable* owner);
  TZEBClipbrdTable* Owner() const { return FOwner; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBClipbrdField* GetItem(int index) const { return FItems.at(index).get(); }
  TZEBClipbrdField* Add();
  void Clear() { FItems.clear(); }
  // Set by binding: a "*" field is present, and the names it leaves out.
  bool AllFields = false;
  std::vector<std::string> ExcludedNames;

 private:
  TZEBClipbrdTable* FOwner;
  std::vector<std::unique_ptr<TZEBClipbrdField>> FItems;
};

class TZEBClipbrdTable {
 public:
  explicit TZEBClipbrdTable(TZEBClipbrdTables* owner) : FOwner(owner) {}
  TZEBClipbrdTables* Owner() const { return FOwner; }
  std::string DatabaseName;
  std::string TableName;
  std::vector<std::string> FilterByMasterFieldNames;
  std::vector<std::string> FilterMasterFieldNames;
  std::int32_t TransferMode = 0;
  std::string Filter;
  bool IgnoreDetailRecordWhenOverride = false;
  // 1 for the main (first) table, 2 for the others.
  std::uint8_t Role = 2;
  TZEBClipbrdFields& Fields() { return FFields; }
  const TZEBClipbrdFields& Fields() const { return FFields; }
  // Set by binding.
  std::shared_ptr<zeb::IZEBTableSchema> Schema;
  std::vector<TZEBClipbrdTable*> ReferencedTables;
  std::vector<TZEBClipbrdTable*> ReferringTables;
  bool Visited = false;

 private:
  TZEBClipbrdTables* FOwner;
  TZEBClipbrdFields FFields{this};
};

class TZEBClipbrdTables {
 public:
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBClipbrdTable* GetItem(int index) const { return FItems.at(index).get(); }
  // -1 appends.
  TZEBClipbrdTable* AddTable(int index = -1);
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TZEBClipbrdTable>> FItems;
};

class TZEBClipbrdRule {
 public:
  // One main table holding one field "*".
  TZEBClipbrdRule();

  void LoadFromFile(const std::string& fileName);
  // An XML document from the stream's position to its end.
  void LoadFromStream(base::TStream& stream);
  void LoadFromXML(const base::TXmlNode& node);
  void SaveToStream(base::TStream& stream) const;
  std::string SaveToText() const;

  TZEBClipbrdTables& Tables() { return FTables; }
  const TZEBClipbrdTables& Tables() const { return FTables; }
  std::string ClipbrdName;
  std::shared_ptr<zeb::IZEBModel> RefModel;

  std::string GetFirstDatabaseName() const;
  std::string GetFirstTableName() const;
  // Binds every table and field to the model's schemas; raises "非法数据库名[%s]",
  // "非法表名[%s]" or "字段名称[%s]非法".
  void Bind(const std::shared_ptr<zeb::IZEBModel>& model);
  // What a copy extracts, and what a paste runs; both raise "请选择参考模型" without RefModel.
  std::unique_ptr<zeb::TZEBSubModelInfo> BuildSubModelInfo();
  std::unique_ptr<zeb::TZEBDataTransferRule> BuildTransferRule();
  // The clipboard format name: ClipbrdName, else "ZEB_<database>_<table>" of the main table.
  std::string FormatName() const;

 private:
  TZEBClipbrdTables FTables;
};

// "ZEB_<database>_<table>"; the database is empty for a table without one.
std::string ClipbrdTableFormatName(const zeb::IZEBTable& table);

// ---- the executer ----------------------------------------------------------------------------

using TZEBQueryClipbrdFmtStrEvent = std::function<void(int rowNo, std::string& fmtStr)>;
using TZEBBeforeCopyToClipbrdEvent =
    std::function<void(TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBModel>& subModel)>;
using TZEBBeforePasteFromClipbrdEvent = std::function<void(
    TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBModel>& subModel, bool& canPaste)>;
using TZEBAfterBuildDataTransferRule =
    std::function<void(TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBModel>& subModel,
                       zeb::TZEBDataTransferRule& transferRule)>;
using TZEBClipbrdBeforeInsertEvent = std::function<void(
    TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBRecord>& record,
    const zeb::TZEBDataTransferContext& context, int& insertIndex, bool& canInsert)>;
using TZEBClipbrdAfterInsertEvent =
    std::function<void(TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBRecord>& record,
                       const zeb::TZEBDataTransferContext& context)>;
using TZEBMatchRecordEvent = std::function<void(
    TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBRecord>& source,
    const std::shared_ptr<zeb::IZEBTable>& target, std::shared_ptr<zeb::IZEBRecord>& matched,
    bool& handled, bool& needOverride)>;
// Stores a record the transfer made for the insert target table (the paste operator).
using TZEBClipbrdInsertHook = std::function<void(const std::shared_ptr<zeb::IZEBRecord>& record)>;
// Whether a pasted rule may name a table (database and table name).
using TZEBClipbrdTableFilter =
    std::function<bool(const std::string& database, const std::string& table)>;

class TZEBClipbrdExecuter {
 public:
  explicit TZEBClipbrdExecuter(IZEBClipboard* clipboard = nullptr);

  // Raises "不能同时复制多张表的数据" when the records are not all of one table.
  void CopyRecords(int rowNo, const zeb::IZEBRecordList& records, TZEBClipbrdRule& rule,
                   base::TStream* stream = nullptr);
  void CopyWithFilter(int rowNo, const std::string& filter,
                      const std::shared_ptr<zeb::IZEBModel>& model, TZEBClipbrdRule& rule,
                      base::TStream* stream = nullptr);
  // Nothing happens without the table's format on the clipboard (or with no stream given).
  // A payload too big, cut or damaged, or whose rule names a table TableFilter refuses,
  // raises "剪切板数据非法" before the target changes.
  void Paste(int rowNo, const std::shared_ptr<zeb::IZEBTable>& targetTable, int firstInsertIndex,
             base::TStream* stream = nullptr);
  bool HasFormat(int rowNo, const std::string& databaseName, const std::string& tableName);
  bool HasFormatForTable(int rowNo, const zeb::IZEBTable& table);
  std::uint32_t RegisterFormatForRule(int rowNo, const TZEBClipbrdRule& rule);
  std::uint32_t RegisterFormatForTable(int rowNo, const zeb::IZEBTable& table);
  IZEBClipboard& Clipboard() const;

  TZEBQueryClipbrdFmtStrEvent OnQueryClipbrdFmtStr;
  TZEBBeforeCopyToClipbrdEvent OnBeforeCopyToClipbrd;
  TZEBClipbrdBeforeInsertEvent OnClipbrdBeforeInsert;
  TZEBClipbrdAfterInsertEvent OnClipbrdAfterInsert;
  TZEBBeforePasteFromClipbrdEvent OnBeforePasteFromClipbrd;
  TZEBMatchRecordEvent OnMatchRecord;
  TZEBAfterBuildDataTransferRule OnAfterBuildDataTransferRule;
  TZEBClipbrdInsertHook InsertHook;
  TZEBClipbrdTableFilter TableFilter;
  // Where the transfer writes its problems (the platform's default when empty).
  std::string LogFileName;

 private:
  std::uint32_t Register(int rowNo, std::string name);
  // The pasted model and rule of a payload, or "剪切板数据非法".
  void ReadPayload(base::TStream& stream, std::shared_ptr<zeb::IZEBModel>& model,
                   TZEBClipbrdRule& rule) const;

  IZEBClipboard* FClipboard;
  std::shared_ptr<zeb::IZEBTable> FInsertIndexTable;
  int FNextInsertIndex = -1;
  std::shared_ptr<zeb::IZEBTable> FInsertTargetTable;
};

}  // namespace grids
