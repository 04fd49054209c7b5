/*
 * Declares the object tree behind If chains, the two loop-control words and variable assignments.
 * An If statement owns a list of blocks, and each block owns an expression as its condition and a
 * statement list as its body, so nested statements hang below a body. Calls on the statement run
 * down this tree. The owned children are made by Initialize, which must come before the accessors,
 * since these dereference without a null test.
 */
#pragma once

// The statements that steer a script and set its variables: If .. Then .. [Else If ..]
// [Else ..], Break and Continue inside loops, and "@variable := expression".

#include <memory>
#include <string>

#include "query/yol_expr_statement.h"
#include "query/yol_object.h"
#include "query/yol_parser.h"

namespace query {

// One condition with its body; a final Else has an empty condition.
class TYOLIfThenBlock : public TYOLObject, public IYOLStatementsOwner {
 public:
  TYOLIfThenBlock();
  ~TYOLIfThenBlock() override;
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLIfThenBlock>(); }
  // The block keeps ownership, so the reference must not outlive it.
  TYOLExprStatement& Condition() const { return *FCondition; }
  TYOLStatements& Statements() const { return *FStatements; }

  // A one-statement body is printed without its ";".
  bool EndsBodyWithSemicolon(const TYOLStatements& body) const override {
    // Longer bodies stand in BEGIN..END, where a closing ";" cannot end the If. A lone statement
    // may be followed directly by ELSE, and a ";" between them would cut the two apart. An empty
    // body answers true.
    return body.Count() != 1;
  }
  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  // Null until Initialize. Assign and Clear change what these objects hold but do not replace
  // them.
  std::unique_ptr<TYOLExprStatement> FCondition;
  std::unique_ptr<TYOLStatements> FStatements;
};

// The blocks in the order of the chain, which is also the order of printing. A block without a
// condition belongs at the end only.
class TYOLIfThenBlocks : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLIfThenBlocks>();
  }
  // Callers use the result without a null test, so index must lie between 0 and Count() - 1.
  TYOLIfThenBlock* Block(int index) const { return ItemAs<TYOLIfThenBlock>(index); }
  void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
};

// An Else If is a further block of the same list and not a nested statement, so a whole chain is
// one object.
class TYOLIfThenStatement : public TYOLStatement {
 public:
  TYOLIfThenStatement();
  ~TYOLIfThenStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLIfThenStatement>();
  }
  // The block's GetText compares the kind of a lone body statement with its own constant 10, so
  // both numbers must change together.
  std::uint8_t GetStatementKind() const override { return 10; }
  bool KeepsComments() const override { return true; }
  TYOLIfThenBlocks& Blocks() const { return *FBlocks; }

  // IF and the first THEN after it.
  std::unique_ptr<TYOLTokens> CreateHeaderTokens(std::string_view text, int offset) const override;
  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
  // offset is the script position of the first character of text. Block positions and errors are
  // derived from it, so a wrong offset shifts them all.
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  // Every block but the last needs a condition ("IF语句缺条件").
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  // Null until Initialize; Clear empties the list but keeps the object.
  std::unique_ptr<TYOLIfThenBlocks> FBlocks;
};

// Carries no operands: the kind number and the keyword are all it supplies to TYOLFixedStatement.
class TYOLBreakStatement : public TYOLFixedStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLBreakStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 13; }
  std::string GetKeyword() const override { return "BREAK"; }
};

class TYOLContinueStatement : public TYOLFixedStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLContinueStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 14; }
  std::string GetKeyword() const override { return "CONTINUE"; }
};

// @variable := expression
class TYOLAssignVarStatement : public TYOLStatement {
 public:
  TYOLAssignVarStatement();
  ~TYOLAssignVarStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLAssignVarStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 5; }
  // The trimmed first token of the statement, "@a" for "@a := 5". Parse stores it untested, and
  // Check judges it later.
  const std::string& VarName() const { return FVarName; }
  TYOLExprStatement& Expr() const { return *FExpr; }

  void Initialize(TYOLMapInfos* map) override;
  // The walks reach the expression only: the variable keeps its name.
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
  std::string FVarName;
  // Holds everything to the right of :=, and Parse refuses an assignment that has nothing there.
  std::unique_ptr<TYOLExprStatement> FExpr;
};

// Comma-separated assignments, printed as a list wrapped below column 100.
class TYOLAssignVarStatements : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLAssignVarStatements>();
  }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  // The items are printed without indent first and then joined with commas, so the wrapping
  // decides where lines begin.
  std::string GetText(int indent) const override;
};

}  // namespace query
