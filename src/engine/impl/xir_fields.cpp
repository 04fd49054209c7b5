// Computed fields: fkCalc (the schema's calculation expression), fkExpr (each record's own
// expression text) and fkNullExprData (a stored value that falls back to the schema's
// expression while its raw value is null, DataIsNull).
//
// Values are stored in the columns, like any value, and recomputed in ready state whenever
// something they read changes: a field of the same row, a field of a row reached through
// foreign keys ("~A.~B.C": the rows leading to the changed row are found back through the key
// indexes), or any row of a table scanned by "T.F[cond]". A recomputed value is written like
// any other (captured for undo, notified), so undo and redo restore it exactly. In load
// state nothing is computed; entering ready state computes every row (rows filled while
// loading included) without capturing it.

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/impl/view_impl.h"
#include "engine/impl/xir_table.h"

namespace zeb::xir {

using detail::RowsReaching;
using detail::TTable;

namespace {

struct TComputed {
  int Field = -1;
  TZEBFieldKind Kind = TZEBFieldKind::fkCalc;
  std::shared_ptr<TTableExpr> Expr;  // nil: the text does not compile (values are invalid)
};

// An fkExpr text of rows elsewhere (or of other rows here) that reads a field through a
// reference or a scan.
struct TExprReverse {
  std::shared_ptr<TTable> Table;
  std::string Text;
  std::vector<std::pair<std::shared_ptr<TTable>, int>> Chain;
  bool AllRows = false;
};

// Bumped whenever an fkExpr text reading other rows is compiled, so that plans know to
// look for it again.
std::atomic<std::uint64_t> gExprTextsStamp{1};

struct TReverse {
  std::shared_ptr<TTable> Table;  // holds the computed field
  int Computed = -1;              // index into its plan's Computed
  std::vector<std::pair<std::shared_ptr<TTable>, int>> Chain;
  bool AllRows = false;
};

}  // namespace

// Compiled in a batch, this file is an included one, where GCC takes a class of the
// program holding this file's own (anonymous namespace) types for a fault; alone it
// does not warn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
class TCalcPlan {
 public:
  std::vector<TComputed> Computed;
  // Per field: the computed fields of the same row that read it.
  std::vector<std::vector<int>> Dependents;
  std::vector<int> ExprFields;
  // Per field: computed fields of rows elsewhere that read it.
  std::vector<std::vector<TReverse>> Reverse;
  bool ReverseBuilt = false;
  bool HasRowsDependents = false;
  bool NothingToDo = false;  // no computed field here and none elsewhere reading this table
  // Compiled fkExpr texts (nil: the text does not compile).
  std::unordered_map<std::string, std::shared_ptr<TTableExpr>> Texts;
  std::unordered_map<std::string, std::string> TextErrors;
  // Per field: fkExpr texts elsewhere that read it (see gExprTextsStamp).
  std::vector<std::vector<TExprReverse>> ExprReverse;
  std::uint64_t ExprReverseStamp = 0;
  bool HasExprReverse = false;
  bool HasExprRowsReverse = false;

