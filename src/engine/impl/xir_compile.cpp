/*
 * Turns a syntax tree into nodes that can be evaluated, and holds the registries of data types and
 * functions that this draws on. Compilation goes bottom up: children are compiled first, their
 * types select the operator or the function overload, and the chosen type is written back to the
 * tree node. Names go to the binder of the environment, calls to the function centre and then to
 * an optional resolver. Nodes for callback variables and custom calls keep references into the
 * tree, so the tree must outlive the compiled expression. A second, lenient pass fills in types
 * without building nodes.
 */
#include "engine/impl/xir_compile.h"

#include "base/format.h"
#include "base/str_utils.h"

namespace zeb::xir {

// ---- type centre
// -------------------------------------------------------------------------------------

int TTypeCenter::Compatibility(int valueType, int paramType) const {
  int v = XIRBaseType(valueType), p = XIRBaseType(paramType);
  if (p == kUnknown || v == p) return 1;
  // A null fits a parameter of another type, but only as a conversion, so an overload that fits
  // directly still wins.
  if (v == kNull) return 2;
  if (v == kNullList) return XIRIsListType(p) ? 2 : 0;
  TClass cv = ClassOf(v), cp = ClassOf(p);
  if (cv == TClass::List && cp == TClass::List) {
    // Lists are compared by their items, and a fit is lowered to 2. With integer items against
    // float items the inner call gives 2 and the lists are compatible; the other way round it
    // gives 0.
    return Compatibility(ItemTypeOf(v), ItemTypeOf(p)) ? 2 : 0;
  }
  bool numV = cv == TClass::Int || cv == TClass::Float;
  bool numP = cp == TClass::Int || cp == TClass::Float;
  if (numV && numP) {
    // Integers widen to floats and date-times; floats and date-times convert into each other.
    if (cv == TClass::Int) return 2;
    if (cp == TClass::Float) return 2;
    // What remains is a float or date-time value for an integer parameter, which is refused rather
    // than cut down.
    return 0;
  }
  return 0;
}

void TTypeCenter::RegisterDataFactory(std::shared_ptr<IXIRDataFactory> factory) {
  if (!factory) return;
  std::lock_guard lock(FLock);
  FFactories.push_back(std::move(factory));
}

// Factories are asked in order of registration and before the built-in types, so the first one
// that supports a type decides its holder, even for a built-in type. The result may be null, and
// callers in this code bring their own fallback.
std::shared_ptr<IXIRData> TTypeCenter::CreateData(int type) const {
  {
    // The lock is held while factory code runs and std::mutex is not recursive, so a factory must
    // not call back into this centre from SupportsType or CreateData.
    std::lock_guard lock(FLock);
    for (auto& factory : FFactories) {
      if (factory->SupportsType(type)) return factory->CreateData();
    }
  }
  return CreateBuiltinData(type);
}

bool TTypeCenter::PropagatesNull(const IXIRFunction& function) const {
  if (auto* builtin = dynamic_cast<const TBuiltinFunction*>(&function)) {
    return builtin->PropagatesNull();
  }
  // Functions of other kinds carry no such flag and are taken to give null for null arguments.
  return true;
}

// ---- function centre
// ---------------------------------------------------------------------------------

void TFunctionCenter::RegisterFunction(std::shared_ptr<IXIRFunction> function) {
  if (!function) return;
  // The type centre is set before the function enters the list, so a lookup from another thread
  // does not meet it half prepared. A centre the function already has is kept.
  if (!function->GetTypeCenter()) function->SetTypeCenter(FTypes.lock());
  std::lock_guard lock(FLock);
  FFunctions.push_back(std::move(function));
}

// Matches by object identity, not by name, so other overloads of the same name stay. Compiled
// calls hold their own shared pointer and go on working after the removal.
void TFunctionCenter::UnregisterFunction(const IXIRFunction& function) {
  std::lock_guard lock(FLock);
  for (auto it = FFunctions.begin(); it != FFunctions.end(); ++it) {
    if (it->get() == &function) {
      FFunctions.erase(it);
      return;
    }
  }
}

int TFunctionCenter::Count() const {
  std::lock_guard lock(FLock);
  return static_cast<int>(FFunctions.size());
}

std::shared_ptr<IXIRFunction> TFunctionCenter::Item(int index) const {
  std::lock_guard lock(FLock);
  if (index < 0 || index >= static_cast<int>(FFunctions.size())) {
    throw EXIRError("下标访问越界", 0);
  }
  return FFunctions[index];
}

// Returns the overloads in order of registration, which Resolve relies on to settle ties. The
// result is a copy of shared pointers, so callers can run the functions after the lock is released
// and a removal in between does not destroy them.
std::vector<std::shared_ptr<IXIRFunction>> TFunctionCenter::Find(std::string_view name) const {
  std::vector<std::shared_ptr<IXIRFunction>> found;
  std::lock_guard lock(FLock);
  for (auto& function : FFunctions) {
    if (base::SameText(function->GetName(), name)) found.push_back(function);
  }
  return found;
}

bool TFunctionCenter::Exists(std::string_view name) const {
  return !Find(name).empty();
}

int TBuiltinFunction::ResultFor(const std::vector<int>& types) const {
  int count = static_cast<int>(types.size());
  // A negative FMaxArgs means no upper limit. With a minimum of 1 and a maximum of -1, no
  // arguments give 0 while five arguments go on to the type check in FResult.
  if (count < FMinArgs || (FMaxArgs >= 0 && count > FMaxArgs)) return 0;
  return FResult(types);
}

// ---- callback variables and custom calls
// -------------------------------------------------------------

namespace {

// Reads an identifier through the runner of the evaluation context. Integer, float, boolean and
// string types have direct readers; the remaining types go through Eval. It refers to the tree
// node instead of copying it, because the runner passes that node on to the value callback.
class TCallbackVariable : public TExpr {
 public:
  TCallbackVariable(TAst& ident, std::shared_ptr<TTypeCenter> types)
      : TExpr(ident.FType, !IsScalar(ident.FType)), FIdent(ident), FTypes(std::move(types)) {}
  // Scalars are read straight from a value of the node's type.
  std::int64_t Int(const TCtx& ctx, TState& st) const override {
    TXIRValue holder(FType);
    if (!Ask(ctx, holder, st)) return 0;
    return holder.RawInt();
  }
  double Float(const TCtx& ctx, TState& st) const override {
    TXIRValue holder(FType);
    if (!Ask(ctx, holder, st)) return 0;
    return holder.RawFloat();
  }
  bool Bool(const TCtx& ctx, TState& st) const override {
    TXIRValue holder(FType);
    if (!Ask(ctx, holder, st)) return false;
    return holder.RawInt() != 0;
  }
  std::string_view Str(const TCtx& ctx, std::string& buffer, TState& st) const override {
    TXIRValue holder(FType);
    if (!Ask(ctx, holder, st)) return {};
    // The holder dies on return, so the text is put into the caller's buffer and the view points
    // there. The view is good only as long as that buffer is left alone.
    buffer = holder.RawText();
    return buffer;
  }
  void Eval(const TCtx& ctx, TValue& out) const override {
    if (!FGeneric) return TExpr::Eval(ctx, out);
    if (!ctx.Runner) {
      out.SetNull(FType);
      return;
    }
    if (ClassOf(FType) == TClass::Other) {
      // Types of class Other have no built-in form here, so their holder must come from the type
      // centre. If none can be made, the variable reads as null and the callback is not asked.
      std::shared_ptr<IXIRData> holder = FTypes->CreateData(FType);
      if (!holder) {
        out.SetNull(FType);
        return;
      }
      ctx.Runner->GetValue(FIdent, *holder);
      out = TValue();
      out.Type = FType;
      // Invalid is tested before null, so a holder that reports both counts as invalid. The state
      // must be read before the holder is moved into out.Data.
      out.State = holder->GetIsInvalid() ? TState::Invalid
                                         : (holder->GetIsNull() ? TState::Null : TState::Ok);
      out.Data = std::move(holder);
      return;
    }
    if (ClassOf(FType) == TClass::List) {
      TXIRListValue holder(FType);
      ctx.Runner->GetValue(FIdent, holder);
      out = holder.Value();
    } else {
      TXIRValue holder(FType);
      ctx.Runner->GetValue(FIdent, holder);
      out = holder.Value();
    }
    // The holder may come back with another type than the one compiled for. Parent nodes were
    // chosen for FType, so the value is brought back to it.
    if (out.Type != FType) ConvertTo(out, FType);
  }
  bool RowFree() const override { return true; }

