/*
 * Models the row-changing statements as nodes that own their parts. A shared base holds the table
 * name, and the concrete statements add their clauses as child objects held by unique_ptr. Parse
 * fills a node from script text, GetText turns it back into text, and the passes for variables,
 * functions, constants and macros are overridden per statement. The clause accessors dereference
 * the children with no null check, so a node must have them in place before it is used.
 */
#pragma once

// The statements that change rows of one table: Insert Into (values or a Select), Update with
// its Set list and Delete From, on the shared table-statement base.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "query/yol_expr_engine.h"
#include "query/yol_expr_statement.h"
#include "query/yol_object.h"
#include "query/yol_parser.h"
#include "query/yol_select_statement.h"

namespace query {

// A statement on one named table: an '@' table variable and a '#' temporary table pass its
// check, a table function does not.
class TYOLTableStatement : public TYOLStatement {
 public:
  // The reference points into the statement, so it must not outlive the node. A caller that needs
  // the old name across SetTableName has to copy it first.
  const std::string& TableName() const { return FTableName; }
  void SetTableName(std::string_view name);

  // An override in a derived class replaces this one, so whatever is done here for the table name
  // is lost unless that override calls this version. RenameVariables, ApplyConstants and
  // UsesMacros have no override at this level; Insert, Update and Delete each bring their own.
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FTableName;
};

// SET item: name = expression.
class TYOLUpdateField : public TYOLField {
 public:
  // Needed in each concrete class: one that leaves it out inherits its parent's version, and a new
  // instance would then have the parent's type.
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLUpdateField>(); }
  void CheckFieldName(std::string_view name, int position) const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
};

// The items have to be TYOLUpdateField objects, because Field(index) hands them out as that type.
class TYOLUpdateFields : public TYOLFields {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLUpdateFields>();
  }
  bool ItemsOnSeparateLines() const override { return true; }
  TYOLUpdateField* Field(int index) const { return ItemAs<TYOLUpdateField>(index); }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  // One item a line, joined onto one line when that fits in 100 columns.
  std::string GetText(int indent) const override;
};

// Has room for both forms at once, with value expressions in FValues and a query in FSelect. The
// number of blocks in the Select tells them apart, so an Insert with values still needs a Select
// object, only one without blocks.
class TYOLInsertStatement : public TYOLTableStatement, public IYOLSelectRowsSource {
 public:
  TYOLInsertStatement();
  ~TYOLInsertStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLInsertStatement>();
  }
  // The kind numbers do not follow the order of declaration: Insert is 7, Delete 8 and Update 9.
  // They must stay distinct for code that tells statements apart by kind.
  std::uint8_t GetStatementKind() const override { return 7; }
  bool HoldsSelectBlock() const override { return FSelect->Blocks().Count() > 0; }
  // These accessors are const but return mutable references, so a holder of a const statement can
  // still change its clauses.
  TYOLStrings& FieldNames() const { return *FFieldNames; }
  TYOLExprStatements& Values() const { return *FValues; }
  TYOLSelectStatement& Select() const { return *FSelect; }

  std::unique_ptr<TYOLTokens> CreateHeaderTokens(std::string_view text, int offset) const override;
  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  // outerConsts is read-only here, while consts is a mutable reference through which an
  // implementation can pass changes back to its caller.
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLStrings> FFieldNames;
  std::unique_ptr<TYOLExprStatements> FValues;
  std::unique_ptr<TYOLSelectStatement> FSelect;
};

// Adds a Set list and a condition to the table name; both are separate child objects owned by the
// statement.
class TYOLUpdateStatement : public TYOLTableStatement {
 public:
  TYOLUpdateStatement();
  ~TYOLUpdateStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLUpdateStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 9; }
  TYOLUpdateFields& Fields() const { return *FFields; }
  TYOLExprStatement& Where() const { return *FWhere; }

  std::unique_ptr<TYOLTokens> CreateHeaderTokens(std::string_view text, int offset) const override;
  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLUpdateFields> FFields;
  // Where() dereferences this pointer, so an object is needed here even when the statement has no
  // condition.
  std::unique_ptr<TYOLExprStatement> FWhere;
};

// The condition is its only clause; everything else it stores comes from the table-statement base.
class TYOLDeleteStatement : public TYOLTableStatement {
 public:
  TYOLDeleteStatement();
  ~TYOLDeleteStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDeleteStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 8; }
  TYOLExprStatement& Where() const { return *FWhere; }

  std::unique_ptr<TYOLTokens> CreateHeaderTokens(std::string_view text, int offset) const override;
  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLExprStatement> FWhere;
};

}  // namespace query
