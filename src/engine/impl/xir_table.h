#pragma once

// Expressions compiled against a table: names are fields (read straight from the columns),
// reference paths follow foreign keys through the key indexes, "T.F[cond]" scans another
// table. Filters, expression fields, evaluators, var infos and SQL build on this.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/impl/core.h"
#include "engine/impl/xir_ast.h"
#include "engine/impl/xir_expr.h"

namespace zeb::xir {

using TRead = detail::TTableRead;

// Equality on an indexed field narrows the rows to test: the key (or keys of an "in") and
// the field.
struct TIndexPlan {
  int Field = -1;
  std::vector<TExprPtr> Keys;
  // The lookup is the whole condition: every candidate matches.
  bool Exact = false;
  bool Usable() const { return Field >= 0; }
  // The slots whose field equals one of the keys, in table order. ctx gives the outer
  // record the keys may read.
  void Candidates(const detail::TTable& table, const TCtx& ctx,
                  std::vector<std::uint32_t>& slots) const;
};

struct TTableExpr {
  std::unique_ptr<TAst> Tree;
  TExprPtr Expr;
  std::vector<TRead> Reads;
  TIndexPlan Plan;  // only for filters
  int Type() const { return Expr->Type(); }
};

// Compiles text against table; raises EXIRError (with the position) on any error. A filter
// must give a Boolean (or integer) and gets an index plan.
std::shared_ptr<TTableExpr> CompileTableExpr(const std::shared_ptr<detail::TTable>& table,
                                             std::string_view text, bool filter = false);

// What a field path names: the table holding its field, the field, the expression type,
// the field's index when the path is a plain field of the table (else -1) and the foreign
// keys followed. False when the text is no path of the table.
struct TPathInfo {
  std::shared_ptr<detail::TTable> Table;
  std::string FieldName;
  int Type = 0;
  int Index = -1;
  std::vector<std::shared_ptr<detail::TFieldSchema>> Hops;
};
bool DescribePath(const std::shared_ptr<detail::TTable>& table, std::string_view path,
                  TPathInfo& info);

// Evaluates on the row in slot.
void EvaluateOn(const TTableExpr& expr, const detail::TTable& table, std::uint32_t slot,
                TValue& out);

// A compiled filter text (the filter compiler the engine installs).
class TFilter : public detail::TSlotFilter {
 public:
  explicit TFilter(std::shared_ptr<TTableExpr> expr) : FExpr(std::move(expr)) {}
  bool Test(const detail::TTable& table, std::uint32_t slot) const override;
  bool Candidates(const detail::TTable& table, std::vector<std::uint32_t>& slots) const override;
  bool Exact() const override { return FExpr->Plan.Exact; }
  const std::vector<TRead>* Reads() const override { return &FExpr->Reads; }
  const TTableExpr& Expr() const { return *FExpr; }

 private:
  std::shared_ptr<TTableExpr> FExpr;
};

// Makes table filters compile through the expression engine.
void InstallFilterCompiler();

// Computed fields (fkCalc, fkExpr, fkNullExprData), called by the table in ready state:
// after a field of a stored row was written; after rows were inserted or deleted; for a
// row about to be stored (still detached); and for the value of an fkExpr text (invalid for
// a text that does not compile).
void AfterFieldWritten(detail::TTable& table, std::uint32_t slot, int field);
void AfterRowsChanged(detail::TTable& table);
void ComputeNewRow(detail::TTable& table, std::uint32_t slot);
// Gives every stored row of the table the values of its computed fields, without capture or
// notifications (a table entering ready state); true when a value changed.
bool ComputeAllRows(detail::TTable& table);
void EvaluateExprCell(const detail::TTable& table, std::uint32_t slot, std::string_view text,
                      detail::TCellImage& cell);
// Forgets what was compiled for the computed fields of the table's model (its state changes,
// so its schema may change).
void DropCalcPlans(const detail::TTable& table);
// Forgets the plans of the table and of its nested tables. Plans hold the other tables
// their texts read, so tables reading each other keep each other alive until the model or
// the database that owns them lets them go and calls this.
void ReleaseCalcPlans(const detail::TTable& table);

// The expression type of a field data type (0 for types no expression reads).
int ExprTypeOfField(const detail::TFieldSchema& field);

}  // namespace zeb::xir