 private:
  static bool IsScalar(int type) {
    TClass c = ClassOf(type);
    return c == TClass::Int || c == TClass::Float || c == TClass::Bool || c == TClass::Str;
  }
  // Fetches the value and merges its state into st, returning true only for a usable value.
  // Without a runner the variable is null.
  bool Ask(const TCtx& ctx, TXIRValue& holder, TState& st) const {
    if (ctx.Runner) ctx.Runner->GetValue(FIdent, holder);
    TState state = ctx.Runner ? holder.State() : TState::Null;
    if (state == TState::Ok) return true;
    // Invalid outranks null: starting from Ok, a null and then an invalid operand end as Invalid,
    // and so do the same two in reverse order. A good value leaves st as it was.
    if (state == TState::Invalid || st == TState::Ok) st = state;
    return false;
  }

  TAst& FIdent;
  std::shared_ptr<TTypeCenter> FTypes;
};

// Arguments as a custom function sees them: types while checking, values while evaluating.
class TCallArgs : public IXIRArguments {
 public:
  // This form serves CheckParams: types and nodes can be read, but Value raises an error. Both
  // forms keep references to the vectors, which must outlive the object.
  TCallArgs(const std::vector<int>& types, const std::vector<TAst*>& nodes)
      : FTypes(types), FNodes(nodes) {}
  TCallArgs(const std::vector<int>& types, const std::vector<TAst*>& nodes,
            const std::vector<TExprPtr>* exprs, const TCtx* ctx, TTypeCenter* center)
      : FTypes(types), FNodes(nodes), FExprs(exprs), FCtx(ctx), FCenter(center) {
    FValues.resize(types.size());
  }
  int Count() const override { return static_cast<int>(FTypes.size()); }
  int DataType(int index) const override {
    Check(index);
    return FTypes[index];
  }
  IXIRNode* Node(int index) const override {
    Check(index);
    return &FNodes[index]->Face();
  }
  // Evaluates an argument on first request and keeps the result. An argument the function does not
  // ask for is not evaluated, and one it asks for twice is evaluated once.
  IXIRData& Value(int index) override {
    Check(index);
    // Must stay ahead of the access to FValues, which the type-only constructor leaves empty.
    if (!FExprs) throw EXIRError("参数只在求值时可用", 0);
    if (!FValues[index]) {
      TValue v;
      (*FExprs)[index]->Eval(*FCtx, v);
      if (v.Data && ClassOf(v.Type) == TClass::Other) {
        // An object value is handed over as it is, shared and not copied.
        FValues[index] = v.Data;
      } else {
        // Built-in holders are tried first here, then the type centre, and at last a holder of
        // null type, so the function gets an object in each case.
        std::shared_ptr<IXIRData> data = CreateBuiltinData(v.Type);
        if (!data) data = FCenter->CreateData(v.Type);
        if (!data) data = std::make_shared<TXIRValue>(kNull);
        ToData(v, *data);
        FValues[index] = std::move(data);
      }
    }
    return *FValues[index];
  }

