#pragma once

// Data-transfer rules: how records of a source model become records of a target model. A rule
// lists source tables, target tables and table rules (which source table feeds which target
// table); a table rule holds record rules (which source records make which target records,
// with field rules saying which expression fills which target field) and record-level rules
// (which tree level a made record gets). Rules come from XML files (.ZDT) or are built in code;
// Bind fits one to a pair of models, with every check and message.
//
// XML form. Names beginning "a:" are child elements holding a value as their text, names
// beginning "o:" child elements holding objects; Name is the only attribute. An absent value
// element takes its default, and writers leave out values equal to their default. Lists are
// read from every child element of the list element in document order, whatever its name.
//   document element   @Name, a:Version, a:CheckSourceTableName, a:CheckTargetTableName,
//                      o:SourceTables, o:TargetTables, o:TableRules
//   every table entry  a:DatabaseName, a:TableName, a:Remark
//   source entry       a:EnableExpr, a:Filter, a:IsSQL, a:Ignore (1.0.1 up to 1.0.2),
//                      a:IgnoreDetailRecordWhenNotMatch, a:IgnoreDetailRecordWhenOverride,
//                      a:AllowIgnore
//   target entry       a:MasterRecordIsLeaf, a:TransMode, a:MultiOverrideMode, a:ParentKeyFieldName
//   table rule         a:SourceTableFullName, a:TargetTableFullName, o:RecordRules,
//                      o:RecordLevelRules
//   record rule        a:MatchExpr, o:FieldRules, o:ExtendRecordRules (record rules again)
//   field rule         a:SourceExpr, a:TargetFieldName, a:IsImportField, a:ImportCondition,
//                      a:IsOverrideField, a:OverrideCondition, a:IsMatchKeyField, a:IsRequired
//   record-level rule  a:MatchExpr, a:Level
// Only the table lists and their entries are written back.
//
// Filters, conditions and expressions come from outside: they are compiled by the engine and
// a source query (a:IsSQL) runs read-only, so a rule file can read the source model but never
// change it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zeb_exception.h"

namespace base {
class TXmlNode;
}

namespace zeb {

class IZEBModel;
class IZEBTable;
class IZEBTableSchema;
class IZEBFieldSchema;
class IZEBRecord;
class TZEBRecordExpr;
class TZEBDataTransferRule;
class TZEBTransferTables;
class TZEBSourceTable;
class TZEBTargetTable;
class TZEBTableRule;
class TZEBRecordRule;
class TZEBFieldRule;
class TZEBRecordLevelRule;

// Captions of the transfer modes and of the override modes.
inline constexpr const char* kTransModeCaptions[] = {"追加", "覆盖", "覆盖追加"};
inline constexpr const char* kMultiOverrideModeCaptions[] = {"只覆盖第一条", "允许多次覆盖"};

// Failures of binding, each naming the object at fault (owned by the rule).
class EZEBSourceTableException : public EZEBException {
 public:
  EZEBSourceTableException(std::string message, const TZEBSourceTable* entry)
      : EZEBException(std::move(message), -1), FEntry(entry) {}
  const TZEBSourceTable* Entry() const { return FEntry; }

 private:
  const TZEBSourceTable* FEntry;
};

class EZEBTargetTableException : public EZEBException {
 public:
  EZEBTargetTableException(std::string message, const TZEBTargetTable* entry)
      : EZEBException(std::move(message), -1), FEntry(entry) {}
  const TZEBTargetTable* Entry() const { return FEntry; }

 private:
  const TZEBTargetTable* FEntry;
};

class EZEBTableRuleException : public EZEBException {
 public:
  EZEBTableRuleException(std::string message, const TZEBTableRule* rule)
      : EZEBException(std::move(message), -1), FRule(rule) {}
  const TZEBTableRule* Rule() const { return FRule; }

 private:
  const TZEBTableRule* FRule;
};

class EZEBRecordRuleException : public EZEBException {
 public:
  EZEBRecordRuleException(std::string message, const TZEBRecordRule* rule)
      : EZEBException(std::move(message), -1), FRule(rule) {}
  const TZEBRecordRule* Rule() const { return FRule; }

 private:
  const TZEBRecordRule* FRule;
};

class EZEBFieldRuleException : public EZEBException {
 public:
  EZEBFieldRuleException(std::string message, const TZEBFieldRule* rule)
      : EZEBException(std::move(message), -1), FRule(rule) {}
  const TZEBFieldRule* Rule() const { return FRule; }

 private:
  const TZEBFieldRule* FRule;
};

class EZEBRecordLevelRuleException : public EZEBException {
 public:
  EZEBRecordLevelRuleException(std::string message, const TZEBRecordLevelRule* rule)
      : EZEBException(std::move(message), -1), FRule(rule) {}
  const TZEBRecordLevelRule* Rule() const { return FRule; }

