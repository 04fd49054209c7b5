/*
 * Binds the names in expression text to table columns and builds nodes that read them row by row.
 * CompileTableExpr creates a TTableBinder and hands it to CompileWith; the binder resolves each
 * identifier in Type and turns it into a node in Bind. Foreign key steps, outer reads and list
 * scans all work by handing their inner node a changed TCtx, which carries the table, the slot and
 * the outer record. AnalyzeFilter must run after compilation, as it reads the types on the tree
 * and the names the binder has resolved. TFilter and TSlotPredicate then offer the compiled filter
 * to tables as a predicate.
 */
#include "engine/impl/xir_table.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/impl/xir_compile.h"
#include "engine/impl/xir_engine.h"

namespace zeb::xir {

using detail::kNoSlot;
using detail::TColumn;
using detail::TFieldSchema;
using detail::TStore;
using detail::TTable;

// Keys and foreign keys are tested first, so they count as integers whatever their store. A
// kUnknown result makes TTableBinder::TypeOf reject the field.
int ExprTypeOfField(const TFieldSchema& field) {
  if (field.IsKey() || field.IsForeignKey()) return kInteger;
  switch (field.Store()) {
    case TStore::Bool:
      return kBoolean;
    case TStore::I8:
    case TStore::U8:
    case TStore::I16:
    case TStore::U16:
    case TStore::I32:
      return kInteger;
    case TStore::I64:
      return kInt64;
    case TStore::F64:
      return field.DataType() == TZEBDataType::dtDateTime ? kDateTime : kFloat;
    case TStore::Str:
      return kString;
    default:
      return kUnknown;
  }
}

namespace {

// ---- reading cells
// -------------------------------------------------------------------------------

// The state of a cell that holds no value.
inline bool Missing(const TColumn& column, std::uint32_t slot, TState& st) {
  std::uint8_t flags = column.Flags(slot);
  if (!(flags & (kFieldFlagNull | kFieldFlagInvalid))) return false;
  // Invalid replaces any state gathered so far, while null is recorded only over Ok. An expression
  // that already met an invalid operand therefore stays invalid when a later cell is null.
  if (flags & kFieldFlagInvalid) {
    st = TState::Invalid;
  } else if (st == TState::Ok) {
    st = TState::Null;
  }
  return true;
}

// Holds only a column index and takes the table from the context, so the context must point at the
// table the index was resolved on. For a missing cell the methods return zero, false or an empty
// view, and only st tells that apart from a real value.
class TColumnRead : public TExpr {
 public:
  TColumnRead(int type, int field) : TExpr(type), FField(field) {}
  std::int64_t Int(const TCtx& c, TState& st) const override {
    const TColumn& column = c.Table->Column(FField);
    if (Missing(column, c.Slot, st)) return 0;
    return column.GetInt(c.Slot);
  }
  double Float(const TCtx& c, TState& st) const override {
    const TColumn& column = c.Table->Column(FField);
    if (Missing(column, c.Slot, st)) return 0;
    return column.GetDouble(c.Slot);
  }
  bool Bool(const TCtx& c, TState& st) const override {
    const TColumn& column = c.Table->Column(FField);
    if (Missing(column, c.Slot, st)) return false;
    return column.GetInt(c.Slot) != 0;
  }
  std::string_view Str(const TCtx& c, std::string&, TState& st) const override {
    const TColumn& column = c.Table->Column(FField);
    if (Missing(column, c.Slot, st)) return {};
    return column.GetStr(c.Slot);
  }

