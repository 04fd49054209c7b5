// ExecuteSQL: the small SQL the program runs on its models.
//
//   SELECT (* | item [, item ...]) FROM [Db.]Table [WHERE cond]
//          [GROUP BY expr [, expr ...]] [ORDER BY expr [ASC | DESC] [, ...]]
//   UPDATE [Db.]Table SET Field = expr [, Field = expr ...] [WHERE cond]
//
// item is an expression of the filter language with an optional "AS name"; cond, the SET
// values and the GROUP BY / ORDER BY keys are expressions of the filter language on the
// table's rows, so "~FK.Field" paths and IsNull work. Keywords ignore letter case; blanks
// and semicolons at the end are allowed. A SELECT answers a snapshot table: rows in query
// order, "select *" with every stored field and the source keys; with GROUP BY, "select *"
// takes the first row of each group in table order and other selects may name only the
// grouping keys. An UPDATE evaluates every value of a row before it writes, and changes all
// rows in one bracket (all or nothing). Anything else is refused with a clear message.

#include <algorithm>
#include <cstring>
#include <map>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/impl/xir_table.h"

namespace zeb::detail {

namespace {

[[noreturn]] void RefuseSql(const std::string& sql, const std::string& why) {
  throw EZEBException(base::Format("SQL语句[%s]错误：%s", {base::Trim(sql), why}), -1);
}

bool IsSqlWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Splits the text at the top-level occurrences of the clause keywords and at top-level
// commas, skipping quotes and bracket groups.
class TScanner {
 public:
  explicit TScanner(std::string_view text) : FText(text) {}

  // Positions of word (ignoring case) at the top level, as whole words.
  std::vector<std::size_t> FindWord(std::string_view word) const {
    std::vector<std::size_t> found;
    Walk([&](std::size_t i) {
      if (i + word.size() <= FText.size() && base::SameText(FText.substr(i, word.size()), word) &&
          (i == 0 || !IsSqlWordChar(FText[i - 1])) &&
          (i + word.size() == FText.size() || !IsSqlWordChar(FText[i + word.size()]))) {
        found.push_back(i);
      }
    });
    return found;
  }

  // The parts between top-level commas (trimmed).
  std::vector<std::string> SplitCommas() const {
    std::vector<std::string> parts;
    std::size_t start = 0;
    Walk([&](std::size_t i) {
      if (FText[i] == ',') {
        parts.push_back(base::Trim(FText.substr(start, i - start)));
        start = i + 1;
      }
    });
    parts.push_back(base::Trim(FText.substr(start)));
    return parts;
  }

  // The first top-level "=" (not part of "<=", ">=" or "<>").
  std::size_t FindAssign() const {
    std::size_t pos = std::string_view::npos;
    Walk([&](std::size_t i) {
      if (pos == std::string_view::npos && FText[i] == '=' &&
          (i == 0 || (FText[i - 1] != '<' && FText[i - 1] != '>' && FText[i - 1] != '!'))) {
        pos = i;
      }
    });
    return pos;
  }

 private:
  template <class F>
  void Walk(F&& visit) const {
    int depth = 0;
    for (std::size_t i = 0; i < FText.size(); ++i) {
      char c = FText[i];
      if (c == '\'' || c == '"') {
        std::size_t close = FText.find(c, i + 1);
        while (c == '\'' && close != std::string_view::npos && close + 1 < FText.size() &&
               FText[close + 1] == '\'') {
          close = FText.find(c, close + 2);
        }
        if (close == std::string_view::npos) return;
        i = close;
      } else if (c == '(' || c == '[' || c == '{') {
        ++depth;
      } else if (c == ')' || c == ']' || c == '}') {
        --depth;
      } else if (depth == 0) {
        visit(i);
      }
    }
  }

