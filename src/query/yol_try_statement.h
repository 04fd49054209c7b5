/*
 * Represents script error handling as two statement nodes: one owns two statement lists, the other
 * a single message expression. A node is constructed without children, Initialize creates them,
 * and then Parse or Assign fills them. The other passes work by forwarding to those children, so
 * nested statements are reached through their parent.
 */
#pragma once

// Error handling in scripts: TRY statements EXCEPT statements END, and RAISE message.

#include <memory>
#include <string>

#include "query/yol_expr_statement.h"
#include "query/yol_object.h"
#include "query/yol_parser.h"

namespace query {

// Both bodies are full statement lists, so a Try can hold further Try statements at any depth.
class TYOLTryExceptStatement : public TYOLStatement {
 public:
  TYOLTryExceptStatement();
  ~TYOLTryExceptStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLTryExceptStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 52; }
  // Raise leaves the inherited answer in place. Here the text given to Parse may hold comments,
  // which are skipped in the search for the keywords.
  bool KeepsComments() const override { return true; }
  // Dereferences without a check, so it may be called only after Initialize; the same holds for
  // ExceptBody.
  TYOLStatements& TryBody() const { return *FTryBody; }
  TYOLStatements& ExceptBody() const { return *FExceptBody; }

  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
  // Nested Begin..End and Try..End blocks are passed over whole, so the Except and End found
  // are this statement's own.
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  // Null from construction until Initialize, then kept for the life of the statement, since Clear
  // only empties the lists.
  std::unique_ptr<TYOLStatements> FTryBody;
  std::unique_ptr<TYOLStatements> FExceptBody;
};

// Holds no text of its own for the message; GetText prints it from the expression.
class TYOLRaiseStatement : public TYOLStatement {
 public:
  TYOLRaiseStatement();
  ~TYOLRaiseStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLRaiseStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 53; }
  TYOLExprStatement& MessageExpr() const { return *FMessageExpr; }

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
  // Created by Initialize and owned here, so a reference from MessageExpr must not outlive the
  // statement.
  std::unique_ptr<TYOLExprStatement> FMessageExpr;
};

}  // namespace query