 private:
  int FField;
};

// Reads the row's id from the table instead of a column cell. An id of -1 sets the state to null,
// though -1 is still returned.
class TKeyRead : public TExpr {
 public:
  TKeyRead() : TExpr(kInteger) {}
  std::int64_t Int(const TCtx& c, TState& st) const override {
    std::int32_t id = c.Table->IdOf(c.Slot);
    if (id == -1 && st == TState::Ok) st = TState::Null;
    return id;
  }
};

// Follows one foreign key, then reads inner on the referenced row (null when the key is
// null or names no row).
class THop : public TExpr {
 public:
  // The base is initialised before the members, so inner->Type() is read before inner is moved
  // into FInner. Lists and types of class Other are marked generic and go through Eval.
  THop(int field, std::shared_ptr<TTable> target, TExprPtr inner)
      : TExpr(inner->Type(),
              ClassOf(inner->Type()) == TClass::List || ClassOf(inner->Type()) == TClass::Other),
        FField(field),
        FTarget(std::move(target)),
        FInner(std::move(inner)) {}
  std::int64_t Int(const TCtx& c, TState& st) const override {
    TCtx sub;
    // When Step fails it has already set st, so the zero returned here is only a filler.
    return Step(c, sub, st) ? FInner->Int(sub, st) : 0;
  }
  double Float(const TCtx& c, TState& st) const override {
    TCtx sub;
    return Step(c, sub, st) ? FInner->Float(sub, st) : 0;
  }
  bool Bool(const TCtx& c, TState& st) const override {
    TCtx sub;
    return Step(c, sub, st) ? FInner->Bool(sub, st) : false;
  }
  std::string_view Str(const TCtx& c, std::string& buffer, TState& st) const override {
    TCtx sub;
    return Step(c, sub, st) ? FInner->Str(sub, buffer, st) : std::string_view();
  }
  void Eval(const TCtx& c, TValue& out) const override {
    // Only generic results are passed to the inner node's Eval; for the others the base Eval does
    // the work.
    if (!FGeneric) return TExpr::Eval(c, out);
    TCtx sub;
    TState st = TState::Ok;
    if (!Step(c, sub, st)) {
      out.Type = FType;
      out.State = st;
      return;
    }
    FInner->Eval(sub, out);
  }

 private:
  // Moves the context to the referenced row. It fails with the cell's own state when the key is
  // missing, and with null when the id names no row; sub is filled only on success.
  bool Step(const TCtx& c, TCtx& sub, TState& st) const {
    const TColumn& column = c.Table->Column(FField);
    if (Missing(column, c.Slot, st)) return false;
    std::uint32_t slot = FTarget->SlotOfId(static_cast<std::int32_t>(column.GetInt(c.Slot)));
    if (slot == kNoSlot) {
      if (st == TState::Ok) st = TState::Null;
      return false;
    }
    // The whole context is copied first so that the runner and the outer record survive the hop;
    // only the table and slot change.
    sub = c;
    sub.Table = FTarget.get();
    sub.Slot = slot;
    return true;
  }

  int FField;
  std::shared_ptr<TTable> FTarget;
  TExprPtr FInner;
};

// "?X": reads inner on the outer record (the record being evaluated around a condition).
class TOuterRead : public TExpr {
 public:
  explicit TOuterRead(TExprPtr inner)
      : TExpr(inner->Type(),
              ClassOf(inner->Type()) == TClass::List || ClassOf(inner->Type()) == TClass::Other),
        FInner(std::move(inner)) {}
  std::int64_t Int(const TCtx& c, TState& st) const override {
    TCtx sub;
    return Step(c, sub, st) ? FInner->Int(sub, st) : 0;
  }
  double Float(const TCtx& c, TState& st) const override {
    TCtx sub;
    return Step(c, sub, st) ? FInner->Float(sub, st) : 0;
  }
  bool Bool(const TCtx& c, TState& st) const override {
    TCtx sub;
    return Step(c, sub, st) ? FInner->Bool(sub, st) : false;
  }
  std::string_view Str(const TCtx& c, std::string& buffer, TState& st) const override {
    TCtx sub;
    return Step(c, sub, st) ? FInner->Str(sub, buffer, st) : std::string_view();
  }
  void Eval(const TCtx& c, TValue& out) const override {
    if (!FGeneric) return TExpr::Eval(c, out);
    TCtx sub;
    TState st = TState::Ok;
    if (!Step(c, sub, st)) {
      out.Type = FType;
      out.State = st;
      return;
    }
    FInner->Eval(sub, out);
  }
  // Step replaces both the table and the slot, so the value is the same for every row of the table
  // being scanned.
  bool RowFree() const override { return true; }

 private:
  static bool Step(const TCtx& c, TCtx& sub, TState& st) {
    // Without an outer record the read gives null, unless st already holds something other than
    // Ok.
    if (!c.Outer) {
      if (st == TState::Ok) st = TState::Null;
      return false;
    }
    sub = c;
    sub.Table = c.Outer;
    sub.Slot = c.OuterSlot;
    // The context has room for one outer record, and it has just become the current one.
    sub.Outer = nullptr;
    return true;
  }