  std::string_view FText;
};

struct TClause {
  std::string Word;
  std::size_t Start = 0;  // of the keyword
  std::size_t Body = 0;   // after the keyword
};

// The clauses of a statement in text order; a keyword met twice is refused.
std::vector<TClause> Clauses(const std::string& sql, std::string_view body,
                             std::initializer_list<std::pair<const char*, const char*>> words) {
  TScanner scanner(body);
  std::vector<TClause> clauses;
  for (auto [first, second] : words) {
    for (std::size_t pos : scanner.FindWord(first)) {
      std::size_t end = pos + std::strlen(first);
      if (second) {
        std::size_t next = end;
        while (next < body.size() && static_cast<unsigned char>(body[next]) <= 32) ++next;
        if (!base::SameText(body.substr(next, std::strlen(second)), second)) continue;
        end = next + std::strlen(second);
      }
      for (const TClause& other : clauses) {
        if (other.Word == first) RefuseSql(sql, base::Format("重复的[%s]", {first}));
      }
      clauses.push_back({first, pos, end});
    }
  }
  std::sort(clauses.begin(), clauses.end(),
            [](const TClause& a, const TClause& b) { return a.Start < b.Start; });
  return clauses;
}

std::string ClauseText(std::string_view body, const std::vector<TClause>& clauses,
                       std::size_t index) {
  std::size_t end = index + 1 < clauses.size() ? clauses[index + 1].Start : body.size();
  return base::Trim(body.substr(clauses[index].Body, end - clauses[index].Body));
}

std::shared_ptr<TTable> FindSourceTable(TModel& model, const std::string& sql,
                                        const std::string& name) {
  if (name.empty()) RefuseSql(sql, "缺少表名");
  for (char c : name) {
    if (!IsSqlWordChar(c) && c != '.') RefuseSql(sql, base::Format("不支持的表[%s]", {name}));
  }
  std::shared_ptr<TTable> table;
  auto dot = name.find('.');
  if (dot != std::string::npos) {
    table = model.FindTableImpl(name.substr(0, dot), name.substr(dot + 1));
  } else {
    table = model.FindTableImpl(name);
  }
  if (!table) RefuseSql(sql, base::Format("表[%s]不存在", {name}));
  return table;
}

std::shared_ptr<xir::TTableExpr> CompileOn(const std::string& sql,
                                           const std::shared_ptr<TTable>& table,
                                           const std::string& text, bool filter) {
  try {
    return xir::CompileTableExpr(table, text, filter);
  } catch (const base::Exception& e) {
    RefuseSql(sql, base::Format("[%s]：%s", {text, e.Message()}));
  }
}

// A WHERE with nothing after it is an incomplete condition, not "every row".
void CheckWhere(const std::string& sql, bool present, const std::string& where) {
  if (present && where.empty()) RefuseSql(sql, "WHERE：表达式不完整");
}

// The rows of table meeting where, in table order.
std::vector<std::uint32_t> Rows(const std::string& sql, const std::shared_ptr<TTable>& table,
                                const std::string& where) {
  std::vector<std::uint32_t> rows;
  if (where.empty()) {
    for (int i = 0; i < table->Count(); ++i) rows.push_back(table->SlotAt(i));
    return rows;
  }
  xir::TFilter filter(CompileOn(sql, table, where, true));
  std::vector<std::uint32_t> candidates;
  if (!filter.Candidates(*table, candidates)) {
    for (int i = 0; i < table->Count(); ++i) candidates.push_back(table->SlotAt(i));
  }
  for (std::uint32_t slot : candidates) {
    if (filter.Test(*table, slot)) rows.push_back(slot);
  }
  return rows;
}

base::Variant VariantOf(const xir::TValue& value) {
  if (value.State != xir::TState::Ok) return base::Variant::Null();
  return xir::TXIRValue(value.Type, value).GetAsVariant();
}

TZEBDataType FieldTypeOf(int exprType) {
  switch (XIRBaseType(exprType)) {
    case xir::kInteger:
      return TZEBDataType::dtInteger;
    case xir::kFloat:
      return TZEBDataType::dtDouble;
    case xir::kBoolean:
      return TZEBDataType::dtBoolean;
    case xir::kDateTime:
      return TZEBDataType::dtDateTime;
    case xir::kInt64:
      return TZEBDataType::dtInt64;
    default:
      return TZEBDataType::dtString;
  }
}

struct TColumnPlan {
  std::string Name;
  std::string Text;   // the item's expression
  int Source = -1;    // a stored field of the source table copied as it is, else -1
  std::string Alias;  // the name given with AS (Name may add a number to keep names unique)
  std::shared_ptr<xir::TTableExpr> Expr;
  std::vector<base::Variant> Values;  // computed values per result row (Source < 0)
};

// "expr AS name": the expression and the name.
std::pair<std::string, std::string> SplitAlias(const std::string& item) {
  TScanner scanner(item);
  auto found = scanner.FindWord("as");
  if (found.empty()) return {item, {}};
  std::size_t pos = found.back();
  return {base::Trim(item.substr(0, pos)), base::Trim(item.substr(pos + 2))};
}

std::shared_ptr<IZEBTable> RunSelect(TModel& model, const std::string& sql, std::string_view body) {
  auto clauses = Clauses(sql, body,
                         {{"select", nullptr},
                          {"from", nullptr},
                          {"where", nullptr},
                          {"group", "by"},
                          {"order", "by"}});
  if (clauses.size() < 2 || clauses[0].Word != "select" || clauses[0].Start != 0 ||
      clauses[1].Word != "from") {
    RefuseSql(sql, "应为 SELECT 字段 FROM 表 [WHERE 条件] [GROUP BY 字段] [ORDER BY 字段]");
  }
  std::map<std::string, std::string> parts;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (i > 1 && (clauses[i].Word == "select" || clauses[i].Word == "from")) {
      RefuseSql(sql, "不支持子查询");
    }
    parts[clauses[i].Word] = ClauseText(body, clauses, i);
  }
  // Clauses must come in the grammar's order.
  static const char* const kOrder[] = {"select", "from", "where", "group", "order"};
  int last = -1;
  for (const TClause& clause : clauses) {
    int rank = static_cast<int>(std::find_if(std::begin(kOrder), std::end(kOrder),
                                             [&](const char* w) { return clause.Word == w; }) -
                                std::begin(kOrder));
    if (rank < last) RefuseSql(sql, base::Format("[%s]的位置不对", {clause.Word}));
    last = rank;
  }
  const std::string& from = parts["from"];
  if (from.find(',') != std::string::npos || TScanner(from).FindWord("join").size()) {
    RefuseSql(sql, "只支持一个表");
  }
  auto table = FindSourceTable(model, sql, from);
  const TTableSchema& schema = table->SchemaImpl();

