/*
 * Builds and evaluates trees of typed expression nodes. The factories (Coerce, MakeBinary,
 * MakeUnary, MakeIn, MakeValueCall) look at the operand types once, insert conversions and pick a
 * node specialised for them, raising EXIRError when an operator does not fit. At evaluation a
 * parent pulls values from its children through Int, Float, Bool or Str, or through Eval, which
 * carries type and state in a TValue. Failures there do not raise: they travel as a TState, so a
 * caller starts with Ok and must look at the state before using the value.
 */
#include "engine/impl/xir_expr.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/math_utils.h"
#include "base/str_utils.h"

namespace zeb::xir {

// ---- base
// ----------------------------------------------------------------------------------------

namespace {

[[noreturn]] void Unreachable() {
  throw EXIRError("表达式节点类型错误", 0);
}

// States only get worse: Ok gives way to Null, and both give way to Invalid. With st Null, an
// Invalid sub wins; with st Invalid, a Null sub changes nothing.
void Merge(TState& st, TState sub) {
  if (sub == TState::Invalid || (sub == TState::Null && st == TState::Ok)) st = sub;
}

}  // namespace

// The base accessors serve generic nodes, which override Eval. Another node must override the
// accessor of its own class; without the check, Eval would call Int and Int would call Eval
// without end.
std::int64_t TExpr::Int(const TCtx& ctx, TState& st) const {
  if (!FGeneric) Unreachable();
  TValue v;
  Eval(ctx, v);
  if (v.State != TState::Ok) {
    Merge(st, v.State);
    return 0;
  }
  // The conversion can fail too, so the state is merged once more and the returned number means
  // something only if st is still Ok.
  ConvertTo(v, kInt64);
  Merge(st, v.State);
  return v.I;
}

double TExpr::Float(const TCtx& ctx, TState& st) const {
  if (!FGeneric) Unreachable();
  TValue v;
  Eval(ctx, v);
  if (v.State != TState::Ok) {
    Merge(st, v.State);
    return 0;
  }
  // Date-times are of the Float class as well, so their double is taken as it is.
  if (ClassOf(v.Type) != TClass::Float) ConvertTo(v, kFloat);
  Merge(st, v.State);
  return v.F;
}

bool TExpr::Bool(const TCtx& ctx, TState& st) const {
  if (!FGeneric) Unreachable();
  TValue v;
  Eval(ctx, v);
  if (v.State != TState::Ok) {
    Merge(st, v.State);
    return false;
  }
  ConvertTo(v, kBoolean);
  Merge(st, v.State);
  return v.I != 0;
}

// The returned view may point into buffer, so the caller must keep buffer alive and unchanged
// while it uses the view.
std::string_view TExpr::Str(const TCtx& ctx, std::string& buffer, TState& st) const {
  if (!FGeneric) Unreachable();
  TValue v;
  Eval(ctx, v);
  if (v.State != TState::Ok) {
    Merge(st, v.State);
    return {};
  }
  ConvertTo(v, kString);
  Merge(st, v.State);
  buffer = std::move(v.S);
  return buffer;
}

// The counterpart for nodes that are not generic: the static class selects one typed accessor and
// the result is wrapped in a TValue. Generic nodes have to override it.
void TExpr::Eval(const TCtx& ctx, TValue& out) const {
  if (FGeneric) Unreachable();
  TState st = TState::Ok;
  out.Type = FType;
  switch (Class()) {
    case TClass::Int:
      out.I = Int(ctx, st);
      break;
    case TClass::Float:
      out.F = Float(ctx, st);
      break;
    case TClass::Bool:
      out.I = Bool(ctx, st) ? 1 : 0;
      break;
    case TClass::Str: {
      std::string buffer;
      std::string_view text = Str(ctx, buffer, st);
      // If the view covers exactly the local buffer, the text can be moved out. Otherwise it lives
      // elsewhere, for example in a constant node, and must be copied.
      if (text.data() == buffer.data() && text.size() == buffer.size()) {
        out.S = std::move(buffer);
      } else {
        out.S.assign(text);
      }
      break;
    }
    case TClass::Null:
      st = TState::Null;
      break;
    default:
      Unreachable();
  }
  // The payload is written even when the state is not Ok, so readers must check State first.
  out.State = st;
}

void EvalArg(const TExpr& expr, const TCtx& ctx, TValue& out) {
  expr.Eval(ctx, out);
}

// ---- constants
// -----------------------------------------------------------------------------------

TConstExpr::TConstExpr(TValue value) : TExpr(value.Type), FValue(std::move(value)) {}

// The accessors hand out the stored field without converting. A constant holding the integer 3
// does not give 3.0 through Float, so it must pass through Coerce before it is read as another
// class.
std::int64_t TConstExpr::Int(const TCtx&, TState& st) const {
  Merge(st, FValue.State);
  return FValue.I;
}
double TConstExpr::Float(const TCtx&, TState& st) const {
  Merge(st, FValue.State);
  return FValue.F;
}
bool TConstExpr::Bool(const TCtx&, TState& st) const {
  Merge(st, FValue.State);
  return FValue.I != 0;
}
// The view points into the node itself and the buffer stays untouched, so it is valid as long as
// the node lives.
std::string_view TConstExpr::Str(const TCtx&, std::string&, TState& st) const {
  Merge(st, FValue.State);
  return FValue.S;
}

TExprPtr MakeConst(TValue value) {
  return std::make_unique<TConstExpr>(std::move(value));
}

// ---- conversions
// ---------------------------------------------------------------------------------

namespace {

// Owns its one operand and depends on the row exactly when that operand does. The generic flag is
// for nodes that implement Eval instead of a typed accessor.
class TUnaryNode : public TExpr {
 public:
  TUnaryNode(int type, TExprPtr child, bool generic = false)
      : TExpr(type, generic), FChild(std::move(child)) {}
  bool RowFree() const override { return FChild->RowFree(); }

 protected:
  TExprPtr FChild;
};

// Same class, another code (10 <-> 17, 11 <-> 14): forwards.
class TRetype : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  // The accessors pass through unchanged because both codes share a class and thus a payload; just
  // Type() differs.
  std::int64_t Int(const TCtx& c, TState& st) const override { return FChild->Int(c, st); }
  double Float(const TCtx& c, TState& st) const override { return FChild->Float(c, st); }
  bool Bool(const TCtx& c, TState& st) const override { return FChild->Bool(c, st); }
  std::string_view Str(const TCtx& c, std::string& b, TState& st) const override {
    return FChild->Str(c, b, st);
  }
};

// Whole numbers beyond 2^53 may lose their last digits here: 9007199254740993 becomes
// 9007199254740992.
class TIntToFloat : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  double Float(const TCtx& c, TState& st) const override {
    return static_cast<double>(FChild->Int(c, st));
  }
};

