#pragma once

// The expression engine object and its parsers.

#include <atomic>
#include <memory>
#include <string>

#include "engine/impl/xir_compile.h"
#include "engine/xir.h"

namespace zeb::xir {

class TXIREngine : public IXIREngine, public std::enable_shared_from_this<TXIREngine> {
 public:
  // A new engine with the built-in functions registered.
  static std::shared_ptr<TXIREngine> Create();

  std::shared_ptr<IXIRParser> CreateParser() override;
  std::shared_ptr<IXIRDataTypeCenter> GetDataTypeCenter() const override { return FTypes; }
  std::shared_ptr<IXIRFunctionCenter> GetFunctionCenter() const override { return FFunctions; }
  void EnableOption(bool enable) override { FOption = enable; }
  bool OptionEnabled() const override { return FOption; }

  // What a compilation against this engine needs; binder resolves the names.
  TCompileEnv Env(TBinder* binder) const;
  const std::shared_ptr<TTypeCenter>& Types() const { return FTypes; }

 private:
  TXIREngine() = default;

  std::shared_ptr<TTypeCenter> FTypes;
  std::shared_ptr<TFunctionCenter> FFunctions;
  std::atomic<bool> FOption{false};
};

// The process's shared expression engine (made on first use). Filters, expression fields
// and SQL compile against it, so functions registered there work in them.
std::shared_ptr<TXIREngine> SharedEngine();

// Compiles text with binder against the shared engine; raises EXIRError.
TExprPtr CompileWith(std::string_view text, TBinder& binder, std::unique_ptr<TAst>& tree);

}  // namespace zeb::xir
