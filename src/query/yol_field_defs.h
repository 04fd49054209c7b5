/*
 * Models one table column and the statements built on it. A TYOLFieldDef keeps name, type, size,
 * identity and key flags in plain members and its default and check expressions in owned child
 * objects. TYOLFieldDefs is the list of such definitions; the create statement owns a list, the
 * alter statement owns one definition, and the drop statement owns only names. The children are
 * held by unique_ptr and start as null, while the accessors dereference them untested, so they
 * must have been created before an accessor is used.
 */
#pragma once

// Column definitions (name: type and constraints) and the statements that add, drop and
// change columns of a table.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "query/yol_expr_statement.h"
#include "query/yol_object.h"
#include "query/yol_table_statements.h"

namespace query {

class TYOLFieldDef : public TYOLObject {
 public:
  TYOLFieldDef();
  ~TYOLFieldDef() override;
  // Lets a caller that holds only a TYOLObject obtain a new object of the same class.
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLFieldDef>(); }

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(std::string_view name);
  std::uint8_t DataType() const { return FDataType; }
  // Another type drops the size.
  void SetDataType(std::uint8_t type);
  int Size() const { return FSize; }
  // Stores the number as given, with no range check. Set the type first, because a change of type
  // drops the size again.
  void SetSize(int size) { FSize = size; }
  bool IsIdentity() const { return FIsIdentity; }
  // Switching on starts at 1 by 1; switching off empties both.
  void SetIdentity(bool value);
  // Seed and increment are kept as text, not as numbers, because each may also be the name of a
  // variable.
  const std::string& IdentitySeed() const { return FIdentitySeed; }
  const std::string& IdentityIncrement() const { return FIdentityIncrement; }
  // Empty, an integer or an Integer variable; "非法IdentitySeed值(%s)" otherwise.
  void SetIdentitySeed(std::string_view text);
  void SetIdentityIncrement(std::string_view text);
  bool IsPrimaryKey() const { return FIsPrimaryKey; }
  const std::string& MasterTableName() const { return FMasterTableName; }
  bool IsUnique() const { return FIsUnique; }
  bool IsClustered() const { return FIsClustered; }
  bool Nullable() const { return FNullable; }
  bool IsIndexField() const { return FIsIndexField; }
  bool IndexDesc() const { return FIndexDesc; }
  bool UpdateCascade() const { return FUpdateCascade; }
  bool DeleteCascade() const { return FDeleteCascade; }
  // The accessor is const but returns a modifiable reference, so an expression can be changed
  // through a const definition.
  TYOLExprStatement& DefaultExpr() const { return *FDefaultExpr; }
  TYOLExprStatement& CheckExpr() const { return *FCheckExpr; }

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

 private:
  // Being const, it writes through part and not to the members directly; the caller chooses which
  // identity string is filled.
  bool SetIdentityPart(std::string& part, std::string_view text) const;

  std::string FFieldName;
  std::uint8_t FDataType = 0;
  int FSize = 0;
  // When this is false, both identity texts below are meant to be empty; change it through
  // SetIdentity, which keeps the three in step.
  bool FIsIdentity = false;
  std::string FIdentitySeed;
  std::string FIdentityIncrement;
  bool FIsPrimaryKey = false;
  std::string FMasterTableName;
  bool FIsUnique = false;
  bool FIsClustered = false;
  // The only flag that starts as true: a new definition allows nulls until told otherwise.
  bool FNullable = true;
  bool FIsIndexField = false;
  bool FIndexDesc = false;
  bool FUpdateCascade = false;
  bool FDeleteCascade = false;
  // Both expressions are owned here and are null in a freshly constructed object.
  std::unique_ptr<TYOLExprStatement> FDefaultExpr;
  std::unique_ptr<TYOLExprStatement> FCheckExpr;
};

class TYOLFieldDefs : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLFieldDefs>(); }
  // The list keeps ownership; the returned pointer must not be deleted or kept beyond the life of
  // the item.
  TYOLFieldDef* FieldDef(int index) const { return ItemAs<TYOLFieldDef>(index); }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
};

// CREATE FIELD definitions ON table
class TYOLCreateFieldStatement : public TYOLTableStatement {
 public:
  TYOLCreateFieldStatement();
  ~TYOLCreateFieldStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateFieldStatement>();
  }
  // The kinds in this header are 32, 43 and 48. Code that tells statements apart by kind needs the
  // numbers to stay distinct.
  std::uint8_t GetStatementKind() const override { return 32; }
  TYOLFieldDefs& FieldDefs() const { return *FFieldDefs; }

  void Initialize(TYOLMapInfos* map) override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  // Owned, and null until created, so FieldDefs() may not be called on a bare object.
  std::unique_ptr<TYOLFieldDefs> FFieldDefs;
};

// DROP FIELD names ON table
class TYOLDropFieldStatement : public TYOLTableStatement {
 public:
  TYOLDropFieldStatement();
  ~TYOLDropFieldStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDropFieldStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 43; }
  TYOLStrings& FieldNames() const { return *FFieldNames; }

  // Unlike the create and alter statements, this class overrides neither ApplyConstants nor
  // RenameVariables: what it adds is a list of names, with no expression inside.
  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLStrings> FFieldNames;
};

// ALTER FIELD [old AS] definition ON table
class TYOLAlterFieldStatement : public TYOLTableStatement {
 public:
  TYOLAlterFieldStatement();
  ~TYOLAlterFieldStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLAlterFieldStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 48; }
  // Starts empty. The old name is optional in the syntax, so a caller has to expect an empty
  // string here.
  const std::string& OldFieldName() const { return FOldFieldName; }
  TYOLFieldDef& FieldDef() const { return *FFieldDef; }

  void Initialize(TYOLMapInfos* map) override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FOldFieldName;
  std::unique_ptr<TYOLFieldDef> FFieldDef;
};

}  // namespace query