 private:
  void Check(int index) const {
    if (index < 0 || index >= Count()) throw EXIRError("下标访问越界", 0);
  }
  const std::vector<int>& FTypes;
  const std::vector<TAst*>& FNodes;
  const std::vector<TExprPtr>* FExprs = nullptr;
  const TCtx* FCtx = nullptr;
  TTypeCenter* FCenter = nullptr;
  std::vector<std::shared_ptr<IXIRData>> FValues;
};

// Calls a custom function with lazily evaluated arguments. It owns the argument expressions, while
// FNodes holds plain pointers into the syntax tree.
class TCustomCall : public TExpr {
 public:
  TCustomCall(int type, std::shared_ptr<IXIRCustomFunction> function, std::vector<TExprPtr> args,
              std::vector<int> types, std::vector<TAst*> nodes, std::shared_ptr<TTypeCenter> center)
      : TExpr(type, true),
        FFunction(std::move(function)),
        FArgs(std::move(args)),
        FTypes(std::move(types)),
        FNodes(std::move(nodes)),
        FCenter(std::move(center)) {}
  void Eval(const TCtx& ctx, TValue& out) const override {
    std::shared_ptr<IXIRData> result = FCenter->CreateData(FType);
    if (!result) result = std::make_shared<TXIRValue>(FType);
    // Made anew for each evaluation, so cached argument values do not carry over to the next one.
    TCallArgs args(FTypes, FNodes, &FArgs, &ctx, FCenter.get());
    FFunction->Evaluate(args, *result);
    if (ClassOf(FType) == TClass::Other) {
      out = TValue();
      out.Type = FType;
      out.State = result->GetIsInvalid() ? TState::Invalid
                                         : (result->GetIsNull() ? TState::Null : TState::Ok);
      out.Data = std::move(result);
      return;
    }
    out = FromData(*result);
    // The function may have left a value of another type in the holder; parents rely on the type
    // fixed at compile time.
    if (out.Type != FType) ConvertTo(out, FType);
  }

