#include "platform/engine_registry.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "base/format.h"

namespace zeb {

namespace {

struct TProxy {
  void* Module = nullptr;
  TEngineFactoryMethod Factory;
  bool Singleton = false;
  std::shared_ptr<void> Engine;  // the singleton's engine, once made
};

struct TEngineTable {
  // Factories may ask the registry for other engines: the lock is not held while one runs.
  std::mutex Lock;
  std::map<std::string, std::shared_ptr<TProxy>> Proxies;
};

// Never destroyed: registrations of static objects may end after the registry's statics.
TEngineTable& EngineTable() {
  static TEngineTable* registry = new TEngineTable;
  return *registry;
}

[[noreturn]] void RaiseRegistry(std::string_view fmt, const std::string& text) {
  throw EEngineError(base::Format(fmt, {text}));
}

}  // namespace

TEngineRegistration::~TEngineRegistration() {
  std::shared_ptr<TProxy> released;  // its engine is released outside the lock
  TEngineTable& registry = EngineTable();
  std::lock_guard lock(registry.Lock);
  auto it = registry.Proxies.find(FName);
  if (it == registry.Proxies.end()) return;
  released = std::move(it->second);
  registry.Proxies.erase(it);
}

namespace TEngineUtil {

std::unique_ptr<TEngineRegistration> RegisterEngine(const std::string& dllPath,
                                                    const std::string& name,
                                                    TEngineFactoryMethod factory, bool singleton) {
  if (EngineExists(name)) RaiseRegistry("引擎[%s]已经存在。", name);
  auto proxy = std::make_shared<TProxy>();
  proxy->Factory = std::move(factory);
  proxy->Singleton = singleton;
  proxy->Module =
      dlopen(dllPath.empty() ? nullptr : dllPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!proxy->Module) RaiseRegistry("不能装载引擎Dll[%s].", dllPath);
  TEngineTable& registry = EngineTable();
  std::lock_guard lock(registry.Lock);
  // Tested again under the lock: another thread may have taken the name meanwhile.
  if (!registry.Proxies.emplace(name, proxy).second) RaiseRegistry("引擎[%s]已经存在。", name);
  return std::make_unique<TEngineRegistration>(name);
}

bool EngineExists(const std::string& name) {
  TEngineTable& registry = EngineTable();
  std::lock_guard lock(registry.Lock);
  return registry.Proxies.count(name) != 0;
}

std::shared_ptr<void> GetEngine(const std::string& name) {
  std::shared_ptr<TProxy> proxy;
  TEngineTable& registry = EngineTable();
  {
    std::lock_guard lock(registry.Lock);
    auto it = registry.Proxies.find(name);
    if (it == registry.Proxies.end()) RaiseRegistry("引擎[%s]不存在。", name);
    proxy = it->second;
    if (proxy->Singleton && proxy->Engine) return proxy->Engine;
  }
  std::shared_ptr<void> engine = proxy->Factory(proxy->Module);
  if (!proxy->Singleton) return engine;
  std::lock_guard lock(registry.Lock);
  // Two first requests at once: the first engine kept wins.
  if (!proxy->Engine) proxy->Engine = std::move(engine);
  return proxy->Engine;
}

}  // namespace TEngineUtil

}  // namespace zeb