  // Columns.
  std::vector<TColumnPlan> columns;
  const std::string& select = parts["select"];
  bool star = select == "*";
  if (star) {
    for (int f = 0; f < schema.Count(); ++f) {
      if (table->Column(f).Store() == TStore::Nested) continue;
      TColumnPlan column;
      column.Name = schema.FieldAt(f).Name();
      column.Source = f;
      columns.push_back(std::move(column));
    }
  } else {
    if (select.empty()) RefuseSql(sql, "缺少字段");
    for (const std::string& item : TScanner(select).SplitCommas()) {
      if (item.empty()) RefuseSql(sql, "缺少字段");
      auto [text, alias] = SplitAlias(item);
      TColumnPlan column;
      column.Text = text;
      column.Alias = alias;
      column.Expr = CompileOn(sql, table, text, false);
      int field = schema.IndexOf(text);
      if (field >= 0 && table->Column(field).Store() != TStore::Nested) column.Source = field;
      std::string name = alias;
      if (name.empty()) {
        xir::TPathInfo info;
        name = xir::DescribePath(table, text, info) ? info.FieldName
                                                    : "Expr" + std::to_string(columns.size() + 1);
      }
      // Names stay unique: a repeated one gets a number.
      std::string unique = name;
      for (int n = 1; std::any_of(columns.begin(), columns.end(),
                                  [&](const TColumnPlan& c) { return SameName(c.Name, unique); });
           ++n) {
        unique = name + "_" + std::to_string(n);
      }
      column.Name = unique;
      columns.push_back(std::move(column));
    }
  }