  bool Idle() const { return NothingToDo && !HasExprReverse; }
};
#pragma GCC diagnostic pop

namespace {

// The table as its own plan holds it: a pointer that does not own it. The plan lives inside
// the table, so the table outlives everything the plan compiled; an owning pointer there
// would keep the table alive for ever (table -> plan -> compiled text -> table). Other
// tables' texts and reverse entries hold their tables owning; the model and the database
// break those cycles when they go (ReleaseCalcPlans).
std::shared_ptr<TTable> Self(const TTable& table) {
  return std::shared_ptr<TTable>(std::shared_ptr<TTable>(), const_cast<TTable*>(&table));
}

TCalcPlan& OwnPlan(const TTable& table) {
  auto& plan = table.CalcPlan();
  if (plan) return *plan;
  plan = std::make_shared<TCalcPlan>();
  const auto& fields = table.SchemaImpl().FieldList();
  plan->Dependents.resize(fields.size());
  plan->Reverse.resize(fields.size());
  for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
    const detail::TFieldSchema& field = *fields[f];
    std::string text;
    switch (field.Kind()) {
      case TZEBFieldKind::fkExpr:
        plan->ExprFields.push_back(f);
        continue;
      case TZEBFieldKind::fkCalc:
        text = field.Props().CalcExpr;
        break;
      case TZEBFieldKind::fkNullExprData:
        text = field.Props().ExprText;
        break;
      default:
        continue;
    }
    if (base::Trim(text).empty()) continue;
    TComputed computed;
    computed.Field = f;
    computed.Kind = field.Kind();
    try {
      computed.Expr = CompileTableExpr(Self(table), text);
    } catch (const base::Exception&) {
      computed.Expr = nullptr;
    }
    plan->Computed.push_back(std::move(computed));
  }
  for (int i = 0; i < static_cast<int>(plan->Computed.size()); ++i) {
    const TComputed& c = plan->Computed[i];
    if (!c.Expr) continue;
    for (const TRead& read : c.Expr->Reads) {
      if (read.Table.get() == &table && read.Chain.empty() && !read.AllRows && read.Field >= 0) {
        auto& list = plan->Dependents[read.Field];
        if (std::find(list.begin(), list.end(), i) == list.end()) list.push_back(i);
      }
    }
  }
  return *plan;
}

// Every table of the model the table belongs to (itself when it has none).
std::vector<std::shared_ptr<TTable>> ModelTables(const TTable& table) {
  std::vector<std::shared_ptr<TTable>> tables;
  detail::TModel* model = table.ModelImpl();
  if (model && table.DatabaseImpl()) {
    for (auto& db : model->Databases()) {
      for (auto& other : db->Tables()) {
        tables.push_back(other.get() == &table ? Self(table) : other);
      }
    }
  } else {
    tables.push_back(Self(table));
  }
  return tables;
}

TCalcPlan& Plan(const TTable& table) {
  TCalcPlan& plan = OwnPlan(table);
  if (plan.ReverseBuilt) return plan;
  plan.ReverseBuilt = true;
  for (const auto& other : ModelTables(table)) {
    TCalcPlan& theirs = OwnPlan(*other);
    for (int i = 0; i < static_cast<int>(theirs.Computed.size()); ++i) {
      const TComputed& c = theirs.Computed[i];
      if (!c.Expr) continue;
      for (const TRead& read : c.Expr->Reads) {
        if (read.Table.get() != &table || read.Field < 0) continue;
        if (read.Chain.empty() && !read.AllRows) continue;  // same row: Dependents
        plan.Reverse[read.Field].push_back({other, i, read.Chain, read.AllRows});
        if (read.AllRows) plan.HasRowsDependents = true;
      }
    }
  }
  plan.NothingToDo = plan.Computed.empty() && plan.ExprFields.empty() &&
                     std::all_of(plan.Reverse.begin(), plan.Reverse.end(),
                                 [](const auto& list) { return list.empty(); });
  return plan;
}

// Finds the fkExpr texts of the model that read the table through a reference or a scan
// (again when a new such text was compiled).
TCalcPlan& PlanWithTexts(const TTable& table) {
  TCalcPlan& plan = Plan(table);
  std::uint64_t stamp = gExprTextsStamp.load();
  if (plan.ExprReverseStamp == stamp) return plan;
  plan.ExprReverseStamp = stamp;
  plan.ExprReverse.assign(plan.Reverse.size(), {});
  plan.HasExprReverse = plan.HasExprRowsReverse = false;
  for (const auto& other : ModelTables(table)) {
    const TCalcPlan* theirs = other->CalcPlan().get();
    if (!theirs) continue;
    for (const auto& [text, expr] : theirs->Texts) {
      if (!expr) continue;
      for (const TRead& read : expr->Reads) {
        if (read.Table.get() != &table || read.Field < 0) continue;
        if (read.Chain.empty() && !read.AllRows) continue;
        plan.ExprReverse[read.Field].push_back({other, text, read.Chain, read.AllRows});
        plan.HasExprReverse = true;
        if (read.AllRows) plan.HasExprRowsReverse = true;
      }
    }
  }
  return plan;
}

// A compiled fkExpr text, nil (and the error kept) when it does not compile.
std::shared_ptr<TTableExpr> TextExpr(const TTable& table, const std::string& text,
                                     std::string* error = nullptr) {
  TCalcPlan& plan = OwnPlan(table);
  auto it = plan.Texts.find(text);
  if (it == plan.Texts.end()) {
    std::shared_ptr<TTableExpr> expr;
    try {
      expr = CompileTableExpr(Self(table), text);
    } catch (const base::Exception& e) {
      plan.TextErrors[text] = e.Message();
    }
    if (expr && std::any_of(expr->Reads.begin(), expr->Reads.end(), [](const TRead& read) {
          return !read.Chain.empty() || read.AllRows;
        })) {
      ++gExprTextsStamp;
    }
    it = plan.Texts.emplace(text, std::move(expr)).first;
  }
  if (!it->second && error) *error = plan.TextErrors[text];
  return it->second;
}

// The value and flags an expression gives on a row.
void Compute(const TTable& table, std::uint32_t slot, const TTableExpr* expr, base::Variant& value,
             std::uint8_t& flags) {
  value = base::Variant::Null();
  if (!expr) {
    flags = kFieldFlagInvalid;
    return;
  }
  TValue result;
  try {
    EvaluateOn(*expr, table, slot, result);
  } catch (const base::Exception&) {
    result.State = TState::Invalid;
  }
  if (result.State == TState::Invalid) {
    flags = kFieldFlagInvalid;
  } else if (result.State == TState::Null) {
    flags = kFieldFlagNull;
  } else {
    try {
      value = TXIRValue(result.Type, result).GetAsVariant();
      flags = 0;
    } catch (const base::Exception&) {
      flags = kFieldFlagInvalid;
    }
  }
}

bool SameCell(const TTable& table, std::uint32_t slot, int field, const base::Variant& value,
              std::uint8_t flags) {
  std::uint8_t now = table.CellFlags(slot, field) & ~kFieldFlagExtStatus;
  if (now != flags) return false;
  if (flags & detail::kNullishFlags) return true;
  return table.GetValue(slot, field).Compare(value) == 0;
}

// Stores what the expression gives; quiet: without capture or notifications. True when the
// cell changed.
bool Store(TTable& table, std::uint32_t slot, int field, const TTableExpr* expr,
           std::uint8_t extraFlags, bool quiet = false) {
  base::Variant value;
  std::uint8_t flags;
  Compute(table, slot, expr, value, flags);
  flags |= extraFlags;
  if (SameCell(table, slot, field, value, flags)) return false;
  if (quiet) {
    table.StoreComputed(slot, field, value, flags);
  } else {
    table.WriteComputed(slot, field, value, flags);
  }
  return true;
}

void Recompute(TTable& table, std::uint32_t slot, const TComputed& computed) {
  std::uint8_t extra = 0;
  if (computed.Kind == TZEBFieldKind::fkNullExprData) {
    // Only a field without data of its own shows the expression.
    if (!(table.CellFlags(slot, computed.Field) & kFieldFlagDataIsNull)) return;
    extra = kFieldFlagDataIsNull;
  }
  Store(table, slot, computed.Field, computed.Expr.get(), extra);
}

void RecomputeExprField(TTable& table, std::uint32_t slot, int field) {
  std::string text = base::Trim(table.GetExpr(slot, field));
  if (text.empty()) return;
  Store(table, slot, field, TextExpr(table, text).get(), 0);
}

bool ReadsOwnField(const TTableExpr& expr, const TTable& table, int field) {
  for (const TRead& read : expr.Reads) {
    if (read.Table.get() == &table && read.Field == field && read.Chain.empty()) return true;
  }
  return false;
}

std::vector<std::uint32_t> AllSlots(const TTable& table) {
  std::vector<std::uint32_t> slots;
  for (int i = 0; i < table.Count(); ++i) slots.push_back(table.SlotAt(i));
  return slots;
}

// Recomputing writes fields, which recomputes what reads them; a cycle of computed fields
// stops here.
struct TDepth {
  static inline thread_local int Value = 0;
  TDepth() { ++Value; }
  ~TDepth() { --Value; }
  bool TooDeep() const { return Value > 16; }
};

void RecomputeReverse(const std::vector<TReverse>& list, const TTable& table, std::uint32_t slot,
                      bool rowsOnly) {
  for (const TReverse& reverse : list) {
    if (rowsOnly && !reverse.AllRows) continue;
    TTable& target = *reverse.Table;
    if (target.State() != TZEBState::Ready) continue;
    const TComputed& computed = OwnPlan(target).Computed[reverse.Computed];
    std::vector<std::uint32_t> rows =
        reverse.AllRows ? AllSlots(target) : RowsReaching(table, slot, reverse.Chain);
    for (std::uint32_t row : rows) Recompute(target, row, computed);
  }
}

void RecomputeExprReverse(const std::vector<TExprReverse>& list, const TTable& table,
                          std::uint32_t slot, bool rowsOnly) {
  for (const TExprReverse& reverse : list) {
    if (rowsOnly && !reverse.AllRows) continue;
    TTable& target = *reverse.Table;
    if (target.State() != TZEBState::Ready) continue;
    const std::vector<int> exprFields = OwnPlan(target).ExprFields;
    std::vector<std::uint32_t> rows =
        reverse.AllRows ? AllSlots(target) : RowsReaching(table, slot, reverse.Chain);
    for (std::uint32_t row : rows) {
      if (target.PosOf(row) < 0) continue;
      for (int exprField : exprFields) {
        if (base::Trim(target.GetExpr(row, exprField)) == reverse.Text) {
          RecomputeExprField(target, row, exprField);
        }
      }
    }
  }
}

}  // namespace