 private:
  const TZEBRecordLevelRule* FRule;
};

// ---- tables -----------------------------------------------------------------------------------

class TZEBTransferTable {
 public:
  explicit TZEBTransferTable(TZEBTransferTables* owner) : FOwner(owner) {}
  virtual ~TZEBTransferTable();
  TZEBTransferTable(const TZEBTransferTable&) = delete;
  TZEBTransferTable& operator=(const TZEBTransferTable&) = delete;

  TZEBTransferTables* Owner() const { return FOwner; }
  virtual int Index() const;
  virtual void Bind(IZEBModel& model) = 0;
  virtual void LoadFromXML(const base::TXmlNode& node);
  virtual void SaveToXML(base::TXmlNode& node) const;
  // "%s.%s" of database and table name.
  std::string FullName() const;

  std::string DatabaseName = "DB";
  std::string TableName;
  std::string Remark;

  // After binding. A nested table ("Table.NestedField") has a schema but no table of its own:
  // every record of OwnerTable holds one.
  std::shared_ptr<IZEBTableSchema> Schema;
  std::shared_ptr<IZEBTable> Table;       // plain tables (and query results)
  std::shared_ptr<IZEBTable> OwnerTable;  // nested tables: the table holding them
  std::string NestedFieldName;
  bool IsNested() const { return OwnerTable != nullptr; }

 protected:
  // Finds database D and table T in model; a missing one raises databaseMessage or
  // tableMessage (with the name that failed) through raise.
  void Resolve(IZEBModel& model, std::string_view databaseMessage, std::string_view tableMessage,
               bool source);
  void ClearBinding();

 private:
  TZEBTransferTables* FOwner;
};

class TZEBSourceTable : public TZEBTransferTable {
 public:
  using TZEBTransferTable::TZEBTransferTable;
  ~TZEBSourceTable() override;
  void Bind(IZEBModel& model) override;
  void LoadFromXML(const base::TXmlNode& node) override;
  void SaveToXML(base::TXmlNode& node) const override;

  std::string EnableExpr;
  std::string Filter;  // an SQL query when IsSQL, else a Boolean filter
  bool IsSQL = false;
  bool IgnoreDetailRecordWhenNotMatch = true;
  bool IgnoreDetailRecordWhenOverride = false;
  bool AllowIgnore = true;

  // After binding.
  TZEBSourceTable* MasterEntry = nullptr;  // nested tables: the entry of the owner table
  bool Enabled = true;
};

class TZEBTargetTable : public TZEBTransferTable {
 public:
  using TZEBTransferTable::TZEBTransferTable;
  void Bind(IZEBModel& model) override;
  void LoadFromXML(const base::TXmlNode& node) override;
  void SaveToXML(base::TXmlNode& node) const override;

  bool MasterRecordIsLeaf = false;
  // 0 every source record makes a new record; 1 a matching record is overridden (none is made
  // without a match); 2 a matching record is overridden, else a new one is made.
  std::int32_t TransMode = 0;
  std::int32_t MultiOverrideMode = 1;
  std::string ParentKeyFieldName;

  // After binding.
  int ParentKeyFieldIndex = -1;
  bool HasLaterDependent = false;
  TZEBTargetTable* MasterEntry = nullptr;  // nested tables: the entry of the owner table
};

class TZEBTransferTables {
 public:
  explicit TZEBTransferTables(TZEBDataTransferRule* rule) : FRule(rule) {}
  virtual ~TZEBTransferTables() = default;
  TZEBTransferTables(const TZEBTransferTables&) = delete;
  TZEBTransferTables& operator=(const TZEBTransferTables&) = delete;

  TZEBDataTransferRule* Rule() const { return FRule; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TZEBTransferTable* Item(int index) const { return FItems.at(index).get(); }
  int IndexOf(const TZEBTransferTable* entry) const;
  // A new entry at index (-1 appends).
  TZEBTransferTable* Add(int index = -1);
  // Deletes the table rules that use the entry, then the entry.
  virtual void DeleteItem(int index);
  void Clear();
  // Database and table name, letter case ignored.
  TZEBTransferTable* FindByName(std::string_view database, std::string_view table) const;
  TZEBTransferTable* FindBySchema(const IZEBTableSchema* schema) const;
  virtual void Bind(IZEBModel& model) = 0;
  virtual void LoadFromXML(const base::TXmlNode& node);
  // Appends one child element per entry to node.
  virtual void SaveToXML(base::TXmlNode& node) const;

 protected:
  virtual std::unique_ptr<TZEBTransferTable> CreateItem() = 0;
  virtual const char* ItemElementName() const = 0;
  std::vector<std::unique_ptr<TZEBTransferTable>> FItems;

 private:
  TZEBDataTransferRule* FRule;
};

class TZEBSourceTables : public TZEBTransferTables {
 public:
  using TZEBTransferTables::TZEBTransferTables;
  TZEBSourceTable* Item(int index) const {
    return static_cast<TZEBSourceTable*>(TZEBTransferTables::Item(index));
  }
  TZEBSourceTable* Add(int index = -1) {
    return static_cast<TZEBSourceTable*>(TZEBTransferTables::Add(index));
  }
  void Bind(IZEBModel& model) override;
  // The entry of the table a foreign key of a source table refers to, or null.
  TZEBSourceTable* FindReferenced(const IZEBFieldSchema& foreignKey) const;

