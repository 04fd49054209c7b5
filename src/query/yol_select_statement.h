#pragma once

// The Select statement: select blocks joined by UNION [ALL], each with its field list (or a
// batch of variable assignments), FROM table or derived table, joins, WHERE, GROUP BY,
// ORDER BY and HAVING. The statement finds its clause keywords at the top level of its text
// and hands each clause to the node that owns it; every position recorded is absolute.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "query/yol_expr_engine.h"
#include "query/yol_expr_statement.h"
#include "query/yol_if_statement.h"
#include "query/yol_object.h"

namespace query {

class TYOLSelectStatement;

// One item of a select list: a name, an expression, or an expression with AS and a name.
class TYOLSelectField : public TYOLField {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLSelectField>(); }
  // Empty passes; "*", "T.*" and "* - [A, B]" pass when their table part is a valid name.
  void CheckFieldName(std::string_view name, int position) const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
};

class TYOLSelectFields : public TYOLFields {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLSelectFields>();
  }
  TYOLSelectField* Field(int index) const { return ItemAs<TYOLSelectField>(index); }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  // Renamed expressions stand on lines of their own; other items wrap below column 100; a
  // list that fits in 90 columns goes on one line.
  std::string GetText(int indent) const override;
};

// One JOIN clause of a select block: a table or a nested Select, an alias and an ON condition.
class TYOLSelectJoin : public TYOLObject {
 public:
  TYOLSelectJoin();
  ~TYOLSelectJoin() override;
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLSelectJoin>(); }

  const std::string& TableName() const { return FTableName; }
  const std::string& AliasName() const { return FAliasName; }
  // 0 inner, 1 left, 2 right, 3 full, 4 cross; anything else is a plain JOIN.
  std::uint8_t JoinKind() const { return FJoinKind; }
  void SetJoinKind(std::uint8_t kind) { FJoinKind = kind; }
  TYOLExprStatement& OnCondition() const { return *FOnCondition; }
  TYOLSelectStatement& JoinSelect() const { return *FJoinSelect; }
  // A text that is one parenthesised group is parsed as the nested Select.
  void SetTableText(std::string_view text);
  void SetAliasName(std::string_view name);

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

 private:
  std::string FTableName;
  std::string FAliasName;
  std::uint8_t FJoinKind = 0;
  std::unique_ptr<TYOLExprStatement> FOnCondition;
  std::unique_ptr<TYOLSelectStatement> FJoinSelect;
};

class TYOLSelectJoins : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLSelectJoins>(); }
  char GetSeparator() const override { return '\0'; }
  bool ItemsOnSeparateLines() const override { return true; }
  TYOLSelectJoin* Join(int index) const { return ItemAs<TYOLSelectJoin>(index); }
};

// expression [ASC | DESC]
class TYOLOrderBy : public TYOLObject {
 public:
  TYOLOrderBy();
  ~TYOLOrderBy() override;
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLOrderBy>(); }
  TYOLExprStatement& Expr() const { return *FExpr; }
  bool Desc() const { return FDesc; }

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
  std::unique_ptr<TYOLExprStatement> FExpr;
  bool FDesc = false;
};

class TYOLOrderBys : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLOrderBys>(); }
  TYOLOrderBy* OrderBy(int index) const { return ItemAs<TYOLOrderBy>(index); }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
};

class TYOLSelectBlock : public TYOLObject {
 public:
  TYOLSelectBlock();
  ~TYOLSelectBlock() override;
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLSelectBlock>(); }

  bool UnionAll() const { return FUnionAll; }
  void SetUnionAll(bool value) { FUnionAll = value; }
  bool Distinct() const { return FDistinct; }
  void SetDistinct(bool value) { FDistinct = value; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(std::string_view name);
  const std::string& AliasName() const { return FAliasName; }
  void SetAliasName(std::string_view name);
  const std::string& Top() const { return FTop; }
  void SetTop(std::string_view top);
  const std::string& Into() const { return FInto; }
  void SetInto(std::string_view into);
  TYOLSelectFields& Fields() const { return *FFields; }
  TYOLAssignVarStatements& Assignments() const { return *FAssignments; }
  TYOLSelectStatement& FromSelect() const { return *FFromSelect; }
  TYOLSelectJoins& Joins() const { return *FJoins; }
  TYOLExprStatements& GroupBy() const { return *FGroupBy; }
  TYOLOrderBys& OrderBy() const { return *FOrderBy; }
  TYOLExprStatement& Having() const { return *FHaving; }
  TYOLExprStatement& Where() const { return *FWhere; }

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

 private:
  bool FUnionAll = false;
  bool FDistinct = false;
  std::string FTableName;
  std::string FAliasName;
  std::string FTop;
  std::string FInto;
  std::unique_ptr<TYOLSelectFields> FFields;
  std::unique_ptr<TYOLAssignVarStatements> FAssignments;
  std::unique_ptr<TYOLSelectStatement> FFromSelect;
  std::unique_ptr<TYOLSelectJoins> FJoins;
  std::unique_ptr<TYOLExprStatements> FGroupBy;
  std::unique_ptr<TYOLOrderBys> FOrderBy;
  std::unique_ptr<TYOLExprStatement> FHaving;
  std::unique_ptr<TYOLExprStatement> FWhere;
};

class TYOLSelectBlocks : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLSelectBlocks>();
  }
};

class TYOLSelectStatement : public TYOLStatement {
 public:
  TYOLSelectStatement();
  ~TYOLSelectStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLSelectStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 6; }
  TYOLSelectBlocks& Blocks() const { return *FBlocks; }
  TYOLSelectBlock* Block(int index) const { return FBlocks->ItemAs<TYOLSelectBlock>(index); }
  void AddBlock(std::unique_ptr<TYOLSelectBlock> block);

  // "非法YOL语句[%s]" when the text does not begin with SELECT.
  std::unique_ptr<TYOLTokens> CreateHeaderTokens(std::string_view text, int offset) const override;
  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  // Selects nested deeper than kYOLMaxNesting are refused with "语句嵌套过深".
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  void ParseBlocks(std::string_view text, TYOLMapInfos* map, int offset);
  std::unique_ptr<TYOLSelectBlocks> FBlocks;
};

}  // namespace query