void AfterFieldWritten(TTable& table, std::uint32_t slot, int field) {
  TDepth depth;
  if (depth.TooDeep() || table.State() != TZEBState::Ready || table.SlotDetached(slot)) return;
  TCalcPlan& plan = PlanWithTexts(table);
  if (plan.Idle() || field < 0 || field >= static_cast<int>(plan.Dependents.size())) return;
  for (int i : plan.Dependents[field]) Recompute(table, slot, plan.Computed[i]);
  for (const TComputed& computed : plan.Computed) {
    // A fallback field whose data was just cleared shows its expression.
    if (computed.Field == field && computed.Kind == TZEBFieldKind::fkNullExprData) {
      Recompute(table, slot, computed);
    }
  }
  for (int exprField : plan.ExprFields) {
    if (exprField == field) continue;
    std::string text = base::Trim(table.GetExpr(slot, exprField));
    if (text.empty()) continue;
    auto expr = TextExpr(table, text);
    if (expr && ReadsOwnField(*expr, table, field)) RecomputeExprField(table, slot, exprField);
  }
  RecomputeReverse(plan.Reverse[field], table, slot, false);
  // ExprReverse may be rebuilt by the recomputations above: copy the list.
  if (!plan.ExprReverse[field].empty()) {
    std::vector<TExprReverse> list = plan.ExprReverse[field];
    RecomputeExprReverse(list, table, slot, false);
  }
}

