/*
 * Evaluates and type-checks custom expression functions, and records which of them were put into
 * which engine. A call passes through Evaluate, which handles invalid and null arguments before
 * the function's own DoEvaluate sees them. Registration goes to the engine's function centre first
 * and then into one process-wide table, guarded by a mutex. Removal walks that table, so a
 * function given straight to a function centre is unknown here and stays there.
 */
#include "platform/expr_functions.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/engine.h"
#include "platform/engine_loader.h"

namespace zeb {

bool TXIRFunctionBase::PropagatesNull() const {
  return FTypeCenter ? FTypeCenter->PropagatesNull(*this) : true;
}

void TXIRCustomFunction::Evaluate(IXIRArguments& args, IXIRData& result) {
  // A full pass of its own, so that invalid wins over null wherever it stands: the arguments
  // (null, invalid) give an invalid result.
  for (int i = 0; i < args.Count(); ++i) {
    if (args.Value(i).GetIsInvalid()) {
      result.SetIsInvalid(true);
      return;
    }
  }
  if (PropagatesNull()) {
    for (int i = 0; i < args.Count(); ++i) {
      if (args.Value(i).GetIsNull()) {
        result.SetIsNull(true);
        return;
      }
    }
  }
  DoEvaluate(args, result);
}

// The default leaves result as it was passed in.
void TXIRCustomFunction::DoEvaluate(IXIRArguments&, IXIRData&) {}

int TXIRCustomFunction::CheckParamTypes(const std::vector<int>& expected,
                                        IXIRArguments& args) const {
  if (args.Count() != static_cast<int>(expected.size())) return 0;
  bool converted = false;
  // One incompatible argument ends the check, while a conversion is only noted: compatibilities 1
  // and 2 give 2, 1 and 1 give 1, and 2 and 0 give 0.
  for (int i = 0; i < args.Count(); ++i) {
    int compatibility = FTypeCenter ? FTypeCenter->Compatibility(args.DataType(i), expected[i])
                                    : (args.DataType(i) == expected[i] ? 1 : 0);
    if (compatibility == 0) return 0;
    if (compatibility == 2) converted = true;
  }
  return converted ? 2 : 1;
}

TORVACustomFunction::TORVACustomFunction(std::string className) {
  // "TORVA" + name + "Function".
  constexpr std::size_t kPrefix = 5, kSuffix = 8;
  // "TORVADtorFunction" has 17 characters, so 17 - 5 - 8 = 4 are taken from index 5: "Dtor". Only
  // the length is tested, not the prefix or suffix; a name of 13 characters or fewer gives an
  // empty string.
  FName = className.size() > kPrefix + kSuffix
              ? className.substr(kPrefix, className.size() - kPrefix - kSuffix)
              : std::string();
}

void TORVADtorFunction::DoEvaluate(IXIRArguments& args, IXIRData& result) {
  result.SetAsFloat(args.Value(0).GetAsFloat() * M_PI / 180.0);
}

// ---- registry
// ------------------------------------------------------------------------------------

namespace {

// Key is only compared, never dereferenced, since the engine may be gone; the weak pointer tells
// whether it still lives without keeping it alive.
struct TEntry {
  const IXIREngine* Key;  // the engine's identity
  std::weak_ptr<IXIREngine> Engine;
  std::vector<std::shared_ptr<IXIRFunction>> Functions;
};

struct TFunctionTable {
  std::mutex Lock;
  std::vector<TEntry> Entries;  // in the order engines were first used
};

TFunctionTable& FunctionTable() {
  static TFunctionTable registry;
  return registry;
}

// Callers resolve the engine before they take the table's lock, as this may load the platform
// library and can raise.
std::shared_ptr<IXIREngine> EngineOrShared(std::shared_ptr<IXIREngine> engine) {
  if (engine) return engine;
  return ZEBEngineUtils::GetEngine("")->GetExpressionEngine();
}

// The caller holds the table's lock, which is not recursive, so UnregisterFunction must not lead
// back into this registry. The locked pointer keeps the engine alive until its functions are out.
void TakeOut(TEntry& entry) {
  auto engine = entry.Engine.lock();
  if (engine) {
    auto center = engine->GetFunctionCenter();
    for (auto it = entry.Functions.rbegin(); it != entry.Functions.rend(); ++it) {
      center->UnregisterFunction(**it);
    }
  }
  entry.Functions.clear();
}

}  // namespace

void XIRFunctionCenter::RegisterFunction(std::shared_ptr<IXIRFunction> function,
                                         std::shared_ptr<IXIREngine> engine) {
  if (!function) return;
  engine = EngineOrShared(std::move(engine));
  // Done before the table is touched: if the engine raises, nothing is remembered for it.
  engine->GetFunctionCenter()->RegisterFunction(function);
  TFunctionTable& registry = FunctionTable();
  std::lock_guard lock(registry.Lock);
  auto it = std::find_if(registry.Entries.begin(), registry.Entries.end(),
                         [&](const TEntry& e) { return e.Key == engine.get(); });
  if (it == registry.Entries.end() || it->Engine.expired()) {
    if (it != registry.Entries.end()) registry.Entries.erase(it);  // an engine at a reused address
    registry.Entries.push_back({engine.get(), engine, {}});
    // The erase and push_back above invalidate the iterator, so it is set again to the new last
    // entry.
    it = registry.Entries.end() - 1;
  }
  it->Functions.push_back(std::move(function));
}

void XIRFunctionCenter::UnregisterFunctions(std::shared_ptr<IXIREngine> engine) {
  engine = EngineOrShared(std::move(engine));
  TFunctionTable& registry = FunctionTable();
  std::lock_guard lock(registry.Lock);
  for (auto it = registry.Entries.begin(); it != registry.Entries.end(); ++it) {
    if (it->Key == engine.get()) {
      TakeOut(*it);
      registry.Entries.erase(it);
      // An engine has at most one entry, and the erase has invalidated the iterator, so the loop
      // must end here.
      return;
    }
  }
}

void XIRFunctionCenter::UnregisterAll() {
  TFunctionTable& registry = FunctionTable();
  std::lock_guard lock(registry.Lock);
  for (TEntry& entry : registry.Entries) TakeOut(entry);
  registry.Entries.clear();
}

std::vector<std::shared_ptr<IXIRFunction>> XIRFunctionCenter::RegisteredFunctions(
    const std::shared_ptr<IXIREngine>& engine) {
  auto target = EngineOrShared(engine);
  TFunctionTable& registry = FunctionTable();
  std::lock_guard lock(registry.Lock);
  for (const TEntry& entry : registry.Entries) {
    // Returns a copy, which the caller can go through after the lock is released.
    if (entry.Key == target.get() && !entry.Engine.expired()) return entry.Functions;
  }
  return {};
}

// With no engine named, this loads the default platform engine if need be, so a missing library
// shows up here as EZEBEngine.
void RegisterORVAFunctions() {
  XIRFunctionCenter::RegisterFunction(std::make_shared<TORVADtorFunction>());
}

}  // namespace zeb