 private:
  std::shared_ptr<IXIRCustomFunction> FFunction;
  std::vector<TExprPtr> FArgs;
  std::vector<int> FTypes;
  std::vector<TAst*> FNodes;
  std::shared_ptr<TTypeCenter> FCenter;
};

// A declaration-only function: its calls evaluate to null.
class TNullCall : public TExpr {
 public:
  explicit TNullCall(int type) : TExpr(type, true) {}
  void Eval(const TCtx&, TValue& out) const override { out.SetNull(FType); }
};

class TListExpr : public TExpr {
 public:
  TListExpr(int type, std::vector<TExprPtr> items) : TExpr(type, true), FItems(std::move(items)) {}
  void Eval(const TCtx& ctx, TValue& out) const override {
    out = TValue();
    out.Type = FType;
    out.State = TState::Ok;
    // A new list for each evaluation, so a result still held from an earlier one is not changed.
    out.List = std::make_shared<TList>();
    for (auto& item : FItems) {
      TValue v;
      item->Eval(ctx, v);
      // The item type is settled only after all items are compiled, so single items may still
      // differ from it. In a list typed as float, an integer item is converted here.
      if (v.Type != ItemTypeOf(FType)) ConvertTo(v, ItemTypeOf(FType));
      out.List->push_back(std::move(v));
    }
  }
  bool RowFree() const override {
    for (auto& item : FItems) {
      if (!item->RowFree()) return false;
    }
    return true;
  }

 private:
  std::vector<TExprPtr> FItems;
};

// ---- the compiler ----

class TCompiler {
 public:
  explicit TCompiler(TCompileEnv& env) : FEnv(env) {}

  // Compiles the children first, records the resulting type in the node and returns the node that
  // computes it. Parentheses leave no node of their own, only their type.
  TExprPtr Compile(TAst& node) {
    switch (node.FKind) {
      case kXIRConstantNode:
        node.FType = node.FValue.Type;
        return MakeConst(node.FValue);
      case kXIRIdentifierNode:
        return Identifier(node);
      case kXIRParenNode: {
        TExprPtr inner = Compile(*node.Kid(0));
        node.FType = inner->Type();
        return inner;
      }
      case kXIRPrefixNode: {
        TExprPtr operand = Compile(*node.Kid(0));
        // Must be read before the operand is moved into MakeUnary.
        bool constant = operand->ConstValue() != nullptr;
        TExprPtr result;
        try {
          result = MakeUnary(node.FOperator->Op(), std::move(operand));
        } catch (const EXIRError& e) {
          RaiseAt(base::Format("运算符[%s]的操作数类型不匹配", {node.FText}), node.FPos);
        }
        node.FType = result->Type();
        // Folding works from the inside out: when two constants are combined and the result is
        // combined with a third, the inner operator has already become a constant, so the outer
        // one folds too.
        return constant ? Fold(std::move(result)) : std::move(result);
      }
      case kXIRBinaryNode: {
        TExprPtr left = Compile(*node.Kid(0));
        TExprPtr right = Compile(*node.Kid(1));
        bool constant = left->ConstValue() && right->ConstValue();
        TExprPtr result;
        try {
          result = MakeBinary(node.FOperator->Op(), std::move(left), std::move(right));
        } catch (const EXIRError& e) {
          std::string message = base::Format("运算符[%s]的操作数类型不匹配", {node.FText});
          // For In the message raised by MakeBinary is kept instead of the general one about
          // operand types.
          if (node.FOperator->Op() == TOp::In) message = e.Message();
          RaiseAt(message, node.FPos);
        }
        node.FType = result->Type();
        return constant ? Fold(std::move(result)) : std::move(result);
      }
      case kXIRListNode: {
        std::vector<TExprPtr> items;
        // Starting from null lets the first item set the type, and each further item may widen it.
        // An empty list keeps null as its item type.
        int itemType = kNull;
        for (auto& kid : node.FKids) {
          items.push_back(Compile(*kid));
          int common = CommonType(itemType, items.back()->Type());
          if (common == 0) RaiseAt("列表项的类型不一致", kid->FPos);
          itemType = common;
        }
        node.FType = ListTypeOf(itemType);
        return std::make_unique<TListExpr>(node.FType, std::move(items));
      }
      case kXIRFunctionNode:
        return Function(node);
      default:
        RaiseAt("无法识别的表达式", node.FPos);
    }
  }