  const bool hasWhere = parts.count("where") > 0;
  CheckWhere(sql, hasWhere, parts["where"]);
  std::vector<std::uint32_t> rows = Rows(sql, table, parts["where"]);

  // Groups: the first row of each group, in table order.
  if (parts.count("group")) {
    std::vector<std::shared_ptr<xir::TTableExpr>> keys;
    std::vector<std::string> keyTexts = TScanner(parts["group"]).SplitCommas();
    for (const std::string& key : keyTexts) {
      if (key.empty()) RefuseSql(sql, "GROUP BY缺少字段");
      keys.push_back(CompileOn(sql, table, key, false));
    }
    if (!star) {
      for (const std::string& item : TScanner(select).SplitCommas()) {
        std::string text = SplitAlias(item).first;
        bool grouped = std::any_of(keyTexts.begin(), keyTexts.end(),
                                   [&](const std::string& k) { return SameName(k, text); });
        if (!grouped) RefuseSql(sql, base::Format("字段[%s]不在GROUP BY中", {text}));
      }
    }
    std::vector<std::uint32_t> firsts;
    std::vector<std::vector<base::Variant>> seen;
    for (std::uint32_t slot : rows) {
      std::vector<base::Variant> values;
      for (auto& key : keys) {
        xir::TValue v;
        xir::EvaluateOn(*key, *table, slot, v);
        values.push_back(VariantOf(v));
      }
      bool known = std::any_of(seen.begin(), seen.end(), [&](const auto& other) {
        for (std::size_t i = 0; i < values.size(); ++i) {
          if (values[i].Compare(other[i]) != 0) return false;
        }
        return true;
      });
      if (known) continue;
      seen.push_back(std::move(values));
      firsts.push_back(slot);
    }
    rows = std::move(firsts);
  }