// Rounds rather than truncates. The state is checked first, so a null operand stays null and does
// not turn into 0.
class TFloatToInt : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  std::int64_t Int(const TCtx& c, TState& st) const override {
    double value = FChild->Float(c, st);
    if (st != TState::Ok) return 0;
    // The bound lies a little below 2^63 (about 9.223e18), so what passes fits in 64 bits.
    // Infinities and NaN are caught as well.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
      st = TState::Invalid;
      return 0;
    }
    return base::Round(value);
  }
};

class TBoolToInt : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  std::int64_t Int(const TCtx& c, TState& st) const override { return FChild->Bool(c, st); }
};

class TBoolToFloat : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  double Float(const TCtx& c, TState& st) const override { return FChild->Bool(c, st); }
};

class TIntToBool : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  bool Bool(const TCtx& c, TState& st) const override { return FChild->Int(c, st) != 0; }
};

// Tests the double itself, without rounding first, so 0.25 is true.
class TFloatToBool : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  bool Bool(const TCtx& c, TState& st) const override { return FChild->Float(c, st) != 0; }
};

// Formats by the operand's class. The state is checked before formatting, so a null gives an empty
// view with state Null and not the text "0" or "False".
class TToStr : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  std::string_view Str(const TCtx& c, std::string& buffer, TState& st) const override {
    switch (FChild->Class()) {
      case TClass::Int: {
        std::int64_t value = FChild->Int(c, st);
        if (st != TState::Ok) return {};
        buffer = base::IntToStr(value);
        return buffer;
      }
      case TClass::Float: {
        double value = FChild->Float(c, st);
        if (st != TState::Ok) return {};
        // A date-time and a plain float carry the same double; just the static type of the operand
        // tells which format applies.
        buffer = XIRBaseType(FChild->Type()) == kDateTime ? DateTimeText(value) : FloatText(value);
        return buffer;
      }
      case TClass::Bool: {
        bool value = FChild->Bool(c, st);
        if (st != TState::Ok) return {};
        // Literals have static storage, so the view needs no buffer.
        return value ? "True" : "False";
      }
      default: {
        TValue v;
        FChild->Eval(c, v);
        if (v.State != TState::Ok) {
          Merge(st, v.State);
          return {};
        }
        buffer = TextOf(v);
        return buffer;
      }
    }
  }
};

// One class for three targets: the type given by Coerce decides which accessor the parent calls.
// Text that cannot be read gives Invalid, not 0.
class TStrToNumber : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  std::int64_t Int(const TCtx& c, TState& st) const override {
    std::string buffer;
    std::string_view text = FChild->Str(c, buffer, st);
    if (st != TState::Ok) return 0;
    std::int64_t value;
    double number;
    // The integer parse comes first because it keeps digits that a double would lose, as in
    // "9007199254740993". Text such as "2.6" fails it, is read as a double and is rounded to 3.
    if (ParseInteger(text, value)) return value;
    if (ParseNumber(text, number) && std::fabs(number) < 9.2e18) return base::Round(number);
    st = TState::Invalid;
    return 0;
  }
  double Float(const TCtx& c, TState& st) const override {
    std::string buffer;
    std::string_view text = FChild->Str(c, buffer, st);
    if (st != TState::Ok) return 0;
    double value;
    // Date text is tried just for a date-time target; when that fails, a plain number is still
    // accepted as the date's double.
    if ((XIRBaseType(FType) == kDateTime && ParseDateTime(text, value)) ||
        ParseNumber(text, value)) {
      return value;
    }
    st = TState::Invalid;
    return 0;
  }
  bool Bool(const TCtx& c, TState& st) const override {
    std::string buffer;
    std::string_view text = FChild->Str(c, buffer, st);
    if (st != TState::Ok) return false;
    // Words are tried before numbers: " True " is trimmed and gives true, "2" is read as a number
    // and gives true, "0" gives false.
    std::string trimmed = base::Trim(text);
    if (base::SameText(trimmed, "True")) return true;
    if (base::SameText(trimmed, "False")) return false;
    double value;
    if (ParseNumber(trimmed, value)) return value != 0;
    st = TState::Invalid;
    return false;
  }
};

// Anything else: through TValue.
class TConvertGeneric : public TUnaryNode {
 public:
  // Marked generic, so Int, Float, Bool and Str fall back to the base versions, which go through
  // the Eval below.
  TConvertGeneric(int type, TExprPtr child) : TUnaryNode(type, std::move(child), true) {}
  void Eval(const TCtx& c, TValue& out) const override {
    FChild->Eval(c, out);
    ConvertTo(out, FType);
  }
};

}  // namespace

// Takes the expression over and returns it untouched when the type already matches or the target
// is kUnknown. Otherwise the result wraps the operand in the cheapest fitting conversion node.
TExprPtr Coerce(TExprPtr expr, int type) {
  int from = expr->Type();
  if (from == type || type == kUnknown) return expr;
  // Constants are converted once, while the tree is built. A failed conversion does not raise
  // here; the new constant carries whatever state ConvertTo left.
  if (const TValue* value = expr->ConstValue()) {
    TValue converted = *value;
    ConvertTo(converted, type);
    return MakeConst(std::move(converted));
  }
  TClass a = ClassOf(from), b = ClassOf(type);
  // Two list types share a class although their items may differ in type, so lists cannot simply
  // be relabelled and go through the generic conversion.
  if (a == b && a != TClass::List && a != TClass::Other) {
    return std::make_unique<TRetype>(type, std::move(expr));
  }
  switch (b) {
    case TClass::Float:
      if (a == TClass::Int) return std::make_unique<TIntToFloat>(type, std::move(expr));
      if (a == TClass::Bool) return std::make_unique<TBoolToFloat>(type, std::move(expr));
      if (a == TClass::Str) return std::make_unique<TStrToNumber>(type, std::move(expr));
      break;
    case TClass::Int:
      if (a == TClass::Float) return std::make_unique<TFloatToInt>(type, std::move(expr));
      if (a == TClass::Bool) return std::make_unique<TBoolToInt>(type, std::move(expr));
      if (a == TClass::Str) return std::make_unique<TStrToNumber>(type, std::move(expr));
      break;
    case TClass::Bool:
      if (a == TClass::Int) return std::make_unique<TIntToBool>(type, std::move(expr));
      if (a == TClass::Float) return std::make_unique<TFloatToBool>(type, std::move(expr));
      if (a == TClass::Str) return std::make_unique<TStrToNumber>(type, std::move(expr));
      break;
    case TClass::Str:
      if (a != TClass::List) return std::make_unique<TToStr>(type, std::move(expr));
      break;
    default:
      break;
  }
  return std::make_unique<TConvertGeneric>(type, std::move(expr));
}