  TExprPtr FInner;
};

// "T.F[cond]": F of every row of T meeting cond, in table order.
class TListRead : public TExpr {
 public:
  TListRead(std::shared_ptr<TTable> table, TExprPtr value, TExprPtr cond, TIndexPlan plan)
      : TExpr(ListTypeOf(value->Type()), true),
        FTable(std::move(table)),
        FValue(std::move(value)),
        FCond(std::move(cond)),
        FPlan(std::move(plan)) {}
  // The result is Ok even when no row matches, as an empty list. A null or invalid value of a
  // matching row is kept as an item with its own state.
  void Eval(const TCtx& c, TValue& out) const override {
    out = TValue();
    out.Type = FType;
    out.State = TState::Ok;
    out.List = std::make_shared<TList>();
    TCtx sub;
    // The context is built afresh instead of copied: the row being evaluated becomes the outer
    // record, so "?X" in the condition reads it.
    sub.Runner = c.Runner;
    sub.Table = FTable.get();
    sub.Outer = c.Table;
    sub.OuterSlot = c.Slot;
    auto take = [&](std::uint32_t slot) {
      sub.Slot = slot;
      // The full condition is tested on index candidates too, so the plan may return more rows
      // than match but must not miss one.
      if (FCond && !Test(*FCond, sub)) return;
      TValue v;
      FValue->Eval(sub, v);
      out.List->push_back(std::move(v));
    };
    if (FPlan.Usable()) {
      std::vector<std::uint32_t> slots;
      // The keys are constants or outer reads, so sub can serve as their context before sub.Slot
      // is set.
      FPlan.Candidates(*FTable, sub, slots);
      for (std::uint32_t slot : slots) take(slot);
    } else {
      for (int i = 0; i < FTable->Count(); ++i) take(FTable->SlotAt(i));
    }
  }

 private:
  std::shared_ptr<TTable> FTable;
  TExprPtr FValue;
  TExprPtr FCond;
  TIndexPlan FPlan;
};

// ---- resolving names
// -------------------------------------------------------------------------------

struct THopStep {
  // Field is an index in the table the hop starts from, Target the table it arrives at.
  int Field;
  std::shared_ptr<TTable> Target;
};

// For the Outer kind only Kind is filled; Final stays null, because the name belongs to the outer
// binder.
struct TResolved {
  enum class TKind { Field, List, Outer } Kind = TKind::Field;
  std::vector<THopStep> Hops;
  std::shared_ptr<TTable> Final;  // the table holding the field
  int Field = -1;
  bool IsKey = false;
  // Lists.
  std::string Condition;
  bool HasCondition = false;
  // The aggregate named behind the bracket ("Sum" of "T.F[cond].Sum"), empty for the list.
  std::string Aggregate;
};

// Gives at least one part, even for empty text, so callers may use back() freely. Parts are
// trimmed and empty ones kept: "A. B" gives "A" and "B", "A..B" gives "A", "" and "B".
std::vector<std::string> SplitPath(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == '.') {
      parts.push_back(base::Trim(part));
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(base::Trim(part));
  return parts;
}

class TTableBinder;

void AnalyzeFilter(TAst& root, TTableBinder& binder, TIndexPlan& plan);

class TTableBinder : public TBinder {
 public:
  // Nested binders share the reads vector of the outermost one, so every read of the whole text
  // lands in one list. FSelf is passed down in the same way.
  TTableBinder(std::shared_ptr<TTable> table, TTableBinder* outer, std::vector<TRead>& reads,
               bool allRows)
      : FTable(std::move(table)),
        FSelf(outer ? outer->FSelf : FTable),
        FOuter(outer),
        FReads(reads),
        FAllRows(allRows) {}

  void Type(TAst& ident) override {
    TResolved r = Resolve(ident);
    if (r.Kind == TResolved::TKind::Outer) {
      // The outer binder types the name without its "?", and the result is copied back to the node
      // of this tree.
      TAst& probe = *OuterProbe(ident);
      FOuter->Type(probe);
      ident.FType = probe.FType;
    } else {
      ident.FType = TypeOf(r);
    }
    // The key is the node's address, so the tree must stay in place for as long as the binder is
    // asked about it.
    FResolved[&ident] = std::move(r);
  }

  TExprPtr Bind(TAst& ident) override {
    auto it = FResolved.find(&ident);
    if (it == FResolved.end()) Type(ident), it = FResolved.find(&ident);
    return Build(ident, it->second);
  }

  // Gives null for a node this binder has not typed.
  const TResolved* ResolvedOf(TAst& ident) const {
    auto it = FResolved.find(&ident);
    return it == FResolved.end() ? nullptr : &it->second;
  }
  const std::shared_ptr<TTable>& Table() const { return FTable; }

