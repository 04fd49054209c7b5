/*
 * Declares statement classes that keep their parts in child objects: Create Database owns a list
 * of file items, Create Table its column definitions and Drop Table its table names. The children
 * are held by unique_ptr, made in Initialize and handed out by reference. Parse fills an object,
 * Check judges it and GetText writes it back, while Assign copies into the object's own children
 * and does not share those of the source. Script positions go into the TYOLMapInfos passed along,
 * so Check needs the map that Parse filled.
 */
#pragma once

// Database and table definitions: Create Database with its file items, Create Table with its
// column definitions and Drop Table. They only parse, print and check; nothing is created.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "query/yol_field_defs.h"
#include "query/yol_object.h"
#include "query/yol_table_statements.h"

namespace query {

// One database file: (Name = ..., FileName = ..., Size = n, MaxSize = n, FileGrowth = n[%],
// IsPrimaryFile = b, IsLogFile = b).
class TYOLFileSpec : public TYOLObject {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLFileSpec>(); }
  const std::string& Name() const { return FName; }
  const std::string& FileName() const { return FFileName; }
  int Size() const { return FSize; }
  int MaxSize() const { return FMaxSize; }
  int FileGrowth() const { return FFileGrowth; }
  bool GrowthInPercent() const { return FGrowthInPercent; }
  bool IsPrimaryFile() const { return FIsPrimaryFile; }
  bool IsLogFile() const { return FIsLogFile; }

  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  // Takes one key and value pair without its commas and sets the matching field; an unknown key or
  // a missing equals sign raises. position is where the setting starts in the script and serves
  // errors only.
  void ApplySetting(std::string_view setting, int position);

  std::string FName;
  std::string FFileName;
  // This and the initial values below are what a setting left out of the text means. GetText omits
  // fields that still hold them and Clear restores them, so a change here must be made in both.
  int FSize = 1;
  int FMaxSize = 0;
  int FFileGrowth = 10;
  // Belongs to FFileGrowth: when true that number is a percentage, so the default growth is 10 %.
  // A FileGrowth written without a percent sign sets it to false.
  bool FGrowthInPercent = true;
  bool FIsPrimaryFile = false;
  bool FIsLogFile = false;
};

class TYOLFileSpecs : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLFileSpecs>(); }
  bool ItemsOnSeparateLines() const override { return true; }
  TYOLFileSpec* FileSpec(int index) const { return ItemAs<TYOLFileSpec>(index); }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
};

// The file items are optional: a statement without them prints as a single line.
class TYOLCreateDatabaseStatement : public TYOLStatement {
 public:
  TYOLCreateDatabaseStatement();
  ~TYOLCreateDatabaseStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateDatabaseStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 30; }
  const std::string& DatabaseName() const { return FDatabaseName; }
  TYOLFileSpecs& FileSpecs() const { return *FFileSpecs; }

  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FDatabaseName;
  // Null until Initialize has run; FileSpecs() dereferences it without a test.
  std::unique_ptr<TYOLFileSpecs> FFileSpecs;
};

// CREATE TABLE name ( definitions ): a named or '#' temporary table, never a variable.
class TYOLCreateTableStatement : public TYOLTableStatement {
 public:
  TYOLCreateTableStatement();
  ~TYOLCreateTableStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateTableStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 31; }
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
  // Made by Initialize like the file list above, and must hold at least one definition to pass
  // Check.
  std::unique_ptr<TYOLFieldDefs> FFieldDefs;
};

// Takes a list of tables, not just one. It derives from TYOLStatement directly because the base
// TYOLTableStatement holds a single table name.
class TYOLDropTableStatement : public TYOLStatement {
 public:
  TYOLDropTableStatement();
  ~TYOLDropTableStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDropTableStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 42; }
  TYOLStrings& TableNames() const { return *FTableNames; }

  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  // May be empty after Initialize or Clear; Check then raises, so an empty list never passes as a
  // valid statement.
  std::unique_ptr<TYOLStrings> FTableNames;
};

}  // namespace query