  // Order: stable, so ties keep table order.
  if (parts.count("order")) {
    struct TOrderKey {
      std::shared_ptr<xir::TTableExpr> Expr;
      bool Descending;
    };
    std::vector<TOrderKey> keys;
    for (std::string key : TScanner(parts["order"]).SplitCommas()) {
      bool descending = false;
      TScanner scanner(key);
      if (auto found = scanner.FindWord("desc"); !found.empty() && found.back() + 4 == key.size()) {
        descending = true;
        key = base::Trim(key.substr(0, found.back()));
      } else if (auto asc = scanner.FindWord("asc"); !asc.empty() && asc.back() + 3 == key.size()) {
        key = base::Trim(key.substr(0, asc.back()));
      }
      if (key.empty()) RefuseSql(sql, "ORDER BY缺少字段");
      // A column's name given with AS stands for its expression (before a field of that
      // name, as in SQL); the name is looked up once, so an alias naming another column's
      // field does not chain.
      for (const TColumnPlan& column : columns) {
        if (!column.Alias.empty() && SameName(column.Alias, key)) {
          key = column.Text;
          break;
        }
      }
      keys.push_back({CompileOn(sql, table, key, false), descending});
    }
    std::vector<std::pair<std::vector<base::Variant>, std::uint32_t>> sortable;
    for (std::uint32_t slot : rows) {
      std::vector<base::Variant> values;
      for (auto& key : keys) {
        xir::TValue v;
        xir::EvaluateOn(*key.Expr, *table, slot, v);
        values.push_back(VariantOf(v));
      }
      sortable.emplace_back(std::move(values), slot);
    }
    std::stable_sort(sortable.begin(), sortable.end(), [&](const auto& a, const auto& b) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        int c = a.first[i].Compare(b.first[i]);
        if (c != 0) return keys[i].Descending ? c > 0 : c < 0;
      }
      return false;
    });
    rows.clear();
    for (auto& entry : sortable) rows.push_back(entry.second);
  }

  // Computed columns are evaluated first: an integer column whose values leave int32 is
  // made int64 rather than losing them.
  for (TColumnPlan& column : columns) {
    if (column.Source >= 0) continue;
    column.Values.reserve(rows.size());
    for (std::uint32_t slot : rows) {
      xir::TValue v;
      xir::EvaluateOn(*column.Expr, *table, slot, v);
      column.Values.push_back(v.State == xir::TState::Invalid ? base::Variant() : VariantOf(v));
    }
  }
  auto widened = [](const TColumnPlan& column) {
    return std::any_of(column.Values.begin(), column.Values.end(), [](const base::Variant& v) {
      return v.Type() == base::VarType::Int64 &&
             (v.AsInt64() < INT32_MIN || v.AsInt64() > INT32_MAX);
    });
  };

  // The snapshot: a temporary table of the model.
  auto resultSchema = std::make_shared<TTableSchema>(TZEBTableKind::Free);
  resultSchema->SetName(table->Name());
  for (const TColumnPlan& column : columns) {
    if (column.Source >= 0) {
      const TFieldSchema& field = schema.FieldAt(column.Source);
      TZEBFieldKind kind = field.IsKey()          ? TZEBFieldKind::fkPrimaryKey
                           : field.IsForeignKey() ? TZEBFieldKind::fkForeignKey
                                                  : TZEBFieldKind::fkNormalData;
      if (kind == TZEBFieldKind::fkPrimaryKey && resultSchema->KeyField() >= 0) {
        kind = TZEBFieldKind::fkNormalData;
      }
      auto added = resultSchema->Add(
          kind, column.Name,
          field.IsKey() || field.IsForeignKey() ? TZEBDataType::dtInteger : field.DataType());
      if (kind == TZEBFieldKind::fkForeignKey) {
        // Qualified, so that the result's references reach the model's tables.
        auto props = added->Props();
        if (auto master = schema.ResolveRef(field, *table); master && master->DatabaseImpl()) {
          props.RefTableName = master->DatabaseImpl()->Name() + "." + master->Name();
        }
        props.CheckReferences = false;
        added->SetProps(props);
      }
    } else {
      TZEBDataType type = FieldTypeOf(column.Expr->Type());
      if (type == TZEBDataType::dtInteger && widened(column)) type = TZEBDataType::dtInt64;
      resultSchema->Add(TZEBFieldKind::fkNormalData, column.Name, type);
    }
  }
  auto result = TTable::Create(resultSchema, model.Anchor(), true);
  result->SetStateRaw(TZEBState::Load);
  const int keyColumn = resultSchema->KeyField();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::uint32_t slot = rows[r];
    auto record = result->NewRecord();
    auto* rec = static_cast<TRecord*>(record.get());
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
      const TColumnPlan& column = columns[c];
      if (column.Source >= 0 && table->Column(column.Source).Store() == TStore::Key) {
        // The first key column is the result's key; a repeated one is a plain integer.
        if (c == keyColumn) {
          rec->SetID(table->IdOf(slot));
        } else {
          result->WriteValue(rec->RawSlot(), c, base::Variant(table->IdOf(slot)));
        }
        continue;
      }
      if (column.Source >= 0) {
        TCellImage cell = table->CellImage(slot, column.Source);
        cell.Name = column.Name;
        try {
          result->WriteCell(rec->RawSlot(), c, cell);
        } catch (const TValueError&) {
          result->WriteFlags(rec->RawSlot(), c, kFieldFlagInvalid);
        }
        continue;
      }
      const base::Variant& value = column.Values[r];
      if (value.Type() == base::VarType::Empty) {
        result->WriteFlags(rec->RawSlot(), c, kFieldFlagInvalid);
      } else {
        try {
          result->WriteValue(rec->RawSlot(), c, value);
        } catch (const TValueError&) {
          result->WriteFlags(rec->RawSlot(), c, kFieldFlagInvalid);
        }
      }
    }
    if (!star && rec->ID() != -1 && result->SlotOfId(rec->ID()) != kNoSlot) rec->SetID(-1);
    result->Append(record, -1);
  }
  result->SetStateRaw(TZEBState::Ready);
  return result;
}