void AfterRowsChanged(TTable& table) {
  TDepth depth;
  if (depth.TooDeep() || table.State() != TZEBState::Ready) return;
  TCalcPlan& plan = PlanWithTexts(table);
  if (plan.HasExprRowsReverse) {
    std::vector<TExprReverse> list;
    for (const auto& perField : plan.ExprReverse) {
      for (const TExprReverse& reverse : perField) {
        if (!reverse.AllRows) continue;
        bool seen = std::any_of(list.begin(), list.end(), [&](const TExprReverse& other) {
          return other.Table == reverse.Table && other.Text == reverse.Text;
        });
        if (!seen) list.push_back(reverse);
      }
    }
    RecomputeExprReverse(list, table, detail::kNoSlot, true);
  }
  if (!plan.HasRowsDependents) return;
  // Each computed field that scans this table once, whichever field it reads.
  std::vector<std::pair<TTable*, int>> done;
  for (const auto& list : plan.Reverse) {
    for (const TReverse& reverse : list) {
      if (!reverse.AllRows) continue;
      std::pair<TTable*, int> key{reverse.Table.get(), reverse.Computed};
      if (std::find(done.begin(), done.end(), key) != done.end()) continue;
      done.push_back(key);
      RecomputeReverse({reverse}, table, detail::kNoSlot, true);
    }
  }
}

namespace {

// Computes every computed field of a row without capture or notifications (a row about to
// be stored, or every row on entering ready state); true when a value changed.
bool ComputeRow(TTable& table, std::uint32_t slot, TCalcPlan& plan) {
  bool changed = false;
  // Computed fields may read each other: a second pass settles one level of that.
  for (int pass = 0; pass < (plan.Computed.size() > 1 ? 2 : 1); ++pass) {
    for (int exprField : plan.ExprFields) {
      std::string text = base::Trim(table.GetExpr(slot, exprField));
      if (text.empty()) continue;
      changed |= Store(table, slot, exprField, TextExpr(table, text).get(), 0, true);
    }
    for (const TComputed& computed : plan.Computed) {
      std::uint8_t extra = 0;
      if (computed.Kind == TZEBFieldKind::fkNullExprData) {
        // A field without data of its own (a null one too, as on a new row) shows the
        // expression.
        std::uint8_t flags = table.CellFlags(slot, computed.Field);
        if (!(flags & (kFieldFlagDataIsNull | kFieldFlagNull))) continue;
        extra = kFieldFlagDataIsNull;
      }
      changed |= Store(table, slot, computed.Field, computed.Expr.get(), extra, true);
    }
  }
  return changed;
}

}  // namespace

