#pragma once

// Condition macros: Name[Condition].Macro stands for a statistic over the rows of a table
// that satisfy a condition (Length[Floor = 1].Sum). Name[Condition] alone is the macro
// without a statistic.

#include <string>
#include <string_view>

namespace query {

// Splits text into the field name, the condition between the first "[" and the last "]"
// and the index of the statistic in kYOLAggregateKinds (0 for none). Answers false for a
// text that is no macro; raises EYOLException "非法的条件宏统计类型[%s]" at position for an
// unknown statistic.
bool SplitMacroRef(std::string_view text, std::string& name, std::string& condition, int position,
                   int& aggregate);

}  // namespace query

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace query {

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

// One join of a macro's query: the hop of one level that one or more references share.
struct TYOLMasterRefCompileInfo {
  std::string FieldName;
  bool InnerJoin = false;
  std::string OwnerTable;
  std::string MasterTable;
  std::string MasterKey;
  std::vector<std::string> Fields;              // fields needed from the joined table
  std::vector<std::vector<std::string>> Paths;  // the hop names that led here
};

class TYOLMasterRefCompileInfos {
 public:
  // The joins of level (0 is the first hop) of the references, for a query on tableName.
  void Build(std::string_view tableName, const TYOLMasterRefParserInfoDynArray& masterRefs,
             int level);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TYOLMasterRefCompileInfo& Items(int index) const { return *FItems[index]; }

 private:
  std::vector<std::unique_ptr<TYOLMasterRefCompileInfo>> FItems;
};

// The tables a macro's query joins: (table name, alias) in the order they were joined.
using TYOLMacroJoins = std::vector<std::pair<std::string, std::string>>;
// Translates the macro's condition with the joins its query made; nullptr: no condition.
using TYOLMacroCondition = std::function<std::string(const TYOLMacroJoins& joins)>;

// The correlated subquery of a condition macro on tableName.fieldName with the statistic
// aggregate (index in kYOLAggregateKinds): alias "MT_" + aliasNo, joins along the master
// references ("MT_n_Join_k"), the condition as its WHERE part (none when it gives empty
// text), wrapped as the statistic's value.
std::string BuildMacroQuery(std::string_view tableName, std::string_view fieldName, int aggregate,
                            int aliasNo, const TYOLMasterRefParserInfoDynArray& masterRefs,
                            const TYOLMacroCondition& condition);

}  // namespace query
