#pragma once

// Functions the program adds to the expression engine, and the registry that remembers
// which function went into which engine so that it can be taken out again.
//
// TXIRFunctionBase answers the fixed parts of IXIRFunction; TXIRCustomFunction adds the
// argument check and evaluation (invalid arguments give an invalid result, then null
// arguments a null one when the function propagates nulls, else DoEvaluate computes it).
// TORVACustomFunction is the base of the framework's own functions (category
// "ORVA Functions", name from the class name), TORVADtorFunction is "Dtor": degrees to
// radians.
//
// The registry holds the functions it registered but not the engines: an engine that is
// gone is skipped when its functions are taken out (its function centre went with it).

#include <memory>
#include <string>
#include <vector>

#include "engine/xir.h"

namespace zeb {

class TXIRFunctionBase : public IXIRFunction {
 public:
  std::string GetName() const override = 0;
  std::string GetCategory() const override { return "未分类"; }
  std::string GetDescription() const override { return {}; }
  int GetKindCode() const override = 0;
  int GetParamCode() const override = 0;
  int GetResultType() const override = 0;
  int GetExtraCode() const override { return 0; }
  std::shared_ptr<IXIRDataTypeCenter> GetTypeCenter() const override { return FTypeCenter; }
  void SetTypeCenter(std::shared_ptr<IXIRDataTypeCenter> center) override {
    FTypeCenter = std::move(center);
  }
  bool IsDeclarationOnly() const override { return false; }

  // Whether a null argument gives a null result (the type centre decides; true without one).
  virtual bool PropagatesNull() const;

 protected:
  std::shared_ptr<IXIRDataTypeCenter> FTypeCenter;
};

class TXIRCustomFunction : public TXIRFunctionBase, public IXIRCustomFunction {
 public:
  int GetKindCode() const override { return 3; }
  int GetParamCode() const override { return 255; }
  std::string GetParamsText() const override { return {}; }
  int CheckParams(IXIRArguments& args) override = 0;
  // Each argument in order: the first invalid one makes the result invalid; then, when the
  // function propagates nulls, the first null one makes it null; otherwise DoEvaluate.
  void Evaluate(IXIRArguments& args, IXIRData& result) override;

 protected:
  virtual void DoEvaluate(IXIRArguments& args, IXIRData& result);
  // 0 when the argument count differs from expected's; else 0 as soon as the type centre
  // finds an argument incompatible, 2 when any needed a conversion, else 1. Without a type
  // centre only exact types pass.
  int CheckParamTypes(const std::vector<int>& expected, IXIRArguments& args) const;
};

class TORVACustomFunction : public TXIRCustomFunction {
 public:
  // className is the function's class name, "TORVA" + name + "Function".
  explicit TORVACustomFunction(std::string className);
  std::string GetName() const override { return FName; }
  std::string GetCategory() const override { return "ORVA Functions"; }

 private:
  std::string FName;
};

// Dtor(degrees): the angle in radians; Dtor(180) is pi.
class TORVADtorFunction : public TORVACustomFunction {
 public:
  TORVADtorFunction() : TORVACustomFunction("TORVADtorFunction") {}
  int GetResultType() const override { return 11; }
  int CheckParams(IXIRArguments& args) override { return CheckParamTypes({11}, args); }

 protected:
  void DoEvaluate(IXIRArguments& args, IXIRData& result) override;
};

namespace XIRFunctionCenter {

// Registers function in engine's function centre (nil: the shared expression engine of the
// default platform engine) and remembers it for that engine.
void RegisterFunction(std::shared_ptr<IXIRFunction> function,
                      std::shared_ptr<IXIREngine> engine = nullptr);
// Takes every function registered through RegisterFunction out of engine (nil: the shared
// one), last first.
void UnregisterFunctions(std::shared_ptr<IXIREngine> engine = nullptr);
// The same for every engine; engines that are gone are skipped. Run at shut-down.
void UnregisterAll();
// The functions remembered for engine (nil: the shared one), in registration order.
std::vector<std::shared_ptr<IXIRFunction>> RegisteredFunctions(
    const std::shared_ptr<IXIREngine>& engine = nullptr);

}  // namespace XIRFunctionCenter

// The framework's functions ("Dtor") into the shared expression engine; called at start-up.
void RegisterORVAFunctions();

}  // namespace zeb