void RunUpdate(TModel& model, const std::string& sql, std::string_view body) {
  auto clauses = Clauses(sql, body, {{"update", nullptr}, {"set", nullptr}, {"where", nullptr}});
  if (clauses.size() < 2 || clauses[0].Word != "update" || clauses[0].Start != 0 ||
      clauses[1].Word != "set" || (clauses.size() == 3 && clauses[2].Word != "where")) {
    RefuseSql(sql, "应为 UPDATE 表 SET 字段 = 值 [WHERE 条件]");
  }
  auto table = FindSourceTable(model, sql, ClauseText(body, clauses, 0));
  std::string where = clauses.size() == 3 ? ClauseText(body, clauses, 2) : std::string();
  CheckWhere(sql, clauses.size() == 3, where);
  struct TAssign {
    int Field;
    std::shared_ptr<xir::TTableExpr> Expr;
  };
  std::vector<TAssign> assigns;
  for (const std::string& item : TScanner(ClauseText(body, clauses, 1)).SplitCommas()) {
    std::size_t eq = TScanner(item).FindAssign();
    if (eq == std::string::npos) RefuseSql(sql, base::Format("[%s]应为 字段 = 值", {item}));
    std::string name = base::Trim(item.substr(0, eq));
    int field = table->SchemaImpl().IndexOf(name);
    if (field < 0) RefuseSql(sql, base::Format("字段[%s]不存在", {name}));
    assigns.push_back({field, CompileOn(sql, table, base::Trim(item.substr(eq + 1)), false)});
  }
  std::vector<std::uint32_t> rows = Rows(sql, table, where);
  // Every value of a row is computed before the row changes.
  std::vector<std::pair<std::shared_ptr<TRecord>, std::vector<base::Variant>>> changes;
  for (std::uint32_t slot : rows) {
    std::vector<base::Variant> values;
    for (const TAssign& assign : assigns) {
      xir::TValue v;
      xir::EvaluateOn(*assign.Expr, *table, slot, v);
      if (v.State == xir::TState::Invalid) {
        RefuseSql(sql, base::Format(
                           "记录[%d]的字段[%s]的值无法计算",
                           {table->IdOf(slot), table->SchemaImpl().FieldAt(assign.Field).Name()}));
      }
      values.push_back(VariantOf(v));
    }
    changes.emplace_back(table->Handle(slot), std::move(values));
  }
  if (changes.empty()) return;
  model.BeginUpdate();
  try {
    for (auto& [record, values] : changes) {
      for (std::size_t i = 0; i < assigns.size(); ++i)
        record->SetValue(assigns[i].Field, values[i]);
    }
  } catch (...) {
    model.CancelUpdate();
    throw;
  }
  model.EndUpdate();
}

}  // namespace

std::shared_ptr<IZEBTable> TModel::ExecuteSQL(const std::string& text, TZEBSQLMode mode) {
  // Trailing blanks and semicolons end the statement; any other semicolon starts a second one.
  std::string body = base::Trim(text);
  while (!body.empty() && (body.back() == ';' || static_cast<unsigned char>(body.back()) <= 32)) {
    body.pop_back();
  }
  if (body.empty()) RefuseSql(text, "语句为空");
  bool second = false;
  for (std::size_t i = 0, depth = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\'' || c == '"') {
      std::size_t close = body.find(c, i + 1);
      if (close == std::string::npos) break;
      i = close;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      --depth;
    } else if (c == ';' && depth == 0) {
      second = true;
    }
  }
  if (second) RefuseSql(text, "只能执行一条语句");
  std::size_t wordEnd = 0;
  while (wordEnd < body.size() && IsSqlWordChar(body[wordEnd])) ++wordEnd;
  std::string verb = base::LowerCase(body.substr(0, wordEnd));
  if (verb == "select") return RunSelect(*this, text, body);
  if (verb == "update") {
    if (mode == TZEBSQLMode::ReadOnly) RefuseSql(text, "只读方式只能执行SELECT语句");
    RunUpdate(*this, text, body);
    return nullptr;
  }
  RefuseSql(text,
            base::Format("不支持的语句[%s]，只支持SELECT和UPDATE", {body.substr(0, wordEnd)}));
}

}  // namespace zeb::detail
