#pragma once

// The name, variable and data-type checks of the query language, and the text routines its
// statements share. A check raises EYOLException with the script position of the offending
// name: callers pass the position of the name's first character (leading blanks included)
// and the checks add the name's own leading blanks. Nothing is repaired or collected.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"

namespace query {

class TYOLObject;

namespace YOLParser {

[[noreturn]] void RaiseError(std::string message, int position);
[[noreturn]] void RaiseErrorFmt(std::string_view format,
                                std::initializer_list<base::FormatArg> args, int position);

// The subject words put into messages.
inline constexpr std::string_view kWhatVariable = "变量";
inline constexpr std::string_view kWhatTable = "表名";
inline constexpr std::string_view kWhatMacro = "宏代码";
inline constexpr std::string_view kWhatFunction = "函数名";
inline constexpr std::string_view kWhatField = "字段名";
inline constexpr std::string_view kWhatDatabase = "数据库名";
inline constexpr std::string_view kWhatConstant = "常量名";
inline constexpr std::string_view kWhatAlias = "表别名";

// The reason name is no identifier (ASCII letters, digits and '_', not starting with a
// digit, at most 255 characters, not True or False); empty for a valid name.
std::string NameError(std::string_view name, std::string_view what);
// name is trimmed first; its leading blanks move the error position.
void CheckName(std::string_view name, std::string_view what, int position);
// An '@' and an identifier.
void CheckVariable(std::string_view name, int position);
void CheckFunctionName(std::string_view name, int position);
void CheckDatabaseName(std::string_view name, int position);
// A table name, possibly in square brackets, with the prefixes the caller allows: '@' a
// table variable, '#' a temporary table, "F(...)" a table-valued function, "$M[...]" a macro.
void CheckTableName(std::string_view name, int position, bool allowVariable, bool allowTemp,
                    bool allowFunction, bool allowMacro);
// An '@' name passes only as a Symbol variable in owner's scope; with allowAllFields the
// forms "*", "T.*" and "* - [A, B]" pass when the listed names are identifiers.
void CheckFieldName(const TYOLObject* owner, std::string_view name, int position,
                    bool allowAllFields);
bool IsAllFieldsForm(std::string_view text);

// The code of a data-type name; "数据类型[%s]非法" at position for an unknown one.
int DataTypeIndex(std::string_view name, int position);
// "Integer", "String(20)".
std::string DataTypeText(int code, int extension);
void CheckDataTypeExtension(int code, int extension, int position);
// The expression engine's type of a data type; 0 for a code outside the table.
int DataTypeToExprType(int code);
// The list types IntegerList..CurrencyList.
bool IsListType(int code);
// An '@' variable in owner's scope declared Integer.
bool IsIntegerVariable(const TYOLObject* owner, std::string_view name);

// A master-reference path "~M.~D.Field" (an optional ":[condition]" after the last member):
// the field name at its end; nothing when the text is no such path.
std::optional<std::string> ParseFieldPath(std::string_view text);
// A script's file name made absolute: relative names are taken inside baseDir (in the
// working folder without one), '\' is a separator, "%NAME%" comes from the environment, and
// "." and ".." are resolved. A name beginning with '/' or '%' is not put inside baseDir.
// Empty stays empty.
std::string ExpandFileName(std::string_view baseDir, std::string_view name);
// A word beginning with '$' outside strings and comments.
bool HasMacroReference(std::string_view text);

// The printed width the line-length rules count: an ASCII character 1, any other 2.
int TextWidth(std::string_view text);
// A text of several lines printed at indent put on one line when it fits in width: the line
// breaks with their indentation become single blanks. Otherwise, or without CR, unchanged.
std::string JoinShortLines(std::string_view text, int indent, int width);
// Items (printed without indent) as a wrapped list: the first after indent blanks, each next
// one after ", " while the line stays below column 100, else after lineBreak and indent blanks.
std::string WrapItems(const std::vector<std::string>& items, int indent,
                      std::string_view lineBreak);

}  // namespace YOLParser

}  // namespace query
