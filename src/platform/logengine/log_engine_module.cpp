// The log-engine library (liblogengine.so) over spdlog. The platform's log front loads it
// beside the program and asks its one export for the engine.
//
// Configuration file (log4d.props): lines "key = value"; blank lines and lines starting with
// "#" or ";" are skipped; keys ignore letter case.
//   level    trace | debug | info | warn | error | fatal | off      (default info)
//   file     the log file, relative to the configuration file's folder (default: none)
//   console  true | false: also write to standard error             (default false)
//   pattern  an spdlog pattern                                       (default below)
// Until a configuration is read, loggers write nothing. Every logger shares the engine's
// sinks, so a later Configure also redirects loggers handed out before it.

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "platform/log_engine.h"

namespace zeb {
namespace {

constexpr const char* kDefaultPattern = "%Y-%m-%d %H:%M:%S.%e [%l] %n: %v";

std::string WithError(std::string_view message, const std::exception* error) {
  std::string text(message);
  if (error) {
    text += " (";
    text += error->what();
    text += ")";
  }
  return text;
}

std::string WithPlace(std::string_view message, std::string_view file, int line,
                      const std::exception* error) {
  std::string text = WithError(message, error);
  if (!file.empty()) {
    text += " @";
    text += file;
    text += ":";
    text += std::to_string(line);
  }
  return text;
}

class TLogger : public ILog4DLogger {
 public:
  explicit TLogger(std::shared_ptr<spdlog::logger> logger) : FLogger(std::move(logger)) {}

#define ZEB_LOG_LEVEL(Name, level)                                                             \
  void Name(std::string_view message, const std::exception* error) override {                  \
    Write(level, [&] { return WithError(message, error); });                                   \
  }                                                                                            \
  void Name##Fmt(std::string_view fmt, std::initializer_list<base::FormatArg> args) override { \
    Write(level, [&] { return base::Format(fmt, args); });                                     \
  }                                                                                            \
  void Name##At(std::string_view message, std::string_view file, int line,                     \
                const std::exception* error) override {                                        \
    Write(level, [&] { return WithPlace(message, file, line, error); });                       \
  }

  ZEB_LOG_LEVEL(Trace, spdlog::level::trace)
  ZEB_LOG_LEVEL(Debug, spdlog::level::debug)
  ZEB_LOG_LEVEL(Info, spdlog::level::info)
  ZEB_LOG_LEVEL(Warn, spdlog::level::warn)
  ZEB_LOG_LEVEL(Error, spdlog::level::err)
  ZEB_LOG_LEVEL(Fatal, spdlog::level::critical)
#undef ZEB_LOG_LEVEL

 private:
  template <class TText>
  void Write(spdlog::level::level_enum level, TText&& text) {
    if (!FLogger->should_log(level)) return;  // no formatting for what is not written
    try {
      FLogger->log(level, "{}", text());
    } catch (...) {
      // A log call never fails its caller (a bad pattern or a full disk included).
    }
  }

  std::shared_ptr<spdlog::logger> FLogger;
};

class TLogEngine : public ILog4DEngine {
 public:
  TLogEngine() : FSink(std::make_shared<spdlog::sinks::dist_sink_mt>()) {}

  std::shared_ptr<ILog4DLogger> GetLogger(const std::string& name) override {
    std::lock_guard lock(FLock);
    auto& logger = FLoggers[name];
    if (!logger) {
      logger = std::make_shared<spdlog::logger>(name, FSink);
      logger->set_level(FLevel);
      logger->set_pattern(FPattern);
      logger->flush_on(spdlog::level::trace);
    }
    return std::make_shared<TLogger>(logger);
  }

  void Configure(const std::string& fileName) override {
    std::ifstream in(fileName);
    if (!in) return;
    std::map<std::string, std::string> settings;
    std::string line;
    while (std::getline(in, line)) {
      std::string text = base::Trim(line);
      if (text.empty() || text[0] == '#' || text[0] == ';') continue;
      auto eq = text.find('=');
      if (eq == std::string::npos) continue;
      settings[base::LowerCase(base::Trim(text.substr(0, eq)))] = base::Trim(text.substr(eq + 1));
    }
    std::lock_guard lock(FLock);
    FLevel = spdlog::level::info;
    if (auto it = settings.find("level"); it != settings.end()) {
      std::string level = base::LowerCase(it->second);
      FLevel = level == "fatal" ? spdlog::level::critical : spdlog::level::from_str(level);
    }
    FPattern = settings.count("pattern") ? settings["pattern"] : kDefaultPattern;
    std::vector<spdlog::sink_ptr> sinks;
    if (auto it = settings.find("file"); it != settings.end() && !it->second.empty()) {
      std::string path = it->second;
      if (path[0] != '/') path = base::ExtractFilePath(fileName) + path;
      try {
        sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(path));
      } catch (const spdlog::spdlog_ex&) {
        // An unwritable log file leaves logging without that sink, not the program broken.
      }
    }
    if (base::SameText(settings["console"], "true")) {
      sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    }
    FSink->set_sinks(std::move(sinks));
    for (auto& [name, logger] : FLoggers) {
      logger->set_level(FLevel);
      logger->set_pattern(FPattern);
    }
  }

 private:
  std::mutex FLock;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> FSink;
  std::map<std::string, std::shared_ptr<spdlog::logger>> FLoggers;
  spdlog::level::level_enum FLevel = spdlog::level::info;
  std::string FPattern = kDefaultPattern;
};

}  // namespace
}  // namespace zeb

// One engine for the whole process: every module that asks shares its configuration.
extern "C" __attribute__((visibility("default"))) void GetLog4DEngine(
    std::shared_ptr<zeb::ILog4DEngine>* engine) {
  static auto* shared = new std::shared_ptr<zeb::ILog4DEngine>(std::make_shared<zeb::TLogEngine>());
  *engine = *shared;
}