// Finds one type that can hold values of both, or 0 when there is none. Null and unknown give way
// to the other side. An integer with a float gives kFloat, while a Boolean with an integer matches
// none of the number rules and ends as kString.
int CommonType(int a, int b) {
  a = XIRBaseType(a);
  b = XIRBaseType(b);
  if (a == b) return a;
  if (a == kNull || a == kUnknown) return b;
  if (b == kNull || b == kUnknown) return a;
  TClass ca = ClassOf(a), cb = ClassOf(b);
  if (ca == TClass::Int && cb == TClass::Int) return kInt64;
  if ((ca == TClass::Int || ca == TClass::Float) && (cb == TClass::Int || cb == TClass::Float)) {
    // A date-time stays one next to an integer but becomes a plain float next to a float.
    return (a == kDateTime && cb == TClass::Int) || (b == kDateTime && ca == TClass::Int)
               ? kDateTime
               : kFloat;
  }
  if (ca == TClass::List && cb == TClass::List) {
    if (a == kNullList) return b;
    if (b == kNullList) return a;
    // Lists meet through their items: integer and float items give a list of floats. If the items
    // have no common type, neither have the lists.
    int item = CommonType(ItemTypeOf(a), ItemTypeOf(b));
    return item ? ListTypeOf(item) : 0;
  }
  if (ca == TClass::List || cb == TClass::List || ca == TClass::Other || cb == TClass::Other) {
    return 0;
  }
  return kString;
}

// ---- calls on values
// -------------------------------------------------------------------------------

namespace {

// Calls a function on fully evaluated arguments. Being generic, it gives its result through Eval,
// and the typed accessors convert from there.
class TValueCall : public TExpr {
 public:
  TValueCall(int type, std::vector<TExprPtr> args, TValueFn fn, bool propagateNull)
      : TExpr(type, true), FArgs(std::move(args)), FFn(std::move(fn)), FPropagate(propagateNull) {}
  void Eval(const TCtx& c, TValue& out) const override {
    std::vector<TValue> values(FArgs.size());
    for (std::size_t i = 0; i < FArgs.size(); ++i) {
      FArgs[i]->Eval(c, values[i]);
      // The first invalid argument ends the call, and later arguments are not evaluated.
      if (values[i].State == TState::Invalid) {
        out.SetInvalid(FType);
        return;
      }
    }
    // Nulls are looked at after the loop, so an invalid argument wins over a null in front of it:
    // (null, invalid) gives Invalid. Without the flag the function receives the nulls and must
    // deal with them itself.
    if (FPropagate) {
      for (const TValue& v : values) {
        if (v.State == TState::Null) {
          out.SetNull(FType);
          return;
        }
      }
    }
    // The function starts from a clean result in state Ok; it has to set another state itself when
    // it has no value.
    out = TValue();
    out.Type = FType;
    out.State = TState::Ok;
    FFn(values, out);
    // A function may leave another type in the result; the node still delivers the type it was
    // declared with.
    if (out.State == TState::Ok && out.Type != FType) ConvertTo(out, FType);
  }
  bool RowFree() const override {
    return false;  // functions may read the clock or random numbers
  }

 private:
  std::vector<TExprPtr> FArgs;
  TValueFn FFn;
  bool FPropagate;
};

}  // namespace

TExprPtr MakeValueCall(int type, std::vector<TExprPtr> args, TValueFn fn, bool propagateNull) {
  return std::make_unique<TValueCall>(type, std::move(args), std::move(fn), propagateNull);
}

// ---- operators
// -------------------------------------------------------------------------------------

namespace {

// Expects operands already coerced to the class its subclass reads; no check is made at
// evaluation.
class TBinaryNode : public TExpr {
 public:
  TBinaryNode(int type, TExprPtr left, TExprPtr right)
      : TExpr(type), FLeft(std::move(left)), FRight(std::move(right)) {}
  bool RowFree() const override { return FLeft->RowFree() && FRight->RowFree(); }

