#pragma once

// Finding and loading the model database engine, libZEBEngine.so, and handing out its root
// interface. Every subsystem that opens, creates or saves a model starts here with
// ZEBEngineUtils::GetEngine("").
//
// Where the library is looked for (GetEngineFileName):
//   1. an explicit path, made absolute; with an empty path, libZEBEngine.so in the program's
//      folder;
//   2. when no file is there, the environment variable "ZEBEngine": the library itself or
//      a folder holding libZEBEngine.so;
//   3. no file at the result: EZEBEngine "平台引擎文件 %s 不存在".
// The library publishes one C function, kFactorySymbol, that hands out the engine's root
// interface.
//
// Every loaded engine is cached by its absolute path, and the default engine is kept once
// per process; loading is serialised by a lock, so two threads asking at the same time get
// the same engine. A failed load changes nothing: the next call tries again.
//
// A library, once loaded, stays mapped until the process ends (RTLD_NODELETE): models,
// records and commands the engine handed out run its code and may outlive every engine
// reference, so unloading could leave them pointing at unmapped code. FreeEngine and
// FreeAllEngines drop the cache's references only.

#include <memory>
#include <string>

#include "base/exception.h"

namespace zeb {

class IZEBEngine;

// Failure to find or load the engine library.
class EZEBEngine : public base::Exception {
 public:
  using base::Exception::Exception;
};

namespace ZEBEngineUtils {

inline constexpr const char* kEngineFileName = "libZEBEngine.so";
inline constexpr const char* kEngineEnvVar = "ZEBEngine";
inline constexpr const char* kFactorySymbol = "ZEBCreateEngine";

// The engine of the library at path (empty: the default library), loaded on first use.
// Every caller of the program passes an empty path.
std::shared_ptr<IZEBEngine> GetEngine(const std::string& path = "");

// The absolute path of the library GetEngine(path) loads; raises EZEBEngine when no file
// exists there.
std::string GetEngineFileName(const std::string& path = "");

// Drops the cache's reference to the engine of path (the default engine, once handed out,
// stays). Raises EZEBEngine "平台引擎文件 %s 未注册" when that path is not cached.
void FreeEngine(const std::string& path);

// Drops every cached engine, last loaded first. The default engine, once handed out, is
// kept: GetEngine("") keeps answering the same engine for the whole process.
void FreeAllEngines();

}  // namespace ZEBEngineUtils

}  // namespace zeb
