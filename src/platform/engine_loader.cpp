#include "platform/engine_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "base/file_utils.h"
#include "base/format.h"

namespace zeb {

namespace {

// The library's one exported function: stores the engine's root interface in *engine.
using TEngineFactory = void (*)(std::shared_ptr<IZEBEngine>* engine);

struct TEngineCache {
  std::mutex Lock;
  // (absolute path, engine) in load order; paths compare exactly (the file system is
  // case-sensitive).
  std::vector<std::pair<std::string, std::shared_ptr<IZEBEngine>>> Entries;
  std::shared_ptr<IZEBEngine> Default;
};

// Deliberately never destroyed: releasing engines while the process unwinds its statics
// would run engine code after parts of it may already be gone.
TEngineCache& Cache() {
  static TEngineCache* cache = new TEngineCache;
  return *cache;
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return path;
  return full.lexically_normal().string();
}

bool IsFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

[[noreturn]] void RaiseLoader(std::string_view fmt, const std::string& path) {
  throw EZEBEngine(base::Format(fmt, {path}));
}

std::shared_ptr<IZEBEngine> LoadLibraryEngine(const std::string& path) {
  // RTLD_NODELETE: see the header; the library stays mapped for the rest of the process.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) RaiseLoader("初始化的平台引擎文件 %s 失败", path);
  auto factory = reinterpret_cast<TEngineFactory>(dlsym(module, ZEBEngineUtils::kFactorySymbol));
  std::shared_ptr<IZEBEngine> engine;
  if (factory) factory(&engine);
  if (!engine) {
    // Not an engine library (or one that gave nothing): let go of it again.
    dlclose(module);
    RaiseLoader("初始化的平台引擎文件 %s 失败", path);
  }
  return engine;
}

std::shared_ptr<IZEBEngine> GetByPath(TEngineCache& cache, const std::string& path) {
  std::string fileName = ZEBEngineUtils::GetEngineFileName(path);
  for (const auto& [cachedPath, engine] : cache.Entries)
    if (cachedPath == fileName) return engine;
  std::shared_ptr<IZEBEngine> engine = LoadLibraryEngine(fileName);
  cache.Entries.emplace_back(fileName, engine);
  return engine;
}

}  // namespace

namespace ZEBEngineUtils {

std::string GetEngineFileName(const std::string& path) {
  std::string candidate = path.empty() ? base::GetExePath() + kEngineFileName : Absolute(path);
  if (!IsFile(candidate)) {
    const char* variable = std::getenv(kEngineEnvVar);
    if (variable && *variable) {
      candidate = variable;
      std::error_code error;
      if (std::filesystem::is_directory(candidate, error))
        candidate = (std::filesystem::path(candidate) / kEngineFileName).string();
    }
  }
  candidate = Absolute(candidate);
  if (!IsFile(candidate)) RaiseLoader("平台引擎文件 %s 不存在", candidate);
  return candidate;
}

std::shared_ptr<IZEBEngine> GetEngine(const std::string& path) {
  TEngineCache& cache = Cache();
  std::lock_guard lock(cache.Lock);
  if (!path.empty()) return GetByPath(cache, path);
  if (!cache.Default) cache.Default = GetByPath(cache, path);
  return cache.Default;
}

void FreeEngine(const std::string& path) {
  std::string fileName = GetEngineFileName(path);
  TEngineCache& cache = Cache();
  std::shared_ptr<IZEBEngine> released;  // released outside the lock
  {
    std::lock_guard lock(cache.Lock);
    auto it = cache.Entries.begin();
    while (it != cache.Entries.end() && it->first != fileName) ++it;
    if (it == cache.Entries.end()) RaiseLoader("平台引擎文件 %s 未注册", fileName);
    released = std::move(it->second);
    cache.Entries.erase(it);
  }
}

void FreeAllEngines() {
  TEngineCache& cache = Cache();
  std::vector<std::pair<std::string, std::shared_ptr<IZEBEngine>>> released;
  {
    std::lock_guard lock(cache.Lock);
    released.swap(cache.Entries);
  }
  while (!released.empty()) released.pop_back();
}

}  // namespace ZEBEngineUtils

}  // namespace zeb