 protected:
  TExprPtr FLeft, FRight;
};

// Integer arithmetic; an overflow or a division by zero gives an invalid value.
template <TOp Op>
class TIntArith : public TBinaryNode {
 public:
  using TBinaryNode::TBinaryNode;
  std::int64_t Int(const TCtx& c, TState& st) const override {
    // The right side is not evaluated once the left has no value, so a null on the left gives Null
    // even if the right would be invalid.
    std::int64_t a = FLeft->Int(c, st);
    if (st != TState::Ok) return 0;
    std::int64_t b = FRight->Int(c, st);
    if (st != TState::Ok) return 0;
    std::int64_t r = 0;
    bool overflow = false;
    if constexpr (Op == TOp::Add) overflow = __builtin_add_overflow(a, b, &r);
    if constexpr (Op == TOp::Sub) overflow = __builtin_sub_overflow(a, b, &r);
    if constexpr (Op == TOp::Mul) overflow = __builtin_mul_overflow(a, b, &r);
    if constexpr (Op == TOp::IntDiv || Op == TOp::Mod) {
      // INT64_MIN / -1 would be 2^63, one more than 64 bits can hold, and is undefined in C++. The
      // remainder has the same restriction.
      if (b == 0 || (a == INT64_MIN && b == -1)) {
        overflow = true;
      } else {
        // C++ truncates toward zero: -7 divided by 2 gives -3 and the remainder is -1.
        r = Op == TOp::IntDiv ? a / b : a % b;
      }
    }
    if constexpr (Op == TOp::And) r = a & b;
    if constexpr (Op == TOp::Or) r = a | b;
    if (overflow) st = TState::Invalid;
    return r;
  }
};

// Serves floats and date-times. Division by zero is tested beforehand.
template <TOp Op>
class TFloatArith : public TBinaryNode {
 public:
  using TBinaryNode::TBinaryNode;
  double Float(const TCtx& c, TState& st) const override {
    double a = FLeft->Float(c, st);
    if (st != TState::Ok) return 0;
    double b = FRight->Float(c, st);
    if (st != TState::Ok) return 0;
    double r;
    if constexpr (Op == TOp::Add) r = a + b;
    if constexpr (Op == TOp::Sub) r = a - b;
    if constexpr (Op == TOp::Mul) r = a * b;
    if constexpr (Op == TOp::Div) {
      if (b == 0) {
        st = TState::Invalid;
        return 0;
      }
      r = a / b;
    }
    if constexpr (Op == TOp::Pow) r = std::pow(a, b);
    // Catches results without a usable value: 1e308 * 10 overflows to infinity, and -1 to the
    // power 0.5 is NaN.
    if (!std::isfinite(r)) st = TState::Invalid;
    return r;
  }
};

// Joins two texts; a null operand makes the whole result null, not the other text.
class TConcat : public TBinaryNode {
 public:
  using TBinaryNode::TBinaryNode;
  std::string_view Str(const TCtx& c, std::string& buffer, TState& st) const override {
    // Both views must stay valid at the same time, so each operand gets a buffer of its own, and
    // the caller's buffer is filled after both are known.
    std::string lb, rb;
    std::string_view a = FLeft->Str(c, lb, st);
    if (st != TState::Ok) return {};
    std::string_view b = FRight->Str(c, rb, st);
    if (st != TState::Ok) return {};
    buffer.reserve(a.size() + b.size());
    buffer.assign(a);
    buffer.append(b);
    return buffer;
  }
};

// Op is a template argument, so the operator is settled when the node is built and not on each
// row.
template <TOp Op, class T>
bool Compare(const T& a, const T& b) {
  if constexpr (Op == TOp::Eq) return a == b;
  if constexpr (Op == TOp::Ne) return a != b;
  if constexpr (Op == TOp::Lt) return a < b;
  if constexpr (Op == TOp::Gt) return a > b;
  if constexpr (Op == TOp::Le) return a <= b;
  if constexpr (Op == TOp::Ge) return a >= b;
  return false;
}

// Comparisons: a null operand gives false (not null), an invalid one invalid.
#define ZEB_OPERAND_STATE(s)                                        \
  if (s != TState::Ok) {                                            \
    Merge(st, s == TState::Invalid ? TState::Invalid : TState::Ok); \
    return false;                                                   \
  }

template <TOp Op>
class TCmpInt : public TBinaryNode {
 public:
  TCmpInt(TExprPtr l, TExprPtr r) : TBinaryNode(kBoolean, std::move(l), std::move(r)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    // The operands get states of their own. Passing st down would let a null operand mark the
    // comparison as Null, while it has to be a plain false.
    TState sa = TState::Ok, sb = TState::Ok;
    std::int64_t a = FLeft->Int(c, sa);
    ZEB_OPERAND_STATE(sa)
    std::int64_t b = FRight->Int(c, sb);
    // Checked after the left side, so a null on the left gives false without evaluating the right,
    // even if that would be invalid.
    ZEB_OPERAND_STATE(sb)
    return Compare<Op>(a, b);
  }
};

// Holds the constant inline, so one operand is evaluated per row. It expects the constant on the
// right; MakeCompare swaps the sides to get there.
template <TOp Op>
class TCmpIntConst : public TExpr {
 public:
  TCmpIntConst(TExprPtr l, std::int64_t value)
      : TExpr(kBoolean), FLeft(std::move(l)), FValue(value) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TState sa = TState::Ok;
    std::int64_t a = FLeft->Int(c, sa);
    ZEB_OPERAND_STATE(sa)
    return Compare<Op>(a, FValue);
  }
  bool RowFree() const override { return FLeft->RowFree(); }

 private:
  TExprPtr FLeft;
  std::int64_t FValue;
};

// Compares doubles exactly, without a tolerance.
template <TOp Op>
class TCmpFloat : public TBinaryNode {
 public:
  TCmpFloat(TExprPtr l, TExprPtr r) : TBinaryNode(kBoolean, std::move(l), std::move(r)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TState sa = TState::Ok, sb = TState::Ok;
    double a = FLeft->Float(c, sa);
    ZEB_OPERAND_STATE(sa)
    double b = FRight->Float(c, sb);
    ZEB_OPERAND_STATE(sb)
    return Compare<Op>(a, b);
  }
};

// Compares bytes, so case matters: "a" is greater than "B".
template <TOp Op>
class TCmpStr : public TBinaryNode {
 public:
  TCmpStr(TExprPtr l, TExprPtr r) : TBinaryNode(kBoolean, std::move(l), std::move(r)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TState sa = TState::Ok, sb = TState::Ok;
    std::string lb, rb;
    std::string_view a = FLeft->Str(c, lb, sa);
    ZEB_OPERAND_STATE(sa)
    std::string_view b = FRight->Str(c, rb, sb);
    ZEB_OPERAND_STATE(sb)
    return Compare<Op>(a, b);
  }
};

template <TOp Op>
class TCmpStrConst : public TExpr {
 public:
  TCmpStrConst(TExprPtr l, std::string value)
      : TExpr(kBoolean), FLeft(std::move(l)), FValue(std::move(value)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TState sa = TState::Ok;
    std::string lb;
    std::string_view a = FLeft->Str(c, lb, sa);
    ZEB_OPERAND_STATE(sa)
    return Compare<Op>(a, std::string_view(FValue));
  }
  bool RowFree() const override { return FLeft->RowFree(); }

 private:
  TExprPtr FLeft;
  // An own copy of the text, since the constant node it came from is destroyed when MakeCompare
  // returns.
  std::string FValue;
};

// Mixed kinds (a text against a number, lists): through TValue.
template <TOp Op>
class TCmpGeneric : public TBinaryNode {
 public:
  TCmpGeneric(TExprPtr l, TExprPtr r) : TBinaryNode(kBoolean, std::move(l), std::move(r)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TValue a, b;
    FLeft->Eval(c, a);
    ZEB_OPERAND_STATE(a.State)
    FRight->Eval(c, b);
    ZEB_OPERAND_STATE(b.State)
    bool ok;
    // CompareValues gives an order around 0, which is then compared with 0: for "less", a result
    // of -1 gives -1 < 0, true. Values that cannot be compared make the result invalid, not false.
    int r = CompareValues(a, b, ok);
    if (!ok) {
      st = TState::Invalid;
      return false;
    }
    return Compare<Op>(r, 0);
  }
};

#undef ZEB_OPERAND_STATE

