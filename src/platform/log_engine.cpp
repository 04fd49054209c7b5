/*
 * Ties the process to an optional logging library through the engine registry. Initialize
 * registers the library and then configures whatever engine a lookup yields; each lookup goes by
 * the process-specific name, and the registry's callback resolves the exported factory. One mutex
 * guards registering and ending.
 */
#include "platform/log_engine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "base/file_utils.h"
#include "platform/engine_registry.h"

namespace zeb::Log4DEngineUtils {

namespace {

std::mutex& RegistrationLock() {
  static std::mutex lock;
  return lock;
}

// This front's own registration; a registration of another module is not ours to end.
std::unique_ptr<TEngineRegistration>& Registration() {
  static std::unique_ptr<TEngineRegistration> registration;
  return registration;
}

}  // namespace

std::string EngineName() {
  return "com.tavelorix.logengine.$" + std::to_string(static_cast<long long>(getpid()));
}

void RegisterLogEngine(const std::string& dllPath) {
  if (!base::FileExists(dllPath)) return;
  const std::string name = EngineName();
  // Held over both the check and the registration, so two threads here cannot both find the name
  // free.
  std::lock_guard lock(RegistrationLock());
  if (TEngineUtil::EngineExists(name)) return;
  Registration() = TEngineUtil::RegisterEngine(
      dllPath, name,
      [dllPath](void* module) -> std::shared_ptr<void> {
        // The path is captured by value, so the callback does not depend on the caller's string
        // staying alive.
        return CreateLog4DEngine(module, dllPath);
      },
      false);
}

std::shared_ptr<ILog4DEngine> GetLogEngine() {
  const std::string name = EngineName();
  if (!TEngineUtil::EngineExists(name)) return std::make_shared<TNullEngine>();
  return TEngineUtil::GetEngineAs<ILog4DEngine>(name);
}

std::shared_ptr<ILog4DEngine> CreateLog4DEngine(void* module, const std::string& dllPath) {
  auto factory =
      module ? reinterpret_cast<TGetLog4DEngine>(dlsym(module, kFactorySymbol)) : nullptr;
  // A null module and a missing symbol both end here.
  if (!factory) {
    throw base::Exception(
        base::Format("Log4D内部错误：不能从Dll文件[%s]中创建引擎接口。", {dllPath}));
  }
  std::shared_ptr<ILog4DEngine> engine;
  factory(&engine);
  return engine;
}

void Initialize() {
  const std::string folder = base::GetExePath();
  // Must precede GetLogEngine, or the configuration would go to a throwaway null engine. The names
  // are appended without a separator, so folder has to end in one.
  RegisterLogEngine(folder + kLogEngineFileName);
  GetLogEngine()->Configure(folder + kConfigFileName);
}

void Finalize() {
  std::lock_guard lock(RegistrationLock());
  // Does nothing when this front registered nothing.
  Registration().reset();
}

}  // namespace zeb::Log4DEngineUtils
