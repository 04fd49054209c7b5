/*
 * Tests how the engine loader turns a file name into a library path, loads the engine and caches
 * it. The fixture gives a test its own temporary folder, and an environment guard fixes the
 * fallback variable before the loader is called. Some tests copy the built library into that
 * folder, so a resolved path can be told apart from the one beside the program. Failures are
 * checked by the exact exception text, which shows which path the loader finally tried.
 */
#include "platform/engine_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/file_utils.h"
#include "engine/engine.h"
#include "engine/model.h"

namespace zeb {
namespace {

namespace fs = std::filesystem;

// The build puts the engine library beside the test programs.
std::string BuiltEngine() {
  // The two parts are joined with no separator, so GetExePath has to end with one.
  return base::GetExePath() + ZEBEngineUtils::kEngineFileName;
}

// Sets (or removes) the "ZEBEngine" variable for one test and restores it afterwards.
class TEnvGuard {
 public:
  explicit TEnvGuard(const std::optional<std::string>& value) {
    // The value is copied because the pointer from getenv may stop being valid once setenv or
    // unsetenv runs.
    if (const char* old = std::getenv(ZEBEngineUtils::kEngineEnvVar)) FOld = old;
    // No value removes the variable, while an empty string leaves it set but empty; the fallback
    // test covers both cases.
    if (value)
      setenv(ZEBEngineUtils::kEngineEnvVar, value->c_str(), 1);
    else
      unsetenv(ZEBEngineUtils::kEngineEnvVar);
  }
  ~TEnvGuard() {
    if (FOld)
      setenv(ZEBEngineUtils::kEngineEnvVar, FOld->c_str(), 1);
    else
      unsetenv(ZEBEngineUtils::kEngineEnvVar);
  }

 private:
  std::optional<std::string> FOld;
};

class EngineLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart, for example
    // engine_loader_4711_RelativePathIsMadeAbsolute for process 4711.
    FDir = fs::temp_directory_path() /
           (std::string("engine_loader_").append(std::to_string(::getpid())) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }

  std::string Path(const std::string& name) const { return (FDir / name).string(); }
  // A copy of the engine library in the test's own folder, away from the program.
  std::string CopyOfEngine() const {
    fs::create_directories(FDir / "engine");
    const fs::path copy = FDir / "engine" / ZEBEngineUtils::kEngineFileName;
    fs::copy_file(BuiltEngine(), copy, fs::copy_options::overwrite_existing);
    return copy.string();
  }

  fs::path FDir;
};

// Passes only if the call throws EZEBEngine with exactly this message. A normal return is recorded
// as a failure, and an exception of another type leaves the helper uncaught.
void ExpectLoaderError(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no exception; expected " << message;
  } catch (const EZEBEngine& error) {
    EXPECT_EQ(error.Message(), message);
  }
}

TEST_F(EngineLoader, DefaultEngineIsLoadedOnceAndShared) {
  TEnvGuard env(std::nullopt);
  // Sized before the threads start, so the slots never move and each thread writes only its own.
  std::vector<std::shared_ptr<IZEBEngine>> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = ZEBEngineUtils::GetEngine(""); });
  for (auto& thread : threads) thread.join();
  ASSERT_NE(seen[0], nullptr);
  for (const auto& engine : seen) EXPECT_EQ(engine, seen[0]);
  EXPECT_EQ(ZEBEngineUtils::GetEngine(""), seen[0]);
  // It is the real engine: it makes models.
  EXPECT_NE(seen[0]->CreateModel(false), nullptr);
  // The same file named by its path is the same cached engine.
  EXPECT_EQ(ZEBEngineUtils::GetEngine(BuiltEngine()), seen[0]);
}

TEST_F(EngineLoader, FileNameFallsBackToTheEnvironmentVariable) {
  const std::string copy = CopyOfEngine();
  const std::string missing = Path("nowhere/libZEBEngine.so");
  struct TCase {
    const char* Name;
    std::optional<std::string> Env;
    // Being empty also selects the error branch in the loop below.
    std::string Expected;  // "" when the name cannot be resolved
    std::string Reported;  // the path the error names
  };
  const TCase cases[] = {
      {"no variable", std::nullopt, "", missing},
      {"empty variable", std::string(), "", missing},
      {"variable names the library", copy, copy, ""},
      {"variable names its folder", fs::path(copy).parent_path().string(), copy, ""},
      {"variable names nothing", Path("gone"), "", Path("gone")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Lives for one pass of the loop, so the variable is restored before the next case sets it.
    TEnvGuard env(c.Env);
    if (c.Expected.empty())
      ExpectLoaderError([&] { ZEBEngineUtils::GetEngineFileName(missing); },
                        "平台引擎文件 " + c.Reported + " 不存在");
    else
      EXPECT_EQ(ZEBEngineUtils::GetEngineFileName(missing), c.Expected);
  }
}

TEST_F(EngineLoader, RelativePathIsMadeAbsolute) {
  TEnvGuard env(std::nullopt);
  const std::string copy = CopyOfEngine();
  const fs::path old = fs::current_path();
  fs::current_path(FDir);
  std::string resolved;
  // A throw is caught here so that the working directory is still restored below; it belongs to
  // the whole process and would affect later tests.
  EXPECT_NO_THROW(resolved = ZEBEngineUtils::GetEngineFileName("engine/libZEBEngine.so"));
  fs::current_path(old);
  EXPECT_EQ(resolved, copy);
}

TEST_F(EngineLoader, EngineNamedByTheVariableIsLoaded) {
  const std::string copy = CopyOfEngine();
  TEnvGuard env(fs::path(copy).parent_path().string());
  // The requested file does not exist, so the loader takes the folder from the variable and finds
  // the copy there.
  auto engine = ZEBEngineUtils::GetEngine(Path("nowhere/libZEBEngine.so"));
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(engine->CreateModel(true), nullptr);
  // The cache goes by the resolved path, not the requested one, so asking for the copy directly
  // gives the same engine.
  EXPECT_EQ(ZEBEngineUtils::GetEngine(copy), engine);
  ZEBEngineUtils::FreeEngine(copy);
  // The first release removed the entry, so a second one reports the path as not registered.
  ExpectLoaderError([&] { ZEBEngineUtils::FreeEngine(copy); }, "平台引擎文件 " + copy + " 未注册");
}

TEST_F(EngineLoader, FilesThatAreNoEngineFailAndAreTriedAgain) {
  TEnvGuard env(std::nullopt);
  const std::string text = Path("libZEBEngine.so");
  base::AtomicWriteFile(text, "not a shared library");
  // A real library that publishes no engine factory.
  const std::string noFactory = base::GetExePath() + "libbase.so";
  for (const std::string& path : {text, noFactory}) {
    SCOPED_TRACE(path);
    // The second attempt must fail with the same message, so a failed load leaves nothing behind
    // that changes the next one.
    for (int attempt = 0; attempt < 2; ++attempt)
      ExpectLoaderError([&] { ZEBEngineUtils::GetEngine(path); },
                        "初始化的平台引擎文件 " + path + " 失败");
    // Nothing was cached by the failures.
    ExpectLoaderError([&] { ZEBEngineUtils::FreeEngine(path); },
                      "平台引擎文件 " + path + " 未注册");
  }
}

}  // namespace
}  // namespace zeb
