/*
 * Provides the engine object and the parser that callers use to compile, inspect and evaluate one
 * expression at a time. Compile or Parse first clears the old state, then builds the tree; only
 * Compile also builds the executable expression that Evaluate needs. During evaluation the parser
 * passes itself as the runner, so identifiers come back to it and are answered by the value
 * callback. Parsers share ownership of their engine, whose type and function centres serve each
 * compilation. One shared engine also serves callers that bring their own binder.
 */
#include "engine/impl/xir_engine.h"

#include "base/format.h"

namespace zeb::xir {

namespace {

// Identifiers of a free text: typed by the caller's type callback, valued by its value
// callback during Evaluate.
class TCallbackBinder : public TBinder {
 public:
  // Keeps a reference to the callback, so the binder must not outlive it. The parser uses it only
  // within one Compile or Parse, and the variables built by Bind do not refer back to the binder.
  TCallbackBinder(const TXIRTypeCallback& onType, std::shared_ptr<TTypeCenter> types)
      : FOnType(onType), FTypes(std::move(types)) {}
  void Type(TAst& ident) override {
    if (!FOnType) return;
    int type = ident.FType;
    FOnType(dynamic_cast<IXIRIdentifierNode&>(ident.Face()), type);
    // A callback that leaves the type unknown does not erase a type the node already has. In a
    // strict compilation, a node still unknown after this is reported as an unknown identifier.
    if (type != kUnknown) ident.FType = type;
  }
  TExprPtr Bind(TAst& ident) override { return MakeCallbackVariable(ident, FTypes); }

 private:
  const TXIRTypeCallback& FOnType;
  std::shared_ptr<TTypeCenter> FTypes;
};

// The runner base is private, so GetValue is reached through the evaluation context and is not
// offered to users of the parser.
class TXIRParser : public IXIRParser, private TRunner {
 public:
  explicit TXIRParser(std::shared_ptr<TXIREngine> engine) : FEngine(std::move(engine)) {}

  // Takes effect at the next Compile, Parse or Tokenize; an expression already compiled is not
  // read again.
  void SetFieldBrackets(char open, char close) override {
    FBrackets.Open1 = open;
    FBrackets.Close1 = close;
  }
  void SetFieldBrackets2(char open, char close) override {
    FBrackets.Open2 = open;
    FBrackets.Close2 = close;
  }

  void Compile(const std::string& text, const TXIRCompileOptions& options) override {
    Reset();
    try {
      FRoot = ParseText(text, FBrackets);
      TCallbackBinder binder(options.OnType, FEngine->Types());
      TCompileEnv env = FEngine->Env(&binder);
      env.OnFunction = options.OnFunction;
      env.ResolverData = options.ResolverData;
      FExpr = CompileAst(*FRoot, env);
      FText = text;
      FResultType = FExpr->Type();
    } catch (...) {
      // A failure leaves the parser empty rather than half built, so a later Evaluate reports that
      // nothing is compiled.
      Reset();
      throw;
    }
  }

  // Builds and types the tree but no executable expression, so Evaluate raises an error
  // afterwards. Syntax errors still reach the caller, while unknown names and functions only leave
  // their nodes untyped.
  void Parse(const std::string& text, const TXIRTypeCallback& onType) override {
    Reset();
    FRoot = ParseText(text, FBrackets);
    TCallbackBinder binder(onType, FEngine->Types());
    TCompileEnv env = FEngine->Env(&binder);
    TypeAstLenient(*FRoot, env);
    FText = text;
    FResultType = FRoot->FType;
  }

  const std::string& Text() const override { return FText; }
  void SetValueCallback(TXIRValueCallback callback) override { FOnValue = std::move(callback); }

  void Evaluate() override {
    if (!FExpr) throw EXIRError("表达式没有编译", 0);
    TCtx ctx;
    ctx.Runner = this;
    EnsureResult();
    // Scalars go straight into the result value.
    if (auto* own = dynamic_cast<TXIRValue*>(FResult.get());
        own && own->GetDataType() == FResultType) {
      // Starts as Ok and is lowered by the nodes that meet null or invalid values.
      TState st = TState::Ok;
      switch (ClassOf(FResultType)) {
        case TClass::Int: {
          std::int64_t i = FExpr->Int(ctx, st);
          own->SetTyped(st, i, 0, {});
          return;
        }
        case TClass::Float: {
          double f = FExpr->Float(ctx, st);
          own->SetTyped(st, 0, f, {});
          return;
        }
        case TClass::Bool: {
          bool b = FExpr->Bool(ctx, st);
          own->SetTyped(st, b ? 1 : 0, 0, {});
          return;
        }
        case TClass::Str: {
          // Must live until SetTyped has run, because the returned view may point into it.
          std::string buffer;
          std::string_view text = FExpr->Str(ctx, buffer, st);
          own->SetTyped(st, 0, 0, text);
          return;
        }
        default:
          break;
      }
    }
    TValue value;
    FExpr->Eval(ctx, value);
    if (ClassOf(FResultType) == TClass::Other && value.Data) {
      // The object itself becomes the result, so the earlier holder is replaced and not
      // overwritten.
      FResult = value.Data;
      return;
    }
    EnsureResult();
    ToData(value, *FResult);
  }

