#pragma once

// The record-expression parser of the database grid setting. Besides the grid variables and
// the fields of its table, its text may read "@" variables: the current record of another
// data source. While those data sources are not ready the text compiles leniently (the
// variables typed but not placed); once they are, the variables are replaced by their
// values and the text compiles strictly. Whenever a watched data source opens or moves, the
// parser recompiles and tells its owner, which repaints or re-evaluates what depends on it.

#include <functional>
#include <memory>
#include <string>

#include "ui/grids/field_setting.h"
#include "ui/grids/grid_expr_parsers.h"

namespace zeb {
class TZEBComponent;
class TZEBDataSourceVarHandler;
}  // namespace zeb

namespace grids {

class TZEBDBGridSettingParser : public TZEBGridRecordExprParser {
 public:
  TZEBDBGridSettingParser() = default;
  ~TZEBDBGridSettingParser() override;

  // Compiles text (one leading "=" dropped) over table, "@" variables found from owner;
  // onChange runs after every successful recompilation caused by a data change. Compile
  // errors propagate.
  template <class T = TZEBDBGridSettingParser>
  static std::unique_ptr<T> MakeDB(zeb::TZEBComponent* owner, const std::string& text,
                                   std::shared_ptr<zeb::IZEBTable> table,
                                   std::function<void()> onChange = {},
                                   TZEBGridVarResolver ownerResolver = {},
                                   const std::function<void(T&)>& configure = {}) {
    auto parser = std::make_unique<T>();
    parser->FOwnerResolver = std::move(ownerResolver);
    if (configure) configure(*parser);
    parser->InitDB(owner, text, std::move(table), std::move(onChange));
    return parser;
  }

  void Recompile();
  // The data sources behind the "@" variables are active (true without variables).
  bool IsReady() const;
  // Compiled leniently: the variables' data sources were not ready.
  bool IsLenient() const { return FLenient; }
  const std::string& Text() const { return FText; }
  void SetOnChange(std::function<void()> onChange) { FOnChange = std::move(onChange); }
  int GetRefCount() const { return FRefs.Count(); }
  const std::string& GetRefName(int index) const { return FRefs.Name(index); }
  const std::shared_ptr<zeb::IZEBVarInfo>& GetRefInfo(int index) const { return FRefs.Item(index); }
  // Registers a data item of the table by name (nil item when the table has none).
  std::shared_ptr<zeb::IZEBVarInfo> AddRef(const std::string& name);
  void SetRefName(int index, const std::string& name);

 protected:
  void InitDB(zeb::TZEBComponent* owner, const std::string& text,
              std::shared_ptr<zeb::IZEBTable> table, std::function<void()> onChange);
  void IdentifierHandler(zeb::IXIRIdentifierNode& node, int& dataType) override;
  // Lenient placement of a name; true when placed (dataType may stay 0).
  bool ResolveLenient(const std::string& name, int& dataType);
  void CompileBody(const std::string& body);

  zeb::TZEBComponent* FOwnerComponent = nullptr;
  std::string FText;
  std::shared_ptr<zeb::IZEBTable> FOwnTable;
  std::shared_ptr<zeb::TZEBDataSourceVarHandler> FVarHandler;
  std::function<void()> FOnChange;
  TZEBRefItems FRefs;
  // The owner's own registration of referenced items, called beside AddRef.
  TZEBGridVarResolver FOwnerResolver;
  bool FLenient = false;
  // The last strictly compiled text with its variables' values.
  bool FCompiled = false;
  std::string FResolved;
};

// Save rules: also "@EditText" (code -50), answered with the edit text.
class TZEBDBGridSettingSaveRuleParser : public TZEBDBGridSettingParser {
 public:
  void SetEditText(std::string text) { FEditText = std::move(text); }

 protected:
  bool ResolveOwnVariable(const std::string& name, int& dataType, int& code) override;
  void ValueHandler(zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) override;

 private:
  std::string FEditText;
};

// Header and total rows: "@Level" untyped, and the total variables
// "GridTotalExpr_[table.]field_function" that the grid computes.
class TZEBDBGridSettingExpandRowParser : public TZEBDBGridSettingParser {
 public:
  // Finds the table of a total variable by its RefTableName (empty or unknown: nil).
  using TTableFinder = std::function<std::shared_ptr<zeb::IZEBTable>(const std::string& name)>;
  void SetTableFinder(TTableFinder finder) { FTableFinder = std::move(finder); }

 protected:
  void IdentifierHandler(zeb::IXIRIdentifierNode& node, int& dataType) override;

 private:
  TTableFinder FTableFinder;
};

// The type of a total variable "GridTotalExpr_[table.]field_function" whose field has the
// given category (1 integer ... 5 date-time): list types for distinct, 10 for count, 11 for
// average, the plain type otherwise. Splits name into table, field and function; false
// when name is not a total variable.
bool SplitTotalVariable(const std::string& name, std::string& table, std::string& field,
                        std::string& function);
int TotalVariableType(int category, const std::string& function);

}  // namespace grids
