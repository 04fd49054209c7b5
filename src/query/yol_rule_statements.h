/*
 * Declares a base class that holds the parts and behaviour shared by the four rule statements,
 * with subclasses that supply what differs: the statement kind number, the word between CREATE and
 * RULE, and whether a Fields clause is looked for. Parse and GetText in the base ask for these
 * through virtual calls. The table name and the nested Select are separate members, and the table
 * name goes first where both are set.
 */
#pragma once
// Rules that attach a condition and a message to a table or to the rows of a Select: Create
// Insert, Delete, Modify and Constraint Rule. Only Modify and Constraint rules name fields.

#include <memory>
#include <string>
#include <string_view>

#include "query/yol_object.h"
#include "query/yol_select_statement.h"

namespace query {

// CREATE kind RULE [name] ON (table | (select)) AS ([NOT] EXISTS (select) | select | condition)
//   [FIELDS names] MESSAGE text
class TYOLCreateRuleStatement : public TYOLStatement {
 public:
  TYOLCreateRuleStatement();
  ~TYOLCreateRuleStatement() override;
  const std::string& RuleName() const { return FRuleName; }
  void SetRuleName(std::string_view name);
  const std::string& OnTableName() const { return FOnTableName; }
  void SetOnTableName(std::string_view name);
  // Initialize creates the Select; before that there is nothing to dereference. The same holds for
  // Fields().
  TYOLSelectStatement& OnSelect() const { return *FOnSelect; }
  // Nil until parsed: an expression or a Select.
  TYOLStatement* Condition() const { return FCondition.get(); }
  // Only an expression or a Select: "约束条件只能是条件表达式或Select语句" otherwise.
  void SetCondition(std::unique_ptr<TYOLStatement> condition);
  bool Exists() const { return FExists; }
  void SetExists(bool exists) { FExists = exists; }
  TYOLStrings& Fields() const { return *FFields; }
  const std::string& Message() const { return FMessage; }
  // Stored as given, without the trimming done by SetRuleName. An empty message makes GetText
  // leave out the Message clause.
  void SetMessage(std::string_view message) { FMessage = message; }

  // Compared in any case while parsing, but printed by GetText exactly as returned.
  virtual std::string GetRuleWord() const = 0;
  // False means that FIELDS gets no header mark and Parse leaves the field list alone.
  virtual bool HasFields() const = 0;

  void Initialize(TYOLMapInfos* map) override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;
  std::unique_ptr<TYOLTokens> CreateHeaderTokens(std::string_view text, int offset) const override;

 private:
  std::string FRuleName;
  std::string FOnTableName;
  std::unique_ptr<TYOLSelectStatement> FOnSelect;
  std::unique_ptr<TYOLStatement> FCondition;
  // Matters for a Select condition: true prints EXISTS, false NOT EXISTS. GetText ignores it for
  // an expression.
  bool FExists = false;
  std::unique_ptr<TYOLStrings> FFields;
  std::string FMessage;
};

// A subclass needs its own kind number, rule word and NewInstance; a NewInstance copied unchanged
// from a sibling would produce the sibling's class.
class TYOLCreateInsertRuleStatement : public TYOLCreateRuleStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateInsertRuleStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 37; }
  std::string GetRuleWord() const override { return "INSERT"; }
  bool HasFields() const override { return false; }
};

class TYOLCreateDeleteRuleStatement : public TYOLCreateRuleStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateDeleteRuleStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 38; }
  std::string GetRuleWord() const override { return "DELETE"; }
  bool HasFields() const override { return false; }
};

class TYOLCreateModifyRuleStatement : public TYOLCreateRuleStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateModifyRuleStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 39; }
  std::string GetRuleWord() const override { return "MODIFY"; }
  bool HasFields() const override { return true; }
};

class TYOLCreateConstraintRuleStatement : public TYOLCreateRuleStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateConstraintRuleStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 40; }
  std::string GetRuleWord() const override { return "CONSTRAINT"; }
  bool HasFields() const override { return true; }
};

}  // namespace query