 protected:
  std::unique_ptr<TZEBTransferTable> CreateItem() override;
  const char* ItemElementName() const override { return "o:SourceTable"; }
};

class TZEBTargetTables : public TZEBTransferTables {
 public:
  using TZEBTransferTables::TZEBTransferTables;
  TZEBTargetTable* Item(int index) const {
    return static_cast<TZEBTargetTable*>(TZEBTransferTables::Item(index));
  }
  TZEBTargetTable* Add(int index = -1) {
    return static_cast<TZEBTargetTable*>(TZEBTransferTables::Add(index));
  }
  void Bind(IZEBModel& model) override;
  // The entry of the table a foreign key of a target table refers to, or null.
  TZEBTargetTable* FindReferenced(const IZEBFieldSchema& foreignKey) const;

 protected:
  std::unique_ptr<TZEBTransferTable> CreateItem() override;
  const char* ItemElementName() const override { return "o:TargetTable"; }
};

// ---- rules ------------------------------------------------------------------------------------

class TZEBFieldRule {
 public:
  explicit TZEBFieldRule(TZEBRecordRule* owner) : FOwner(owner) {}
  ~TZEBFieldRule();
  TZEBRecordRule* Owner() const { return FOwner; }
  void LoadFromXML(const base::TXmlNode& node);
  void Bind(TZEBSourceTable& source, TZEBTargetTable& target);

  std::string SourceExpr;
  std::string TargetFieldName;
  bool IsImportField = true;
  std::string ImportCondition;
  bool IsOverrideField = false;
  std::string OverrideCondition;
  bool IsMatchKeyField = false;
  bool IsRequired = false;

  // After binding.
  int SourceFieldIndex = -1;  // -1: the source is an expression ("?", "??" included)
  int TargetFieldIndex = -1;
  bool SourceIsReference = false;
  bool TargetIsReference = false;
  TZEBSourceTable* SourceReferenced = nullptr;  // the entry of the table the source field names
  TZEBTargetTable* TargetReferenced = nullptr;  // the entry of the table the target field names
  std::shared_ptr<IZEBTableSchema> TargetReferencedSchema;
  // The compiled source expression and conditions (on the target record); null for an empty
  // text or one that does not compile (its error is kept: evaluating it fails at run time).
  std::shared_ptr<TZEBRecordExpr> Source;
  std::shared_ptr<TZEBRecordExpr> Import;
  std::shared_ptr<TZEBRecordExpr> Override;
  std::string SourceError;
  std::string ImportError;
  std::string OverrideError;
  bool IsOwnKey() const { return SourceExpr == "?"; }
  bool IsMasterKey() const { return SourceExpr == "??"; }
  bool CopiesExpression() const { return !SourceExpr.empty() && SourceExpr[0] == '&'; }

 private:
  TZEBRecordRule* FOwner;
};

class TZEBRecordRules;

class TZEBRecordRule {
 public:
  explicit TZEBRecordRule(TZEBRecordRules* owner);
  ~TZEBRecordRule();
  TZEBRecordRules* Owner() const { return FOwner; }
  void LoadFromXML(const base::TXmlNode& node);
  void Bind(TZEBSourceTable& source, TZEBTargetTable& target);
  TZEBFieldRule& AddFieldRule();

  std::string MatchExpr;
  std::vector<std::unique_ptr<TZEBFieldRule>> FieldRules;
  std::unique_ptr<TZEBRecordRules> ExtendRecordRules;

  // After binding: the field rules that take part (declared ones, wildcard and reference
  // rules made at binding; not those of calculated or nested-table targets).
  std::vector<TZEBFieldRule*> EffectiveFieldRules;
  std::shared_ptr<TZEBRecordExpr> Match;
  // During a run: the target record this rule found last.
  std::shared_ptr<IZEBRecord> LastTargetRecord;