void ComputeNewRow(TTable& table, std::uint32_t slot) {
  if (table.State() != TZEBState::Ready) return;
  TCalcPlan& plan = OwnPlan(table);
  if (plan.Computed.empty() && plan.ExprFields.empty()) return;
  ComputeRow(table, slot, plan);
}

bool ComputeAllRows(TTable& table) {
  TCalcPlan& plan = OwnPlan(table);
  if (plan.Computed.empty() && plan.ExprFields.empty()) return false;
  bool changed = false;
  for (int i = 0; i < table.Count(); ++i) changed |= ComputeRow(table, table.SlotAt(i), plan);
  return changed;
}

void EvaluateExprCell(const TTable& table, std::uint32_t slot, std::string_view text,
                      detail::TCellImage& cell) {
  std::string trimmed = base::Trim(text);
  if (trimmed.empty()) {
    cell.Flags = kFieldFlagNull;
    cell.Value = base::Variant::Null();
    return;
  }
  // A text that does not compile is kept; its value is invalid until it is corrected.
  auto expr = TextExpr(table, trimmed);
  base::Variant value;
  std::uint8_t flags;
  Compute(table, slot, expr.get(), value, flags);
  cell.Flags = flags;
  cell.Value = value;
}

void ReleaseCalcPlans(const TTable& table) {
  table.CalcPlan().reset();
  for (int f = 0; f < table.SchemaImpl().Count(); ++f) {
    table.ForEachNested(f, [](TTable& nested) { ReleaseCalcPlans(nested); });
  }
}

void DropCalcPlans(const TTable& table) {
  table.CalcPlan().reset();
  detail::TModel* model = table.ModelImpl();
  if (!model || !table.DatabaseImpl()) return;
  for (auto& db : model->Databases()) {
    for (auto& other : db->Tables()) other->CalcPlan().reset();
  }
}

}  // namespace zeb::xir

namespace zeb::detail {

std::vector<std::uint32_t> RowsReaching(
    const TTable& table, std::uint32_t slot,
    const std::vector<std::pair<std::shared_ptr<TTable>, int>>& chain) {
  std::vector<std::int32_t> ids{table.IdOf(slot)};
  std::vector<std::uint32_t> slots;
  for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
    slots.clear();
    for (std::int32_t id : ids) {
      auto found = step->first->SlotsWithKey(step->second, false, id);
      slots.insert(slots.end(), found.begin(), found.end());
    }
    ids.clear();
    for (std::uint32_t s : slots) ids.push_back(step->first->IdOf(s));
  }
  return slots;
}

void TTable::StoreComputed(std::uint32_t slot, int field, const base::Variant& value,
                           std::uint8_t flags) {
  TColumn& column = FColumns[field];
  std::uint8_t keep = column.Flags(slot) & kFieldFlagExtStatus;
  std::uint8_t state = flags & (kFieldFlagNull | kFieldFlagInvalid | kFieldFlagDataIsNull);
  try {
    StoreVariant(slot, field, (flags & kNullishFlags) ? base::Variant::Null() : value);
  } catch (const TValueError&) {
    // A result the field's type cannot hold.
    StoreVariant(slot, field, base::Variant::Null());
    state = (state & kFieldFlagDataIsNull) | kFieldFlagInvalid;
  }
  column.SetFlags(slot, state | keep);
}

void TTable::WriteComputed(std::uint32_t slot, int field, const base::Variant& value,
                           std::uint8_t flags) {
  if (SlotDetached(slot)) {
    StoreComputed(slot, field, value, flags);
    return;
  }
  CheckDataWrite(*this);
  TCellImage old = CellImage(slot, field);
  BeforeFieldWrite(slot, field, nullptr);
  StoreComputed(slot, field, value, flags);
  AfterFieldWrite(slot, field, &old);
}

void TTable::ComputeOnReady() {
  bool changed = xir::ComputeAllRows(*this);
  for (int f = 0; f < static_cast<int>(FColumns.size()); ++f) {
    if (FColumns[f].Store() == TStore::Nested) {
      ForEachNested(f, [](TTable& nested) { nested.ComputeOnReady(); });
    }
  }
  if (!changed) return;
  for (auto& view : LiveViews()) view->OnReset();
  NotifyWatchers(kNoSlot, -1);
}

}  // namespace zeb::detail