  void TypeLenient(TAst& node) {
    // Runs outside the try block, and each child catches its own errors, so one bad name does not
    // keep its siblings or parents from being typed.
    for (auto& kid : node.FKids) TypeLenient(*kid);
    try {
      switch (node.FKind) {
        case kXIRConstantNode:
          node.FType = node.FValue.Type;
          break;
        case kXIRIdentifierNode:
          if (FEnv.Binder) FEnv.Binder->Type(node);
          break;
        case kXIRParenNode:
          node.FType = node.Kid(0)->FType;
          break;
        case kXIRPrefixNode:
          // Not over kInteger stays kInteger and over other types gives kBoolean. Other prefix
          // operators keep the type of their operand.
          node.FType = node.FOperator->Op() == TOp::Not && node.Kid(0)->FType != kInteger
                           ? kBoolean
                           : node.Kid(0)->FType;
          break;
        case kXIRBinaryNode:
          node.FType =
              BinaryResultType(node.FOperator->Op(), node.Kid(0)->FType, node.Kid(1)->FType);
          break;
        case kXIRFunctionNode: {
          std::vector<int> types;
          std::vector<TAst*> nodes;
          for (auto& kid : node.FKids) {
            types.push_back(kid->FType);
            nodes.push_back(kid.get());
          }
          int result = 0;
          // Non-strict, so declaration-only functions are accepted here whatever the environment
          // allows. If nothing matches, the error leaves both FFunction and FType as they were.
          node.FFunction = Resolve(node, types, nodes, result, false);
          node.FType = result;
          break;
        }
        default:
          break;
      }
    } catch (const base::Exception&) {
      // Parse keeps going: the node stays untyped.
    }
  }

 private:
  TExprPtr Identifier(TAst& node) {
    if (!FEnv.Binder) RaiseAt(base::Format("未知的标识符[%s]", {node.FText}), node.FPos);
    try {
      FEnv.Binder->Type(node);
      if (node.FType == kUnknown) {
        RaiseAt(base::Format("未知的标识符[%s]", {node.FText}), node.FPos);
      }
      return FEnv.Binder->Bind(node);
    } catch (const EXIRError& e) {
      // A position above 0 means the error already points at its place. Errors raised by a binder
      // without one get the position of the identifier.
      if (e.Position() > 0) throw;
      RaiseAt(e.Message(), node.FPos);
    }
  }