// Turns the run-time operator into a node type. Anything not listed becomes Ge, so callers must
// pass a comparison operator.
template <template <TOp> class T, class... A>
TExprPtr ByCmp(TOp op, A&&... args) {
  switch (op) {
    case TOp::Eq:
      return std::make_unique<T<TOp::Eq>>(std::forward<A>(args)...);
    case TOp::Ne:
      return std::make_unique<T<TOp::Ne>>(std::forward<A>(args)...);
    case TOp::Lt:
      return std::make_unique<T<TOp::Lt>>(std::forward<A>(args)...);
    case TOp::Gt:
      return std::make_unique<T<TOp::Gt>>(std::forward<A>(args)...);
    case TOp::Le:
      return std::make_unique<T<TOp::Le>>(std::forward<A>(args)...);
    default:
      return std::make_unique<T<TOp::Ge>>(std::forward<A>(args)...);
  }
}

// Logic: a null reads as false. A value that cannot be computed is unknown: an operand that
// decides the result on its own (false for and, true for or) wins over it from either side;
// otherwise the result cannot be computed either, and so is the negation of such a value.
class TAnd : public TBinaryNode {
 public:
  TAnd(TExprPtr l, TExprPtr r) : TBinaryNode(kBoolean, std::move(l), std::move(r)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TState sa = TState::Ok;
    bool a = FLeft->Bool(c, sa);
    // Leaves at once when the left side is false or null; the right side is then not evaluated. An
    // invalid left has to go on, because a false on the right still decides: invalid and false is
    // false, invalid and true is invalid.
    if (sa != TState::Invalid && !(sa == TState::Ok && a)) return false;
    TState sb = TState::Ok;
    bool b = FRight->Bool(c, sb);
    if (sb != TState::Invalid && !(sb == TState::Ok && b)) return false;
    if (sa == TState::Invalid || sb == TState::Invalid) {
      st = TState::Invalid;
      return false;
    }
    return true;
  }
};

// The mirror of TAnd: a true on the left ends the evaluation, invalid or true is true, invalid or
// false is invalid, and two nulls give false.
class TOr : public TBinaryNode {
 public:
  TOr(TExprPtr l, TExprPtr r) : TBinaryNode(kBoolean, std::move(l), std::move(r)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TState sa = TState::Ok;
    bool a = FLeft->Bool(c, sa);
    if (sa == TState::Ok && a) return true;
    TState sb = TState::Ok;
    bool b = FRight->Bool(c, sb);
    if (sb == TState::Ok && b) return true;
    if (sa == TState::Invalid || sb == TState::Invalid) st = TState::Invalid;
    return false;
  }
};

class TNot : public TUnaryNode {
 public:
  explicit TNot(TExprPtr child) : TUnaryNode(kBoolean, std::move(child)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TState s = TState::Ok;
    bool a = FChild->Bool(c, s);
    if (s == TState::Invalid) {
      st = TState::Invalid;
      return false;
    }
    // Since null reads as false, its negation is true. Likewise "not (x > 5)" is true for a null
    // x, as the comparison gives false.
    return !(s == TState::Ok && a);
  }
};

class TBitNot : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  std::int64_t Int(const TCtx& c, TState& st) const override { return ~FChild->Int(c, st); }
};

class TNegInt : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  std::int64_t Int(const TCtx& c, TState& st) const override {
    std::int64_t value = FChild->Int(c, st);
    if (value == INT64_MIN) st = TState::Invalid;
    return -value;
  }
};

class TNegFloat : public TUnaryNode {
 public:
  using TUnaryNode::TUnaryNode;
  double Float(const TCtx& c, TState& st) const override { return -FChild->Float(c, st); }
};

// Evaluates the operand for its state alone, through the accessor of its class so that no TValue
// is built for the common classes. Invalid is not null and makes the test itself invalid.
class TIsNull : public TUnaryNode {
 public:
  TIsNull(TExprPtr child, bool negate) : TUnaryNode(kBoolean, std::move(child)), FNegate(negate) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TState s = TState::Ok;
    switch (FChild->Class()) {
      case TClass::Int:
        FChild->Int(c, s);
        break;
      case TClass::Float:
        FChild->Float(c, s);
        break;
      case TClass::Bool:
        FChild->Bool(c, s);
        break;
      case TClass::Str: {
        std::string buffer;
        FChild->Str(c, buffer, s);
        break;
      }
      default: {
        TValue v;
        FChild->Eval(c, v);
        s = v.State;
      }
    }
    if (s == TState::Invalid) {
      st = TState::Invalid;
      return false;
    }
    // For "is not null" on a null operand both sides are true, so the result is false.
    return (s == TState::Null) != FNegate;
  }

 private:
  bool FNegate;
};

// "a is b": nulls are equal to each other.
class TIsEqual : public TBinaryNode {
 public:
  TIsEqual(TExprPtr l, TExprPtr r, bool negate)
      : TBinaryNode(kBoolean, std::move(l), std::move(r)), FNegate(negate) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TValue a, b;
    FLeft->Eval(c, a);
    FRight->Eval(c, b);
    if (a.State == TState::Invalid || b.State == TState::Invalid) {
      st = TState::Invalid;
      return false;
    }
    bool equal;
    if (a.State == TState::Null || b.State == TState::Null) {
      // Invalid has been ruled out above and one side is null, so the states are equal exactly
      // when both are null.
      equal = a.State == b.State;
    } else {
      bool ok;
      // Values that cannot be compared count as different here, whereas TCmpGeneric reports
      // Invalid for them.
      equal = CompareValues(a, b, ok) == 0 && ok;
    }
    return equal != FNegate;
  }

 private:
  bool FNegate;
};

// ---- membership ----

class TInIntSet : public TExpr {
 public:
  TInIntSet(TExprPtr left, std::vector<std::int64_t> items)
      : TExpr(kBoolean), FLeft(std::move(left)), FItems(std::move(items)) {
    // Sorting is what binary_search in Bool relies on, and Items() therefore returns the values
    // ascending and without duplicates.
    std::sort(FItems.begin(), FItems.end());
    FItems.erase(std::unique(FItems.begin(), FItems.end()), FItems.end());
  }
  bool Bool(const TCtx& c, TState& st) const override {
    TState s = TState::Ok;
    std::int64_t value = FLeft->Int(c, s);
    // A null is in no set, so it gives a plain false; just Invalid is passed on.
    if (s != TState::Ok) {
      if (s == TState::Invalid) st = s;
      return false;
    }
    // Up to eight items are scanned in turn; larger sets use the binary search.
    if (FItems.size() <= 8) {
      for (std::int64_t item : FItems) {
        if (item == value) return true;
      }
      return false;
    }
    return std::binary_search(FItems.begin(), FItems.end(), value);
  }
  bool RowFree() const override { return FLeft->RowFree(); }
  const std::vector<std::int64_t>& Items() const { return FItems; }

 private:
  TExprPtr FLeft;
  std::vector<std::int64_t> FItems;
};

