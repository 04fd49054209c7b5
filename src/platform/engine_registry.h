#pragma once

// A process-wide registry of named engines: a module registers an engine library under a
// name with a factory, and any other code of the process gets the engine by that name (the
// log-engine front registers the log engine this way).
//
// The registry lives in this library, which exists once per process, so a plain map under a
// lock does what named shared memory would do between separately linked modules. A name stays
// registered while the TEngineRegistration that RegisterEngine returned lives; destroying it
// frees the name (as a module's shutdown would). Registered libraries stay loaded until the
// process ends, like the model engine (see engine_loader.h).

#include <functional>
#include <memory>
#include <string>

#include "base/exception.h"

namespace zeb {

// Failure to register, load or find a named engine.
class EEngineError : public base::Exception {
 public:
  using base::Exception::Exception;
};

// Makes an engine; module is the handle of the registered library (dlopen).
using TEngineFactoryMethod = std::function<std::shared_ptr<void>(void* module)>;

// Keeps a name registered; its destruction unregisters it.
class TEngineRegistration {
 public:
  explicit TEngineRegistration(std::string name) : FName(std::move(name)) {}
  ~TEngineRegistration();
  TEngineRegistration(const TEngineRegistration&) = delete;
  TEngineRegistration& operator=(const TEngineRegistration&) = delete;
  const std::string& Name() const noexcept { return FName; }

 private:
  std::string FName;
};

namespace TEngineUtil {

// Loads the library at dllPath (empty: the program itself) and registers name with factory.
// A singleton registration calls the factory on the first request only and hands out that
// engine afterwards; any other calls it on every request. Raises EEngineError
// "引擎[%s]已经存在。" for a name already registered and "不能装载引擎Dll[%s]." when the library
// does not load (nothing is registered then).
std::unique_ptr<TEngineRegistration> RegisterEngine(const std::string& dllPath,
                                                    const std::string& name,
                                                    TEngineFactoryMethod factory, bool singleton);

bool EngineExists(const std::string& name);

// The named engine; raises EEngineError "引擎[%s]不存在。" for a name not registered.
std::shared_ptr<void> GetEngine(const std::string& name);

// The named engine as the type its factory makes.
template <class T>
std::shared_ptr<T> GetEngineAs(const std::string& name) {
  return std::static_pointer_cast<T>(GetEngine(name));
}

}  // namespace TEngineUtil

}  // namespace zeb
