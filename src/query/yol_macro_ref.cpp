/*
 * Turns the names inside a condition expression into SQL. TranslateIdentifier is the entry for an
 * expression node: it tries the name as a condition macro first, which becomes a whole subquery
 * over its own table, and then as a plain reference, which becomes a column or a small subquery.
 * TYOLTransferContext carries the tables, the variables and the alias maps through all steps. A
 * macro's condition has its own context in the node's user data and is translated after the joins
 * it needs have been built. Names that cannot be resolved raise EYOLException.
 */
#include "query/yol_macro_ref.h"

#include <array>

#include "base/format.h"
#include "base/str_utils.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_sql_transfer.h"

namespace query {

// Splits "Orders.Qty[Price > 5].Sum" into the name "Orders.Qty", the condition "Price > 5" and
// aggregate 1. False means the text is no macro, and the outputs are then left as they were. An
// unknown statistic behind the dot throws instead.
bool SplitMacroRef(std::string_view text, std::string& name, std::string& condition, int position,
                   int& aggregate) {
  // The first "[" and the last "]" are taken, so brackets within the condition stay part of it. A
  // "[" at the very start is a bracketed name and no macro.
  std::size_t open = text.find('[');
  std::size_t close = text.rfind(']');
  if (open == std::string_view::npos || open == 0 || close == std::string_view::npos ||
      close < open)
    return false;
  std::string macro;
  // Behind "]" either nothing or a dot may follow. "Qty[...]" and "Qty[...]." both give aggregate
  // 0, the plain value.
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

// Collects the joins for one step along the foreign keys. References that share the keys up to
// this step share one item. With the paths CustomerID to RegionID to Name, and CustomerID to Code,
// level 0 gives one item CustomerID that needs RegionID and Code, and level 1 gives one item
// RegionID that needs Name.
void TYOLMasterRefCompileInfos::Build(std::string_view tableName,
                                      const TYOLMasterRefParserInfoDynArray& masterRefs,
                                      int level) {
  // The items of the previous level are destroyed here, so no reference to one may be kept across
  // calls.
  FItems.clear();
  const auto hop = static_cast<std::size_t>(level);
  for (const TYOLMasterRefParserInfo& ref : masterRefs) {
    // Paths that ended at an earlier level drop out. Once level passes the longest path no item is
    // left, which is how the caller knows it is done.
    if (ref.FieldNames.size() <= hop) continue;
    std::vector<std::string> prefix(ref.FieldNames.begin(), ref.FieldNames.begin() + level);
    TYOLMasterRefCompileInfo* info = nullptr;
    for (const auto& item : FItems) {
      if (!base::SameText(item->FieldName, ref.FieldNames[hop])) continue;
      // The same key name is not enough: the keys before it must match too, or two different
      // routes would end up in one join.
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
      // The join is inner when this hop and all hops before it are; a missing flag counts as not
      // inner. An inner join behind a left join would throw away the rows the left join kept.
      for (std::size_t i = 0; i <= hop; ++i)
        if (i >= ref.InnerJoins.size() || !ref.InnerJoins[i]) created->InnerJoin = false;
      created->MasterTable = hop < ref.MasterTables.size() ? ref.MasterTables[hop] : "";
      created->MasterKey = hop < ref.MasterKeys.size() ? ref.MasterKeys[hop] : "";
      // The table that holds the key: the queried table at level 0, later the master table of the
      // hop before.
      created->OwnerTable = level == 0                          ? std::string(tableName)
                            : hop - 1 < ref.MasterTables.size() ? ref.MasterTables[hop - 1]
                                                                : "";
      // The object lives on the heap, so this pointer stays valid when the unique_ptr moves into
      // FItems.
      info = created.get();
      FItems.push_back(std::move(created));
    }
    // At the last hop the joined table supplies the target field, before that the key leading to
    // the next table.
    const std::string& needed =
        hop + 1 == ref.FieldNames.size() ? ref.TargetField : ref.FieldNames[hop + 1];
    bool known = false;
    for (const std::string& field : info->Fields) known = known || base::SameText(field, needed);
    if (!known) info->Fields.push_back(needed);
    // The stored path includes the current key, so it has level + 1 names.
    info->Paths.emplace_back(ref.FieldNames.begin(), ref.FieldNames.begin() + level + 1);
  }
}

namespace {

// One entry per statistic, in the order of kYOLAggregateKinds, whose index selects the entry. The
// wraps differ in what an empty result gives: sums, averages and counts turn NULL into 0, Max, Min
// and First leave it NULL, and Exist yields a condition instead of a value.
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

}  // namespace

// Builds the select list, the joins level by level, then the WHERE part, and wraps the whole as a
// value. For aliasNo 2 the table is MT_2, its joins are MT_2_Join_1, MT_2_Join_2 and so on, and a
// Sum over Qty is named MT_2_Qty_SUM.
std::string BuildMacroQuery(std::string_view tableName, std::string_view fieldName, int aggregate,
                            int aliasNo, const TYOLMasterRefParserInfoDynArray& masterRefs,
                            const TYOLMacroCondition& condition) {
  // The checked access throws std::out_of_range for an index outside 0..11; a negative one becomes
  // a huge number in the cast and is caught as well.
  const TMacroSelectForm& form = kMacroSelectForms.at(static_cast<std::size_t>(aggregate));
  const std::string alias = "MT_" + std::to_string(aliasNo);
  const std::string select = base::Format(form.Select, {alias, fieldName, BracketName(fieldName)});
  std::string joins;
  TYOLTableRelationMap joined;
  TYOLMasterRefCompileInfos infos;
  int level = 0;
  // Counts on across the levels, so a join alias is not repeated within the query.
  int joinNo = 1;
  infos.Build(tableName, masterRefs, level);
  while (infos.Count() > 0) {
    for (int i = 0; i < infos.Count(); ++i) {
      const TYOLMasterRefCompileInfo& info = infos.Items(i);
      // Beyond level 0 the owner was joined by an earlier pass, so the levels have to run upwards
      // from 0.
      std::string owner = level == 0 ? alias : joined.FindAlias(info.OwnerTable, nullptr);
      std::string joinAlias = base::Format("MT_%d_Join_", {aliasNo}) + std::to_string(joinNo);
      joins = base::Format(
          info.InnerJoin ? " %s INNER JOIN %s AS %s ON %s.%s = %s.%s "
                         : " %s LEFT JOIN %s AS %s ON %s.%s = %s.%s ",
          {joins, BracketName(info.MasterTable), BracketName(joinAlias), BracketName(owner),
           BracketName(info.FieldName), BracketName(joinAlias), BracketName(info.MasterKey)});
      // Registered with its paths so that later levels and the condition can find the alias.
      joined.Add(info.MasterTable, joinAlias, info.Paths, nullptr);
      ++joinNo;
    }
    ++level;
    infos.Build(tableName, masterRefs, level);
  }
  // Must follow the joins: the condition looks up its names in the finished map.
  std::string where = condition ? condition(joined) : std::string();
  // The plain value and Distinct leave out NULL rows. The parentheses keep an OR of the condition
  // together: "a OR b" becomes "(a OR b) AND (... IS NOT NULL)".
  if (aggregate == 0 || aggregate == 7) {
    std::string notNull = alias + "." + BracketName(fieldName) + " IS NOT NULL";
    where = where.empty() ? notNull : "(" + where + ") AND (" + notNull + ")";
  }
  // The parts go in as arguments and not as format text, so a percent sign in a LIKE pattern of
  // the condition is not read as a placeholder.
  std::string query = where.empty()
                          ? base::Format("SELECT %s FROM %s AS %s %s",
                                         {select, BracketName(tableName), alias, joins})
                          : base::Format("SELECT %s FROM %s AS %s %s WHERE %s",
                                         {select, BracketName(tableName), alias, joins, where});
  return base::Format(form.Wrap, {query});
}

namespace {

[[noreturn]] void MacroRefInvalidName(std::string_view text) {
  throw EYOLException(base::Format("非法变量%s", {text}), 1);
}

// A table by a name of the condition: an alias of the relation map, a table variable, a
// temporary table the script made ("#T"), a table of the database, or the main table.
std::shared_ptr<zeb::IZEBTable> MacroRefFindTable(const TYOLTransferContext& context,
                                                  const TYOLTableRelationMap* relationMap,
                                                  std::string_view given) {
  std::string name(given);
  // The map may know the table itself. If not, the lookups below go on with the name it returns
  // for the alias.
  if (relationMap) {
    if (auto table = relationMap->TableOfAlias(name)) return table;
    name = relationMap->TableNameOfAlias(name);
  }
  if (auto it = context.TableVariables.find(name); it != context.TableVariables.end())
    return it->second;
  if (auto it = context.ScopeTableVariables.find(name); it != context.ScopeTableVariables.end())
    return it->second;
  // ScriptTables holds its names without the "#"; a miss falls through to the database.
  if (base::StartsText("#", name)) {
    auto it = context.ScriptTables.find(std::string_view(name).substr(1));
    if (it != context.ScriptTables.end()) return it->second;
  }
  if (context.Database)
    if (auto table = context.Database->TableByName(name)) return table;
  if (context.MainTable && base::SameText(context.MainTableName, name)) return context.MainTable;
  return nullptr;
}

// Compares the schema objects by identity and not by name.
bool MacroRefIsMainTable(const TYOLVarInfo& varInfo, const std::shared_ptr<zeb::IZEBTable>& table) {
  return table && varInfo.TableSchema && table->Schema().get() == varInfo.TableSchema.get();
}

// Prefers the name the schema holds over the one the lookup returned, and keeps the latter when
// the field index is unknown.
std::string MacroRefFieldName(const TYOLVarInfo& varInfo) {
  if (!varInfo.TableSchema || varInfo.FieldIndex < 0) return varInfo.Name;
  return varInfo.TableSchema->Fields().Item(varInfo.FieldIndex)->Name();
}

// A field read at the end of foreign keys, as a correlated subquery joining the hops back
// to the row that holds the first key.
std::string MacroRefPathSubquery(const TYOLVarInfo& varInfo, std::string_view tableName,
                                 std::string_view fieldName) {
  std::string sql =
      base::Format("SELECT %0:s.%1:s FROM %0:s", {BracketName(tableName), BracketName(fieldName)});
  auto keyOf = [](const TYOLRefPathInfo& hop) {
    return hop.MasterTable ? hop.MasterTable->PrimaryKeyName() : std::string("ID");
  };
  auto tableOf = [](const TYOLRefPathInfo& hop) {
    return hop.Table ? hop.Table->Name() : std::string();
  };
  auto masterOf = [](const TYOLRefPathInfo& hop) {
    return hop.MasterTable ? hop.MasterTable->Name() : std::string();
  };
  bool leftJoined = false;
  // Walks from the last hop back to the second; the first one becomes the WHERE below. For
  // Orders.CustomerID to Customer.RegionID to Region.Name the query selects from Region, joins
  // Customer on RegionID, and ties Customer to Orders by CustomerID. RefPath must not be empty.
  for (std::size_t i = varInfo.RefPath.size(); i-- > 1;) {
    const TYOLRefPathInfo& hop = varInfo.RefPath[i];
    // Once a hop's key is optional, the joins written after it are left joins too.
    bool required = hop.Field && hop.Field->Props().Required;
    if (!required) leftJoined = true;
    sql =
        base::Format("%s %s %s ON %s.%s = %s.%s",
                     {sql, leftJoined ? "LEFT JOIN" : "INNER JOIN", BracketName(tableOf(hop)),
                      BracketName(masterOf(hop)), BracketName(keyOf(hop)),
                      BracketName(tableOf(hop)), BracketName(hop.Field ? hop.Field->Name() : "")});
  }
  const TYOLRefPathInfo& first = varInfo.RefPath.front();
  sql = base::Format(
      "%s WHERE %s.%s = %s.%s",
      {sql, BracketName(tableOf(first)), BracketName(first.Field ? first.Field->Name() : ""),
       BracketName(masterOf(first)), BracketName(keyOf(first))});
  return "(" + sql + ")";
}

}  // namespace

// Fills varInfo from the table if it knows the path, else lets the context's callback try. An
// answer of the table is final even when it is marked invalid; with neither source varInfo stays
// cleared.
void ResolveVarInfo(const TYOLTransferContext& context,
                    const std::shared_ptr<zeb::IZEBTable>& table, std::string_view path,
                    TYOLVarInfo& varInfo) {
  varInfo.Clear();
  std::shared_ptr<zeb::IZEBVarInfo> found = table ? table->FindVarInfo(std::string(path)) : nullptr;
  if (found) {
    varInfo.Valid = found->IsValid();
    varInfo.Name = found->FieldName();
    varInfo.TableSchema = found->TableSchema();
    // The engine gives no index behind a path; the translator needs the field either way.
    varInfo.FieldIndex =
        varInfo.TableSchema ? varInfo.TableSchema->Fields().IndexOf(varInfo.Name) : -1;
    for (int i = 0; i < found->HopCount(); ++i) {
      TYOLRefPathInfo hop;
      hop.Field = found->Hop(i);
      hop.Table = hop.Field ? hop.Field->TableSchema() : nullptr;
      hop.MasterTable = hop.Field ? hop.Field->RefSchema() : nullptr;
      varInfo.RefPath.push_back(std::move(hop));
    }
    return;
  }
  if (context.OnResolveVariable) {
    std::string tableName = table ? table->Name() : std::string();
    context.OnResolveVariable(context.Database, tableName, varInfo, path);
  }
}

// Chooses how a reference is written. Path needs a subquery along the foreign keys, Neither is an
// ordinary column. A field of a property table is a SingleValue, read by TOP 1, unless that table
// is the one being queried, which for an outer reference is the outer table.
TYOLVarInfoClass ClassifyVarInfo(const TYOLTransferContext& context, const TYOLVarInfo& varInfo,
                                 bool outerReference) {
  if (!varInfo.RefPath.empty() || !varInfo.TableSchema ||
      varInfo.TableSchema->Kind() != zeb::TZEBTableKind::Property || varInfo.FieldIndex < 0) {
    if (varInfo.RefPath.size() == 1 && varInfo.FieldIndex < 0) return TYOLVarInfoClass::SingleValue;
    if (!varInfo.RefPath.empty()) return TYOLVarInfoClass::Path;
    return TYOLVarInfoClass::Neither;
  }
  if (outerReference)
    return MacroRefIsMainTable(varInfo, context.OuterTable) ? TYOLVarInfoClass::Neither
                                                            : TYOLVarInfoClass::SingleValue;
  return MacroRefIsMainTable(varInfo, context.MainTable) ? TYOLVarInfoClass::Neither
                                                         : TYOLVarInfoClass::SingleValue;
}

// Resolves a name to its field and writes its SQL text. A head before the first dot is tried as a
// table; if none is found, the whole text is a path from the given table, such as a foreign key
// followed by a field.
TYOLResolvedReference ResolveReference(TYOLTransferContext& context,
                                       const std::shared_ptr<zeb::IZEBTable>& table,
                                       std::string_view alias, std::string_view text,
                                       TYOLTableRelationMap* relationMap, bool byVarInfo) {
  TYOLResolvedReference result;
  result.Text = std::string(text);
  std::string_view path = text;
  std::shared_ptr<zeb::IZEBTable> found;
  if (std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    std::string_view head = text.substr(0, dot);
    std::string_view tail = text.substr(dot + 1);
    // Without a map of its own the call still searches the context's map, but the prefix below
    // then stays as written.
    found = MacroRefFindTable(context, relationMap ? relationMap : context.RelationMap, head);
    if (found) {
      path = tail;
      if (!relationMap) {
        result.TablePrefix = std::string(head);
      } else {
        auto schema = found->Schema();
        bool known = relationMap->IndexOf(found->Name(), head) >= 0 ||
                     (schema && relationMap->IndexOf(schema->Alias(), head) >= 0);
        result.TablePrefix = known ? std::string(head) : relationMap->FindAlias(head, nullptr);
      }
    }
  }
  // Any standard exception of the lookup ends as the same error as an unknown name, and Clear
  // removes what was filled in halfway.
  try {
    ResolveVarInfo(context, found ? found : table, path, result.VarInfo);
  } catch (const std::exception&) {
    result.VarInfo.Clear();
  }
  if (!result.VarInfo.Valid) MacroRefInvalidName(text);
  // The caller builds the SQL from VarInfo itself, so Text is still the name as given.
  if (byVarInfo) return result;
  const TYOLVarInfo& varInfo = result.VarInfo;
  std::string name = varInfo.Name;
  if (varInfo.TableSchema)
    if (auto field = varInfo.TableSchema->Fields().Find(name)) name = field->Name();
  TYOLVarInfoClass kind = ClassifyVarInfo(context, varInfo, false);
  if (kind == TYOLVarInfoClass::SingleValue && varInfo.TableSchema) {
    result.Text = base::Format("(SELECT TOP 1 %s FROM %s)",
                               {BracketName(name), BracketName(varInfo.TableSchema->Name())});
  } else if (varInfo.RefPath.empty()) {
    // The written table wins over the alias of the query. With neither, a name without a dot is
    // bracketed and a dotted one stays as it is.
    if (found)
      result.Text = BracketName(result.TablePrefix) + "." + BracketName(name);
    else if (!alias.empty())
      result.Text = BracketName(alias) + "." + BracketName(name);
    else if (text.find('.') == std::string_view::npos)
      result.Text = BracketName(text);
  } else if (relationMap && varInfo.TableSchema) {
    // The end of a path is read from the table already joined for it; without such a join Text
    // keeps the original name.
    std::string pathAlias = relationMap->FindAliasForVar(varInfo.TableSchema->Name(), &varInfo);
    if (!pathAlias.empty()) result.Text = BracketName(pathAlias) + "." + BracketName(name);
  }
  return result;
}

// Replaces the name in sql by its translation. Known variables stay as they are, and a leading "?"
// sends the name to the outer query, with that query's table, alias and map.
void TranslateReference(TYOLTransferContext& context, std::string& sql) {
  const std::string text = sql;
  if ((base::StartsText(":", text) || base::StartsText("@", text)) && context.Variables.count(text))
    return;
  bool outer = base::StartsText("?", text);
  // Without an outer table the name is left unchanged, the "?" included.
  if (outer && !context.OuterTable) return;
  const std::string reference = outer ? text.substr(1) : text;
  TYOLTableRelationMap* relationMap = outer ? context.OuterRelationMap : context.RelationMap;
  bool asSubqueries = outer ? context.OuterRefsAsSubqueries : context.MainRefsAsSubqueries;
  TYOLResolvedReference resolved =
      outer ? ResolveReference(context, context.OuterTable, context.OuterAlias, reference,
                               relationMap, asSubqueries)
            : ResolveReference(context, context.MainTable, context.MainAlias, reference,
                               relationMap, asSubqueries);
  sql = resolved.Text;
  // In the first mode the text of ResolveReference is final; in the other it is replaced below,
  // unless no field is known.
  if (!asSubqueries) return;
  const TYOLVarInfo& varInfo = resolved.VarInfo;
  if (varInfo.FieldIndex < 0 || !varInfo.TableSchema) return;
  const std::string tableName = varInfo.TableSchema->Name();
  const std::string fieldName = MacroRefFieldName(varInfo);
  switch (ClassifyVarInfo(context, varInfo, outer)) {
    case TYOLVarInfoClass::SingleValue:
      sql = base::Format("(SELECT TOP 1 %s FROM %s)",
                         {BracketName(fieldName), BracketName(tableName)});
      return;
    case TYOLVarInfoClass::Path:
      sql = MacroRefPathSubquery(varInfo, tableName, fieldName);
      return;
    case TYOLVarInfoClass::Neither:
      break;
  }
  // Reached for ordinary columns alone, as the two subquery kinds have returned above.
  context.References.push_back({reference, fieldName, tableName, nullptr});
  if (!tableName.empty()) {
    std::string tableAlias = tableName;
    if (relationMap) {
      tableAlias = relationMap->FindAlias(tableName, &varInfo);
      const std::string& second = varInfo.TableSchema->Alias();
      // FindAlias returning the name it was given is taken as no alias found, so the schema's
      // second name is tried. If that comes back unchanged too, the table name is used.
      if (base::SameText(tableAlias, tableName) && !second.empty()) {
        std::string bySecond = relationMap->FindAlias(second, &varInfo);
        tableAlias = base::SameText(bySecond, second) ? tableName : bySecond;
      }
    }
    sql = BracketName(tableAlias) + "." + BracketName(fieldName);
  } else if (!resolved.TablePrefix.empty()) {
    sql = resolved.TablePrefix + "." + BracketName(fieldName);
  } else {
    sql = BracketName(fieldName);
  }
}

// Handles "Field[condition].Statistic" for a field of the main table and "Table.Field[...]" for
// another table. False leaves sql untouched, so the caller can go on with the name as a plain
// reference.
bool TranslateMacro(TYOLTransferContext& context, zeb::IXIRIdentifierNode& node, std::string& sql) {
  const int position = context.ErrorPosition();
  std::string name;
  std::string condition;
  int aggregate = 0;
  if (!SplitMacroRef(node.Name(), name, condition, position, aggregate)) return false;
  std::vector<std::string> parts = base::SplitString(name, '.');
  std::shared_ptr<zeb::IZEBFieldSchema> field;
  if (parts.size() == 1) {
    auto schema = context.MainTable ? context.MainTable->Schema() : nullptr;
    if (schema) field = schema->Fields().Find(base::Trim(parts[0]));
  } else if (parts.size() == 2) {
    std::string tableName = base::Trim(parts[0]);
    // The database is asked before the table variables, so its table wins if both have the name.
    std::shared_ptr<zeb::IZEBTable> table =
        context.Database ? context.Database->TableByName(tableName) : nullptr;
    if (!table) {
      if (auto it = context.TableVariables.find(tableName); it != context.TableVariables.end())
        table = it->second;
      else if (auto scoped = context.ScopeTableVariables.find(tableName);
               scoped != context.ScopeTableVariables.end())
        table = scoped->second;
    }
    if (table && table->Schema()) field = table->Schema()->Fields().Find(base::Trim(parts[1]));
  } else {
    throw EYOLException(base::Format("字段名[%s]错误", {name}), 1);
  }
  if (!field) throw EYOLException(base::Format("条件宏统计字段[%s]非法", {name}), position);
  std::string tableName = field->TableSchema() ? field->TableSchema()->Name() : std::string();
  if (tableName.empty()) tableName = base::Trim(parts[0]);
  // Null means the macro has no parsed condition, and the query is then built without joins or a
  // translated condition. The static_cast checks nothing: the user data must point to a
  // TYOLTransferContext.
  auto* conditionContext = static_cast<TYOLTransferContext*>(node.UserData());
  static const TYOLMasterRefParserInfoDynArray kNoMasterRefs;
  // Must equal the alias BuildMacroQuery forms from the same AliasNo, because the condition refers
  // to the macro's table by it.
  const std::string mainAlias = "MT_" + std::to_string(context.AliasNo);
  TYOLMacroCondition translate;
  if (conditionContext) {
    // For the condition the macro's table is the main one and the present query the outer one. The
    // captured references hold because BuildMacroQuery calls this before it returns.
    translate = [&context, conditionContext, &mainAlias](TYOLTableRelationMap& joins) {
      std::string outerAlias =
          context.MainAlias.empty() ? context.MainTableName : context.MainAlias;
      return TranslateCondition(*conditionContext, &joins, context.RelationMap, outerAlias,
                                mainAlias);
    };
  }
  sql = BuildMacroQuery(tableName, field->Name(), aggregate, context.AliasNo,
                        conditionContext ? conditionContext->MasterRefs : kNoMasterRefs, translate);
  return true;
}

// Changes sql for True, False and names; for other nodes it keeps what the caller put in.
void TranslateIdentifier(TYOLTransferContext& context, zeb::IXIRNode& node, std::string& sql) {
  if (node.Kind() == zeb::kXIRConstantNode) {
    if (base::SameText(node.Text(), "True"))
      sql = "1";
    else if (base::SameText(node.Text(), "False"))
      sql = "0";
    return;
  }
  if (node.Kind() != zeb::kXIRIdentifierNode) return;
  auto& identifier = static_cast<zeb::IXIRIdentifierNode&>(node);
  // Names with a colon are left alone here, whether or not the context knows them as variables.
  if (base::StartsText(":", identifier.Name())) return;
  // The macro has to be tried first, since its condition may contain dots that the reference
  // lookup would split at.
  if (TranslateMacro(context, identifier, sql)) return;
  sql = identifier.Name();
  TranslateReference(context, sql);
}

}  // namespace query
