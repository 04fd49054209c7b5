#pragma once

// The query conditions of a database grid's filter row. A condition is either a plain value
// compared with the column in the way its type fixes (a number, a text, 是/否, a date, a
// comma list of enumeration names) or an expression in which "@" stands for the column's
// value (@ >= 3 and @ < 10). Both become a filter of the engine's expression language on the
// grid's table; a column that shows a field behind foreign keys filters through its "~" path.

#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "platform/zeb_expr_parser.h"
#include "ui/grids/db_grid_filter.h"

namespace zeb {
class IZEBTable;
class IZEBFieldSchema;
}  // namespace zeb

namespace grids {
class TZEBCustomFieldSetting;
}

namespace query {

// One column's condition, parsed for one call.
class TZEBDBGridQueryCondParser : public zeb::TZEBCustomExprParser {
 public:
  TZEBDBGridQueryCondParser(const grids::TZEBCustomFieldSetting& column,
                            std::shared_ptr<zeb::IZEBTable> source, const std::string& text,
                            bool originNames);

  // Raises "输入非法，结果不是布尔类型" when an "@" condition is not Boolean; other texts
  // pass.
  static void CheckCondition(const grids::TZEBCustomFieldSetting& column,
                             std::shared_ptr<zeb::IZEBTable> source, const std::string& text,
                             bool originNames);
  // The filter of the condition (empty for an empty text); raises for a value that does not
  // fit the column's type.
  static std::string GetFilterText(const grids::TZEBCustomFieldSetting& column,
                                   std::shared_ptr<zeb::IZEBTable> source, const std::string& text,
                                   bool originNames);
  // The values a condition names, for the query dialog; false when it names none.
  static bool GetEnumValues(const grids::TZEBCustomFieldSetting& column,
                            std::shared_ptr<zeb::IZEBTable> source, std::vector<int>& values,
                            const std::string& text, bool originNames);
  static bool GetStringValues(const grids::TZEBCustomFieldSetting& column,
                              std::shared_ptr<zeb::IZEBTable> source,
                              std::vector<std::string>& values, const std::string& text,
                              bool originNames);
  // The bounds of a date range (0 where the condition sets none); false when it sets none.
  static bool GetDateRange(const grids::TZEBCustomFieldSetting& column,
                           std::shared_ptr<zeb::IZEBTable> source, base::TDateTime& toDate,
                           base::TDateTime& fromDate, const std::string& text, bool originNames);
  // 0 true, 1 false, 2 all.
  static bool GetBooleanState(int& state, const std::string& text);

  int DataType() const { return FDataType; }
  bool IsEnum() const { return FIsEnum; }
  const std::string& FieldExpr() const { return FFieldExpr; }
  const std::shared_ptr<zeb::IZEBFieldSchema>& FieldSchema() const { return FFieldSchema; }

 protected:
  // No name delimiters: "[" opens a list ("@ in [1,3]").
  void Init() override {}
  void Compile(const std::string& text, std::int32_t option1, std::int32_t option2,
               const zeb::TXIRTypeCallback& onVariable) override;

 private:
  bool IsAtForm() const;
  // Parses the "@" form with "@" typed as the column.
  void ParseAtForm();
  std::string PrintAtForm();
  std::string BuildFilter();
  bool EnumValues(std::vector<int>& values);
  bool StringValues(std::vector<std::string>& values);

  const grids::TZEBCustomFieldSetting& FColumn;
  std::shared_ptr<zeb::IZEBTable> FSource;
  std::string FText;
  int FDataType = 0;
  bool FIsEnum = false;
  std::string FFieldExpr;
  bool FOriginNames = false;
  std::shared_ptr<zeb::IZEBFieldSchema> FFieldSchema;
};

// Rewrites a column's calculated expression so that it evaluates on the grid's table:
// fields behind foreign keys become "~" paths, calculated fields are expanded.
class TZEBCalcExprTransfer : public zeb::TZEBCustomExprParser {
 public:
  TZEBCalcExprTransfer(std::string text, std::string prefix, std::shared_ptr<zeb::IZEBTable> source,
                       bool originNames);

  // Whether the column can be filtered: not when its expression uses a condition macro or a
  // grid variable (unless origin names are written). Never raises.
  static bool CanFilter(const grids::TZEBCustomFieldSetting& column,
                        std::shared_ptr<zeb::IZEBTable> source, bool originNames);
  static void Rewrite(const std::string& text, const std::string& prefix, std::string& result,
                      bool originNames, std::shared_ptr<zeb::IZEBTable> source);

  // False when the expression uses a condition macro or a grid variable.
  bool Ok() const { return FOk; }
  std::string PrintRelative();
  std::string PrintOriginNames();

 protected:
  void Compile(const std::string& text, std::int32_t option1, std::int32_t option2,
               const zeb::TXIRTypeCallback& onVariable) override;

 private:
  std::string FText;
  std::string FPrefix;
  std::shared_ptr<zeb::IZEBTable> FSource;
  bool FOk = true;
  bool FOriginNames = false;
};

// The column's expression as a filter names it: the display expression without "=" and one
// leading "#" or "&", else the edit field's name likewise.
std::string GridColumnExpression(const grids::TZEBCustomFieldSetting& column);
// The field the column shows (through foreign keys too), nil when it shows an expression.
std::shared_ptr<zeb::IZEBFieldSchema> GridColumnFieldSchema(
    const grids::TZEBCustomFieldSetting& column, const std::shared_ptr<zeb::IZEBTable>& source);
// The expression type of the column: its field's, else its expression's result type.
int GridColumnDataType(const grids::TZEBCustomFieldSetting& column,
                       const std::shared_ptr<zeb::IZEBTable>& source,
                       const std::shared_ptr<zeb::IZEBFieldSchema>& field);

// What the database grids ask of the conditions, on the column's own table.
class TYOLGridQueryCondition : public grids::IZEBGridQueryCondition {
 public:
  void CheckCondition(const grids::TZEBCustomFieldSetting& column,
                      const std::string& text) const override;
  std::string GetFilterText(const grids::TZEBCustomFieldSetting& column,
                            const std::string& text) const override;
  bool CanFilter(const grids::TZEBCustomFieldSetting& column) const override;
};

}  // namespace query