// For sets with fractions or a float operand. Items match by exact equality and keep their order,
// as the scan needs no sorting.
class TInFloatSet : public TExpr {
 public:
  TInFloatSet(TExprPtr left, std::vector<double> items)
      : TExpr(kBoolean), FLeft(std::move(left)), FItems(std::move(items)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TState s = TState::Ok;
    double value = FLeft->Float(c, s);
    if (s != TState::Ok) {
      if (s == TState::Invalid) st = s;
      return false;
    }
    return std::find(FItems.begin(), FItems.end(), value) != FItems.end();
  }

 private:
  TExprPtr FLeft;
  std::vector<double> FItems;
};

// Membership by text, compared byte by byte. Duplicates may stay in the sorted vector, since the
// lookup needs just the first match.
class TInStrSet : public TExpr {
 public:
  TInStrSet(TExprPtr left, std::vector<std::string> items)
      : TExpr(kBoolean), FLeft(std::move(left)), FItems(std::move(items)) {
    std::sort(FItems.begin(), FItems.end());
  }
  bool Bool(const TCtx& c, TState& st) const override {
    TState s = TState::Ok;
    std::string buffer;
    std::string_view value = FLeft->Str(c, buffer, s);
    if (s != TState::Ok) {
      if (s == TState::Invalid) st = s;
      return false;
    }
    auto it = std::lower_bound(FItems.begin(), FItems.end(), value,
                               [](const std::string& a, std::string_view b) { return a < b; });
    // lower_bound stops at the first item not below the value, which need not be equal: looking
    // for "b" among "a" and "c" lands on "c". Hence the second test.
    return it != FItems.end() && *it == value;
  }

 private:
  TExprPtr FLeft;
  std::vector<std::string> FItems;
};

// The general case, where the list is evaluated anew each time. A null on the left gives false
// before the list is touched.
class TInList : public TBinaryNode {
 public:
  TInList(TExprPtr l, TExprPtr r) : TBinaryNode(kBoolean, std::move(l), std::move(r)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    TValue value, list;
    FLeft->Eval(c, value);
    if (value.State != TState::Ok) {
      if (value.State == TState::Invalid) st = TState::Invalid;
      return false;
    }
    FRight->Eval(c, list);
    if (list.State != TState::Ok || !list.List) {
      if (list.State == TState::Invalid) st = TState::Invalid;
      return false;
    }
    for (const TValue& item : *list.List) {
      // Items without a value are passed over, so neither a null nor an invalid item affects the
      // result. Items that cannot be compared with the value are passed over too, by way of ok.
      if (item.State != TState::Ok) continue;
      bool ok;
      if (CompareValues(value, item, ok) == 0 && ok) return true;
    }
    return false;
  }
};

bool IsCompare(TOp op) {
  return op == TOp::Eq || op == TOp::Ne || op == TOp::Lt || op == TOp::Gt || op == TOp::Le ||
         op == TOp::Ge;
}

// The operator to use once the sides are swapped: 5 < x becomes x > 5. Equality and inequality
// read the same both ways.
TOp Mirror(TOp op) {
  switch (op) {
    case TOp::Lt:
      return TOp::Gt;
    case TOp::Gt:
      return TOp::Lt;
    case TOp::Le:
      return TOp::Ge;
    case TOp::Ge:
      return TOp::Le;
    default:
      return op;
  }
}

// The wider of two integer types: kInt64 if one side has it, else kInteger.
int IntResult(int a, int b) {
  return XIRBaseType(a) == kInt64 || XIRBaseType(b) == kInt64 ? kInt64 : kInteger;
}

// Nulls take the other operand's type.
void Untype(int& a, int& b) {
  // The second test sees the outcome of the first. Two nulls both stay kNull.
  if (a == kNull) a = b;
  if (b == kNull) b = a;
}

// A list compared with a single value stands for its one item: a sub-query that picks the
// row of the current element ("T.F[ElementID = ?ElementID] > 0"). No item gives null (the
// comparison is false); several items cannot stand for one value, so the comparison cannot
// be computed rather than picking one of them.
class TListItemOnly : public TExpr {
 public:
  explicit TListItemOnly(TExprPtr list)
      : TExpr(ItemTypeOf(list->Type()), true), FList(std::move(list)) {}
  void Eval(const TCtx& c, TValue& out) const override {
    TValue list;
    FList->Eval(c, list);
    if (list.State != TState::Ok || !list.List || list.List->size() != 1) {
      // Separates "no item", which gives null, from an invalid list or one of several items, which
      // gives Invalid: an empty list is null, a list of three is invalid.
      const bool none = list.State == TState::Null ||
                        (list.State == TState::Ok && (!list.List || list.List->empty()));
      out = TValue();
      if (none)
        out.SetNull(FType);
      else
        out.SetInvalid(FType);
      return;
    }
    // The item brings its own state along, so a list holding one null gives null.
    out = list.List->front();
    if (out.Type != FType && FType != kNull) ConvertTo(out, FType);
  }

 private:
  TExprPtr FList;
};

bool IsScalarClass(TClass c) {
  return c != TClass::List && c != TClass::Other;
}

