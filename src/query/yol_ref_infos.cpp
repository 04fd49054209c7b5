/*
 * Keeps a list of table relations, each with a table name, alias, reference paths and table
 * object, and translates between table names and aliases. Add appends entries, and their order
 * matters: alias lookups by table name run from the newest entry back, while IndexOf and the
 * lookups by alias take the oldest match. Names compare through base::SameText.
 */
#include "query/yol_ref_infos.h"

#include "base/str_utils.h"

namespace query {

namespace {

// A path matches a var info when it names each hop, by the foreign-key field's name or
// second name.
bool RefInfosPathMatches(const std::vector<std::string>& path, const TYOLVarInfo& varInfo) {
  // Two empty paths match, since the loop then has nothing to reject.
  if (path.size() != varInfo.RefPath.size()) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto& field = varInfo.RefPath[i].Field;
    if (!field) return false;
    if (!base::SameText(path[i], field->Name()) && !base::SameText(path[i], field->Alias()))
      return false;
  }
  return true;
}

}  // namespace

void TYOLTableRelationMap::Add(std::string_view tableName, std::string_view alias,
                               const TStringTwoDimDynArray& paths,
                               std::shared_ptr<zeb::IZEBTable> table) {
  // Names are stored trimmed, but lookups compare their arguments as given; duplicates are not
  // rejected.
  FItems.push_back({std::move(table), base::Trim(tableName), base::Trim(alias), paths});
}

int TYOLTableRelationMap::IndexOf(std::string_view tableName, std::string_view alias) const {
  for (int i = 0; i < Count(); ++i)
    if (base::SameText(FItems[i].TableName, tableName) && base::SameText(FItems[i].Alias, alias))
      return i;
  return -1;
}

std::string TYOLTableRelationMap::FindAliasOf(std::string_view tableName,
                                              const TYOLVarInfo* varInfo,
                                              bool stopWhenInvalid) const {
  if (tableName.empty()) return {};
  std::string result;
  bool matched = false;
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
    if (!base::SameText(it->TableName, tableName)) continue;
    // Overwritten on each hit, so when no path fits, the oldest entry's alias remains. With Orders
    // added as a, then b, a null varInfo gives b, but a varInfo fitting neither gives a.
    result = it->Alias;
    matched = true;
    if (!varInfo || (stopWhenInvalid && !varInfo->Valid)) return result;
    for (const auto& path : it->Paths)
      if (RefInfosPathMatches(path, *varInfo)) return result;
  }
  // The flag, not an empty result, decides the fallback, because a matching entry's alias may
  // itself be empty.
  return matched ? result : std::string(tableName);
}

std::string TYOLTableRelationMap::FindAlias(std::string_view tableName,
                                            const TYOLVarInfo* varInfo) const {
  return FindAliasOf(tableName, varInfo, false);
}

std::string TYOLTableRelationMap::FindAliasForVar(std::string_view tableName,
                                                  const TYOLVarInfo* varInfo) const {
  return FindAliasOf(tableName, varInfo, true);
}

std::string TYOLTableRelationMap::TableNameOfAlias(std::string_view alias) const {
  for (const TYOLTableRelation& relation : FItems)
    if (base::SameText(relation.Alias, alias)) return relation.TableName;
  // An unknown alias is taken as the table name itself.
  return std::string(alias);
}

std::shared_ptr<zeb::IZEBTable> TYOLTableRelationMap::TableOfAlias(std::string_view alias) const {
  for (const TYOLTableRelation& relation : FItems)
    if (base::SameText(relation.Alias, alias)) return relation.Table;
  return nullptr;
}

}  // namespace query
