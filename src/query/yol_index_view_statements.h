/*
 * Holds the parsed form of five statements on indexes and views, with the list and item types they
 * need. An object is constructed, initialized and then parsed, in that order: Initialize makes the
 * child lists and the view's select, and the accessors returning references to them need them to
 * exist. Create View builds on Declare View and changes the leading word and the handling of what
 * follows the columns. The kind numbers tie the statement classes to their slots in the statement
 * registry.
 */
#pragma once

// Index statements (Create and Drop Index) and view statements (Declare, Create and Drop
// View).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "query/yol_object.h"
#include "query/yol_select_statement.h"
#include "query/yol_table_statements.h"

namespace query {

// name [DESC | ASC]
class TYOLIndexField : public TYOLObject {
 public:
  // Makes a fresh object of this very class. A class derived from another one here overrides it
  // again, as otherwise it would hand out an object of its base.
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLIndexField>(); }
  const std::string& FieldName() const { return FFieldName; }
  bool Desc() const { return FDesc; }

  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FFieldName;
  // False both for ASC and for no direction at all; the two cannot be told apart after parsing.
  bool FDesc = false;
};

// The column list of CREATE INDEX. Its Parse makes the items as TYOLIndexField, and Field relies
// on that for its cast.
class TYOLIndexFields : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLIndexFields>(); }
  TYOLIndexField* Field(int index) const { return ItemAs<TYOLIndexField>(index); }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
};

// CREATE INDEX name [UNIQUE] [CLUSTERED] ON table (columns) [INCLUDE (columns)]
class TYOLCreateIndexStatement : public TYOLTableStatement {
 public:
  TYOLCreateIndexStatement();
  ~TYOLCreateIndexStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateIndexStatement>();
  }
  // The number is both the registry slot and the place in kYOLStatementKeywords. It must differ
  // from that of other statement classes, since the registry refuses a second class for a taken
  // slot, and it must follow any reordering of that table.
  std::uint8_t GetStatementKind() const override { return 33; }
  const std::string& IndexName() const { return FIndexName; }
  bool IsUnique() const { return FIsUnique; }
  bool IsClustered() const { return FIsClustered; }
  // The constness stops at the pointer: a const statement still hands out a list that can be
  // changed. Before Initialize there is no list to refer to.
  TYOLIndexFields& IndexFields() const { return *FIndexFields; }
  TYOLStrings& IncludeFields() const { return *FIncludeFields; }

  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FIndexName;
  // This flag and the next also tell Parse that the word was seen already, so they must be false
  // when parsing starts.
  bool FIsUnique = false;
  bool FIsClustered = false;
  std::unique_ptr<TYOLIndexFields> FIndexFields;
  // Stays empty when there is no INCLUDE clause, and GetText then prints none.
  std::unique_ptr<TYOLStrings> FIncludeFields;
};

// [table].index
class TYOLIndexNameDef : public TYOLObject {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLIndexNameDef>();
  }
  const std::string& TableName() const { return FTableName; }
  const std::string& IndexName() const { return FIndexName; }

  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  // Empty when the index was named without a table; Check then skips the table test.
  std::string FTableName;
  // What follows the first dot, further dots included.
  std::string FIndexName;
};

// The names behind DROP INDEX. One statement can list several, and each item carries its own
// optional table.
class TYOLIndexNameDefs : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLIndexNameDefs>();
  }
  TYOLIndexNameDef* NameDef(int index) const { return ItemAs<TYOLIndexNameDef>(index); }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
};

// DROP INDEX with its list of names. It derives from TYOLStatement and not from TYOLTableStatement
// as Create Index does, because the tables belong to the single names.
class TYOLDropIndexStatement : public TYOLStatement {
 public:
  TYOLDropIndexStatement();
  ~TYOLDropIndexStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDropIndexStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 44; }
  TYOLIndexNameDefs& IndexNames() const { return *FIndexNames; }

  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLIndexNameDefs> FIndexNames;
};

// DECLARE VIEW name [(columns)]
class TYOLDeclareViewStatement : public TYOLStatement {
 public:
  TYOLDeclareViewStatement();
  ~TYOLDeclareViewStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDeclareViewStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 22; }
  const std::string& ViewName() const { return FViewName; }
  TYOLStrings& ColumnNames() const { return *FColumnNames; }

  // Parse tests the first word against this and GetText prints it, so an override changes reading
  // and writing together.
  virtual std::string GetHeaderWord() const { return "DECLARE"; }

  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 protected:
  // What follows the name and the columns, from behind (1-based, in text) on.
  virtual void ParseTail(std::string_view text, int behind, TYOLMapInfos* map, int offset);

 private:
  std::string FViewName;
  // Null until Initialize has run; afterwards an empty list means that no columns were given.
  std::unique_ptr<TYOLStrings> FColumnNames;
};

// CREATE VIEW name [(columns)] AS select
class TYOLCreateViewStatement : public TYOLDeclareViewStatement {
 public:
  TYOLCreateViewStatement();
  ~TYOLCreateViewStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateViewStatement>();
  }
  // Without this override the class would inherit 22, and the registry would keep only the first
  // of the two view classes registered.
  std::uint8_t GetStatementKind() const override { return 34; }
  std::string GetHeaderWord() const override { return "CREATE"; }
  TYOLSelectStatement& ViewSelect() const { return *FViewSelect; }

  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 protected:
  // Called at the end of the inherited Parse. This class has no Parse of its own, so this is where
  // the select gets its text.
  void ParseTail(std::string_view text, int behind, TYOLMapInfos* map, int offset) override;

 private:
  // Made without text by Initialize and filled by ParseTail. The methods on variables, functions,
  // constants and macros go straight to it and need it non-null.
  std::unique_ptr<TYOLSelectStatement> FViewSelect;
};

// DROP VIEW with its list of view names, kept as plain strings. Check wants at least one and tests
// them singly.
class TYOLDropViewStatement : public TYOLStatement {
 public:
  TYOLDropViewStatement();
  ~TYOLDropViewStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDropViewStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 45; }
  TYOLStrings& ViewNames() const { return *FViewNames; }

  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLStrings> FViewNames;
};

}  // namespace query
