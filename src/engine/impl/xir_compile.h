#pragma once

// From syntax tree to compiled nodes: identifiers through a binder, functions through the
// function centre (built-ins compile to native nodes, custom functions to calls through
// IXIRCustomFunction), operators through MakeBinary/MakeUnary.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/impl/xir_ast.h"
#include "engine/impl/xir_expr.h"
#include "engine/xir.h"

namespace zeb::xir {

class TTypeCenter;
class TFunctionCenter;

// Resolves the names of one kind of text (callback variables, fields of a table).
class TBinder {
 public:
  virtual ~TBinder() = default;
  // Sets the identifier's type (FType, and FCode when wanted); raises EXIRError when the
  // name cannot be resolved. A type of 0 left here makes compilation fail.
  virtual void Type(TAst& ident) = 0;
  // The node that reads the (typed) identifier.
  virtual TExprPtr Bind(TAst& ident) = 0;
};

struct TCompileEnv {
  std::shared_ptr<TTypeCenter> Types;
  std::shared_ptr<TFunctionCenter> Functions;
  bool DeclarationsAllowed = false;
  TBinder* Binder = nullptr;
  TXIRFunctionResolver OnFunction;
  void* ResolverData = nullptr;
};

// Types the whole tree and builds its nodes; raises EXIRError with the position of the
// node at fault.
TExprPtr CompileAst(TAst& root, TCompileEnv& env);
// Types what can be typed and never fails on names, functions or types (Parse).
void TypeAstLenient(TAst& root, TCompileEnv& env);

// A built-in function: typed on its argument types, compiled to native nodes.
class TBuiltinFunction : public IXIRFunction {
 public:
  using TResultFn = int (*)(const std::vector<int>& types);
  using TMakeFn = TExprPtr (*)(std::vector<TExprPtr>& args, int resultType);
  TBuiltinFunction(std::string name, int minArgs, int maxArgs, TResultFn result, TMakeFn make,
                   bool propagatesNull = true)
      : FName(std::move(name)),
        FMinArgs(minArgs),
        FMaxArgs(maxArgs),
        FResult(result),
        FMake(make),
        FPropagatesNull(propagatesNull) {}

  std::string GetName() const override { return FName; }
  std::string GetCategory() const override { return "系统函数"; }
  std::string GetDescription() const override { return {}; }
  int GetKindCode() const override { return 1; }
  int GetParamCode() const override { return FMaxArgs < 0 ? 255 : FMaxArgs; }
  int GetResultType() const override { return 0; }
  int GetExtraCode() const override { return 0; }
  std::shared_ptr<IXIRDataTypeCenter> GetTypeCenter() const override { return FTypes.lock(); }
  void SetTypeCenter(std::shared_ptr<IXIRDataTypeCenter> center) override { FTypes = center; }
  bool IsDeclarationOnly() const override { return false; }

  // The result type for those argument types, 0 when the call does not apply.
  int ResultFor(const std::vector<int>& types) const;
  TExprPtr Make(std::vector<TExprPtr>& args, int resultType) const {
    return FMake(args, resultType);
  }
  bool PropagatesNull() const { return FPropagatesNull; }

 private:
  std::string FName;
  int FMinArgs, FMaxArgs;
  TResultFn FResult;
  TMakeFn FMake;
  bool FPropagatesNull;
  std::weak_ptr<IXIRDataTypeCenter> FTypes;
};

// Adds the engine's built-in functions to a centre.
void RegisterBuiltins(TFunctionCenter& center);

// The aggregates a sub-query may carry behind its bracket ("T.F[cond].Sum"): Sum, Count, Max,
// Min and Average (letter case ignored), read as the built-in function of that name over the
// list. The result type over a list type is 0 when the aggregate does not take it.
bool IsListAggregate(const std::string& name);
int ListAggregateType(const std::string& name, int listType);
TExprPtr MakeListAggregate(const std::string& name, TExprPtr list);

class TTypeCenter : public IXIRDataTypeCenter, public std::enable_shared_from_this<TTypeCenter> {
 public:
  int Compatibility(int valueType, int paramType) const override;
  void RegisterDataFactory(std::shared_ptr<IXIRDataFactory> factory) override;
  std::shared_ptr<IXIRData> CreateData(int type) const override;
  bool PropagatesNull(const IXIRFunction& function) const override;

 private:
  mutable std::mutex FLock;
  std::vector<std::shared_ptr<IXIRDataFactory>> FFactories;
};

class TFunctionCenter : public IXIRFunctionCenter {
 public:
  explicit TFunctionCenter(std::weak_ptr<IXIRDataTypeCenter> types) : FTypes(std::move(types)) {}
  void RegisterFunction(std::shared_ptr<IXIRFunction> function) override;
  void UnregisterFunction(const IXIRFunction& function) override;
  int Count() const override;
  std::shared_ptr<IXIRFunction> Item(int index) const override;
  std::vector<std::shared_ptr<IXIRFunction>> Find(std::string_view name) const override;
  bool Exists(std::string_view name) const override;

 private:
  mutable std::mutex FLock;
  std::weak_ptr<IXIRDataTypeCenter> FTypes;
  std::vector<std::shared_ptr<IXIRFunction>> FFunctions;
};

// Running value callbacks for identifiers of a parser.
class TRunner {
 public:
  virtual ~TRunner() = default;
  virtual void GetValue(TAst& ident, IXIRData& value) = 0;
};

// An identifier whose value the running parser's value callback gives.
TExprPtr MakeCallbackVariable(TAst& ident, std::shared_ptr<TTypeCenter> types);

}  // namespace zeb::xir
