#pragma once

// The log-engine front. Logging is done by a separate log-engine library, liblogengine.so,
// which the program loads when it lies beside the program and configures from "log4d.props"
// in the same folder. The front registers that library as a named engine of the process
// (platform/engine_registry.h), so that every module of the process finds the same log engine
// by name; without the library it hands out a null engine whose loggers do nothing.
//
// The library exports one C function, kFactorySymbol:
//   extern "C" void GetLog4DEngine(std::shared_ptr<zeb::ILog4DEngine>* engine);
// The registration is not a singleton: every GetLogEngine asks the library again, and the
// library decides whether that yields one object or several.

#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "base/format.h"

namespace zeb {

// A named logger. Six levels (trace, debug, info, warn, error, fatal) with three calls each:
// a message with the failure that caused it (may be null); a Format pattern with its
// arguments; a message with the source place it comes from and the failure (may be null).
class ILog4DLogger {
 public:
  virtual ~ILog4DLogger() = default;

  virtual void Trace(std::string_view message, const std::exception* error) = 0;
  virtual void TraceFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args) = 0;
  virtual void TraceAt(std::string_view message, std::string_view file, int line,
                       const std::exception* error) = 0;
  virtual void Debug(std::string_view message, const std::exception* error) = 0;
  virtual void DebugFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args) = 0;
  virtual void DebugAt(std::string_view message, std::string_view file, int line,
                       const std::exception* error) = 0;
  virtual void Info(std::string_view message, const std::exception* error) = 0;
  virtual void InfoFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args) = 0;
  virtual void InfoAt(std::string_view message, std::string_view file, int line,
                      const std::exception* error) = 0;
  virtual void Warn(std::string_view message, const std::exception* error) = 0;
  virtual void WarnFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args) = 0;
  virtual void WarnAt(std::string_view message, std::string_view file, int line,
                      const std::exception* error) = 0;
  virtual void Error(std::string_view message, const std::exception* error) = 0;
  virtual void ErrorFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args) = 0;
  virtual void ErrorAt(std::string_view message, std::string_view file, int line,
                       const std::exception* error) = 0;
  virtual void Fatal(std::string_view message, const std::exception* error) = 0;
  virtual void FatalFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args) = 0;
  virtual void FatalAt(std::string_view message, std::string_view file, int line,
                       const std::exception* error) = 0;
};

class ILog4DEngine {
 public:
  virtual ~ILog4DEngine() = default;
  virtual std::shared_ptr<ILog4DLogger> GetLogger(const std::string& name) = 0;
  // Reads the configuration file; a missing file leaves the engine as it was.
  virtual void Configure(const std::string& fileName) = 0;
};

// Stands in when no log-engine library is there: every call returns at once.
class TNullLogger : public ILog4DLogger {
 public:
  void Trace(std::string_view, const std::exception*) override {}
  void TraceFmt(std::string_view, std::initializer_list<base::FormatArg>) override {}
  void TraceAt(std::string_view, std::string_view, int, const std::exception*) override {}
  void Debug(std::string_view, const std::exception*) override {}
  void DebugFmt(std::string_view, std::initializer_list<base::FormatArg>) override {}
  void DebugAt(std::string_view, std::string_view, int, const std::exception*) override {}
  void Info(std::string_view, const std::exception*) override {}
  void InfoFmt(std::string_view, std::initializer_list<base::FormatArg>) override {}
  void InfoAt(std::string_view, std::string_view, int, const std::exception*) override {}
  void Warn(std::string_view, const std::exception*) override {}
  void WarnFmt(std::string_view, std::initializer_list<base::FormatArg>) override {}
  void WarnAt(std::string_view, std::string_view, int, const std::exception*) override {}
  void Error(std::string_view, const std::exception*) override {}
  void ErrorFmt(std::string_view, std::initializer_list<base::FormatArg>) override {}
  void ErrorAt(std::string_view, std::string_view, int, const std::exception*) override {}
  void Fatal(std::string_view, const std::exception*) override {}
  void FatalFmt(std::string_view, std::initializer_list<base::FormatArg>) override {}
  void FatalAt(std::string_view, std::string_view, int, const std::exception*) override {}
};

class TNullEngine : public ILog4DEngine {
 public:
  std::shared_ptr<ILog4DLogger> GetLogger(const std::string&) override {
    return std::make_shared<TNullLogger>();
  }
  void Configure(const std::string&) override {}
};

namespace Log4DEngineUtils {

inline constexpr const char* kLogEngineFileName = "liblogengine.so";
inline constexpr const char* kConfigFileName = "log4d.props";
inline constexpr const char* kFactorySymbol = "GetLog4DEngine";

// The factory the library exports.
using TGetLog4DEngine = void (*)(std::shared_ptr<ILog4DEngine>* engine);

// "com.tavelorix.logengine.$" followed by the decimal id of this process.
std::string EngineName();

// Registers the library at dllPath under EngineName() when a file is there and the name is not
// registered yet (a registration made first by another module is used as it is).
void RegisterLogEngine(const std::string& dllPath);

// The registered log engine, or a new null engine when the name is not registered. Raises
// base::Exception "Log4D内部错误：不能从Dll文件[%s]中创建引擎接口。" when the library lacks the
// factory.
std::shared_ptr<ILog4DEngine> GetLogEngine();

// The registry's factory for the library loaded as module from dllPath.
std::shared_ptr<ILog4DEngine> CreateLog4DEngine(void* module, const std::string& dllPath);

// Start-up: registers liblogengine.so from the program's folder, then configures the log
// engine (the null one without the library) from log4d.props in that folder.
void Initialize();

// Ends this front's registration (the library stays loaded until the process ends).
void Finalize();

}  // namespace Log4DEngineUtils

}  // namespace zeb
