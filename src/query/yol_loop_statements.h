#pragma once

// The loops of the language: WHILE condition DO body, and FOR @v := start TO|DOWNTO end DO
// body. A body is one Begin..End block or the rest of the statement; it is always printed
// inside BEGIN and END.

#include <memory>
#include <string>

#include "platform/text_parser.h"
#include "query/yol_expr_statement.h"
#include "query/yol_object.h"
#include "query/yol_parser.h"

namespace query {

// What both loops share: the body and the walks into it.
class TYOLLoopStatement : public TYOLStatement {
 public:
  TYOLLoopStatement();
  ~TYOLLoopStatement() override;
  TYOLStatements& Body() const { return *FBody; }
  bool KeepsComments() const override { return true; }

  void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;

 protected:
  void CreateBody(TYOLMapInfos* map);
  // Reads the body behind DO (the parser stands on DO): a Begin..End block gives its inside
  // and nothing may follow it ("End语句缺分号"), anything else the rest of text.
  void ParseBody(std::string_view text, zeb::TMirokTextParser& parser, TYOLMapInfos* map,
                 int offset);
  std::string BodyText(int indent) const;
  void ClearBody() {
    if (FBody) FBody->Clear();
  }

 private:
  std::unique_ptr<TYOLStatements> FBody;
};

class TYOLWhileStatement : public TYOLLoopStatement {
 public:
  TYOLWhileStatement();
  ~TYOLWhileStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLWhileStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 11; }
  TYOLExprStatement& Condition() const { return *FCondition; }

  // WHILE and DO.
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
  std::unique_ptr<TYOLExprStatement> FCondition;
};

class TYOLForStatement : public TYOLLoopStatement {
 public:
  TYOLForStatement();
  ~TYOLForStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLForStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 12; }
  const std::string& VarCode() const { return FVarCode; }
  void SetVarCode(std::string_view code);
  TYOLExprStatement& StartExpr() const { return *FStartExpr; }
  TYOLExprStatement& EndExpr() const { return *FEndExpr; }
  bool DownTo() const { return FDownTo; }

  // FOR, ":=", TO or DOWNTO, and DO.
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
  std::string FVarCode;
  std::unique_ptr<TYOLExprStatement> FStartExpr;
  std::unique_ptr<TYOLExprStatement> FEndExpr;
  bool FDownTo = false;
};

}  // namespace query