// Picks the comparison node in a fixed order: lists are reduced to their item, a constant moves to
// the right, null and text constants are settled, and then the classes choose the node. Later
// steps rely on the earlier ones, such as the constant being on the right.
TExprPtr MakeCompare(TOp op, TExprPtr left, TExprPtr right) {
  if (left->Class() == TClass::List && IsScalarClass(right->Class()))
    left = std::make_unique<TListItemOnly>(std::move(left));
  else if (right->Class() == TClass::List && IsScalarClass(left->Class()))
    right = std::make_unique<TListItemOnly>(std::move(right));
  TClass a = left->Class(), b = right->Class();
  if (left->ConstValue() && !right->ConstValue()) {
    std::swap(left, right);
    std::swap(a, b);
    op = Mirror(op);
  }
  // Points into the node that right owns, so it must be fetched again whenever right is replaced.
  const TValue* constant = right->ConstValue();
  if (constant && constant->State == TState::Null) {
    // Every comparison with a null is false.
    TValue f = TValue::Bool(false);
    return MakeConst(f);
  }
  // A text constant against a number becomes a number when it reads as one.
  if (constant && b == TClass::Str && (a == TClass::Int || a == TClass::Float)) {
    TValue number = *constant;
    // A float side uses its own type as the target, so text compared with a date-time is read as a
    // date-time. If the conversion fails, the constant stays text and the generic comparison at
    // the end takes over.
    ConvertTo(number, a == TClass::Int ? kInt64 : left->Type());
    if (number.State == TState::Ok) {
      if (a == TClass::Int) {
        double exact;
        // Keeps a fraction in the text from being lost. Against an integer, "2.5" differs from
        // whatever whole number it converted to, so both sides are compared as floats and 2 <
        // "2.5" holds.
        if (ParseNumber(constant->S, exact) && exact != static_cast<double>(number.I)) {
          number = *constant;
          ConvertTo(number, kFloat);
          right = MakeConst(number);
          return ByCmp<TCmpFloat>(op, Coerce(std::move(left), kFloat), std::move(right));
        }
      }
      right = MakeConst(number);
      b = a;
      constant = right->ConstValue();
    }
  }
  if (a == TClass::Bool && b == TClass::Bool) {
    // Booleans are ordered through their integers, so false (0) is less than true (1).
    return ByCmp<TCmpInt>(op, Coerce(std::move(left), kInteger),
                          Coerce(std::move(right), kInteger));
  }
  if ((a == TClass::Int || a == TClass::Bool) && (b == TClass::Int || b == TClass::Bool)) {
    left = Coerce(std::move(left), kInt64);
    if (constant) return ByCmp<TCmpIntConst>(op, std::move(left), constant->I);
    return ByCmp<TCmpInt>(op, std::move(left), Coerce(std::move(right), kInt64));
  }
  bool numA = a == TClass::Int || a == TClass::Float || a == TClass::Bool;
  bool numB = b == TClass::Int || b == TClass::Float || b == TClass::Bool;
  // Reached when at least one side is a float, as pairs of integers and Booleans have returned
  // above.
  if (numA && numB) {
    return ByCmp<TCmpFloat>(op, Coerce(std::move(left), kFloat), Coerce(std::move(right), kFloat));
  }
  if (a == TClass::Str && b == TClass::Str) {
    if (constant) return ByCmp<TCmpStrConst>(op, std::move(left), constant->S);
    return ByCmp<TCmpStr>(op, std::move(left), std::move(right));
  }
  // What remains are mixed pairs, such as a text field against a number, which are compared value
  // by value.
  return ByCmp<TCmpGeneric>(op, std::move(left), std::move(right));
}

}  // namespace

// The typing rules of the binary operators; 0 means the operands do not fit, and MakeBinary raises
// on it. A literal null first takes the type of the other side, so null + 1 is typed like 1 + 1.
int BinaryResultType(TOp op, int left, int right) {
  left = XIRBaseType(left);
  right = XIRBaseType(right);
  Untype(left, right);
  TClass a = ClassOf(left), b = ClassOf(right);
  bool numA = a == TClass::Int || a == TClass::Float;
  bool numB = b == TClass::Int || b == TClass::Float;
  switch (op) {
    case TOp::And:
    case TOp::Or:
      // Two integers mean bitwise logic, two Booleans mean logic on truth values; mixing them
      // gives 0.
      if (a == TClass::Int && b == TClass::Int) return IntResult(left, right);
      if ((a == TClass::Bool || a == TClass::Null) && (b == TClass::Bool || b == TClass::Null)) {
        return kBoolean;
      }
      return 0;
    case TOp::Eq:
    case TOp::Ne:
    case TOp::Lt:
    case TOp::Gt:
    case TOp::Le:
    case TOp::Ge: {
      bool scalarA = a != TClass::List && a != TClass::Other;
      bool scalarB = b != TClass::List && b != TClass::Other;
      // A list against a single value compares its one item (see TListItemOnly).
      if ((a == TClass::List && scalarB) || (scalarA && b == TClass::List)) return kBoolean;
      return scalarA && scalarB ? kBoolean : 0;
    }
    case TOp::Is:
    case TOp::IsNot:
    case TOp::In:
      return kBoolean;
    case TOp::Add:
      // Text on one side turns "+" into joining, with the other side converted to text. Lists
      // cannot be joined this way.
      if ((a == TClass::Str && b != TClass::List && b != TClass::Other) ||
          (b == TClass::Str && a != TClass::List && a != TClass::Other)) {
        return kString;
      }
      [[fallthrough]];
    case TOp::Sub:
      // Two date-times must be settled first: they are of the Float class, so numA and numB are
      // true for them and the next test would take the second one for a plain number.
      if (left == kDateTime && right == kDateTime) return op == TOp::Sub ? kFloat : 0;
      // A date-time plus or minus a number, or a number plus a date-time, is a date-time. A number
      // minus a date-time falls through to the multiplication rules, which refuse it.
      if ((left == kDateTime && numB) || (right == kDateTime && numA && op == TOp::Add)) {
        return kDateTime;
      }
      [[fallthrough]];
    case TOp::Mul:
      if (left == kDateTime || right == kDateTime) return 0;
      if (a == TClass::Int && b == TClass::Int) return IntResult(left, right);
      return numA && numB ? kFloat : 0;
    case TOp::Div:
    case TOp::Pow:
      if (left == kDateTime || right == kDateTime) return 0;
      // Division gives a float even for two integers: 7 / 2 is 3.5, while IntDiv gives 3.
      return numA && numB ? kFloat : 0;
    case TOp::IntDiv:
    case TOp::Mod:
      return a == TClass::Int && b == TClass::Int ? IntResult(left, right) : 0;
    default:
      return 0;
  }
}

