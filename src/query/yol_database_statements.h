#pragma once
// Statements about the current database and transactions: Drop Database, Use, Execute SQL,
// BeginTrans, Commit and Rollback. Execute SQL only keeps its SQL as an expression; nothing
// in the language runs it.

#include <memory>
#include <string>
#include <string_view>

#include "query/yol_expr_statement.h"
#include "query/yol_object.h"

namespace query {

// DROP DATABASE name {, name}
class TYOLDropDatabaseStatement : public TYOLStatement {
 public:
  TYOLDropDatabaseStatement();
  ~TYOLDropDatabaseStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDropDatabaseStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 41; }
  TYOLStrings& DatabaseNames() const { return *FDatabaseNames; }

  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLStrings> FDatabaseNames;
};

// USE name
class TYOLUseStatement : public TYOLStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLUseStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 29; }
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(std::string_view name);

  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FDatabaseName;
};

// EXECUTE SQL expression
class TYOLExecuteSQLStatement : public TYOLStatement {
 public:
  TYOLExecuteSQLStatement();
  ~TYOLExecuteSQLStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLExecuteSQLStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 54; }
  TYOLExprStatement& SQLExpr() const { return *FSQLExpr; }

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
  std::unique_ptr<TYOLExprStatement> FSQLExpr;
};

class TYOLBeginTransStatement : public TYOLFixedStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLBeginTransStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 49; }
  std::string GetKeyword() const override { return "BEGINTRANS"; }
};

class TYOLCommitStatement : public TYOLFixedStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCommitStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 50; }
  std::string GetKeyword() const override { return "COMMIT"; }
};

class TYOLRollbackStatement : public TYOLFixedStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLRollbackStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 51; }
  std::string GetKeyword() const override { return "ROLLBACK"; }
};

}  // namespace query