  // An operator over constants is a constant.
  TExprPtr Fold(TExprPtr expr) {
    if (expr->ConstValue()) return expr;
    TValue value;
    // An empty context is enough, since the operands are constants and ask no runner.
    TCtx ctx;
    expr->Eval(ctx, value);
    return MakeConst(std::move(value));
  }
  // Picks the function for a call by its name and argument types. Strict mode, used when nodes are
  // built, also refuses declaration-only functions unless the environment allows them.
  std::shared_ptr<IXIRFunction> Resolve(TAst& node, const std::vector<int>& types,
                                        const std::vector<TAst*>& nodes, int& resultType,
                                        bool strict) {
    auto candidates = FEnv.Functions->Find(node.FText);
    // The resolver is asked only when the name is not registered at all. If the name exists but
    // its arguments do not fit, the call fails without asking it.
    if (candidates.empty() && FEnv.OnFunction) {
      if (auto function = FEnv.OnFunction(node.FText, FEnv.ResolverData)) {
        if (!function->GetTypeCenter()) function->SetTypeCenter(FEnv.Types);
        candidates.push_back(std::move(function));
      }
    }
    if (candidates.empty()) {
      RaiseAt(base::Format("未知的函数[%s]", {node.FText}), node.FPos);
    }
    std::shared_ptr<IXIRFunction> best;
    int bestResult = 0;
    for (auto& function : candidates) {
      int score = 0, result = 0;
      if (auto* builtin = dynamic_cast<TBuiltinFunction*>(function.get())) {
        result = builtin->ResultFor(types);
        score = result ? 1 : 0;
      } else if (auto* custom = dynamic_cast<IXIRCustomFunction*>(function.get())) {
        TCallArgs args(types, nodes);
        score = custom->CheckParams(args);
        result = function->GetResultType();
      }
      // The first score of 1 ends the search; otherwise the first 2 is used. Scores of 2, 0, 2, 1
      // select the fourth function, and 2, 0, 2 the first. Built-ins score 1 or 0, so one that
      // applies wins at once.
      if (score == 1) {
        best = function;
        bestResult = result;
        break;
      }
      if (score == 2 && !best) {
        best = function;
        bestResult = result;
      }
    }
    if (!best) RaiseAt(base::Format("函数[%s]的参数不匹配", {node.FText}), node.FPos);
    if (strict && best->IsDeclarationOnly() && !FEnv.DeclarationsAllowed) {
      RaiseAt(base::Format("函数[%s]只能用于语法检查", {node.FText}), node.FPos);
    }
    resultType = bestResult;
    return best;
  }

  TExprPtr Function(TAst& node) {
    std::vector<TExprPtr> args;
    std::vector<int> types;
    std::vector<TAst*> nodes;
    for (auto& kid : node.FKids) {
      // Arguments come first because the overload is chosen by their compiled types.
      args.push_back(Compile(*kid));
      types.push_back(args.back()->Type());
      nodes.push_back(kid.get());
    }
    int resultType = 0;
    node.FFunction = Resolve(node, types, nodes, resultType, true);
    node.FType = resultType;
    if (auto* builtin = dynamic_cast<TBuiltinFunction*>(node.FFunction.get())) {
      try {
        return builtin->Make(args, resultType);
      } catch (const EXIRError& e) {
        if (e.Position() > 0) throw;
        RaiseAt(e.Message(), node.FPos);
      }
    }
    // The arguments have been compiled and checked by now, but they are dropped and not evaluated.
    if (node.FFunction->IsDeclarationOnly()) return std::make_unique<TNullCall>(resultType);
    auto custom = std::dynamic_pointer_cast<IXIRCustomFunction>(node.FFunction);
    if (!custom) RaiseAt(base::Format("方法[%s]未实现", {node.FText}), node.FPos);
    return std::make_unique<TCustomCall>(resultType, std::move(custom), std::move(args),
                                         std::move(types), std::move(nodes), FEnv.Types);
  }

  TCompileEnv& FEnv;
};

}  // namespace

TExprPtr CompileAst(TAst& root, TCompileEnv& env) {
  TCompiler compiler(env);
  return compiler.Compile(root);
}

void TypeAstLenient(TAst& root, TCompileEnv& env) {
  TCompiler compiler(env);
  compiler.TypeLenient(root);
}

// The identifier must be typed before this call: the constructor copies FType and decides by it
// between the scalar readers and Eval.
TExprPtr MakeCallbackVariable(TAst& ident, std::shared_ptr<TTypeCenter> types) {
  return std::make_unique<TCallbackVariable>(ident, std::move(types));
}

}  // namespace zeb::xir