 private:
  [[noreturn]] static void NoField(std::string_view name) {
    throw EXIRError(base::Format("字段[%s]不存在", {name}), 0);
  }

  // A field of table by name (the leading "~" of a hop dropped).
  static int FieldOf(const TTable& table, std::string_view name) {
    if (!name.empty() && name[0] == '~') name.remove_prefix(1);
    return table.SchemaImpl().IndexOf(name);
  }

  // The text's own table is always held the way it was given: a table keeping a compiled
  // text of its own gives a pointer that does not own it (see xir_fields.cpp), and a hop
  // or a scan back to that table must not own it either.
  std::shared_ptr<TTable> Keep(std::shared_ptr<TTable> table) const {
    return table && table.get() == FSelf.get() ? FSelf : table;
  }

  // Without a database name the order is own table, own database, then the whole model, so a
  // nearer table hides a farther one of the same name. With a database name only that database is
  // asked. Null means not found, or that the table belongs to no model.
  std::shared_ptr<TTable> FindTable(std::string_view database, std::string_view name) const {
    if (database.empty() && FTable->SchemaImpl().HasTableName(name)) return FTable;
    detail::TModel* model = FTable->ModelImpl();
    if (!model) return nullptr;
    if (!database.empty()) return model->FindTableImpl(database, name);
    if (detail::TDatabase* db = FTable->DatabaseImpl()) {
      if (auto table = db->TableImpl(name)) return table;
    }
    return model->FindTableImpl(name);
  }

  TResolved Resolve(TAst& ident) {
    const std::string& text = ident.FText;
    TResolved r;
    // A delimited name is one field name as it stands: dots, brackets and "?" in it have no
    // special meaning.
    if (ident.FDelimited) {
      r.Final = FTable;
      r.Field = FieldOf(*FTable, text);
      if (r.Field < 0) NoField(text);
      r.IsKey = FTable->Column(r.Field).Store() == TStore::Key;
      return r;
    }
    if (!text.empty() && text[0] == '?') {
      std::string inner = text.substr(1);
      // Only the kind is recorded here, as the name must be looked up in the outer table. With no
      // outer binder, "?X" is read as the plain path X of this table.
      if (FOuter) {
        r.Kind = TResolved::TKind::Outer;
        return r;
      }
      return ResolvePath(inner);
    }
    std::size_t bracket = text.find('[');
    if (bracket != std::string::npos) {
      // The group closes at the last bracket: only an aggregate's name may follow it.
      const std::size_t close = text.rfind(']');
      // For "T.F[A=1].Sum" the brackets are at 3 and 7, so the path is "T.F", the condition "A=1"
      // and the suffix ".Sum". Taking the first opening and the last closing bracket leaves nested
      // groups inside the condition.
      TResolved list =
          ResolveList(text.substr(0, bracket), text.substr(bracket + 1, close - bracket - 1));
      std::string suffix = text.substr(close + 1);
      if (!suffix.empty()) {
        list.Aggregate = suffix.substr(1);
        if (suffix[0] != '.' || !IsListAggregate(list.Aggregate)) {
          throw EXIRError(base::Format("未知的汇总[%s]", {suffix}), 0);
        }
      }
      return list;
    }
    return ResolvePath(text);
  }

  TResolved ResolvePath(const std::string& text) {
    std::vector<std::string> parts = SplitPath(text);
    TResolved r;
    std::shared_ptr<TTable> table = FTable;
    std::size_t first = 0;
    // "Table.Field" naming the own table.
    if (parts.size() >= 2 && parts[0].find('~') == std::string::npos &&
        FieldOf(*table, parts[0]) < 0 && table->SchemaImpl().HasTableName(parts[0])) {
      // The first part is skipped only when it is not also a field: a field named like the table
      // wins and is followed as a foreign key.
      first = 1;
    }
    // Every part but the last must be a foreign key. "A.B.C" follows A from the own table, then B
    // from the table A refers to, and leaves C as the field to read there.
    for (std::size_t i = first; i + 1 < parts.size(); ++i) {
      int field = FieldOf(*table, parts[i]);
      if (field < 0) NoField(parts[i]);
      const TFieldSchema& schema = table->SchemaImpl().FieldAt(field);
      if (!schema.IsForeignKey()) {
        throw EXIRError(base::Format("字段[%s]不是外键字段", {schema.Name()}), 0);
      }
      auto target = Keep(table->SchemaImpl().ResolveRef(schema, *table));
      if (!target) {
        throw EXIRError(base::Format("外键字段[%s]的主表[%s]不存在",
                                     {schema.Name(), schema.Props().RefTableName}),
                        0);
      }
      r.Hops.push_back({field, target});
      table = target;
    }
    r.Final = table;
    r.Field = FieldOf(*table, parts.back());
    if (r.Field < 0) NoField(parts.back());
    r.IsKey = table->Column(r.Field).Store() == TStore::Key;
    return r;
  }

