/*
 * Exercises the engine registry through TEngineUtil: a factory is registered under a name, engines
 * are requested by that name, and the returned registration object keeps the name taken for as
 * long as it lives. TFactory's shared counters let a test see how often its factory ran and which
 * module handle it got. The library path is empty except in the last test, which needs libbase.so
 * at the path built from GetExePath.
 */
#include "platform/engine_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/file_utils.h"

namespace zeb {
namespace {

struct TCounter {
  int Serial;
};

// A factory that numbers the engines it makes and remembers the module it was given.
struct TFactory {
  // Held by shared pointer because Method() copies it into the returned function: calls made
  // through the registry still show up in the test's own TFactory.
  std::shared_ptr<int> Made = std::make_shared<int>(0);
  std::shared_ptr<void*> Module = std::make_shared<void*>(nullptr);
  TEngineFactoryMethod Method() const {
    return [made = Made, module = Module](void* handle) {
      *module = handle;
      // Serials start at 1, since the counter is incremented before use. The cast to void keeps
      // the original deleter.
      return std::static_pointer_cast<void>(std::make_shared<TCounter>(TCounter{++*made}));
    };
  }
};

void ExpectRegistryError(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no exception; expected " << message;
  } catch (const EEngineError& error) {
    EXPECT_EQ(error.Message(), message);
  }
}

TEST(EngineRegistry, NameIsTakenWhileItsRegistrationLives) {
  TFactory factory;
  const std::string name = "com.test.engine.twice";
  {
    auto registration = TEngineUtil::RegisterEngine("", name, factory.Method(), true);
    EXPECT_TRUE(TEngineUtil::EngineExists(name));
    ExpectRegistryError([&] { TEngineUtil::RegisterEngine("", name, factory.Method(), true); },
                        "引擎[" + name + "]已经存在。");
  }
  // Leaving the block destroyed the registration, which frees the name; the rejected duplicate
  // must not keep it taken either.
  EXPECT_FALSE(TEngineUtil::EngineExists(name));
  ExpectRegistryError([&] { TEngineUtil::GetEngine(name); }, "引擎[" + name + "]不存在。");
  auto again = TEngineUtil::RegisterEngine("", name, factory.Method(), true);
  EXPECT_TRUE(TEngineUtil::EngineExists(name));
}

TEST(EngineRegistry, SingletonMakesOneEngineOthersOnePerRequest) {
  TFactory single, many;
  auto first = TEngineUtil::RegisterEngine("", "com.test.single", single.Method(), true);
  auto second = TEngineUtil::RegisterEngine("", "com.test.many", many.Method(), false);
  auto a = TEngineUtil::GetEngineAs<TCounter>("com.test.single");
  auto b = TEngineUtil::GetEngineAs<TCounter>("com.test.single");
  EXPECT_EQ(a, b);
  EXPECT_EQ(*single.Made, 1);
  auto c = TEngineUtil::GetEngineAs<TCounter>("com.test.many");
  auto d = TEngineUtil::GetEngineAs<TCounter>("com.test.many");
  EXPECT_NE(c, d);
  // c took serial 1 and d serial 2.
  EXPECT_EQ(d->Serial, 2);
  EXPECT_NE(*many.Module, nullptr);  // the factory is given the loaded module
}

TEST(EngineRegistry, LibraryThatDoesNotLoadRegistersNothing) {
  TFactory factory;
  const std::string path = base::GetExePath() + "no_such_engine.so";
  ExpectRegistryError(
      [&] { TEngineUtil::RegisterEngine(path, "com.test.missing", factory.Method(), false); },
      "不能装载引擎Dll[" + path + "].");
  EXPECT_FALSE(TEngineUtil::EngineExists("com.test.missing"));
  // A real library loads, and its handle reaches the factory.
  auto registration = TEngineUtil::RegisterEngine(base::GetExePath() + "libbase.so",
                                                  "com.test.base", factory.Method(), false);
  // Module is written only when the factory runs, so an engine has to be requested before the
  // handle can be checked.
  TEngineUtil::GetEngine("com.test.base");
  EXPECT_NE(*factory.Module, nullptr);
}

}  // namespace
}  // namespace zeb