 private:
  TZEBRecordRules* FOwner;
  std::vector<std::unique_ptr<TZEBFieldRule>> FMadeRules;
};

class TZEBRecordRules {
 public:
  explicit TZEBRecordRules(TZEBTableRule* tableRule) : FTableRule(tableRule) {}
  TZEBTableRule* TableRule() const { return FTableRule; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TZEBRecordRule* Item(int index) const { return FItems.at(index).get(); }
  TZEBRecordRule* Add();
  void LoadFromXML(const base::TXmlNode& node);
  void Bind(TZEBSourceTable& source, TZEBTargetTable& target);

 private:
  TZEBTableRule* FTableRule;
  std::vector<std::unique_ptr<TZEBRecordRule>> FItems;
};

class TZEBRecordLevelRule {
 public:
  explicit TZEBRecordLevelRule(TZEBTableRule* owner) : FOwner(owner) {}
  ~TZEBRecordLevelRule();
  TZEBTableRule* Owner() const { return FOwner; }
  void LoadFromXML(const base::TXmlNode& node);
  void Bind(TZEBSourceTable& source, TZEBTargetTable& target);

  std::string MatchExpr;
  std::int32_t Level = 0;
  std::shared_ptr<TZEBRecordExpr> Match;

 private:
  TZEBTableRule* FOwner;
};

class TZEBTableRule {
 public:
  TZEBTableRule(TZEBDataTransferRule* rule, TZEBSourceTable* source, TZEBTargetTable* target);
  ~TZEBTableRule();
  TZEBDataTransferRule* Rule() const { return FRule; }
  void LoadFromXML(const base::TXmlNode& node);
  void Bind();
  TZEBRecordLevelRule& AddRecordLevelRule();
  // "源表[%s] 目标表[%s] " with the full names of the two entries.
  std::string Prefix() const;

  TZEBSourceTable* Source;
  TZEBTargetTable* Target;
  TZEBRecordRules RecordRules{this};
  std::vector<std::unique_ptr<TZEBRecordLevelRule>> RecordLevelRules;

  // After binding, for a plain source feeding a nested target: the source entries that feed
  // the target's master, and the positions of this source table's reference fields to them.
  struct TMasterLink {
    TZEBSourceTable* Entry = nullptr;
    std::vector<int> FieldIndexes;
  };
  std::vector<TMasterLink> MasterLinks;

 private:
  TZEBDataTransferRule* FRule;
};

class TZEBDataTransferRule {
 public:
  TZEBDataTransferRule();
  ~TZEBDataTransferRule();
  TZEBDataTransferRule(const TZEBDataTransferRule&) = delete;
  TZEBDataTransferRule& operator=(const TZEBDataTransferRule&) = delete;

  // Raises EZEBException "文件[%s]不存在" (-1) when the file does not exist; XML that does not
  // parse raises the XML reader's error.
  void LoadFromFile(const std::string& fileName);
  // Replaces every list with what the element holds.
  void LoadFromXML(const base::TXmlNode& node);
  // Keeps the models and binds the source entries, the target entries and the table rules.
  void Bind(std::shared_ptr<IZEBModel> source, std::shared_ptr<IZEBModel> target);

  TZEBSourceTables& SourceTables() { return FSourceTables; }
  TZEBTargetTables& TargetTables() { return FTargetTables; }
  int TableRuleCount() const { return static_cast<int>(FTableRules.size()); }
  TZEBTableRule* TableRule(int index) const { return FTableRules.at(index).get(); }
  TZEBTableRule* AddTableRule(TZEBSourceTable* source, TZEBTargetTable* target);
  void DeleteTableRule(int index);
  TZEBTableRule* FindTableRule(const TZEBSourceTable* source, const TZEBTargetTable* target) const;
  // Deletes every table rule that uses the entry.
  void DeleteTableRulesOf(const TZEBTransferTable* entry);

  const std::shared_ptr<IZEBModel>& SourceModel() const { return FSourceModel; }
  const std::shared_ptr<IZEBModel>& TargetModel() const { return FTargetModel; }
  // The format version read last (the integer of "a.b.c").
  std::int32_t ReadVersion() const { return FReadVersion; }

  std::string Name;
  bool CheckTargetTableName = true;
  bool CheckSourceTableName = true;

 private:
  std::shared_ptr<IZEBModel> FSourceModel;
  std::shared_ptr<IZEBModel> FTargetModel;
  TZEBSourceTables FSourceTables{this};
  TZEBTargetTables FTargetTables{this};
  std::vector<std::unique_ptr<TZEBTableRule>> FTableRules;
  std::int32_t FReadVersion = 0;
};

}  // namespace zeb