  TResolved ResolveList(const std::string& path, const std::string& condition) {
    std::vector<std::string> parts = SplitPath(path);
    TResolved r;
    r.Kind = TResolved::TKind::List;
    std::shared_ptr<TTable> table;
    // One part is a field of the own table, two are table and field, three are database, table and
    // field. More parts leave the table null and raise the error below.
    if (parts.size() == 1) {
      table = FTable;
    } else if (parts.size() == 2) {
      table = FindTable({}, parts[0]);
    } else if (parts.size() == 3) {
      table = FindTable(parts[0], parts[1]);
    }
    if (!table) throw EXIRError(base::Format("表[%s]不存在", {path}), 0);
    table = Keep(std::move(table));
    r.Final = table;
    r.Field = FieldOf(*table, parts.back());
    if (r.Field < 0) NoField(parts.back());
    r.IsKey = table->Column(r.Field).Store() == TStore::Key;
    r.Condition = base::Trim(condition);
    // A blank condition counts as none, so every row is listed.
    r.HasCondition = !r.Condition.empty();
    return r;
  }

  int TypeOf(const TResolved& r) {
    if (r.Kind == TResolved::TKind::Outer) return kUnknown;
    int type = ExprTypeOfField(r.Final->SchemaImpl().FieldAt(r.Field));
    if (type == kUnknown) {
      throw EXIRError(
          base::Format("字段[%s]不能用于表达式", {r.Final->SchemaImpl().FieldAt(r.Field).Name()}),
          0);
    }
    if (r.Kind != TResolved::TKind::List) return type;
    if (r.Aggregate.empty()) return ListTypeOf(type);
    // Whether an aggregate applies, and what it returns, depends on the list's type; 0 means it
    // does not apply.
    const int result = ListAggregateType(r.Aggregate, ListTypeOf(type));
    if (result == 0) {
      throw EXIRError(base::Format("字段[%s]不能汇总[%s]",
                                   {r.Final->SchemaImpl().FieldAt(r.Field).Name(), r.Aggregate}),
                      0);
    }
    return result;
  }

  static TExprPtr Leaf(const TResolved& r, int type) {
    // Keys need their own node because the id comes from IdOf, not from a column cell.
    if (r.IsKey) return std::make_unique<TKeyRead>();
    return std::make_unique<TColumnRead>(type, r.Field);
  }

  // Records each foreign key followed and then the field itself, each with the chain of keys
  // leading to it. For "A.B.C" on T this gives A with an empty chain, B with the chain (T, A), and
  // C with (T, A) followed by B on its table. A key field is recorded as -1.
  void Note(const TResolved& r, bool allRows) {
    TRead read;
    read.AllRows = allRows || FAllRows;
    std::shared_ptr<TTable> table = FTable;
    for (const THopStep& hop : r.Hops) {
      TRead step;
      step.Table = table;
      step.Field = hop.Field;
      step.Chain = read.Chain;
      step.AllRows = read.AllRows;
      FReads.push_back(step);
      read.Chain.emplace_back(table, hop.Field);
      table = hop.Target;
    }
    read.Table = table;
    read.Field = r.IsKey ? -1 : r.Field;
    FReads.push_back(std::move(read));
  }

