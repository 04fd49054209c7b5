#pragma once

// Condition macros: Name[Condition].Macro stands for a statistic over the rows of a table
// that satisfy a condition (Length[Floor = 1].Sum). Name[Condition] alone is the macro
// without a statistic.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/yol_ref_infos.h"
#include "query/yol_sql_transfer.h"

namespace query {

// Splits text into the field name, the condition between the first "[" and the last "]"
// and the index of the statistic in kYOLAggregateKinds (0 for none). Answers false for a
// text that is no macro; raises EYOLException "非法的条件宏统计类型[%s]" at position for an
// unknown statistic.
bool SplitMacroRef(std::string_view text, std::string& name, std::string& condition, int position,
                   int& aggregate);

// One join of a macro's query: the hop of one level that one or more references share.
struct TYOLMasterRefCompileInfo {
  std::string FieldName;
  bool InnerJoin = false;
  std::string OwnerTable;
  std::string MasterTable;
  std::string MasterKey;
  std::vector<std::string> Fields;  // fields needed from the joined table
  TStringTwoDimDynArray Paths;      // the hop names that led here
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

// Translates a macro's condition inside its query, given the tables the query joined;
// empty text: no condition.
using TYOLMacroCondition = std::function<std::string(TYOLTableRelationMap& joins)>;

// The correlated subquery of a condition macro on tableName.fieldName with the statistic
// aggregate (index in kYOLAggregateKinds): alias "MT_" + aliasNo, joins along the master
// references ("MT_n_Join_k"), the condition as its WHERE part (none when it gives empty
// text), wrapped as the statistic's value.
std::string BuildMacroQuery(std::string_view tableName, std::string_view fieldName, int aggregate,
                            int aliasNo, const TYOLMasterRefParserInfoDynArray& masterRefs,
                            const TYOLMacroCondition& condition);

// The identifier callback of the translator: True and False become 1 and 0; a name not
// beginning with ":" is a condition macro or else a field reference. Other nodes keep text.
void TranslateIdentifier(TYOLTransferContext& context, zeb::IXIRNode& node, std::string& sql);
// Writes the identifier node as a condition macro's subquery; false when it is no macro.
// Raises for an unknown statistic or field.
bool TranslateMacro(TYOLTransferContext& context, zeb::IXIRIdentifierNode& node, std::string& sql);
// Writes a field reference (sql in: the name as written; out: its SQL). Raises "非法变量%s"
// for a name no table resolves.
void TranslateReference(TYOLTransferContext& context, std::string& sql);

struct TYOLResolvedReference {
  std::string Text;  // the reference's SQL (the text as given when asked by var info)
  TYOLVarInfo VarInfo;
  std::string TablePrefix;
};
// Resolves text (a field path, optionally behind a table name or alias and ".") against
// table, whose alias is alias. Raises "非法变量%s" when nothing resolves it.
TYOLResolvedReference ResolveReference(TYOLTransferContext& context,
                                       const std::shared_ptr<zeb::IZEBTable>& table,
                                       std::string_view alias, std::string_view text,
                                       TYOLTableRelationMap* relationMap, bool byVarInfo);
// The var info of path on table; asks the context's resolver when the table has none.
void ResolveVarInfo(const TYOLTransferContext& context,
                    const std::shared_ptr<zeb::IZEBTable>& table, std::string_view path,
                    TYOLVarInfo& varInfo);

enum class TYOLVarInfoClass : std::uint8_t { Neither, SingleValue, Path };
// A field read from a one-record table (or a lone foreign key) is a single value; a path
// through foreign keys is a path; a field of the query's own table neither.
TYOLVarInfoClass ClassifyVarInfo(const TYOLTransferContext& context, const TYOLVarInfo& varInfo,
                                 bool outerReference);

}  // namespace query
