#include "query/yol_macro_ref.h"

#include <array>

#include "base/format.h"
#include "base/str_utils.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_sql_transfer.h"

namespace query {

bool SplitMacroRef(std::string_view text, std::string& name, std::string& condition, int position,
                   int& aggregate) {
  std::size_t open = text.find('[');
  std::size_t close = text.rfind(']');
  if (open == std::string_view::npos || open == 0 || close == std::string_view::npos ||
      close < open)
    return false;
  std::string macro;
  if (close + 1 < text.size()) {
    if (text[close + 1] != '.') return false;
    macro = base::Trim(text.substr(close + 2));
  }
  condition = base::Trim(text.substr(open + 1, close - open - 1));
  name = base::Trim(text.substr(0, open));
  if (macro.empty()) {
    aggregate = 0;
  } else {
    aggregate = YOLKeywords::AggregateKindIndex(macro);
    if (aggregate < 0)
      throw EYOLException(base::Format("非法的条件宏统计类型[%s]", {macro}), position);
  }
  return true;
}

void TYOLMasterRefCompileInfos::Build(std::string_view tableName,
                                      const TYOLMasterRefParserInfoDynArray& masterRefs,
                                      int level) {
  FItems.clear();
  const auto hop = static_cast<std::size_t>(level);
  for (const TYOLMasterRefParserInfo& ref : masterRefs) {
    if (ref.FieldNames.size() <= hop) continue;
    std::vector<std::string> prefix(ref.FieldNames.begin(), ref.FieldNames.begin() + level);
    TYOLMasterRefCompileInfo* info = nullptr;
    for (const auto& item : FItems) {
      if (!base::SameText(item->FieldName, ref.FieldNames[hop])) continue;
      for (const auto& path : item->Paths) {
        bool same = path.size() >= prefix.size();
        for (std::size_t i = 0; same && i < prefix.size(); ++i)
          same = base::SameText(path[i], prefix[i]);
        if (same) {
          info = item.get();
          break;
        }
      }
      if (info) break;
    }
    if (!info) {
      auto created = std::make_unique<TYOLMasterRefCompileInfo>();
      created->FieldName = ref.FieldNames[hop];
      created->InnerJoin = true;
      for (std::size_t i = 0; i <= hop; ++i)
        if (i >= ref.InnerJoins.size() || !ref.InnerJoins[i]) created->InnerJoin = false;
      created->MasterTable = hop < ref.MasterTables.size() ? ref.MasterTables[hop] : "";
      created->MasterKey = hop < ref.MasterKeys.size() ? ref.MasterKeys[hop] : "";
      created->OwnerTable = level == 0                          ? std::string(tableName)
                            : hop - 1 < ref.MasterTables.size() ? ref.MasterTables[hop - 1]
                                                                : "";
      info = created.get();
      FItems.push_back(std::move(created));
    }
    const std::string& needed =
        hop + 1 == ref.FieldNames.size() ? ref.TargetField : ref.FieldNames[hop + 1];
    bool known = false;
    for (const std::string& field : info->Fields) known = known || base::SameText(field, needed);
    if (!known) info->Fields.push_back(needed);
    info->Paths.emplace_back(ref.FieldNames.begin(), ref.FieldNames.begin() + level + 1);
  }
}

namespace {

struct TMacroSelectForm {
  std::string_view Select;
  std::string_view Wrap;
};

// Per statistic: the select list (%0 the alias, %1 the field, %2 the field bracketed) and
// the wrap that makes the query a value.
constexpr std::array<TMacroSelectForm, 12> kMacroSelectForms = {{
    {"%0:s.%2:s AS %0:s_%1:s_NONE", " (%s) "},
    {"SUM(%0:s.%2:s) AS %0:s_%1:s_SUM", " ISNULL((%s), 0) "},
    {"AVG(%0:s.%2:s) AS %0:s_%1:s_AVERAGE", " ISNULL((%s), 0) "},
    {"MAX(%0:s.%2:s) AS %0:s_%1:s_MAX", " (%s) "},
    {"MIN(%0:s.%2:s) AS %0:s_%1:s_MIN", " (%s) "},
    {"COUNT(%0:s.%2:s) AS %0:s_%1:s_COUNT", " ISNULL((%s), 0) "},
    {"TOP 1 %0:s.%2:s AS %0:s_%1:s_EXIST", " EXISTS(%s) "},
    {"DISTINCT %0:s.%2:s AS %0:s_%1:s_DISTINCT", " (%s) "},
    {"TOP 1 %0:s.%2:s AS %0:s_%1:s_FIRST", " (%s) "},
    {"SUM(DISTINCT %0:s.%2:s) AS %0:s_%1:s_SUM", " ISNULL((%s), 0) "},
    {"COUNT(DISTINCT %0:s.%2:s) AS %0:s_%1:s_COUNT", " ISNULL((%s), 0) "},
    {"AVG(DISTINCT %0:s.%2:s) AS %0:s_%1:s_AVERAGE", " ISNULL((%s), 0) "},
}};

// The alias of the table last joined under that name; the name itself when none was.
std::string MacroJoinAlias(const TYOLMacroJoins& joins, std::string_view table) {
  for (auto it = joins.rbegin(); it != joins.rend(); ++it)
    if (base::SameText(it->first, table)) return it->second;
  return std::string(table);
}

}  // namespace

std::string BuildMacroQuery(std::string_view tableName, std::string_view fieldName, int aggregate,
                            int aliasNo, const TYOLMasterRefParserInfoDynArray& masterRefs,
                            const TYOLMacroCondition& condition) {
  const TMacroSelectForm& form = kMacroSelectForms.at(static_cast<std::size_t>(aggregate));
  const std::string alias = "MT_" + std::to_string(aliasNo);
  const std::string select = base::Format(form.Select, {alias, fieldName, BracketName(fieldName)});
  std::string joins;
  TYOLMacroJoins joined;
  TYOLMasterRefCompileInfos infos;
  int level = 0;
  int joinNo = 1;
  infos.Build(tableName, masterRefs, level);
  while (infos.Count() > 0) {
    for (int i = 0; i < infos.Count(); ++i) {
      const TYOLMasterRefCompileInfo& info = infos.Items(i);
      std::string owner = level == 0 ? alias : MacroJoinAlias(joined, info.OwnerTable);
      std::string joinAlias = base::Format("MT_%d_Join_", {aliasNo}) + std::to_string(joinNo);
      joins = base::Format(
          info.InnerJoin ? " %s INNER JOIN %s AS %s ON %s.%s = %s.%s "
                         : " %s LEFT JOIN %s AS %s ON %s.%s = %s.%s ",
          {joins, BracketName(info.MasterTable), BracketName(joinAlias), BracketName(owner),
           BracketName(info.FieldName), BracketName(joinAlias), BracketName(info.MasterKey)});
      joined.emplace_back(info.MasterTable, joinAlias);
      ++joinNo;
    }
    ++level;
    infos.Build(tableName, masterRefs, level);
  }
  std::string where = condition ? condition(joined) : std::string();
  if (aggregate == 0 || aggregate == 7) {
    std::string notNull = alias + "." + BracketName(fieldName) + " IS NOT NULL";
    where = where.empty() ? notNull : "(" + where + ") AND (" + notNull + ")";
  }
  std::string query = where.empty()
                          ? base::Format("SELECT %s FROM %s AS %s %s",
                                         {select, BracketName(tableName), alias, joins})
                          : base::Format("SELECT %s FROM %s AS %s %s WHERE %s",
                                         {select, BracketName(tableName), alias, joins, where});
  return base::Format(form.Wrap, {query});
}

}  // namespace query
