#pragma once

// What the SQL translator knows of the tables a condition reaches: a resolved field path
// (through foreign keys or not), the plain references it met, the master references a
// statement gives it, and the tables a query joins with their aliases.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/schema.h"
#include "engine/table.h"

namespace query {

using TStringTwoDimDynArray = std::vector<std::vector<std::string>>;

// One foreign-key hop of a field path.
struct TYOLRefPathInfo {
  std::shared_ptr<zeb::IZEBFieldSchema> Field;  // the foreign-key field
  zeb::IZEBTableSchema* Table = nullptr;        // the table holding it
  std::shared_ptr<zeb::IZEBTableSchema> MasterTable;
};

// What a table tells about a field path.
struct TYOLVarInfo {
  std::string Name;  // the field's name as the path ends
  bool Valid = false;
  std::vector<TYOLRefPathInfo> RefPath;
  std::shared_ptr<zeb::IZEBTableSchema> TableSchema;  // the table holding the field
  int FieldIndex = -1;                                // in TableSchema; -1 when none

  void Clear() { *this = TYOLVarInfo(); }
};

// A plain field reference met while translating.
struct TYOLRefParserInfo {
  std::string Text;  // as written, without a leading "?"
  std::string FieldName;
  std::string TableName;
  std::shared_ptr<zeb::IZEBTableSchema> TableSchema;
};
using TYOLRefParserInfoDynArray = std::vector<TYOLRefParserInfo>;

// One master reference of a condition: a chain of foreign keys read at its end.
struct TYOLMasterRefParserInfo {
  std::string Name;
  std::vector<std::string> FieldNames;  // the foreign-key field of each hop, first hop first
  std::vector<bool> InnerJoins;         // per hop: the hop must exist
  std::vector<std::string> MasterTables;
  std::vector<std::string> MasterKeys;
  std::string TargetField;
};
using TYOLMasterRefParserInfoDynArray = std::vector<TYOLMasterRefParserInfo>;

// One table known to a query.
struct TYOLTableRelation {
  std::shared_ptr<zeb::IZEBTable> Table;
  std::string TableName;
  std::string Alias;
  TStringTwoDimDynArray Paths;  // the hop-name paths that reach the table
};

// The tables a query joins, in the order they were added.
class TYOLTableRelationMap {
 public:
  void Add(std::string_view tableName, std::string_view alias, const TStringTwoDimDynArray& paths,
           std::shared_ptr<zeb::IZEBTable> table);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TYOLTableRelation& Items(int index) const { return FItems.at(index); }
  // -1 when no relation has both that table name and that alias.
  int IndexOf(std::string_view tableName, std::string_view alias) const;
  // The alias of the last relation of the table (with a var info: the last whose paths
  // match its hops); the table name when none matches.
  std::string FindAlias(std::string_view tableName, const TYOLVarInfo* varInfo) const;
  // As FindAlias; an invalid var info takes the last relation of the table.
  std::string FindAliasForVar(std::string_view tableName, const TYOLVarInfo* varInfo) const;
  // The first relation with that alias: its table name (the alias itself when none) and
  // its table (nil when none).
  std::string TableNameOfAlias(std::string_view alias) const;
  std::shared_ptr<zeb::IZEBTable> TableOfAlias(std::string_view alias) const;

 private:
  std::string FindAliasOf(std::string_view tableName, const TYOLVarInfo* varInfo,
                          bool stopWhenInvalid) const;
  std::vector<TYOLTableRelation> FItems;
};

}  // namespace query