  std::shared_ptr<IXIRData> Result() const override {
    // Makes the holder on demand, so a result object exists even before the first Evaluate.
    const_cast<TXIRParser*>(this)->EnsureResult();
    return FResult;
  }
  int ResultType() const override { return FResultType; }
  // The pointer belongs to the parser's tree and ends with the next Compile or Parse.
  IXIRNode* Root() const override { return FRoot ? &FRoot->Face() : nullptr; }
  std::string Print(const TXIRPrintCallback& callback) override {
    return FRoot ? PrintAst(*FRoot, callback) : std::string();
  }
  void WalkNodes(const std::function<void(IXIRNode&)>& visitor) const override {
    if (FRoot) Walk(*FRoot, visitor);
  }
  std::vector<TXIRToken> Tokenize(const std::string& text) const override {
    return TokenizeText(text, FBrackets);
  }

 private:
  void GetValue(TAst& ident, IXIRData& value) override {
    // Without a callback the holder stays as the asking node made it.
    if (!FOnValue) return;
    // Asked for every name at every evaluation: an identifier node names its face itself.
    IXIRIdentifierNode* node = ident.IdentifierFace();
    FOnValue(node ? *node : dynamic_cast<IXIRIdentifierNode&>(ident.Face()), value);
  }
  // Visits a node before its children, and the children from left to right.
  static void Walk(TAst& node, const std::function<void(IXIRNode&)>& visitor) {
    visitor(node.Face());
    for (auto& kid : node.FKids) Walk(*kid, visitor);
  }
  void EnsureResult() {
    if (!FResult) FResult = FEngine->Types()->CreateData(FResultType);
    // Used when neither a factory nor the built-in types offer a holder for the result type.
    if (!FResult) FResult = std::make_shared<TXIRValue>(FResultType);
  }
  // The expression goes before the tree because its nodes refer to tree nodes. Brackets and the
  // value callback are settings and stay.
  void Reset() {
    FExpr.reset();
    FRoot.reset();
    FResult.reset();
    FText.clear();
    FResultType = kUnknown;
  }

  std::shared_ptr<TXIREngine> FEngine;
  TBrackets FBrackets;
  std::string FText;
  // Declared before FExpr, so that on destruction the expression is released first.
  std::unique_ptr<TAst> FRoot;
  TExprPtr FExpr;
  int FResultType = kUnknown;
  TXIRValueCallback FOnValue;
  std::shared_ptr<IXIRData> FResult;
};

}  // namespace

std::shared_ptr<TXIREngine> TXIREngine::Create() {
  // The constructor is private, which rules out make_shared and leaves this function as the way in
  // for users of the class.
  std::shared_ptr<TXIREngine> engine(new TXIREngine());
  engine->FTypes = std::make_shared<TTypeCenter>();
  // The function centre holds the type centre only weakly and gives it to functions as they
  // register, so the type centre must exist before the built-ins are added.
  engine->FFunctions = std::make_shared<TFunctionCenter>(engine->FTypes);
  // Built-ins come first in the list, so a custom function of the same name is considered only for
  // calls whose argument types the built-in does not accept.
  RegisterBuiltins(*engine->FFunctions);
  return engine;
}

std::shared_ptr<IXIRParser> TXIREngine::CreateParser() {
  return std::make_shared<TXIRParser>(shared_from_this());
}

TCompileEnv TXIREngine::Env(TBinder* binder) const {
  TCompileEnv env;
  env.Types = FTypes;
  env.Functions = FFunctions;
  // A copy of the option at this moment; switching it later affects the next compilation, not one
  // already set up.
  env.DeclarationsAllowed = FOption;
  env.Binder = binder;
  return env;
}

std::shared_ptr<TXIREngine> SharedEngine() {
  // The language makes this initialisation safe across threads and repeats it at the next call if
  // Create throws.
  static const std::shared_ptr<TXIREngine> engine = TXIREngine::Create();
  return engine;
}

TExprPtr CompileWith(std::string_view text, TBinder& binder, std::unique_ptr<TAst>& tree) {
  TBrackets brackets;
  brackets.Open1 = '[';
  brackets.Close1 = ']';
  brackets.Open2 = '{';
  brackets.Close2 = '}';
  // The tree goes to the caller, who must keep it at least as long as the returned expression. It
  // is stored before compiling, so after a type error it holds the parsed tree.
  tree = ParseText(text, brackets);
  TCompileEnv env = SharedEngine()->Env(&binder);
  return CompileAst(*tree, env);
}

}  // namespace zeb::xir