  TExprPtr Build(TAst& ident, TResolved& r) {
    switch (r.Kind) {
      case TResolved::TKind::Outer: {
        // "?X": the outer binder resolves X and reads it on the outer record.
        return std::make_unique<TOuterRead>(FOuter->Bind(*OuterProbe(ident)));
      }
      case TResolved::TKind::Field: {
        Note(r, false);
        int type = ident.FType;
        TExprPtr expr = Leaf(r, type);
        // Wrapping runs from the last hop to the first, so the outermost node takes the first
        // step: "A.B.C" becomes a hop over A around a hop over B around the read of C.
        for (auto hop = r.Hops.rbegin(); hop != r.Hops.rend(); ++hop) {
          expr = std::make_unique<THop>(hop->Field, hop->Target, std::move(expr));
        }
        return expr;
      }
      case TResolved::TKind::List: {
        TResolved field = r;
        field.Kind = TResolved::TKind::Field;
        field.Hops.clear();
        // Passing this as the outer binder is what makes "?X" in the condition mean X of the
        // current table. Reads made inside are marked as touching all rows, since the scan may
        // visit any of them.
        TTableBinder inner(r.Final, this, FReads, true);
        inner.Note(field, true);
        // With an aggregate, ident.FType is the type of the aggregate's result, so the list type
        // has to be derived from the field again.
        const int listType =
            r.Aggregate.empty()
                ? ident.FType
                : ListTypeOf(ExprTypeOfField(r.Final->SchemaImpl().FieldAt(r.Field)));
        TExprPtr value = Leaf(field, ItemTypeOf(listType));
        TExprPtr cond;
        TIndexPlan plan;
        if (r.HasCondition) {
          std::unique_ptr<TAst> tree;
          cond = CompileWith(r.Condition, inner, tree);
          TClass c = cond->Class();
          if (c != TClass::Bool && c != TClass::Int && c != TClass::Null) {
            throw EXIRError(base::Format("条件[%s]的结果不是逻辑值", {r.Condition}), 0);
          }
          cond = Coerce(std::move(cond), kBoolean);
          AnalyzeFilter(*tree, inner, plan);
        }
        auto list = std::make_unique<TListRead>(r.Final, std::move(value), std::move(cond),
                                                std::move(plan));
        if (r.Aggregate.empty()) return list;
        return MakeListAggregate(r.Aggregate, std::move(list));
      }
    }
    return nullptr;
  }

  // The identifier "?X" seen as "X" for the outer binder (kept alive with this binder).
  TAst* OuterProbe(TAst& ident) {
    // One probe is kept for each node, because the outer binder finds its result by address: Bind
    // must hand it the same node as Type did.
    auto& probe = FProbes[&ident];
    if (!probe) {
      probe = NewIdentNode();
      probe->FText = ident.FText.substr(1);
      probe->FPos = ident.FPos;
    }
    return probe.get();
  }

