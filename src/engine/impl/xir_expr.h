#pragma once

// Compiled expressions: a tree of typed nodes built once from a syntax tree, with every
// name bound (field slots, callbacks) and every conversion decided. Evaluation never looks
// a name up and never allocates for numbers or texts that are read in place.
//
// A node has one result type. Integers (10, 17) answer Int, floats and date-times (11, 14)
// Float, Booleans (13) Bool, texts (12) Str; every node answers Eval (the general TValue
// form), and nodes of other types (lists, custom types) only that. The state argument starts
// at Ok and a node sets it to Null or Invalid; a Boolean node used as a condition treats both
// as false. Nodes are immutable after compilation, so one compiled expression may be
// evaluated by several threads at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/impl/xir_value.h"

namespace zeb::detail {
class TTable;
}

namespace zeb::xir {

class TRunner;

// Where an evaluation stands: the record (table and slot) names are read from, the outer
// record of a nested condition ("?Field"), and the parser running value callbacks.
struct TCtx {
  const detail::TTable* Table = nullptr;
  std::uint32_t Slot = 0;
  const detail::TTable* Outer = nullptr;
  std::uint32_t OuterSlot = 0;
  TRunner* Runner = nullptr;
};

class TExpr {
 public:
  explicit TExpr(int type, bool generic = false) : FType(type), FGeneric(generic) {}
  virtual ~TExpr() = default;
  TExpr(const TExpr&) = delete;
  TExpr& operator=(const TExpr&) = delete;

  int Type() const noexcept { return FType; }
  TClass Class() const noexcept { return ClassOf(FType); }

  virtual std::int64_t Int(const TCtx& ctx, TState& st) const;
  virtual double Float(const TCtx& ctx, TState& st) const;
  virtual bool Bool(const TCtx& ctx, TState& st) const;
  // A view of the text: into stable storage (a column, a constant) or into buffer.
  virtual std::string_view Str(const TCtx& ctx, std::string& buffer, TState& st) const;
  virtual void Eval(const TCtx& ctx, TValue& out) const;

  // A constant node holds its value here (nullptr otherwise).
  virtual const TValue* ConstValue() const { return nullptr; }
  // True when the node reads nothing of the current record (constants, outer fields,
  // callbacks): such a node may serve as an index key.
  virtual bool RowFree() const { return ConstValue() != nullptr; }

 protected:
  int FType;
  // The node implements Eval only; the typed calls go through it.
  bool FGeneric;
};

using TExprPtr = std::unique_ptr<TExpr>;

// A condition: true only for a Boolean value that is not null or invalid.
inline bool Test(const TExpr& expr, const TCtx& ctx) {
  TState st = TState::Ok;
  bool value = expr.Bool(ctx, st);
  return st == TState::Ok && value;
}

class TConstExpr : public TExpr {
 public:
  explicit TConstExpr(TValue value);
  std::int64_t Int(const TCtx&, TState& st) const override;
  double Float(const TCtx&, TState& st) const override;
  bool Bool(const TCtx&, TState& st) const override;
  std::string_view Str(const TCtx&, std::string&, TState& st) const override;
  void Eval(const TCtx&, TValue& out) const override { out = FValue; }
  const TValue* ConstValue() const override { return &FValue; }

 private:
  TValue FValue;
};

TExprPtr MakeConst(TValue value);

// expr converted to type (no node when it already has it). Texts to numbers that do not
// parse, and numbers that do not fit, give invalid values.
TExprPtr Coerce(TExprPtr expr, int type);
// The type both of two types convert to, or 0 when there is none (texts take anything).
int CommonType(int a, int b);

// A function evaluated on TValues: arguments first (a null argument gives a null result when
// propagateNull, an invalid one an invalid result), then fn.
using TValueFn = std::function<void(std::vector<TValue>& args, TValue& out)>;
TExprPtr MakeValueCall(int type, std::vector<TExprPtr> args, TValueFn fn, bool propagateNull);

// A node that evaluates args[i] to a value and reports its state.
void EvalArg(const TExpr& expr, const TCtx& ctx, TValue& out);

// Operators.
enum class TOp : std::uint8_t {
  Or,
  And,
  Not,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  In,
  Is,
  IsNot,
  Add,
  Sub,
  Mul,
  Div,
  IntDiv,
  Mod,
  Pow,
  Neg,
  Plus
};

// Builds an operator node; raises EXIRError (with the message only; the caller adds the
// position) when the operand types do not fit.
TExprPtr MakeBinary(TOp op, TExprPtr left, TExprPtr right);
TExprPtr MakeUnary(TOp op, TExprPtr operand);
// "left in list"; list is a list-typed node (constant lists are turned into sets).
TExprPtr MakeIn(TExprPtr left, TExprPtr list);
// The result type of an operator over those operand types (0 when they do not fit).
int BinaryResultType(TOp op, int left, int right);

}  // namespace zeb::xir