// Takes both operands over. Membership and identity are sent off before the type check because
// they set their own rules; the remaining operators are typed first, then their operands are
// coerced to fit.
TExprPtr MakeBinary(TOp op, TExprPtr left, TExprPtr right) {
  if (op == TOp::In) return MakeIn(std::move(left), std::move(right));
  if (op == TOp::Is || op == TOp::IsNot) {
    const TValue* r = right->ConstValue();
    // A literal null on either side needs just a null test of the other one.
    if (r && r->State == TState::Null)
      return std::make_unique<TIsNull>(std::move(left), op == TOp::IsNot);
    const TValue* l = left->ConstValue();
    if (l && l->State == TState::Null)
      return std::make_unique<TIsNull>(std::move(right), op == TOp::IsNot);
    return std::make_unique<TIsEqual>(std::move(left), std::move(right), op == TOp::IsNot);
  }
  int type = BinaryResultType(op, left->Type(), right->Type());
  if (type == 0) throw EXIRError("运算符的操作数类型不匹配", 0);
  if (IsCompare(op)) return MakeCompare(op, std::move(left), std::move(right));
  // A literal null has no type to compute with, so it takes the result type; the float branch at
  // the end uses these.
  int lt = left->Type() == kNull ? type : left->Type();
  int rt = right->Type() == kNull ? type : right->Type();
  switch (op) {
    case TOp::And:
    case TOp::Or:
      if (type == kBoolean) {
        left = Coerce(std::move(left), kBoolean);
        right = Coerce(std::move(right), kBoolean);
        if (op == TOp::And) return std::make_unique<TAnd>(std::move(left), std::move(right));
        return std::make_unique<TOr>(std::move(left), std::move(right));
      }
      left = Coerce(std::move(left), type);
      right = Coerce(std::move(right), type);
      if (op == TOp::And) {
        return std::make_unique<TIntArith<TOp::And>>(type, std::move(left), std::move(right));
      }
      return std::make_unique<TIntArith<TOp::Or>>(type, std::move(left), std::move(right));
    default:
      break;
  }
  if (type == kString) {
    // The conversions are inserted here, so 1 + "a" joins "1" and "a".
    return std::make_unique<TConcat>(kString, Coerce(std::move(left), kString),
                                     Coerce(std::move(right), kString));
  }
  if (ClassOf(type) == TClass::Int) {
    // Both sides are brought to the result type: an integer added to a 64-bit one is widened
    // first.
    left = Coerce(std::move(left), type);
    right = Coerce(std::move(right), type);
    switch (op) {
      case TOp::Add:
        return std::make_unique<TIntArith<TOp::Add>>(type, std::move(left), std::move(right));
      case TOp::Sub:
        return std::make_unique<TIntArith<TOp::Sub>>(type, std::move(left), std::move(right));
      case TOp::Mul:
        return std::make_unique<TIntArith<TOp::Mul>>(type, std::move(left), std::move(right));
      case TOp::IntDiv:
        return std::make_unique<TIntArith<TOp::IntDiv>>(type, std::move(left), std::move(right));
      // The default can stand for Mod, since no other operator reaches this switch with an integer
      // type.
      default:
        return std::make_unique<TIntArith<TOp::Mod>>(type, std::move(left), std::move(right));
    }
  }
  // Floats and date-times share the double arithmetic.
  left = Coerce(std::move(left), ClassOf(lt) == TClass::Float ? lt : kFloat);
  // A date-time keeps its type and double while an integer becomes a float, so a date-time plus 1
  // adds 1.0 to that double.
  right = Coerce(std::move(right), ClassOf(rt) == TClass::Float ? rt : kFloat);
  switch (op) {
    case TOp::Add:
      return std::make_unique<TFloatArith<TOp::Add>>(type, std::move(left), std::move(right));
    case TOp::Sub:
      return std::make_unique<TFloatArith<TOp::Sub>>(type, std::move(left), std::move(right));
    case TOp::Mul:
      return std::make_unique<TFloatArith<TOp::Mul>>(type, std::move(left), std::move(right));
    case TOp::Div:
      return std::make_unique<TFloatArith<TOp::Div>>(type, std::move(left), std::move(right));
    // Just Pow is left: IntDiv and Mod have an integer type and returned above.
    default:
      return std::make_unique<TFloatArith<TOp::Pow>>(type, std::move(left), std::move(right));
  }
}

TExprPtr MakeUnary(TOp op, TExprPtr operand) {
  TClass c = operand->Class();
  int type = operand->Type();
  switch (op) {
    case TOp::Not:
      // On integers "not" flips the bits, so not 0 is -1; on Booleans it is logical.
      if (c == TClass::Int) return std::make_unique<TBitNot>(type, std::move(operand));
      if (c == TClass::Bool || c == TClass::Null) {
        // A literal null is coerced to Boolean first; TNot reads it as false and gives true.
        return std::make_unique<TNot>(Coerce(std::move(operand), kBoolean));
      }
      break;
    case TOp::Neg:
      if (c == TClass::Int) return std::make_unique<TNegInt>(type, std::move(operand));
      // Date-times cannot be negated and end in the exception below, whereas a leading plus
      // accepts them.
      if (c == TClass::Float && XIRBaseType(type) != kDateTime) {
        return std::make_unique<TNegFloat>(type, std::move(operand));
      }
      if (c == TClass::Null) return operand;
      break;
    case TOp::Plus:
      if (c == TClass::Int || c == TClass::Float || c == TClass::Null) return operand;
      break;
    default:
      break;
  }
  throw EXIRError("运算符的操作数类型不匹配", 0);
}

// A constant list is turned into a set once, here, so rows do not evaluate it again. Which set it
// is depends on the operand's class and on the items.
TExprPtr MakeIn(TExprPtr left, TExprPtr list) {
  if (list->Class() != TClass::List && list->Class() != TClass::Null) {
    throw EXIRError("in 的右边必须是列表", 0);
  }
  const TValue* constant = list->ConstValue();
  TClass a = left->Class();
  if (constant && (constant->State != TState::Ok || !constant->List)) {
    return MakeConst(TValue::Bool(false));
  }
  if (constant &&
      (a == TClass::Int || a == TClass::Bool || a == TClass::Float || a == TClass::Str)) {
    const TList& items = *constant->List;
    if (a == TClass::Str) {
      std::vector<std::string> texts;
      for (const TValue& item : items) {
        // For a text operand the items are compared as text, whatever their type. Nulls are left
        // out, as they match nothing.
        if (item.State == TState::Ok) texts.push_back(TextOf(item));
      }
      return std::make_unique<TInStrSet>(std::move(left), std::move(texts));
    }
    // Numbers: an integer set when every item is a whole number, else floats.
    bool whole = a != TClass::Float;
    std::vector<double> numbers;
    // Works on a copy of the item, because ConvertTo changes its argument in place.
    for (TValue item : items) {
      if (item.State != TState::Ok) continue;
      ConvertTo(item, kFloat);
      if (item.State != TState::Ok) continue;  // a text that is no number never matches
      numbers.push_back(item.F);
      // One fraction is enough to choose floats: the items 1 and 2.5 give a float set of 1.0 and
      // 2.5. The bound keeps the cast to 64 bits below in range.
      if (item.F != std::floor(item.F) || std::fabs(item.F) >= 9.2e18) whole = false;
    }
    if (whole) {
      std::vector<std::int64_t> ints;
      for (double n : numbers) ints.push_back(static_cast<std::int64_t>(n));
      return std::make_unique<TInIntSet>(Coerce(std::move(left), kInt64), std::move(ints));
    }
    return std::make_unique<TInFloatSet>(Coerce(std::move(left), kFloat), std::move(numbers));
  }
  // Lists that are not constant, and operands of other classes such as a literal null, are
  // compared item by item at evaluation.
  return std::make_unique<TInList>(std::move(left), std::move(list));
}

}  // namespace zeb::xir