 private:
  std::shared_ptr<TTable> FTable;
  std::shared_ptr<TTable> FSelf;  // the table the whole text is compiled against
  TTableBinder* FOuter;
  std::vector<TRead>& FReads;
  bool FAllRows;
  std::unordered_map<TAst*, TResolved> FResolved;
  std::unordered_map<TAst*, std::unique_ptr<TAst>> FProbes;
};

// ---- index plans
// -----------------------------------------------------------------------------------

TAst* StripParens(TAst* node) {
  while (node->FKind == kXIRParenNode) node = node->Kid(0);
  return node;
}

// Splits only an And of Boolean type; an And of another type stays whole. "A = 1 and (B = 2 and C
// > 3)" gives three conjuncts.
void Conjuncts(TAst* node, std::vector<TAst*>& out) {
  node = StripParens(node);
  if (node->FKind == kXIRBinaryNode && node->FOperator->Op() == TOp::And &&
      node->FType == kBoolean) {
    Conjuncts(node->Kid(0), out);
    Conjuncts(node->Kid(1), out);
    return;
  }
  out.push_back(node);
}

// The indexed field of the table an identifier names directly (no hops), or -1.
int IndexedField(TAst* node, TTableBinder& binder) {
  node = StripParens(node);
  if (node->FKind != kXIRIdentifierNode) return -1;
  const TResolved* r = binder.ResolvedOf(*node);
  // A field reached through a hop lies in another table, so the index of this one cannot find its
  // rows.
  if (!r || r->Kind != TResolved::TKind::Field || !r->Hops.empty()) return -1;
  const TTable& table = *binder.Table();
  if (r->IsKey || table.HasKeyIndex(r->Field)) return r->Field;
  return -1;
}

// A node whose value does not depend on the row: a constant or "?X".
TExprPtr KeyOf(TAst* node, TTableBinder& binder) {
  node = StripParens(node);
  if (node->FKind == kXIRConstantNode) return MakeConst(node->FValue);
  if (node->FKind == kXIRIdentifierNode && !node->FText.empty() && node->FText[0] == '?') {
    const TResolved* r = binder.ResolvedOf(*node);
    // The kind is checked because without an outer binder "?X" was resolved as a field of the row
    // itself and is no fixed key. Binding again builds a separate node for the plan and notes its
    // reads again, so Reads can hold repeated entries.
    if (r && r->Kind == TResolved::TKind::Outer) return binder.Bind(*node);
  }
  return nullptr;
}

// Takes the first conjunct that an index can answer and leaves the others to the row test. For
// "Age > 3 and Id = 5" with Id the key, the first is skipped and the plan becomes Id with the key
// 5. If none fits, Field stays -1 and the plan is not usable.
void AnalyzeFilter(TAst& root, TTableBinder& binder, TIndexPlan& plan) {
  std::vector<TAst*> conjuncts;
  Conjuncts(&root, conjuncts);
  // Set before the search, so it has a meaning only when the plan turns out usable.
  plan.Exact = conjuncts.size() == 1;
  for (TAst* node : conjuncts) {
    if (node->FKind != kXIRBinaryNode) continue;
    TOp op = node->FOperator->Op();
    if (op == TOp::Eq) {
      // Both sides are tried, so "5 = Id" is planned like "Id = 5".
      for (int side = 0; side < 2; ++side) {
        int field = IndexedField(node->Kid(side), binder);
        if (field < 0) continue;
        TExprPtr key = KeyOf(node->Kid(1 - side), binder);
        if (!key) continue;
        plan.Field = field;
        plan.Keys.push_back(std::move(key));
        return;
      }
    } else if (op == TOp::In) {
      int field = IndexedField(node->Kid(0), binder);
      TAst* list = StripParens(node->Kid(1));
      // Only a constant list qualifies. An empty one still gives a usable plan, which has no keys
      // and so yields no rows.
      if (field < 0 || list->FKind != kXIRConstantNode || !list->FValue.List) continue;
      plan.Field = field;
      for (const TValue& item : *list->FValue.List) plan.Keys.push_back(MakeConst(item));
      return;
    }
  }
}

}  // namespace

void TIndexPlan::Candidates(const TTable& table, const TCtx& ctx,
                            std::vector<std::uint32_t>& slots) const {
  slots.clear();
  bool isKey = table.Column(Field).Store() == TStore::Key;
  for (const TExprPtr& keyExpr : Keys) {
    TValue key;
    keyExpr->Eval(ctx, key);
    if (key.State != TState::Ok) continue;  // a comparison with null matches nothing
    // Only a whole number can equal a key ("1.5" and "abc" match nothing).
    TValue number = key;
    ConvertTo(number, kFloat);
    // The range test must come before the cast, which is undefined for a double that does not fit.
    // NaN fails the floor comparison and infinities fail the range, so both are skipped; 7.0
    // passes and becomes the id 7.
    if (number.State != TState::Ok || number.F != std::floor(number.F) || number.F < INT32_MIN ||
        number.F > INT32_MAX) {
      continue;
    }
    key.I = static_cast<std::int64_t>(number.F);
    auto id = static_cast<std::int32_t>(key.I);
    // A key gives at most one slot, while an indexed foreign key may give many.
    if (isKey) {
      std::uint32_t slot = table.SlotOfId(id);
      if (slot != kNoSlot) slots.push_back(slot);
    } else {
      auto found = table.SlotsWithKey(Field, false, id);
      slots.insert(slots.end(), found.begin(), found.end());
    }
  }
  // Several keys append their rows key by key, and a repeated key, as in "in (3, 3)", finds the
  // same slot twice. Sorting by position restores table order and puts equal slots side by side,
  // which std::unique needs.
  if (Keys.size() > 1) {
    std::sort(slots.begin(), slots.end(),
              [&](std::uint32_t a, std::uint32_t b) { return table.PosOf(a) < table.PosOf(b); });
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  }
}

// ---- compiling
// -----------------------------------------------------------------------------------------

std::shared_ptr<TTableExpr> CompileTableExpr(const std::shared_ptr<TTable>& table,
                                             std::string_view text, bool filter) {
  // The binder writes into result->Reads by reference, so the result has to exist before it.
  auto result = std::make_shared<TTableExpr>();
  TTableBinder binder(table, nullptr, result->Reads, false);
  result->Expr = CompileWith(text, binder, result->Tree);
  if (filter) {
    TClass c = result->Expr->Class();
    if (c != TClass::Bool && c != TClass::Int && c != TClass::Null) {
      throw EXIRError("过滤条件的结果不是逻辑值", 0);
    }
    result->Expr = Coerce(std::move(result->Expr), kBoolean);
    // Needs the binder that compiled the tree, since the resolved names are kept there by node
    // address.
    AnalyzeFilter(*result->Tree, binder, result->Plan);
  }
  return result;
}

// Only types the path and binds nothing, so reads stays empty. Parse and resolve errors become
// false, and info is untouched in that case.
bool DescribePath(const std::shared_ptr<TTable>& table, std::string_view path, TPathInfo& info) {
  std::vector<TRead> reads;
  TTableBinder binder(table, nullptr, reads, false);
  std::unique_ptr<TAst> tree;
  try {
    TBrackets brackets;
    brackets.Open1 = '[';
    brackets.Close1 = ']';
    brackets.Open2 = '{';
    brackets.Close2 = '}';
    tree = ParseText(path, brackets);
    if (tree->FKind != kXIRIdentifierNode) return false;
    binder.Type(*tree);
  } catch (const base::Exception&) {
    return false;
  }
  const TResolved* r = binder.ResolvedOf(*tree);
  if (!r || r->Kind == TResolved::TKind::Outer || tree->FType == kUnknown) return false;
  info.Table = r->Final;
  info.FieldName = r->Final->SchemaImpl().FieldAt(r->Field).Name();
  info.Type = tree->FType;
  // A list or a path with hops gets -1, since its field does not belong directly to the row.
  info.Index = r->Kind == TResolved::TKind::Field && r->Hops.empty() ? r->Field : -1;
  std::shared_ptr<TTable> at = table;
  for (const THopStep& hop : r->Hops) {
    // The index belongs to the table reached so far, so at may advance only afterwards. Hops are
    // appended without clearing, so info should come in with an empty list.
    info.Hops.push_back(at->SchemaImpl().FieldList()[hop.Field]);
    at = hop.Target;
  }
  return true;
}

void EvaluateOn(const TTableExpr& expr, const TTable& table, std::uint32_t slot, TValue& out) {
  TCtx ctx;
  ctx.Table = &table;
  ctx.Slot = slot;
  expr.Expr->Eval(ctx, out);
}

bool TFilter::Test(const TTable& table, std::uint32_t slot) const {
  TCtx ctx;
  ctx.Table = &table;
  ctx.Slot = slot;
  // The qualifier is needed because the member Test hides the function of the same name.
  return xir::Test(*FExpr->Expr, ctx);
}

bool TFilter::Candidates(const TTable& table, std::vector<std::uint32_t>& slots) const {
  // False means no index applies and slots is untouched, so the caller has to test the rows
  // itself. True with empty slots means that nothing matches.
  if (!FExpr->Plan.Usable()) return false;
  TCtx ctx;
  // An empty context is enough: a filter's own binder has no outer one, so its keys are constants.
  FExpr->Plan.Candidates(table, ctx, slots);
  return true;
}

void InstallFilterCompiler() {
  detail::SetFilterCompiler([](const TTable& table, const std::string& text) {
    // The table must be owned by a shared_ptr, or shared_from_this throws. The cast is needed
    // because CompileTableExpr takes a pointer to a non-const table.
    auto self = std::const_pointer_cast<TTable>(table.shared_from_this());
    try {
      auto expr = CompileTableExpr(self, text, true);
      return detail::MakeSlotPredicate(std::make_shared<TFilter>(std::move(expr)));
    } catch (const EXIRError& e) {
      // Only EXIRError is turned into the engine's exception, with the filter text added; other
      // exceptions pass through.
      throw EZEBException(base::Format("过滤条件[%s]非法：%s", {text, e.Message()}), -1);
    }
  });
}

}  // namespace zeb::xir

namespace zeb::detail {

namespace {

// A named type instead of a lambda, so that SlotFilterOf can find it again inside a predicate.
struct TSlotPredicate {
  std::shared_ptr<TSlotFilter> Filter;
  bool operator()(IZEBRecord& record) const {
    auto* rec = dynamic_cast<TRecord*>(&record);
    if (!rec) return false;
    const TTable& table = rec->TableImpl();
    // A record object may outlast its row, so slot and generation are checked together; a row no
    // longer alive does not match.
    if (!table.SlotAlive(rec->RawSlot(), rec->RawGen())) return false;
    return Filter->Test(table, rec->RawSlot());
  }
};

}  // namespace

TZEBRecordPredicate MakeSlotPredicate(std::shared_ptr<TSlotFilter> filter) {
  return TSlotPredicate{std::move(filter)};
}

const TSlotFilter* SlotFilterOf(const TZEBRecordPredicate& predicate) {
  // Gives null when the predicate wraps another kind of callable, which can then only be called
  // record by record. The pointer returned is owned by the predicate and must not outlive it.
  const TSlotPredicate* target = predicate.target<TSlotPredicate>();
  return target ? target->Filter.get() : nullptr;
}

}  // namespace zeb::detail
