/*
 * Takes the log engine front through three results of loading its shared library: no such file,
 * the real library, and a library that cannot create the engine. Each test registers a path and
 * then asks for the engine. The registration outlives the test body, so the fixture finalizes it
 * before the next test registers another path.
 */
#include "platform/log_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/file_utils.h"
#include "platform/engine_registry.h"

namespace zeb {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LogEngineFront : public ::testing::Test {
 protected:
  void TearDown() override { Log4DEngineUtils::Finalize(); }
};

TEST_F(LogEngineFront, WithoutTheLibraryLoggersIgnoreEveryCall) {
  Log4DEngineUtils::RegisterLogEngine(base::GetExePath() + "no_such_log_engine.so");
  EXPECT_FALSE(TEngineUtil::EngineExists(Log4DEngineUtils::EngineName()));
  auto engine = Log4DEngineUtils::GetLogEngine();
  // Also fails on a null engine, because a dynamic_cast of a null pointer gives null, so the calls
  // below have an object to work on.
  ASSERT_NE(dynamic_cast<TNullEngine*>(engine.get()), nullptr);
  engine->Configure("/no/such/file.props");
  auto logger = engine->GetLogger("test");
  ASSERT_NE(logger, nullptr);
  std::runtime_error error("x");
  logger->Error("message", &error);
  logger->FatalFmt("%d", {1});
  logger->TraceAt("message", "file.cpp", 3, nullptr);
}

TEST_F(LogEngineFront, LibraryIsSharedByNameAndWritesItsConfiguredFile) {
  const std::string library = base::GetExePath() + Log4DEngineUtils::kLogEngineFileName;
  ASSERT_TRUE(base::FileExists(library)) << "build the logengine target first";
  Log4DEngineUtils::RegisterLogEngine(library);
  Log4DEngineUtils::RegisterLogEngine(library);  // a second registration is skipped
  // Another module of the process finds the same engine through the registry.
  auto engine = Log4DEngineUtils::GetLogEngine();
  auto byName = TEngineUtil::GetEngineAs<ILog4DEngine>(Log4DEngineUtils::EngineName());
  EXPECT_EQ(engine, byName);
  EXPECT_EQ(dynamic_cast<TNullEngine*>(engine.get()), nullptr);

  const std::string folder = base::GetTempPath();
  const std::string props = folder + "zeb_log_test.props";
  const std::string logFile = "zeb_log_test.log";
  // A log left by an earlier run could satisfy or spoil the searches below. The result is ignored
  // because the file may not exist.
  std::remove((folder + logFile).c_str());
  auto logger = engine->GetLogger("transfer");  // handed out before the configuration
  logger->Error("before configuration", nullptr);
  {
    // The inner block closes the stream, which flushes the text to disk before Configure is given
    // the path.
    std::ofstream out(props);
    // The file entry names no folder, yet the log is read back from the folder that holds the
    // props file.
    out << "# test\nlevel = warn\nfile = " << logFile << "\npattern = [%l] %n: %v\n";
  }
  engine->Configure(props);
  logger->Info("too low", nullptr);
  logger->WarnFmt("表[%s]字段[%s]没赋值", {"DB.T", "Name"});
  std::runtime_error cause("磁盘已满");
  logger->ErrorAt("写入失败", "model.cpp", 12, &cause);
  const std::string text = ReadAll(folder + logFile);
  EXPECT_EQ(text.find("before configuration"), std::string::npos);
  EXPECT_EQ(text.find("too low"), std::string::npos);
  EXPECT_NE(text.find("[warning] transfer: 表[DB.T]字段[Name]没赋值"), std::string::npos) << text;
  EXPECT_NE(text.find("写入失败 (磁盘已满) @model.cpp:12"), std::string::npos) << text;
  std::remove(props.c_str());
  std::remove((folder + logFile).c_str());
}

TEST_F(LogEngineFront, LibraryWithoutTheFactoryIsRefusedOnFirstUse) {
  const std::string library = base::GetExePath() + "libbase.so";
  // Stands outside the try block: registering must succeed, and the exception is expected from
  // GetLogEngine.
  Log4DEngineUtils::RegisterLogEngine(library);
  try {
    Log4DEngineUtils::GetLogEngine();
    FAIL() << "no exception";
  } catch (const base::Exception& error) {
    EXPECT_EQ(error.Message(), "Log4D内部错误：不能从Dll文件[" + library + "]中创建引擎接口。");
  }
}

}  // namespace
}  // namespace zeb
