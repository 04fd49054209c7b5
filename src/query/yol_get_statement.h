/*
 * Models one statement as a small object tree: the statement owns its field list, sub-select,
 * condition, sort and filter lists, and each field owns a set of extended properties. Owned parts
 * sit in unique_ptr members and are handed out as plain references by const accessors, so holding
 * a const statement does not stop a caller from changing its parts. The unique_ptr members also
 * rule out the compiler's own copying, which leaves NewInstance followed by Assign as the way to
 * duplicate a node.
 */
#pragma once
// GET fields FROM source [INTO result] ...: reads rows of one source into a result table and
// records how that table is presented and may be changed.

#include <memory>
#include <string>
#include <string_view>

#include "query/yol_expr_statement.h"
#include "query/yol_object.h"
#include "query/yol_select_statement.h"

namespace query {

// name, path, expression AS name, each with optional extended properties ":[key=value, ...]".
class TYOLGetTableField : public TYOLField {
 public:
  // The field owns a property object from the start of its life, because ExtProps dereferences the
  // pointer without a check.
  TYOLGetTableField();
  ~TYOLGetTableField() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLGetTableField>();
  }
  // Const here covers the pointer only: the items behind it can be edited through a const field.
  TYOLKeyValueItems& ExtProps() const { return *FExtProps; }
  // "n:[p]" stores n and reads p into the extended properties.
  void SetFieldName(std::string_view name) override;
  // The name may carry a ":[...]" part, so the check is overridden together with SetFieldName;
  // keep the two in step.
  void CheckFieldName(std::string_view name, int position) const override;
  // Set off on lines of its own in a field list.
  bool StandsAlone() const;

  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLKeyValueItems> FExtProps;
};

class TYOLGetTableFields : public TYOLFields {
 public:
  // The list creates another list here; the class of its elements is a separate matter, see Field.
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLGetTableFields>();
  }
  // Typed access to an inherited item; it relies on the list holding TYOLGetTableField objects.
  TYOLGetTableField* Field(int index) const { return ItemAs<TYOLGetTableField>(index); }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  // Wrapped at column 100; a field that stands alone gets lines of its own.
  std::string GetText(int indent) const override;
};

class TYOLGetTableStatement : public TYOLStatement {
 public:
  TYOLGetTableStatement();
  ~TYOLGetTableStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLGetTableStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 56; }

  // Top, Distinct and the four flags further down have getters but no setters, so only this
  // class's own members can change them.
  const std::string& Top() const { return FTop; }
  bool Distinct() const { return FDistinct; }
  const std::string& FromTableName() const { return FFromTableName; }
  void SetFromTableName(std::string_view name);
  // Returned as a reference, so a caller cannot use a null test to learn whether the source is a
  // sub-select.
  TYOLSelectStatement& FromSelect() const { return *FFromSelect; }
  TYOLKeyValueItems& ExtProps() const { return *FExtProps; }
  const std::string& ResultTableName() const { return FResultTableName; }
  void SetResultTableName(std::string_view name);
  TYOLGetTableFields& Fields() const { return *FFields; }
  TYOLOrderBys& OrderBys() const { return *FOrderBys; }
  TYOLExprStatement& Where() const { return *FWhere; }
  TYOLStrings& FilterByMaster() const { return *FFilterByMaster; }
  TYOLStrings& FilterMaster() const { return *FFilterMaster; }
  const std::string& DisplayName() const { return FDisplayName; }
  void SetDisplayName(std::string_view name);
  const std::string& AliasName() const { return FAliasName; }
  void SetAliasName(std::string_view name);
  int PrimaryKeyMinVal() const { return FPrimaryKeyMinVal; }
  // "PrimaryKeyMinVal必须大于等于0" for a negative value.
  void SetPrimaryKeyMinVal(int value);
  bool CommandEnable() const { return FCommandEnable; }
  bool ApplyUpdateEnable() const { return FApplyUpdateEnable; }
  bool Intersection() const { return FIntersection; }
  bool IsPropTable() const { return FIsPropTable; }
  // ResultTableName, or the source's name without INTO.
  std::string ResultName() const;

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
  // Held as text, so a caller that needs a number has to convert it.
  std::string FTop;
  bool FDistinct = false;
  std::string FFromTableName;
  std::unique_ptr<TYOLSelectStatement> FFromSelect;
  std::unique_ptr<TYOLKeyValueItems> FExtProps;
  std::string FResultTableName;
  std::unique_ptr<TYOLGetTableFields> FFields;
  std::unique_ptr<TYOLOrderBys> FOrderBys;
  std::unique_ptr<TYOLExprStatement> FWhere;
  std::unique_ptr<TYOLStrings> FFilterByMaster;
  std::unique_ptr<TYOLStrings> FFilterMaster;
  std::string FDisplayName;
  std::string FAliasName;
  // Starts at 1, although SetPrimaryKeyMinVal also takes 0 and refuses only negative values.
  int FPrimaryKeyMinVal = 1;
  // This flag and the next start out true, the two after them false; resetting them all to one
  // value would change the meaning of a default statement.
  bool FCommandEnable = true;
  bool FApplyUpdateEnable = true;
  bool FIntersection = false;
  bool FIsPropTable = false;
};

}  // namespace query
