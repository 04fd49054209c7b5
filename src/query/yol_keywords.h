#pragma once

// The words of the query language: seven fixed tables, the hashes built from them, and the
// registry from a statement kind to the class that parses it. Words compare without regard
// to letter case everywhere.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "query/yol_object.h"

namespace query {

// The statistics of condition macros; entry 0 is empty.
inline constexpr std::array<std::string_view, 12> kYOLAggregateKinds = {
    "",      "Sum",      "Average", "Max",         "Min",           "Count",
    "Exist", "Distinct", "First",   "DistinctSum", "DistinctCount", "DistinctAverage"};

// What the number written in parentheses after a data type may be.
enum class TYOLExtensionRule : std::uint8_t {
  IntegerSize,  // 0, 1, 2, 4 or 8
  Length,       // 0..8000
  Scale,        // 0..10
  None          // 0 only
};

struct TYOLDataTypeInfo {
  std::string_view Name;
  TYOLExtensionRule Extension;
  int ExprType;  // the expression engine's type code
};

// Indexed by the data-type code that declarations, parameters and field definitions store.
inline constexpr std::array<TYOLDataTypeInfo, 22> kYOLDataTypes = {{
    {"Integer", TYOLExtensionRule::IntegerSize, 10},
    {"String", TYOLExtensionRule::Length, 12},
    {"Char", TYOLExtensionRule::Length, 12},
    {"Float", TYOLExtensionRule::None, 11},
    {"Decimal", TYOLExtensionRule::Scale, 11},
    {"Boolean", TYOLExtensionRule::None, 13},
    {"Datetime", TYOLExtensionRule::None, 14},
    {"Currency", TYOLExtensionRule::None, 11},
    {"IntegerList", TYOLExtensionRule::IntegerSize, 20},
    {"StringList", TYOLExtensionRule::Length, 22},
    {"CharList", TYOLExtensionRule::Length, 22},
    {"FloatList", TYOLExtensionRule::None, 21},
    {"DecimalList", TYOLExtensionRule::Scale, 21},
    {"BooleanList", TYOLExtensionRule::None, 23},
    {"DatetimeList", TYOLExtensionRule::None, 24},
    {"CurrencyList", TYOLExtensionRule::None, 21},
    {"Text", TYOLExtensionRule::None, 12},
    {"Blob", TYOLExtensionRule::None, 12},
    {"TimeStamp", TYOLExtensionRule::None, 0},
    // A table variable carries field definitions instead of an extension.
    {"Table", TYOLExtensionRule::None, 3},
    {"Cursor", TYOLExtensionRule::None, 4},
    // A variable that stands for a field name.
    {"Symbol", TYOLExtensionRule::None, 0},
}};

inline constexpr int kYOLTypeInteger = 0;
inline constexpr int kYOLTypeString = 1;
inline constexpr int kYOLTypeChar = 2;
inline constexpr int kYOLTypeFloat = 3;
inline constexpr int kYOLTypeDecimal = 4;
inline constexpr int kYOLTypeBoolean = 5;
inline constexpr int kYOLTypeDatetime = 6;
inline constexpr int kYOLTypeCurrency = 7;
inline constexpr int kYOLTypeIntegerList = 8;
inline constexpr int kYOLTypeCurrencyList = 15;
inline constexpr int kYOLTypeText = 16;
inline constexpr int kYOLTypeBlob = 17;
inline constexpr int kYOLTypeTimeStamp = 18;
inline constexpr int kYOLTypeTable = 19;
inline constexpr int kYOLTypeCursor = 20;
inline constexpr int kYOLTypeSymbol = 21;

inline constexpr std::array<std::string_view, 20> kYOLSelectKeywords = {
    "Select", "Distinct", "Top",  "From",  "Join",  "Inner", "Left", "Right",  "Full",  "Cross",
    "On",     "As",       "Into", "Where", "Group", "Order", "By",   "Having", "Union", "All"};

inline constexpr std::array<std::string_view, 19> kYOLGetTableKeywords = {"Get",
                                                                          "Distinct",
                                                                          "Top",
                                                                          "From",
                                                                          "As",
                                                                          "Into",
                                                                          "Where",
                                                                          "Order",
                                                                          "By",
                                                                          "Filter",
                                                                          "Master",
                                                                          ":",
                                                                          "DisplayName",
                                                                          "PrimaryKeyMinVal",
                                                                          "Not",
                                                                          "CommandEnable",
                                                                          "ApplyUpdateEnable",
                                                                          "IsPropTable",
                                                                          "Intersection"};

// The index is the statement kind; kind 0, the expression statement, has no keyword.
inline constexpr int kYOLStatementKindCount = 57;
inline constexpr std::array<std::string_view, kYOLStatementKindCount> kYOLStatementKeywords = {
    "",
    "Include",
    "Uses",
    "//",
    "/*",
    ":=",
    "Select",
    "Insert Into",
    "Delete From",
    "Update",
    "IF",
    "While",
    "For",
    "Break",
    "Continue",
    "Exit",
    "Define",
    "Declare @",
    "Declare Parameter",
    "Declare Cursor",
    "Declare Function",
    "Declare Procedure",
    "Declare View",
    "Declare Macro",
    "Declare SubModel",
    "Open",
    "Close",
    "Deallocate",
    "Fetch",
    "Use",
    "Create Database",
    "Create Table",
    "Create Field",
    "Create Index",
    "Create View",
    "Create Function",
    "Create Procedure",
    "Create Insert Rule",
    "Create Delete Rule",
    "Create Modify Rule",
    "Create Constraint Rule",
    "Drop Database",
    "Drop Table",
    "Drop Field",
    "Drop Index",
    "Drop View",
    "Drop Function",
    "Drop Procedure",
    "Alter Field",
    "BeginTrans",
    "Commit",
    "Rollback",
    "Try",
    "Raise",
    "Execute SQL",
    "Execute Procedure",
    "Get"};

inline constexpr std::array<std::string_view, 33> kYOLFieldDefProperties = {
    "IsNewField",        "AliasName",    "DisplayName",     "FieldKind",       "CalcExpr",
    "NullExpr",          "DataType",     "Precision",       "StrLength",       "TrimSpace",
    "CaseSensitive",     "IgnoreZero",   "IsUnique",        "IsUniqueErrMsg",  "Required",
    "RequiredErrMsg",    "LookupKind",   "LookupList",      "LookupSQL",       "LookupTableName",
    "LookupDescription", "LookupResult", "LookupCondition", "LookupNullStr",   "DefaultExpr",
    "ReadonlyExpr",      "Aggregate",    "Relationship",    "MasterTableName", "Constraint",
    "ConstraintErrMsg",  "IsIndexField", "EnumNames"};

// Names the SQL translation writes in square brackets.
inline constexpr std::array<std::string_view, 49> kYOLSqlReservedWords = {
    "APPLICATION",  "FETCH",      "OPTCCVAL",    "CALL",      "FETCHBUFFER", "OPTION",   "CLOSE",
    "FOUND",        "QUERYTIME",  "CONCURRENCY", "GET",       "READONLY",    "CONNECT",  "HOST",
    "SCROLLOPTION", "CONNECTION", "IMMEDIATE",   "SECTION",   "CUR_BROWSE",  "INCLUDE",  "SQLCA",
    "CUR_STANDARD", "INDICATOR",  "SQLDA",       "CURRENT",   "KEYSET",      "SQLERROR", "CURSOR",
    "LOCKCC",       "SQLWARNING", "CURSORTYPE",  "LOGINTIME", "USER",        "DESCRIBE", "MIXED",
    "USING",        "DESCRIPTOR", "NOT",         "WHENEVER",  "DISCONNECT",  "OF",       "WORK",
    "DYNAMIC",      "OPEN",       "Identity",    "FORWARD",   "OPTCC",       "ADD",      "PRINT"};

namespace YOLKeywords {

// The kind of a classifier key ("Select", "Declare @", "Create Insert Rule", ...); 0 for a
// key of no statement, which makes an expression statement.
int StatementKind(std::string_view key);
bool IsSelectKeyword(std::string_view word);
bool IsGetTableKeyword(std::string_view word);
bool IsFieldDefProperty(std::string_view word);
bool IsSqlReservedWord(std::string_view word);
// The index of a statistic name (1..11); -1 for any other name, the empty one included.
int AggregateKindIndex(std::string_view name);

}  // namespace YOLKeywords

// Makes an empty statement of one class, before Initialize.
using TYOLStatementClass = std::unique_ptr<TYOLStatement> (*)();
template <class T>
std::unique_ptr<TYOLStatement> YOLStatementClassOf() {
  return std::make_unique<T>();
}

namespace YOLStatementRegistry {

// Stores the class at the kind it answers; the first class registered for a kind keeps it.
// False when the kind had a class already.
bool RegisterStatementClass(TYOLStatementClass cls);
// nil for a kind without a class.
TYOLStatementClass StatementClass(int kind);
// Whether the parser leaves comments in statements of the kind: the comment kinds and the
// classes that say so.
bool KeepsComments(int kind);
// A statement of the kind made from text (TYOLObject::Create). A kind without a class
// raises EYOLException "YOL语句[%s]暂不支持" (the keyword) at offset.
std::unique_ptr<TYOLStatement> CreateStatement(int kind, TYOLObject* owner, std::string_view text,
                                               int offset, TYOLMapInfos* map);

}  // namespace YOLStatementRegistry

// Registers every statement class the language has, in the order of its statement kinds'
// introduction; the registry runs it once before its first answer.
void RegisterYOLStatementClasses();

}  // namespace query
